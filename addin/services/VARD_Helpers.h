// Small free functions that every part of the device add-in shares: text
// replacement, SQL value quoting, units, rounding and value comparison, the
// tester's date-time and limit texts, value kinds and clamp factors, a
// message-pumping wait and whole-file reading and writing. None keeps state.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "SysUtils.h"

namespace VARD {

// --- texts ---------------------------------------------------------------------------------

// The text with the first occurrence of the placeholder replaced by the value.
UnicodeString ReplaceFirst(const UnicodeString& text, const UnicodeString& placeholder,
                           const UnicodeString& value);
// The text with every occurrence of the character (a one-character text)
// replaced by the replacement text.
UnicodeString ReplaceChar(const UnicodeString& text, const UnicodeString& character,
                          const UnicodeString& replacement);
// The value with its single quotes doubled, in place of the first occurrence
// of the placeholder in the SQL template.
UnicodeString ReplaceSqlParam(const UnicodeString& sqlTemplate, const UnicodeString& placeholder,
                              const UnicodeString& value);
int CountChar(const UnicodeString& text, char16_t character);
// The part before the first separator; that part and the separator leave the
// text. Without a separator the whole text is returned and the text emptied.
UnicodeString SplitOff(AnsiString& text, char separator);
// The unit with the SI prefix of a power of ten in front (-12 "p", -9 "n",
// -6 "µ", -3 "m", 3 "k", 6 "M", 9 "G", 12 "T"); other powers, and an absent
// power (-1), leave it unchanged.
UnicodeString AddSIPrefix(const UnicodeString& unit, int power);
// Whether AddSIPrefix puts a prefix in front for the power.
bool HasSIPrefix(int power);
// The tester writes ohm as "\W": "M\W" becomes "MOhm", else "\W" becomes "Ohm".
UnicodeString ConvertOhmUnit(const UnicodeString& unit);

// The slot of a text among `slots` kept by its buffer's address (buffers are
// aligned: every bit of the address counts).
inline std::size_t SlotByAddress(const void* text, std::size_t slots) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> 32) % slots;
}

// --- numbers -------------------------------------------------------------------------------

// Rounded to the number of decimals, halves away from zero.
double RoundToDecimals(int decimals, double value);
// Whether the value text a that was sent matches the text b that the tester
// reports: both numbers and equal, or a rounded to b's decimals equals b.
bool ValuesMatch(const UnicodeString& a, const UnicodeString& b);
// Whether a text has the form of the tester's date-time, "2021-05-12T10:30:15.123"
// or the date alone "2021-05-12": digits at the places of the pieces, any
// other character than a digit between them, nothing before or after.
bool IsDeviceDateTimeForm(const UnicodeString& text);
// The tester's date-time text to a date-time of whole seconds; 0 for an
// empty text. Raises EConvertError for a text of another form (a piece left
// out, anything after the milliseconds) and for a date or time that does
// not exist.
System::TDateTime ParseDeviceDateTime(const UnicodeString& text);

// A limit text such as "<=0.5mA" split into its parts.
struct CLimit {
  UnicodeString Sign;
  double Value = 0;
  UnicodeString Unit;
};
CLimit ParseLimit(const UnicodeString& text);

using CFrequencyList = std::vector<int>;
CFrequencyList GetDefaultFrequencies();
// The integers of a frequency list text "[48; 50; ...]"; parts that are not
// integers are skipped, a text without both brackets gives an empty list.
CFrequencyList ParseFrequencyList(const UnicodeString& text);

// --- value kinds and clamp factors -----------------------------------------------------------

// Which value of a measurement is taken over: the current one, the minimum or the maximum.
enum EValueKind : int { vkCurrent = 0, vkMinimum = 1, vkMaximum = 2 };
int ValueKindFromText(const UnicodeString& text);
UnicodeString ValueKindToText(int kind);

inline constexpr double kDefaultClipFactor = 0.01;
UnicodeString ClipFactorToText(double factor);
double ClipFactorFromText(const UnicodeString& text);
bool IsClipFactorText(const UnicodeString& text);
double InvertClipFactor(double number);

// --- the tester --------------------------------------------------------------------------------

// Every firmware may receive an export.
bool CheckTesterForExport(const AnsiString& firmware);

// --- waiting and files -----------------------------------------------------------------------

// Waits until the time has run out or the flag is set, processing the
// application's messages in between (a handler may set the flag).
void WaitMs(std::uint32_t ms, const bool& stop);
// Creates or empties the file and writes the bytes. File errors pass on.
void WriteFileText(const UnicodeString& path, const AnsiString& text);
// The whole file, opened for reading and shared. File errors pass on.
AnsiString ReadFileText(const UnicodeString& path);

}  // namespace VARD
