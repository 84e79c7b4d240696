// Tester database files: the reader, the converter of the older vocabulary,
// and both on our own fixtures (the same database in both vocabularies).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "SysUtils.h"
#include "TesterRecordDump.h"
#include "UiDriver.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD2_XmlConvert.h"
#include "VARD_FileXML.h"
#include "VARD_i18n.h"

namespace {

using namespace VARD;

std::string Fixture(const char* name) { return std::string(VARD_TESTER_FILES) + "/" + name; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The message dialogs shown so far, each checked against an add-in text.
struct Boxes {
  Boxes() : guard(ui) {}
  std::vector<UnicodeString> Texts() const {
    std::vector<UnicodeString> out;
    for (const auto& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg) out.push_back(c.text);
    return out;
  }
  // Exactly one box, and it starts with add-in text n.
  bool OneWithText(int n) const {
    auto t = Texts();
    return t.size() == 1 && t[0].SubString(1, GetIDSText(n).Length()) == GetIDSText(n);
  }
  Platform::ScriptedUi ui;
  Platform::UiGuard guard;
};

struct TesterFiles : ::testing::Test {
  // Writes the text as a file of the sandbox and gives its path.
  UnicodeString File(const std::string& name, const std::string& content) {
    box.WriteFile(name, content);
    return UnicodeString::FromUtf8(box.Path(name));
  }
  // The entries of the sandbox named after the file but the file itself: a
  // new file of it left beside it.
  std::vector<std::string> BesideIt(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(box.Path("")))
      if (const std::string n = e.path().filename().string(); n != name && n.find(name) != std::string::npos)
        found.push_back(n);
    return found;
  }
  UnicodeString Xml(const std::string& body) {
    return File("t.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
  }
  // The bytes the converter writes for the source text; the progress steps it
  // asked for go to seen. Empty where the conversion failed.
  std::string Converted(const std::string& source, std::vector<int>* seen = nullptr) {
    const std::string target = box.Path("converted.xml");
    const bool done = VARD2::CXml_Convert().Convert(File("source.xml", source), UnicodeString::FromUtf8(target),
                                                    [seen](int i) { if (seen) seen->push_back(i); });
    return done ? ReadBytes(target) : std::string();
  }
  TH::Sandbox box;
  Boxes boxes;
};

// --- the reader -----------------------------------------------------------

TEST_F(TesterFiles, CurrentFixtureLoadsEveryRecordInDocumentOrder) {
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(UnicodeString::FromUtf8(Fixture("current.xml")), o), 0);
  EXPECT_TRUE(boxes.Texts().empty());
  const auto& r = o.database.records;
  std::string kinds;
  for (const CStr_DBBase* x : r) kinds += std::to_string(x->GetTypeCode()) + " ";
  EXPECT_EQ(kinds, "1 3 2 4 5 6 8 9 9 10 11 11 10 11 11 11 9 9 6 7 8 9 10 11 9 1 3 4 6 8 ");

  auto* customer = static_cast<CStr_CUSTOMER*>(r[0]);
  EXPECT_EQ(customer->recordKey, "1");
  EXPECT_EQ(customer->lastname, "M\xfcller");  // one conversion into Windows-1252
  EXPECT_EQ(customer->GetParent(), nullptr);
  EXPECT_EQ(r[25]->txt, "Zweite & S\xf6hne");
  EXPECT_EQ(r[25]->recordKey, "2");
  // A property inside a customer has it as parent; one inside "TREE" has none.
  EXPECT_EQ(r[1]->GetParent(), customer);
  EXPECT_EQ(r[26]->GetParent(), nullptr);
  EXPECT_EQ(r[27]->GetParent(), r[26]);
  // The three device elements share one counter.
  EXPECT_EQ(r[5]->recordKey, "1");
  EXPECT_EQ(r[18]->recordKey, "2");
  EXPECT_EQ(r[28]->recordKey, "3");
  EXPECT_EQ(static_cast<CStr_TESTEDDEVICE*>(r[18])->customerref, "17");
  EXPECT_EQ(static_cast<CStr_TESTEDDEVICE*>(r[28])->customerref, "");

  auto* test = static_cast<CMeasurementObject*>(r[6]);
  EXPECT_EQ(test->id, "");
  EXPECT_EQ(test->passed, 1);
  // Milliseconds are dropped.
  EXPECT_DOUBLE_EQ(test->time, System::Sysutils::EncodeDate(2021, 5, 12) +
                                   System::Sysutils::EncodeTime(10, 30, 15, 0));
  ASSERT_EQ(test->classifications.size(), 2u);
  EXPECT_FALSE(test->classifications[1].toTranslate);
  EXPECT_EQ(static_cast<CMeasurementObject*>(r[29])->tester, "");  // "not defined"

  auto* visual = static_cast<CImpMeasurementStep*>(r[7]);
  ASSERT_EQ(visual->visualChecks.size(), 2u);
  EXPECT_EQ(visual->visualChecks[0].Flag, 1);
  EXPECT_EQ(visual->visualChecks[0].Question, "Geh\xe4use unbesch\xe4""digt");
  auto* rpe = static_cast<CImpMeasurementStep*>(r[8]);
  ASSERT_EQ(rpe->parameters.size(), 2u);
  EXPECT_EQ(rpe->parameters[1].precision, -1);
  EXPECT_EQ(rpe->parameters[1].type, -1);
  EXPECT_TRUE(rpe->tuples.empty());  // the importer links them

  auto* value = static_cast<CImpValue*>(r[10]);
  EXPECT_EQ(value->value, u"0.0025");
  EXPECT_EQ(value->si, -3);
  ASSERT_EQ(value->limits.size(), 1u);
  EXPECT_EQ(value->limits[0].range, 4);
  EXPECT_EQ(value->limits[0].value, u"0.3");
  EXPECT_TRUE(static_cast<CImpValue*>(r[11])->main);  // "main" absent: true
  EXPECT_FALSE(static_cast<CImpTuple*>(r[12])->main);

  // The later of two German texts wins; English blocks are not taken.
  EXPECT_EQ(reader.translations, (CSTRMap{{"TS1167", "Sichtpr\xfc""fung bestanden"},
                                          {"TS1200", "Zange"}}));
  EXPECT_TRUE(o.tester.IsEmpty());
  EXPECT_TRUE(o.configuration.IsEmpty());
}

TEST_F(TesterFiles, ValueFormsTakeTheirDefaults) {
  const UnicodeString path = Xml(
      "<VARDOLIN><MEASUREMENT passed=\"x\" bmu=\"+7\" authorisation=\"2147483648\">"
      "<TUPLE main=\"0\"/><TUPLE/></MEASUREMENT><MEASUREMENT time=\"\"/>"
      "<MEASUREMENT passed=\"00000000001\" bmu=\"-00000000002147483648\" "
      "authorisation=\"000000000002147483648\"/></VARDOLIN>");
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(path, o), 0);
  auto* m = static_cast<CMeasurementObject*>(o.database.records[0]);
  EXPECT_EQ(m->passed, -1);
  EXPECT_EQ(m->bmu, 7);
  EXPECT_EQ(m->authorisation, -1);
  EXPECT_EQ(m->sequence_mode, -1);  // absent
  EXPECT_EQ(m->time, 0);
  EXPECT_FALSE(static_cast<CImpTuple*>(o.database.records[1])->main);
  EXPECT_TRUE(static_cast<CImpTuple*>(o.database.records[2])->main);
  // Leading zeros are no digits of the number.
  auto* zeros = static_cast<CMeasurementObject*>(o.database.records[4]);
  EXPECT_EQ(zeros->passed, 1);
  EXPECT_EQ(zeros->bmu, INT32_MIN);
  EXPECT_EQ(zeros->authorisation, -1);
}

