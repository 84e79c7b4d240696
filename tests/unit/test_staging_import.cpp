// The record editor's import of the shown rows through the host database writer.
#include <gtest/gtest.h>

#include "StagingFixture.h"
#include "U_VARD_DLG_TaskKind.h"

namespace StagingTest {
namespace {

using Strings = std::vector<std::string>;
namespace C = TH::HostClass;

class StagingImport : public Staging {
 protected:
  StagingImport() { WriteSettings("use importtable=1\nUse task kinds=0\n"); }
  // The user cancels the writer's task-kind question: a scripted answer
  // while the question is a stand-in, else the dialog's Cancel.
  template <class Dialog = VARD::TDLG_TaskKind>
  void CancelTaskKind() {
    if constexpr (requires { Dialog::Script(); }) Dialog::Script().push_back({false, 0});
    else ui.CloseWith(u"DLG_TaskKind", Controls::mrCancel);
  }
  // Ten rows, each a test with a measuring step; rows 1, 4 and 7 tested by a
  // name with quotes.
  VARD::CImportDevVec Rows() {
    VARD::CImportDevVec entries;
    for (int i = 0; i < 10; ++i) {
      const char* tester = (i % 3 == 1) ? "x' OR 'a'='a" : "Meier";
      entries.push_back(Entry(DeviceWithTests(("D" + std::to_string(i)).c_str(), {{tester, 0, March5(), true}})));
    }
    return entries;
  }
};

TEST_F(StagingImport, ImportingTheFilteredRowsDeletesExactlyThose) {
  VARD::CImportDevVec entries = Rows();
  // A device with two tests (rows 10 and 11): the filter shows the first only.
  entries.push_back(
      Entry(DeviceWithTests("D10", {{"x' OR 'a'='a", 0, March5(), true}, {"Meier", 0, March5() + 1, true}})));
  Fill(entries);
  AddFilter(16, 0, "x' OR 'a'='a");
  Editor().RefreshGrid();
  EXPECT_EQ(Shown("POS"), (Strings{"1", "4", "7", "10"}));
  statements.clear();
  Editor().ImportRecords();
  // Four devices reached the host; of D10 only its shown test became a
  // report, never the hidden one.
  EXPECT_EQ(Column(C::Device, "DEV_NO"), (Strings{"D1", "D4", "D7", "D10"}));
  EXPECT_EQ(Column(C::TestReport, "TESTER_NAME"), Strings(4, "x' OR 'a'='a"));
  const Strings changes = Changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0], "DELETE FROM  RecordTable WHERE POS IN ( ?, ?, ?, ? ) AND (TESTPERSON = ?) | 1 | 4 | 7 | 10 | "
                        "x' OR 'a'='a");
  Editor().Filters().clear();
  Editor().RefreshGrid();
  EXPECT_EQ(Shown("POS"), (Strings{"0", "2", "3", "5", "6", "8", "9", "11"}));
  // The editor stays open for the rest.
  EXPECT_EQ(Editor().ModalResult(), Controls::mrNone);
  // The imported rows' tests carry the row's date and tester.
  EXPECT_EQ(Editor().RowList()[4].Measurement->tester, AnsiString("x' OR 'a'='a"));
}

TEST_F(StagingImport, ImportingEveryRowClosesTheEditor) {
  Editor();
  bool closed = false;
  ui.WhenShown(u"DLG_EditRecord", [&](Forms::TForm& f) {
    static_cast<TDLG_EditRecord&>(f).MenuItem(u"fM_DataImport")->Click();
    closed = f.ModalResult() != Controls::mrNone;
  });
  Editor().Execute(Rows(), Writer());
  EXPECT_TRUE(closed);
  EXPECT_EQ(hostDb.RowCount(C::Device), 10);
}

// The test date set for all rows gives two tests of one device the same
// date and time: the first is written, the second gets no report, so its row
// stays staged and the user is told which test and why; the editor stays
// open. With a date of its own it is imported.
TEST_F(StagingImport, ATestTheWriterLeftOutStaysStagedAndIsTold) {
  Fill({Entry(DeviceWithTests("D1", {{"Meier", 0, March5(), true}, {"Kunz", 1, March5() + 1, true}})),
        Entry(DeviceWithTests("D2", {{"Meier", 0, March5(), true}}))});
  Editor().AssignTestDate(TDLG_EditRecord::scAll, March5() + 2);
  Editor().ImportRecords();
  EXPECT_EQ(Column(C::TestReport, "TESTER_NAME"), (Strings{"Meier", "Meier"}));
  EXPECT_EQ(Staged("POS"), Strings{"1"});
  EXPECT_EQ(Editor().ModalResult(), Controls::mrNone);
  EXPECT_EQ(Messages(), Strings{"1 Prüfung wurde nicht importiert:\n"
                                "D1, 07.03.2021 14:07:09: Eine andere Prüfung dieses Imports hat denselben Zeitpunkt."});
  Editor().AssignTestDate(TDLG_EditRecord::scAll, March5() + 3);
  Editor().ImportRecords();
  EXPECT_EQ(Column(C::TestReport, "TESTER_NAME"), (Strings{"Meier", "Meier", "Kunz"}));
  EXPECT_TRUE(Staged("POS").empty());
}

