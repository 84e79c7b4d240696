/*
 * Fills "%" placeholders in a format text from a list of typed arguments. SafeFormat copies
 * literal text up to each "%", parses the placeholder by hand and compares its conversion with the
 * kind of the next argument. Texts are cut and padded here; numbers go through snprintf with a
 * format rebuilt from the parsed parts, so the incoming text itself never reaches the C library as
 * a format.
 */
#include "BTL_SafeFormat.h"

#include <cstdio>
#include <string>
#include <vector>

namespace BTL {

namespace {

constexpr int kMaxWidth = 1024;  // wider fields are not taken as placeholders

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a number of at most four digits; false when it is longer.
bool ReadNumber(std::u16string_view f, std::size_t& i, int& out) {
  out = 0;
  int digits = 0;
  while (i < f.size() && IsDigit(f[i])) {
    // Four digits keep the value at 9999 or less, so it cannot overflow. No digits at all reads as
    // 0, which makes "%.s" a precision of 0 and its text empty.
    if (++digits > 4) return false;
    out = out * 10 + (f[i++] - u'0');
  }
  return true;
}

UnicodeString Pad(const UnicodeString& s, int width, bool left, char16_t fill) {
  if (s.Length() >= width) return s;
  const UnicodeString pad(fill, width - s.Length());
  return left ? s + pad : pad + s;
}

}  // namespace

UnicodeString SafeFormat(const UnicodeString& format, CFormatArgs args) {
  const std::vector<CFormatArg> argv(args);
  // Moves on for each well-formed placeholder, even one whose kind does not match: "%d %s" with
  // the texts "x" and "y" gives "%d y".
  std::size_t next = 0;
  const std::u16string_view f = format.view();
  UnicodeString out;
  std::size_t i = 0;
  while (i < f.size()) {
    const std::size_t pct = f.find(u'%', i);
    if (pct == std::u16string_view::npos) {
      out += UnicodeString(f.substr(i));
      break;
    }
    out += UnicodeString(f.substr(i, pct - i));
    std::size_t j = pct + 1;
    if (j < f.size() && f[j] == u'%') {
      out += u'%';
      i = j + 1;
      continue;
    }
    // Parse the placeholder; anything unexpected leaves it literal.
    std::string flags;
    while (j < f.size() && std::u16string_view(u"-0+ #").find(f[j]) != std::u16string_view::npos)
      flags += static_cast<char>(f[j++]);
    int width = 0, precision = -1;
    bool ok = ReadNumber(f, j, width);
    if (ok && j < f.size() && f[j] == u'.') {
      ++j;
      ok = ReadNumber(f, j, precision);
    }
    if (ok) {
      // The length is skipped, not kept: integer arguments are held in 64 bits, and "ll" is added
      // below.
      if (f.substr(j, 3) == u"I64") j += 3;
      else if (f.substr(j, 2) == u"ll") j += 2;
      else if (j < f.size() && (f[j] == u'h' || f[j] == u'l' || f[j] == u'L')) ++j;
    }
    const char16_t conv = ok && j < f.size() ? f[j] : 0;
    CFormatArg::EKind want;
    switch (conv) {
      case u's': case u'S': want = CFormatArg::fkText; break;
      case u'd': case u'i': case u'u': case u'x': case u'X': want = CFormatArg::fkInteger; break;
      case u'f': case u'e': case u'E': case u'g': case u'G': want = CFormatArg::fkFloat; break;
      default: ok = false; want = CFormatArg::fkText; break;
    }
    ok = ok && width <= kMaxWidth && precision <= kMaxWidth;
    const std::size_t end = ok ? j + 1 : pct + 1;
    // Only the "%" is copied and the scan resumes right behind it, so a real placeholder further
    // on is still found: "5% %d" with 7 gives "5% 7".
    if (!ok) {
      out += u'%';
      i = pct + 1;
      continue;
    }
    const CFormatArg* arg = next < argv.size() ? &argv[next] : nullptr;
    ++next;
    if (!arg || arg->Kind() != want) {
      out += UnicodeString(f.substr(pct, end - pct));
      i = end;
      continue;
    }
    const bool left = flags.find('-') != std::string::npos;
    if (want == CFormatArg::fkText) {
      UnicodeString s = arg->Text();
      // Cutting comes before padding: "%5.2s" with "abc" gives "ab" behind three blanks.
      if (precision >= 0 && s.Length() > precision) s = s.SubString(1, precision);
      out += Pad(s, width, left, u' ');
    } else {
      // The C format is built here from checked parts only.
      std::string cfmt = "%" + flags;
      if (width) cfmt += std::to_string(width);
      if (precision >= 0) cfmt += "." + std::to_string(precision);
      // Sized for the limits checked above: the largest double with 1024 decimals takes 309
      // digits, a sign, a point and the decimals, about 1335 of the 2448 characters.
      char buf[kMaxWidth * 2 + 400];
      if (want == CFormatArg::fkInteger) {
        cfmt += "ll";
        cfmt += conv == u'i' ? 'd' : static_cast<char>(conv);
        std::snprintf(buf, sizeof buf, cfmt.c_str(), static_cast<long long>(arg->Integer()));
      } else {
        cfmt += static_cast<char>(conv);
        std::snprintf(buf, sizeof buf, cfmt.c_str(), arg->Float());
      }
      out += UnicodeString(buf);
    }
    i = end;
  }
  return out;
}

}  // namespace BTL
