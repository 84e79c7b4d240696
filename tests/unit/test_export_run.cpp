// The export run over the test host's inventory: firmware to format, the
// interval rule, customers, locations and devices built from host records,
// the list put back after a cancel, the file and the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BTL_Paths.h"
#include "ExportTestSupport.h"
#include "FileReplacementRows.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_AddIn.h"
#include "VARD_DLG_Export.h"
#include "VARD_DataExport.h"
#include "VARD_i18n.h"

namespace {

using namespace exporttest;
using VARD::CDataExport;

TEST(ExportRun, FirmwareGivesTheExportFormat) {
  const struct {
    const char16_t* firmware;
    int format;
  } cases[] = {
      {u"02.01.00", 1}, {u"02.01.01", 2}, {u"03.00.00", 2}, {u"03.01.00", 2},
      {u"03.03.00", 2}, {u"03.03.01", 2}, {u"01.08.03", 0}, {u"", 0},
      {u"2.01.00", 0},  {u"02.01.00 ", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CDataExport::ExportFormatOf(c.firmware), c.format) << UnicodeString(c.firmware).ToUtf8();
}

TEST(ExportRun, IntervalInMonths) {
  const struct {
    int n, unit;
    bool own;
    int months;
  } cases[] = {
      {3, 1, true, 36}, {10, 4, true, 1}, {45, 4, true, 1}, {90, 4, true, 3},
      {6, 3, true, 1},  {2, 3, true, 0},  {7, 2, true, 7},  {0, 1, false, 0},
      {5, 0, false, 0}, {5, 9, false, 0},
  };
  for (const auto& c : cases) {
    int months = 0;
    EXPECT_EQ(CDataExport::IntervalMonths(c.n, c.unit, months), c.own) << c.n << "/" << c.unit;
    if (c.own) EXPECT_EQ(months, c.months) << c.n << "/" << c.unit;
  }
}

class ExportRunHost : public ExportHost {
 protected:
  // The dialog opened by the run is looked at and closed. (User actions run
  // in order: a test that acts on another form first does without.)
  void WatchDialog() {
    ui.WhenShown(u"TDLG_EXPORT", [this](Forms::TForm& f) {
      auto& d = dynamic_cast<VARD::TDLG_EXPORT&>(f);
      ++dialogs;
      treeTop = d.TreeView1->Items().Count();
      liveAtDialog = hostDb.LiveObjects();
    });
  }
  // Runs an export to a file over the database; the file's text.
  std::string RunToFile(int format = 0) {
    WatchDialog();
    VARD::CIniFile settings;
    settings.FWVersionForExport = static_cast<std::int16_t>(format);
    CDataExport run;
    run.RunExport(1, settings);
    return ReadAll(VARD::ExportFilePath().ToUtf8());
  }

  int dialogs = 0;
  int treeTop = -1;
  // The host's record objects alive while the dialog shows the file.
  std::size_t liveAtDialog = 0;
};

// The line of the element whose "id" is the given one.
std::string Line(const std::string& text, const std::string& id) {
  const auto at = text.find("id=\"" + id + "\"");
  if (at == std::string::npos) return std::string();
  const auto from = text.rfind('\n', at) + 1;
  return text.substr(from, text.find('\n', at) - from);
}

TEST_F(ExportRunHost, FileModeWritesTheOldLayoutWithFullCustomers) {
  FillInventory(hostDb);
  hostDb.Exec(
      "INSERT INTO DEVICE (DEV_ID, TYPE_ID, LOCATION_ID, CUST_ID, DEV_NO) VALUES (7, 1, 1, 2, 'INV-7')");
  const std::size_t liveBefore = hostDb.LiveObjects();
  const std::string text = RunToFile(2);  // the stored format gives way to 0
  EXPECT_EQ(VARD::CIniFile().FWVersionForExport, 0);  // saved
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(treeTop, 1);  // "[Datenbank]"
  // The records read for the rows are let go before the file is laid out.
  EXPECT_EQ(liveAtDialog, liveBefore);
  // Three host customers, two of them "ACME": three tester customers.
  EXPECT_EQ(Line(text, "K-100"),
            "    <CUSTOMER city=\"Stuttgart\" country=\"DE\" fax=\"0712\" firstname=\"Erika\" "
            "guid=\"\" handy=\"0170\" homepage=\"acme.example\" id=\"K-100\" info=\"Tor 2Hof\" "
            "lastname=\"Muster\" mail=\"a@acme.example\" notice=\"Tor 2Hof\" phone=\"0711\" "
            "street=\"Hauptstr. 5\" txt=\"ACME\" zip=\"70173\">");
  EXPECT_NE(Line(text, "K-300").find("street=\"Weg 9\" txt=\"ACME\""), std::string::npos);
  EXPECT_NE(Line(text, "K-200"), "");
  EXPECT_EQ(Line(text, "INV-1"),
            "              <TESTDEVICE costcentre=\"KST 4711\" department=\"Wartung\" guid=\"\" "
            "id=\"INV-1\" info=\"Kabel &lt;neu>\" manufacturer=\"HERST\" serialno=\"S-1\" "
            "txt=\"Bohrmaschine\" type=\"BM 500\"/>");
  // The second device of the room reuses its chain; the second ACME's floor
  // without building hangs under a placeholder building in its own element.
  EXPECT_EQ(text.find("id=\"R-01\""), text.rfind("id=\"R-01\""));
  EXPECT_NE(Line(text, "B-03").find("txt=\"-\""), std::string::npos);
  EXPECT_LT(text.find("id=\"K-200\""), text.find("id=\"K-300\""));
  EXPECT_LT(text.find("id=\"K-300\""), text.find("id=\"B-03\""));
  EXPECT_LT(text.find("id=\"B-03\""), text.find("id=\"INV-4\""));
  // Without customer and location the device stands in "DATABASE".
  EXPECT_EQ(Line(text, "INV-5").find("    <TESTDEVICE"), 0u);
  // Another customer's device in the first one's room: a chain of its own
  // under that customer.
  EXPECT_NE(Line(text, "R-03").find("txt=\"Büro 1\""), std::string::npos);
  EXPECT_LT(text.find("id=\"K-200\""), text.find("id=\"R-03\""));
  EXPECT_LT(text.find("id=\"R-03\""), text.find("id=\"INV-7\""));
}

TEST_F(ExportRunHost, NewLayoutCarriesDeviceFieldsAndCustomerRefs) {
  FillInventory(hostDb);
  VARD::CIniFile settings;
  settings.SetFWVersionForExport(2);
  settings.Save();
  CDataExport run;
  run.RunExport(2, settings);  // neither file nor tester: the stored format
  const std::string text = ReadAll(VARD::ExportFilePath().ToUtf8());
  EXPECT_EQ(Line(text, "K-100"),
            "    <CUSTOMER city=\"Stuttgart\" guid=\"\" id=\"K-100\" info=\"\" street=\"Hauptstr. 5\" "
            "txt=\"ACME\" zip=\"70173\"/>");
  // Hazard class 2: interval 3 years; the medical type 6 weeks.
  EXPECT_NE(Line(text, "INV-1").find("customerref=\"K-100\""), std::string::npos);
  EXPECT_NE(Line(text, "INV-1").find("protection_class=\"I\" retest_interval=\"36\""),
            std::string::npos);
  EXPECT_NE(Line(text, "INV-2").find("<MEDEVICE ap_count_b=\"\" ap_count_bf=\"1\""),
            std::string::npos);
  EXPECT_NE(Line(text, "INV-2").find("retest_interval=\"1\""), std::string::npos);
  // Hazard class 8 has no interval field: the type's interval record.
  EXPECT_NE(Line(text, "INV-4").find("retest_interval=\"24\""), std::string::npos);
  // The second ACME's device names its own customer.
  EXPECT_NE(Line(text, "INV-4").find("customerref=\"K-300\""), std::string::npos);
  EXPECT_NE(Line(text, "INV-5").find("customerref=\"\""), std::string::npos);
  // Each customer's "Halle 3" is a building of its own in this layout too.
  std::size_t halls = 0;
  for (std::size_t at = 0; (at = text.find("txt=\"Halle 3\"", at)) != std::string::npos; ++at) ++halls;
  EXPECT_EQ(halls, 2u);
}

// Records shared by several rows serve each row as the host has them, and a
// second run reads them again: every value below changes between the runs.
TEST_F(ExportRunHost, SharedRecordsServeEveryRowAndAreReadAfreshByTheNextRun) {
  FillInventory(hostDb);
  hostDb.Exec("INSERT INTO DEVICE (DEV_ID, DEV_NO, SERIAL_NO) VALUES (6, 'INV-6', 'S-6')");
  VARD::CIniFile settings;
  settings.SetFWVersionForExport(2);
  settings.Save();
  CDataExport run;
  run.RunExport(2, settings);
  const std::string first = ReadAll(VARD::ExportFilePath().ToUtf8());
  hostDb.Exec("UPDATE DEV_TYPE SET TYPE_NAME = 'BM 600', F_INTERVAL_2 = 4 WHERE TYPE_ID = 1");
  hostDb.Exec("UPDATE DEV_KIND SET DSCR = 'Bohrhammer' WHERE DEV_KIND_ID = 1");
  hostDb.Exec("UPDATE MANUFACTURER SET F_ACRONYM = 'HERST2'");
  hostDb.Exec("UPDATE CUSTOMER SET CUST_NO = 'K-301' WHERE CUST_ID = 3");
  hostDb.Exec("UPDATE LOCATION SET F_ROOM = 'Büro 2' WHERE LOCATION_ID = 1");
  hostDb.Exec("UPDATE LU_CLASS_EQUIP SET TEXT = 'I*' WHERE LU_NO = 1");
  hostDb.Exec("UPDATE COST_CENTRE SET COST_CENTRE_NAME = 'KST 4712'");
  hostDb.Exec("UPDATE DEPARTMENT SET F_NAME = 'Technik'");
  run.RunExport(2, settings);
  const std::string second = ReadAll(VARD::ExportFilePath().ToUtf8());

  const struct {
    const char* id;
    std::vector<std::string> first, second;
  } cases[] = {
      // Customer 1, room "Büro 1" and type 1 at hazard class 2.
      {"INV-1",
       {"txt=\"Bohrmaschine\" type=\"BM 500\"", "manufacturer=\"HERST\"",
        "customerref=\"K-100\"", "protection_class=\"I\" retest_interval=\"36\"",
        "costcentre=\"KST 4711\"", "department=\"Wartung\""},
       {"txt=\"Bohrhammer\" type=\"BM 600\"", "manufacturer=\"HERST2\"",
        "customerref=\"K-100\"", "protection_class=\"I*\" retest_interval=\"48\"",
        "costcentre=\"KST 4712\"", "department=\"Technik\""}},
      // The same customer and room, another type.
      {"INV-2",
       {"<MEDEVICE", "customerref=\"K-100\"", "txt=\"EKG-Gerät\" type=\"EKG 7\"",
        "manufacturer=\"HERST\""},
       {"<MEDEVICE", "customerref=\"K-100\"", "txt=\"EKG-Gerät\" type=\"EKG 7\"",
        "manufacturer=\"HERST2\""}},
      // Type 1 again, at hazard class 0.
      {"INV-3",
       {"customerref=\"K-200\"", "retest_interval=\"12\"", "type=\"BM 500\""},
       {"customerref=\"K-200\"", "retest_interval=\"12\"", "type=\"BM 600\""}},
      // The second "ACME", a tester customer of its own.
      {"INV-4", {"customerref=\"K-300\"", "retest_interval=\"24\""},
       {"customerref=\"K-301\"", "retest_interval=\"24\""}},
      // No customer, location, type, cost centre or department.
      {"INV-6",
       {"costcentre=\"\" customerref=\"\" department=\"\"", "manufacturer=\"\"",
        "protection_class=\"\" retest_interval=\"\"", "txt=\"\" type=\"\""},
       {"costcentre=\"\" customerref=\"\" department=\"\"", "manufacturer=\"\"",
        "protection_class=\"\" retest_interval=\"\"", "txt=\"\" type=\"\""}},
      {"R-01", {"txt=\"Büro 1\""}, {"txt=\"Büro 2\""}},
  };
  for (const auto& c : cases) {
    for (const std::string& part : c.first)
      EXPECT_NE(Line(first, c.id).find(part), std::string::npos) << c.id << ", first run: " << part;
    for (const std::string& part : c.second)
      EXPECT_NE(Line(second, c.id).find(part), std::string::npos) << c.id << ", second run: " << part;
  }
  EXPECT_NE(Line(first, "K-300").find("<CUSTOMER"), std::string::npos);
  EXPECT_NE(Line(second, "K-301").find("<CUSTOMER"), std::string::npos);
  // The room's second device hangs under it as the first does.
  for (const std::string* text : {&first, &second})
    EXPECT_EQ(Line(*text, "INV-2").find('<'), Line(*text, "INV-1").find('<'));
}

// A long list: the run lets the host's records go every so many rows, so
// it never holds many more of them than one batch, and the rows after each
// release still get what the run keeps of their customer and type, among it
// an interval of a hazard class that only the last row has.
TEST_F(ExportRunHost, ALongListLetsTheHostsRecordsGoAsItIsRead) {
  FillInventory(hostDb);
  hostDb.Exec("INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, CUST_NO) VALUES (4, 'GAMMA', 'K-400')");
  hostDb.Exec(
      "INSERT INTO DEV_TYPE (TYPE_ID, DEV_KIND_ID, MANUFACTURER_ID, TYPE_NAME, CLASS_EQUIP, "
      "TEST_INTERVAL, F_INTERVAL_5, F_INTERVAL_UNIT_5) VALUES (3, 1, 1, 'BM 900', 2, 24, 5, 2)");
  const int rows = 2 * CDataExport::kRowsPerRelease + 500;
  // Hazard class 2 has no interval of type 3 (its fallback applies), 5 has.
  hostDb.Exec("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(99 + rows) +
              ") INSERT INTO DEVICE (DEV_ID, TYPE_ID, CUST_ID, F_HAZARD_CLASS, DEV_NO) "
              "SELECT i, 3, 4, CASE WHEN i = " + std::to_string(99 + rows) +
              " THEN 5 ELSE 2 END, 'INV-' || i FROM n");
  VARD::CIniFile settings;
  settings.SetFWVersionForExport(2);
  settings.Save();
  std::size_t peak = 0;
  hostDb.onOperation = [&](TH::HostDatabase::Op, std::int32_t) {
    peak = std::max(peak, hostDb.LiveObjects());
  };
  CDataExport run;
  run.RunExport(2, settings);
  hostDb.onOperation = nullptr;
  EXPECT_LT(peak, static_cast<std::size_t>(CDataExport::kRowsPerRelease) + 50);
  const std::string text = ReadAll(VARD::ExportFilePath().ToUtf8());
  const struct {
    int device;
    const char* interval;
  } cases[] = {{100, "24"}, {100 + CDataExport::kRowsPerRelease, "24"}, {99 + rows, "5"}};
  for (const auto& c : cases) {
    const std::string id = "INV-" + std::to_string(c.device);
    const std::string line = Line(text, id);
    for (const std::string& part :
         {std::string("customerref=\"K-400\""), std::string("manufacturer=\"HERST\""),
          std::string("protection_class=\"II\""), "retest_interval=\"" + std::string(c.interval) + "\"",
          std::string("txt=\"Bohrmaschine\" type=\"BM 900\"")})
      EXPECT_NE(line.find(part), std::string::npos) << id << ": " << part << " in " << line;
  }
}

// Host customers that the file cannot tell apart, their devices would come
// back to one of them: in the old layout those of one number and acronym, in
// the newer ones (a device names its customer by number) those of one number.
// The user is told which they are, and nothing is written.
TEST_F(ExportRunHost, CustomersTheFileCannotTellApartAreNamedAndNothingIsWritten) {
  FillInventory(hostDb);
  const std::string file = VARD::ExportFilePath().ToUtf8();
  const struct {
    int format;
    const char* number;
    const char* acronym;
    const char* refusal;  // empty: exported
  } cases[] = {
      {0, "K-300", "ACME", ""},
      {2, "K-300", "ACME", ""},
      {0, "K-100", "OMEGA", ""},
      {0, "K-100", "ACME",
       "Es wurde nichts exportiert: Das Prüfgerät kann diese Kunden nicht unterscheiden, weil sie dieselbe "
       "Kundennummer und dasselbe Kürzel haben:\n„ACME“, Kundennummer K-100, Hauptstr. 5, 70173 Stuttgart\n"
       "„ACME“, Kundennummer K-100, Weg 9, 80331 München\nBitte geben Sie jedem dieser Kunden eine eigene "
       "Kundennummer."},
      {2, "K-100", "ACME",
       "Es wurde nichts exportiert: Das Prüfgerät kann diese Kunden nicht unterscheiden, weil sie dieselbe "
       "Kundennummer haben:\n„ACME“, Kundennummer K-100, Hauptstr. 5, 70173 Stuttgart\n„ACME“, Kundennummer "
       "K-100, Weg 9, 80331 München\nBitte geben Sie jedem dieser Kunden eine eigene Kundennummer."},
      {1, "K-100", "OMEGA",
       "Es wurde nichts exportiert: Das Prüfgerät kann diese Kunden nicht unterscheiden, weil sie dieselbe "
       "Kundennummer haben:\n„ACME“, Kundennummer K-100, Hauptstr. 5, 70173 Stuttgart\n„OMEGA“, Kundennummer "
       "K-100, Weg 9, 80331 München\nBitte geben Sie jedem dieser Kunden eine eigene Kundennummer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.number + " " + c.acronym);
    hostDb.Exec(std::string("UPDATE CUSTOMER SET CUST_NO = '") + c.number + "', F_ACRONYM = '" + c.acronym +
                "' WHERE CUST_ID = 3");
    std::filesystem::remove(file);
    VARD::CIniFile settings;
    settings.SetFWVersionForExport(static_cast<std::int16_t>(c.format));
    CDataExport run;
    std::string refusal;
    try {
      run.RunExport(2, settings);  // the stored format
    } catch (const System::Exception& e) {
      refusal = e.Message.ToUtf8();
    }
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(std::filesystem::exists(file), !*c.refusal);
  }
}

TEST_F(ExportRunHost, EmptyInventoryStillWritesAndShows) {
  RunToFile();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(hostDb.inventoryView.liveBookmarks, 0);
  EXPECT_NE(ReadAll(VARD::ExportFilePath().ToUtf8()).find("<DATABASE version=\"\"/>"),
            std::string::npos);
}

TEST_F(ExportRunHost, CancelDuringTheRowsPutsTheListBackAndWritesNothing) {
  FillInventory(hostDb);
  for (int i = 6; i <= 30; ++i)
    hostDb.Exec("INSERT INTO DEVICE (DEV_ID, TYPE_ID, DEV_NO) VALUES (" + std::to_string(i) +
                ", 1, 'X-" + std::to_string(i) + "')");
  hostDb.inventoryView.position = 3;
  int loads = 0;
  hostDb.onOperation = [&](TH::HostDatabase::Op op, std::int32_t classNo) {
    if (op == TH::HostDatabase::Op::Load && classNo == 10 && ++loads == 5)
      ui.Click(u"DLG_PROGBAR", u"fBtn_Cancel");
  };
  VARD::CIniFile settings;
  CDataExport run;
  EXPECT_THROW(run.RunExport(1, settings), EProgressException);
  hostDb.onOperation = nullptr;
  EXPECT_EQ(loads, 19);  // the cancel takes effect as row 20 begins
  EXPECT_FALSE(std::filesystem::exists(VARD::ExportFilePath().ToUtf8()));
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(hostDb.inventoryView.position, 3u);
  EXPECT_EQ(hostDb.inventoryView.controlsDisabled, 0);
  EXPECT_EQ(hostDb.inventoryView.liveBookmarks, 0);
}

// The temp folder's copy is the add-in's own: when it cannot be written (a
// file-size limit, as on a full disk), the export goes on to the file the
// user chooses, and a failure there names that file. No earlier export's
// copy stays behind to stand for this one.
TEST_F(ExportRunHost, AFileSizeLimitNamesTheUsersFile) {
  FillInventory(hostDb);
  const std::size_t size = RunToFile().size();
  ASSERT_GT(size, 1000u);
  const std::string chosen = box.Path("out.qtr");
  ui.calls.clear();
  ui.Click(u"DLG_EXPORT", u"fB_StartExport");
  ui.ChooseFile(UnicodeString::FromUtf8(chosen));
  ui.CloseWith(u"DLG_EXPORT", Controls::mrCancel);
  {
    filereplacement::FileSizeLimit limit(size / 2);
    VARD::CIniFile settings;
    CDataExport run;
    run.RunExport(1, settings);
  }
  std::vector<std::string> boxes;
  for (const auto& c : ui.calls)
    if (c.kind == Platform::UiCall::MessageDlg) boxes.push_back(c.text.ToUtf8());
  EXPECT_EQ(boxes, std::vector<std::string>{VARD::GetIDSText(32).ToUtf8() + chosen + ": File too large"});
  EXPECT_FALSE(std::filesystem::exists(chosen));
  EXPECT_FALSE(std::filesystem::exists(VARD::ExportFilePath().ToUtf8()));
}

}  // namespace