TEST_F(TesterFiles, ValuesOutsideTheirParentAreDropped) {
  const UnicodeString path = Xml(
      "<VARDOLIN><MEASUREMENT><PARAM txt=\"a\"/><MEASUREMENT_STEP><PARAM txt=\"b\"/>"
      "<TUPLE><LIMIT value=\"1\"/><M_VALUE><LIMIT value=\"2\"/></M_VALUE></TUPLE>"
      "<CLASSIFICATION name=\"c\"/></MEASUREMENT_STEP></MEASUREMENT><SIGHT_CHECK/></VARDOLIN>");
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(path, o), 0);
  const auto& r = o.database.records;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_TRUE(static_cast<CMeasurementObject*>(r[0])->classifications.empty());
  auto* step = static_cast<CImpMeasurementStep*>(r[1]);
  ASSERT_EQ(step->parameters.size(), 1u);
  EXPECT_EQ(step->parameters[0].txt, "b");
  ASSERT_EQ(static_cast<CImpValue*>(r[3])->limits.size(), 1u);
  EXPECT_EQ(static_cast<CImpValue*>(r[3])->limits[0].value, u"2");
}

TEST_F(TesterFiles, RecordsInsideATranslationBlockAreDropped) {
  // The block goes away with the load: a record under it would keep a
  // parent that no longer exists.
  const UnicodeString path = Xml(
      "<VARDOLIN><MoFile Culture=\"de-DE\"><TRANSLATIONS><TRANSLATION Key=\"TS1\">Eins"
      "<M_VALUE value=\"0,2\"/></TRANSLATION><DEVICE id=\"D\"/></TRANSLATIONS>"
      "<MEASUREMENT/></MoFile><CUSTOMER id=\"C\"/></VARDOLIN>");
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(path, o), 0);
  ASSERT_EQ(o.database.records.size(), 1u);
  EXPECT_EQ(o.database.records[0]->GetTypeCode(), rtCustomer);
  EXPECT_EQ(o.database.records[0]->GetParent(), nullptr);
  EXPECT_EQ(reader.translations[AnsiString("TS1")], "Eins");
}

// A translation nested in another holds its own text and is part of the
// outer one's; of one key the translation that starts later wins, as between
// siblings, also when the outer one ends after it.
TEST_F(TesterFiles, ATranslationNestedInOneOfTheSameKeyWins) {
  const UnicodeString path = Xml(
      "<VARDOLIN><MoFile Culture=\"de-DE\"><TRANSLATIONS>"
      "<TRANSLATION Key=\"k\">a<TRANSLATION Key=\"k\">b</TRANSLATION></TRANSLATION>"
      "<TRANSLATION Key=\"o\">x<TRANSLATION Key=\"i\">y</TRANSLATION>z</TRANSLATION>"
      "</TRANSLATIONS></MoFile></VARDOLIN>");
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(path, o), 0);
  EXPECT_EQ(reader.translations, (CSTRMap{{"k", "b"}, {"o", "xyz"}, {"i", "y"}}));
}

