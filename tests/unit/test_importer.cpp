// The importer from tester file to import entries, against the test host's
// database: order, skipped devices, the fallback customer, the filter, the
// failures and the cancel; entries are taken where the staging table would
// take them over, or written by the host database writer.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "DBImportFixture.h"
#include "StdCtrls.h"
#include "ExtCtrls.h"
#include "VARD2_XmlConvert.h"
#include "VARD_Importer.h"

namespace {

using namespace DBImportTest;
using Op = TH::HostDatabase::Op;
namespace fs = std::filesystem;

// Add-in text N as the fixture's text file has it ("T" and its key).
std::string T(int n) { return "T" + std::to_string(VARD::Ci18n_IDSFile::kIds[n]); }

// A tester file: customers (id, txt) with their devices, then the tree.
std::string TesterFile(const std::string& customers, const std::string& tree = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST>" + customers +
         "</CUSTOMERLIST><TREE>" + tree + "</TREE></DATABASE></VARDOLIN>\n";
}
std::string DeviceXml(const std::string& id, const std::string& attrs = "",
                   const std::string& tests = "<MEASUREMENT passed=\"1\" time=\"2021-05-12T10:30:15.000\"/>") {
  return "<DEVICE id=\"" + id + "\" txt=\"" + (id.empty() ? "" : "Gerät " + id) + "\" " + attrs + ">" + tests +
         "</DEVICE>";
}

class Importer : public DBImport {
 protected:
  Importer() : savedHandOver_(VARD::StagingHandOver()) {
    VARD::StagingHandOver() = [this](VARD::CImportDevVec& entries, VARD::CDBImport&) {
      handedOver = true;
      for (const VARD::CImportDev& e : entries) {
        taken.push_back({Text(UnicodeString(e.TestedDevice->id)),
                         e.Customer ? Text(UnicodeString(e.Customer->id)) + "/" +
                                          Text(UnicodeString(e.Customer->txt))
                                    : std::string("-")});
        takenCustomerNumbers.push_back(e.Customer ? std::string(e.Customer->recordKey.view()) : "-");
        std::string testers;
        for (const VARD::CMeasurementObject* test : e.TestedDevice->measurements)
          testers += (testers.empty() ? "" : " ") + std::string(test->tester.view());
        takenTesters.push_back(testers);
      }
    };
  }
  // The add-in's own hand-over (the record editor) comes back for later tests.
  ~Importer() override { VARD::StagingHandOver() = savedHandOver_; }
  const VARD::CStagingHandOver savedHandOver_;

  // Imports the file's text with the settings lines (section "SPECIFIC").
  bool Import(const std::string& xml, const std::string& settings = "use importtable=1\nfilter data by customer=0\n") {
    WriteSettings(settings);
    box.WriteFile("in/import.xml", xml);
    VARD::CIniFile ini;
    VARD::CImporter importer;
    return importer.Import(UnicodeString::FromUtf8(box.Path("in/import.xml")), VARD::ikFile, ini);
  }
  // The texts of the boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg || c.kind == Platform::UiCall::MessageBox)
        out.push_back(Text(c.text));
    return out;
  }
  int BoxesWith(const std::string& text) const {
    int n = 0;
    for (const std::string& b : Boxes()) n += b.find(text) != std::string::npos;
    return n;
  }
  std::int64_t HostCustomer(const char* number, const char* acronym) {
    Exec(std::string("INSERT INTO CUSTOMER (CUST_ID, CUST_NO, F_ACRONYM) VALUES (77, '") + number + "', '" +
         acronym + "')");
    return 77;
  }

  bool handedOver = false;
  // Device id and customer "id/txt" of each entry handed over, and the
  // customer's record number (empty for a host customer's record).
  std::vector<std::pair<std::string, std::string>> taken;
  std::vector<std::string> takenCustomerNumbers;
  // The testers of each entry's tests, in the entry's order of its tests.
  std::vector<std::string> takenTesters;
};

TEST_F(Importer, EntriesFollowTheDeviceNumbersAsTextsAndSkipDevicesWithoutIdAndText) {
  std::string devices;
  for (int i = 1; i <= 12; ++i) devices += DeviceXml("D" + std::to_string(i), "customerref=\"1\"");
  devices += DeviceXml("", "customerref=\"1\"");
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + devices + "</CUSTOMER>")));
  std::vector<std::string> order;
  for (const auto& [id, customer] : taken) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::string>{"D1", "D10", "D11", "D12", "D2", "D3", "D4", "D5", "D6", "D7",
                                             "D8", "D9"}));
  EXPECT_EQ(taken.front().second, "1/Kunde");
  // The skipped device's test is told: before the record editor, or in the
  // result of a plain import.
  const std::string told = "1 Prüfung gehört zu keinem Prüfling mit Inventar-Nr. oder Bezeichnung und wurde nicht "
                           "importiert.";
  EXPECT_EQ(Boxes(), std::vector<std::string>{told});
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + devices + "</CUSTOMER>"),
                     "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n"));
  EXPECT_EQ(Text(VARD::ImportWarnings()).rfind(told + "\n12 Prüfungen wurden nicht importiert:", 0), 0u)
      << Text(VARD::ImportWarnings());
}

// The tests are numbered in the order of the file: those of A 1 to 12, those
// of B 13 and 14, which in the order of the numbers as texts fall between
// A's 12 and 2.
TEST_F(Importer, ADevicesTestsFollowTheirNumbersAsTextsWhereAnotherDevicesTestsFallBetween) {
  auto tests = [](int first, int last) {
    std::string xml;
    for (int n = first; n <= last; ++n)
      xml += "<MEASUREMENT passed=\"1\" tester=\"P" + std::to_string(n) + "\" time=\"2021-05-12T10:30:15.000\"/>";
    return xml;
  };
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + DeviceXml("A", "", tests(1, 12)) +
                                DeviceXml("B", "", tests(13, 14)) + "</CUSTOMER>")));
  EXPECT_EQ(takenTesters, (std::vector<std::string>{"P1 P10 P11 P12 P2 P3 P4 P5 P6 P7 P8 P9", "P13 P14"}));
}

TEST_F(Importer, TheFallbackCustomerIsAskedOnceAndServesLaterDevicesOnly) {
  hostDb.customerSelections.push_back(HostCustomer("H-9", "HOST"));
  ui.Answer(Platform::IDYES);
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + DeviceXml("A") + "</CUSTOMER>",
                                DeviceXml("B") + DeviceXml("C"))));
  EXPECT_EQ(BoxesWith(T(64)), 1);
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{
                       {"A", "1/Kunde"}, {"B", "H-9/HOST"}, {"C", "H-9/HOST"}}));
}

// A device's reference goes to the customer of that number, also from
// inside another customer; once the fallback customer stands last, a
// reference to nobody goes to it, and so does a reference to its number.
TEST_F(Importer, AReferenceFindsTheCustomerOfItsNumberOrTheFallbackCustomer) {
  hostDb.customerSelections.push_back(HostCustomer("H-9", "HOST"));
  ui.Answer(Platform::IDYES);
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"K1\" txt=\"Eins\"/><CUSTOMER id=\"K2\" txt=\"Zwei\">" +
                                    DeviceXml("A", "customerref=\"K1\"") + "</CUSTOMER>",
                                DeviceXml("C") + DeviceXml("D", "customerref=\"X\"") +
                                    DeviceXml("E", "customerref=\"H-9\""))));
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{
                       {"A", "K1/Eins"}, {"C", "H-9/HOST"}, {"D", "H-9/HOST"}, {"E", "H-9/HOST"}}));
  EXPECT_EQ(takenCustomerNumbers, (std::vector<std::string>{"1", "999", "999", "999"}));
}

