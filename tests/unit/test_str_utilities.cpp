/*
 * Exercises the UTL and BTL helpers for strings, numbers and dates, mostly by running tables of
 * inputs against expected results. Parsing and formatting depend on the shared FormatSettings, so
 * tests that change it first open a FormatSettingsGuard, and many number and date tests repeat
 * their checks under both decimal separators. Output variables start with a marker value, which
 * shows whether a failed call left them alone. Helpers that report bad arguments through a message
 * box are run against a ScriptedUi, whose queued answer decides between carrying on and throwing
 * XAssert.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>

#include "BTL_DateTimeUtilities.h"
#include "UTL_Assert.h"
#include "UTL_STR_Utilities.h"
#include "UiDriver.h"

using System::Sysutils::EConvertError;
using System::Sysutils::EncodeDate;
using System::Sysutils::EncodeTime;
using System::Sysutils::FormatSettings;
using System::Sysutils::FormatSettingsGuard;

namespace {

// Runs body once with "." and once with "," as the decimal separator.
template <class F>
void ForEachDecimalSeparator(F body) {
  // The guard is declared inside the loop, so each pass has its own scope for the settings it
  // changes.
  for (char16_t sep : {u'.', u','}) {
    FormatSettingsGuard guard;
    FormatSettings().DecimalSeparator = sep;
    // The thousand separator takes the other character, so the two settings never coincide.
    FormatSettings().ThousandSeparator = sep == u'.' ? u',' : u'.';
    // Names the active separator in any failure raised inside body, since the same checks run
    // twice.
    SCOPED_TRACE(sep == u'.' ? "decimal separator '.'" : "decimal separator ','");
    body(sep);
  }
}

// Writes "." in an expected number text as the locale separator.
UnicodeString WithSep(const char16_t* text, char16_t sep) {
  // Every "." is replaced, so the expected text may hold points only where the separator belongs.
  // Texts with a second "." or a literal "," beside it are put together by hand in the tests.
  return UTL::ReplaceChar(text, u'.', sep);
}

// Expected text of an assertion box: the report for an empty expression plus the question put to
// the user. File and line must equal what the asserting helper passes in, so moving that assertion
// means updating the numbers in the tests.
UnicodeString AssertionBox(const char* file, int line) {
  return UTL::BuildAssertionReport("", file, line) + u"\n\n Throw Assertion ?";
}

}  // namespace

// --- CSimpleString ------------------------------------------------------------

TEST(SimpleString, NullEmptyAndCodePage) {
  // A new string holds no text: Data() shows this as null, while c_str() still gives a readable
  // empty string.
  UTL::CSimpleString s;
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_STREQ(s.c_str(), "");

  s.Assign(u"");
  ASSERT_NE(s.Data(), nullptr);  // empty UTF-16 text: empty but not null
  EXPECT_STREQ(s.Data(), "");
  // The casts pick the overload, as a bare nullptr would fit both pointer types. Null UTF-16 text
  // counts as empty, unlike null 8-bit text below.
  s.Assign(static_cast<const char16_t*>(nullptr));
  ASSERT_NE(s.Data(), nullptr);
  s.Assign(static_cast<const char*>(nullptr));
  EXPECT_EQ(s.Data(), nullptr);  // null 8-bit text: null

  // The conversion goes to Windows-1252: ü, ß and € become FC, DF and 80, and the Chinese
  // character, which has no place there, becomes "?". The expected literal is split because the
  // "e" would otherwise be read as part of the \xDF escape.
  const UTL::CSimpleString w(UnicodeString(u"Grüße €\u4E2D"));
  EXPECT_STREQ(w.c_str(), "Gr\xFC\xDF" "e \x80?");
}

TEST(SimpleString, CopiesAreDeepAndSelfAssignmentIsSafe) {
  UTL::CSimpleString a;
  a.Assign("abcdef");
  UTL::CSimpleString b(a);
  // Separate buffers are what keep b unchanged when a is assigned "x" below.
  EXPECT_NE(b.Data(), a.Data());
  EXPECT_STREQ(b.c_str(), "abcdef");
  a.Assign("x");
  EXPECT_STREQ(b.c_str(), "abcdef");

  // Assigning the string to itself, or its own pointer to it, must keep the same buffer, so held
  // stays valid through both calls.
  const char* held = b.Data();
  b = b;
  b.Assign(held);
  EXPECT_EQ(b.Data(), held);
  // A pointer into the held text is copied before the old text is freed.
  b.Assign(b.Data() + 2);
  // Two characters into "abcdef" the text is "cdef".
  EXPECT_STREQ(b.c_str(), "cdef");
  b.Clear();
  EXPECT_EQ(b.Data(), nullptr);
}

// --- characters and integers --------------------------------------------------

TEST(StrUtilities, FindEitherChar) {
  // Both start and result count from 0 at the beginning of the text: in "xxbxa" a search from 3
  // finds the "a" at 4, not at 1. A start at or past the end, such as 5 or 100 here, just finds
  // nothing, and so does null text.
  struct Case {
    const char16_t* text;
    int start;
    int expected;
  } cases[] = {{u"xxbxa", 0, 2}, {u"xxbxa", 3, 4}, {u"xxbxa", 5, -1}, {u"xxbxa", 100, -1},
               {u"", 0, -1},     {nullptr, 0, -1}, {u"xyz", 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(UTL::FindEitherChar(u'a', u'b', c.text, c.start), c.expected)
        << (c.text ? UnicodeString(c.text) : UnicodeString(u"(null)")) << " from " << c.start;
}

TEST(StrUtilities, FindEitherCharReportsNegativeStart) {
  // Stands in for the user: it answers the assertion box and records its text in boxes for the
  // checks below.
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  ui.Answer(Platform::IDNO);
  EXPECT_EQ(UTL::FindEitherChar(u'a', u'b', u"xbxa", -5), 1);  // declined: searched from 0
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, AssertionBox("..\\BTL\\UTL_STR_UtilitiesW", 188));

  ui.Answer(Platform::IDYES);
  // A try block is used rather than EXPECT_THROW because the fields of the exception are checked
  // too.
  try {
    UTL::FindEitherChar(u'a', u'b', u"xbxa", -1);
    FAIL() << "no assertion thrown";
  } catch (const UTL::XAssert& e) {
    EXPECT_EQ(e.Expression, u"");
    EXPECT_EQ(e.SourceFile, "..\\BTL\\UTL_STR_UtilitiesW");
    EXPECT_EQ(e.Line, 188);
  }
}

TEST(StrUtilities, ParseIntFamily) {
  // No row of the table parses to this value, so finding it afterwards proves that a failed call
  // stored nothing.
  constexpr int kUntouched = 999;
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "1.5"
  // gives 1 under either separator. A sign must be followed directly by a digit, which rules out
  // "- 5". The limit rows sit on each side of a range: 2147483648 is one too many for 32 bits but
  // fits 64.
  struct Case {
    const char16_t* text;
    std::optional<int> v32;           // ParseInt, ParseIntA
    std::optional<std::int64_t> v64;  // ParseInt64, ParseInt64A
  } cases[] = {
      {u"  -12abc", -12, -12},
      {u"-x1", {}, {}},
      {u"", {}, {}},
      {u"   ", {}, {}},
      {u"+7", 7, 7},
      {u"- 5", {}, {}},
      {u"x12", {}, {}},
      {u"\t\n 42", 42, 42},
      {u"1.5", 1, 1},
      {u"0042", 42, 42},
      {u"2147483647", INT_MAX, INT_MAX},
      {u"-2147483648", INT_MIN, INT_MIN},
      {u"2147483648", {}, 2147483648LL},
      {u"-2147483649", {}, -2147483649LL},
      {u"9223372036854775807", {}, INT64_MAX},
      {u"-9223372036854775808", {}, INT64_MIN},
      {u"9223372036854775808", {}, {}},
      {u"99999999999999999999999", {}, {}},
  };
  ForEachDecimalSeparator([&](char16_t) {
    for (const Case& c : cases) {
      const UnicodeString text(c.text);
      // Kept in a variable because its c_str() pointer is handed to several calls below.
      const AnsiString ansi(text);
      SCOPED_TRACE(ansi.c_str());
      int i = kUntouched, ia = kUntouched;
      std::int64_t l = kUntouched, la = kUntouched;
      EXPECT_EQ(UTL::ParseInt(text, i), c.v32.has_value());
      EXPECT_EQ(UTL::ParseIntA(ansi.c_str(), ia), c.v32.has_value());
      // value_or covers both outcomes: the parsed number on success, the untouched marker on
      // failure.
      EXPECT_EQ(i, c.v32.value_or(kUntouched));
      EXPECT_EQ(ia, c.v32.value_or(kUntouched));
      EXPECT_EQ(UTL::ParseInt64(text, l), c.v64.has_value());
      EXPECT_EQ(UTL::ParseInt64A(ansi.c_str(), la), c.v64.has_value());
      EXPECT_EQ(l, c.v64.value_or(kUntouched));
      EXPECT_EQ(la, c.v64.value_or(kUntouched));
    }
  });
  int i = kUntouched;
  std::int64_t l = kUntouched;
  EXPECT_FALSE(UTL::ParseIntA(nullptr, i));
  EXPECT_FALSE(UTL::ParseInt64A(nullptr, l));
  // The literal is split so that the 5 stays a digit of its own and does not join the \xE9 escape.
  EXPECT_FALSE(UTL::ParseIntA("\xA0\xE9" "5", i));  // 8-bit characters are no blanks or digits
  EXPECT_EQ(i, kUntouched);
}

TEST(StrUtilities, ParseIntStrictStoresWhatItRead) {
  constexpr int kUntouched = 999;
  // Unlike ParseInt, this parser stores a value even when it rejects the text: "12abc" returns
  // false but leaves 12, and "abc" leaves 0. Only empty or null text keeps the old value, so
  // callers must go by the return value and not by what was stored.
  struct Case {
    const char16_t* text;
    bool ok;
    int stored;
  } cases[] = {
      {u"12 ", false, 12},         {u"+7", true, 7},
      {u" -7", true, -7},          {u"abc", false, 0},
      {u"-", false, 0},            {u"12abc", false, 12},
      {u"2147483647", true, INT_MAX},
      {u"99999999999", false, INT_MAX},  // out of range: clamped, not accepted
      {u"-99999999999", false, INT_MIN},
      {u"", false, kUntouched},    {nullptr, false, kUntouched},
  };
  for (const Case& c : cases) {
    int v = kUntouched;
    EXPECT_EQ(UTL::ParseIntStrict(c.text, v), c.ok) << (c.text ? AnsiString(c.text).c_str() : "null");
    EXPECT_EQ(v, c.stored) << (c.text ? AnsiString(c.text).c_str() : "null");
  }
  int v = kUntouched;
  EXPECT_FALSE(UTL::ParseIntStrict(UnicodeString(), v));
  EXPECT_EQ(v, kUntouched);
}

TEST(StrUtilities, IsInteger) {
  // The whole text must be a number within the 32-bit range; leading blanks are allowed. A leading
  // "$" marks a hexadecimal number, while a leading "x" or "X" is refused.
  struct Case {
    const char16_t* text;
    bool expected;
  } cases[] = {{u"x12", false},       {u"X1", false},  {u"  42", true},  {u"-17", true},
               {u"", false},          {u"   ", false}, {u"4 2", false},  {u"12a", false},
               {u"2147483648", false}, {u"1.0", false}, {u"$1F", true}};
  ForEachDecimalSeparator([&](char16_t) {
    for (const Case& c : cases)
      EXPECT_EQ(UTL::IsInteger(c.text), c.expected) << UnicodeString(c.text);
  });
}

TEST(StrUtilities, ParseHexAndDigits) {
  // Reading stops at the first character that is no hex digit, so "7g" gives 7 and "0x" still
  // counts as 0. Eight digits fill all 32 bits, which makes "FFFFFFFF" equal to -1; "100000000"
  // needs a 33rd bit and is rejected.
  struct Case {
    const char16_t* text;
    std::optional<int> value;
  } cases[] = {{u"  1F", 31},        {u"ff", 255}, {u"0x10", 16},   {u"7g", 7},
               {u"FFFFFFFF", -1},    {u"-1", -1},  {u"100000000", {}},
               {u"zz", {}},          {u"", {}},    {u"0x", 0}};
  for (const Case& c : cases) {
    // Marker that must survive a failed parse.
    int v = 12345;
    EXPECT_EQ(UTL::ParseHex(c.text, v), c.value.has_value()) << UnicodeString(c.text);
    EXPECT_EQ(v, c.value.value_or(12345)) << UnicodeString(c.text);
  }
  EXPECT_EQ(UTL::HexToInt(u"A"), 10);
  // Unreadable text gives 0 here, so the result alone cannot tell it from a real zero.
  EXPECT_EQ(UTL::HexToInt(u"zz"), 0);

  // Characters that are no hex digits give 0, the same as '0', so a caller that cares has to check
  // the character first.
  const struct {
    char c;
    int value;
  } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', 0}, {' ', 0}};
  for (const auto& d : digits) {
    EXPECT_EQ(UTL::HexDigitValue(static_cast<char16_t>(d.c)), d.value) << d.c;
    EXPECT_EQ(UTL::HexDigitValueA(d.c), d.value) << d.c;
  }
  // Such a character is negative where char is signed, and it must still come out as 0.
  EXPECT_EQ(UTL::HexDigitValueA('\xE9'), 0);
}

// --- floating point -----------------------------------------------------------

TEST(StrUtilities, FloatParsersAcceptEitherSeparator) {
  constexpr double kDefault = -99.0;
  // Either "." or "," may be the decimal separator, whatever the locale says, but only one may
  // occur: "1,234.5" fails because grouping is not understood. Apart from blanks around it the
  // whole text must be the number, and "1e999" fails because it exceeds the range of double.
  struct Case {
    const char16_t* text;
    std::optional<double> value;
  } cases[] = {
      {u"3.25", 3.25},  {u"3,25", 3.25},  {u"  3.25 ", 3.25}, {u"-0.5", -0.5},
      {u"+.5", 0.5},    {u"5.", 5.0},     {u"1e3", 1000.0},   {u"1,5E-3", 0.0015},
      {u"42", 42.0},    {u"1.2.3", {}},   {u"1,2,3", {}},     {u"1,234.5", {}},
      {u"abc", {}},     {u"", {}},        {u".", {}},         {u"1e999", {}},
      {u"3.25x", {}},
  };
  ForEachDecimalSeparator([&](char16_t) {
    for (const Case& c : cases) {
      const UnicodeString text(c.text);
      SCOPED_TRACE(AnsiString(text).c_str());
      const bool ok = c.value.has_value();
      // The five functions must agree on what a number is and differ only in how they report
      // failure: false with the output untouched, the given default, or EConvertError.
      EXPECT_EQ(UTL::IsFloat(text), ok);
      double v = kDefault, va = kDefault;
      EXPECT_EQ(UTL::ParseFloat(text, v), ok);
      EXPECT_EQ(UTL::ParseFloatA(AnsiString(text).c_str(), va), ok);
      EXPECT_DOUBLE_EQ(v, c.value.value_or(kDefault));
      EXPECT_DOUBLE_EQ(va, c.value.value_or(kDefault));
      EXPECT_DOUBLE_EQ(UTL::ToFloatDef(text, kDefault), c.value.value_or(kDefault));
      if (ok)
        EXPECT_DOUBLE_EQ(UTL::ToFloat(text), *c.value);
      else
        EXPECT_THROW(UTL::ToFloat(text), EConvertError);
    }
    double v = kDefault;
    EXPECT_FALSE(UTL::ParseFloatA(nullptr, v));
  });
}

TEST(StrUtilities, NormalizeDecimalSeparator) {
  ForEachDecimalSeparator([](char16_t sep) {
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(u"1.5"), WithSep(u"1.5", sep));
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(u"1,5"), WithSep(u"1.5", sep));
    // Only the first "." is replaced, and "," only when there is no ".".
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(u"1,234.5"),
              UnicodeString(u"1,234") + sep + u"5");
    // Put together by hand, because WithSep would replace the second point as well.
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(u"1.2.3"), UnicodeString(u"1") + sep + u"2.3");
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(u""), u"");
  });
}

TEST(StrUtilities, TrimNumberZerosAndDigits) {
  // Zeros are trimmed only when the text has a decimal separator, and one digit is kept on each
  // side of it: ".5" becomes "0.5", but "0070" stays. The counts describe the trimmed text without
  // its separator, sign included: "-0.50" becomes "-0.5", which gives 3 characters, 1 of them a
  // decimal.
  const struct {
    const char16_t* text;
    const char16_t* trimmed;  // "." stands for the locale separator
    int digits, decimals;
  } cases[] = {
      {u"007.500", u"7.5", 2, 1},  {u".5", u"0.5", 2, 1},     {u"5.", u"5.0", 2, 1},
      {u"0.0", u"0.0", 2, 1},      {u"0070", u"0070", 4, 0},  {u"000", u"000", 3, 0},
      {u"-0.50", u"-0.5", 3, 1},   {u" 1,50 ", u"1.5", 2, 1}, {u"100.00", u"100.0", 4, 1},
      {u"012.340", u"12.34", 4, 2}, {u"7", u"7", 1, 0},       {u"", u"", 0, 0},
  };
  ForEachDecimalSeparator([&](char16_t sep) {
    for (const auto& c : cases) {
      SCOPED_TRACE(AnsiString(c.text).c_str());
      EXPECT_EQ(UTL::TrimNumberZeros(c.text), WithSep(c.trimmed, sep));
      // Starting from -1 shows that both outputs are written even for empty text, where they
      // become 0.
      int digits = -1, decimals = -1;
      UTL::GetNumberTextDigits(c.text, digits, decimals);
      EXPECT_EQ(digits, c.digits);
      EXPECT_EQ(decimals, c.decimals);
    }
  });
}

TEST(StrUtilities, GetLeadingNonDigit) {
  ForEachDecimalSeparator([](char16_t sep) {
    // The character that is not the decimal separator is reported like any other non-digit, while
    // the decimal separator counts as part of a number and gives 0.
    const char16_t other = sep == u'.' ? u',' : u'.';
    EXPECT_EQ(UTL::GetLeadingNonDigit(u"  -5"), u'-');
    EXPECT_EQ(UTL::GetLeadingNonDigit(u"x1"), u'x');
    EXPECT_EQ(UTL::GetLeadingNonDigit(u"5"), 0);
    EXPECT_EQ(UTL::GetLeadingNonDigit(u""), 0);
    EXPECT_EQ(UTL::GetLeadingNonDigit(UnicodeString(sep, 1) + u"5"), 0);
    EXPECT_EQ(UTL::GetLeadingNonDigit(UnicodeString(other, 1) + u"5"), other);
  });
}

TEST(StrUtilities, FormatIntAndFormatFloatA) {
  ForEachDecimalSeparator([](char16_t sep) {
    // Nine zeros in the format pad the number to nine places.
    EXPECT_EQ(UTL::FormatInt(u"000000000", 1234), u"000001234");
    EXPECT_EQ(UTL::FormatInt(u"0", -7), u"-7");
    EXPECT_EQ(UnicodeString(UTL::FormatFloatA(u"0.00", 2.5)), WithSep(u"2.50", sep));
  });
}

// --- text ---------------------------------------------------------------------

TEST(StrUtilities, TextHelpers) {
  // Counts are clamped: more than the length gives the whole text, zero or less gives an empty
  // one.
  EXPECT_EQ(UTL::Left(u"abc", 2), u"ab");
  EXPECT_EQ(UTL::Left(u"abc", 0), u"");
  EXPECT_EQ(UTL::Left(u"abc", -1), u"");
  EXPECT_EQ(UTL::Left(u"ab", 5), u"ab");
  EXPECT_EQ(UTL::Right(u"abc", 5), u"abc");
  EXPECT_EQ(UTL::Right(u"abc", 2), u"bc");
  EXPECT_EQ(UTL::Right(u"abc", 0), u"");
  EXPECT_EQ(UTL::Right(u"abc", -2), u"");
  EXPECT_EQ(UTL::RemoveChar(u"-a-b--c-", u'-'), u"abc");
  EXPECT_EQ(UTL::RemoveChar(u"---", u'-'), u"");
  EXPECT_EQ(UTL::ReplaceChar(u"a-b-", u'-', u'+'), u"a+b+");
  EXPECT_EQ(UTL::ReplaceAll(u"aAaa", u"a", u"b"), u"bAbb");  // case-sensitive, every one
  EXPECT_EQ(UTL::ReplaceAll(u"x<br>y<br>", u"<br>", u"\n"), u"x\ny\n");
  // The replacement contains the character searched for, so inserted text must not be scanned
  // again.
  EXPECT_EQ(UTL::ReplaceCharByString(u"a;b;", u';', u"; "), u"a; b; ");
  EXPECT_EQ(UTL::ReplaceCharByString(u"ab", u';', u"; "), u"ab");
}

TEST(StrUtilities, Unescape) {
  // C++ itself halves the backslashes in these literals: "a\\nb" is the four characters a,
  // backslash, n and b. A single backslash at the end has nothing to pair with and is kept.
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"plain text", u"plain text"},
      {u"a\\nb\\rc\\td", u"a\nb\rc\td"},
      {u"C:\\\\Daten", u"C:\\Daten"},
      {u"\\\\n", u"\\\n"},  // the pair goes first: backslash, line feed
      {u"end\\", u"end\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(UTL::Unescape(c.text), UnicodeString(c.expected)) << UnicodeString(c.text);
}

// --- dates --------------------------------------------------------------------

namespace {
// Pattern and separator travel together, because a date text is read with both and they have to
// match.
struct DateFormat {
  const char16_t* shortDateFormat;
  char16_t separator;
};
constexpr DateFormat kDmy{u"dd.MM.yyyy", u'.'}, kMdy{u"M/d/yyyy", u'/'},
    kYmd{u"yyyy-MM-dd", u'-'};

// Changes the shared settings without restoring them, so the caller must already hold a
// FormatSettingsGuard.
void UseDateFormat(const DateFormat& f) {
  FormatSettings().ShortDateFormat = f.shortDateFormat;
  FormatSettings().DateSeparator = f.separator;
}
}  // namespace

TEST(DateUtilities, DaysInMonth) {
  // 1900 has no leap day because it is divisible by 100 but not by 400; 2000 is divisible by both.
  // Years 1 and 9999 are the ends of the accepted range.
  const struct {
    int year, month, days;
  } cases[] = {{2023, 1, 31}, {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29},
               {2023, 4, 30}, {2023, 12, 31}, {1, 2, 28},   {9999, 12, 31}};
  for (const auto& c : cases)
    EXPECT_EQ(BTL::DaysInMonth(static_cast<System::Word>(c.year), static_cast<System::Word>(c.month)),
              c.days)
        << c.year << "-" << c.month;
}

TEST(DateUtilities, DaysInMonthReportsInvalidArguments) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  // Every box is answered with No, so each call goes on and returns a result after reporting.
  ui.defaultAnswer = Platform::IDNO;
  // A bad year is reported, but the month still decides the length, so January gives 31.
  EXPECT_EQ(BTL::DaysInMonth(0, 1), 31);
  EXPECT_EQ(BTL::DaysInMonth(10000, 3), 31);
  EXPECT_EQ(BTL::DaysInMonth(2023, 0), 0);  // declined: no month, no days
  EXPECT_EQ(BTL::DaysInMonth(2023, 13), 0);
  EXPECT_EQ(BTL::DaysInMonth(65535, 65535), 0);
  // One box for each of the first four calls and two for the last, where both arguments are
  // invalid and the year is reported before the month.
  ASSERT_EQ(ui.boxes.size(), 6u);
  const UnicodeString year = AssertionBox("..\\BTL\\BTL_DateTimeUtilities", 295);
  const UnicodeString month = AssertionBox("..\\BTL\\BTL_DateTimeUtilities", 296);
  EXPECT_EQ(ui.boxes[0].text, year);
  EXPECT_EQ(ui.boxes[1].text, year);
  EXPECT_EQ(ui.boxes[2].text, month);
  EXPECT_EQ(ui.boxes[3].text, month);
  EXPECT_EQ(ui.boxes[4].text, year);
  EXPECT_EQ(ui.boxes[5].text, month);

  // With Yes the same kind of report ends in an exception instead of a result.
  ui.Answer(Platform::IDYES);
  EXPECT_THROW(BTL::DaysInMonth(2023, 13), UTL::XAssert);
}

TEST(DateUtilities, GetDateOrder) {
  // A run of the same letter in the pattern gives one order letter, so "d.M.yy" and "dd.MM.yyyy"
  // both yield "dmy". An empty pattern gives an empty order.
  const struct {
    DateFormat format;
    const char16_t* order;
  } cases[] = {{kDmy, u"dmy"}, {kMdy, u"mdy"}, {kYmd, u"ymd"}, {{u"d.M.yy", u'.'}, u"dmy"},
               {{u"", u'.'}, u""}};
  for (const auto& c : cases) {
    FormatSettingsGuard guard;
    UseDateFormat(c.format);
    EXPECT_EQ(BTL::GetDateOrder(), c.order) << UnicodeString(c.format.shortDateFormat);
  }
}

TEST(DateUtilities, SplitDate) {
  FormatSettingsGuard guard;
  UseDateFormat(kDmy);
  EXPECT_EQ(UTL::TrimDateSeparators(u" ..05.12.2020. "), u"05.12.2020");
  // Filled beforehand to show that old content is replaced.
  UnicodeString y = u"old", m = u"old", d = u"old";
  // Blanks and separators at both ends are trimmed before splitting; otherwise the leading "."
  // would produce an empty first part and shift the others.
  UTL::SplitDate(u" .05.12.2020. ", y, m, d);
  EXPECT_EQ(d, u"05");
  EXPECT_EQ(m, u"12");
  EXPECT_EQ(y, u"2020");

  UseDateFormat(kYmd);
  UTL::SplitDate(u"2020-12", y, m, d);
  EXPECT_EQ(y, u"2020");
  EXPECT_EQ(m, u"12");
  EXPECT_EQ(d, u"");  // missing parts are empty

  // The pattern has no year, so the third part of the text is dropped and y is emptied, although
  // it still held "2020" from the call before.
  UseDateFormat({u"dd.MM", u'.'});  // fewer than three order letters
  UTL::SplitDate(u"1.2.2003", y, m, d);
  EXPECT_EQ(d, u"1");
  EXPECT_EQ(m, u"2");
  EXPECT_EQ(y, u"");
}

TEST(DateUtilities, StrToDateLenientNeverFails) {
  // Parts that are too large are cut to the limit: month 13 becomes 12, year 99999 becomes 9999,
  // and then day 31 of February 2023 becomes 28. Missing, zero, negative or unreadable parts
  // become 1, as does a year with too many digits for an int. Stray characters are ignored, so
  // "_5.%3.2021" is 5 March 2021.
  const struct {
    DateFormat format;
    const char16_t* text;
    int y, m, d;
  } cases[] = {
      {kDmy, u"31.02.2023", 2023, 2, 28}, {kDmy, u"5.13.2020", 2020, 12, 5},
      {kDmy, u"", 1, 1, 1},               {kDmy, u"__..", 1, 1, 1},
      {kDmy, u"_._._", 1, 1, 1},          {kDmy, u"29.02.2024", 2024, 2, 29},
      {kDmy, u"0.0.0", 1, 1, 1},          {kDmy, u"_5.%3.2021", 2021, 3, 5},
      {kDmy, u"1.1.99999", 9999, 1, 1},   {kDmy, u"1.1.99999999999", 1, 1, 1},
      {kDmy, u"-4.-2.-2000", 1, 1, 1},    {kDmy, u"31.4.2021", 2021, 4, 30},
      {kDmy, u"ab.cd.ef", 1, 1, 1},       {kMdy, u"12/31/2020", 2020, 12, 31},
      {kMdy, u"2/30/2021", 2021, 2, 28},  {kYmd, u"2021-06-31", 2021, 6, 30},
  };
  ForEachDecimalSeparator([&](char16_t) {
    for (const auto& c : cases) {
      FormatSettingsGuard guard;
      UseDateFormat(c.format);
      EXPECT_EQ(UTL::StrToDateLenient(c.text), EncodeDate(c.y, c.m, c.d))
          << UnicodeString(c.text) << " in " << UnicodeString(c.format.shortDateFormat);
    }
  });
}

TEST(DateUtilities, ToDateTimeTakesNumbersFirst) {
  ForEachDecimalSeparator([](char16_t) {
    FormatSettingsGuard guard;
    UseDateFormat(kDmy);
    // Text that reads as a number is taken as a day count with the time as its fraction, so .5
    // means noon. Text that is neither number nor date gives 0.0, the same result as "0".
    EXPECT_EQ(UTL::ToDateTime(u"45000"), 45000.0);
    EXPECT_EQ(UTL::ToDateTime(u"45000.5"), 45000.5);
    EXPECT_EQ(UTL::ToDateTime(u"45000,5"), 45000.5);
    EXPECT_EQ(UTL::ToDateTime(u"0"), 0.0);
    EXPECT_EQ(UTL::ToDateTime(u""), 0.0);
    EXPECT_EQ(UTL::ToDateTime(u"kein Datum"), 0.0);
    // Numbers outside the date range are no date-time.
    for (const char16_t* huge : {u"8E88", u"-8E88", u"2958466", u"-693594"})
      EXPECT_EQ(UTL::ToDateTime(huge), 0.0) << UnicodeString(huge);
    // The last day accepted, 31 December 9999; one more is rejected above.
    EXPECT_EQ(UTL::ToDateTime(u"2958465"), 2958465.0);
    // Two separators keep this from being read as a number, so it goes on to the date parser.
    EXPECT_EQ(UTL::ToDateTime(u"13.12.2026"), EncodeDate(2026, 12, 13));
    EXPECT_DOUBLE_EQ(UTL::ToDateTime(u"13.12.2026 10:30"),
                     EncodeDate(2026, 12, 13) + EncodeTime(10, 30, 0, 0));
  });
}

TEST(DateUtilities, StrToDateTimeDef) {
  FormatSettingsGuard guard;
  UseDateFormat(kDmy);
  // The second argument is not a default but selects what the text must hold: 0 a date, 1 a time,
  // 2 both. Any mismatch gives 0.0, as does the unknown selector 3.
  EXPECT_EQ(UTL::StrToDateTimeDef(u"13.12.2026", 0), EncodeDate(2026, 12, 13));
  EXPECT_DOUBLE_EQ(UTL::StrToDateTimeDef(u"10:30", 1), EncodeTime(10, 30, 0, 0));
  EXPECT_DOUBLE_EQ(UTL::StrToDateTimeDef(u"13.12.2026 10:30", 2),
                   EncodeDate(2026, 12, 13) + EncodeTime(10, 30, 0, 0));
  EXPECT_EQ(UTL::StrToDateTimeDef(u"10:30", 0), 0.0);
  // An impossible day is refused here, whereas StrToDateLenient moves it to the end of the month.
  EXPECT_EQ(UTL::StrToDateTimeDef(u"31.02.2023", 2), 0.0);
  EXPECT_EQ(UTL::StrToDateTimeDef(u"13.12.2026", 3), 0.0);
}

TEST(DateUtilities, Increments) {
  const double leapDay = EncodeDate(2024, 2, 29);
  // A day missing in the target month moves back to its last day; four years earlier is a leap
  // year again, so the 29th stays.
  EXPECT_EQ(UTL::IncYears(leapDay, 1), EncodeDate(2025, 2, 28));
  EXPECT_EQ(UTL::IncYears(leapDay, -4), EncodeDate(2020, 2, 29));
  // The fraction is the time of day, here 06:00, and must survive the change of month.
  EXPECT_DOUBLE_EQ(UTL::IncMonths(EncodeDate(2023, 1, 31) + 0.25, 1),
                   EncodeDate(2023, 2, 28) + 0.25);
  // Thirteen months back crosses two year boundaries, from January 2023 to December 2021.
  EXPECT_EQ(UTL::IncMonths(EncodeDate(2023, 1, 15), -13), EncodeDate(2021, 12, 15));
  EXPECT_EQ(UTL::IncWeeks(leapDay, 2), EncodeDate(2024, 3, 14));
  EXPECT_DOUBLE_EQ(UTL::IncDays(leapDay + 0.5, -3), EncodeDate(2024, 2, 26) + 0.5);
  // Leaving the years 1..9999 is a conversion error, also for counts whose
  // month total does not fit into an int.
  EXPECT_THROW(UTL::IncYears(leapDay, 8000), EConvertError);
  // Twelve times INT_MAX wraps to -12 in 32 bits, and twelve times INT_MIN wraps to 0. Both would
  // give a valid date instead of the error, so the month total has to be checked or computed in a
  // wider type.
  EXPECT_THROW(UTL::IncYears(leapDay, INT_MAX), EConvertError);
  EXPECT_THROW(UTL::IncYears(leapDay, INT_MIN), EConvertError);
}
