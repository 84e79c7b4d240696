/*
 * Converts between the texts of the tester, the host and the settings and the values the add-in
 * computes with. The functions are independent of each other apart from a few small building
 * blocks, such as ReplaceFirst under the SQL quoting and InvertClipFactor under the clamp factor
 * texts. Text positions count from 1, and 0 means not found. Most parsers fall back to a default
 * on unknown input, whereas ParseDeviceDateTime raises.
 */
#include "VARD_Helpers.h"

#include <algorithm>
#include <cmath>

#include "BTL_FileStream.h"
#include "BTL_Tools.h"
#include "Clock.h"
#include "Forms.h"
#include "UTL_STR_Utilities.h"

namespace VARD {

// --- texts ---------------------------------------------------------------------------------

UnicodeString ReplaceFirst(const UnicodeString& text, const UnicodeString& placeholder,
                           const UnicodeString& value) {
  const int at = text.Pos(placeholder);
  if (at == 0) return text;
  // The count passed for the tail is larger than what remains, which simply takes everything to
  // the end. The inserted value is not searched again.
  return text.SubString(1, at - 1) + value + text.SubString(at + placeholder.Length(), text.Length());
}

UnicodeString ReplaceChar(const UnicodeString& text, const UnicodeString& character,
                          const UnicodeString& replacement) {
  // A search text that is empty or longer than one character leaves the text unchanged.
  if (character.Length() != 1) return text;
  return UTL::ReplaceCharByString(text, character[1], replacement);
}

UnicodeString ReplaceSqlParam(const UnicodeString& sqlTemplate, const UnicodeString& placeholder,
                              const UnicodeString& value) {
  // The quotes are doubled in the value before it is inserted, so the template's own quotes stay
  // single. The value 5' cable becomes 5'' cable; the quotes around the whole value must stand in
  // the template, as none are added here.
  return ReplaceFirst(sqlTemplate, placeholder, ReplaceChar(value, u"'", u"''"));
}

int CountChar(const UnicodeString& text, char16_t character) {
  const auto v = text.view();
  return static_cast<int>(std::count(v.begin(), v.end(), character));
}

UnicodeString SplitOff(AnsiString& text, char separator) {
  const int at = text.Pos(separator);
  // For "a;b" the call returns "a" and leaves "b", and the next call returns "b" and leaves
  // nothing. Repeated calls therefore end with an empty text.
  if (at == 0) {
    const UnicodeString all(text);
    text = AnsiString();
    return all;
  }
  const UnicodeString head(text.SubString(1, at - 1));
  text = text.SubString(at + 1, text.Length());
  return head;
}

namespace {
const char16_t* SIPrefix(int power) {
  switch (power) {
    case -12: return u"p";
    case -9: return u"n";
    case -6: return u"µ";
    case -3: return u"m";
    case 3: return u"k";
    case 6: return u"M";
    case 9: return u"G";
    case 12: return u"T";
    default: return nullptr;
  }
}
}  // namespace

UnicodeString AddSIPrefix(const UnicodeString& unit, int power) {
  const char16_t* prefix = SIPrefix(power);
  return prefix ? prefix + unit : unit;
}

bool HasSIPrefix(int power) { return SIPrefix(power) != nullptr; }

UnicodeString ConvertOhmUnit(const UnicodeString& unit) {
  if (unit.Pos(u"M\\W")) return ReplaceFirst(unit, u"M\\W", u"MOhm");
  if (unit.Pos(u"\\W")) return ReplaceFirst(unit, u"\\W", u"Ohm");
  return unit;
}

// --- numbers -------------------------------------------------------------------------------

double RoundToDecimals(int decimals, double value) {
  // The half is added away from zero: with 0 decimals 2.5 becomes floor(3.0) = 3 and -2.5 becomes
  // ceil(-3.0) = -3.
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  const double rounded = scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5);
  return rounded / scale;
}

bool ValuesMatch(const UnicodeString& a, const UnicodeString& b) {
  // The order of the arguments matters, as only a is rounded. A sent "0.347" matches a reported
  // "0.35": two decimals follow the dot of b, and 0.347 rounds to 0.35. The reverse call compares
  // 0.35 with 0.347 and fails.
  if (!UTL::IsFloat(a) || !UTL::IsFloat(b)) return false;
  double x = 0, y = 0;
  const bool readA = UTL::ParseFloat(a, x);
  const bool readB = UTL::ParseFloat(b, y);
  if (readA && readB && x == y) return true;
  const int dot = b.Pos(u'.');
  const int decimals = dot == 0 ? b.Length() : b.Length() - dot;
  return RoundToDecimals(decimals, x) == y;
}