TEST_F(TesterFiles, NothingAtAnyDepthOfATranslationBlockBecomesARecord) {
  const struct {
    const char* what;
    const char* body;  // inside the root
    const char* records;  // kind, id and the parent's place, one record a line
  } rows[] = {
      {"a record below a record of the block",
       "<MoFile Culture=\"de-DE\"><CUSTOMER id=\"c\"><PROPERTY id=\"p\"/></CUSTOMER></MoFile>", ""},
      {"a record below an unknown element of the block",
       "<MoFile><X><CUSTOMER id=\"c\"/></X></MoFile>", ""},
      {"a record below an unknown element of a translation",
       "<MoFile Culture=\"de-DE\"><TRANSLATIONS><TRANSLATION Key=\"TS1\">Eins<X><CUSTOMER id=\"c\"/>"
       "</X></TRANSLATION></TRANSLATIONS></MoFile>",
       ""},
      {"records after the block are read again",
       "<CUSTOMER id=\"a\"><MoFile><X><ROOM id=\"r\"/></X></MoFile><PROPERTY id=\"p\"/></CUSTOMER>"
       "<MoFile/><DEVICE id=\"d\"/>",
       "1 a ^-1\n3 p ^0\n6 d ^-1\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CFileXML reader;
    CCompleteXMLObject o;
    ASSERT_EQ(reader.Load(Xml(std::string("<VARDOLIN>") + row.body + "</VARDOLIN>"), o), 0);
    std::string records;
    const auto& r = o.database.records;
    for (const CStr_DBBase* record : r) {
      const auto parent = std::find(r.begin(), r.end(), record->GetParent());
      records += std::to_string(record->GetTypeCode()) + " " + std::string(record->id.view()) + " ^" +
                 std::to_string(parent == r.end() ? -1 : parent - r.begin()) + "\n";
    }
    EXPECT_EQ(records, row.records);
  }
}

TEST_F(TesterFiles, DatesAreReadToTheSecond) {
  using System::Sysutils::EncodeDate;
  using System::Sysutils::EncodeTime;
  EXPECT_DOUBLE_EQ(CFileXML::ParseDateTime(u"2019-03-04T10:11:12.345"),
                   EncodeDate(2019, 3, 4) + EncodeTime(10, 11, 12, 0));
  EXPECT_DOUBLE_EQ(CFileXML::ParseDateTime(u"2019-03-04"), EncodeDate(2019, 3, 4));
  EXPECT_DOUBLE_EQ(CFileXML::ParseDateTime(u"2019/03/04 10:11:12,345"),
                   EncodeDate(2019, 3, 4) + EncodeTime(10, 11, 12, 0));
  EXPECT_EQ(CFileXML::ParseDateTime(u""), 0);
  EXPECT_THROW(CFileXML::ParseDateTime(u"2019-13-04T10:11:12.000"), EConvertError);
  EXPECT_THROW(CFileXML::ParseDateTime(u"2019-02-29T10:11:12.000"), EConvertError);
  EXPECT_THROW(CFileXML::ParseDateTime(u"2019-03-04T24:00:00.000"), EConvertError);
  // By position these would read as other dates, or leave something unread.
  for (const char16_t* malformed :
       {u"2021-02T09:00:00.000", u"2021-02T09:00:00.00", u"2021-2-09T09:00:00.000", u"2021-02-0x", u"2021",
        u"21-02-09", u"2021-02-09T9:00:00.000", u"2021-02-09T09:00:00.1", u"20210209T090000", u"2021-02-09T09",
        u"2021-02-09T09:00:00", u"2021-02-09T09:00:00Z", u"2021-02-09T09:00:00.000Z", u"2021-02-09T09:00:00+05:00",
        u"2021-02-09T09:00:00.000-11:00", u"2021-02-09T09:00:00.000 ", u"2021-02-09 "})
    EXPECT_THROW(CFileXML::ParseDateTime(malformed), EConvertError) << UnicodeString(malformed).ToUtf8();
}

struct Refused {
  const char* name;
  std::string content;
  int text;
};

// A tester file whose elements nest deeper than any reader takes.
std::string NestedTooDeeply() {
  std::string deep = "<VARDOLIN>";
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  return deep + "</VARDOLIN>";
}

TEST_F(TesterFiles, AFileThatIsNotATesterDatabaseImportsNothing) {
  const std::string deep = NestedTooDeeply();
  const std::vector<Refused> cases = {
      {"other root", "<DATABASE><CUSTOMER id=\"1\"/></DATABASE>", 45},
      {"root in lower case", "<vardolin><CUSTOMER id=\"1\"/></vardolin>", 45},
      {"cut off", "<VARDOLIN><CUSTOMER id=\"1\"/><CUSTOMER id=\"2\">", 27},
      {"bad markup late in the file", "<VARDOLIN><CUSTOMER id=\"1\"/><CUSTOMER id=\"2\" x/></VARDOLIN>", 27},
      {"empty file", "", 27},
      {"month 13", "<VARDOLIN><CUSTOMER/><MEASUREMENT time=\"2019-13-04T10:11:12.000\"/></VARDOLIN>", 29},
      // Refused as the converter refuses them.
      {"XML version 1.2", "<?xml version=\"1.2\"?><VARDOLIN><CUSTOMER id=\"1\"/></VARDOLIN>", 28},
      {"XML version with more after it", "<?xml version=\"1.0 x\"?><VARDOLIN><CUSTOMER id=\"1\"/></VARDOLIN>", 28},
      {"nested too deeply", deep, 27},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes shown;
    CFileXML reader;
    CCompleteXMLObject o;
    o.database.records.push_back(new CStr_CUSTOMER(nullptr));  // from an earlier load
    EXPECT_EQ(reader.Load(File("bad.xml", c.content), o), -1);
    EXPECT_EQ(o.database.records.size(), 1u);
    EXPECT_TRUE(shown.OneWithText(c.text));
  }
  Boxes shown;
  CFileXML reader;
  CCompleteXMLObject o;
  EXPECT_EQ(reader.Load(UnicodeString::FromUtf8(box.Path("missing.xml")), o), -1);
  EXPECT_EQ(shown.Texts().size(), 1u);
}

// A date that does not exist, or is of another form than the tester
// writes, ends the load (nothing of the file is read) with one message that
// names the device and test it belongs to, the date as the file has it,
// and which of the two it is.
TEST_F(TesterFiles, ADateThatDoesNotExistIsNamedWithItsDeviceAndTest) {
  const std::string kOtherForm = "ist kein Datum in der Form des Prüfgeräts (2021-05-12T10:30:15.000 oder 2021-05-12).";
  const auto file = [](const std::string& test) {
    return "<VARDOLIN><CUSTOMER id=\"1\" txt=\"Eins\"><DEVICE id=\"Ł-1\" txt=\"Säge\"><GROUP id=\"G\">" + test +
           "</GROUP></DEVICE></CUSTOMER></VARDOLIN>";
  };
  const struct {
    std::string content, told;
  } cases[] = {
      {file("<MEASUREMENT time=\"2021-02-30T10:30:15.000\"/>"),
       "Prüfling „Ł-1“ (Säge): Das Prüfdatum „2021-02-30T10:30:15.000“ gibt es nicht."},
      {file("<MEASUREMENT time=\"2021-13-01T10:30:15.000\"/>"),
       "Prüfling „Ł-1“ (Säge): Das Prüfdatum „2021-13-01T10:30:15.000“ gibt es nicht."},
      {file("<MEASUREMENT time=\"2021-05-12T10:30:15.000\" nexttestduedate=\"2023-02-29T00:00:00.000\"/>"),
       "Prüfling „Ł-1“ (Säge), Prüfung vom 12.05.2021 10:30:15: Das Datum der nächsten Prüfung "
       "„2023-02-29T00:00:00.000“ gibt es nicht."},
      // Dated 30.12.1899 00:00:00, the date-time 0: a test with a date all the same.
      {file("<MEASUREMENT time=\"1899-12-30T00:00:00.000\" nexttestduedate=\"2023-02-29T00:00:00.000\"/>"),
       "Prüfling „Ł-1“ (Säge), Prüfung vom 30.12.1899: Das Datum der nächsten Prüfung "
       "„2023-02-29T00:00:00.000“ gibt es nicht."},
      {"<VARDOLIN><MEASUREMENT time=\"2021-05-12T25:30:15.000\"/></VARDOLIN>",
       "Eine Prüfung ohne Prüfling: Das Prüfdatum „2021-05-12T25:30:15.000“ gibt es nicht."},
      // Of another form: whatever follows the milliseconds is refused, not dropped.
      {file("<MEASUREMENT time=\"2021-05-12T10:30:15.000-11:00\"/>"),
       "Prüfling „Ł-1“ (Säge): Das Prüfdatum „2021-05-12T10:30:15.000-11:00“ " + kOtherForm},
      {file("<MEASUREMENT time=\"2021-05-12T10:30:15Z\"/>"),
       "Prüfling „Ł-1“ (Säge): Das Prüfdatum „2021-05-12T10:30:15Z“ " + kOtherForm},
      {file("<MEASUREMENT time=\"2021-05-12T10:30:15+05:00\"/>"),
       "Prüfling „Ł-1“ (Säge): Das Prüfdatum „2021-05-12T10:30:15+05:00“ " + kOtherForm},
      {file("<MEASUREMENT time=\"2021-05-12T10:30:15.000\" nexttestduedate=\"2023-05-12T00:00:00.000 "
            "(Sommerzeit)\"/>"),
       "Prüfling „Ł-1“ (Säge), Prüfung vom 12.05.2021 10:30:15: Das Datum der nächsten Prüfung "
       "„2023-05-12T00:00:00.000 (Sommerzeit)“ " + kOtherForm},
      {file("<MEASUREMENT time=\"2021-05-12T10:30:15.000 \"/>"),
       "Prüfling „Ł-1“ (Säge): Das Prüfdatum „2021-05-12T10:30:15.000 “ " + kOtherForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    Boxes shown;
    CFileXML reader;
    CCompleteXMLObject o;
    EXPECT_EQ(reader.Load(Xml(c.content), o), -1);
    EXPECT_TRUE(o.database.records.empty());
    ASSERT_EQ(shown.Texts().size(), 1u);
    EXPECT_EQ(shown.Texts()[0].ToUtf8(), GetIDSText(29).ToUtf8() + c.told);
  }
}

// The host keeps 8-bit texts: a text with a character its code page lacks
// reads as the host will store it, and the record keeps it as the file has
// it too, for the messages that name it.
TEST_F(TesterFiles, TextsBeyondTheCodePageAreKeptAsTheFileHasThem) {
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(Xml("<VARDOLIN><CUSTOMER id=\"1\" txt=\"Łódź\"><DEVICE id=\"Ř-1\" txt=\"Säge\" "
                            "serialno=\"S-Ł\"/><DEVICE id=\"Ä-1\" txt=\"Säge\"/></CUSTOMER></VARDOLIN>"),
                        o),
            0);
  ASSERT_EQ(o.database.records.size(), 3u);
  const CStr_DBBase& customer = *o.database.records[0];
  const CStr_DBBase& lost = *o.database.records[1];
  const CStr_DBBase& kept = *o.database.records[2];
  EXPECT_EQ(std::string(customer.txt.view()), "?\xF3" "d?");
  EXPECT_EQ(customer.AsRead(u"txt", customer.txt).ToUtf8(), "Łódź");
  EXPECT_EQ(std::string(lost.id.view()), "?-1");
  EXPECT_EQ(lost.AsRead(u"id", lost.id).ToUtf8(), "Ř-1");
  EXPECT_EQ(lost.AsRead(u"serialno", static_cast<const CStr_TESTEDDEVICE&>(lost).serialno).ToUtf8(), "S-Ł");
  EXPECT_EQ(lost.AsRead(u"txt", lost.txt).ToUtf8(), "Säge");
  EXPECT_EQ(kept.AsRead(u"id", kept.id).ToUtf8(), "Ä-1");
  EXPECT_EQ(kept.textsAsRead, nullptr);
  // A text changed since (edited, or taken from the host) is its own.
  EXPECT_EQ(lost.AsRead(u"id", AnsiString("X-1")).ToUtf8(), "X-1");
}

// The texts of repeated values are shared; values whose texts share a slot
// of that store ("Aa" and "BB" have one hash, so have "Äa" and "ÅB") each
// keep their own, read from
// the file and from the converted document alike.
TEST_F(TesterFiles, ValuesOfOneHashKeepTheirOwnTexts) {
  const std::string customer =
      "<VARDOLIN><CUSTOMER id=\"Aa\" txt=\"BB\" city=\"Aa\" zip=\"BB\" street=\"\xC3\x84" "a\" "
      "country=\"\xC3\x85" "B\"/></VARDOLIN>";
  auto expectOwnTexts = [](const CCompleteXMLObject& o) {
    ASSERT_EQ(o.database.records.size(), 1u);
    const auto& c = static_cast<const CStr_CUSTOMER&>(*o.database.records[0]);
    EXPECT_EQ(std::string(c.id.view()), "Aa");
    EXPECT_EQ(std::string(c.txt.view()), "BB");
    EXPECT_EQ(std::string(c.city.view()), "Aa");
    EXPECT_EQ(std::string(c.zip.view()), "BB");
    EXPECT_EQ(std::string(c.street.view()), "\xC4" "a");
    EXPECT_EQ(std::string(c.country.view()), "\xC5" "B");
  };
  CFileXML reader;
  CCompleteXMLObject read;
  ASSERT_EQ(reader.Load(Xml(customer), read), 0);
  expectOwnTexts(read);
  CFileXML handedReader;
  CFileXML::CHandOver handed(handedReader);
  ASSERT_TRUE(VARD2::CXml_Convert().Convert(File("source.xml", customer),
                                            UnicodeString::FromUtf8(box.Path("converted.xml")), [](int) {}, &handed));
  CCompleteXMLObject converted;
  ASSERT_EQ(handed.Finish(converted), 0);
  expectOwnTexts(converted);
}

// Elements of one tag and attribute names, whose value at one place starts
// or ends the value before, or repeats it: each keeps its own, in the file
// written and in the records handed over.
TEST_F(TesterFiles, EachElementKeepsItsOwnValueWhereTheOneBeforeItIsAPartOfIt) {
  const std::vector<std::string> serials = {"1", "12", "1", "", "12", "12", "123", "2"};
  std::string devices;
  for (const std::string& serial : serials) devices += "<DEVICE id=\"D\" serialno=\"" + serial + "\"/>";
  const std::string target = box.Path("converted.xml");
  CFileXML handedReader;
  CFileXML::CHandOver handed(handedReader);
  ASSERT_TRUE(VARD2::CXml_Convert().Convert(File("source.xml", "<VARDOLIN>" + devices + "</VARDOLIN>"),
                                            UnicodeString::FromUtf8(target), [](int) {}, &handed));
  const std::string written = ReadBytes(target);
  std::vector<std::string> inFile;
  for (std::size_t at = 0; (at = written.find(" serialno=\"", at)) != std::string::npos; at += 11)
    inFile.push_back(written.substr(at + 11, written.find('"', at + 11) - at - 11));
  EXPECT_EQ(inFile, serials);
  CCompleteXMLObject converted;
  ASSERT_EQ(handed.Finish(converted), 0);
  std::vector<std::string> read;
  for (const CStr_DBBase* r : converted.database.records)
    read.push_back(std::string(static_cast<const CStr_TESTEDDEVICE&>(*r).serialno.view()));
  EXPECT_EQ(read, serials);
}

// More numbers and dates than the reader keeps read ones of: each test handed
// over gets its own.
TEST_F(TesterFiles, EachTestHandedOverKeepsItsOwnNumberAndDate) {
  constexpr int kTests = 3000;
  std::string tests;
  auto time = [](int i) {
    char t[32];
    std::snprintf(t, sizeof t, "2020-01-%02dT%02d:%02d:00.000", 1 + i / 1440, i / 60 % 24, i % 60);
    return std::string(t);
  };
  for (int i = 0; i < kTests; ++i)
    tests += "<MEASUREMENT authorisation=\"" + std::to_string(i) + "\" time=\"" + time(i) + "\"/>";
  CFileXML handedReader;
  CFileXML::CHandOver handed(handedReader);
  ASSERT_TRUE(VARD2::CXml_Convert().Convert(File("source.xml", "<VARDOLIN><DEVICE id=\"D\">" + tests +
                                                                   "</DEVICE></VARDOLIN>"),
                                            UnicodeString::FromUtf8(box.Path("converted.xml")), [](int) {}, &handed));
  CCompleteXMLObject converted;
  ASSERT_EQ(handed.Finish(converted), 0);
  int i = 0;
  for (const CStr_DBBase* r : converted.database.records) {
    if (r->GetTypeCode() != rtMeasurement) continue;
    const auto& m = static_cast<const CMeasurementObject&>(*r);
    ASSERT_EQ(m.authorisation, i);
    ASSERT_EQ(m.time, CFileXML::ParseDateTime(UnicodeString::FromUtf8(time(i)))) << i;
    ++i;
  }
  EXPECT_EQ(i, kTests);
}

TEST_F(TesterFiles, AnErrorInOneLoadDoesNotCutTheNextShort) {
  CFileXML reader;
  {
    CCompleteXMLObject o;
    EXPECT_EQ(reader.Load(File("broken.xml", "<VARDOLIN><a></b></VARDOLIN>"), o), -1);
  }
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(UnicodeString::FromUtf8(Fixture("current.xml")), o), 0);
  EXPECT_EQ(o.database.records.size(), 30u);
}