TEST_F(Importer, DecliningTheCustomerQuestionEndsWithoutWriting) {
  ui.Answer(Platform::IDNO);
  EXPECT_FALSE(Import(TesterFile("", DeviceXml("B"))));
  EXPECT_EQ(BoxesWith(T(64)), 1);
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, TestsOnlyInsideGroupsGiveText103) {
  const std::string grouped =
      "<GROUP id=\"G\" txt=\"Gruppe\"><MEASUREMENT passed=\"1\" time=\"2021-05-12T10:30:15.000\"/></GROUP>";
  EXPECT_FALSE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A", "", grouped) + "</CUSTOMER>")));
  EXPECT_EQ(BoxesWith(T(103)), 1);
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, TheFilterWithEveryCustomerChosenDropsDevicesWithoutCustomer) {
  ui.WhenShown(u"U_DLG_Filter", [](Forms::TForm& f) {
    dynamic_cast<Extctrls::TRadioGroup*>(f.FindComponent(u"fRG_Filteroptionen"))->SetItemIndex(0);
    dynamic_cast<Controls::TControl*>(f.FindComponent(u"fcxBtn_OK"))->Click();
  });
  // Customers without number are two customers, each with its own devices.
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"2\" txt=\"Zwei\">" + DeviceXml("B") + "</CUSTOMER>"
                                "<CUSTOMER id=\"1\" txt=\"Eins\">" + DeviceXml("A") + "</CUSTOMER>"
                                "<CUSTOMER txt=\"Ohne A\">" + DeviceXml("C") + "</CUSTOMER>"
                                "<CUSTOMER txt=\"Ohne B\">" + DeviceXml("D") + "</CUSTOMER>",
                                "<PROPERTY id=\"P\" txt=\"Lager\">" + DeviceXml("X") + "</PROPERTY>"),
                     "use importtable=1\nfilter data by customer=1\n"));
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{
                       {"C", "/Ohne A"}, {"D", "/Ohne B"}, {"A", "1/Eins"}, {"B", "2/Zwei"}}));
}

// When nothing is left to write, the box says what was left out and why.
TEST_F(Importer, NothingLeftToWriteNamesWhatWasLeftOut) {
  ui.WhenShown(u"U_DLG_Filter", [](Forms::TForm& f) {
    dynamic_cast<Extctrls::TRadioGroup*>(f.FindComponent(u"fRG_Filteroptionen"))->SetItemIndex(0);
    dynamic_cast<Controls::TControl*>(f.FindComponent(u"fcxBtn_OK"))->Click();
  });
  EXPECT_FALSE(Import(TesterFile("<CUSTOMER id=\"40\" txt=\"Nord\"/>", "<PROPERTY id=\"P\" txt=\"Lager\">" +
                                                                         DeviceXml("X-1") + "</PROPERTY>"),
                      "use importtable=1\nfilter data by customer=1\n"));
  EXPECT_EQ(BoxesWith(T(103) + "\n1 Prüfling ohne Kunden wurde nicht importiert: Mit der Einstellung „Daten nach "
                               "Kunden filtern“ werden nur Prüflinge der ausgewählten Kunden importiert.\n„X-1“ (Gerät X-1)"),
            1)
      << testing::PrintToString(Boxes());
  EXPECT_FALSE(handedOver);
}

// A device whose reference names no customer of the file but the number of
// a host customer belongs to that customer (an export that left a customer
// out of the file, for one); the customer filter offers it. A reference
// that names neither leaves the device without customer, and the warning
// before the record editor names the device and the reference.
TEST_F(Importer, AReferenceToAHostCustomerOutsideTheFileComesHomeToIt) {
  Exec("INSERT INTO CUSTOMER (CUST_ID, CUST_NO, F_ACRONYM) VALUES (1, 'K-100', 'ACME'), (3, 'K-300', 'ACME')");
  ui.WhenShown(u"U_DLG_Filter", [](Forms::TForm& f) {
    dynamic_cast<Extctrls::TRadioGroup*>(f.FindComponent(u"fRG_Filteroptionen"))->SetItemIndex(0);
    dynamic_cast<Controls::TControl*>(f.FindComponent(u"fcxBtn_OK"))->Click();
  });
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"K-100\" txt=\"ACME\"/>",
                                DeviceXml("A", "customerref=\"K-100\"") + DeviceXml("B", "customerref=\"K-300\"") +
                                    DeviceXml("C", "customerref=\"K-999\"")),
                     "use importtable=1\nfilter data by customer=1\n"));
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{{"A", "K-100/ACME"}, {"B", "K-300/ACME"}}));
  EXPECT_EQ(BoxesWith("1 Prüfling ohne Kunden wurde nicht importiert: Mit der Einstellung „Daten nach Kunden "
                      "filtern“ werden nur Prüflinge der ausgewählten Kunden importiert.\n„C“ (Gerät C)\n"
                      "Verweise auf unbekannte Kunden:\nPrüfling „C“ (Gerät C): Den Kunden „K-999“, auf den er "
                      "verweist, gibt es weder in der Datei noch in der Datenbank."),
            1);
}

TEST_F(Importer, CancellingTheFilterWritesNothing) {
  ui.CloseWith(u"U_DLG_Filter", Platform::IDCANCEL);
  EXPECT_FALSE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Eins\">" + DeviceXml("A") + "</CUSTOMER>"),
                      "use importtable=1\nfilter data by customer=1\n"));
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, ACancelDuringTheBuildEndsWithText61AfterTheVersion) {
  // The customer without a short name is looked up in the host during the build.
  hostDb.customerSelections.push_back(HostCustomer("H-9", "HOST"));
  ui.Answer(Platform::IDYES);
  hostDb.onOperation = [&](Op op, std::int32_t classNo) {
    if (op == Op::Load && classNo == C::Customer) ui.Click(u"DLG_PROGBAR", u"fBtn_Cancel");
  };
  std::string devices;
  for (int i = 0; i < 150; ++i) devices += DeviceXml("D" + std::to_string(i));
  EXPECT_FALSE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"\">" + devices + "</CUSTOMER>")));
  hostDb.onOperation = nullptr;
  EXPECT_EQ(BoxesWith("AddIn-Version: 11.314.2205.18\n\n" + T(61)), 1);
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, AFileThatCannotBeCopiedIsNotReplacedByThePreviousRunsFile) {
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A") + "</CUSTOMER>")));
  handedOver = false;
  VARD::CIniFile ini;
  VARD::CImporter importer;
  EXPECT_FALSE(importer.Import(UnicodeString::FromUtf8(box.Path("in/missing.xml")), VARD::ikFile, ini));
  EXPECT_FALSE(handedOver);
  EXPECT_EQ(BoxesWith("missing.xml"), 1);
}

