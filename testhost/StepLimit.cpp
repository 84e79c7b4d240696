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
std::optional<Unit> ReadUnit(std::string shown) {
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
  if (!value) throw std::invalid_argument(Named(limit) + "the number is out of range");
  limit.value = *value;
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
  // By an exact power of ten: the converted number is the nearest double.
  StepLimit converted = limit;
  const int shift = from->power - to->power;
  const double scale = std::pow(10.0, std::abs(shift));
  converted.value = shift > 0 ? limit.value * scale : limit.value / scale;
  if (!std::isfinite(converted.value))
    throw std::invalid_argument(Named(limit) + "the number is out of range in " + wanted);
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, converted.value, std::chars_format::fixed).ptr;
  std::string number(digits, end);
  std::replace(number.begin(), number.end(), '.', ',');
  converted.unit = System::Utf16ToUtf8(functionUnit);
  converted.text = limit.sign + " " + number + " " + converted.unit;
  return converted;
}

bool Passes(const StepLimit& limit, double value) {
  if (limit.sign == "<") return value < limit.value;
  if (limit.sign == "<=") return value <= limit.value;
  if (limit.sign == ">") return value > limit.value;
  if (limit.sign == ">=") return value >= limit.value;
  return value == limit.value;
}

}  // namespace TH