TEST_F(TesterFiles, ExternalEntitiesReadNothingFromOutside) {
  box.WriteFile("secret.txt", "geheim");
  const std::string secret = box.Path("secret.txt");
  const UnicodeString path = Xml(
      "<!DOCTYPE VARDOLIN [\n"
      "  <!ENTITY local SYSTEM \"file://" + secret + "\">\n"
      "  <!ENTITY plain SYSTEM \"" + secret + "\">\n"
      "  <!ENTITY remote SYSTEM \"http://127.0.0.1:9/x.xml\">\n"
      "  <!ENTITY % dtd SYSTEM \"http://127.0.0.1:9/x.dtd\"> %dtd;\n"
      "  <!ENTITY inner \"innen\">\n"
      "]>\n"
      "<VARDOLIN><CUSTOMER id=\"&inner;\"/><MoFile Culture=\"de-DE\"><TRANSLATIONS>"
      "<TRANSLATION Key=\"a\">&local;&plain;&remote;</TRANSLATION><TRANSLATION Key=\"b\">&inner;"
      "</TRANSLATION></TRANSLATIONS></MoFile></VARDOLIN>");
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(path, o), 0) << (boxes.Texts().empty() ? "" : boxes.Texts()[0].ToUtf8());
  ASSERT_EQ(o.database.records.size(), 1u);
  EXPECT_EQ(o.database.records[0]->id, "innen");
  EXPECT_EQ(reader.translations, (CSTRMap{{"a", ""}, {"b", "innen"}}));
}

