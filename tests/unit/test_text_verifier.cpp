/*
 * Checks the text verifiers for whole numbers, decimals, currency amounts, times and dates, mostly
 * by running tables of inputs. Verify judges a text as it stands, half-typed input included, while
 * Correct rewrites a text in place and returns whether it changed. The rows for numbers and
 * decimals go through one shared runner, which builds a new verifier from the limits of each row.
 * Results can depend on the format settings and on today's date, so a test that changes either one
 * first creates a guard object and holds it to its end.
 */
#include <gtest/gtest.h>

#include "BTL_TextVerifier.h"
#include "BTL_IDS.h"
#include "Clock.h"
#include "Sandbox.h"
#include "UTL_Assert.h"
#include "UiDriver.h"

using System::Sysutils::EncodeDate;
using System::Sysutils::FormatSettings;
using System::Sysutils::FormatSettingsGuard;

namespace {

// A row holds the input, the two limits for the verifier and the text expected after Correct.
// Limits of 0 and 0 mean no limit: with them "500" and "1000" stay as they are.
struct CorrectCase {
  const char16_t* text;
  double min, max;
  const char16_t* completed;
};

std::string Trace(const char16_t* text) { return "text \"" + UnicodeString(text).ToUtf8() + "\""; }

// Each text completed by a verifier with the case's limits.
template <class Verifier, std::size_t N>
void ExpectCompletions(const CorrectCase (&cases)[N]) {
  for (const CorrectCase& c : cases) {
    SCOPED_TRACE(Trace(c.text) + " limits " + std::to_string(c.min) + ".." + std::to_string(c.max));
    UnicodeString text = c.text;
    const bool changed = Verifier(c.min, c.max).Correct(text);
    EXPECT_EQ(text, UnicodeString(c.completed));
    // The returned flag must agree with the text: "7" within 1..10 stays and gives false, "50"
    // becomes "10" and gives true.
    EXPECT_EQ(changed, UnicodeString(c.text) != UnicodeString(c.completed));
  }
}

}  // namespace

TEST(NumberTextVerifier, AcceptsWholeNumbersAndALoneSignWhileTyping) {
  BTL::CNumberTextVerifier v(0, 0);
  // A lone sign passes because digits may still follow. 2147483647 is the largest signed 32-bit
  // value, and the next one up is in the list of refused texts.
  for (const char16_t* ok : {u"0", u"-12", u"+7", u"-", u"+", u"2147483647"}) {
    SCOPED_TRACE(Trace(ok));
    EXPECT_TRUE(v.Verify(ok));
  }
  for (const char16_t* bad : {u"", u"1a", u"1.5", u"--", u"2147483648", u"12 "}) {
    SCOPED_TRACE(Trace(bad));
    EXPECT_FALSE(v.Verify(bad));
  }
  // A NUL inside the text is a character like any other, not its end.
  EXPECT_FALSE(v.Verify(UnicodeString(std::u16string(u"12\0abc", 6))));
}

// A lone sign or a text that is no number ends as 0 moved into the limits: "+" with 1..10 gives 1,
// "x" with 5..9 gives 5. Fractional limits lose their fraction, so 10.9 acts as 10 and -10.9 as
// -10. Empty text stays empty even where 0 lies outside the limits.
TEST(NumberTextVerifier, CompletesSignsLimitsAndNonNumbers) {
  const CorrectCase cases[] = {
      {u"-", 0, 0, u"0"},     {u"+", 1, 10, u"1"},     {u"50", 1, 10, u"10"},
      {u"-3", 1, 10, u"1"},   {u"7", 1, 10, u"7"},     {u"500", 0, 0, u"500"},
      {u"x", 5, 9, u"5"},     {u"x", 0, 0, u"0"},      {u"", 5, 9, u""},
      {u"99", 1, 10.9, u"10"}, {u"-99", -10.9, 0, u"-10"},
  };
  ExpectCompletions<BTL::CNumberTextVerifier>(cases);
}

