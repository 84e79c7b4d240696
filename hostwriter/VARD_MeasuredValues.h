// Measured values of an imported measuring step, prepared for the host's
// report items: each value the builder can place gets the host's measuring-
// function identifier, a caption, unit, scale, decimals, verdict and limits.
#pragma once
#include <cstdint>
#include <vector>

#include "VARD_ImportRecords.h"
#include "VARD_Types.h"

namespace VARD {

// One measured value with a first and a second result (the second carries the
// test voltage of an insulation measurement). A value the tester did not
// measure ("---", "n.a.", an empty value, a number beyond the range of a
// double) is no number: Measured is false and ValueText holds the tester's
// text, which the host gets as a text result; Value stays 0 and means nothing.
struct CMValue {
  AnsiString FuncName;
  AnsiString Dscr;
  AnsiString Prefix;
  std::int16_t Digits = 0;
  AnsiString Unit;
  double Value = 0;
  bool Measured = true;
  UnicodeString ValueText;
  std::int32_t TestRslt = 1;
  double LimitMin = 0;
  double LimitMax = 0;
  std::uint8_t HasLimitMax = 1;
  std::uint8_t HasLimitMin = 1;

  AnsiString FuncName2;
  AnsiString Dscr2;
  AnsiString Prefix2;
  std::int16_t Digits2 = 0;
  AnsiString Unit2;
  double Value2 = 0;
  bool Measured2 = true;
  UnicodeString ValueText2;
  std::int32_t TestRslt2 = 1;
  double LimitMin2 = 0;
  double LimitMax2 = 0;
  std::uint8_t HasLimitMax2 = 1;
  std::uint8_t HasLimitMin2 = 1;
};
using CMValues = std::vector<CMValue>;

// The relation sign of an "rsign" code: 1 ">", 2 "<", anything else empty.
AnsiString LimitSignText(int rsign);

// The host's verdict of a tester result code: 2 passed (0), 3 failed (1), 1 otherwise.
inline std::int32_t TestResultOf(int passed) { return passed == 0 ? 2 : passed == 1 ? 3 : 1; }

// Whether a value of the function carries the test voltage as a second
// result ("PLR8 0201007" to "PLR8 0201012").
bool HasSecondResult(const AnsiString& funcName);

// The number a value or limit text holds, scaled by the divisor; false when
// the text holds none or the scaled number is beyond the range of a double.
bool MeasuredNumber(const UnicodeString& text, double divisor, double& number);

// What a number is divided by to match the unit that AddSIPrefix gives for
// the power: ten to the power when a prefix is applied, 1 otherwise (an
// absent power, -1, included), so that a value always matches its unit.
double PrefixDivisor(int power);

// The placed values of a measuring step, in order of the step's tuples and
// values. The text map gives the texts of the tester's text ids. `onTuple` is
// called before each tuple with its index (the caller's message pumping).
CMValues BuildMeasuredValues(const CImpMeasurementStep& step, const CSTRMap& texts,
                             void (*onTuple)(std::size_t index, void* context) = nullptr,
                             void* context = nullptr);

}  // namespace VARD