// The importer reads the converted document as the converter writes it, and
// the copy of the file as given ("_orig") and the converted file stay in the
// temporary folder for the user to see, also when the reading refuses the
// file; a file that cannot be converted stays there as given.
TEST_F(Importer, TheCopyAndTheConvertedFileStayInTheTemporaryFolder) {
  auto bytes = [](const UnicodeString& path) {
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto file = [](const std::string& test) {
    return TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A", "", test) + "</CUSTOMER>");
  };
  const struct {
    std::string xml;
    bool imported, converted;
  } cases[] = {
      {file("<MEASUREMENT passed=\"1\" time=\"2021-05-12T10:30:15.000\"/>"), true, true},
      {file("<MEASUREMENT passed=\"1\" time=\"2021-02-30T10:30:15.000\"/>"), false, true},
      {"<?xml version=\"1.0\"?><OTHER/>", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Import(c.xml), c.imported);
    EXPECT_EQ(bytes(VARD::CImporter::TempImportOrigFileName()), c.xml);
    std::string expected = c.xml;
    if (c.converted) {
      const UnicodeString converted = UnicodeString::FromUtf8(box.Path("in/expected.xml"));
      ASSERT_TRUE(VARD2::CXml_Convert().Convert(VARD::CImporter::TempImportOrigFileName(), converted, [](int) {}));
      expected = bytes(converted);
    }
    EXPECT_EQ(bytes(VARD::CImporter::TempImportFileName()), expected);
  }
}

TEST_F(Importer, BadFilesEndWithAMessageAndNothingHandedOver) {
  const std::string xml = TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A") + "</CUSTOMER>");
  for (const std::string& bad :
       {std::string("not xml at all"), std::string(), xml.substr(0, xml.size() / 2),
        std::string("<?xml version=\"1.0\"?><OTHER/>"),
        std::string("<?xml version=\"1.0\"?><!DOCTYPE VARDOLIN [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                    "<VARDOLIN><DATABASE><CUSTOMERLIST><CUSTOMER id=\"1\" txt=\"&x;\"/></CUSTOMERLIST>"
                    "</DATABASE></VARDOLIN>")}) {
    const std::size_t before = Boxes().size();
    EXPECT_FALSE(Import(bad)) << bad;
    EXPECT_GT(Boxes().size(), before) << bad;
    EXPECT_FALSE(handedOver) << bad;
  }
}

TEST_F(Importer, WithoutTheStagingTableTheWriterWritesTheEntries) {
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + DeviceXml("A") + DeviceXml("B") + "</CUSTOMER>"),
                     "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n"));
  EXPECT_FALSE(handedOver);
  EXPECT_EQ(Column(C::Customer, "F_ACRONYM"), (std::vector<std::string>{"Kunde"}));
  EXPECT_EQ(hostDb.RowCount(C::Device), 2);
}

// The test dates of a file as the user finds them: read at the places of
// the tester's form (what stands between the pieces is not read), told
// where they are of another form or do not exist (nothing is written), and
// a test dated 30.12.1899 00:00:00, which the host holds as no date, told by
// its date.
TEST_F(Importer, TestDatesAreReadInTheTestersFormAndToldAsTheFileHasThem) {
  const char* const kOtherForm = "ist kein Datum in der Form des Prüfgeräts (2021-05-12T10:30:15.000 oder 2021-05-12).";
  const struct {
    std::string time;     // the attribute, or none
    std::string stored;   // the report's test date in the host; empty: no report
    std::string told;     // the import's note, or the box of a failed import
  } cases[] = {
      {"time=\"2021-05-12T10:30:15.000\"", "44328.4376736111", ""},
      {"time=\"2021-05-12\"", "44328.0", ""},
      {"time=\"2021/05/12 10h30m15s999\"", "44328.4376736111", ""},
      {"time=\"1899-12-30T00:00:00.000\"", "",
       "1 Prüfung wurde nicht importiert:\nA, 30.12.1899: Dieses Prüfdatum steht in der Datenbank für „kein Datum“ "
       "und kann dort nicht gespeichert werden."},
      {"", "", "1 Prüfung wurde nicht importiert:\nA, ohne Prüfdatum: Ein Prüfbericht braucht ein Prüfdatum."},
      {"time=\"2021-05-12T10:30:15Z\"", "",
       T(29) + "Prüfling „A“ (Gerät A): Das Prüfdatum „2021-05-12T10:30:15Z“ " + kOtherForm},
      {"time=\"2021-05-12T10:30:15.000+02:00\"", "",
       T(29) + "Prüfling „A“ (Gerät A): Das Prüfdatum „2021-05-12T10:30:15.000+02:00“ " + kOtherForm},
      {"time=\"2021-02-30T10:30:15.000\"", "",
       T(29) + "Prüfling „A“ (Gerät A): Das Prüfdatum „2021-02-30T10:30:15.000“ gibt es nicht."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    Exec("DELETE FROM " + hostDb.TableOf(C::TestReport));
    const std::size_t shown = Boxes().size();
    const std::string test = "<MEASUREMENT tester=\"Meier\" passed=\"0\" " + c.time +
                             "><MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\"/></MEASUREMENT>";
    const bool read = c.told.rfind(T(29), 0) != 0;
    EXPECT_EQ(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A", "", test) + "</CUSTOMER>"),
                     "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n"),
              read);
    EXPECT_EQ(Column(C::TestReport, "TEST_DATE"),
              c.stored.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.stored});
    if (read) {
      EXPECT_EQ(Text(VARD::ImportWarnings()), c.told);
    } else {
      ASSERT_EQ(Boxes().size(), shown + 1);
      EXPECT_EQ(Boxes().back(), c.told);
    }
  }
}