namespace {
constexpr int kDateLength = 10, kDateTimeLength = 23;
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// The number of the digits from `pos` (1-based), `width` of them.
int Piece(const UnicodeString& text, int pos, int width) {
  // The digits are not checked here, so the caller must have passed the text through
  // IsDeviceDateTimeForm first.
  int value = 0;
  for (int i = pos; i < pos + width; ++i) value = value * 10 + (text[i] - u'0');
  return value;
}
}  // namespace

bool IsDeviceDateTimeForm(const UnicodeString& text) {
  // The tester writes yyyy-MM-dd or yyyy-MM-ddThh:nn:ss.zzz: the pieces are
  // read at these places, each a number of its whole width. The character
  // between two pieces is not read (the tester writes "-", "T", ":" and
  // "."); a digit there would be a piece out of its place.
  const int length = text.Length();
  if (length != kDateLength && length != kDateTimeLength) return false;
  for (int i = 1; i <= length; ++i) {
    // These are the places of the separators; a date alone reaches only 5 and 8. The comparison
    // below rejects both a digit at a separator's place and a non-digit inside a piece.
    const bool between = i == 5 || i == 8 || i == 11 || i == 14 || i == 17 || i == 20;
    if (IsDigit(text[i]) == between) return false;
  }
  return true;
}

System::TDateTime ParseDeviceDateTime(const UnicodeString& text) {
  if (text.IsEmpty()) return 0;
  // Anything but the tester's form is no date: a piece left out would read
  // as another date, and whatever follows the milliseconds (a zone, a note,
  // a blank) would be dropped unread.
  if (!IsDeviceDateTimeForm(text)) throw System::Sysutils::EConvertError(u"„" + text + u"“ ist kein Datum.");
  const bool withTime = text.Length() == kDateTimeLength;
  // A date alone has no characters behind position 10, so its time pieces are 0 without reading
  // the text.
  const auto timePiece = [&](int pos, int width) { return withTime ? Piece(text, pos, width) : 0; };
  const int year = Piece(text, 1, 4), month = Piece(text, 6, 2), day = Piece(text, 9, 2);
  const int hour = timePiece(12, 2), minute = timePiece(15, 2), second = timePiece(18, 2), ms = timePiece(21, 3);
  const System::TDateTime date = System::Sysutils::EncodeDate(year, month, day);
  // Validates the milliseconds too; the value keeps whole seconds only.
  System::Sysutils::EncodeTime(hour, minute, second, ms);
  // For 1899-12-29T06:00:00.000 the date is -1 and the time 0.25, which combine to -1.25.
  const System::TDateTime time = System::Sysutils::EncodeTime(hour, minute, second, 0);
  // Before the epoch day the time of day counts away from it.
  return date < 0 ? date - time : date + time;
}

CLimit ParseLimit(const UnicodeString& text) {
  CLimit limit;
  UnicodeString number;
  int end = 0;
  // "<=0.5mA" gives the sign "<=" from places 1 and 2, the number "0.5", and stops at the "m" in
  // place 6, so the unit is "mA". Blanks before the unit are skipped, and a comparison sign counts
  // only at the very start.
  for (int i = 1; i <= text.Length(); ++i) {
    const char16_t c = text[i];
    if (i == 1 && (c == u'<' || c == u'>')) {
      limit.Sign += c;
    } else if (i == 2 && c == u'=') {
      limit.Sign += c;
    } else if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'-' || c == u'+') {
      number += c;
    } else if (c != u' ') {
      end = i;
      break;
    }
  }
  // A text that ends with its number leaves end at 0 and the unit empty.
  if (end) limit.Unit = text.SubString(end, text.Length());
  // Without a readable number the value is 0, which the result does not distinguish from a limit
  // of 0.
  limit.Value = UTL::ToFloatDef(number, 0);
  return limit;
}

CFrequencyList GetDefaultFrequencies() { return {50, 60, 110, 150, 200}; }

