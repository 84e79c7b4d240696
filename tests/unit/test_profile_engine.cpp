// The profile engine: Windows profile semantics over files on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "LastError.h"
#include "Profile.h"
#include "Sandbox.h"

namespace {

using Platform::GetProfileInt;
using Platform::GetProfileString;

class ProfileEngine : public ::testing::Test {
 protected:
  UnicodeString Write(const std::string& name, const std::string& content) {
    box.WriteFile(name, content);
    return UnicodeString::FromUtf8(box.Path(name));
  }
  std::string Read(const UnicodeString& file) {
    std::ifstream in(file.ToUtf8(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TH::Sandbox box;
};

TEST_F(ProfileEngine, ReadsWithWindowsRules) {
  const UnicodeString f = Write("a.ini",
                                "top=outside any section\r\n"
                                "[Main]\r\n"
                                "  Name  =  Value with blanks  \r\n"
                                "name=second, ignored\r\n"
                                "; Comment=not a key\r\n"
                                "Quoted=\"  kept blanks \"\r\n"
                                "Empty=\r\n"
                                "[ Other ]\n"
                                "x=1\n"
                                "[MAIN]\n"
                                "Late=in a second section of the same name\n");
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {u"main", u"NAME", u"Value with blanks"},
      {u"Main", u"Quoted", u"  kept blanks "},
      {u"Main", u"Empty", u""},
      {u"Main", u"; Comment", u"<none>"},
      {u"Other", u"x", u"1"},
      {u"Main", u"Late", u"<none>"},
      {u"", u"top", u"<none>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetProfileString(f, c.section, c.key, u"<none>").ToUtf8(),
              UnicodeString(c.expected).ToUtf8())
        << UnicodeString(c.key).ToUtf8();
  const auto sections = Platform::GetProfileSectionNames(f);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0], u"Main");
  EXPECT_EQ(sections[1], u"Other");
  const auto keys = Platform::GetProfileKeyNames(f, u"MAIN");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], u"Name");
  EXPECT_EQ(keys[3], u"Empty");
  // A buffer of n characters holds n - 1 of them.
  EXPECT_EQ(GetProfileString(f, u"Main", u"Name", u"", 6), u"Value");
}

TEST_F(ProfileEngine, IntegerReaderTakesTheLeadingNumber) {
  const UnicodeString f = Write("i.ini", "[S]\na=12abc\nb=abc\nc= -7\nd=0x1F\ne=\n");
  EXPECT_EQ(GetProfileInt(f, u"S", u"a", 99), 12);
  EXPECT_EQ(GetProfileInt(f, u"S", u"b", 99), 0);
  EXPECT_EQ(GetProfileInt(f, u"S", u"c", 99), -7);
  EXPECT_EQ(GetProfileInt(f, u"S", u"d", 99), 31);
  EXPECT_EQ(GetProfileInt(f, u"S", u"e", 99), 99);
  EXPECT_EQ(GetProfileInt(f, u"S", u"absent", 99), 99);
}

TEST_F(ProfileEngine, WritesKeepTheRestOfTheFile) {
  const UnicodeString f = Write("w.ini", "; settings\r\n[A]\r\nk=1\r\n\r\n[B]\r\nz=9\r\n");
  ASSERT_TRUE(Platform::WriteProfileString(f, u"a", u"K", u"2"));
  ASSERT_TRUE(Platform::WriteProfileString(f, u"A", u"new", u"3"));
  ASSERT_TRUE(Platform::WriteProfileString(f, u"C", u"c", u"4"));
  ASSERT_TRUE(Platform::DeleteProfileKey(f, u"B", u"z"));
  ASSERT_TRUE(Platform::DeleteProfileKey(f, u"B", u"absent"));
  EXPECT_EQ(Read(f), "; settings\r\n[A]\r\nk=2\r\nnew=3\r\n\r\n[B]\r\n\r\n[C]\r\nc=4\r\n");
  ASSERT_TRUE(Platform::EraseProfileSection(f, u"b"));
  EXPECT_EQ(Read(f), "; settings\r\n[A]\r\nk=2\r\nnew=3\r\n\r\n[C]\r\nc=4\r\n");
}