// One shown row without tester or test date stops the whole import; the
// refusal names each such row by its POS, device and customer and says what
// it lacks. A test without date shows no date in the table; one dated
// 30.12.1899 00:00:00 shows it, and is named: the host holds that date as
// no date.
TEST_F(StagingImport, RowsWithoutTesterOrDateStopTheWholeImportAndAreNamed) {
  VARD::CImportDevVec entries = Rows();
  entries.push_back(Entry(DeviceWithTests("LAST", {{"", 0}})));
  entries.push_back(Entry(DeviceWithTests("UNDATED", {{"Meier", 0, 0, true}}), Customer("9", "Neun")));
  // Dated 30.12.1899 00:00:00, the date-time 0.
  entries.push_back(Entry(DeviceWithTests("ZERO", {{"Meier", 0, 0, true}})));
  entries.back().TestedDevice->measurements[0]->dated = true;
  Fill(entries);
  EXPECT_EQ(Staged("TESTDATE")[11], "");
  EXPECT_EQ(Staged("TESTDATE")[12], "30.12.1899 00:00:00");
  Editor().ImportRecords();
  const std::string zero = "POS 12: Prüfling „ZERO“ (Bohrmaschine): Das Prüfdatum 30.12.1899 00:00:00 steht in der "
                           "Datenbank für „kein Datum“ und kann dort nicht gespeichert werden.";
  EXPECT_EQ(Messages(), Strings{"T300000005\n"  // add-in text 73
                                "POS 10: Prüfling „LAST“ (Bohrmaschine): Der Prüfer fehlt.\n"
                                "POS 11: Prüfling „UNDATED“ (Bohrmaschine), Kunde „Neun“ (Nr. 9): Das Prüfdatum fehlt.\n" +
                                zero});
  EXPECT_EQ(hostDb.RowCount(C::Device), 0);
  EXPECT_EQ(Staged("POS").size(), 13u);
  // "not defined" counts as no tester.
  Editor().Database().Execute({u"UPDATE RecordTable SET TESTPERSON = 'Kunz' WHERE POS = 10"});
  Editor().Database().Execute({u"UPDATE RecordTable SET TESTPERSON = 'not defined' WHERE POS = 0"});
  Editor().RefreshGrid();
  Editor().ImportRecords();
  EXPECT_EQ(hostDb.RowCount(C::Device), 0);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1], "T300000005\n"
                           "POS 0: Prüfling „D0“ (Bohrmaschine): Der Prüfer fehlt.\n"
                           "POS 11: Prüfling „UNDATED“ (Bohrmaschine), Kunde „Neun“ (Nr. 9): Das Prüfdatum fehlt.\n" +
                               zero);
}

