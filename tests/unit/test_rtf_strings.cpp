// RTF to plain text, string list owners and zero-based text operations.
#include <gtest/gtest.h>

#include "RowName.h"

#include "BTL_RTF2Plain.h"
#include "BTL_StringList.h"
#include "UTL_Assert.h"
#include "UTL_STR_UtilitiesW.h"
#include "UiDriver.h"

namespace {

struct RtfCase {
  const char16_t* text;
  // Replaces \par in RTF. In text that is not RTF, CRLF turns into it for "\n" but stays as it is
  // for "<br>".
  const char16_t* lineBreak;
  const char16_t* plain;
};

class RtfToPlain : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfToPlain, Converts) {
  const RtfCase& c = GetParam();
  EXPECT_EQ(BTL::CRTF2Plain(c.text, c.lineBreak).GetPlainText(), UnicodeString(c.plain));
}

// Raw line ends inside RTF are dropped, so \par followed by CRLF gives one break, and a \par with
// no text around it gives none. The bare "{\rtf" is not taken as RTF and comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, RtfToPlain,
    ::testing::Values(
        RtfCase{u"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 Hallo\\par Welt}", u"\n",
                u"Hallo\nWelt"},
        RtfCase{u"{\\rtf1 Hallo\\par\r\nWelt}", u"\r\n", u"Hallo\r\nWelt"},
        RtfCase{u"{\\rtf", u"\n", u"{\\rtf"},
        RtfCase{u"{\\rtf1 \\par}", u"\n", u""},
        RtfCase{u"{\\rtf1 B\\'e4r}", u"\n", u"B\u00e4r"},
        RtfCase{u"{\\rtf1 a\\{b\\}c\\\\d}", u"\n", u"a{b}c\\d"},
        RtfCase{u"{\\rtf1 {\\*\\x \\{ }ok}", u"\n", u"ok"},  // an escaped brace in a group
        RtfCase{u"{\\rtf1 x\\'", u"\n", u"x"},                // escapes cut off at the end
        RtfCase{u"{\\rtf1 x\\'e", u"\n", u"x"},
        RtfCase{u"{\\rtf1 x\\", u"\n", u"x\\"},
        RtfCase{u"a\r\nb\r\n", u"\n", u"a\nb\n"},
        RtfCase{u"a\r\nb", u"\r\n", u"a\r\nb"},
        RtfCase{u"a\r\nb", u"<br>", u"a\r\nb"}),
    testnames::ByText());

TEST(StringLists, CommaTextSortedFindAndRangeError) {
  // Outside quotes a space separates items just like a comma, and a doubled quote inside quotes
  // stands for one, so this gives four items.
  BTL::CStringList list(u"eins,\"zwei drei\" vier, \"a\"\"b\"");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Strings(1), u"zwei drei");
  EXPECT_EQ(list.Strings(2), u"vier");
  EXPECT_EQ(list.Strings(3), u"a\"b");
  EXPECT_THROW(list.Strings(4), Classes::EStringListError);

  BTL::CSortedStringList sorted(Classes::dupIgnore);
  // Comparison ignores case: "ALPHA" is a duplicate of "alpha" and is dropped, leaving three items
  // with the first spelling kept.
  for (const char16_t* s : {u"Delta", u"alpha", u"Charlie", u"ALPHA"}) sorted->Add(s);
  EXPECT_EQ(sorted.Count(), 3);
  EXPECT_EQ(sorted.Strings(0), u"alpha");
  EXPECT_TRUE(sorted.Find(u"charlie"));
  EXPECT_FALSE(sorted.Find(u"bravo"));
}

TEST(StringLists, UpdateScopeReportsOneChange) {
  Classes::TStringList list;
  int changes = 0;
  list.OnChange = [&](System::TObject*) { ++changes; };
  {
    // Holds back OnChange while it lives; the two additions are reported as one change when the
    // block ends.
    BTL::CStringsUpdate update(&list);
    list.Add(u"a");
    list.Add(u"b");
    EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(changes, 1);
  // A null list is accepted, both here and when the scope ends.
  BTL::CStringsUpdate none(nullptr);
}

TEST(UnicodeStringOps, SubStrAndFindFirstOf) {
  const BTL::CUnicodeString s(u"M\\W#r");
  // Positions count from 0: the backslash is at 1 and '#' at 3. A length beyond the end is cut, so
  // SubStr(3, 10) gives the last two characters, and a start at the length gives an empty text.
  EXPECT_EQ(s.SubStr(1, 2), u"\\W");
  EXPECT_EQ(s.SubStr(3, 10), u"#r");
  EXPECT_EQ(s.SubStr(5, 1), u"");
  EXPECT_EQ(s.SubStr(0, 0), u"");
  EXPECT_EQ(s.FindFirstOf(u'\\', u'#', 0), 1);
  EXPECT_EQ(s.FindFirstOf(u'\\', u'#', 2), 3);
  EXPECT_EQ(s.FindFirstOf(u'x', u'y', 0), -1);
  // A start past the end finds nothing and raises no assertion, unlike a negative one.
  EXPECT_EQ(s.FindFirstOf(u'\\', u'#', 9), -1);
}

TEST(UnicodeStringOps, NegativeStartIsAnInternalError) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  const BTL::CUnicodeString s(u"a#");
  // IDNO lets the search go on despite the negative start, and it finds '#' at 1; IDYES turns the
  // same assertion into an exception.
  ui.Answer(Platform::IDNO);
  EXPECT_EQ(s.FindFirstOf(u'#', u'#', -1), 1);
  ui.Answer(Platform::IDYES);
  EXPECT_THROW(s.FindFirstOf(u'#', u'#', -1), UTL::XAssert);
  ASSERT_EQ(ui.boxes.size(), 2u);
  // Pos counts from 1, so 0 means not found, unlike the -1 of FindFirstOf.
  EXPECT_NE(ui.boxes[0].text.Pos(u"UTL_STR_UtilitiesW"), 0);
}

}  // namespace
