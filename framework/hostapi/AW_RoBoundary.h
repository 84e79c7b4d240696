// Records of the record-object layer that the host reads or fills in place:
// the record-type description, the field definition and the key values.
// Shared by the add-in and the test host; the 32-bit build has the host's
// exact layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "RtlDefs.h"
#include "UString.h"
#include "Variant.h"

namespace KW {

// The description of one record type, written by the host in one call.
struct CRoObjectDefInit {
  std::int32_t Size = 8;
  std::int32_t Value4 = 0;
  std::uint8_t HasTable2 = 0;  // the second table's count is valid only when set
  std::uint8_t Pad9[3] = {};
  std::int32_t Value12 = 0;
  std::int32_t Value16 = 0;
  std::int32_t Kind = 0;  // 2 and 3: the two list kinds
  std::uint8_t Flag24 = 0;
  std::uint8_t Pad25[3] = {};
  const char16_t* Text1 = nullptr;
  const char16_t* TypeName = nullptr;
  const char16_t* Text3 = nullptr;
  const char16_t* Text4 = nullptr;
  const char16_t* Text5 = nullptr;
  std::int32_t FieldCount = 0;
  std::int32_t Count52 = 0;
  std::int32_t PKCount = 0;
  std::int32_t PK[16] = {};
  std::int32_t SKCount = 0;
  std::int32_t SK[16] = {};
  const char16_t* Text6 = nullptr;
  std::int32_t RefCount = 0;
  std::int32_t Refs1[128] = {};
  std::int32_t Table2Count = 0;
  std::int32_t Table2[128] = {};
  std::int32_t Table3Count = 0;
  std::int32_t Table3[32] = {};
  std::uint8_t Flag1360 = 0;
  std::uint8_t Pad1361[3] = {};
  std::int32_t Refs2[128] = {};
  System::UnicodeString Text7;  // assigned by the host
};

}  // namespace KW

namespace AW {

// The definition of one field, filled by the host on first use.
struct CRoFieldDef {
  std::int32_t Value0 = 2;
  std::int32_t Value4 = -1;
  const char16_t* Name = nullptr;  // owned by the host; set once filled
  std::int32_t Values12[4] = {};
  std::int32_t Type = 0;  // 14 to 18: fields that text descriptions leave out
  std::int32_t Value32 = 0;
  std::uint8_t Flag36 = 0;
  std::uint8_t Pad37[3] = {};
  std::int32_t Value40 = 0;
  std::int32_t Value44 = -1;
  std::uint8_t Flags48[3] = {};  // a set of 17 flags
  std::uint8_t Flags51 = 0;      // a set of 8 flags
  std::int32_t Unset52;          // never written by the add-in
  System::Variant Default;

  bool IsUnprintable() const { return Type >= 14 && Type <= 18; }
};

#if defined(__i386__)
static_assert(offsetof(KW::CRoObjectDefInit, HasTable2) == 8);
static_assert(offsetof(KW::CRoObjectDefInit, Kind) == 20);
static_assert(offsetof(KW::CRoObjectDefInit, Flag24) == 24);
static_assert(offsetof(KW::CRoObjectDefInit, Text1) == 28);
static_assert(offsetof(KW::CRoObjectDefInit, TypeName) == 32);
static_assert(offsetof(KW::CRoObjectDefInit, Text5) == 44);
static_assert(offsetof(KW::CRoObjectDefInit, FieldCount) == 48);
static_assert(offsetof(KW::CRoObjectDefInit, Count52) == 52);
static_assert(offsetof(KW::CRoObjectDefInit, PKCount) == 56);
static_assert(offsetof(KW::CRoObjectDefInit, PK) == 60);
static_assert(offsetof(KW::CRoObjectDefInit, SKCount) == 124);
static_assert(offsetof(KW::CRoObjectDefInit, SK) == 128);
static_assert(offsetof(KW::CRoObjectDefInit, Text6) == 192);
static_assert(offsetof(KW::CRoObjectDefInit, RefCount) == 196);
static_assert(offsetof(KW::CRoObjectDefInit, Refs1) == 200);
static_assert(offsetof(KW::CRoObjectDefInit, Table2Count) == 712);
static_assert(offsetof(KW::CRoObjectDefInit, Table2) == 716);
static_assert(offsetof(KW::CRoObjectDefInit, Table3Count) == 1228);
static_assert(offsetof(KW::CRoObjectDefInit, Table3) == 1232);
static_assert(offsetof(KW::CRoObjectDefInit, Flag1360) == 1360);
static_assert(offsetof(KW::CRoObjectDefInit, Refs2) == 1364);
static_assert(offsetof(KW::CRoObjectDefInit, Text7) == 1876);
static_assert(sizeof(KW::CRoObjectDefInit) == 1880);

static_assert(offsetof(CRoFieldDef, Name) == 8);
static_assert(offsetof(CRoFieldDef, Values12) == 12);
static_assert(offsetof(CRoFieldDef, Type) == 28);
static_assert(offsetof(CRoFieldDef, Value32) == 32);
static_assert(offsetof(CRoFieldDef, Flag36) == 36);
static_assert(offsetof(CRoFieldDef, Value40) == 40);
static_assert(offsetof(CRoFieldDef, Value44) == 44);
static_assert(offsetof(CRoFieldDef, Flags48) == 48);
static_assert(offsetof(CRoFieldDef, Flags51) == 51);
static_assert(offsetof(CRoFieldDef, Default) == 56);
static_assert(sizeof(CRoFieldDef) == 72);
#endif

// The host's view of one key value handed over in place: 16 bytes, the
// payload first, then the pointer to the type object, whose type number
// follows its table of virtual operations. Texts end with a terminator.
class CKeyValueView {
 public:
  enum EType { vtNull = 0, vtBool, vtInt, vtInt64, vtDouble, vtDateTime, vtAString, vtWString, vtVariants };
  static constexpr std::size_t kSize = 16;

  explicit CKeyValueView(const void* value) : p_(static_cast<const unsigned char*>(value)) {}
  std::int32_t Type() const {
    const unsigned char* imp;
    std::memcpy(&imp, p_ + 8, sizeof imp);
    std::int32_t t;
    std::memcpy(&t, imp + sizeof(void*), sizeof t);
    return t;
  }
  bool AsBool() const { return p_[0] != 0; }
  std::int32_t AsInt() const { return Read<std::int32_t>(); }
  std::int64_t AsInt64() const { return Read<std::int64_t>(); }
  double AsDouble() const { return Read<double>(); }
  const char* AText() const { return Read<const char*>(); }      // null when empty
  const char16_t* WText() const { return Read<const char16_t*>(); }
  // The value after this one.
  CKeyValueView Next() const { return CKeyValueView(p_ + kSize); }

 private:
  template <class T>
  T Read() const {
    T v;
    std::memcpy(&v, p_, sizeof v);
    return v;
  }
  const unsigned char* p_;
};

}  // namespace AW
