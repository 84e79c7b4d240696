// The result record and the test options as the host exchanges them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "UString.h"
#include "UTL_SimpleString.h"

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
  UTL::CSimpleString Text;  // 8-bit, filled by the host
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

}  // namespace AW