// Two entries that reach one host record, in one file and in two imports
// (a new writer each): the result names the record as it stood (in the
// file's words where this writer wrote them) and the later entry as the
// file has it; the host holds the later entry's values as it keeps them.
class Merges : public Importer {
 protected:
  struct Case {
    const char* what;
    std::string first, second;       // the files' customers, each with their devices
    std::string inFile, across;      // the note after one file and after the second of two imports
    std::int32_t table;              // what the host holds then
    const char* column;
    std::vector<std::string> held;
    std::string together = "";       // the one file, when it is not the two files' customers
    std::vector<std::string> heldAfterOneFile = {};  // when it is not `held`
    bool inOneFile = true;           // false: the two files' customers cannot be one file's
    int reports = 2;                 // the tests the host holds then
    std::string firstImport = "";    // the note after the first of two imports
  };
  void Check(const Case& c) {
    SCOPED_TRACE(c.what);
    const std::string settings = "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n";
    for (const bool oneFile : {true, false}) {
      if (oneFile && !c.inOneFile) continue;
      SCOPED_TRACE(oneFile ? "in one file" : "across two imports");
      hostDb.ReleaseObjects();
      for (std::int32_t table : {C::TestReport, C::Device, C::DevType, C::DevKind, C::Manufacturer, C::CostCentre,
                                 C::Department, C::Location, C::Customer})
        Exec("DELETE FROM " + hostDb.TableOf(table));
      if (oneFile) {
        ASSERT_TRUE(Import(TesterFile(c.together.empty() ? c.first + c.second : c.together), settings));
      } else {
        ASSERT_TRUE(Import(TesterFile(c.first), settings));
        ASSERT_EQ(Text(VARD::ImportWarnings()), c.firstImport);
        ASSERT_TRUE(Import(TesterFile(c.second), settings));
      }
      EXPECT_EQ(Text(VARD::ImportWarnings()), oneFile ? c.inFile : c.across);
      EXPECT_EQ(Column(c.table, c.column), oneFile && !c.heldAfterOneFile.empty() ? c.heldAfterOneFile : c.held);
      EXPECT_EQ(hostDb.RowCount(C::TestReport), c.reports);
    }
  }
  static std::string Test(const char* time) {
    return std::string("<MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"") + time +
           "\"><MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"0\"/></MEASUREMENT>";
  }
  static constexpr const char* kMay = "2021-05-12T10:30:15.000";
  static constexpr const char* kJune = "2021-06-12T10:30:15.000";
  static constexpr const char* kMerged = "Die Datenbank kann Einträge der Datei nicht unterscheiden:\n";
};

// A device number twice under one customer, the fields differing where
// the host keeps less than the file gives (its code page, its lengths of
// 40 and 80 characters, a type's numbered name) as where it keeps all (the
// first row). Where the words are the same, one file is one device; a later
// import cannot know what the earlier file said.
TEST_F(Merges, DevicesOfOneNumberAreNamedWhereTheFileGivesThemOtherWords) {
  const auto device = [](const std::string& attrs, const char* time) {
    return "<DEVICE id=\"D1\" " + (attrs.find("txt=") == std::string::npos ? "txt=\"Säge\" " + attrs : attrs) + ">" +
           Test(time) + "</DEVICE>";
  };
  const auto line = [](const std::string& held, const std::string& given) {
    return std::string(kMerged) + "Prüfling „D1“ " + held + ", Kunde „Eins“ (Nr. 1) und Prüfling „D1“ " + given +
           ", Kunde „Eins“ (Nr. 1) wurden in der Datenbank zu einem Prüfling „D1“ zusammengeführt.";
  };
  const std::string k40(40, 'K'), t40(40, 'T'), m80(80, 'M');
  const struct {
    const char* what;
    std::string a, b;             // the two devices' attributes
    std::string inFile, across;   // the first as the note names it (empty: nothing told)
    std::string given;            // the second
    std::int32_t table;
    const char* column;
    std::string held;
  } cases[] = {
      {"serial numbers", "serialno=\"S-1\"", "serialno=\"S-2\"", "(Säge), Serien-Nr. S-1", "(Säge), Serien-Nr. S-1",
       "(Säge), Serien-Nr. S-2", C::Device, "SERIAL_NO", "S-2"},
      {"serial numbers beyond the code page", "serialno=\"SN-Ł\"", "serialno=\"SN-Ř\"", "(Säge), Serien-Nr. SN-Ł",
       "(Säge), Serien-Nr. SN-?", "(Säge), Serien-Nr. SN-Ř", C::Device, "SERIAL_NO", "SN-?"},
      {"the same serial number beyond the code page", "serialno=\"SN-Ł\"", "serialno=\"SN-Ł\"", "",
       "(Säge), Serien-Nr. SN-?", "(Säge), Serien-Nr. SN-Ł", C::Device, "SERIAL_NO", "SN-?"},
      {"memos", "info=\"Ł\"", "info=\"Ř\"", "(Säge), Bemerkung „Ł“", "(Säge), Bemerkung „?“",
       "(Säge), Bemerkung „Ř“", C::Device, "MEMO", "?"},
      {"cost centres", "costcentre=\"KŁ\"", "costcentre=\"KŘ\"", "(Säge), Kostenstelle „KŁ“",
       "(Säge), Kostenstelle „K?“", "(Säge), Kostenstelle „KŘ“", C::CostCentre, "COST_CENTRE_NAME", "K?"},
      {"cost centres after 40 characters", "costcentre=\"" + k40 + "A\"", "costcentre=\"" + k40 + "B\"",
       "(Säge), Kostenstelle „" + k40 + "A“", "(Säge), Kostenstelle „" + k40 + "“",
       "(Säge), Kostenstelle „" + k40 + "B“", C::CostCentre, "COST_CENTRE_NAME", k40},
      {"departments", "department=\"Ł\"", "department=\"Ř\"", "(Säge), Abteilung „Ł“", "(Säge), Abteilung „?“",
       "(Säge), Abteilung „Ř“", C::Department, "F_NAME", "?"},
      {"designations", "txt=\"Vrtačka\" type=\"T1\"", "txt=\"Vrtařka\" type=\"T1\"", "(Vrtačka), Typ „T1“",
       "(Vrta?ka), Typ „T1“", "(Vrtařka), Typ „T1“", C::DevKind, "DSCR", "Vrta?ka"},
      {"types", "type=\"T-Ł\"", "type=\"T-Ř\"", "(Säge), Typ „T-Ł“", "(Säge), Typ „T-?“", "(Säge), Typ „T-Ř“",
       C::DevType, "TYPE_NAME", "T-?"},
      {"types after 40 characters", "type=\"" + t40 + "A\"", "type=\"" + t40 + "B\"", "(Säge), Typ „" + t40 + "A“",
       "(Säge), Typ „" + t40 + "“", "(Säge), Typ „" + t40 + "B“", C::DevType, "TYPE_NAME", t40},
      {"manufacturers", "type=\"T1\" manufacturer=\"M-Ł\"", "type=\"T1\" manufacturer=\"M-Ř\"",
       "(Säge), Typ „T1“ (Hersteller „M-Ł“)", "(Säge), Typ „T1“ (Hersteller „M-?“)",
       "(Säge), Typ „T1“ (Hersteller „M-Ř“)", C::Manufacturer, "F_ACRONYM", "M-?"},
      {"manufacturers after 80 characters", "type=\"T1\" manufacturer=\"" + m80 + "A\"",
       "type=\"T1\" manufacturer=\"" + m80 + "B\"", "(Säge), Typ „T1“ (Hersteller „" + m80 + "A“)",
       "(Säge), Typ „T1“ (Hersteller „" + m80 + "“)", "(Säge), Typ „T1“ (Hersteller „" + m80 + "B“)",
       C::Manufacturer, "F_ACRONYM", m80},
  };
  for (const auto& c : cases)
    Check(Case{c.what, "<CUSTOMER id=\"1\" txt=\"Eins\">" + device(c.a, kMay) + "</CUSTOMER>",
           "<CUSTOMER id=\"1\" txt=\"Eins\">" + device(c.b, kJune) + "</CUSTOMER>",
           c.inFile.empty() ? "" : line(c.inFile, c.given), line(c.across, c.given), c.table, c.column, {c.held},
           "<CUSTOMER id=\"1\" txt=\"Eins\">" + device(c.a, kMay) + device(c.b, kJune) + "</CUSTOMER>"});
  EXPECT_EQ(Column(C::Device, "DEV_NO"), std::vector<std::string>{"D1"});
  // Types whose numbered name keeps less of them: another device kind has
  // both names, and " (1) " and the name keep only the first 35 characters.
  const std::string t35(35, 'T');
  const auto typed = [&](const char* id, const char* kind, const char* end, const char* time) {
    return std::string("<DEVICE id=\"") + id + "\" txt=\"" + kind + "\" type=\"" + t35 + end + "\">" + Test(time) +
           "</DEVICE>";
  };
  const auto renamed = [&](const char* end) {
    return "Die Datenbank führt Typen der Datei unter einem anderen Namen:\nTyp „" + t35 + end +
           "“ der Geräteart „Bohrer“ steht in der Datenbank als Typ „ (1) " + t35 + "“: Den Namen „" + t35 + end +
           "“ hat dort ein Typ der Geräteart „Leuchte“.";
  };
  const std::string holders = typed("A1", "Leuchte", "AAAAA", kMay) + typed("A2", "Leuchte", "BBBBB", kMay);
  const auto customer = [](const std::string& devices) {
    return "<CUSTOMER id=\"1\" txt=\"Eins\">" + devices + "</CUSTOMER>";
  };
  Case cut{"types whose numbered name is cut", customer(holders + typed("D1", "Bohrer", "AAAAA", kMay)),
           customer(typed("D1", "Bohrer", "BBBBB", kJune)),
           line("(Bohrer), Typ „" + t35 + "AAAAA“", "(Bohrer), Typ „" + t35 + "BBBBB“") + "\n" + renamed("AAAAA"),
           line("(Bohrer), Typ „ (1) " + t35 + "“", "(Bohrer), Typ „" + t35 + "BBBBB“") + "\n" + renamed("BBBBB"),
           C::DevType, "TYPE_NAME", {t35 + "AAAAA", t35 + "BBBBB", " (1) " + t35},
           customer(holders + typed("D1", "Bohrer", "AAAAA", kMay) + typed("D1", "Bohrer", "BBBBB", kJune))};
  cut.reports = 4;
  cut.firstImport = renamed("AAAAA");
  Check(cut);
}

// Two devices whose cost centres, departments, manufacturers, device kinds or
// types differ only where the host keeps less of them (its code page, its
// lengths of 40 and 80 characters) share one host record: the note names
// both as the file has them (the earlier one as the host holds it, after a
// new writer) and the record they became. A type that takes another
// protection class, and a type the host holds under a numbered name because
// a type of another device kind has the file's (that kind as the file has
// it), are named as well, and so are two types whose numbered names the
// host keeps as one.
TEST_F(Merges, MasterRecordsOfTwoDevicesAreNamedWhereTheHostKeepsLessOfThem) {
  VARD::AddInLists().TextMap = [] { return VARD::CSTRMap{{"TS1166", "SK I"}, {"TS1167", "SK II"}}; };
  const auto device = [](const char* id, const std::string& attrs, const char* time, const char* protection) {
    std::string test = Test(time);
    if (*protection)
      test.insert(test.rfind("</MEASUREMENT>"),
                  std::string("<CLASSIFICATION name=\"TS1003\" value=\"") + protection + "\"/>");
    return "<DEVICE id=\"" + std::string(id) + "\" " +
           (attrs.find("txt=") == std::string::npos ? "txt=\"Säge\" " + attrs : attrs) + ">" + test + "</DEVICE>";
  };
  const auto line = [](const char* label, const std::string& first, const std::string& second, const char* one,
                       const std::string& host) {
    return std::string(kMerged) + label + " „" + first + " und " + label + " „" + second +
           " wurden in der Datenbank zu " + one + " „" + host + " zusammengeführt.";
  };
  struct Row {
    const char* what;
    std::string a, b;            // the two devices' attributes
    std::string inFile, across;  // the note
    std::int32_t table;
    const char* column;
    std::vector<std::string> held;
    const char* protectionA = "";
    const char* protectionB = "";
    std::string a0 = "", b3 = "";  // a further device of each file: D0 before D1, D3 after D2
  };
  // Two names of one record: the file's two words and the host's.
  const auto named = [&](const char* what, const char* attribute, const std::string& others, const std::string& a,
                         const std::string& b, const std::string& host, const char* label, const char* one,
                         std::int32_t table, const char* column) {
    const std::string attr = others + attribute + "=\"";
    return Row{what, attr + a + "\"", attr + b + "\"", line(label, a + "“", b + "“", one, host + "“"),
               line(label, host + "“", b + "“", one, host + "“"), table, column, {host}};
  };
  const std::string k40(40, 'K'), t40(40, 'T'), m80(80, 'M');
  const std::string renamed =
      "Die Datenbank führt Typen der Datei unter einem anderen Namen:\nTyp „L 1“ der Geräteart „Leuchte Ł“ steht in "
      "der Datenbank als Typ „ (1) L 1“: Den Namen „L 1“ hat dort ein Typ der Geräteart „Lampe“.";
  const std::string classes = line("Typ", "T1“, Schutzklasse I", "T1“, Schutzklasse II", "einem Typ",
                                   "T1“, Schutzklasse II");
  // The other device kind as the file has it where this import wrote it.
  const auto lampa = [](const std::string& kind) {
    return "Die Datenbank führt Typen der Datei unter einem anderen Namen:\nTyp „L 1“ der Geräteart „Leuchte“ steht "
           "in der Datenbank als Typ „ (1) L 1“: Den Namen „L 1“ hat dort ein Typ der Geräteart „" +
           kind + "“.";
  };
  // Both names a device kind has for another: their numbered name keeps 40
  // characters, the same for both.
  const std::string t35(35, 'T');
  const std::string cutOff =
      line("Typ", t35 + "AAAAA“", t35 + "BBBBB“", "einem Typ", " (1) " + t35 + "“") +
      "\nDie Datenbank führt Typen der Datei unter einem anderen Namen:\nTyp „" + t35 +
      "AAAAA“ der Geräteart „Bohrer“ steht in der Datenbank als Typ „ (1) " + t35 + "“: Den Namen „" + t35 +
      "AAAAA“ hat dort ein Typ der Geräteart „Leuchte“.";
  const Row rows[] = {
      named("cost centres beyond the code page", "costcentre", "", "KST Ł", "KST Ř", "KST ?", "Kostenstelle",
            "einer Kostenstelle", C::CostCentre, "COST_CENTRE_NAME"),
      named("cost centres after 40 characters", "costcentre", "", k40 + "A", k40 + "B", k40, "Kostenstelle",
            "einer Kostenstelle", C::CostCentre, "COST_CENTRE_NAME"),
      named("departments beyond the code page", "department", "", "Hala Ł", "Hala Ř", "Hala ?", "Abteilung",
            "einer Abteilung", C::Department, "F_NAME"),
      named("types beyond the code page", "type", "", "T-Ł", "T-Ř", "T-?", "Typ", "einem Typ", C::DevType,
            "TYPE_NAME"),
      named("types after 40 characters", "type", "", t40 + "A", t40 + "B", t40, "Typ", "einem Typ", C::DevType,
            "TYPE_NAME"),
      named("manufacturers beyond the code page", "manufacturer", "type=\"T1\" ", "M-Ł", "M-Ř", "M-?", "Hersteller",
            "einem Hersteller", C::Manufacturer, "F_ACRONYM"),
      named("manufacturers after 80 characters", "manufacturer", "type=\"T1\" ", m80 + "A", m80 + "B", m80,
            "Hersteller", "einem Hersteller", C::Manufacturer, "F_ACRONYM"),
      named("device kinds beyond the code page", "txt", "type=\"T1\" ", "Leuchte Ł", "Leuchte Ř", "Leuchte ?",
            "Geräteart", "einer Geräteart", C::DevKind, "DSCR"),
      {"one type, two protection classes", "type=\"T1\"", "type=\"T1\"", classes, classes, C::DevType,
       "CLASS_EQUIP", {"2"}, "TS1166", "TS1167"},
      {"a type name another device kind has", "txt=\"Lampe\" type=\"L 1\"", "txt=\"Leuchte Ł\" type=\"L 1\"",
       renamed, renamed, C::DevType, "TYPE_NAME", {"L 1", " (1) L 1"}},
      {"a type name a device kind beyond the code page has", "txt=\"Lampa Ł\" type=\"L 1\"",
       "txt=\"Leuchte\" type=\"L 1\"", lampa("Lampa Ł"), lampa("Lampa ?"), C::DevType, "TYPE_NAME",
       {"L 1", " (1) L 1"}},
      {"two type names that differ only where the numbered name is cut", "txt=\"Leuchte\" type=\"" + t35 + "AAAAA\"",
       "txt=\"Bohrer\" type=\"" + t35 + "AAAAA\"", cutOff, cutOff, C::DevType, "TYPE_NAME",
       {t35 + "BBBBB", t35 + "AAAAA", " (1) " + t35}, "", "", "txt=\"Leuchte\" type=\"" + t35 + "BBBBB\"",
       "txt=\"Bohrer\" type=\"" + t35 + "BBBBB\""},
      {"the same words", "costcentre=\"KST Ł\"", "costcentre=\"KST Ł\"", "",
       line("Kostenstelle", "KST ?“", "KST Ł“", "einer Kostenstelle", "KST ?“"), C::CostCentre, "COST_CENTRE_NAME",
       {"KST ?"}},
  };
  const auto customer = [](const std::string& devices) {
    return "<CUSTOMER id=\"1\" txt=\"Eins\">" + devices + "</CUSTOMER>";
  };
  for (const Row& r : rows) {
    const std::string first = (r.a0.empty() ? "" : device("D0", r.a0, kMay, "")) +
                              device("D1", r.a, kMay, r.protectionA),
                      second = device("D2", r.b, kJune, r.protectionB) +
                               (r.b3.empty() ? "" : device("D3", r.b3, kJune, ""));
    Case c{r.what, customer(first), customer(second), r.inFile, r.across, r.table, r.column, r.held,
           customer(first + second)};
    c.reports = 2 + !r.a0.empty() + !r.b3.empty();
    Check(c);
  }
  EXPECT_EQ(Column(C::Device, "DEV_NO"), (std::vector<std::string>{"D1", "D2"}));
}

// A location whose path is longer than the host keeps is the location of its
// levels: imported again, and as the host's own export of it comes back, it
// is no merge with itself.
TEST_F(Merges, ALocationWithALongPathIsNoMergeWithItselfAtTheNextImport) {
  const std::string hall(60, 'H'), room(60, 'R');
  const auto file = [&](const char* time) {
    return TesterFile("<CUSTOMER id=\"1\" txt=\"Eins\"><PROPERTY id=\"P\" txt=\"Werk\"><BUILDING id=\"B\" txt=\"" +
                      hall + "\"><ROOM id=\"R\" txt=\"" + room + "\"><DEVICE id=\"D1\" txt=\"Säge\">" + Test(time) +
                      "</DEVICE></ROOM></BUILDING></PROPERTY></CUSTOMER>");
  };
  const std::string settings = "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n";
  for (const char* time : {kMay, kJune}) {
    ASSERT_TRUE(Import(file(time), settings));
    EXPECT_EQ(Text(VARD::ImportWarnings()), "") << time;
  }
  EXPECT_EQ(Column(C::Location, "LOCATION_NAME"),
            std::vector<std::string>{("Werk/" + hall + "/" + room).substr(0, 100)});
}

// Customers and locations: a host customer found by the name of a file's
// customer of another number (across imports: one file's customers of one
// name are told apart by their numbers), a customer made under another
// number because a host customer of another name has the file's, a contact
// text beyond the code page, and a location whose name is another's with
// its levels in other places, which holds no level that neither gave.
TEST_F(Merges, CustomersAndLocationsAreNamedWhereTheHostHoldsOtherwiseThanTheFileSays) {
  const auto customer = [](const std::string& attrs, const std::string& devices) {
    return "<CUSTOMER " + attrs + ">" + devices + "</CUSTOMER>";
  };
  const auto device = [](const char* id, const char* time) {
    return std::string("<DEVICE id=\"") + id + "\" txt=\"Säge\">" + Test(time) + "</DEVICE>";
  };
  const std::string renumbered =
      "Die Datenbank hat Kundennummern der Datei schon an andere Kunden vergeben:\nKunde „Meier“ (Nr. 100) wurde "
      "als Kunde „Meier“ (Nr. 101) angelegt: Die Nr. 100 hat in der Datenbank der Kunde „Müller“.";
  const std::string city = std::string(kMerged) + "Kunde „Eins“ (Nr. 1), Ort „%“ und Kunde „Eins“ (Nr. 1), Ort „Ř“ " +
                           "wurden in der Datenbank zu einem Kunden „Eins“ (Nr. 1) zusammengeführt.";
  const auto with = [](std::string text, const char* held) { return text.replace(text.find('%'), 1, held); };
  const std::string levels = std::string(kMerged) + "Standort (Liegenschaft „Werk“, Raum „Halle“) des Kunden „Eins“ " +
                             "(Nr. 1) und Standort (Liegenschaft „Werk“, Gebäude „Halle“) des Kunden „Eins“ (Nr. 1) " +
                             "wurden in der Datenbank zu einem Standort „Werk/Halle“ zusammengeführt.";
  const auto hall = [&](const char* name, const char* id, const char* time) {
    return customer("id=\"1\" txt=\"Eins\"", std::string("<PROPERTY id=\"P\" txt=\"Werk\"><BUILDING id=\"") + id +
                                                  "\" txt=\"" + name + "\">" + device(id, time) + "</BUILDING></PROPERTY>");
  };
  const std::string hallNote = std::string(kMerged) + "Standort (Liegenschaft „Werk“, Gebäude „%“) des Kunden „Eins“ " +
                               "(Nr. 1) und Standort (Liegenschaft „Werk“, Gebäude „Hala Ř“) des Kunden „Eins“ (Nr. 1) " +
                               "wurden in der Datenbank zu einem Standort „Werk/Hala ?“ zusammengeführt.";
  const Case cases[] = {
      {"a location name beyond the code page", hall("Hala Ł", "D1", kMay), hall("Hala Ř", "D2", kJune),
       with(hallNote, "Hala Ł"), with(hallNote, "Hala ?"), C::Location, "LOCATION_NAME", {"Werk/Hala ?"},
       customer("id=\"1\" txt=\"Eins\"", "<PROPERTY id=\"P\" txt=\"Werk\"><BUILDING id=\"B1\" txt=\"Hala Ł\">" +
                                             device("D1", kMay) + "</BUILDING><BUILDING id=\"B2\" txt=\"Hala Ř\">" +
                                             device("D2", kJune) + "</BUILDING></PROPERTY>")},
      {"a customer found by its name", customer("id=\"100\" txt=\"Müller\"", device("D1", kMay)),
       customer("id=\"200\" txt=\"Müller\"", device("D2", kJune)), "",
       std::string(kMerged) + "Kunde „Müller“ (Nr. 100) und Kunde „Müller“ (Nr. 200) wurden in der Datenbank zu "
                              "einem Kunden „Müller“ (Nr. 100) zusammengeführt.",
       C::Customer, "CUST_NO", {"100"}, "", {"100", "200"}},
      {"a customer number another customer has", customer("id=\"100\" txt=\"Müller\"", device("D1", kMay)),
       customer("id=\"100\" txt=\"Meier\"", device("D1", kJune)), renumbered, renumbered, C::Customer, "F_ACRONYM",
       {"Müller", "Meier"}, "", {}, false},
      {"a city beyond the code page", customer("id=\"1\" txt=\"Eins\" city=\"Ł\"", device("D1", kMay)),
       customer("id=\"1\" txt=\"Eins\" city=\"Ř\"", device("D2", kJune)), with(city, "Ł"), with(city, "?"),
       C::Customer, "CITY", {"?"}, "", {}, false},
      {"location levels in other places",
       customer("id=\"1\" txt=\"Eins\"", "<PROPERTY id=\"P\" txt=\"Werk\"><ROOM id=\"R\" txt=\"Halle\">" +
                                             device("D1", kMay) + "</ROOM></PROPERTY>"),
       customer("id=\"1\" txt=\"Eins\"", "<PROPERTY id=\"P\" txt=\"Werk\"><BUILDING id=\"B\" txt=\"Halle\">" +
                                             device("D2", kJune) + "</BUILDING></PROPERTY>"),
       levels, levels, C::Location, "F_BUILDING", {"Halle"},
       customer("id=\"1\" txt=\"Eins\"", "<PROPERTY id=\"P\" txt=\"Werk\"><ROOM id=\"R\" txt=\"Halle\">" +
                                             device("D1", kMay) + "</ROOM><BUILDING id=\"B\" txt=\"Halle\">" +
                                             device("D2", kJune) + "</BUILDING></PROPERTY>")},
  };
  for (const Case& c : cases) Check(c);
  // The location holds the later entry's levels, and only those.
  EXPECT_EQ(Column(C::Location, "LOCATION_NAME"), std::vector<std::string>{"Werk/Halle"});
  EXPECT_EQ(Column(C::Location, "F_ROOM"), std::vector<std::string>{""});
}

// A value the tester did not measure reaches the host as its text, never as
// the number 0, in both vocabularies, for a value the builder places (a
// protective-conductor resistance) and for one written as it came; a limit
// that is no number is no limit. The rest of the file imports as before.
TEST_F(Importer, ValuesTheTesterDidNotMeasureBecomeTextResults) {
  const struct {
    const char* value;
    const char* limit;
    const char* olderValue;  // in milli, as the older vocabulary gives it
    const char* olderLimit;
    std::string row;  // VALUE_TYPE|RSLT_VALUE|RSLT_STR_VALUE|LIMIT_MAX
  } cases[] = {
      {"0.25", "0.3", "250", "300", "0|0.25|<null>|0.3"},
      {"---", "---", "---", "---", "256|<null>|---|<null>"},
      {"n.a.", "0.3", "n.a.", "300", "256|<null>|n.a.|0.3"},
      {"", "0.3", "", "300", "256|<null>||0.3"},
      {"1e999", "1e999", "1e999", "1e999", "256|<null>|1e999|<null>"},
      // The tester's own text, also with characters beyond the 8-bit code
      // page and a number beyond a double as it wrote it.
      {"\u221e", "\u221e", "\u221e", "\u221e", "256|<null>|\u221e|<null>"},
      {"1\u2009000", "0.3", "1\u2009000", "300", "256|<null>|1\u2009000|0.3"},
      {"\U0001D6C0", "0.3", "\U0001D6C0", "300", "256|<null>|\U0001D6C0|0.3"},
      {"1.8e308", "-1.8e308", "1.8e308", "-1.8e308", "256|<null>|1.8e308|<null>"},
  };
  std::string current, older;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string n = std::to_string(i), time = "\" time=\"2021-05-1" + n + "T10:30:15.000\">";
    current += DeviceXml("N" + n, "", "<MEASUREMENT tester=\"Meier\" passed=\"1" + time +
                         "<MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"1\">"
                         "<PARAM value_str=\"TS1172\"/><PARAM value_str=\"TS1118\"/><TUPLE>"
                         "<M_VALUE name=\"TS1178\" unit=\"O\" value=\"" + c.value + "\" passed=\"1\">"
                         "<LIMIT range=\"4\" value=\"" + c.limit + "\"/></M_VALUE></TUPLE></MEASUREMENT_STEP>"
                         "<MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"roh\" passed=\"1\">"
                         "<TUPLE><M_VALUE name=\"RAW\" unit=\"O\" si=\"0\" value=\"" + c.value + "\" passed=\"1\">"
                         "<LIMIT range=\"4\" value=\"" + c.limit + "\"/></M_VALUE></TUPLE></MEASUREMENT_STEP>"
                         "</MEASUREMENT>");
    older += "<DEVICE id=\"O" + n + "\" txt=\"Gerät\"><TESTRESULT testequipmentref=\"E1\" tester=\"Meier\" "
             "passed=\"failed" + time +
             "<MEASUREMENT_STEP_SINGLE txt=\"RPE\" passed=\"failed\"><SELECTION_PARAM identifier=\"TS1102\" "
             "value_str=\"TS1172\"/><SELECTION_PARAM identifier=\"TS1103\" value_str=\"TS1118\"/><TUPLE major=\"true\">"
             "<M_VALUE identifier=\"TS1178\" value=\"" + c.olderValue + "\" representation=\"m\" passed=\"failed\">"
             "<SIMPLE_LIMIT value=\"" + c.olderLimit + "\" representation=\"m\" limitTendency=\"LessThanOrEqualTo\"/>"
             "<cm:Unit symbol=\"O\"/></M_VALUE></TUPLE></MEASUREMENT_STEP_SINGLE></TESTRESULT></DEVICE>";
  }
  const std::string olderFile =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN xmlns:cm=\"urn:cm\"><DATABASE><CUSTOMERLIST>"
      "<CUSTOMER id=\"2\" txt=\"Alt\">" + older + "</CUSTOMER></CUSTOMERLIST><TESTEQUIPMENTLIST>"
      "<TESTEQUIPMENT id=\"E1\" serialno=\"123456\"/></TESTEQUIPMENTLIST></DATABASE></VARDOLIN>\n";
  const std::string settings = "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n";
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Neu\">" + current + "</CUSTOMER>"), settings));
  ASSERT_TRUE(Import(olderFile, settings));

  // The value results of each device: the placed one, then the one as it came.
  auto results = [&](const std::string& device) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    const std::string sql =
        "SELECT i.FUNC_NAME, r.VALUE_TYPE, r.RSLT_VALUE, r.RSLT_STR_VALUE, r.LIMIT_MAX FROM TEST_RSLT r "
        "JOIN TEST_REPORT_ITEM i ON i.K_ID = r.K_TEST_REPORT_ITEM_ID JOIN TEST_REPORT t ON t.REPORT_ID = i.REPORT_ID "
        "JOIN DEVICE d ON d.DEV_ID = t.DEV_ID WHERE d.DEV_NO = ? AND i.FUNC_NAME IN ('PLR8 0101008', 'RAW') "
        "ORDER BY r.K_ID";
    EXPECT_EQ(sqlite3_prepare_v2(hostDb.Handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, device.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int k = 0; k < 5; ++k) {
        const unsigned char* t = sqlite3_column_text(st, k);
        row += (k ? "|" : "") + (t ? std::string(reinterpret_cast<const char*>(t)) : "<null>");
      }
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string("value \"") + cases[i].value + "\"");
    const std::string n = std::to_string(i);
    EXPECT_EQ(results("N" + n), (std::vector<std::string>{"PLR8 0101008|" + cases[i].row, "RAW|" + cases[i].row}));
    EXPECT_EQ(results("O" + n), std::vector<std::string>{"PLR8 0101008|" + cases[i].row});
  }
  EXPECT_EQ(hostDb.RowCount(C::Device), 2 * static_cast<std::int64_t>(std::size(cases)));
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 2 * static_cast<std::int64_t>(std::size(cases)));
}

