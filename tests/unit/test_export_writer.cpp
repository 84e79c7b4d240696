// The export file writer: both layouts against golden texts, the version
// stamp, the date, escaping and the line end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "AddInFixture.h"
#include "ExportTestSupport.h"
#include "FileReplacementRows.h"
#include "Sandbox.h"
#include "UiDriver.h"
#include "VARD_Xml_Export.h"
#include "VARD_i18n.h"

namespace {

using namespace exporttest;
using VARD::CXml_Export;

// Writes record sets through CXml_Export::WriteFile into a sandbox folder and compares the
// resulting text, return code and message shown with fixed expectations. The fixture's Write picks
// the layout by its format number and reads the target back, so a failed export yields whatever
// stood there before. The failure tests build on this: they note the old text, the folder's names
// and the count of messages, provoke the failure, then compare. Dates are masked before a golden
// text is compared, as they differ from run to run. The stamp tests at the end need no file and
// call the static helpers for version, date and names directly.
class ExportWriter : public AddInFixture {
 protected:
  // Writes the records in the export format; the file's text ("" when none).
  std::string Write(const VARD::CDatabaseObject& db, int format,
                    const UnicodeString& firmware = UnicodeString(), int* result = nullptr) {
    VARD::CIniFile settings;
    // The format goes into the settings handed to WriteFile and into the writer's own settings
    // alike, so that the two cannot disagree about the layout.
    settings.FWVersionForExport = static_cast<std::int16_t>(format);
    CXml_Export writer;
    writer.writerSettings.FWVersionForExport = static_cast<std::int16_t>(format);
    const std::string path = box.Path("out.hrd");
    const int r = writer.WriteFile(db, UnicodeString::FromUtf8(path), nullptr, settings, firmware);
    if (result) *result = r;
    // Reads the target whatever the result was: after a failed export over an existing file this
    // returns the earlier text, which the failure tests compare.
    return ReadAll(path);
  }
  // The names in the folder of the file.
  std::set<std::string> Entries() const {
    // Only the names directly in the folder are taken, not those in subfolders. A working file
    // left beside the target would show up as an extra name, and the set makes the comparison
    // independent of the order of listing.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(box.Root())) names.insert(e.path().filename());
    return names;
  }
  TH::Sandbox box;
  Platform::ScriptedUi ui;
  // Declared after ui because it refers to it: members are destroyed in reverse order, so the
  // guard goes while ui still exists.
  Platform::UiGuard guard{ui};
};

// The "*" matches a date after MaskDate, and "%V" is the place that Head fills with the version.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<VARDOLIN date=\"*\" version=\"%V\" "
    "xmlns=\"http://www.vardolin-prueftechnik.de/Vardolin-Database-xml\" "
    "xmlns:cm=\"http://www.vardolin-prueftechnik.de/Common-Measure-xml\" "
    "xmlns:sl=\"http://www.vardolin-prueftechnik.de/Vardolin-Language-xml\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n\n";

// Exactly one "%V" is replaced, its two characters giving way to the version: Head("01.04.02")
// yields version="01.04.02". The placeholder must stay in kHead, since replace throws when find
// returns npos.
std::string Head(const std::string& version) {
  std::string h = kHead;
  return h.replace(h.find("%V"), 2, version);
}

// Format 0 stamps 00.00.00 although the firmware is 03.03.01. A device goes into the deepest
// parent it has: INV-1 into the room, INV-3 straight under the customer, INV-4, which has neither,
// under DATABASE. In attribute values "<", "&" and the quote are escaped while ">" stays as it is.
TEST_F(ExportWriter, OldLayoutNestsAlongTheParents) {
  VARD::CDatabaseObject db;
  BuildSampleSet(db, false);
  int result = -2;
  EXPECT_EQ(MaskDate(Write(db, 0, u"03.03.01", &result)), Head("00.00.00") + R"(  <DATABASE version="">
    <CUSTOMER city="Stuttgart" country="" fax="" firstname="Erika" guid="" handy="" homepage="" id="K-1" info="Tor &lt;2>" lastname="" mail="" notice="Tor &lt;2>" phone="" street="Hauptstr. 5" txt="Muster &amp; Sohn" zip="70173">
      <PROPERTY area="" city="" country="" id="P-01" notice="Liegenschaft" street="" txt="Werk Süd" zip="">
        <BUILDING area="" city="" country="" electricalutility="" id="B-01" mains="TN-S" mainsfrequency="" mainsvoltage="" meternumber="" meterreading="" notice="" street="" system="" txt="Halle 3" zip="">
          <PLANE area="" city="" country="" id="F-01" notice="" street="" txt="EG" zip="">
            <ROOM areagross="" areanet="" flooringcolor="" flooringidentity="" flooringmanufacturer="" flooringtype="" height="" id="R-01" length="5" notice="" txt="Büro 1" volumegross="" volumenet="" width="">
              <TESTDEVICE costcentre="" department="" guid="" id="INV-1" info="" manufacturer="Hersteller A" serialno="S-1001" txt="Bohrmaschine" type="BM 500"/>
              <TESTDEVICE costcentre="" department="" guid="" id="INV-2" info="" manufacturer="" serialno="" txt="EKG" type=""/>
            </ROOM>
          </PLANE>
        </BUILDING>
      </PROPERTY>
      <TESTDEVICE costcentre="" department="" guid="" id="INV-3" info="&quot;quoted&quot;" manufacturer="" serialno="" txt="Leuchte" type=""/>
    </CUSTOMER>
    <TESTDEVICE costcentre="" department="" guid="" id="INV-4" info="" manufacturer="" serialno="" txt="Kabel" type=""/>
  </DATABASE>

</VARDOLIN>
)");
  EXPECT_EQ(result, 0);
}

// The customer stands apart from the tree here, so a device names it by customerref (INV-1 has
// "K-1") instead of being nested in it. The location called PLANE in the old layout is FLOOR, and
// INV-2 becomes a MEDEVICE with attributes of its own. The property's notice text comes out as
// info.
TEST_F(ExportWriter, NewLayoutListsCustomersBesideTheTree) {
  VARD::CDatabaseObject db;
  BuildSampleSet(db, true);
  EXPECT_EQ(MaskDate(Write(db, 2, u"03.03.01")), Head("01.04.02") + R"(  <CUSTOMERLIST>
    <CUSTOMER city="Stuttgart" guid="" id="K-1" info="Tor &lt;2>" street="Hauptstr. 5" txt="Muster &amp; Sohn" zip="70173"/>
  </CUSTOMERLIST>

  <TREE>
    <PROPERTY guid="" id="P-01" info="Liegenschaft" txt="Werk Süd">
      <BUILDING area="" city="" country="" electricalutility="" guid="" id="B-01" info="" mains="TN-S" mainsfrequency="" mainsvoltage="" meternumber="" meterreading="" notice="" street="" system="" txt="Halle 3" zip="">
        <FLOOR area="" city="" country="" guid="" id="F-01" info="" notice="" street="" txt="EG" zip="">
          <ROOM areagross="" areanet="" flooringcolor="" flooringidentity="" flooringmanufacturer="" flooringtype="" guid="" height="" id="R-01" info="" length="5" notice="" txt="Büro 1" volumegross="" volumenet="" width="">
            <DEVICE costcentre="" customerref="K-1" department="" guid="" id="INV-1" info="" manufacturer="Hersteller A" protection_class="I" retest_interval="12" serialno="S-1001" txt="Bohrmaschine" type="BM 500"/>
            <MEDEVICE ap_count_b="" ap_count_bf="1" ap_count_cf="" costcentre="" customerref="" department="" guid="" id="INV-2" info="" mains_connection="" manufacturer="" protection_class="" retest_interval="" serialno="" txt="EKG" type="" udi=""/>
          </ROOM>
        </FLOOR>
      </BUILDING>
    </PROPERTY>
    <DEVICE costcentre="" customerref="" department="" guid="" id="INV-3" info="&quot;quoted&quot;" manufacturer="" protection_class="" retest_interval="" serialno="" txt="Leuchte" type=""/>
    <DEVICE costcentre="" customerref="" department="" guid="" id="INV-4" info="" manufacturer="" protection_class="" retest_interval="" serialno="" txt="Kabel" type=""/>
  </TREE>

</VARDOLIN>
)");
}

// Containers without content are still written, as self-closing elements. Format 1 uses the same
// layout as format 2, with the version taken from the firmware: 02.01.00 gives 01.03.00.
TEST_F(ExportWriter, EmptySets) {
  VARD::CDatabaseObject db;
  EXPECT_EQ(MaskDate(Write(db, 0)), Head("00.00.00") + "  <DATABASE version=\"\"/>\n\n</VARDOLIN>\n");
  EXPECT_EQ(MaskDate(Write(db, 1, u"02.01.00")),
            Head("01.03.00") + "  <CUSTOMERLIST/>\n\n  <TREE/>\n\n</VARDOLIN>\n");
}

// The two buildings share id and text, so the file cannot tell them apart by these. R2 hangs on
// the second one in memory, yet is expected before the second id="B" in the text. Were R2 not
// written at all, find would return npos, the largest value, and the check would fail too.
TEST_F(ExportWriter, ChildrenOfTwinLocationsGoUnderTheFirst) {
  VARD::CDatabaseObject db;
  auto* a = Add<VARD::CStr_BUILDING>(db, nullptr, "B", "Halle");
  auto* b = Add<VARD::CStr_BUILDING>(db, nullptr, "B", "Halle");
  Add<VARD::CStr_ROOM>(db, a, "R1", "x");
  Add<VARD::CStr_ROOM>(db, b, "R2", "y");
  const std::string t = Write(db, 0);
  const auto first = t.find("id=\"B\"");
  const auto second = t.find("id=\"B\"", first + 1);
  EXPECT_LT(t.find("id=\"R2\""), second);  // both rooms inside the first building
}

// A control character that the file cannot hold: the export fails, names the
// record and the field, writes nothing and changes no record.
TEST_F(ExportWriter, AControlCharacterFailsNamingTheRecordAndField) {
  struct Case {
    const char* name;
    // Runs twice per case, on the set to export and on the one it is compared with, so it must do
    // the same each time. The indexes rely on the order in which BuildSampleSet adds records: 0 is
    // the customer, 4 the room, 5 the device INV-1 and 8 the device INV-4.
    std::function<void(VARD::CDatabaseObject&)> spoil;
    const char* named;
  } cases[] = {
      {"customer name",
       [](VARD::CDatabaseObject& db) { db.records[0]->txt = "Muster\x01"; },
       "Kunde \"K-1\", Feld \"txt\": das Steuerzeichen U+0001"},
      {"room notice",
       [](VARD::CDatabaseObject& db) {
         // The cast is needed to reach notice and is unchecked: record 4 must be a room, or the
         // behaviour is undefined.
         static_cast<VARD::CStr_ROOM*>(db.records[4])->notice = "\x1f";
       },
       "Raum \"R-01\", Feld \"notice\": das Steuerzeichen U+001F"},
      {"device number",
       [](VARD::CDatabaseObject& db) { db.records[5]->id = "INV\x02" "1"; },
       "Gerät \"INV?1\", Feld \"id\": das Steuerzeichen U+0002"},
      // The later record's element stands first in the file (under the
      // customer, before the device without one): the earlier record is told.
      {"two records",
       [](VARD::CDatabaseObject& db) {
         db.records[8]->txt = "Kabel\x04";
         Add<VARD::CStr_TESTEDDEVICE>(db, db.records[0], "INV-5", "Lampe\x05");
       },
       "Gerät \"INV-4\", Feld \"txt\": das Steuerzeichen U+0004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARD::CDatabaseObject good;
    BuildSampleSet(good, false);
    const std::string previous = Write(good, 0);
    // Without an earlier text, the later comparison with previous could not show that the failed
    // export kept the file.
    ASSERT_NE(previous, "");
    VARD::CDatabaseObject db;
    BuildSampleSet(db, false);
    c.spoil(db);
    // The calls pile up over the cases, so the count is taken anew for each one and must grow by
    // exactly one message.
    const auto shownBefore = ui.calls.size();
    const std::set<std::string> entries = Entries();
    int result = 0;
    EXPECT_EQ(Write(db, 0, UnicodeString(), &result), previous);
    EXPECT_EQ(result, 5);  // the XML library's code of an invalid character
    EXPECT_EQ(Entries(), entries);
    ASSERT_EQ(ui.calls.size(), shownBefore + 1);
    const UnicodeString shown = ui.calls.back().text;
    EXPECT_EQ(shown.SubString(1, VARD::GetIDSText(31).Length()), VARD::GetIDSText(31));
    // Pos counts from 1 and gives 0 when nothing is found. In the device number case the control
    // character itself is expected as "?" in the message.
    EXPECT_GT(shown.Pos(UnicodeString::FromUtf8(c.named)), 0) << shown.ToUtf8();
    // A second set, built and spoiled alike but never exported, shows what the records held before
    // the export.
    VARD::CDatabaseObject untouched;
    BuildSampleSet(untouched, false);
    c.spoil(untouched);
    for (std::size_t i = 0; i < db.records.size(); ++i) {
      EXPECT_EQ(db.records[i]->id, untouched.records[i]->id);
      EXPECT_EQ(db.records[i]->txt, untouched.records[i]->txt);
    }
  }
  // Tab, line feed and carriage return are written as references.
  VARD::CDatabaseObject db;
  // A parser turns a literal tab in an attribute value into a space, so only the reference keeps
  // it.
  Add<VARD::CStr_CUSTOMER>(db, nullptr, "K\t1", "a\r\nb");
  int result = -1;
  const std::string text = Write(db, 0, UnicodeString(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(text.find("id=\"K&#x9;1\""), std::string::npos) << text;
}

// Every byte a record text can hold (the code page's characters, tab, line
// feed and carriage return) comes out as the XML library's serialiser wrote
// it: the fixture is its file.
TEST_F(ExportWriter, EveryCharacterAsTheXmlSerialiserWritesIt) {
  std::string low, high;
  // The counter is an int because a char could not reach the end values. Starting at 0x20 leaves
  // no zero byte that would cut the c_str() calls below short.
  for (int c = 0x20; c < 0x80; ++c) low += static_cast<char>(c);
  for (int c = 0x80; c < 0x100; ++c) high += static_cast<char>(c);
  VARD::CDatabaseObject db;
  auto* c = Add<VARD::CStr_CUSTOMER>(db, nullptr, "\t\n\r", low.c_str());
  c->street = AnsiString(high);
  Add<VARD::CStr_TESTEDDEVICE>(db, c, high.c_str(), low.c_str());
  EXPECT_EQ(MaskDate(Write(db, 0)),
            ReadAll(std::string(VARD_TESTER_FILES) + "/export-every-character.hrd"));
}

// The file is written beside the target; a target that cannot take its place
// keeps what it was.
TEST_F(ExportWriter, AFileThatCannotTakeTheTargetsPlaceFails) {
  VARD::CDatabaseObject db;
  BuildSampleSet(db, false);
  // A folder that is not empty takes the target's name, so a file cannot be renamed over it.
  std::filesystem::create_directories(box.Path("out.hrd/inside"));
  const std::set<std::string> entries = Entries();
  int result = 0;
  Write(db, 0, UnicodeString(), &result);
  EXPECT_EQ(result, -1);
  // Entries does not look into subfolders, so the content of the folder is checked separately.
  EXPECT_TRUE(std::filesystem::is_directory(box.Path("out.hrd/inside")));
  EXPECT_EQ(Entries(), entries);
  ASSERT_FALSE(ui.calls.empty());
  EXPECT_EQ(ui.calls.back().text,
            VARD::GetIDSText(32) + UnicodeString::FromUtf8(box.Path("out.hrd")) + u": Is a directory");
}

// A write that fails on the way (a file-size limit, as on a full disk) names
// the file and the system's reason; the file there stays as it was.
TEST_F(ExportWriter, AWriteThatFailsOnTheWayNamesTheFileAndTheReason) {
  VARD::CDatabaseObject db;
  BuildSampleSet(db, false);
  const std::string previous = Write(db, 0);
  const std::set<std::string> entries = Entries();
  const auto shownBefore = ui.calls.size();
  int result = 0;
  {
    // 64 bytes is less than the file's head alone, so the write breaks off early. The limit lasts
    // only for this block.
    filereplacement::FileSizeLimit limit(64);
    EXPECT_EQ(Write(db, 0, UnicodeString(), &result), previous);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Entries(), entries);
  ASSERT_EQ(ui.calls.size(), shownBefore + 1);
  EXPECT_EQ(ui.calls.back().text,
            VARD::GetIDSText(32) + UnicodeString::FromUtf8(box.Path("out.hrd")) + u": File too large");
}

// The stamp depends on format and firmware together: format 2 gives 00.00.00 for 01.08.03,
// 01.04.00 for 03.01.00 and 01.04.02 for 03.03.00. The firmware 03.04.00 and an empty one give an
// empty stamp.
TEST(ExportWriterStamps, Version) {
  const struct {
    int format;
    const char16_t* firmware;
    const char16_t* version;
  } cases[] = {
      {0, u"03.03.01", u"00.00.00"}, {2, u"01.08.03", u"00.00.00"}, {1, u"02.01.00", u"01.03.00"},
      {2, u"02.01.01", u"01.04.00"}, {2, u"03.00.00", u"01.04.00"}, {2, u"03.01.00", u"01.04.00"},
      {2, u"03.03.00", u"01.04.02"}, {2, u"03.03.01", u"01.04.02"}, {2, u"03.04.00", u""},
      {1, u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CXml_Export::VersionStamp(c.format, c.firmware), c.version)
        << c.format << " " << UnicodeString(c.firmware).ToUtf8();
}

// Hours, minutes and seconds are padded to two digits, the milliseconds are not: 7 ms becomes
// ".7", while 120 keeps its last zero.
TEST(ExportWriterStamps, DateShowsMillisecondsWithoutLeadingZeros) {
  const System::TDateTime day = System::Sysutils::EncodeDate(2024, 3, 5);
  const System::TDateTime t = day + System::Sysutils::EncodeTime(9, 8, 7, 7);
  EXPECT_EQ(CXml_Export::DateStamp(t), u"2024-03-05T09:08:07.7");
  EXPECT_EQ(CXml_Export::DateStamp(day + System::Sysutils::EncodeTime(23, 59, 59, 120)),
            u"2024-03-05T23:59:59.120");
}

// One numbering serves both layouts, with 6 and 16 for the device in the old and the new one, and
// covers an attribute name too (13). A number without a name, such as 7, gives an empty text.
TEST(ExportWriterStamps, ElementNames) {
  EXPECT_EQ(CXml_Export::ElementName(6), "TESTDEVICE");
  EXPECT_EQ(CXml_Export::ElementName(16), "DEVICE");
  EXPECT_EQ(CXml_Export::ElementName(17), "FLOOR");
  EXPECT_EQ(CXml_Export::ElementName(13), "customerref");
  EXPECT_EQ(CXml_Export::ElementName(7), "");
}

}  // namespace
