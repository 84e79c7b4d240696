// The record editor's assignment and clearing commands.
#include <gtest/gtest.h>

#include "StagingFixture.h"

namespace StagingTest {
namespace {

using Strings = std::vector<std::string>;

// Runs the editor's assign and clear commands on ten staged rows and checks each from two sides:
// Changes() gives the SQL with its bound values after the bars, and Staged() gives a column as the
// table then holds it, hidden rows included, indexed by POS. The constructor puts the host records
// in place before a test fills the table, and the commands take those records by id. Tests empty
// the statement list where earlier statements would get in the way.
class StagingAssign : public Staging {
 protected:
  // The inserts refer to each other by id, counted from 1 in each table, so their order matters:
  // H1 is device 1 and D3 is device 2 for the tests.
  StagingAssign() {
    Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('1', 'O''Brien')");
    Exec("INSERT INTO MANUFACTURER (F_ACRONYM) VALUES ('Hx')");
    Exec("INSERT INTO DEV_KIND (DSCR) VALUES ('Pumpe')");
    Exec("INSERT INTO DEV_TYPE (TYPE_NAME, MANUFACTURER_ID, DEV_KIND_ID) VALUES ('P 1', 1, 1)");
    Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (1, 'Halle')");
    Exec("INSERT INTO COST_CENTRE (COST_CENTRE_NAME) VALUES ('KST')");
    Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO, TYPE_ID, LOCATION_ID, COST_CENTRE_ID) "
         "VALUES ('H1', 1, 'SH', 1, 1, 1)");
    // Without type, location and cost centre, this device shows which columns an assignment leaves
    // out. Its number is also that of staged row 3, which the customer tests rely on.
    Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO) VALUES ('D3', 1, 'S3')");
    Exec("INSERT INTO EMPLOYEE (F_LAST_NAME) VALUES ('D''Arcy')");
  }
  // Ten rows D0..D9; rows 0-4 passed, 5-9 failed.
  void FillTen() {
    // One device with one test per entry makes POS equal to the digit in the device number. The
    // entries name no customer, so the fill alone does not match row 3 with the host's D3.
    VARD::CImportDevVec entries;
    for (int i = 0; i < 10; ++i)
      entries.push_back(Entry(DeviceWithTests(("D" + std::to_string(i)).c_str(), {{"Meier", i < 5 ? 0 : 1}})));
    Fill(entries);
  }
};

TEST_F(StagingAssign, WithoutAClickTheSelectedRowIsPosZero) {
  FillTen();
  Editor().AssignCostCentre(TDLG_EditRecord::scSelected, 1);
  EXPECT_EQ(Changes(), Strings{"UPDATE RecordTable SET COST_APP = ? WHERE POS = ? | KST | 0"});
  EXPECT_EQ(Staged("COST_APP")[0], "KST");
  EXPECT_EQ(Staged("COST_APP")[1], "");
}

// The POS list keeps the order of selection, 7, 9, 5, and the filter is joined with AND, its value
// bound last.
TEST_F(StagingAssign, SelectedRowsAreChangedTogetherWithTheFilters) {
  FillTen();
  AddFilter(17, 1, "OK");  // RESULT <> OK: rows 5 to 9
  Editor().RefreshGrid();
  Editor().SelectRows({7, 9, 5});
  statements.clear();
  Editor().AssignLocation(TDLG_EditRecord::scSelected, 1);
  EXPECT_EQ(Changes(), Strings{"UPDATE RecordTable SET LOC_APP = ?, LOC_ID_APP = ? WHERE POS IN ( ?, ?, ? ) "
                               "AND (RESULT <> ?) | Halle | 1 | 7 | 9 | 5 | OK"});
  EXPECT_EQ(Staged("LOC_APP"), (Strings{"", "", "", "", "", "Halle", "", "Halle", "", "Halle"}));
  EXPECT_EQ(Editor().CurrentRow(), 5);
}

