// The run-time's reference-counted strings and the system code page.
#include <gtest/gtest.h>

#include "UString.h"

namespace {

// Copying raises the count of the shared buffer to 2. Writing through b gives b a buffer of its
// own, so a keeps its text and is the sole owner again.
TEST(UString, EmptyIsANullHandleAndCopiesShareTheBuffer) {
  UnicodeString empty;
  EXPECT_EQ(empty.data(), nullptr);
  // Even without a buffer c_str() must point to a terminator. The cast works because the first
  // byte of a zero char16_t is itself zero.
  EXPECT_STREQ(reinterpret_cast<const char*>(empty.c_str()), "");
  UnicodeString a(u"Prüfung");
  UnicodeString b = a;
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a.RefCount(), 2);
  b[1] = u'B';  // writing makes the buffer unique
  EXPECT_NE(a.data(), b.data());
  EXPECT_EQ(a, u"Prüfung");
  EXPECT_EQ(b, u"Brüfung");
  EXPECT_EQ(a.RefCount(), 1);
  UnicodeString c(u"");
  EXPECT_EQ(c.data(), nullptr);
}

// Positions count from 1, and the part of a range before the text is lost, not shifted: start -3
// with count 5 covers -3 to 1, so only "a" remains.
TEST(UString, OneBasedOperationsClipAtTheEdges) {
  const UnicodeString s(u"abcdef");
  struct Case {
    int index, count;
    const char16_t* expected;
  } cases[] = {{1, 3, u"abc"}, {4, 99, u"def"}, {0, 2, u"a"}, {-3, 5, u"a"},
               {7, 1, u""},    {3, 0, u""},     {6, 1, u"f"}};
  for (const Case& c : cases)
    EXPECT_EQ(s.SubString(c.index, c.count), c.expected) << c.index << "," << c.count;
  EXPECT_EQ(s.Pos(u"cd"), 3);
  EXPECT_EQ(s.Pos(u"x"), 0);
  EXPECT_EQ(UnicodeString(u"a/b/c").LastDelimiter(u"/"), 4);
  UnicodeString d = s;
  d.Delete(2, 2);
  EXPECT_EQ(d, u"adef");
  d.Insert(u"XY", 2);
  EXPECT_EQ(d, u"aXYdef");
  EXPECT_EQ(s, u"abcdef");
  EXPECT_EQ(UnicodeString(u" \t x y \n").Trim(), u"x y");
}

TEST(UString, Windows1252RoundTripsAndMarksUnmappableCharacters) {
  // In Windows-1252 0x80 is the euro sign and 0x96 the en dash. 0x81 has no character there and
  // becomes U+0081, which lets it survive the way back.
  const char ansi[] = "\x80 \xE4\xF6\xFC\xDF \x96 \x81";
  const UnicodeString wide(ansi);
  EXPECT_EQ(wide, u"€ äöüß – \x0081");
  EXPECT_EQ(AnsiString(wide), AnsiString(ansi));
  EXPECT_EQ(AnsiString(UnicodeString(u"Ω漢")), AnsiString("??"));
}

TEST(UString, Utf8ConversionsKeepEveryCharacter) {
  // The last character lies outside the 16-bit range: two units in UTF-16, four bytes in UTF-8.
  const UnicodeString s(u"Prüfgerät € 𝄞");
  EXPECT_EQ(s.ToUtf8(), "Prüfgerät € 𝄞");
  EXPECT_EQ(UnicodeString::FromUtf8("Prüfgerät € 𝄞"), s);
  // Broken input becomes replacement characters, never a read past the end.
  EXPECT_EQ(UnicodeString::FromUtf8("a\xC3"), u"a\xFFFD");
  // The literal is split because "b" would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(UnicodeString::FromUtf8("\xFF" "b"), u"\xFFFD" "b");
}

TEST(UString, ConcatenationAndComparison) {
  UnicodeString s = UnicodeString("COM") + u" " + UnicodeString(u"3");
  EXPECT_EQ(s, u"COM 3");
  EXPECT_TRUE(UnicodeString(u"a") < UnicodeString(u"b"));
  EXPECT_EQ(UnicodeString(u"abc").UpperCase(), u"ABC");
  EXPECT_EQ(UnicodeString(u"ÄÖÜ").LowerCase(), u"äöü");
  AnsiString a("PLR8 0101001");
  EXPECT_EQ(a.Length(), 12);
  EXPECT_EQ(a.SubString(6, 2), AnsiString("01"));
}

}  // namespace