// Point and comma are both read as the decimal sign, but a new text is written with the locale's
// own: "0,25" below 0.5 becomes "0,5". Unlike the whole number verifier, this one leaves "abc"
// alone and turns "-" into 0 even when the minimum is 1.
TEST(FloatTextVerifier, CompletesSeparatorSignsAndLimits) {
  FormatSettingsGuard fs;
  FormatSettings().DecimalSeparator = u',';
  const CorrectCase cases[] = {
      {u"3.5", 0, 2, u"2"},  {u"3,5", 0, 2, u"2"},   {u"-1", 0, 2, u"0"},   {u"1,", 0, 2, u"1"},
      {u"1,5", 0, 2, u"1,5"}, {u"1000", 0, 0, u"1000"}, {u"-", 1, 2, u"0"}, {u"abc", 0, 2, u"abc"},
      {u"", 0, 2, u""},       {u"0,25", 0.5, 2, u"0,5"},
  };
  ExpectCompletions<BTL::CFloatTextVerifier>(cases);
  BTL::CFloatTextVerifier v(0, 0);
  EXPECT_TRUE(v.Verify(u"1,5"));
  EXPECT_TRUE(v.Verify(u"1.5"));
  EXPECT_TRUE(v.Verify(u"-"));
  EXPECT_FALSE(v.Verify(u"1,5x"));
  EXPECT_FALSE(v.Verify(u""));
}

TEST(FloatTextVerifier, TrailingPointOnlyRemovedWhenItIsTheLocaleSeparator) {
  FormatSettingsGuard fs;
  FormatSettings().DecimalSeparator = u'.';
  UnicodeString text = u"1.";
  EXPECT_TRUE(BTL::CFloatTextVerifier(0, 0).Correct(text));
  EXPECT_EQ(text, u"1");
  text = u"1,";  // reads as 1 but is left as typed
  EXPECT_FALSE(BTL::CFloatTextVerifier(0, 0).Correct(text));
  EXPECT_EQ(text, u"1,");
}

TEST(CurrencyTextVerifier, AcceptsAnAmountWithTheUnitButNoEmptyText) {
  BTL::CCurrencyTextVerifier v;
  const UnicodeString unit = BTL::GetCurrencyUnitText();
  // With an empty unit the checks with and without it would test the same text, so the test stops
  // here.
  ASSERT_FALSE(unit.IsEmpty());
  EXPECT_TRUE(v.Verify(u"12,50 " + unit));
  EXPECT_TRUE(v.Verify(u"12,50"));
  EXPECT_FALSE(v.Verify(u""));
  EXPECT_FALSE(v.Verify(unit));
  // The unit may follow the amount once; a second one is left over as text that is no amount.
  EXPECT_FALSE(v.Verify(u"12,50 " + unit + unit));
}

TEST(CurrencyTextVerifier, TheUnitComesFromTheLibraryTexts) {
  TH::Sandbox box;
  // Entry 100000200 of this library file supplies the unit. It is written before the first lookup,
  // after which EUR passes and USD does not.
  box.WriteFile("ProgramData/IDS/BTL_German.ids", "[IDS]\n100000200=EUR\n");
  EXPECT_EQ(BTL::GetCurrencyUnitText(), u"EUR");
  EXPECT_TRUE(BTL::CCurrencyTextVerifier().Verify(u"12,50 EUR"));
  EXPECT_FALSE(BTL::CCurrencyTextVerifier().Verify(u"12,50 USD"));
}

TEST(TimeTextVerifier, ChecksEachPartAgainstItsLimit) {
  BTL::CTimeTextVerifier v;
  // The third part may run up to 999, while the first stops at 23 and the second at 59. Empty
  // text, a part still to come and the placeholder "_" pass as unfinished input.
  for (const char16_t* ok : {u"", u"12", u"12:", u"12:3", u"23:59:999", u"0:0:0", u"1_:__",
                             u"%"}) {
    SCOPED_TRACE(Trace(ok));
    EXPECT_TRUE(v.Verify(ok));
  }
  for (const char16_t* bad : {u"24:00", u"12:60", u"1:2:1000", u":30", u"1:2:3:4", u"-1", u"1a"}) {
    SCOPED_TRACE(Trace(bad));
    EXPECT_FALSE(v.Verify(bad));
  }
  // The explicit length 2 keeps the NUL in the text; without it the verifier would be given only
  // "5".
  EXPECT_FALSE(v.Verify(UnicodeString(std::u16string(u"5\0", 2))));
}