// A test of a device with a visual check and a measured step, by Meier on
// test equipment E-1; with its classifications.
std::string TestXml(const std::string& time, const std::string& classes = "") {
  return "<MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"" + time + "\">" + classes +
         "<MEASUREMENT_STEP measurement_type=\"0\" txt=\"Sichtprüfung\" passed=\"0\">"
         "<SIGHT_CHECK answer=\"0\" question=\"Gehäuse\"/></MEASUREMENT_STEP>"
         "<MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"Schutzleiter\" "
         "function=\"PLR8 0101001\" passed=\"0\"><TUPLE main=\"1\"><M_VALUE name=\"RPE\" value=\"0.1\" "
         "unit=\"O\" si=\"0\" passed=\"0\"/></TUPLE></MEASUREMENT_STEP></MEASUREMENT>";
}

// Two customers with a device each in a room of their own. Customer 1 and its
// device D1 are those of an earlier import (`earlier`), which this one brings
// a new phone number, serial number, protection class and test: the run
// refreshes them and creates all the rest.
std::string TwoCustomers(bool earlier) {
  auto place = [](const std::string& n, const std::string& device) {
    return "<PROPERTY id=\"P" + n + "\" txt=\"Werk " + n + "\"><BUILDING id=\"B" + n + "\" txt=\"Halle\">"
           "<PLANE id=\"E" + n + "\" txt=\"EG\"><ROOM id=\"R" + n + "\" txt=\"Raum\">" + device +
           "</ROOM></PLANE></BUILDING></PROPERTY>";
  };
  auto device = [](const std::string& id, const std::string& more, const std::string& tests) {
    return "<DEVICE id=\"" + id + "\" type=\"BM " + id + "\" " + more + ">" + tests + "</DEVICE>";
  };
  const std::string d1 = "txt=\"Bohrmaschine\" manufacturer=\"Hersteller\" costcentre=\"KST\" department=\"Werkstatt\" ";
  const std::string first = TestXml("2021-05-12T10:30:15.000");
  if (earlier)
    return TesterFile("<CUSTOMER id=\"1\" txt=\"Eins\" phone=\"1\">" +
                      place("1", device("D1", d1 + "serialno=\"S-1\"", first)) + "</CUSTOMER>");
  return TesterFile(
      "<CUSTOMER id=\"1\" txt=\"Eins\" phone=\"2\">" +
      place("1", device("D1", d1 + "serialno=\"S-2\"",
                        first + TestXml("2022-05-12T10:30:15.000",
                                        "<CLASSIFICATION name=\"TS1003\" value=\"TS1167\"/>"))) +
      "</CUSTOMER><CUSTOMER id=\"2\" txt=\"Zwei\">" +
      place("2", device("D2", "txt=\"Leuchte\" manufacturer=\"Zweiter\" costcentre=\"KST 2\" department=\"Lager\"",
                        TestXml("2022-06-01T08:00:00.000"))) +
      "</CUSTOMER>");
}

