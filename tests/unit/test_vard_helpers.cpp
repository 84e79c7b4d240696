// The device add-in's shared helpers, one table per family.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "FormTestSupport.h"
#include "VARD_Helpers.h"

namespace {

// Only the first placeholder is replaced, so a value that itself contains the placeholder's name
// is not replaced again. Quotes in the value are doubled: O'Neill becomes O''Neill, and a value of
// two quotes becomes four.
TEST(VardTextHelpers, ReplaceAndQuote) {
  struct {
    UnicodeString text, placeholder, value, want;
  } cases[] = {
      {u"SET a='VALUE1' WHERE b='VALUE1'", u"VALUE1", u"O'Neill",
       u"SET a='O''Neill' WHERE b='VALUE1'"},
      {u"SELECT 1", u"VALUE1", u"O'Neill", u"SELECT 1"},
      {u"VALUE1", u"VALUE1", u"''", u"''''"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VARD::ReplaceSqlParam(c.text, c.placeholder, c.value), c.want) << c.text;
  EXPECT_EQ(VARD::ReplaceFirst(u"Parameter für XXX ", u"XXX", u"RPE"), u"Parameter für RPE ");
  EXPECT_EQ(VARD::ReplaceChar(u"a.b.c", u".", u"::"), u"a::b::c");
  EXPECT_EQ(VARD::CountChar(u"a;b;;c", u';'), 3);
}

// The head is returned, and the argument loses it together with the separator, so repeated calls
// walk through a list. Without a separator the whole text is the head and the rest is empty, which
// can end such a loop.
TEST(VardTextHelpers, SplitOff) {
  struct {
    const char* text;
    const char16_t* head;
    const char* rest;
  } cases[] = {{"a;b;c", u"a", "b;c"}, {"abc", u"abc", ""}, {";x", u"", "x"}, {"", u"", ""}};
  for (const auto& c : cases) {
    AnsiString text(c.text);
    EXPECT_EQ(VARD::SplitOff(text, ';'), UnicodeString(c.head)) << c.text;
    EXPECT_EQ(text, AnsiString(c.rest)) << c.text;
  }
}

// Only the powers in steps of three from -12 to 12, apart from 0, have a prefix. Others such as 2
// or 15 leave the unit bare, and a bare "A" in the row also means that HasSIPrefix must be false.
TEST(VardTextHelpers, Units) {
  struct {
    int power;
    const char16_t* want;
  } prefixes[] = {{-12, u"pA"}, {-9, u"nA"}, {-6, u"µA"}, {-3, u"mA"}, {-1, u"A"}, {0, u"A"},
                  {2, u"A"},    {3, u"kA"},  {6, u"MA"},  {9, u"GA"},  {12, u"TA"}, {15, u"A"}};
  for (const auto& c : prefixes) {
    EXPECT_EQ(VARD::AddSIPrefix(u"A", c.power), c.want) << c.power;
    EXPECT_EQ(VARD::HasSIPrefix(c.power), c.want != std::u16string_view(u"A")) << c.power;
  }
  // The device writes the ohm sign as "\W". Only that part is replaced, so the prefix before it
  // stays.
  struct {
    const char16_t *unit, *want;
  } ohms[] = {{u"M\\W", u"MOhm"}, {u"\\W", u"Ohm"}, {u"k\\W", u"kOhm"}, {u"V", u"V"}};
  for (const auto& c : ohms) EXPECT_EQ(VARD::ConvertOhmUnit(c.unit), c.want);
}

TEST(VardNumberHelpers, RoundingAndValueMatch) {
  // Halves are rounded away from zero on both sides, not to the nearest even number, which would
  // give 2.
  EXPECT_EQ(VARD::RoundToDecimals(0, 2.5), 3);
  EXPECT_EQ(VARD::RoundToDecimals(0, -2.5), -3);
  EXPECT_EQ(VARD::RoundToDecimals(2, 50.004), 50.0);
  EXPECT_DOUBLE_EQ(VARD::RoundToDecimals(1, -0.25), -0.3);
  // Values match when they agree after rounding to two decimals: 50.004 becomes 50.00 and matches,
  // 50.006 becomes 50.01 and does not. A text that is no number matches nothing, on whichever side
  // it stands.
  struct {
    const char16_t *a, *b;
    bool want;
  } cases[] = {{u"50", u"50", true},         {u"50.004", u"50.00", true},
               {u"50.4", u"50", false},      {u"abc", u"50", false},
               {u"50", u"abc", false},       {u"0.5", u"500E-3", true},
               {u"50.006", u"50.00", false}, {u"1,5", u"1.5", true},
               {u"0.123", u"0.12", true}};  // rounded to the double 0.12, no wider quotient
  for (const auto& c : cases)
    EXPECT_EQ(VARD::ValuesMatch(c.a, c.b), c.want) << UnicodeString(c.a) << " / " << UnicodeString(c.b);
}

TEST(VardNumberHelpers, DeviceDateTime) {
  using namespace System::Sysutils;
  EXPECT_EQ(VARD::ParseDeviceDateTime(u""), 0);
  // The fraction of a second is dropped. Keeping 0.123 s would add about 0.0000014 days, far more
  // than the comparison tolerates.
  const System::TDateTime t = VARD::ParseDeviceDateTime(u"2021-05-12T10:30:15.123");
  EXPECT_DOUBLE_EQ(t, EncodeDate(2021, 5, 12) + EncodeTime(10, 30, 15, 0));
  EXPECT_DOUBLE_EQ(VARD::ParseDeviceDateTime(u"2021/05/12 10:30:15,999"),
                   EncodeDate(2021, 5, 12) + EncodeTime(10, 30, 15, 0));
  // A field that is no number is no date, not the hour 0.
  EXPECT_THROW(VARD::ParseDeviceDateTime(u"2021/05/12 xx:30:15,999"), EConvertError);
  EXPECT_THROW(VARD::ParseDeviceDateTime(u"2021-00-12T10:30:15.123"), EConvertError);
}

// The text is taken apart from the left into sign, number and unit. "<=" has to be taken whole,
// the minus in "<-1.5" belongs to the number, and the blank in "10 M\W" is lost. A part that is
// absent is empty, or 0 for the value.
TEST(VardNumberHelpers, Limits) {
  struct {
    const char16_t *text, *sign;
    double value;
    const char16_t* unit;
  } cases[] = {{u"<=0.5mA", u"<=", 0.5, u"mA"},
               {u">10 M\\W", u">", 10, u"M\\W"},
               {u"0,2A", u"", 0.2, u"A"},
               {u"<-1.5", u"<", -1.5, u""},
               {u"", u"", 0, u""}};
  for (const auto& c : cases) {
    const VARD::CLimit l = VARD::ParseLimit(c.text);
    EXPECT_EQ(l.Sign, c.sign) << UnicodeString(c.text);
    EXPECT_DOUBLE_EQ(l.Value, c.value) << UnicodeString(c.text);
    EXPECT_EQ(l.Unit, c.unit) << UnicodeString(c.text);
  }
}

TEST(VardNumberHelpers, FrequencyLists) {
  using L = VARD::CFrequencyList;
  EXPECT_EQ(VARD::ParseFrequencyList(u"[48; 50; 58; 60; 108; 148; 198; 200; 398; 400]"),
            (L{48, 50, 58, 60, 108, 148, 198, 200, 398, 400}));
  // A bad entry costs only itself, whereas a missing bracket on either side empties the whole
  // list.
  EXPECT_EQ(VARD::ParseFrequencyList(u"[10; x; 20]"), (L{10, 20}));
  EXPECT_EQ(VARD::ParseFrequencyList(u"10; 20"), L{});
  EXPECT_EQ(VARD::ParseFrequencyList(u"[10; 20"), L{});
  EXPECT_EQ(VARD::GetDefaultFrequencies(), (L{50, 60, 110, 150, 200}));
}

// Case does not matter but the whole word must match, so "maximum" is 0. An unknown kind such as 7
// is written as "CURRENT" and would be read back as 0.
TEST(VardValueKinds, TextsBothWays) {
  struct {
    const char16_t* text;
    int kind;
  } cases[] = {{u"max", 2}, {u"MAX", 2}, {u"Min", 1}, {u"CURRENT", 0}, {u"maximum", 0}, {u"", 0}};
  for (const auto& c : cases) EXPECT_EQ(VARD::ValueKindFromText(c.text), c.kind) << c.kind;
  EXPECT_EQ(VARD::ValueKindToText(0), u"CURRENT");
  EXPECT_EQ(VARD::ValueKindToText(1), u"MIN");
  EXPECT_EQ(VARD::ValueKindToText(2), u"MAX");
  EXPECT_EQ(VARD::ValueKindToText(7), u"CURRENT");
}

// A factor and its reciprocal give the same text: 1000 and 0.001 are both "1V:1mA". Whatever fits
// no entry, such as 5 or NaN, gets "100mV:1mA".
TEST(VardClipFactors, TextsBothWays) {
  struct {
    double factor;
    const char16_t* text;
  } cases[] = {{100, u"100mV:1mA"}, {0.01, u"100mV:1mA"}, {1000, u"1V:1mA"},
               {0.001, u"1V:1mA"},  {5, u"100mV:1mA"},    {1, u"1mV:1mA"},
               {10, u"10mV:1mA"},   {0.1, u"10mV:1mA"},   {NAN, u"100mV:1mA"}};
  for (const auto& c : cases) EXPECT_EQ(VARD::ClipFactorToText(c.factor), c.text) << c.factor;
  EXPECT_EQ(VARD::ClipFactorFromText(u"1V:1mA"), 0.001);
  EXPECT_EQ(VARD::ClipFactorFromText(u"10mV:1mA"), 0.1);
  // Case matters here, since "m" and "M" are different prefixes. The unknown "1v:1mA" falls back
  // to 0.01, the factor of "100mV:1mA".
  EXPECT_EQ(VARD::ClipFactorFromText(u"1v:1mA"), 0.01);
  EXPECT_TRUE(VARD::IsClipFactorText(u"1mV:1mA"));
  EXPECT_FALSE(VARD::IsClipFactorText(u"1MV:1mA"));
  EXPECT_EQ(VARD::InvertClipFactor(100), 0.01);
  EXPECT_EQ(VARD::InvertClipFactor(10), 0.1);
}

TEST(VardWaiting, WaitMsEndsOnTheFlagOrTheTime) {
  FormTest::Session s;
  const std::uint32_t start = s.clock.TickCount();
  bool stop = false;
  VARD::WaitMs(250, stop);
  EXPECT_GE(s.clock.TickCount() - start, 250u);
  // The upper bound leaves 20 ticks for a last waiting step that runs past the requested time.
  EXPECT_LT(s.clock.TickCount() - start, 270u);

  // With the flag already set the wait must end before its first step, so the clock may not move
  // at all.
  stop = true;
  const std::uint32_t again = s.clock.TickCount();
  VARD::WaitMs(5000, stop);
  EXPECT_EQ(s.clock.TickCount(), again);
}

TEST(VardFiles, WriteAndReadWholeFiles) {
  const auto dir = std::filesystem::temp_directory_path() / "vard_helpers_files";
  std::filesystem::create_directories(dir);
  const UnicodeString path = UnicodeString::FromUtf8((dir / "a.txt").string());
  // The length 5 keeps the NUL and the bytes after it. Reading them back unchanged needs lengths
  // instead of terminators, and no conversion of line ends.
  const AnsiString bytes("x\0y\r\n", 5);
  VARD::WriteFileText(path, bytes);
  EXPECT_EQ(VARD::ReadFileText(path), bytes);
  // Writing an empty text must cut the existing file to zero bytes, not leave the old content in
  // place.
  VARD::WriteFileText(path, AnsiString());
  EXPECT_EQ(std::filesystem::file_size(dir / "a.txt"), 0u);
  EXPECT_ANY_THROW(VARD::ReadFileText(UnicodeString::FromUtf8((dir / "none.txt").string())));
  std::filesystem::remove_all(dir);
}

}  // namespace
