// The run-time's exception class, format settings and conversion functions.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "UString.h"

namespace System {
namespace Sysutils {

// Base of every exception of the run-time and of the add-in's own exceptions.
class RTL_API Exception : public std::exception {
 public:
  explicit Exception(const UnicodeString& msg) : Message(msg) {}
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;
  const char* what() const noexcept override;
  UnicodeString Message;

 private:
  mutable std::string what_;
};

class RTL_API EConvertError : public Exception {
 public:
  using Exception::Exception;
  ~EConvertError() override;
};

class RTL_API EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
  ~EOutOfMemory() override;
};

// Locale settings of the run-time, read by the conversions at each call.
struct RTL_API TFormatSettings {
  char16_t DecimalSeparator = u',';
  char16_t ThousandSeparator = u'.';
  char16_t DateSeparator = u'.';
  char16_t TimeSeparator = u':';
  UnicodeString ShortDateFormat = u"dd.MM.yyyy";
  UnicodeString LongDateFormat = u"dddd, d. MMMM yyyy";
  UnicodeString ShortTimeFormat = u"hh:nn";
  UnicodeString LongTimeFormat = u"hh:nn:ss";
};

// The process-wide settings (German defaults).
RTL_API TFormatSettings& FormatSettings();

// Restores the format settings on scope exit (for tests and temporary changes).
class RTL_API FormatSettingsGuard {
 public:
  FormatSettingsGuard() : saved_(FormatSettings()) {}
  ~FormatSettingsGuard() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

// --- integers -------------------------------------------------------------
RTL_API UnicodeString IntToStr(std::int64_t v);
RTL_API UnicodeString IntToHex(std::int64_t v, int digits);
// Reads an integer as the run-time's Val: blanks before, sign, decimal or
// "$"/"0x" hexadecimal, nothing after. code is 0 on success, else the 1-based
// position of the first bad character. Values out of the 32-bit range fail.
RTL_API int ValLong(const UnicodeString& s, int& code);
RTL_API bool TryStrToInt(const UnicodeString& s, int& out);
RTL_API bool TryStrToInt64(const UnicodeString& s, std::int64_t& out);
RTL_API int StrToInt(const UnicodeString& s);  // raises EConvertError
RTL_API int StrToIntDef(const UnicodeString& s, int def);
RTL_API std::int64_t StrToInt64Def(const UnicodeString& s, std::int64_t def);

// --- floating point -------------------------------------------------------
// Accepts blanks around, a sign, digits with the locale decimal separator and
// an exponent. Nothing else.
RTL_API bool TextToFloat(const UnicodeString& s, double& out);
RTL_API bool TextToFloat(const UnicodeString& s, double& out, const TFormatSettings& fs);
RTL_API double StrToFloat(const UnicodeString& s);  // raises EConvertError
RTL_API double StrToFloatDef(const UnicodeString& s, double def);
RTL_API bool TryStrToFloat(const UnicodeString& s, double& out);
// Shortest general form with up to 15 significant digits and the locale
// separator; near the largest double, where 15 digits would read as a number
// past it, with the 17 that read back as the value.
RTL_API UnicodeString FloatToStr(double v);
RTL_API UnicodeString FloatToStr(double v, const TFormatSettings& fs);
// Format pictures: '0' digit, '#' optional digit, '.' decimal point, ','
// thousands, "E+"/"E-" exponent, quoted literals, ';' sections.
RTL_API UnicodeString FormatFloat(const UnicodeString& picture, double v);
RTL_API UnicodeString FormatFloat(const UnicodeString& picture, double v,
                                  const TFormatSettings& fs);

// --- text -----------------------------------------------------------------
RTL_API UnicodeString Trim(const UnicodeString& s);
RTL_API UnicodeString TrimLeft(const UnicodeString& s);
RTL_API UnicodeString TrimRight(const UnicodeString& s);
RTL_API UnicodeString UpperCase(const UnicodeString& s);
RTL_API UnicodeString LowerCase(const UnicodeString& s);
RTL_API int CompareText(const UnicodeString& a, const UnicodeString& b);  // case-insensitive
RTL_API bool SameText(const UnicodeString& a, const UnicodeString& b);
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
RTL_API UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern,
                                    const UnicodeString& newPattern, int flags);
RTL_API UnicodeString QuotedStr(const UnicodeString& s);

// --- dates ----------------------------------------------------------------
RTL_API bool IsLeapYear(int year);
RTL_API int DaysInAMonth(int year, int month);
RTL_API bool TryEncodeDate(int y, int m, int d, TDateTime& out);
RTL_API TDateTime EncodeDate(int y, int m, int d);  // raises EConvertError
RTL_API bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out);
RTL_API TDateTime EncodeTime(int h, int n, int s, int ms);  // raises EConvertError
// All parts 0 for a value outside 1 January 0001 .. 31 December 9999.
RTL_API void DecodeDate(TDateTime dt, Word& y, Word& m, Word& d);
RTL_API void DecodeTime(TDateTime dt, Word& h, Word& n, Word& s, Word& ms);
// Same day in a month n months on (clamped to the month's last day), time of
// day kept; raises EConvertError when the year leaves 1..9999.
RTL_API TDateTime IncMonth(TDateTime dt, int months);
// Whether the value is a date-time of 1 January 0001 .. 31 December 9999.
RTL_API bool IsDateTimeInRange(TDateTime dt);
RTL_API int DayOfWeek(TDateTime dt);  // 1 = Sunday; 0 outside the date range
// Date texts in the order of ShortDateFormat with DateSeparator; a missing
// year is this year. Times as h[:n[:s]]. Raise EConvertError on bad input.
RTL_API bool TryStrToDate(const UnicodeString& s, TDateTime& out);
RTL_API bool TryStrToTime(const UnicodeString& s, TDateTime& out);
RTL_API bool TryStrToDateTime(const UnicodeString& s, TDateTime& out);
RTL_API TDateTime StrToDate(const UnicodeString& s);
RTL_API TDateTime StrToTime(const UnicodeString& s);
RTL_API TDateTime StrToDateTime(const UnicodeString& s);
// Tokens: d dd ddd dddd m mm mmm mmmm (M as m) yy yyyy h hh n nn s ss z zzz,
// "/" the date separator, ":" the time separator, quoted literals, c.
RTL_API UnicodeString FormatDateTime(const UnicodeString& fmt, TDateTime dt);
RTL_API UnicodeString DateToStr(TDateTime dt);
RTL_API UnicodeString TimeToStr(TDateTime dt);
RTL_API UnicodeString DateTimeToStr(TDateTime dt);
// Current date and time from the platform clock (injectable in tests).
RTL_API TDateTime Now();
RTL_API TDateTime Date();

}  // namespace Sysutils

using Sysutils::Exception;
}  // namespace System

using System::Exception;
using System::Sysutils::EConvertError;
