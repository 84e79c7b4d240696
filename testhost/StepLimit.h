// The numbers of the measure command: decimal numbers, and the host's limit
// of a step, which the host hands the step and rates the step's value
// against.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "AW_LimitRating.h"

namespace TH {

// The length of the decimal number that starts the text: an optional sign,
// digits with at most one point, an optional exponent; 0 when none does
// ("nan", "inf" and "0x1" are none).
std::size_t DecimalLength(const std::string& text);
// A decimal number of `length` characters at the start of the text, which
// a double holds (neither too large nor too small).
std::optional<double> DecimalValue(const std::string& text, std::size_t length);

// The host's limit of a step ("< 0,3 \W", ">= 1 M\W", "< 3500 µA"): one of
// the comparisons <, <=, >, >=, =, a decimal number with a point or comma,
// then the unit (in the host's markup: "\W" is ohm).
struct StepLimit {
  std::string text;  // as the step gets it
  std::string sign;
  // The number as a decimal with a point, as written ("4.03", "1e3").
  std::string decimal;
  double value = 0;  // the double nearest to it
  std::string unit;  // without the blanks at its ends
  // Its number given with an exponent ("1e3"), which the add-in's limit
  // reads no further than the "e".
  bool exponent = false;
};
// The most significant digits of a limit's number: the rating compares the
// reading and the limit as decimals of that many (AW_LimitRating.h).
constexpr std::size_t kLimitDigits = AW::kRatedDigits;
// Reads the limit of --limit. Throws std::invalid_argument ("--limit TEXT: "
// and why; a wrong command line): no comparison or no number, a comparison that is
// none of the five, a number a double does not hold, one of more than
// kLimitDigits significant digits.
StepLimit ParseStepLimit(const std::string& text);
// The limit in the function's unit (in the host's markup, "µA", "M\W"): as
// it is when its unit is the function's; in another unit of the same
// quantity, its number converted by the SI prefixes of both (n, µ or u, m,
// k, M, G; micro also as the Greek letter "μ"; ohm spelt "\W", "Ω", the
// ohm sign "Ω" or "Ohm") by moving its decimal point, so exactly, and its
// text then in the function's unit ("< 3,5 µA" for "< 3500 nA",
// "< 4030 µA" for "< 4,03 mA"). A number with an exponent is written
// without one in the function's unit ("< 1000 µA" for "< 1e3 µA"), so that
// the step reads the number the value is rated against. Throws
// std::invalid_argument as ParseStepLimit does for a unit of another
// quantity, an unknown one, a limit without one of a function that has one,
// and a number a double does not hold in the function's unit.
StepLimit InUnitOf(const StepLimit& limit, const std::u16string& functionUnit);
// The host's rating of a value against the limit, both in one unit: exact
// for a value read from a decimal of at most kLimitDigits significant digits
// (the tester's reading, also once brought into the function's unit), the
// limit's 4030 included in "< 4030" or "<= 4030". The measuring dialog stops
// a measurement by the same comparison (AW::LimitHolds).
bool Passes(const StepLimit& limit, double value);

}  // namespace TH
