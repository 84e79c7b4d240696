// Date helpers: date arithmetic and reading date texts in the order of the
// user's short date format. A date-time is the run-time's TDateTime (days
// since 30 December 1899, time of day as the fraction).
#pragma once
#include "SysUtils.h"

namespace BTL {

// Days of the month, 29 for February of a leap year. A year outside
// 1..9999 or a month outside 1..12 is reported through the assertion
// handler; when the user lets an invalid month pass, the result is 0.
int DaysInMonth(System::Word year, System::Word month);

// Order of day, month and year in the short date format as lower-case
// letters: "dd.MM.yyyy" gives "dmy", "M/d/yyyy" "mdy", "yyyy-MM-dd" "ymd".
UnicodeString GetDateOrder();

}  // namespace BTL

namespace UTL {

using System::TDateTime;

// IncMonth by 12 n months; raises EConvertError when the year leaves 1..9999.
TDateTime IncYears(TDateTime date, int n);
TDateTime IncMonths(TDateTime date, int n);
TDateTime IncWeeks(TDateTime date, int n);
TDateTime IncDays(TDateTime date, int n);

// kind 0 StrToDate, 1 StrToTime, 2 StrToDateTime; 0.0 when the text does not convert.
TDateTime StrToDateTimeDef(const UnicodeString& text, int kind);
// A number of days when the text reads as a non-zero number, else a date and
// time text; 0.0 when neither.
TDateTime ToDateTime(const UnicodeString& text);

// Trimmed copy without leading and trailing date separators.
UnicodeString TrimDateSeparators(const UnicodeString& text);
// Splits a date text at the date separators in the order of GetDateOrder.
// Outputs whose letter the order lacks stay empty.
void SplitDate(const UnicodeString& text, UnicodeString& year, UnicodeString& month,
               UnicodeString& day);
// Reads a date text leniently and never fails: "_" and "%" are dropped,
// missing parts become year 1, month 1, day 1, and each part is clamped into
// its range ("31.02.2023" gives 28 February 2023).
TDateTime StrToDateLenient(const UnicodeString& text);

}  // namespace UTL