// For all rows no POS is bound; the filter's condition alone limits the update, so rows 5 to 9
// keep Meier.
TEST_F(StagingAssign, AllRowsAreTheRowsTheFiltersShow) {
  FillTen();
  AddFilter(17, 0, "OK");
  Editor().AssignTester(TDLG_EditRecord::scAll, 1);
  EXPECT_EQ(Changes(), Strings{"UPDATE RecordTable SET TESTPERSON = ? WHERE (RESULT = ?) | D'Arcy | OK"});
  EXPECT_EQ(Staged("TESTPERSON"),
            (Strings{"D'Arcy", "D'Arcy", "D'Arcy", "D'Arcy", "D'Arcy", "Meier", "Meier", "Meier", "Meier", "Meier"}));
}

TEST_F(StagingAssign, ADeviceFillsTwelveHostColumns) {
  FillTen();
  Editor().AssignDevice(TDLG_EditRecord::scSelected, 1);
  EXPECT_EQ(Changes(),
            Strings{"UPDATE RecordTable SET DEV_NO_APP = ?, DEV_ID_APP = ?, SERIAL_NO_APP = ?, DEV_TYPE_APP = ?, "
                    "DEV_TYPE_ID_APP = ?, MANUFACTURER_APP = ?, DEV_KIND_APP = ?, CUST_APP = ?, CUST_ID_APP = ?, "
                    "LOC_APP = ?, LOC_ID_APP = ?, COST_APP = ? WHERE POS = ? | H1 | 1 | SH | P 1 | 1 | Hx | Pumpe | "
                    "O'Brien | 1 | Halle | 1 | KST | 0"});
  // A device without location leaves the location columns as they were.
  Editor().AssignLocation(TDLG_EditRecord::scAll, 1);
  statements.clear();
  // Id 2 is D3. With no filter set the statement has no WHERE, and it sets only the five columns
  // D3 has values for.
  Editor().AssignDevice(TDLG_EditRecord::scAll, 2);
  EXPECT_EQ(Changes(), Strings{"UPDATE RecordTable SET DEV_NO_APP = ?, DEV_ID_APP = ?, SERIAL_NO_APP = ?, "
                               "CUST_APP = ?, CUST_ID_APP = ? | D3 | 2 | S3 | O'Brien | 1"});
  EXPECT_EQ(Staged("LOC_APP")[3], "Halle");
}

// Assigning a customer to selected rows also looks up each row's device number under that
// customer. A miss leaves the device columns empty but keeps the customer.
TEST_F(StagingAssign, ACustomerForSelectedRowsMatchesTheirDevicesUnderIt) {
  FillTen();
  Editor().SelectRows({3, 4});
  Editor().AssignCustomer(TDLG_EditRecord::scSelected, 1);
  // D3 exists under the customer, D4 does not.
  EXPECT_EQ(Staged("CUST_APP")[3], "O'Brien");
  EXPECT_EQ(Staged("CUST_APP")[4], "O'Brien");
  EXPECT_EQ(Staged("DEV_NO_APP")[3], "D3");
  EXPECT_EQ(Staged("SERIAL_NO_APP")[3], "S3");
  EXPECT_EQ(Staged("DEV_NO_APP")[4], "");
  EXPECT_EQ(Staged("CUST_APP")[2], "");
}

TEST_F(StagingAssign, ACustomerForAllRowsLeavesTheHiddenRowsAlone) {
  FillTen();
  AddFilter(17, 0, "Nicht OK");  // rows 5 to 9
  ASSERT_NE(Editor().AssignCustomer(TDLG_EditRecord::scAll, 1), nullptr);
  EXPECT_EQ(Staged("CUST_APP"), (Strings{"", "", "", "", "", "O'Brien", "O'Brien", "O'Brien", "O'Brien", "O'Brien"}));
  // Row 3 is hidden: its device D3 exists under the customer, but the row
  // is not matched again.
  EXPECT_EQ(Staged("DEV_NO_APP")[3], "");
  for (const std::string& s : Changes()) EXPECT_EQ(s.find("WHERE POS = ? | 3"), std::string::npos) << s;
}

