#include "StepLimit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "ShownText.h"
#include "UString.h"

namespace TH {

std::size_t DecimalLength(const std::string& text) {
  auto digits = [&text](std::size_t at) {
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    return at;
  };
  std::size_t at = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::size_t start = at;
  at = digits(at);
  std::size_t figures = at - start;
  if (at < text.size() && text[at] == '.') {
    const std::size_t point = at;
    at = digits(at + 1);
    figures += at - point - 1;
  }
  if (figures == 0) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (const std::size_t end = digits(exponent); end > exponent) at = end;
  }
  return at;
}

std::optional<double> DecimalValue(const std::string& text, std::size_t length) {
  errno = 0;
  const double value = std::strtod(text.substr(0, length).c_str(), nullptr);
  if (errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

std::string Named(const StepLimit& limit) { return "--limit \"" + limit.text + "\": "; }

// A unit as the user reads it ("µA", "MΩ"): its power of ten and the unit
// of its quantity ("A", "Ω"); none for a unit the add-in's functions do not
// measure in. The empty unit is that of a function without one.
struct Unit {
  int power = 0;
  std::string base;
};
// The letters that look like the units' own: the Greek small mu as the micro
// sign, the ohm sign as the Greek capital omega.
std::string Unlookalike(std::string shown) {
  static const struct {
    const char* lookalike;
    const char* letter;
  } kLookalikes[] = {{"\xCE\xBC", "\xC2\xB5"}, {"\xE2\x84\xA6", "\xCE\xA9"}};
  for (const auto& l : kLookalikes) {
    const std::string from = l.lookalike;
    for (std::size_t at = shown.find(from); at != std::string::npos; at = shown.find(from, at))
      shown.replace(at, from.size(), l.letter);
  }
  return shown;
}

std::optional<Unit> ReadUnit(std::string shown) {
  shown = Unlookalike(std::move(shown));
  static const std::string kOhm = "Ohm";
  if (shown.size() >= kOhm.size() && shown.compare(shown.size() - kOhm.size(), kOhm.size(), kOhm) == 0)
    shown.replace(shown.size() - kOhm.size(), kOhm.size(), "Ω");
  static const char* const kBases[] = {"", "A", "V", "W", "VA", "Hz", "s", "Ω"};
  static const struct {
    const char* prefix;
    int power;
  } kPrefixes[] = {{"", 0}, {"n", -9}, {"µ", -6}, {"u", -6}, {"m", -3}, {"k", 3}, {"M", 6}, {"G", 9}};
  for (const auto& p : kPrefixes) {
    const std::string prefix = p.prefix;
    if (shown.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = shown.substr(prefix.size());
    for (const char* base : kBases)
      if (rest == base && !(rest.empty() && !prefix.empty())) return Unit{p.power, rest};
  }
  return std::nullopt;
}

// A decimal number as its significant digits and where its point goes:
// the value is 0.DIGITS times ten to `point` (none: 0).
struct Decimal {
  bool negative = false;
  std::string digits;  // without leading and trailing zeros
  long long point = 0;
};
// The decimal of `DecimalLength` characters at the start of the text; none
// for a number whose exponent passes a billion (a double holds none such).
std::optional<Decimal> ReadDecimal(const std::string& text, std::size_t length) {
  Decimal d;
  std::size_t at = 0;
  if (at < length && (text[at] == '+' || text[at] == '-')) d.negative = text[at++] == '-';
  long long point = 0;
  bool afterPoint = false;
  for (; at < length && text[at] != 'e' && text[at] != 'E'; ++at) {
    if (text[at] == '.') {
      afterPoint = true;
      continue;
    }
    if (text[at] == '0' && d.digits.empty()) {
      if (afterPoint) --point;
      continue;
    }
    d.digits += text[at];
    if (!afterPoint) ++point;
  }
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  if (d.digits.empty()) return Decimal{};
  if (at < length) {
    long long exponent = 0;
    const char* from = text.data() + at + 1 + (text[at + 1] == '+' ? 1 : 0);
    if (std::from_chars(from, text.data() + length, exponent).ec != std::errc() ||
        std::abs(exponent) > 1'000'000'000)
      return std::nullopt;
    point += exponent;
  }
  d.point = point;
  return d;
}

// The decimal times ten to `shift`, written without an exponent, with a
// point only before a fraction ("4030" for 4.03 and 3, "0.0035" for 3.5
// and -3).
std::string Shifted(const Decimal& d, int shift) {
  if (d.digits.empty()) return "0";
  const long long point = d.point + shift;
  const long long length = static_cast<long long>(d.digits.size());
  std::string number = d.negative ? "-" : "";
  if (point <= 0) return number + "0." + std::string(static_cast<std::size_t>(-point), '0') + d.digits;
  if (point >= length) return number + d.digits + std::string(static_cast<std::size_t>(point - length), '0');
  const auto whole = static_cast<std::size_t>(point);
  return number + d.digits.substr(0, whole) + "." + d.digits.substr(whole);
}

}  // namespace

StepLimit ParseStepLimit(const std::string& text) {
  StepLimit limit;
  limit.text = text;
  std::size_t i = std::min(text.find_first_not_of(' '), text.size());
  while (i < text.size() && (text[i] == '<' || text[i] == '>' || text[i] == '=')) limit.sign += text[i++];
  std::string number = text.substr(i);
  number.erase(0, std::min(number.find_first_not_of(' '), number.size()));
  std::replace(number.begin(), number.end(), ',', '.');
  const std::size_t length = DecimalLength(number);
  if (limit.sign.empty() || length == 0) throw std::invalid_argument(Named(limit) + "not a comparison with a number");
  static const char* const kComparisons[] = {"<", "<=", ">", ">=", "="};
  if (std::none_of(std::begin(kComparisons), std::end(kComparisons),
                   [&limit](const char* c) { return limit.sign == c; }))
    throw std::invalid_argument(Named(limit) + "\"" + limit.sign + "\" is none of the comparisons <, <=, >, >=, =");
  const std::optional<double> value = DecimalValue(number, length);
  const std::optional<Decimal> decimal = ReadDecimal(number, length);
  if (!value || !decimal) throw std::invalid_argument(Named(limit) + "the number is out of range");
  if (decimal->digits.size() > kLimitDigits)
    throw std::invalid_argument(Named(limit) + std::to_string(decimal->digits.size()) +
                                " significant digits: a limit is rated exactly to at most " +
                                std::to_string(kLimitDigits));
  limit.value = *value;
  limit.decimal = number.substr(0, length);
  limit.exponent = number.find_first_of("eE") < length;
  const std::size_t unit = number.find_first_not_of(' ', length);
  if (unit != std::string::npos) limit.unit = number.substr(unit, number.find_last_not_of(' ') + 1 - unit);
  return limit;
}

StepLimit InUnitOf(const StepLimit& limit, const std::u16string& functionUnit) {
  const std::string wanted = ShownText(functionUnit);
  const std::string given = ShownText(System::Utf8ToUtf16(limit.unit));
  const std::optional<Unit> to = ReadUnit(wanted), from = ReadUnit(given);
  if (limit.unit.empty() && !wanted.empty())
    throw std::invalid_argument(Named(limit) + "no unit (the function measures in " + wanted + ")");
  if (!to || !from || from->base != to->base)
    throw std::invalid_argument(Named(limit) + "\"" + given + "\" is no unit of the function's quantity (" +
                                (wanted.empty() ? std::string("it has no unit") : wanted) + ")");
  if (from->power == to->power && !limit.exponent) return limit;
  // The decimal point moved by the prefixes' powers of ten: the number in
  // the function's unit exactly, its double the nearest to it.
  StepLimit converted = limit;
  converted.decimal = Shifted(*ReadDecimal(limit.decimal, limit.decimal.size()), from->power - to->power);
  const std::optional<double> value = DecimalValue(converted.decimal, converted.decimal.size());
  if (!value) throw std::invalid_argument(Named(limit) + "the number is out of range in " + wanted);
  converted.value = *value;
  std::string number = converted.decimal;
  std::replace(number.begin(), number.end(), '.', ',');
  converted.unit = System::Utf16ToUtf8(functionUnit);
  converted.text = limit.sign + " " + number + " " + converted.unit;
  return converted;
}

bool Passes(const StepLimit& limit, double value) { return AW::LimitHolds(limit.sign, value, limit.value); }

}  // namespace TH