TEST_F(ProfileEngine, AValueInQuotesReadsBackAsWritten) {
  const UnicodeString f = Write("q.ini", "[S]\r\nold='kept as it was read'\r\n");
  for (const char16_t* value :
       {u"''", u"\"\"", u"'a'", u"\"a b\"", u"\"'x'\"", u"'", u"'a\"", u"a'"}) {
    ASSERT_TRUE(Platform::WriteProfileString(f, u"S", u"k", value));
    EXPECT_EQ(GetProfileString(f, u"S", u"k", u"<none>").ToUtf8(), UnicodeString(value).ToUtf8());
    Platform::FlushProfile(f);  // and from the file itself
    EXPECT_EQ(GetProfileString(f, u"S", u"k", u"<none>").ToUtf8(), UnicodeString(value).ToUtf8());
  }
  // Reading keeps its rule: one pair of enclosing quotes is not part of the value.
  EXPECT_EQ(GetProfileString(f, u"S", u"old", u""), u"kept as it was read");
}

TEST_F(ProfileEngine, ParsesOnceAndAgainOnlyAfterAChange) {
  const UnicodeString f = Write("c.ini", "[S]\nk=1\n");
  GetProfileString(f, u"S", u"k", u"");
  const unsigned parsed = Platform::ProfileParseCount();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(GetProfileString(f, u"S", u"k", u""), u"1");
  EXPECT_EQ(Platform::ProfileParseCount(), parsed);
  ASSERT_TRUE(Platform::WriteProfileString(f, u"S", u"k", u"2"));
  EXPECT_EQ(GetProfileString(f, u"S", u"k", u""), u"2");
  EXPECT_EQ(Platform::ProfileParseCount(), parsed);  // our own write updates the copy
  Write("c.ini", "[S]\nk=changed on disk, longer\n");
  EXPECT_EQ(GetProfileString(f, u"S", u"k", u""), u"changed on disk, longer");
}

TEST_F(ProfileEngine, FailedWritesReportTheLastError) {
  const UnicodeString f = Write("ro.ini", "[S]\nk=1\n");
  ::chmod(box.Path("ro.ini").c_str(), 0444);
  EXPECT_FALSE(Platform::WriteProfileString(f, u"S", u"k", u"2"));
  EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(f), "[S]\nk=1\n");
  if (::geteuid() != 0) {
    // A file that cannot be read is never replaced by what little is known of it.
    const UnicodeString wo = Write("wo.ini", "[S]\nkeep=me\n");
    ::chmod(box.Path("wo.ini").c_str(), 0200);
    EXPECT_FALSE(Platform::WriteProfileString(wo, u"S", u"k", u"2"));
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_ACCESS_DENIED);
    ::chmod(box.Path("wo.ini").c_str(), 0600);
    EXPECT_EQ(Read(wo), "[S]\nkeep=me\n");
  }
  // Nothing can add lines, sections or keys to the file.
  const UnicodeString f2 = Write("inj.ini", "[S]\nk=1\n");
  for (auto [section, key, value] : {std::tuple{u"S", u"k", u"1\n[Other]\nx=2"},
                                     std::tuple{u"S]x", u"k", u"1"},
                                     std::tuple{u"S", u"a=b", u"1"},
                                     std::tuple{u"S", u"[T]", u"1"}}) {
    EXPECT_FALSE(Platform::WriteProfileString(f2, section, key, value));
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(Read(f2), "[S]\nk=1\n");

  const UnicodeString missing = UnicodeString::FromUtf8(box.Path("no/such/folder/x.ini"));
  EXPECT_FALSE(Platform::WriteProfileString(missing, u"S", u"k", u"2"));
  EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_PATH_NOT_FOUND);
}

