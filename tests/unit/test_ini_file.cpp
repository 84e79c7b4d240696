// The ini classes: value encodings, list and bulk operations, the bracket
// convention of the thin reader, and reported write failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <memory>

#include "BTL_IDS.h"
#include "BTL_IniFile.h"
#include "Profile.h"
#include "Sandbox.h"
#include "UTL_Assert.h"
#include "UiDriver.h"
#include "WIN_IniFileW.h"

namespace {

// Test files live in the fixture's own sandbox member. File returns the path as a UnicodeString
// because the ini classes take their file name in that form.
class IniFile : public ::testing::Test {
 protected:
  UnicodeString File(const std::string& name, const std::string& content) {
    box.WriteFile(name, content);
    return UnicodeString::FromUtf8(box.Path(name));
  }
  TH::Sandbox box;
};

TEST_F(IniFile, EncodingTable) {
  // The section name given here is the current one, so the reads below pass only a key. In the
  // last entry the hex escape ends at the x, which is no hex digit; a letter from a to f in its
  // place would become part of the escape.
  BTL::CWIN_IniFile ini(File("enc.ini",
                             "[V]\n"
                             "b1=1\nb0=0\nb7=7\nbyes=yes\n"
                             "inf=+oo\nninf=-oo\ncomma=1,5\ndot=1.5\nbadf=x1\n"
                             "hex=1C\nhexbad=zz\n"
                             "text=a\\nb\\\\c\\td\n"
                             "empty=\n"
                             "ch=\xE4x\n"),
                        u"V");
  BTL::AIniImp& v = *ini.Imp();
  EXPECT_TRUE(v.ReadBool(u"b1", false));
  EXPECT_FALSE(v.ReadBool(u"b0", true));
  EXPECT_TRUE(v.ReadBool(u"b7", false));
  // Text that is no number yields the default, so the same key is read with both defaults: a fixed
  // result for "yes" would fail one of the two lines. A nonzero number such as 7 counts as true.
  EXPECT_TRUE(v.ReadBool(u"byes", true));
  EXPECT_FALSE(v.ReadBool(u"byes", false));
  EXPECT_FALSE(v.ReadBool(u"absent", false));

  // Both spellings, 1,5 and 1.5, must read as 1.5 whichever separator is set. The guard comes
  // before the change so that the setting does not leak into other tests.
  for (char16_t sep : {u'.', u','}) {
    System::Sysutils::FormatSettingsGuard fs;
    System::Sysutils::FormatSettings().DecimalSeparator = sep;
    // The infinity spellings map to the largest finite doubles, not to IEEE infinities.
    EXPECT_EQ(v.ReadFloat(u"inf", 0), DBL_MAX);
    EXPECT_EQ(v.ReadFloat(u"ninf", 0), -DBL_MAX);
    EXPECT_EQ(v.ReadFloat(u"comma", 0), 1.5);
    EXPECT_EQ(v.ReadFloat(u"dot", 0), 1.5);
    EXPECT_EQ(v.ReadFloat(u"badf", 2.5), 2.5);
  }

  // 1C is 1 * 16 + 12 = 28. The default of -1 is returned just for text that does not parse; an
  // absent key gives 0 in spite of it.
  EXPECT_EQ(ini.ReadHexInteger("hex", -1), 28);
  EXPECT_EQ(ini.ReadHexInteger("absent", -1), 0);
  EXPECT_EQ(ini.ReadHexInteger("hexbad", -1), -1);
  // The file holds backslash sequences, not control characters. ReadText turns them into a line
  // feed, a single backslash and a tab.
  EXPECT_EQ(ini.ReadText(u"text", u""), u"a\nb\\c\td");
  // A key with nothing after the equals sign falls back to the default as an integer, but as a
  // string it counts as present and gives the empty text. ReadChar below follows the string rule
  // and returns the null character.
  EXPECT_EQ(ini.ReadInteger("empty", 5), 5);
  EXPECT_EQ(ini.ReadString("empty", "dflt"), u"");
  EXPECT_EQ(v.ReadChar(u"ch", 'z'), '\xE4');
  EXPECT_EQ(v.ReadChar(u"empty", 'z'), '\0');
  EXPECT_EQ(v.ReadChar(u"absent", 'z'), 'z');
  EXPECT_EQ(v.ReadWideChar(u"absent", u'ß'), u'ß');
}

TEST_F(IniFile, WritesRoundTrip) {
  BTL::CWIN_IniFile ini(File("w.ini", ""), u"W");
  BTL::AIniImp& v = *ini.Imp();
  v.WriteBool(u"flag", true);
  v.WriteFloat(u"f", 0.1);
  // The number needs more than 32 bits, so a narrowing anywhere on the way out or back would show.
  v.WriteInt64(u"big", 1234567890123LL);
  v.WriteWideChar(u"w", u'Ω');
  EXPECT_EQ(v.ReadString(u"flag", u""), u"1");
  EXPECT_EQ(v.ReadFloat(u"f", 0), 0.1);
  EXPECT_EQ(v.ReadInt64(u"big", 0), 1234567890123LL);
  EXPECT_EQ(v.ReadWideChar(u"w", u'x'), u'Ω');
  EXPECT_TRUE(v.DeleteKey(u"flag"));
  EXPECT_FALSE(v.ValueExists(u"flag"));
}

// Doubles whose 15 significant digits would round past the largest double are
// written with the 17 that read back; the others keep their 15.
TEST_F(IniFile, TheLargestDoublesReadBack) {
  BTL::CWIN_IniFile ini(File("d.ini", ""), u"D");
  BTL::AIniImp& v = *ini.Imp();
  // Rounded to 15 digits, DBL_MAX would become 1.79769313486232E308, which is above the range and
  // could not be read again. The last row rounds down instead, so it keeps 15 digits and reads
  // back slightly smaller than it was written; hence the separate column for the value read.
  const struct {
    double value;
    const char16_t* text;
    double read;
  } cases[] = {
      {DBL_MAX, u"1.7976931348623157E308", DBL_MAX},
      {-DBL_MAX, u"-1.7976931348623157E308", -DBL_MAX},
      {1.7976931348623151e308, u"1.7976931348623151E308", 1.7976931348623151e308},
      {1.797693134862315e308, u"1.79769313486231E308", 1.79769313486231e308},
  };
  for (char16_t sep : {u'.', u','}) {
    System::Sysutils::FormatSettingsGuard fs;
    System::Sysutils::FormatSettings().DecimalSeparator = sep;
    for (const auto& c : cases) {
      SCOPED_TRACE(UnicodeString(c.text).ToUtf8());
      v.WriteFloat(u"d", c.value);
      UnicodeString text = c.text;
      // The expected text is spelled with a point. WriteFloat uses the separator set at that
      // moment, so the point is swapped before comparing.
      text[text.Pos(u'.')] = sep;
      EXPECT_EQ(v.ReadString(u"d", u""), text);
      EXPECT_EQ(v.ReadFloat(u"d", 0), c.read);
    }
  }
}

TEST_F(IniFile, SectionsAndBulkOperations) {
  BTL::CWIN_IniFile ini(File("s.ini", "[Port]\nport=1\nempty=\n[Header only]\n[X]\na=1\n"),
                        u"X");
  BTL::AIniImp& v = *ini.Imp();
  // A key counts as existing when it has a value, and a section when it has a key: the empty entry
  // and the bare header both report false. Names match without regard to case.
  EXPECT_FALSE(v.ValueExists(u"Port", u"empty"));
  EXPECT_TRUE(v.ValueExists(u"Port", u"PORT"));
  EXPECT_FALSE(v.SectionExists(u"Header only"));
  EXPECT_TRUE(v.SectionExists(u"port"));

  // The list returned is a temporary that lives until the end of the calling statement, so the
  // callee may read it but must not keep a reference to it.
  auto list = [](const char16_t* text) {
    auto l = std::make_unique<Classes::TStringList>();
    l->SetText(text);
    return l;
  };
  // Blanks around names and values are trimmed. " Port = 3 " meets the existing port and leaves
  // its 1 alone, Baud is added, and the line without a separator is skipped.
  v.AddMissingValues(u"Port", *list(u" Port = 3 \nBaud = 9600\nno separator"));
  v.AddMissingValues(u"Fresh", *list(u" Port = 3 "));
  EXPECT_EQ(v.GetSection(), u"X");  // the current section is restored
  Classes::TStringList keys, values;
  v.ReadKeysAndValues(u"Port", keys, values);
  // The empty key is listed here although ValueExists denies it, which keeps keys and values
  // aligned by index.
  EXPECT_EQ(keys.Text(), u"port\r\nempty\r\nBaud\r\n");
  EXPECT_EQ(values.Text(), u"1\r\n\r\n9600\r\n");
  // The list still holds three values from the call above; the read replaces them instead of
  // appending.
  v.ReadSectionValues(u"Fresh", values);
  EXPECT_EQ(values.Text(), u"Port=3\r\n");

  // In contrast to AddMissingValues, this overwrites: port goes from 1 to 7 and stays first.
  v.WriteSectionValues(u"Port", *list(u"port=7"));
  v.ReadValues(u"Port", values);
  EXPECT_EQ(values.Strings(0), u"7");

  v.EraseAllSections();
  Classes::TStringList sections;
  v.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
}

TEST_F(IniFile, FailedWriteRaisesTheLibraryText) {
  const UnicodeString name = UnicodeString::FromUtf8(box.Path("missing/folder/x.ini"));
  BTL::CWIN_IniFile ini(name, u"S");
  try {
    // Opening a file in a folder that does not exist raises nothing; the failure surfaces at the
    // first write. A catch block is used because the message itself is compared.
    ini.Imp()->WriteString(u"k", u"v");
    FAIL() << "no exception";
  } catch (const System::Exception& e) {
    EXPECT_EQ(e.Message, u"Die Einstellungsdatei\n'" + name + u"'\nkann nicht geschrieben werden.");
  }
  const UnicodeString readOnly = File("ro.ini", "[S]\nk=1\n");
  ::chmod(box.Path("ro.ini").c_str(), 0444);
  BTL::CWIN_IniFile ro(readOnly, u"S");
  EXPECT_TRUE(ro.Imp()->IsReadOnly());
  try {
    ro.Imp()->EraseSection(u"S");
    FAIL() << "no exception";
  } catch (const BTL::EIniWriteError& e) {
    EXPECT_EQ(e.Reason, u"Permission denied");
  }
}

// A write batch holds back what is written through its object: a batch opened
// inside it holds the writes until it ends, and writes through another object
// on the file are stored at once.
TEST_F(IniFile, AWriteBatchHoldsWhatItsObjectWrites) {
  const UnicodeString name = File("held.ini", "[S]\nk=1\n");
  BTL::CWIN_IniFile ini(name, u"S"), other(name, u"S");
  {
    BTL::CWIN_IniFileImp::CWriteBatch outer(*ini.WinImp());
    ini.Imp()->WriteString(u"a", u"outer");
    {
      BTL::CWIN_IniFileImp::CWriteBatch inner(*ini.WinImp());
      // The inner batch ends without Commit, so this write is discarded, while those of the outer
      // batch stay pending.
      ini.Imp()->WriteString(u"b", u"inner, dropped");
    }
    ini.Imp()->WriteString(u"c", u"outer again");
    other.Imp()->WriteString(u"d", u"other");
    // These reads go to the file by its name and not through either object, so they show what is
    // really stored: d is there, a is still held.
    EXPECT_EQ(Platform::GetProfileString(name, u"S", u"d", u""), u"other");
    EXPECT_EQ(Platform::GetProfileString(name, u"S", u"a", u"none"), u"none");
    outer.Commit();
  }
  Classes::TStringList keys;
  ini.Imp()->ReadSection(u"S", keys);
  // The order records when each key reached the file: k from the start, d at once through the
  // other object, then a and c with the commit. The dropped b is missing.
  EXPECT_EQ(keys.Text(), u"k\r\nd\r\na\r\nc\r\n");
}

TEST_F(IniFile, ThinReaderBrackets) {
  WIN::CIniFileW ini;
  ini.Open(u"S", File("b.ini", "[S]\nlist=[10,20]\nlone=[\nopen=[a\nempty=\n"));
  // Brackets are removed just when both are there, so a lone or unclosed one stays part of the
  // value. An empty value is reported as not found, like an absent key.
  struct {
    const char16_t* key;
    const char16_t* expected;
    bool found;
  } cases[] = {{u"list", u"10,20", true},
               {u"lone", u"[", true},
               {u"open", u"[a", true},
               {u"empty", u"", false},
               {u"absent", u"", false}};
  for (const auto& c : cases) {
    UnicodeString out;
    EXPECT_EQ(ini.ReadUnbracketed(c.key, out, u""), c.found) << UnicodeString(c.key).ToUtf8();
    EXPECT_EQ(out, c.expected) << UnicodeString(c.key).ToUtf8();
  }
  ini.WriteBracketed(u"w", u"1,2");
  ini.WriteInteger(u"n", 42);
  EXPECT_EQ(ini.ReadString(u"w", u""), u"1,2");
  EXPECT_EQ(ini.ReadInteger(u"n", 0), 42);

  // The empty file name is the system profile.
  ini.Open(u"Sys", u"");
  ini.WriteString(u"k", u"v");
  EXPECT_EQ(Platform::GetProfileString(UnicodeString::FromUtf8(box.Path("Windows/win.ini")),
                                       u"Sys", u"k", u""),
            u"v");
}

TEST_F(IniFile, ThinReaderChecksItsInput) {
  // The scripted answer has to be queued before the failing Open, whose assertion asks the user.
  // The guard is declared after ui and is therefore destroyed before it.
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  WIN::CIniFileW ini;
  ui.Answer(Platform::IDYES);
  EXPECT_THROW(ini.Open(u"S", u"/tmp/noextension"), UTL::XAssert);

  // The name has an extension, so Open accepts it; the missing folder is noticed by the write.
  ini.Open(u"S", UnicodeString::FromUtf8(box.Path("missing/x.ini")));
  EXPECT_THROW(ini.WriteString(u"k", u"v"), WIN::XLastError);
}

}  // namespace