CFrequencyList ParseFrequencyList(const UnicodeString& text) {
  CFrequencyList list;
  UnicodeString rest = text;
  const int open = rest.Pos(u'[');
  if (open == 0) return list;
  rest.Delete(open, 1);
  const int close = rest.Pos(u']');
  if (close == 0) return list;
  rest.Delete(close, 1);
  // Each round takes the part before the next semicolon; the last part has none behind it and is
  // still read before the loop ends. "[48;50;x]" gives 48 and 50.
  for (;;) {
    const int semicolon = rest.Pos(u';');
    const UnicodeString part = semicolon ? rest.SubString(1, semicolon - 1) : rest;
    int value = 0;
    if (UTL::IsInteger(part) && UTL::ParseInt(part, value)) list.push_back(value);
    if (semicolon == 0) break;
    rest.Delete(1, semicolon);
  }
  return list;
}

// --- value kinds and clamp factors -----------------------------------------------------------

int ValueKindFromText(const UnicodeString& text) {
  // Upper and lower case are treated alike, and any text other than these two means the current
  // value.
  const UnicodeString upper = text.UpperCase();
  if (upper == u"MAX") return vkMaximum;
  if (upper == u"MIN") return vkMinimum;
  return vkCurrent;
}

UnicodeString ValueKindToText(int kind) {
  switch (kind) {
    case vkMinimum: return u"MIN";
    case vkMaximum: return u"MAX";
    default: return u"CURRENT";
  }
}

namespace {
struct ClipFactorName {
  double factor;
  const char16_t* text;
};
constexpr ClipFactorName kClipFactors[] = {
    {1.0, u"1mV:1mA"}, {0.1, u"10mV:1mA"}, {0.01, u"100mV:1mA"}, {0.001, u"1V:1mA"}};
constexpr const char16_t* kDefaultClipFactorText = u"100mV:1mA";
}  // namespace

UnicodeString ClipFactorToText(double factor) {
  // The comparisons below are exact, so the factor is first taken through its decimal text and
  // back.
  double number = 0;
  if (!UTL::ParseFloat(System::Sysutils::FloatToStr(factor), number)) return kDefaultClipFactorText;
  // Both notations are accepted, the factor itself and the millivolts per milliampere: 10 is
  // turned into 0.1 and gives "10mV:1mA", just as 0.1 does.
  if (number == 1 || number == 10 || number == 100 || number == 1000)
    number = InvertClipFactor(number);
  for (const auto& c : kClipFactors)
    if (number == c.factor) return c.text;
  return kDefaultClipFactorText;
}

double ClipFactorFromText(const UnicodeString& text) {
  // The text must match a table entry exactly. An unknown one yields the default 0.01, the same as
  // "100mV:1mA"; IsClipFactorText tells the two apart.
  for (const auto& c : kClipFactors)
    if (text == c.text) return c.factor;
  return kDefaultClipFactor;
}

bool IsClipFactorText(const UnicodeString& text) {
  for (const auto& c : kClipFactors)
    if (text == c.text) return true;
  return false;
}

double InvertClipFactor(double number) {
  if (number == 1) return 1.0;
  if (number == 10) return 0.1;
  if (number == 1000) return 0.001;
  // 100 needs no case of its own, because the default 0.01 is its inverse; other numbers end here
  // too.
  return kDefaultClipFactor;
}

// --- the tester -----------------------------------------------------------------

bool CheckTesterForExport(const AnsiString&) { return true; }

// --- waiting and files -----------------------------------------------------------------------

void WaitMs(std::uint32_t ms, const bool& stop) {
  BTL::CTimeout timeout(ms);
  constexpr std::uint32_t kSlice = 10;
  for (;;) {
    // Messages are processed before the first check, so even a wait of 0 ms handles them once. The
    // flag is a reference and is read again in each round, which is how a handler's change is
    // noticed.
    Forms::ProcessMessages();
    if (stop || !timeout.IsRunning()) return;
    const std::uint32_t elapsed = timeout.GetElapsed();
    // The sleep is at most 10 ms and no longer than the time left: with 25 ms to wait and 20
    // elapsed it is 5. If the time ran out since the check above, 1 is used, as the unsigned
    // subtraction would otherwise wrap to a huge number.
    Platform::Clock().Sleep(std::min(kSlice, ms > elapsed ? ms - elapsed : 1u));
  }
}

void WriteFileText(const UnicodeString& path, const AnsiString& text) {
  BTL::CFileStream file(path, Classes::fmCreate);
  // The bytes go out as they are, without the line-end conversion of CFileData::WriteText.
  file.GetStream()->WriteBuffer(text.c_str(), text.Length());
}

AnsiString ReadFileText(const UnicodeString& path) {
  BTL::CFileStream file(path, Classes::fmOpenRead | Classes::fmShareDenyNone);
  return file.ReadString();
}

}  // namespace VARD