TEST_F(ProfileEngine, EncodingsAndTheSystemProfile) {
  const UnicodeString ansi = Write("ansi.ini", "[S]\nk=Gr\xFC\xDF" "e\n");
  EXPECT_EQ(GetProfileString(ansi, u"S", u"k", u""), u"Grüße");
  const UnicodeString utf8 = Write("utf8.ini", "\xEF\xBB\xBF[S]\nk=Grüße €\n");
  EXPECT_EQ(GetProfileString(utf8, u"S", u"k", u""), u"Grüße €");
  const UnicodeString plainUtf8 = Write("plain.ini", "[S]\nk=Grüße\n");
  EXPECT_EQ(GetProfileString(plainUtf8, u"S", u"k", u""), u"Grüße");
  ASSERT_TRUE(Platform::WriteProfileString(plainUtf8, u"S", u"n", u"ä"));
  EXPECT_EQ(Read(plainUtf8), "[S]\nk=Grüße\nn=ä\n");
  // A character Windows-1252 cannot hold turns the file into UTF-8.
  ASSERT_TRUE(Platform::WriteProfileString(ansi, u"S", u"k", u"Ω"));
  Platform::FlushProfile(ansi);
  EXPECT_EQ(GetProfileString(ansi, u"S", u"k", u""), u"Ω");
  // The empty name is "win.ini" in the Windows folder; bare names live there too.
  ASSERT_TRUE(Platform::WriteProfileString(u"", u"Sys", u"k", u"v"));
  EXPECT_EQ(Read(UnicodeString::FromUtf8(box.Path("Windows/win.ini"))), "[Sys]\r\nk=v\r\n");
  EXPECT_EQ(GetProfileString(u"win.ini", u"Sys", u"k", u""), u"v");
}

}  // namespace

