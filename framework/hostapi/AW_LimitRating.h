// A reading against a step's limit, as the host rates it and as the measuring
// dialog stops a measurement at it: one comparison for both, so that the two
// never differ at a limit's boundary.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace AW {

// The most significant digits of a reading or a limit that are compared.
// The tester gives its readings, and the host its limits, as decimals of at
// most this many significant digits; every such decimal is the one nearest
// to its double at this many digits.
constexpr int kRatedDigits = 15;

// The value as the decimal of kRatedDigits significant digits nearest to it:
// a reading brought into the function's unit by a power of ten (2,01 mA as
// 2009,9999999999998 µA) is the decimal it was (2010).
inline double RatedDecimal(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", kRatedDigits, value);
  return std::strtod(text, nullptr);
}

// -1, 0 or 1 as the reading is below, at or above the limit, compared as
// decimals of kRatedDigits significant digits.
inline int CompareWithLimit(double reading, double limit) {
  const double r = RatedDecimal(reading), l = RatedDecimal(limit);
  return r < l ? -1 : r > l ? 1 : 0;
}

// Whether "reading SIGN limit" holds for one of the comparisons <, <=, >,
// >=, = (false for another).
inline bool LimitHolds(std::string_view sign, double reading, double limit) {
  const int c = CompareWithLimit(reading, limit);
  if (sign == "<") return c < 0;
  if (sign == "<=") return c <= 0;
  if (sign == ">") return c > 0;
  if (sign == ">=") return c >= 0;
  if (sign == "=") return c == 0;
  return false;
}

}  // namespace AW
