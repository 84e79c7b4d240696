// Text toolbox of the base library: an owned 8-bit C string, integer and
// floating-point parsing that accepts "." or "," as the decimal separator,
// number-text trimming, character and pattern replacement and unescaping of
// settings values. Every function reads the run-time's format settings at
// each call.
#pragma once
#include <cstdint>

#include "SysUtils.h"
#include "UTL_SimpleString.h"

namespace UTL {

// The empty 8-bit and UTF-16 strings (start value of text outputs).
inline const AnsiString EmptyStrA;
inline const UnicodeString EmptyStrW;

// --- characters and integers ---------------------------------------------

// Index of the first character at or after start that equals a or b; -1 when
// none. A null text counts as empty. A negative start is reported through the
// assertion handler; when the user lets it pass, the search starts at 0.
int FindEitherChar(char16_t a, char16_t b, const char16_t* text, int start);
inline int FindEitherChar(char16_t a, char16_t b, const UnicodeString& text, int start) {
  return FindEitherChar(a, b, text.c_str(), start);
}

// Reads the whole text as a base-10 integer (leading white space, a sign,
// digits). False for a null or empty text (value unchanged). Otherwise the
// value read is always stored and the result is true only when the whole
// text was consumed and the number fits into an int; a number out of range
// stores INT_MAX or INT_MIN and gives false.
bool ParseIntStrict(const char16_t* text, int& value);
inline bool ParseIntStrict(const UnicodeString& text, int& value) {
  // The whole text must convert: a NUL inside it ends nothing.
  if (text.view().find(u'\0') != std::u16string_view::npos) return false;
  return ParseIntStrict(text.data(), value);
}

// Leading white space skipped, not starting with "x"/"X", and read as a
// whole by the run-time's integer conversion (ValLong).
bool IsInteger(const UnicodeString& text);

// Skips leading white space; needs a digit or a sign followed by a digit,
// then reads the digits up to the first non-digit. False (value unchanged)
// for any other text and for a number out of range of the result type.
bool ParseInt(const UnicodeString& text, int& value);
bool ParseInt64(const UnicodeString& text, std::int64_t& value);
// The same on 8-bit text; a null text fails.
bool ParseIntA(const char* text, int& value);
bool ParseInt64A(const char* text, std::int64_t& value);

// Left-trims and reads a hexadecimal number (optional sign and "0x");
// trailing characters are ignored. Values up to FFFFFFFF are taken as the
// bit pattern of an int; larger ones fail. False leaves the value unchanged.
bool ParseHex(const UnicodeString& text, int& value);
// ParseHex into a value that starts as 0.
int HexToInt(const UnicodeString& text);
// 0..15 for a hexadecimal digit, -1 for anything else.
int HexDigitOrNone(char16_t c);
// 0..15 for a hexadecimal digit, 0 for anything else.
int HexDigitValue(char16_t c);
int HexDigitValueA(char c);

// --- floating point --------------------------------------------------------

// The first "." becomes the locale decimal separator; without a ".", the first "," does.
UnicodeString NormalizeDecimalSeparator(const UnicodeString& text);
// The float readers normalise the separator, trim and convert with TextToFloat.
bool IsFloat(const UnicodeString& text);
bool ParseFloat(const UnicodeString& text, double& value);  // value unchanged on failure
double ToFloat(const UnicodeString& text);                  // raises EConvertError
double ToFloatDef(const UnicodeString& text, double def);
bool ParseFloatA(const char* text, double& value);  // 8-bit; a null text fails

// Drops leading and trailing zeros of a number text that has a decimal
// separator ("007.500" gives "7.5", ".5" gives "0.5", "5." gives "5.0").
UnicodeString TrimNumberZeros(const UnicodeString& text);
// The first character of the left-trimmed text when it is neither a digit nor
// the locale decimal separator; else 0.
char16_t GetLeadingNonDigit(const UnicodeString& text);
// Digits and decimals of the number text after TrimNumberZeros.
void GetNumberTextDigits(const UnicodeString& text, int& digits, int& decimals);
UnicodeString FormatInt(const UnicodeString& picture, int value);
AnsiString FormatFloatA(const UnicodeString& picture, double value);

// --- text (1-based positions, as in the run-time's strings) ---------------

UnicodeString Left(const UnicodeString& text, int n);
UnicodeString Right(const UnicodeString& text, int n);
UnicodeString RemoveChar(const UnicodeString& text, char16_t c);
UnicodeString ReplaceChar(const UnicodeString& text, char16_t oldChar, char16_t newChar);
// Replaces every occurrence, case-sensitive.
UnicodeString ReplaceAll(const UnicodeString& text, const UnicodeString& oldPattern,
                         const UnicodeString& newPattern);
UnicodeString ReplaceCharByString(const UnicodeString& text, char16_t c,
                                  const UnicodeString& replacement);
// "\n", "\r", "\t" and then "\\" become line feed, carriage return, tab and one backslash.
UnicodeString Unescape(const UnicodeString& text);

}  // namespace UTL
