/*
 * Converts integers, floating-point numbers, dates and times to text and back, next to small
 * string helpers. Parsing is layered: a scanner walks the text, the Try functions write their
 * result only on success, and the raising or defaulting forms wrap them. Formatting interprets a
 * picture or format string. Separators come from one shared settings object, unless a
 * floating-point call passes its own. A date-time is a double: the whole part counts days from 30
 * December 1899, the fraction is the time of day.
 */
#include "SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Clock.h"

namespace System {
namespace Sysutils {

Exception::~Exception() = default;
EConvertError::~EConvertError() = default;
EOutOfMemory::~EOutOfMemory() = default;

// The text is kept in what_ so that the returned pointer outlives the call; the next call rewrites
// it. The conversion may throw, which must not leave a noexcept function.
const char* Exception::what() const noexcept {
  try {
    what_ = Message.ToUtf8();
  } catch (...) {
    return "Exception";
  }
  return what_.c_str();
}

// Built on first use. A change made through the reference affects each later conversion that takes
// no settings of its own.
TFormatSettings& FormatSettings() {
  static TFormatSettings fs;
  return fs;
}

namespace {
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
int HexVal(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Val-style integer scan with range limits; returns the 1-based position of
// the first bad character, or 0 on success.
int ScanInteger(const UnicodeString& s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  const std::u16string_view v = s.view();
  std::size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool neg = false;
  if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) {
    neg = v[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < v.size() && v[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < v.size() && v[i] == u'0' && (v[i + 1] == u'x' || v[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Remembered to detect a sign or prefix without digits: "$" fails at position 2, an empty text
  // at position 1.
  const std::size_t firstDigit = i;
  // Accumulate the magnitude as unsigned so that the lowest value fits too.
  const std::uint64_t limit =
      neg ? static_cast<std::uint64_t>(-(lo + 1)) + 1 : static_cast<std::uint64_t>(hi);
  std::uint64_t mag = 0;
  while (i < v.size()) {
    const int d = base == 16 ? HexVal(v[i]) : (IsDigit(v[i]) ? v[i] - u'0' : -1);
    if (d < 0) break;
    // Tests mag * base + d <= limit without forming the product, which could overflow. For 32 bits
    // "2147483648" stops at its last digit: 214748364 is above (2147483647 - 8) / 10 = 214748363,
    // so the result is position 10. With a minus sign the limit is one higher and the same digits
    // pass.
    if (mag > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base))
      return static_cast<int>(i) + 1;  // out of range
    mag = mag * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    ++i;
  }
  if (i == firstDigit) return static_cast<int>(i) + 1;
  if (i != v.size()) return static_cast<int>(i) + 1;
  // Negated while unsigned, because the magnitude of the lowest 64-bit value, 2^63, has no
  // positive signed counterpart.
  out = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return 0;
}

UnicodeString Quoted(const UnicodeString& s) { return UnicodeString(u"'") + s + u"'"; }
}  // namespace

UnicodeString IntToStr(std::int64_t v) { return UnicodeString(std::to_string(v).c_str()); }

UnicodeString IntToHex(std::int64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", digits < 0 ? 0 : digits,
                static_cast<unsigned long long>(v));
  return UnicodeString(buf);
}

// A failed scan returns 0 as well, so callers must look at code to tell it from a real 0.
int ValLong(const UnicodeString& s, int& code) {
  std::int64_t v = 0;
  code = ScanInteger(s, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), v);
  return code == 0 ? static_cast<int>(v) : 0;
}

bool TryStrToInt(const UnicodeString& s, int& out) {
  int code = 0;
  const int v = ValLong(s, code);
  if (code != 0) return false;
  out = v;
  return true;
}

bool TryStrToInt64(const UnicodeString& s, std::int64_t& out) {
  std::int64_t v = 0;
  if (ScanInteger(s, std::numeric_limits<std::int64_t>::min(),
                  std::numeric_limits<std::int64_t>::max(), v) != 0)
    return false;
  out = v;
  return true;
}

int StrToInt(const UnicodeString& s) {
  int v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError(Quoted(s) + u" ist kein gültiger Integerwert");
  return v;
}

int StrToIntDef(const UnicodeString& s, int def) {
  int v = 0;
  return TryStrToInt(s, v) ? v : def;
}

std::int64_t StrToInt64Def(const UnicodeString& s, std::int64_t def) {
  std::int64_t v = 0;
  return TryStrToInt64(s, v) ? v : def;
}

// --- floating point ---------------------------------------------------------

bool TextToFloat(const UnicodeString& s, double& out, const TFormatSettings& fs) {
  // The text is checked by hand and copied to ascii with a point as separator, so strtod meets no
  // hex, "inf" or thousands separators. With a decimal comma, "1.234,5" stops at the point and is
  // refused.
  const std::u16string_view v = s.view();
  std::size_t i = 0, n = v.size();
  while (i < n && IsBlank(v[i])) ++i;
  while (n > i && IsBlank(v[n - 1])) --n;
  std::string ascii;
  if (i < n && (v[i] == u'+' || v[i] == u'-')) ascii += static_cast<char>(v[i++]);
  int digits = 0;
  while (i < n && IsDigit(v[i])) {
    ascii += static_cast<char>(v[i++]);
    ++digits;
  }
  if (i < n && v[i] == fs.DecimalSeparator) {
    ascii += '.';
    ++i;
    while (i < n && IsDigit(v[i])) {
      ascii += static_cast<char>(v[i++]);
      ++digits;
    }
  }
  // Digits on both sides of the separator count together: with a decimal point, ".5" and "5."
  // pass, "." alone does not.
  if (digits == 0) return false;
  if (i < n && (v[i] == u'e' || v[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < n && (v[i] == u'+' || v[i] == u'-')) ascii += static_cast<char>(v[i++]);
    int expDigits = 0;
    while (i < n && IsDigit(v[i])) {
      ascii += static_cast<char>(v[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  const double d = std::strtod(ascii.c_str(), nullptr);
  if (!std::isfinite(d)) return false;
  out = d;
  return true;
}

bool TextToFloat(const UnicodeString& s, double& out) {
  return TextToFloat(s, out, FormatSettings());
}

bool TryStrToFloat(const UnicodeString& s, double& out) { return TextToFloat(s, out); }

double StrToFloat(const UnicodeString& s) {
  double d = 0;
  if (!TextToFloat(s, d))
    throw EConvertError(Quoted(s) + u" ist kein gültiger Gleitkommawert");
  return d;
}

double StrToFloatDef(const UnicodeString& s, double def) {
  double d = 0;
  return TextToFloat(s, d) ? d : def;
}

UnicodeString FloatToStr(double v, const TFormatSettings& fs) {
  if (std::isnan(v)) return u"NAN";
  if (std::isinf(v)) return v > 0 ? u"INF" : u"-INF";
  // 15 significant digits, as the run-time writes them. The few values those
  // round past the largest double (from +-1.7976931348623151E308 on) take 17,
  // the digits that read back as the value (16 do not for any of them).
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  if (!std::isfinite(std::strtod(buf, nullptr))) std::snprintf(buf, sizeof buf, "%.17G", v);
  std::string r = buf;
  // Exponent as the run-time writes it: "E", sign only when negative, no
  // leading zeros.
  const auto e = r.find('E');
  if (e != std::string::npos) {
    // The C library writes a sign and at least two exponent digits: "1E+20" becomes "1E20" and
    // "1E-05" becomes "1E-5".
    std::string mant = r.substr(0, e), ex = r.substr(e + 1);
    bool neg = false;
    if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
      neg = ex[0] == '-';
      ex.erase(0, 1);
    }
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    r = mant + "E" + (neg ? "-" : "") + ex;
  }
  UnicodeString u(r.c_str());
  const int p = u.Pos(u'.');
  if (p) u[p] = fs.DecimalSeparator;
  return u;
}

UnicodeString FloatToStr(double v) { return FloatToStr(v, FormatSettings()); }

namespace {
struct PictureSection {
  UnicodeString prefix, suffix;
  int intZeros = 0;        // minimum integer digits
  int fracZeros = 0;       // required fraction digits
  int fracHashes = 0;      // optional fraction digits after the required ones
  bool point = false;
  bool thousands = false;
  bool exponent = false;
  bool expSignAlways = false;
  int expDigits = 0;
};

// Splits a picture at semicolons outside quotes. The quotes stay in, since ParseSection needs
// them. At least one section comes back, so index 0 is valid.
std::vector<UnicodeString> SplitSections(const UnicodeString& pic) {
  std::vector<UnicodeString> out;
  UnicodeString cur;
  char16_t quote = 0;
  for (char16_t c : pic.view()) {
    if (quote) {
      if (c == quote) quote = 0;
      cur += c;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
      cur += c;
    } else if (c == u';') {
      out.push_back(cur);
      cur = UnicodeString();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Reads a section from left to right. The first unquoted literal after a placeholder closes the
// number part; from then on even 0 and # are plain text. So "0 0" yields one integer digit and the
// suffix " 0".
PictureSection ParseSection(const UnicodeString& sec) {
  PictureSection p;
  const std::u16string_view v = sec.view();
  bool seenPlaceholder = false, afterPlaceholders = false, firstZero = false;
  UnicodeString* lit = &p.prefix;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char16_t c = v[i];
    if (c == u'\'' || c == u'"') {
      std::size_t j = i + 1;
      while (j < v.size() && v[j] != c) *lit += v[j++];
      i = j;
      continue;
    }
    if (!afterPlaceholders && (c == u'0' || c == u'#')) {
      seenPlaceholder = true;
      if (p.point) {
        if (c == u'0') {
          // A 0 after optional digits makes those required too: "0.0#0" goes from one zero and one
          // hash to three required digits.
          p.fracZeros += p.fracHashes + 1;
          p.fracHashes = 0;
        } else {
          ++p.fracHashes;
        }
      } else if (c == u'0' || firstZero) {
        // Once a 0 was seen, each further integer placeholder is required: "#,##0" asks for one
        // digit, "0#" for two.
        firstZero = true;
        ++p.intZeros;
      }
      continue;
    }
    if (!afterPlaceholders && c == u'.' && !p.point) {
      p.point = true;
      seenPlaceholder = true;
      continue;
    }
    if (!afterPlaceholders && c == u',' && seenPlaceholder && !p.point) {
      p.thousands = true;
      continue;
    }
    if (seenPlaceholder && !afterPlaceholders && (c == u'E' || c == u'e') && i + 1 < v.size() &&
        (v[i + 1] == u'+' || v[i + 1] == u'-')) {
      p.exponent = true;
      p.expSignAlways = v[i + 1] == u'+';
      i += 2;
      while (i < v.size() && v[i] == u'0') {
        ++p.expDigits;
        ++i;
      }
      --i;
      afterPlaceholders = true;
      lit = &p.suffix;
      continue;
    }
    if (seenPlaceholder) {
      afterPlaceholders = true;
      lit = &p.suffix;
    }
    *lit += c;
  }
  return p;
}

// Puts sep where the count of digits still to come is a multiple of three, except at the start:
// "1234567" gives 1.234.567 with a point as sep.
void GroupThousands(const std::string& digits, char16_t sep, UnicodeString& out) {
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
    out += static_cast<char16_t>(digits[i]);
  }
}
}  // namespace

UnicodeString FormatFloat(const UnicodeString& picture, double v, const TFormatSettings& fs) {
  if (!std::isfinite(v)) return FloatToStr(v, fs);
  if (picture.IsEmpty()) return FloatToStr(v, fs);
  const std::vector<UnicodeString> sections = SplitSections(picture);
  std::size_t which = 0;
  // The second section serves negative values and the third zero; an absent or empty one falls
  // back to the first.
  if (v < 0 && sections.size() > 1 && !sections[1].IsEmpty()) which = 1;
  if (v == 0 && sections.size() > 2 && !sections[2].IsEmpty()) which = 2;
  const PictureSection p = ParseSection(sections[which]);
  // A negative section writes its own sign: -5 with "0;(0)" gives (5).
  const bool negSign = v < 0 && which == 0;
  double a = std::fabs(v);
  const int fracMax = p.fracZeros + p.fracHashes;

  std::string intDigits, fracDigits, expText;
  if (p.exponent) {
    int exp = 0;
    if (a != 0) {
      // Scales the value so that as many digits stand before the point as the picture has integer
      // zeros: 1234.5 becomes 1.2345 with exponent 3 for "0.00E+00", but 12.345 with exponent 2
      // for "00.0E+00".
      exp = static_cast<int>(std::floor(std::log10(a)));
      const int lead = p.intZeros > 0 ? p.intZeros : 1;
      exp -= lead - 1;
      a /= std::pow(10.0, exp);
      // Rounding may carry into another digit.
      const double r = std::round(a * std::pow(10.0, fracMax)) / std::pow(10.0, fracMax);
      // With "0.00E+00", 9.996 would round to 10.00; it is divided once more and printed as
      // 1.00E+01.
      if (r >= std::pow(10.0, lead)) {
        a /= 10;
        ++exp;
      }
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "%0*d", p.expDigits, exp < 0 ? -exp : exp);
    expText = std::string("E") + (exp < 0 ? "-" : (p.expSignAlways ? "+" : "")) + ebuf;
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", fracMax, a);
  std::string num = buf;
  const auto dot = num.find('.');
  intDigits = dot == std::string::npos ? num : num.substr(0, dot);
  if (dot != std::string::npos) fracDigits = num.substr(dot + 1);
  // Optional fraction digits go when they are trailing zeros: 1.5 with "0.0##" is first 1.500,
  // then 1.5.
  while (static_cast<int>(fracDigits.size()) > p.fracZeros && !fracDigits.empty() &&
         fracDigits.back() == '0')
    fracDigits.pop_back();
  // Integer part: drop a lone zero when the picture asks for no integer digit.
  if (intDigits == "0" && p.intZeros == 0) intDigits.clear();
  while (static_cast<int>(intDigits.size()) < p.intZeros) intDigits.insert(0, "0");

  // Looks at the rounded digits, not at the value, so that -0.004 with "0.00" is written 0.00 and
  // not -0.00.
  const bool zeroResult =
      intDigits.find_first_not_of('0') == std::string::npos &&
      fracDigits.find_first_not_of('0') == std::string::npos;

  UnicodeString out = p.prefix;
  if (negSign && !zeroResult) out += u'-';
  if (p.thousands)
    GroupThousands(intDigits, fs.ThousandSeparator, out);
  else
    out += UnicodeString(intDigits.c_str());
  if (!fracDigits.empty()) {
    out += fs.DecimalSeparator;
    out += UnicodeString(fracDigits.c_str());
  }
  out += UnicodeString(expText.c_str());
  out += p.suffix;
  return out;
}

UnicodeString FormatFloat(const UnicodeString& picture, double v) {
  return FormatFloat(picture, v, FormatSettings());
}

// --- text -------------------------------------------------------------------

UnicodeString Trim(const UnicodeString& s) { return s.Trim(); }
UnicodeString TrimLeft(const UnicodeString& s) { return s.TrimLeft(); }
UnicodeString TrimRight(const UnicodeString& s) { return s.TrimRight(); }
UnicodeString UpperCase(const UnicodeString& s) { return s.UpperCase(); }
UnicodeString LowerCase(const UnicodeString& s) { return s.LowerCase(); }

int CompareText(const UnicodeString& a, const UnicodeString& b) {
  return a.UpperCase().Compare(b.UpperCase());
}
bool SameText(const UnicodeString& a, const UnicodeString& b) { return CompareText(a, b) == 0; }

UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern,
                            const UnicodeString& newPattern, int flags) {
  // An empty pattern would be found without moving on, and replacing all would never end.
  if (oldPattern.IsEmpty()) return s;
  const bool all = flags & rfReplaceAll;
  // The search runs on upper-case copies but the pieces are cut from s, so this relies on
  // UpperCase keeping the length.
  const UnicodeString hay = (flags & rfIgnoreCase) ? s.UpperCase() : s;
  const UnicodeString needle = (flags & rfIgnoreCase) ? oldPattern.UpperCase() : oldPattern;
  UnicodeString out;
  std::size_t from = 0;
  const std::u16string_view hv = hay.view();
  while (true) {
    const std::size_t p = hv.find(needle.view(), from);
    if (p == std::u16string_view::npos) break;
    out += s.SubString(static_cast<int>(from) + 1, static_cast<int>(p - from));
    out += newPattern;
    // Goes on behind the match, so inserted text is not searched again: replacing all "a" by "aa"
    // ends.
    from = p + static_cast<std::size_t>(needle.Length());
    if (!all) break;
  }
  out += s.SubString(static_cast<int>(from) + 1, s.Length());
  return out;
}

UnicodeString QuotedStr(const UnicodeString& s) {
  return UnicodeString(u"'") + StringReplace(s, u"'", u"''", rfReplaceAll) + u"'";
}

// --- dates ------------------------------------------------------------------

namespace {
// Days since 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the counting year.
  y -= m <= 2;
  // The calendar repeats after an era of 400 years, or 146097 days. The subtraction makes the
  // division round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * k + 2) / 5 gives the days before month k counted from March: 0, 31, 61, 92 and so on.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The last term makes 1970-01-01 day 0: that date has era 4 and doe 135080, and 4 * 146097 +
  // 135080 is 719468.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing by 365, or late days would slip into the next
  // year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula. Months 10 and 11 are again January and February, for which the year
  // is raised below.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}
constexpr std::int64_t kUnixToDelphi = 25569;  // 1970-01-01 as a date-time

const char16_t* const kMonthShort[12] = {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                                         u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
const char16_t* const kMonthLong[12] = {u"Januar",    u"Februar", u"März",     u"April",
                                        u"Mai",       u"Juni",    u"Juli",     u"August",
                                        u"September", u"Oktober", u"November", u"Dezember"};
// Starts with Sunday, to match DayOfWeek minus 1.
const char16_t* const kDayShort[7] = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
const char16_t* const kDayLong[7] = {u"Sonntag",    u"Montag",  u"Dienstag", u"Mittwoch",
                                     u"Donnerstag", u"Freitag", u"Samstag"};

// Order of day, month and year in a short date format ("dmy", "mdy", "ymd").
std::string DateOrder(const UnicodeString& fmt) {
  // Each letter counts at its first place, so "dd.mm.yyyy" gives "dmy". A format lacking one of
  // the three falls back to "dmy", which keeps order[0] to order[2] valid in ScanDatePart.
  std::string order;
  for (char16_t c : fmt.view()) {
    char l = 0;
    if (c == u'd' || c == u'D') l = 'd';
    if (c == u'm' || c == u'M') l = 'm';
    if (c == u'y' || c == u'Y') l = 'y';
    if (l && order.find(l) == std::string::npos) order += l;
  }
  return order.size() == 3 ? order : "dmy";
}

// The time counts away from zero on both sides of day 0: -1.25 is 6:00 on 29 December 1899, just
// as 1.25 is 6:00 on 31 December. Hence the absolute value.
double TimeFraction(TDateTime dt) {
  const double f = std::fabs(dt - std::trunc(dt));
  return f;
}
}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }

int DaysInAMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
  // Checked first, because the calendar formula takes impossible days without complaint and the
  // casts would wrap negative parts.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInAMonth(y, m)) return false;
  out = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) +
                            kUnixToDelphi);
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime r = 0;
  if (!TryEncodeDate(y, m, d, r)) throw EConvertError(u"Ungültiges Argument zum Codieren des Datums");
  return r;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  // Milliseconds of the day over those of a full day: 12:00 gives 43200000 / 86400000 = 0.5. The
  // limits above keep the result below 1.
  out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  return true;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime r = 0;
  if (!TryEncodeTime(h, n, s, ms, r)) throw EConvertError(u"Ungültiges Argument zum Codieren der Zeit");
  return r;
}

void DecodeDate(TDateTime dt, Word& y, Word& m, Word& d) {
  // Outside 1 January 0001 .. 31 December 9999 (or not a number) there is no
  // date: all parts 0.
  if (!IsDateTimeInRange(dt)) {
    y = m = d = 0;
    return;
  }
  const std::int64_t days = static_cast<std::int64_t>(std::trunc(dt)) - kUnixToDelphi;
  int yy;
  unsigned mm, dd;
  CivilFromDays(days, yy, mm, dd);
  y = static_cast<Word>(yy);
  m = static_cast<Word>(mm);
  d = static_cast<Word>(dd);
}

void DecodeTime(TDateTime dt, Word& h, Word& n, Word& s, Word& ms) {
  std::int64_t t = std::llround(TimeFraction(dt) * 86400000.0);
  // Rounding can reach a full day, as 0.9999999999 does. The date is cut off separately and would
  // not move on, so the time stops at 23:59:59.999.
  if (t >= 86400000) t = 86399999;
  h = static_cast<Word>(t / 3600000);
  n = static_cast<Word>(t / 60000 % 60);
  s = static_cast<Word>(t / 1000 % 60);
  ms = static_cast<Word>(t % 1000);
}

TDateTime IncMonth(TDateTime dt, int months) {
  Word y, m, d;
  DecodeDate(dt, y, m, d);
  if (y == 0) throw EConvertError(u"Ungültiges Argument zum Codieren des Datums");
  // Month arithmetic in 64 bits with floor division, so that large or
  // negative increments neither overflow nor land in a wrong month.
  const std::int64_t total = static_cast<std::int64_t>(y) * 12 + (m - 1) + months;
  // 31 January 2023 plus 1 gives total 24277, thus year 2023 and month 2; the day is then cut to
  // 28, the last that month has.
  const std::int64_t ny = total >= 0 ? total / 12 : (total - 11) / 12;
  if (ny < 1 || ny > 9999) throw EConvertError(u"Ungültiges Argument zum Codieren des Datums");
  const int nm = static_cast<int>(total - ny * 12) + 1;
  int nd = d;
  if (nd > DaysInAMonth(static_cast<int>(ny), nm)) nd = DaysInAMonth(static_cast<int>(ny), nm);
  const TDateTime r = EncodeDate(static_cast<int>(ny), nm, nd);
  const double frac = TimeFraction(dt);
  // The result may lie on the other side of day 0 than dt: 6.25 minus one month is day -25 at
  // 6:00, stored as -25.25.
  return r >= 0 ? r + frac : r - frac;
}

// The bounds are exclusive so that the first day, -693593, and the last, 2958465, keep their time
// of day. NaN fails both comparisons.
bool IsDateTimeInRange(TDateTime dt) { return dt > -693594.0 && dt < 2958466.0; }

int DayOfWeek(TDateTime dt) {
  if (!IsDateTimeInRange(dt)) return 0;
  // The remainder of a negative number is negative, so 7 is added before the final one: day -1
  // gives (-1 + 7 + 6) % 7 + 1 = 6, a Friday.
  const std::int64_t days = static_cast<std::int64_t>(std::trunc(dt));
  // 30 December 1899 was a Saturday (7).
  return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

namespace {
// At most nine digits are taken, so out cannot overflow an int; a tenth stays in the text for the
// caller. digits tells "24" from "0024".
bool ScanNumber(std::u16string_view v, std::size_t& i, int& out, int& digits) {
  out = 0;
  digits = 0;
  while (i < v.size() && IsDigit(v[i]) && digits < 9) {
    out = out * 10 + (v[i] - u'0');
    ++digits;
    ++i;
  }
  return digits > 0;
}

// Reads a date in the order of the short date format and leaves i behind it, so that a time can
// follow.
bool ScanDatePart(std::u16string_view v, std::size_t& i, TDateTime& out) {
  const TFormatSettings& fs = FormatSettings();
  const std::string order = DateOrder(fs.ShortDateFormat);
  int n[3] = {0, 0, 0}, nd[3] = {0, 0, 0};
  int count = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  for (; count < 3; ++count) {
    if (!ScanNumber(v, i, n[count], nd[count])) break;
    // A separator is consumed even after the last number, so with a point as separator "5.3." is
    // day and month. Without one, the number just read must still be counted.
    if (i < v.size() && v[i] == fs.DateSeparator) {
      ++i;
    } else {
      ++count;
      break;
    }
  }
  // yDigits starts at 4, so that a year taken from the clock skips the century rule below.
  int y = 0, m = 0, d = 0, yDigits = 4;
  // This year, read from the clock only when the text leaves the century or
  // the year open.
  auto thisYear = [] {
    Word cy, cm, cd;
    DecodeDate(Date(), cy, cm, cd);
    return static_cast<int>(cy);
  };
  if (count == 3) {
    for (int k = 0; k < 3; ++k) {
      if (order[k] == 'd') d = n[k];
      if (order[k] == 'm') m = n[k];
      if (order[k] == 'y') {
        y = n[k];
        yDigits = nd[k];
      }
    }
  } else if (count == 2) {
    // Day and month without a year: this year.
    std::string dm;
    for (char c : order)
      if (c != 'y') dm += c;
    d = dm[0] == 'd' ? n[0] : n[1];
    m = dm[0] == 'm' ? n[0] : n[1];
    y = thisYear();
  } else {
    return false;
  }
  if (yDigits <= 2) {
    // Two-digit years: the century within 50 years of this year.
    const int cy = thisYear();
    const int century = cy - cy % 100;
    // The result lies between 49 years before and 50 after this year. If that is 2024, 80 becomes
    // 2080 and then 1980, while 74 stays 2074.
    y += century;
    if (y > cy + 50) y -= 100;
    if (y <= cy - 50) y += 100;
  }
  return TryEncodeDate(y, m, d, out);
}

// Hours and minutes are required, seconds and milliseconds optional; a bare "12" is no time.
// TryEncodeTime checks the ranges at the end.
bool ScanTimePart(std::u16string_view v, std::size_t& i, TDateTime& out) {
  const TFormatSettings& fs = FormatSettings();
  while (i < v.size() && IsBlank(v[i])) ++i;
  int h = 0, n = 0, s = 0, ms = 0, dg = 0;
  if (!ScanNumber(v, i, h, dg)) return false;
  if (i < v.size() && v[i] == fs.TimeSeparator) {
    ++i;
    if (!ScanNumber(v, i, n, dg)) return false;
    if (i < v.size() && v[i] == fs.TimeSeparator) {
      ++i;
      if (!ScanNumber(v, i, s, dg)) return false;
      if (i < v.size() && (v[i] == u'.' || v[i] == fs.DecimalSeparator)) {
        ++i;
        if (!ScanNumber(v, i, ms, dg)) return false;
      }
    }
  } else {
    return false;
  }
  return TryEncodeTime(h, n, s, ms, out);
}

// Takes i by value, so a caller can test for the end and then go on scanning from the same place.
bool AtEnd(std::u16string_view v, std::size_t i) {
  while (i < v.size() && IsBlank(v[i])) ++i;
  return i == v.size();
}
}  // namespace

bool TryStrToDate(const UnicodeString& s, TDateTime& out) {
  std::size_t i = 0;
  TDateTime d = 0;
  if (!ScanDatePart(s.view(), i, d) || !AtEnd(s.view(), i)) return false;
  out = d;
  return true;
}

bool TryStrToTime(const UnicodeString& s, TDateTime& out) {
  std::size_t i = 0;
  TDateTime t = 0;
  if (!ScanTimePart(s.view(), i, t) || !AtEnd(s.view(), i)) return false;
  out = t;
  return true;
}

bool TryStrToDateTime(const UnicodeString& s, TDateTime& out) {
  const std::u16string_view v = s.view();
  std::size_t i = 0;
  TDateTime d = 0, t = 0;
  if (ScanDatePart(v, i, d)) {
    if (AtEnd(v, i)) {
      out = d;
      return true;
    }
    // Once a date was read, the rest has to be a time; there is no second try.
    if (!ScanTimePart(v, i, t) || !AtEnd(v, i)) return false;
    out = d >= 0 ? d + t : d - t;
    return true;
  }
  // Text that does not begin with a date is scanned again from the start as a time alone, which
  // falls on day 0.
  i = 0;
  if (ScanTimePart(v, i, t) && AtEnd(v, i)) {
    out = t;
    return true;
  }
  return false;
}

TDateTime StrToDate(const UnicodeString& s) {
  TDateTime r = 0;
  if (!TryStrToDate(s, r)) throw EConvertError(Quoted(s) + u" ist kein gültiges Datum");
  return r;
}
TDateTime StrToTime(const UnicodeString& s) {
  TDateTime r = 0;
  if (!TryStrToTime(s, r)) throw EConvertError(Quoted(s) + u" ist keine gültige Zeit");
  return r;
}
TDateTime StrToDateTime(const UnicodeString& s) {
  TDateTime r = 0;
  if (!TryStrToDateTime(s, r))
    throw EConvertError(Quoted(s) + u" ist kein gültiges Datum und Zeit");
  return r;
}

// Walks the format in runs of equal letters; the length of a run chooses the width or the name.
// Outside the calendar the date numbers are zeros and the names are left out.
UnicodeString FormatDateTime(const UnicodeString& fmt, TDateTime dt) {
  const TFormatSettings& fs = FormatSettings();
  Word y, m, d, h, n, s, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, ms);
  const std::u16string_view v = fmt.view();
  UnicodeString out;
  auto num = [&out](int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += UnicodeString(buf);
  };
  std::size_t i = 0;
  while (i < v.size()) {
    const char16_t c = v[i];
    std::size_t run = 1;
    while (i + run < v.size() && (v[i + run] == c ||
                                  (c == u'm' && v[i + run] == u'M') ||
                                  (c == u'M' && v[i + run] == u'm')))
      ++run;
    switch (c) {
      case u'd':
      case u'D':
        if (run == 1) num(d, 1);
        else if (run == 2) num(d, 2);
        else if (const int wd = DayOfWeek(dt); wd == 0) {}  // no weekday outside the calendar
        else if (run == 3) out += kDayShort[wd - 1];
        else out += kDayLong[wd - 1];
        break;
      case u'm':
      case u'M':
        if (run == 1) num(m, 1);
        else if (run == 2) num(m, 2);
        else if (m == 0) break;  // no date
        else if (run == 3) out += kMonthShort[m - 1];
        else out += kMonthLong[m - 1];
        break;
      case u'y':
      case u'Y':
        if (run <= 2) num(y % 100, 2);
        else num(y, 4);
        break;
      case u'h':
      case u'H':
        num(h, run >= 2 ? 2 : 1);
        break;
      case u'n':
      case u'N':
        // Minutes have their own letter, since m is taken as the month wherever it stands.
        num(n, run >= 2 ? 2 : 1);
        break;
      case u's':
      case u'S':
        num(s, run >= 2 ? 2 : 1);
        break;
      case u'z':
      case u'Z':
        num(ms, run >= 3 ? 3 : 1);
        break;
      case u'/':
        for (std::size_t k = 0; k < run; ++k) out += fs.DateSeparator;
        break;
      case u':':
        for (std::size_t k = 0; k < run; ++k) out += fs.TimeSeparator;
        break;
      case u'c':
        // The short date, plus the long time unless it is exactly midnight. This recurses with the
        // settings' formats, so neither may contain an unquoted c itself.
        out += FormatDateTime(fs.ShortDateFormat, dt);
        if (TimeFraction(dt) != 0) out += UnicodeString(u" ") + FormatDateTime(fs.LongTimeFormat, dt);
        break;
      case u'\'':
      case u'"': {
        std::size_t j = i + 1;
        while (j < v.size() && v[j] != c) out += v[j++];
        // Makes the step below skip the closing quote too. Without one, i ends one past the size,
        // where the loop still stops.
        run = j - i + 1;
        break;
      }
      default:
        for (std::size_t k = 0; k < run; ++k) out += c;
    }
    i += run;
  }
  return out;
}

UnicodeString DateToStr(TDateTime dt) { return FormatDateTime(FormatSettings().ShortDateFormat, dt); }
UnicodeString TimeToStr(TDateTime dt) { return FormatDateTime(FormatSettings().LongTimeFormat, dt); }
UnicodeString DateTimeToStr(TDateTime dt) { return FormatDateTime(u"c", dt); }

TDateTime Now() { return Platform::Clock().Now(); }
TDateTime Date() { return std::trunc(Now()); }

}  // namespace Sysutils
}  // namespace System
