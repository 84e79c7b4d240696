// Proxies of the host's value and result lists, the result record and the
// host's test options.
#pragma once
#include <cstddef>
#include <cstdint>

#include "AW_HostInterface.h"

namespace AW {

// One result as the host stores it. The prefix is a character shown before
// the number (0 for none, 172 for a result without a value).
struct CResultValue {
  static constexpr std::uint32_t kNoValue = 172;  // the not sign

  CResultValue() = default;
  // A verdict: 1.0 for true, 0.0 for false, no digits.
  explicit CResultValue(bool pass) : Digits(0), Decimals(0), Value(pass ? 1.0 : 0.0) {}
  // A displayed number, optionally led by a sign such as "<" or ">".
  explicit CResultValue(const UnicodeString& text);
  explicit CResultValue(const char16_t* text) : CResultValue(UnicodeString(text)) {}

  std::uint32_t Prefix = 0;
  std::int32_t Digits = 4;
  std::int32_t Decimals = 2;
  std::int32_t Pad = 0;
  double Value = 0.0;
  void* Extra = nullptr;
};

// The host's options of the running test.
struct CTestOptions {
  std::int32_t Version = 1;
  AnsiString Text;
  std::int32_t Numbers[7] = {-1, -1, -1, -1, -1, -1, -1};
  std::int32_t EndOfStep = -2;  // 0: the driver runs its end-of-step work
  std::int32_t Number10 = -1;
  std::int32_t Number11 = -1;
};

#if defined(__i386__)
static_assert(sizeof(CResultValue) == 28);
static_assert(offsetof(CResultValue, Digits) == 4 && offsetof(CResultValue, Decimals) == 8);
static_assert(offsetof(CResultValue, Value) == 16 && offsetof(CResultValue, Extra) == 24);
static_assert(sizeof(CTestOptions) == 48);
static_assert(offsetof(CTestOptions, Text) == 4 && offsetof(CTestOptions, Numbers) == 8);
static_assert(offsetof(CTestOptions, EndOfStep) == 36 && offsetof(CTestOptions, Number11) == 44);
#endif

// The host link of a list proxy, its only field; D::kHostClass names the
// host class of the list.
template <class D>
class GHostListLink {
 public:
  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 protected:
  // Mode 1 with handle 0 asks the host for a new, empty list.
  GHostListLink(TLink handle, int mode);
  // A separate host list with the other's content.
  GHostListLink(const GHostListLink& other);
  GHostListLink& operator=(const GHostListLink&) = delete;
  // Gives an owned list back.
  ~GHostListLink();

  TLink link_;
};

// Proxy of a host list of doubles: the values that parameterise a function.
class CValues : public GHostListLink<CValues> {
 public:
  static constexpr const char* kTypeName = "AW::CValues";
  static constexpr const char* kHostClass = "CValues";
  CValues(TLink handle, int mode) : GHostListLink(handle, mode) {}
  CValues(const CValues&) = default;

  double& operator[](int index);
  double operator[](int index) const;
  int GetCount() const;
  void Add(double value);
  // Appends the last n values of the other list.
  void AddLastOf(const CValues& other, int n);
  void Clear();
};

// Proxy of a host list of results.
class CResults : public GHostListLink<CResults> {
 public:
  static constexpr const char* kTypeName = "AW::CResults";
  static constexpr const char* kHostClass = "CResults";
  CResults(TLink handle, int mode) : GHostListLink(handle, mode) {}
  CResults(const CResults&) = default;

  CResultValue& operator[](int index);
  int GetCount() const;
  // The host copies the record.
  void Add(const CResultValue& value);
  void Clear();
};

#if defined(__i386__)
static_assert(sizeof(CValues) == 4 && sizeof(CResults) == 4);
#endif

}  // namespace AW
