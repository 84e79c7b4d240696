/*
 * Turns text into integers and doubles and rewrites number text and plain text. The decimal
 * integer readers share ScanDecimal, which clamps and reports overflow; the two wrappers around it
 * differ in what they accept and in when they store a result. The float readers first pass through
 * PrepareFloatText and then leave the conversion to the run-time. The decimal separator is fetched
 * from FormatSettings on each call, so a changed setting takes effect at the next call. Run-time
 * strings are indexed from 1 with Pos giving 0 for no match, whereas the raw pointers and views
 * used beside them count from 0.
 */
#include "UTL_STR_Utilities.h"

#include <cstring>
#include <limits>
#include <string>

#include "UTL_Assert.h"

namespace UTL {

using System::Sysutils::FormatSettings;

// --- characters and integers ------------------------------------------------

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed. The
// test ignores the locale, and a no-break space does not count as white space.
template <class Ch>
bool IsCSpace(Ch c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class Ch>
bool IsDigit(Ch c) {
  return c >= '0' && c <= '9';
}

// A signed decimal number as the C library reads it: optional sign, digits.
// The magnitude saturates; overflow is reported instead of wrapping.
template <class Ch>
struct DecimalScan {
  const Ch* end = nullptr;  // behind the last digit; the start when there is none
  bool digits = false;
  bool overflow = false;
  std::int64_t value = 0;   // clamped to [lo, hi] on overflow
};

template <class Ch>
DecimalScan<Ch> ScanDecimal(const Ch* p, std::int64_t lo, std::int64_t hi) {
  DecimalScan<Ch> r;
  r.end = p;
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
  }
  // The magnitude of lo is one more than that of hi, and negating the smallest int64 directly
  // would overflow, hence the detour through lo + 1. For a 32-bit int the limit is 2147483647, or
  // 2147483648 after a minus sign.
  const std::uint64_t limit =
      neg ? static_cast<std::uint64_t>(-(lo + 1)) + 1 : static_cast<std::uint64_t>(hi);
  std::uint64_t mag = 0;
  while (IsDigit(*p)) {
    const auto d = static_cast<std::uint64_t>(*p - '0');
    // Tests before multiplying, so mag never exceeds limit. With limit 2147483647 and mag
    // 214748364, a next digit 7 passes because (limit - 7) / 10 is 214748364, but 8 gives
    // 214748363 and sets overflow. Later digits are still consumed, so end lands behind the whole
    // number.
    if (!r.overflow && mag > (limit - d) / 10)
      r.overflow = true;
    else if (!r.overflow)
      mag = mag * 10 + d;
    r.digits = true;
    ++p;
  }
  if (!r.digits) return r;
  r.end = p;
  if (r.overflow)
    r.value = neg ? lo : hi;
  else
    r.value = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return r;
}

// Leading white space, then a digit or a sign followed by a digit, then the
// number up to the first non-digit; fails for a number out of [lo, hi].
template <class Ch, class T>
bool ParseLeadingInt(const Ch* text, T& value) {
  if (!text) return false;
  while (IsCSpace(*text)) ++text;
  const Ch* digit = (*text == '+' || *text == '-') ? text + 1 : text;
  if (!IsDigit(*digit)) return false;
  // The range comes from T, the type of the caller's variable. The scan restarts at the sign, not
  // at digit, so that a minus is applied.
  const DecimalScan<Ch> r =
      ScanDecimal(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  if (r.overflow) return false;
  value = static_cast<T>(r.value);
  return true;
}

template <class Ch>
int HexDigit(Ch c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int FindEitherChar(char16_t a, char16_t b, const char16_t* text, int start) {
  if (start < 0) {
    AssertionFailed("", "..\\BTL\\UTL_STR_UtilitiesW", 188);
    start = 0;
  }
  if (!text) return -1;
  // Walk from the beginning so that a start behind the end never reads past it.
  for (int i = 0; text[i]; ++i)
    if (i >= start && (text[i] == a || text[i] == b)) return i;
  return -1;
}

bool ParseIntStrict(const char16_t* text, int& value) {
  if (!text || !*text) return false;
  const char16_t* p = text;
  while (IsCSpace(*p)) ++p;
  const DecimalScan<char16_t> r =
      ScanDecimal(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  // Stored before the checks: "12a" leaves 12 and "-" leaves 0, both with a false result. Trailing
  // white space also gives false, because the scan must end at the terminator.
  value = static_cast<int>(r.value);
  return r.digits && !r.overflow && *r.end == 0;
}

bool IsInteger(const UnicodeString& text) {
  const UnicodeString t = text.TrimLeft();
  // Testing for empty first keeps t[1] valid. Prefixes other than a leading x are left to ValLong
  // to judge.
  if (t.IsEmpty() || t[1] == u'x' || t[1] == u'X') return false;
  int code = 0;
  System::Sysutils::ValLong(t, code);
  return code == 0;
}

bool ParseInt(const UnicodeString& text, int& value) {
  return ParseLeadingInt(text.c_str(), value);
}

bool ParseInt64(const UnicodeString& text, std::int64_t& value) {
  return ParseLeadingInt(text.c_str(), value);
}

bool ParseIntA(const char* text, int& value) { return ParseLeadingInt(text, value); }

bool ParseInt64A(const char* text, std::int64_t& value) { return ParseLeadingInt(text, value); }

bool ParseHex(const UnicodeString& text, int& value) {
  const UnicodeString t = text.TrimLeft();
  const char16_t* p = t.c_str();
  bool neg = false;
  if (*p == u'+' || *p == u'-') {
    neg = *p == u'-';
    ++p;
  }
  // The prefix is skipped only when a hexadecimal digit follows; "0x" alone therefore reads as the
  // number 0, stopping at the x. The tests run left to right and stop at the terminator, so p[2]
  // is not read behind a shorter text.
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && HexDigit(p[2]) >= 0) p += 2;
  if (HexDigit(*p) < 0) return false;
  std::uint64_t mag = 0;
  for (; HexDigit(*p) >= 0; ++p) {
    mag = mag * 16 + static_cast<std::uint64_t>(HexDigit(*p));
    // Checking after each digit keeps mag below 2^36, so the 64-bit accumulator cannot wrap
    // however long the text is.
    if (mag > 0xFFFFFFFFu) return false;
  }
  // Negation wraps modulo 2^32: "-1" and "FFFFFFFF" both give -1.
  const auto bits = static_cast<std::uint32_t>(neg ? 0 - mag : mag);
  value = static_cast<int>(bits);
  return true;
}

int HexToInt(const UnicodeString& text) {
  int v = 0;
  // The result of ParseHex is dropped, so unreadable text and "0" both return 0.
  ParseHex(text, v);
  return v;
}

int HexDigitOrNone(char16_t c) { return HexDigit(c); }

int HexDigitValue(char16_t c) {
  const int d = HexDigit(c);
  return d < 0 ? 0 : d;
}

int HexDigitValueA(char c) {
  const int d = HexDigit(c);
  return d < 0 ? 0 : d;
}

// --- floating point ---------------------------------------------------------

namespace {
UnicodeString PrepareFloatText(const UnicodeString& text) {
  return NormalizeDecimalSeparator(text).Trim();
}
}  // namespace

UnicodeString NormalizeDecimalSeparator(const UnicodeString& text) {
  UnicodeString r = text;
  // Only one character is replaced. In "1,234.5" the point is chosen and the comma stays, while in
  // "1,234" the comma itself becomes the decimal separator, not a grouping mark.
  int p = r.Pos(u'.');
  if (!p) p = r.Pos(u',');
  if (p) r[p] = FormatSettings().DecimalSeparator;
  return r;
}

bool IsFloat(const UnicodeString& text) {
  double d = 0;
  return System::Sysutils::TextToFloat(PrepareFloatText(text), d);
}

bool ParseFloat(const UnicodeString& text, double& value) {
  double d = 0;
  // Converts into a local so that the caller's value stays untouched on failure.
  if (!System::Sysutils::TextToFloat(PrepareFloatText(text), d)) return false;
  value = d;
  return true;
}

double ToFloat(const UnicodeString& text) {
  return System::Sysutils::StrToFloat(PrepareFloatText(text));
}

double ToFloatDef(const UnicodeString& text, double def) {
  double d = 0;
  return System::Sysutils::TextToFloat(PrepareFloatText(text), d) ? d : def;
}

bool ParseFloatA(const char* text, double& value) {
  // "." and "," are the same characters in the 8-bit code page, so the wide
  // text normalises and trims exactly as the 8-bit one would.
  if (!text) return false;
  return ParseFloat(UnicodeString(text), value);
}

UnicodeString TrimNumberZeros(const UnicodeString& text) {
  const char16_t sep = FormatSettings().DecimalSeparator;
  const UnicodeString t = PrepareFloatText(text);
  const std::u16string_view v = t.view();
  std::size_t b = 0, e = v.size();  // the kept characters are [b, e)
  // Without a separator the zeros are significant and "100" stays as it is. Each loop stops at the
  // zero next to the separator, so "0.50" becomes "0.5" and "5.00" becomes "5.0".
  if (v.find(sep) != std::u16string_view::npos) {
    while (e - b >= 2 && v[b] == u'0' && v[b + 1] != sep) ++b;
    while (e - b >= 2 && v[e - 1] == u'0' && v[e - 2] != sep) --e;
  }
  std::u16string r(v.substr(b, e - b));
  // Both tests may apply to the same text: a lone separator grows to "0." and then to "0.0" (with
  // a point as separator).
  if (!r.empty() && r.front() == sep) r.insert(r.begin(), u'0');
  if (!r.empty() && r.back() == sep) r += u'0';
  return UnicodeString(r);
}

char16_t GetLeadingNonDigit(const UnicodeString& text) {
  const UnicodeString t = text.TrimLeft();
  if (t.IsEmpty()) return 0;
  const char16_t c = t[1];
  // The text is not normalised here, so with a comma as the locale separator ".5" returns the
  // point. A sign is returned as well.
  return IsDigit(c) || c == FormatSettings().DecimalSeparator ? 0 : c;
}

void GetNumberTextDigits(const UnicodeString& text, int& digits, int& decimals) {
  const UnicodeString t = TrimNumberZeros(text);
  const int sep = t.Pos(FormatSettings().DecimalSeparator);
  // Counts what TrimNumberZeros leaves: "007.500" becomes "7.5", length 3, which gives 2 digits
  // and, with the separator at position 2, 1 decimal.
  digits = t.Length();
  if (sep && t.Length() > 1) --digits;
  decimals = sep ? t.Length() - sep : 0;
}

UnicodeString FormatInt(const UnicodeString& picture, int value) {
  // A double holds each 32-bit integer exactly, so the conversion loses nothing.
  return System::Sysutils::FormatFloat(picture, static_cast<double>(value));
}

AnsiString FormatFloatA(const UnicodeString& picture, double value) {
  return AnsiString(System::Sysutils::FormatFloat(picture, value));
}

// --- text -------------------------------------------------------------------

UnicodeString Left(const UnicodeString& text, int n) { return text.SubString(1, n); }

UnicodeString Right(const UnicodeString& text, int n) {
  const int len = text.Length();
  // These two exits keep the start position within the text; for "abcde" and n = 2 it is 5 - 2 + 1
  // = 4, giving "de".
  if (n >= len) return text;
  if (n <= 0) return UnicodeString();
  return text.SubString(len - n + 1, n);
}

UnicodeString RemoveChar(const UnicodeString& text, char16_t c) {
  if (!text.Pos(c)) return text;
  std::u16string r;
  for (char16_t ch : text.view())
    if (ch != c) r += ch;
  return UnicodeString(r);
}

UnicodeString ReplaceChar(const UnicodeString& text, char16_t oldChar, char16_t newChar) {
  UnicodeString r = text;
  for (int i = 1; i <= r.Length(); ++i)
    if (text[i] == oldChar) r[i] = newChar;
  return r;
}

UnicodeString ReplaceAll(const UnicodeString& text, const UnicodeString& oldPattern,
                         const UnicodeString& newPattern) {
  return System::Sysutils::StringReplace(text, oldPattern, newPattern,
                                         System::Sysutils::rfReplaceAll);
}

UnicodeString ReplaceCharByString(const UnicodeString& text, char16_t c,
                                  const UnicodeString& replacement) {
  if (!text.Pos(c)) return text;
  std::u16string r;
  // Reads the original and appends to a separate buffer, so a replacement that itself contains c
  // is not expanded again. An empty replacement deletes c.
  for (char16_t ch : text.view()) {
    if (ch == c)
      r += replacement.view();
    else
      r += ch;
  }
  return UnicodeString(r);
}

UnicodeString Unescape(const UnicodeString& text) {
  // Each pass works on the result of the one before, so the order of the four calls affects the
  // outcome.
  UnicodeString r = ReplaceAll(text, u"\\n", u"\n");
  r = ReplaceAll(r, u"\\r", u"\r");
  r = ReplaceAll(r, u"\\t", u"\t");
  return ReplaceAll(r, u"\\\\", u"\\");
}

}  // namespace UTL