namespace {

// A value reads back exactly as written, also where its Windows-1252 bytes
// would pass for UTF-8.
TEST_F(ProfileEngine, ValueReadsBackAsWritten) {
  for (const char* utf8 : {"Ã©", "Ã¼ber", "é", "plain"}) {
    const UnicodeString f = UnicodeString::FromUtf8(box.Path(std::string("rt-") + utf8 + ".ini"));
    const UnicodeString value = UnicodeString::FromUtf8(utf8);
    ASSERT_TRUE(Platform::WriteProfileString(f, u"S", u"K", value));
    Platform::FlushProfile(f);
    EXPECT_EQ(GetProfileString(f, u"S", u"K", u"").ToUtf8(), utf8);
  }
}

// Bytes that are not strictly UTF-8 make the file Windows-1252; a write of
// another key leaves those lines byte for byte.
TEST_F(ProfileEngine, LinesNotWrittenStayByteIdentical) {
  for (const std::string odd : {std::string("\xE0\x80\x80"), std::string("\xED\xA0\x80"),
                                std::string("\xF5\x80\x80\x80"), std::string("\xC3\xA9 \xC0\xAF")}) {
    const std::string before = "[S]\r\nA=" + odd + "\r\n";
    const UnicodeString f = Write("odd.ini", before);
    ASSERT_TRUE(Platform::WriteProfileString(f, u"S", u"B", u"x"));
    EXPECT_EQ(Read(f), before + "B=x\r\n");
  }
  // Mixed line ends stay as they were; a changed line keeps its own, a new
  // line takes the usual one of the file.
  const UnicodeString mixed = Write("mixed.ini", "[A]\nx=1\r\n;c\r\r\n[B]\ny=2\n");
  ASSERT_TRUE(Platform::WriteProfileString(mixed, u"A", u"x", u"3"));
  ASSERT_TRUE(Platform::WriteProfileString(mixed, u"B", u"z", u"4"));
  EXPECT_EQ(Read(mixed), "[A]\nx=3\r\n;c\r\r\n[B]\ny=2\nz=4\r\n");
}

// Writes held back in a batch reach the disk in one store, only when they
// change the file; reads see the disk until then.
TEST_F(ProfileEngine, ABatchStoresTheFileOnceWhenItChanged) {
  const UnicodeString f = Write("batch.ini", "[S]\nk=1\n");
  const UnicodeString fresh = UnicodeString::FromUtf8(box.Path("fresh.ini"));
  const unsigned stores = Platform::ProfileStoreCount();
  auto write = [](Platform::ProfileWriteBatch& batch, int keys, const char16_t* value) {
    for (int i = 0; i < keys; ++i)
      ASSERT_TRUE(batch.WriteString(u"S", u"k" + UnicodeString(std::to_string(i).c_str()), value));
  };
  {
    Platform::ProfileWriteBatch batch(f), other(fresh);
    write(batch, 20, u"v");
    write(other, 3, u"w");
    EXPECT_EQ(GetProfileString(f, u"S", u"k7", u"none"), u"none");
    EXPECT_EQ(Read(f), "[S]\nk=1\n");
    EXPECT_EQ(Platform::ProfileStoreCount(), stores);
    EXPECT_TRUE(batch.Commit());
    EXPECT_TRUE(other.Commit());
    EXPECT_EQ(GetProfileString(f, u"S", u"k7", u"none"), u"v");
  }
  EXPECT_EQ(Platform::ProfileStoreCount(), stores + 2);
  EXPECT_EQ(Read(fresh), "[S]\r\nk0=w\r\nk1=w\r\nk2=w\r\n");
  const std::string written = Read(f);
  EXPECT_NE(written.find("k19=v\n"), std::string::npos);
  // The same values again, in a batch or not, leave the file as it is.
  {
    Platform::ProfileWriteBatch batch(f);
    write(batch, 20, u"v");
    EXPECT_TRUE(batch.Commit());
  }
  ASSERT_TRUE(Platform::WriteProfileString(f, u"S", u"k", u"1"));
  EXPECT_EQ(Platform::ProfileStoreCount(), stores + 2);
  EXPECT_EQ(Read(f), written);
  // Forgetting the kept copies does not forget the writes a batch holds back.
  {
    Platform::ProfileWriteBatch batch(f);
    write(batch, 1, u"held");
    Platform::FlushProfile(UnicodeString());
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_NE(Read(f).find("k0=held\n"), std::string::npos);
}

// A batch that ends without its commit, or whose store fails, leaves the
// disk as it was.
TEST_F(ProfileEngine, ABatchNotStoredLeavesTheFileAsItWas) {
  const UnicodeString f = Write("drop.ini", "[S]\nk=1\n");
  {
    Platform::ProfileWriteBatch batch(f);
    ASSERT_TRUE(batch.WriteString(u"S", u"k", u"2"));
    ASSERT_TRUE(batch.WriteString(u"T", u"new", u"3"));
  }
  EXPECT_EQ(Read(f), "[S]\nk=1\n");
  EXPECT_EQ(GetProfileString(f, u"S", u"k", u""), u"1");
  EXPECT_EQ(GetProfileString(f, u"T", u"new", u"none"), u"none");

  ::chmod(box.Path("drop.ini").c_str(), 0444);
  {
    Platform::ProfileWriteBatch batch(f);
    ASSERT_TRUE(batch.WriteString(u"S", u"k", u"2"));
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(Platform::LastErrorReason(), u"Permission denied");
  }
  EXPECT_EQ(Read(f), "[S]\nk=1\n");
  EXPECT_EQ(GetProfileString(f, u"S", u"k", u""), u"1");
}

// Each batch stores or drops only its own changes, whichever file name it was
// given for the file: one inside another stores at its own commit, a write
// made meanwhile outside any batch is on disk at once and stays.
TEST_F(ProfileEngine, ABatchStoresOrDropsOnlyItsOwnChanges) {
  const struct {
    const char* what;
    bool innerBatch;    // the other change: in a batch inside the outer one, or outside any
    bool innerCommits;  // that batch is committed
    bool outerCommits;
    const char* file;   // afterwards
  } rows[] = {
      {"an inner batch committed, the outer dropped", true, true, false, "[S]\nk=1\ninner=2\n"},
      {"an inner batch dropped, the outer committed", true, false, true, "[S]\nk=1\nouter=1\n"},
      {"a write outside a batch that is dropped", false, false, false, "[S]\nk=1\ninner=2\n"},
      {"a write outside a batch that is committed", false, false, true, "[S]\nk=1\ninner=2\nouter=1\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const UnicodeString one = Write("own.ini", "[S]\nk=1\n");
    const UnicodeString other = UnicodeString::FromUtf8(box.Path("./own.ini"));
    {
      Platform::ProfileWriteBatch outer(one);
      ASSERT_TRUE(outer.WriteString(u"S", u"outer", u"1"));
      if (row.innerBatch) {
        Platform::ProfileWriteBatch inner(other);
        ASSERT_TRUE(inner.WriteString(u"S", u"inner", u"2"));
        if (row.innerCommits) {
          EXPECT_TRUE(inner.Commit());
        }
      } else {
        ASSERT_TRUE(Platform::WriteProfileString(other, u"S", u"inner", u"2"));
      }
      if (row.outerCommits) {
        EXPECT_TRUE(outer.Commit());
      }
    }
    EXPECT_EQ(Read(one), row.file);
  }
}

}  // namespace