// Entries the host cannot tell apart, imported from the record editor: a
// device of one number with another's (their rows imported together), and a
// location whose levels give the name of a location written by an earlier
// import of the editor. Each is told once; the two rows of one device are
// one device. A row the editor matched with a host device (the grid shows
// it) goes to that device as assigned, which keeps its serial number: the
// file's other one is named as not taken.
TEST_F(StagingImport, EntriesTheHostCannotTellApartAreToldAlsoAfterAnEarlierImport) {
  VARD::CStr_CUSTOMER* customer = Customer("1", "Eins");
  auto* werk = New<VARD::CStr_PROPERTY>();
  werk->txt = "Werk";
  auto* halle = New<VARD::CStr_BUILDING>();
  halle->txt = "Halle 1";
  auto* werkHalle = New<VARD::CStr_PROPERTY>();
  werkHalle->txt = "Werk/Halle 1";
  const auto at = [&](VARD::CStr_TESTEDDEVICE* device, VARD::CStr_PROPERTY* property, VARD::CStr_BUILDING* building,
                      VARD::CStr_CUSTOMER* of) {
    VARD::CImportDev entry = Entry(device, of);
    entry.Property = property;
    entry.Building = building;
    return entry;
  };
  VARD::CStr_TESTEDDEVICE* first = DeviceWithTests("D1", {{"Meier", 0, March5(), true}, {"Kunz", 0, March5() + 1, true}});
  first->serialno = "S-1";
  VARD::CStr_TESTEDDEVICE* second = DeviceWithTests("D1", {{"Meier", 0, March5() + 2, true}});
  second->serialno = "S-2";
  VARD::CStr_TESTEDDEVICE* other = DeviceWithTests("D2", {{"Kunz", 0, March5() + 3, true}});
  other->serialno = "S-9";
  // (The matched row's customer is a record of its own: the editor keeps a
  // row's assignments in the customer record, which rows would share.)
  Fill({at(DeviceWithTests("D2", {{"Lutz", 0, March5(), true}}), werkHalle, nullptr, customer),
        at(first, werk, halle, customer), at(second, werk, halle, customer),
        at(other, werkHalle, nullptr, Customer("1", "Eins"))});
  // The first import: Lutz's test of the first D2 alone.
  AddFilter(16, 0, "Lutz");
  Editor().RefreshGrid();
  Editor().ImportRecords();
  EXPECT_TRUE(Messages().empty());
  Editor().Filters().clear();
  Editor().RefreshGrid();
  Editor().ImportRecords();
  EXPECT_EQ(Messages(),
            Strings{"Die Datenbank kann Einträge der Datei nicht unterscheiden:\n"
                    "Standort (Liegenschaft „Werk/Halle 1“) des Kunden „Eins“ (Nr. 1) und Standort (Liegenschaft "
                    "„Werk“, Gebäude „Halle 1“) des Kunden „Eins“ (Nr. 1) wurden in der Datenbank zu einem Standort "
                    "„Werk/Halle 1“ zusammengeführt.\n"
                    "Prüfling „D1“ (Bohrmaschine), Serien-Nr. S-1, Standort „Werk/Halle 1“, Kunde „Eins“ (Nr. 1) und "
                    "Prüfling „D1“ (Bohrmaschine), Serien-Nr. S-2, Standort „Werk/Halle 1“, Kunde „Eins“ (Nr. 1) "
                    "wurden in der Datenbank zu einem Prüfling „D1“ zusammengeführt.\n"
                    "Die Datenbank behält die Angaben ihrer Prüflinge; aus der Datei nicht übernommen:\n"
                    "Prüfling „D2“ (Bohrmaschine): Serien-Nr. „S-9“ (in der Datenbank „___“)"});
  EXPECT_EQ(Column(C::Device, "DEV_NO"), (Strings{"D2", "D1"}));
  EXPECT_EQ(Column(C::Location, "LOCATION_NAME"), Strings{"Werk/Halle 1"});
  EXPECT_EQ(Column(C::TestReport, "TESTER_NAME"), (Strings{"Lutz", "Meier", "Kunz", "Meier", "Kunz"}));
}

TEST_F(StagingImport, ABadTestDateRaises) {
  Fill(Rows());
  Editor().Database().Execute({u"UPDATE RecordTable SET TESTDATE = '5/3/2021' WHERE POS = 3"});
  Editor().RefreshGrid();
  EXPECT_THROW(Editor().ImportRecords(), System::Sysutils::EConvertError);
  EXPECT_EQ(hostDb.RowCount(C::Device), 0);
}

TEST_F(StagingImport, AWriterThatDeclinesKeepsTheRows) {
  WriteSettings("use importtable=1\nUse task kinds=1\n");
  OfferTaskKinds(true);
  CancelTaskKind();
  Fill(Rows());
  Editor().ImportRecords();
  EXPECT_EQ(Staged("POS").size(), 10u);
  EXPECT_EQ(hostDb.RowCount(C::Device), 0);
  EXPECT_TRUE(Changes().empty());
}

TEST_F(StagingImport, AssignedHostIdsReachTheWriter) {
  Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('1', 'Alpha')");
  Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (1, 'Halle')");
  Fill({Entry(DeviceWithTests("D1"), Customer("9", "Unbekannt"))});
  Editor().AssignCustomer(TDLG_EditRecord::scAll, 1);
  Editor().AssignLocation(TDLG_EditRecord::scAll, 1);
  Editor().AssignHazardClass(TDLG_EditRecord::scAll, 3);
  Editor().ImportRecords();
  EXPECT_EQ(hostDb.RowCount(C::Customer), 1);  // no new customer
  EXPECT_EQ(Column(C::Device, "CUST_ID"), Strings{"1"});
  EXPECT_EQ(Column(C::Device, "LOCATION_ID"), Strings{"1"});
  EXPECT_EQ(Column(C::Device, "F_HAZARD_CLASS"), Strings{"3"});
}

}  // namespace
}  // namespace StagingTest