// The name looks like statement text with placeholders. It has to arrive unchanged, and the update
// must still hit row 0 alone.
TEST_F(StagingAssign, ANameWithPlaceholderTextsStaysWhatItIs) {
  Exec("UPDATE EMPLOYEE SET F_LAST_NAME = 'PARAM2 WHERE POS = PARAM20'");
  FillTen();
  Editor().AssignTester(TDLG_EditRecord::scSelected, 1);
  EXPECT_EQ(Staged("TESTPERSON")[0], "PARAM2 WHERE POS = PARAM20");
  EXPECT_EQ(Staged("TESTPERSON")[1], "Meier");
}

TEST_F(StagingAssign, TestDateAndHazardClass) {
  FillTen();
  Editor().AssignTestDate(TDLG_EditRecord::scSelected, March5());
  EXPECT_EQ(Changes(), Strings{"UPDATE RecordTable SET TESTDATE = ? WHERE POS = ? | 05.03.2021 14:07:09 | 0"});
  statements.clear();
  // Class number and text are written together. Class 0 has the text T300000011, so 7 has
  // T300000018, the last one there is.
  Editor().AssignHazardClass(TDLG_EditRecord::scAll, 7);
  EXPECT_EQ(Changes(),
            Strings{"UPDATE RecordTable SET HazardClass = ?,  HazardClassStr = ? | 7 | T300000018"});
  statements.clear();
  Editor().AssignHazardClass(TDLG_EditRecord::scAll, 8);  // no text: nothing
  EXPECT_TRUE(Changes().empty());
}

// Id 0 makes the command ask the host's selection list, whose answers are queued in
// hostDb.selections: first 0 for no choice, then 1 for the seeded cost centre.
TEST_F(StagingAssign, RightsAndTheHostsChoice) {
  FillTen();
  // Nothing chosen in the host's list: nothing happens.
  hostDb.selections.push_back(0);
  Editor().AssignCostCentre(TDLG_EditRecord::scAll, 0);
  EXPECT_TRUE(Changes().empty());
  hostDb.selections.push_back(1);
  Editor().AssignCostCentre(TDLG_EditRecord::scAll, 0);
  EXPECT_EQ(Staged("COST_APP")[9], "KST");
  // An id no record has: nothing.
  statements.clear();
  Editor().AssignLocation(TDLG_EditRecord::scAll, 99);
  EXPECT_TRUE(Changes().empty());
}

// Clearing covers the group the clicked column belongs to: a click on the device type also empties
// its id, the manufacturer and the device kind, and ClearCell() does so in the clicked row only.
TEST_F(StagingAssign, ClearingCommandsActOnTheClickedColumn) {
  FillTen();
  Editor().AssignDevice(TDLG_EditRecord::scAll, 1);
  Editor().DBGrid->ClickCell(2, 12);  // DEV_TYPE_APP of POS 2
  statements.clear();
  Editor().ClearCell();
  EXPECT_EQ(Changes(), Strings{"UPDATE RecordTable SET DEV_TYPE_APP = '' , DEV_TYPE_ID_APP = '', "
                               "MANUFACTURER_APP = '', DEV_KIND_APP = '' WHERE POS = ? | 2"});
  EXPECT_EQ(Staged("MANUFACTURER_APP")[2], "");
  EXPECT_EQ(Staged("MANUFACTURER_APP")[3], "Hx");
  Editor().DBGrid->ClickCell(0, 2);  // a column of the tester: nothing to clear
  statements.clear();
  Editor().ClearColumn();
  Editor().ClearLine();
  EXPECT_TRUE(Changes().empty());
}

}  // namespace
}  // namespace StagingTest
