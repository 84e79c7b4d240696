/*
 * Does date arithmetic and turns date texts into date-times according to the user's short date
 * format. For lenient reading, the text is trimmed of separators, split into parts in the order
 * the format gives, and each part is then converted and clamped. The strict conversions go through
 * the run-time and turn a failure into 0.0. Results for the same text can change with the format
 * settings, which are read on each call.
 */
#include "BTL_DateTimeUtilities.h"

#include <limits>

#include "UTL_Assert.h"
#include "UTL_STR_Utilities.h"

namespace BTL {

using System::Sysutils::FormatSettings;

int DaysInMonth(System::Word year, System::Word month) {
  if (year == 0 || year > 9999) AssertionFailed("", "..\\BTL\\BTL_DateTimeUtilities", 295);
  if (month == 0 || month > 12) {
    AssertionFailed("", "..\\BTL\\BTL_DateTimeUtilities", 296);
    return 0;
  }
  return System::Sysutils::DaysInAMonth(year, month);
}

// Keeps a character only when it differs from the last one kept, so runs collapse: "dd.MM.yyyy"
// becomes "dMy" and is then lowered to "dmy".
UnicodeString GetDateOrder() {
  const System::Sysutils::TFormatSettings& fs = FormatSettings();
  const std::u16string_view fmt = fs.ShortDateFormat.view();
  if (fmt.empty()) return UnicodeString();
  std::u16string order(1, fmt[0]);
  for (char16_t c : fmt.substr(1))
    if (c != fs.DateSeparator && c != order.back()) order += c;
  return UnicodeString(order).LowerCase();
}

}  // namespace BTL

namespace UTL {

using System::Sysutils::FormatSettings;

TDateTime IncYears(TDateTime date, int n) {
  // Beyond the int range the year leaves 1..9999 anyway; IncMonth raises then.
  const long long months = 12LL * n;
  if (months > std::numeric_limits<int>::max() || months < std::numeric_limits<int>::min())
    return System::Sysutils::IncMonth(date, n < 0 ? std::numeric_limits<int>::min()
                                                  : std::numeric_limits<int>::max());
  return System::Sysutils::IncMonth(date, static_cast<int>(months));
}

TDateTime IncMonths(TDateTime date, int n) { return System::Sysutils::IncMonth(date, n); }

// The factor 7.0 makes the product a double, so a large n cannot overflow an int.
TDateTime IncWeeks(TDateTime date, int n) { return date + 7.0 * n; }

TDateTime IncDays(TDateTime date, int n) { return date + n; }

TDateTime StrToDateTimeDef(const UnicodeString& text, int kind) {
  try {
    switch (kind) {
      case 0:
        return System::Sysutils::StrToDate(text);
      case 1:
        return System::Sysutils::StrToTime(text);
      case 2:
        return System::Sysutils::StrToDateTime(text);
      default:
        return 0.0;
    }
  } catch (...) {
    // 0.0 is also a real value (midnight on 30 December 1899), so callers cannot tell it from a
    // failure.
    return 0.0;
  }
}

TDateTime ToDateTime(const UnicodeString& text) {
  // A number is a date-time only inside the run-time's date range.
  const double days = ToFloatDef(text, 0.0);
  if (days != 0 && System::Sysutils::IsDateTimeInRange(days)) return days;
  return StrToDateTimeDef(text, 2);
}

UnicodeString TrimDateSeparators(const UnicodeString& text) {
  const char16_t sep = FormatSettings().DateSeparator;
  const UnicodeString t = text.Trim();
  // The view points into t, which must live until the result has been built.
  const std::u16string_view v = t.view();
  std::size_t b = 0, e = v.size();
  while (b < e && v[b] == sep) ++b;
  while (e > b && v[e - 1] == sep) --e;
  return UnicodeString(v.substr(b, e - b));
}

void SplitDate(const UnicodeString& text, UnicodeString& year, UnicodeString& month,
               UnicodeString& day) {
  const char16_t sep = FormatSettings().DateSeparator;
  // The text is copied before the outputs are cleared, so an output may be the same variable as
  // the input.
  const UnicodeString t = TrimDateSeparators(text);
  year = EmptyStrW;
  month = EmptyStrW;
  day = EmptyStrW;
  const UnicodeString order = BTL::GetDateOrder();
  const std::u16string_view v = t.view();
  std::size_t pos = 0;
  for (int k = 1; k <= order.Length() && k <= 3; ++k) {
    // With order "dmy", "31.12.2023" is cut at 2 and 5 into day, month and year. Once pos reaches
    // the end, the remaining parts are empty.
    std::size_t end = pos < v.size() ? v.find(sep, pos) : v.size();
    if (end == std::u16string_view::npos) end = v.size();
    const UnicodeString part(pos < v.size() ? v.substr(pos, end - pos) : std::u16string_view());
    pos = end < v.size() ? end + 1 : v.size();
    switch (order[k]) {
      case u'd':
        day = part;
        break;
      case u'm':
        month = part;
        break;
      case u'y':
        year = part;
        break;
      default:
        break;
    }
  }
}

TDateTime StrToDateLenient(const UnicodeString& text) {
  UnicodeString ys, ms, ds;
  SplitDate(text, ys, ms, ds);
  auto clean = [](const UnicodeString& s) { return RemoveChar(RemoveChar(s, u'_'), u'%'); };
  // No century is added: a year part of "23" means the year 23.
  int y = System::Sysutils::StrToIntDef(clean(ys), 0);
  int m = System::Sysutils::StrToIntDef(clean(ms), 1);
  int d = System::Sysutils::StrToIntDef(clean(ds), 1);
  y = y < 1 ? 1 : (y > 9999 ? 9999 : y);
  m = m < 1 ? 1 : (m > 12 ? 12 : m);
  // Year and month must be clamped first: DaysInMonth asserts on values out of range, and the year
  // decides whether February has 29 days.
  const int last = BTL::DaysInMonth(static_cast<System::Word>(y), static_cast<System::Word>(m));
  d = d < 1 ? 1 : (d > last ? last : d);
  return System::Sysutils::EncodeDate(y, m, d);
}

}  // namespace UTL
