// The records and function types exchanged between the host and the add-in.
// Shared by the add-in and the test host; the 32-bit build has the host's
// exact layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "RtlDefs.h"
#include "UString.h"

namespace AW {

using TLink = std::int32_t;  // host handle of a counterpart object; 0 = none

// A function that crosses the host boundary, in either direction: of the
// host's calling convention, which on 32-bit x86 is not the platform's
// default. A plain function or lambda is not one; offering it to a caller
// that uses this type is a compile error there.
template <class R, class... A>
using HostFn = R(AWCALL*)(A...);

namespace detail {
template <class Lambda, class Call>
struct HostFnOf;
template <class Lambda, class R, class... A>
struct HostFnOf<Lambda, R (Lambda::*)(A...) const> {
  static R AWCALL Call(A... args) { return Lambda{}(args...); }
};
}  // namespace detail

// A lambda without captures as a host function: a function of the host's
// calling convention that runs it.
template <class Lambda>
constexpr auto HostFnOf(Lambda) {
  static_assert(std::is_empty_v<Lambda>, "a host function captures nothing");
  return &detail::HostFnOf<Lambda, decltype(&Lambda::operator())>::Call;
}

struct HostLinkRecord;

using FactoryFn = void*(AWCALL*)(TLink handle);
using CheckInterfaceFn = std::int32_t(AWCALL*)(std::uint32_t tag, std::uint32_t version);
using AddClassFn = void(AWCALL*)(HostLinkRecord* record, const char* typeName, FactoryFn factory);
using GetCIDFn = std::int32_t(AWCALL*)(HostLinkRecord* record, const char* typeName);
using LinkAddInFn = TLink(AWCALL*)(void* addIn, std::int32_t context);
using GetFunctionFn = void*(AWCALL*)(const char* hostClass, const char* method);
using FindExportedFunctionFn = void*(AWCALL*)(const char* className, const char* method);
using PlovaFn = void(AWCALL*)(HostLinkRecord* record);

struct HostCallbackTable {
  CheckInterfaceFn CheckInterface;
  AddClassFn AddClass;
  GetCIDFn GetCID;
  LinkAddInFn LinkAddIn;
  GetFunctionFn GetFunction;
};

struct ExportTable {
  FindExportedFunctionFn FindExportedFunction;
};

struct HostLinkRecord {
  std::uint32_t Host0 = 0;
  std::uint32_t Host1 = 0;
  System::UnicodeString HostTitle;  // the host application's name
  std::int32_t Context = 0;         // first argument of "CAddIn" functions and "NewLink"
  HostCallbackTable* Callbacks = nullptr;
  std::uint32_t Magic = 0;          // written by PLOVA
  std::uint32_t Version = 0;        // written by PLOVA
  System::UnicodeString AddInName;  // written by PLOVA
  void* AddIn = nullptr;            // written by PLOVA
  ExportTable* Exports = nullptr;   // written by PLOVA
  std::int32_t DBDefNo = 0;         // written by PLOVA_RO
};

constexpr std::uint32_t kInterfaceTag = 0x53462B41;  // "A+FS" in memory order
constexpr std::uint32_t kInterfaceVersion = 1100;
constexpr std::int32_t kDBDefNo = 11000;


#if defined(__i386__)
static_assert(offsetof(HostLinkRecord, HostTitle) == 8);
static_assert(offsetof(HostLinkRecord, Context) == 12);
static_assert(offsetof(HostLinkRecord, Callbacks) == 16);
static_assert(offsetof(HostLinkRecord, Magic) == 20);
static_assert(offsetof(HostLinkRecord, Version) == 24);
static_assert(offsetof(HostLinkRecord, AddInName) == 28);
static_assert(offsetof(HostLinkRecord, AddIn) == 32);
static_assert(offsetof(HostLinkRecord, Exports) == 36);
static_assert(offsetof(HostLinkRecord, DBDefNo) == 40);
static_assert(sizeof(HostLinkRecord) == 44);
static_assert(sizeof(HostCallbackTable) == 20);
#endif

// Record the host fills through "GetAppVersionInfo" of "CAddIn".
struct CAppVersionInfo {
  std::int32_t Size = 3;
  std::int32_t Fields[5] = {0, 0, 0, 0, 0};
  std::uint8_t Flags[17] = {};  // Flags[12] (offset 36): host supports device task kinds
  std::uint8_t Pad[3] = {};
  std::int32_t Last = 0;
  bool SupportsTaskKinds() const { return Flags[12] != 0; }
};
static_assert(sizeof(CAppVersionInfo) == 48);
static_assert(offsetof(CAppVersionInfo, Flags) + 12 == 36);
static_assert(offsetof(CAppVersionInfo, Last) == 44);

}  // namespace AW

namespace AW {

// The logged-in user's information, filled by the host through "GetUserInfo"
// of "CUserRights". Built on the caller's stack; the add-in reads only the
// signature name.
struct CUserInfo {
  std::int32_t Number = 0;
  System::UnicodeString Name;
  std::int32_t Values[5] = {0, 0, 0, 0, 0};
  System::UnicodeString FirstGroup[6];
  std::int32_t Id = -1;
  System::UnicodeString SecondGroup[6];

  // The name under which the user signs test reports electronically.
  const System::UnicodeString& SignatureName() const { return SecondGroup[4]; }
  System::UnicodeString& SignatureName() { return SecondGroup[4]; }
};

#if defined(__i386__)
static_assert(offsetof(CUserInfo, Name) == 4);
static_assert(offsetof(CUserInfo, Values) == 8);
static_assert(offsetof(CUserInfo, FirstGroup) == 28);
static_assert(offsetof(CUserInfo, Id) == 52);
static_assert(offsetof(CUserInfo, SecondGroup) == 56);
static_assert(offsetof(CUserInfo, SecondGroup) + 4 * sizeof(System::UnicodeString) == 72);
static_assert(sizeof(CUserInfo) == 80);
#endif

}  // namespace AW