TEST(TimeTextVerifier, APartIndexBeyondTheThirdIsAnInternalError) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  ui.Answer(Platform::IDNO);
  // Part indexes start at 0, so 3 is one past the last. The value 0 fits each real part, which
  // leaves the index as the only reason for false.
  EXPECT_FALSE(BTL::CTimeTextVerifier().InRange(0, 3));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.Pos(u"BTL_TextVerifier"), 0);
  EXPECT_NE(ui.boxes[0].text.Pos(u"338"), 0);
}

TEST(DateTextVerifier, AcceptsUpToThreeNumericParts) {
  BTL::CDateTextVerifier v;
  // Separators at the ends do not count: ".1.2." has two parts. An empty part in the middle does,
  // so "1..2.3" has four and is refused.
  for (const char16_t* ok : {u"", u"1", u"1.", u"1.2.", u"31.12.2021", u".1.2.", u"1_.__.____"}) {
    SCOPED_TRACE(Trace(ok));
    EXPECT_TRUE(v.Verify(ok));
  }
  for (const char16_t* bad : {u"1.2.3.4", u"a.2", u"1.b", u"-1.2", u"1..2.3"}) {
    SCOPED_TRACE(Trace(bad));
    EXPECT_FALSE(v.Verify(bad));
  }
}

// Missing parts are taken from today, then the month is limited before the day, because the last
// day depends on month and year. "40.13.2021" first gets month 12 and then day 31; "29.2." keeps
// its 29 in 2024 but becomes 28 in 2023.
TEST(DateTextVerifier, CompletesFromTodayThenLimitsTheDay) {
  Platform::VirtualClock clock;
  Platform::ClockGuard guard(clock);
  struct Case {
    int year;  // today is the 15 March of this year
    const char16_t* text;
    const char16_t* completed;
  } cases[] = {
      {2023, u"1.2.", u"01.02.2023"},
      {2023, u"31.2.2021", u"28.02.2021"},
      {2023, u"29.2.2024", u"29.02.2024"},
      // The day is limited only once today's year is filled in.
      {2024, u"29.2.", u"29.02.2024"},
      {2023, u"29.2.", u"28.02.2023"},
      {2024, u"31.4", u"30.04.2024"},
      {2024, u"5", u"05.03.2024"},
      {2024, u"", u"15.03.2024"},
      {2024, u"40.13.2021", u"31.12.2021"},
      {2024, u"0.0.0", u"01.01.0001"},
      {2024, u"15.03.2024", u"15.03.2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.text) + " in " + std::to_string(c.year));
    // Half a day sets the clock to noon, so the time of day must not disturb the completed date.
    clock.SetNow(EncodeDate(c.year, 3, 15) + 0.5);
    UnicodeString text = c.text;
    const bool changed = BTL::CDateTextVerifier().Correct(text);
    EXPECT_EQ(text, UnicodeString(c.completed));
    EXPECT_EQ(changed, UnicodeString(c.text) != UnicodeString(c.completed));
  }
}

// With "_" still in the text nothing is filled in from today; the separators at both ends are all
// that goes. The second call finds none left and returns false.
TEST(DateTextVerifier, PartialInputOnlyLosesOuterSeparators) {
  UnicodeString text = u".1_.02.____.";
  EXPECT_TRUE(BTL::CDateTextVerifier().Correct(text));
  EXPECT_EQ(text, u"1_.02.____");
  EXPECT_FALSE(BTL::CDateTextVerifier().Correct(text));
}

// The month comes first in this format, so "2/29" is 29 February, and the clock's leap year lets
// the day stand. Single M and d in the format give no leading zeros.
TEST(DateTextVerifier, FollowsTheLocaleOrderAndSeparator) {
  FormatSettingsGuard fs;
  FormatSettings().ShortDateFormat = u"M/d/yyyy";
  FormatSettings().DateSeparator = u'/';
  Platform::VirtualClock clock;
  Platform::ClockGuard guard(clock);
  clock.SetNow(EncodeDate(2024, 3, 15));
  UnicodeString text = u"2/29";
  EXPECT_TRUE(BTL::CDateTextVerifier().Correct(text));
  EXPECT_EQ(text, u"2/29/2024");
  EXPECT_FALSE(BTL::CDateTextVerifier().Verify(u"2.29"));
  EXPECT_TRUE(BTL::CDateTextVerifier().Verify(u"12/31/2021"));
}