TEST_F(TesterFiles, EntityBombsAreRefusedButOrdinaryReferencesAreNot) {
  std::string many = "<VARDOLIN><CUSTOMER txt=\"";
  for (int i = 0; i < 30000; ++i) many += "&amp;&#x41;";
  many += "\"/></VARDOLIN>";
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(File("many.xml", many), o), 0);
  EXPECT_EQ(o.database.records[0]->txt.Length(), 60000);

  std::string bomb = "<!DOCTYPE VARDOLIN [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'e'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><VARDOLIN><CUSTOMER txt=\"&e;\"/></VARDOLIN>";
  EXPECT_EQ(reader.Load(File("bomb.xml", bomb), o), -1);
  EXPECT_EQ(o.database.records.size(), 1u);
}

// --- the converter --------------------------------------------------------

// The progress steps a conversion asks for.
struct CXml_ConvertSteps {
  std::function<void(int)> Fn() {
    return [this](int i) { seen.push_back(i); };
  }
  std::vector<int> seen;
};

TEST_F(TesterFiles, OlderFixtureConvertsToTheGoldenFile) {
  CXml_ConvertSteps steps;
  const std::string target = box.Path("converted.xml");
  VARD2::CXml_Convert converter;
  ASSERT_TRUE(converter.Convert(UnicodeString::FromUtf8(Fixture("older.xml")),
                                UnicodeString::FromUtf8(target), steps.Fn()));
  EXPECT_EQ(ReadBytes(target), ReadBytes(Fixture("older_converted.xml")));
  EXPECT_EQ(steps.seen, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(TesterFiles, ConvertedOlderFileReadsAsTheCurrentOne) {
  const UnicodeString target = UnicodeString::FromUtf8(box.Path("converted.xml"));
  ASSERT_TRUE(VARD2::CXml_Convert().Convert(UnicodeString::FromUtf8(Fixture("older.xml")),
                                            target, [](int) {}));
  CFileXML older, current;
  CCompleteXMLObject fromOlder, fromCurrent;
  ASSERT_EQ(older.Load(target, fromOlder), 0);
  ASSERT_EQ(current.Load(UnicodeString::FromUtf8(Fixture("current.xml")), fromCurrent), 0);
  EXPECT_EQ(testsupport::DumpRecords(fromOlder.database), testsupport::DumpRecords(fromCurrent.database));
  // Text content does not survive a conversion: the translations are empty.
  EXPECT_EQ(older.translations, (CSTRMap{{"TS1167", ""}, {"TS1200", ""}}));
}

// Enough elements that their converted form fills the writer's buffer
// several times over; "{}" stands for the running number.
std::string Repeated(const std::string& element, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    std::string e = element;
    e.replace(e.find("{}"), 2, std::to_string(i));
    out += e;
  }
  return out;
}

// The converted document, handed over element by element as the converter
// writes it, reads as a reading of the file it wrote: record for record,
// texts beyond the code page and translations alike, and a date the
// reader refuses is refused alike (the file written all the same).
TEST_F(TesterFiles, TheConvertedDocumentHandedOverReadsAsTheFileWritten) {
  std::string customers;
  for (int i = 0; i < 300; ++i)
    customers += "<CUSTOMER id=\"" + std::to_string(i) + "\" txt=\"K " + std::to_string(i % 7) + "\"/>";
  // Each subset of these attributes, in turn: one tag in many layouts.
  const char* const fields[] = {"id", "txt", "city", "zip", "street", "country", "phone", "fax", "mail"};
  std::string layouts = "<VARDOLIN>";
  for (int set = 0; set < 1 << 9; ++set) {
    layouts += "<CUSTOMER";
    for (int f = 0; f < 9; ++f)
      if (set & 1 << f) layouts += std::string(" ") + fields[f] + "=\"" + fields[f] + std::to_string(set) + "\"";
    layouts += "/>";
  }
  layouts += "</VARDOLIN>";
  const struct {
    const char* name;
    std::string content;
    int result;
  } cases[] = {
      {"current fixture", ReadBytes(Fixture("current.xml")), 0},
      {"older fixture", ReadBytes(Fixture("older.xml")), 0},
      // Values and limits are written once their children have given them
      // their unit; what stands inside them belongs to them all the same.
      {"values and limits with their units and what stands inside them",
       "<VARDOLIN><DEVICE id=\"1\"><MEASUREMENT><MEASUREMENT_STEP><TUPLE>"
       "<M_VALUE name=\"U\" value=\"2,5\" representation=\"m\"><cm:Prefix factorAsPowerOfTen=\"-3\"/>"
       "<SIMPLE_LIMIT value=\"1\"><cm:Unit symbol=\"V\"/><LIMIT value=\"2\"/></SIMPLE_LIMIT>"
       "<MEASUREMENT passed=\"failed\"><CLASSIFICATION name=\"c\"/></MEASUREMENT><cm:Unit symbol=\"A\"/></M_VALUE>"
       "<M_VALUE value=\"3\"/><LIMIT value=\"4\"/></TUPLE></MEASUREMENT_STEP></MEASUREMENT></DEVICE></VARDOLIN>",
       0},
      {"one tag in every layout of its attributes", layouts, 0},
      // More values than the converter shares, each its own: a text kept
      // for a value is never another value's.
      {"many long values, each its own",
       "<VARDOLIN>" + Repeated("<CUSTOMER txt=\"Kunde {} GmbH\" city=\"Stadt am See\"/>", 6000) +
           "</VARDOLIN>",
       0},
      // Test equipment named before it stands: the first reading is given
      // up after much was handed over, and the second hands it all again.
      {"read twice", "<VARDOLIN>" + customers +
                         "<TESTRESULT testequipmentref=\"E1\"><MEASUREMENT_STEP_SINGLE txt=\"RPE\"/></TESTRESULT>"
                         "<TESTEQUIPMENT id=\"E1\" serialno=\"S-1\"/></VARDOLIN>",
       0},
      // XML 1.1 reads a line separator or NEL in a value as a line end: the
      // written file keeps them as references.
      {"version 1.1 with line ends and control characters in values",
       "<?xml version=\"1.1\"?><VARDOLIN><CUSTOMER id=\"a&#1;b\" txt=\"x&#x2028;y&#x85;z\" city=\"&#9;\" "
       "zip=\"&#x2028;\"/></VARDOLIN>",
       0},
      {"texts beyond the code page, repeated",
       "<VARDOLIN><CUSTOMER id=\"\xC5\x81\" txt=\"\xC5\x81\xC3\xB3\" city=\"\xC5\x81\xC3\xB3\"/>"
       "<CUSTOMER id=\"\xC3\xB3\" txt=\"\xC5\x81\xC3\xB3\"/></VARDOLIN>",
       0},
      {"translations", "<VARDOLIN><MoFile Culture=\"de-DE\"><TRANSLATIONS><TRANSLATION Key=\"K\">Text"
                       "</TRANSLATION></TRANSLATIONS></MoFile></VARDOLIN>",
       0},
      {"a date that does not exist", "<VARDOLIN><DEVICE id=\"1\"><MEASUREMENT time=\"2021-02-30T10:30:15.000\"/>"
                                      "</DEVICE></VARDOLIN>",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UnicodeString target = UnicodeString::FromUtf8(box.Path("converted.xml"));
    std::filesystem::remove(box.Path("converted.xml"));
    CFileXML handedReader;
    CFileXML::CHandOver handed(handedReader);
    Boxes handedBoxes;
    ASSERT_TRUE(VARD2::CXml_Convert().Convert(File("source.xml", c.content), target, [](int) {}, &handed));
    CCompleteXMLObject fromHand;
    EXPECT_EQ(handed.Finish(fromHand), c.result);
    Boxes fileBoxes;
    CFileXML fileReader;
    CCompleteXMLObject fromFile;
    EXPECT_EQ(fileReader.Load(target, fromFile), c.result);
    EXPECT_EQ(testsupport::DumpRecords(fromHand.database), testsupport::DumpRecords(fromFile.database));
    EXPECT_EQ(handedReader.translations, fileReader.translations);
    EXPECT_EQ(handedBoxes.Texts(), fileBoxes.Texts());
    EXPECT_EQ(handedBoxes.Texts().size(), c.result == 0 ? 0u : 1u);
  }
}

TEST_F(TesterFiles, AFailedConversionLeavesTheTargetAsItWas) {
  const std::string muchConverted =
      "<VARDOLIN>" + Repeated("<CUSTOMER id=\"{}\" txt=\"Muster GmbH\"/>", 5000);
  const std::vector<Refused> cases = {
      {"other root", "<DATABASE><FLOOR/></DATABASE>", 45},
      {"not well-formed", "<VARDOLIN><FLOOR></VARDOLIN>", 27},
      {"empty", "", 27},
      // Names that the code page cannot hold become "?", which is no name.
      {"element name outside the code page", "<VARDOLIN><\xC4\x80/></VARDOLIN>", 31},
      {"attribute name outside the code page",
       "<VARDOLIN><CUSTOMER><ROOM id=\"1\" x\xC4\x80=\"1\"/></CUSTOMER></VARDOLIN>", 31},
      {"name in a file of version 1.1",
       "<?xml version=\"1.1\"?><VARDOLIN><a b=\"&#1;\"/><\xE1\x88\xB4/></VARDOLIN>", 31},
      {"nested too deeply", NestedTooDeeply(), 27},
      {"XML version neither 1.0 nor 1.1", "<?xml version=\"1.5\"?><VARDOLIN><ROOM/></VARDOLIN>", 28},
      {"XML version with more after it", "<?xml version=\"1.0 x\"?><VARDOLIN><ROOM/></VARDOLIN>", 28},
      {"bad markup after much of the file", muchConverted + "<FLOOR></VARDOLIN>", 27},
      {"name outside the code page after much was written",
       muchConverted + "<\xC4\x80/></VARDOLIN>", 31},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes shown;
    CXml_ConvertSteps steps;
    const UnicodeString target = File("target.xml", "previous content");
    EXPECT_FALSE(VARD2::CXml_Convert().Convert(File("source.xml", c.content), target, steps.Fn()));
    EXPECT_EQ(ReadBytes(box.Path("target.xml")), "previous content");
    EXPECT_EQ(BesideIt("target.xml"), std::vector<std::string>{});
    EXPECT_TRUE(shown.OneWithText(c.text));
    // A file refused on reading has nothing of it converted.
    if (c.text != 31) {
      EXPECT_TRUE(steps.seen.empty());
    }
  }
  // A cancel in the progress dialog passes on; the target stays as it was.
  const UnicodeString target = File("target.xml", "previous content");
  EXPECT_THROW(VARD2::CXml_Convert().Convert(
                   UnicodeString::FromUtf8(Fixture("older.xml")), target,
                   [](int i) {
                     if (i == 1) throw epUserCancel;
                   }),
               EProgressException);
  EXPECT_EQ(ReadBytes(box.Path("target.xml")), "previous content");
  EXPECT_EQ(BesideIt("target.xml"), std::vector<std::string>{});
  // A target that cannot be written.
  Boxes shown;
  EXPECT_FALSE(VARD2::CXml_Convert().Convert(UnicodeString::FromUtf8(Fixture("older.xml")),
                                             UnicodeString::FromUtf8(box.Path("no/such/t.xml")),
                                             [](int) {}));
  EXPECT_TRUE(shown.OneWithText(32));
}

// What the start of the converted file needs may stand at the end of a large
// source: the control character that makes it XML 1.1, the test equipment of
// a step, the unit of a limit after much content.
TEST_F(TesterFiles, ALargeFileTakesFromItsEndWhatItsStartNeeds) {
  const std::string customers = Repeated("<CUSTOMER id=\"{}\"/>", 5000);
  const std::string source =
      "<?xml version=\"1.1\"?><VARDOLIN><MEASUREMENT_STEP_SINGLE testequipmentref=\"E1\"/>"
      "<LIMITS>" + customers + "<cm:Unit symbol=\"V\"/></LIMITS>"
      "<TESTEQUIPMENT id=\"E1\" serialno=\"S&#1;N\"/></VARDOLIN>";
  const std::string expected =
      "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<VARDOLIN xmlns:cm=\"" + std::string(VARD2::CXml_Convert::kMeasurementNamespace) + "\">\n"
      "  <MEASUREMENT_STEP equipment_no=\"S&#1;N\" measurement_type=\"1\" step_type=\"1\" "
      "testequipmentref=\"E1\"/>\n"
      "  <LIMITS unit=\"V\">\n" + Repeated("    <CUSTOMER id=\"{}\"/>\n", 5000) +
      "    <cm:Unit symbol=\"V\"/>\n"
      "  </LIMITS>\n"
      "  <TESTEQUIPMENT id=\"E1\" serialno=\"S&#1;N\"/>\n"
      "</VARDOLIN>\n";
  std::vector<int> seen;
  EXPECT_EQ(Converted(source, &seen), expected);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(boxes.Texts().empty());
}

// A step that names test equipment standing after it in a file that needs
// nothing else ahead gets the equipment's serial number all the same.
TEST_F(TesterFiles, AStepGetsTheSerialNumberOfEquipmentStandingAfterIt) {
  const std::string source =
      "<VARDOLIN><MEASUREMENT_STEP_SINGLE testequipmentref=\"E1\"/><TESTEQUIPMENT id=\"E1\" serialno=\"S-1\"/>"
      "</VARDOLIN>";
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<VARDOLIN xmlns:cm=\"" + std::string(VARD2::CXml_Convert::kMeasurementNamespace) + "\">\n"
      "  <MEASUREMENT_STEP equipment_no=\"S-1\" measurement_type=\"1\" step_type=\"1\" testequipmentref=\"E1\"/>\n"
      "  <TESTEQUIPMENT id=\"E1\" serialno=\"S-1\"/>\n"
      "</VARDOLIN>\n";
  EXPECT_EQ(Converted(source), expected);
}

// Names pass through the code page and are written as UTF-8 again, at
// every length, with and without a letter beyond ASCII; an element whose
// attributes repeat those of the one before but for one value writes that
// value.
TEST_F(TesterFiles, NamesOfEveryLengthAreWrittenAsTheFileHasThem) {
  const std::string attributes =
      "pr\xC3\xBC=\"1\" pr\xC3\xBC" "fer=\"2\" pr\xC3\xBC" "fergebnis=\"3\" pr\xC3\xBC" "fergebnisse_zu=\"4\" "
      "a=\"5\" abcd=\"6\" abcdefg=\"7\" abcdefgh=\"8\" abcdefghijklmnop=\"9\" abcdefghijklmnopq=\"10\"";
  const std::string source = "<VARDOLIN><GR\xC3\x9CN " + attributes + "/><GR\xC3\x9CN " + attributes +
                             "/><GR\xC3\x9CN " + std::string(attributes).replace(attributes.find("\"9\""), 3, "\"0\"") +
                             "/><Stra\xC3\x9F" "e a=\"1\"/></VARDOLIN>";
  const std::string written =
      "a=\"5\" abcd=\"6\" abcdefg=\"7\" abcdefgh=\"8\" abcdefghijklmnop=\"9\" abcdefghijklmnopq=\"10\" "
      "pr\xC3\xBC=\"1\" pr\xC3\xBC" "fer=\"2\" pr\xC3\xBC" "fergebnis=\"3\" pr\xC3\xBC" "fergebnisse_zu=\"4\"";
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<VARDOLIN xmlns:cm=\"" + std::string(VARD2::CXml_Convert::kMeasurementNamespace) + "\">\n"
      "  <GR\xC3\x9CN " + written + "/>\n"
      "  <GR\xC3\x9CN " + written + "/>\n"
      "  <GR\xC3\x9CN " + std::string(written).replace(written.find("\"9\""), 3, "\"0\"") + "/>\n"
      "  <Stra\xC3\x9F" "e a=\"1\"/>\n"
      "</VARDOLIN>\n";
  EXPECT_EQ(Converted(source), expected);
  EXPECT_TRUE(boxes.Texts().empty());
}

// Control characters that only XML 1.1 holds: the converted file is XML 1.1
// with references, and the reader drops them (nobody types them, and no
// export could write them); the C1 characters of the code page stay.
TEST_F(TesterFiles, ControlCharactersOfAVersion11FileAreWrittenAsReferences) {
  const UnicodeString target = UnicodeString::FromUtf8(box.Path("converted.xml"));
  ASSERT_TRUE(VARD2::CXml_Convert().Convert(
      File("source.xml", "<?xml version=\"1.1\"?><VARDOLIN><CUSTOMER id=\"a&#1;b\" "
                         "txt=\"&#x81;x&#x1F;\" city=\"&#9;\"/></VARDOLIN>"),
      target, [](int) {}));
  const std::string written = ReadBytes(box.Path("converted.xml"));
  EXPECT_EQ(written.rfind("<?xml version=\"1.1\"", 0), 0u) << written;
  EXPECT_NE(written.find("id=\"a&#1;b\""), std::string::npos) << written;
  CFileXML reader;
  CCompleteXMLObject o;
  ASSERT_EQ(reader.Load(target, o), 0);
  ASSERT_EQ(o.database.records.size(), 1u);
  const auto* c = static_cast<const CStr_CUSTOMER*>(o.database.records[0]);
  EXPECT_EQ(c->id, "ab");
  EXPECT_EQ(c->txt, "\x81x");
  EXPECT_EQ(c->city, "\t");
  // A file of version 1.0 without them stays 1.0.
  ASSERT_TRUE(VARD2::CXml_Convert().Convert(
      File("plain.xml", "<VARDOLIN><CUSTOMER txt=\"\xC2\x81\"/></VARDOLIN>"), target, [](int) {}));
  EXPECT_EQ(ReadBytes(box.Path("converted.xml")).rfind("<?xml version=\"1.0\"", 0), 0u);
  EXPECT_TRUE(boxes.Texts().empty());
}

// A value met again is rescaled by its own element's representation.
TEST_F(TesterFiles, ARepeatedValueIsRescaledByItsOwnRepresentation) {
  const std::string target = box.Path("converted.xml");
  ASSERT_TRUE(VARD2::CXml_Convert().Convert(
      File("source.xml", "<VARDOLIN><M_VALUE value=\"2\" representation=\"m\"/><M_VALUE value=\"2\"/>"
                         "<LIMIT value=\"2\" representation=\"M\"/><M_VALUE value=\"2\" representation=\"m\"/>"
                         "</VARDOLIN>"),
      UnicodeString::FromUtf8(target), [](int) {}));
  const std::string written = ReadBytes(target);
  std::vector<std::string> values;
  for (std::size_t at = 0; (at = written.find(" value=\"", at)) != std::string::npos; at += 8)
    values.push_back(written.substr(at + 8, written.find('"', at + 8) - at - 8));
  EXPECT_EQ(values, (std::vector<std::string>{"0.002", "2", "2000000", "0.002"}));
}

TEST(TesterFileValues, AreRescaledByTheirPrefixAndReadBackExactly) {
  struct Row {
    const char16_t* value;
    const char* representation;
    const char16_t* expected;
  };
  const Row rows[] = {
      {u"2,5", "m", u"0.0025"},        {u"3.5", "\xb5" "A", u"0.0000035"},
      {u"2,5", "k", u"2.5"},           {u"1,5", "M", u"1500000"},
      {u"1.5", "GOhm", u"1500000000"}, {u"0.050000", "", u"0.05"},
      {u"-0,1", "mV", u"-0.0001"},     {u"---", "m", u"---"},
      {u"", "", u""},                  {u"0.1", "", u"0.1"},
      {u"0,12", "mA", u"0.00012"},     {u" +1.25e2 ", "m", u"0.125"},
      {u"0.000", "m", u"0"},           {u"1.2.3", "", u"1.2.3"},
      {u"12e", "", u"12e"},            {u"1e999999", "", u"1e999999"},
      {u",5", "\xb5" "A", u"0.0000005"}, {u"-0.000", "", u"0"},
      {u"-0,000", "MOhm", u"0"},       {u"n.a.", "", u"n.a."},
      // The representation is searched for the letters, not read as a prefix.
      {u"2", "Ohm", u"0.002"},         {u"2", "kOhm", u"0.002"},
      // The tester's text for a value it did not measure stays as it wrote
      // it, beyond the code page and beyond a double too; a number that the
      // prefix moves beyond a double keeps every digit with an exponent.
      {u"\u221e", "", u"\u221e"},     {u"1\u2009000", "k", u"1\u2009000"},
      {u"1.8e308", "", u"1.8e308"},    {u"-1.8E308", "m", u"-1.8E308"},
      {u"1.25e305", "GOhm", u"1.25e314"}, {u"-1e308", "M", u"-1e314"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(UnicodeString(r.value).ToUtf8());
    EXPECT_EQ(VARD2::RescaleValue(r.value, r.representation), UnicodeString(r.expected));
  }
}

}  // namespace