class FailingSaves : public Importer {
 protected:
  // The database's bytes.
  std::string Image() {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(hostDb.Handle(), "main", &size, 0);
    std::string image(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    sqlite3_free(bytes);
    return image;
  }
  // Every row of every table, without the host's own time stamps of a write.
  std::string Rows() {
    std::string all;
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(hostDb.Handle(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                       &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
      const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(hostDb.Handle(), ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &st,
                         nullptr);
      all += "#" + table + "\n";
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          if (std::string(sqlite3_column_name(st, i)).rfind("RA_", 0) == 0) continue;
          const unsigned char* t = sqlite3_column_text(st, i);
          all += (t ? reinterpret_cast<const char*>(t) : "<null>") + std::string("|");
        }
        all += "\n";
      }
      sqlite3_finalize(st);
    }
    sqlite3_finalize(tables);
    return all;
  }
  // Copies the database into `to` (both in this process's SQLite).
  static void Copy(sqlite3* from, sqlite3* to) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    ASSERT_NE(b, nullptr);
    sqlite3_backup_step(b, -1);
    ASSERT_EQ(sqlite3_backup_finish(b), SQLITE_OK);
  }
  const std::string settings = "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n";
};

TEST_F(FailingSaves, EachEndsTheRunWithItsReasonAndTheDatabaseAsItWasOrTheImportIsComplete) {
  // The new test of D1 gives its type a protection class: the found type is refreshed.
  VARD::AddInLists().TextMap = [] { return VARD::CSTRMap{{"TS1167", "SK II"}}; };
  ASSERT_TRUE(Import(TwoCustomers(true), settings));
  sqlite3* saved = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &saved), SQLITE_OK);
  Copy(hostDb.Handle(), saved);

  // The saves of the whole import, by class, and what it writes.
  std::map<std::int32_t, int> saves;
  hostDb.onOperation = [&](Op op, std::int32_t classNo) {
    if (op == Op::Save) ++saves[classNo];
  };
  ASSERT_TRUE(Import(TwoCustomers(false), settings));
  hostDb.onOperation = nullptr;
  const std::string complete = Rows();
  for (std::int32_t c : {C::Customer, C::CostCentre, C::Department, C::Location, C::Manufacturer, C::DevKind,
                         C::DevType, C::Device, C::TestReport, C::TestReportItem, C::TestRslt})
    EXPECT_GT(saves[c], 0) << hostDb.FindClass(c)->name;

  for (const auto& [classNo, count] : saves)
    for (int n = 1; n <= count; ++n) {
      const std::string table = hostDb.FindClass(classNo)->name;
      SCOPED_TRACE(table + " save " + std::to_string(n) + " of " + std::to_string(count));
      hostDb.ReleaseObjects();
      Copy(saved, hostDb.Handle());
      const std::string before = Image();
      const std::size_t shown = Boxes().size();
      hostDb.FailNth(Op::Save, classNo, n);
      if (Import(TwoCustomers(false), settings)) {
        EXPECT_EQ(Rows(), complete);
        continue;
      }
      EXPECT_TRUE(Image() == before) << "the database changed";
      const std::vector<std::string> boxes = Boxes();
      ASSERT_EQ(boxes.size(), shown + 1);
      // The step's text, then the host's reason on a line of its own.
      EXPECT_NE(boxes.back().find("\nSpeichern abgelehnt: " + table), std::string::npos) << boxes.back();
      EXPECT_EQ(boxes.back().find(T(44)), std::string::npos) << boxes.back();
    }
  sqlite3_close(saved);
}

}  // namespace

