// The staging table of the record editor: the fill from the import entries,
// the match with the host, filters, sorting, counting and the import of the
// shown rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "StagingFixture.h"
#include "VARD_RecordTable.h"

namespace StagingTest {
namespace {

using Strings = std::vector<std::string>;
using Op = TH::HostDatabase::Op;
namespace C = TH::HostClass;

TEST_F(Staging, FillGivesOneRowPerTestWithTheTesterTexts) {
  VARD::CStr_CUSTOMER* quoted = Customer("7", "O'Neil");
  VARD::CStr_TESTEDDEVICE* a = DeviceWithTests("A1", {{"Meier", 0}, {"Kunz", 1}});
  a->serialno = "";
  VARD::CStr_GROUP group(nullptr);
  VARD::CMeasurementObject* grouped = Test(March5());
  grouped->tester = "PARAM20";
  grouped->passed = 3;
  group.measurements.push_back(grouped);
  a->groups.push_back(&group);
  VARD::CStr_TESTEDDEVICE* b = DeviceWithTests("VALUE13", {{"LIST", 2}});
  b->serialno = "S-9";
  VARD::CStr_TESTEDDEVICE* none = Device("N1");  // no tests: no row
  VARD::CStr_CUSTOMER* byId = Customer("K5", "");
  Fill({Entry(a, quoted), Entry(none), Entry(b, byId)});
  // Grouped tests first, then the device's own; POS counts over the whole fill.
  EXPECT_EQ(Staged("POS"), (Strings{"0", "1", "2", "3"}));
  EXPECT_EQ(Staged("DEV_NO_TESTDEV"), (Strings{"A1", "A1", "A1", "VALUE13"}));
  EXPECT_EQ(Staged("TESTPERSON"), (Strings{"PARAM20", "Meier", "Kunz", "LIST"}));
  EXPECT_EQ(Staged("RESULT"), (Strings{"-", "OK", "Nicht OK", "-"}));
  EXPECT_EQ(Staged("SERIAL_NO_TESTDEV"), (Strings{"___", "___", "___", "S-9"}));
  EXPECT_EQ(Staged("CUST_TESTDEV"), (Strings{"O'Neil", "O'Neil", "O'Neil", "K5"}));
  EXPECT_EQ(Staged("TESTDATE")[0], "05.03.2021 14:07:09");
  EXPECT_EQ(Staged("HazardClass"), (Strings{"0", "0", "0", "0"}));
  EXPECT_EQ(Staged("HazardClassStr")[0], "T300000011");  // add-in text 79
  EXPECT_EQ(Staged("ISIMPORTED")[0], "0");
  EXPECT_EQ(Editor().RowList().size(), 4u);
  EXPECT_EQ(Editor().RowList()[3].Pos, 3);
  EXPECT_EQ(Editor().RowList()[3].Measurement, b->measurements[0]);
  // The grid shows every row.
  EXPECT_EQ(Editor().DBGrid->RecordCount(), 4);
}

// The grid shares the texts a column repeats; values whose texts share a
// slot of that store ("Aa" and "BB" have one hash) each keep their own.
TEST_F(Staging, TheGridShowsEachRowsOwnValues) {
  Fill({Entry(DeviceWithTests("Aa")), Entry(DeviceWithTests("BB")), Entry(DeviceWithTests("Aa")),
        Entry(DeviceWithTests(""))});
  EXPECT_EQ(Shown("DEV_NO_TESTDEV"), (Strings{"Aa", "BB", "Aa", ""}));
  EXPECT_EQ(Shown("POS"), (Strings{"0", "1", "2", "3"}));
}

// More devices than the fill keeps made texts of: each row gets its own.
TEST_F(Staging, EachRowOfManyDevicesKeepsItsOwnTexts) {
  constexpr int kDevices = 1500;
  VARD::CImportDevVec entries;
  Strings numbers, serials;
  for (int i = 0; i < kDevices; ++i) {
    numbers.push_back("D" + std::to_string(i));
    serials.push_back("S" + std::to_string(i));
    VARD::CStr_TESTEDDEVICE* d = DeviceWithTests(numbers.back().c_str());
    d->serialno = serials.back().c_str();
    entries.push_back(Entry(d));
  }
  Fill(entries);
  EXPECT_EQ(Staged("DEV_NO_TESTDEV"), numbers);
  EXPECT_EQ(Staged("SERIAL_NO_TESTDEV"), serials);
}

TEST_F(Staging, TheFillPreparesEachStatementOnceAndReadsTheGridOnce) {
  Editor().Prepare(TenRows(), Writer());
  std::set<std::string> texts;
  for (const VARD::CSqlStatement& s : statements) texts.insert(s.Sql.ToUtf8());
  ASSERT_LT(texts.size(), statements.size());  // ten rows, each inserted and matched
  EXPECT_EQ(Editor().Database().Prepares(), static_cast<int>(texts.size()));
  EXPECT_EQ(Editor().GridQueries(), 1);
  EXPECT_EQ(Staged("DEV_NO_TESTDEV"), (Strings{"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9"}));
}

// The host keeps every record object it hands out until its caches are
// cleared: the fill hands them back as it goes and at its end, so that it
// holds no more of them over four hundred matched devices than over a
// hundred, and none once it is done. Every row still has its own match.
TEST_F(Staging, AFillOverManyDevicesHoldsNoMoreHostObjectsThanOverFew) {
  Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('1', 'Alpha')");
  Exec("INSERT INTO DEV_TYPE (TYPE_NAME) VALUES ('P 1')");
  Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (1, 'Halle')");
  VARD::CStr_CUSTOMER* alpha = Customer("1", "Alpha");
  auto peakOf = [&](int devices, Strings& serials) {
    VARD::CImportDevVec entries;
    for (int i = 0; i < devices; ++i) {
      const std::string no = "D" + std::to_string(i);
      serials.push_back("S" + std::to_string(i));
      Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO, TYPE_ID, LOCATION_ID) SELECT '" + no + "', 1, '" +
           serials.back() + "', 1, 1 WHERE NOT EXISTS (SELECT 1 FROM DEVICE WHERE DEV_NO = '" + no + "')");
      entries.push_back(Entry(DeviceWithTests(no.c_str()), alpha));
    }
    std::size_t peak = 0;
    hostDb.onOperation = [&](Op, std::int32_t) { peak = std::max(peak, hostDb.LiveObjects()); };
    Fill(entries);
    hostDb.onOperation = nullptr;
    EXPECT_EQ(hostDb.LiveObjects(), 0u) << devices << " devices";
    return peak;
  };
  Strings fewSerials, manySerials;
  const std::size_t hundred = peakOf(100, fewSerials);
  const std::size_t fourHundred = peakOf(400, manySerials);
  EXPECT_LT(fourHundred, hundred * 3 / 2);
  EXPECT_EQ(Staged("SERIAL_NO_APP"), manySerials);
  EXPECT_EQ(Staged("LOC_APP"), Strings(400, "Halle"));
}

// A statement run again keeps the values bound before where they are the
// same texts, and binds every other: a text of the same length, a text
// where a number stood, a number where a text stood.
TEST_F(Staging, AStatementRunAgainTakesEachValueItIsGiven) {
  Editor().Prepare(TenRows(), Writer());
  VARD::CStagingDatabase& db = Editor().Database();
  db.Execute({u"CREATE TABLE t (n, a, b)"});
  const UnicodeString x = u"Xaver", y = u"Yusuf";
  const std::vector<std::pair<VARD::CSqlValue, VARD::CSqlValue>> rows = {
      {x, 1}, {x, 2}, {y, x}, {UnicodeString(), 5}, {UnicodeString(x), UnicodeString()}, {7, y}, {x, y},
      {u"Yusuf", x}};
  int n = 0;
  for (const auto& [a, b] : rows) db.Execute({u"INSERT INTO t VALUES (?, ?, ?)", {n++, a, b}});
  Strings got;
  for (const auto& r : db.Query({u"SELECT a || '/' || b FROM t ORDER BY n"}).Rows) got.push_back(r[0].ToUtf8());
  EXPECT_EQ(got, (Strings{"Xaver/1", "Xaver/2", "Yusuf/Xaver", "/5", "Xaver/", "7/Yusuf", "Xaver/Yusuf",
                          "Yusuf/Xaver"}));
}

// The grid reads its rows when they are first needed, yet shows the table
// as its query found it: a change before the first read leaves them as they
// were, until the next refresh.
TEST_F(Staging, TheGridShowsTheTableAsItsQueryFoundIt) {
  Fill(TenRows());
  Editor().Database().Execute({u"UPDATE RecordTable SET DEV_NO_TESTDEV = 'X' WHERE POS = 0"});
  Editor().Database().Execute({u"DELETE FROM RecordTable WHERE POS = 9"});
  EXPECT_EQ(Shown("DEV_NO_TESTDEV"), (Strings{"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9"}));
  Editor().RefreshGrid();
  EXPECT_EQ(Shown("DEV_NO_TESTDEV"), (Strings{"X", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8"}));
}

TEST_F(Staging, LocationPathsAndTheirCut) {
  VARD::CStr_PROPERTY prop(nullptr);
  prop.txt = "A";
  VARD::CStr_PLANE plane(nullptr);
  VARD::CStr_ROOM room(nullptr);
  room.txt = "R";
  VARD::CImportDev e = Entry(Device("X"));
  e.Property = &prop;
  e.Plane = &plane;  // empty txt: left out
  e.Room = &room;
  EXPECT_EQ(TDLG_EditRecord::LocationPath(e).ToUtf8(), "A/R");
  room.txt = "";
  e.Plane = nullptr;
  EXPECT_EQ(TDLG_EditRecord::LocationPath(e).ToUtf8(), "A/");  // a room always counts
  prop.txt = std::string(150, 'p').c_str();
  EXPECT_EQ(TDLG_EditRecord::LocationPath(e).ToUtf8(), std::string(100, 'p'));
}

TEST_F(Staging, AnEmptyImportGivesAnEmptyTable) {
  Fill({Entry(Device("N1"))});
  EXPECT_TRUE(Staged("POS").empty());
  EXPECT_EQ(Editor().DBGrid->RecordCount(), 0);
}

TEST_F(Staging, EveryRunStartsFromTheEmptyTemplate) {
  Fill(TenRows());
  // A second run over one entry: the earlier rows are gone.
  TDLG_EditRecord second(nullptr);
  second.Prepare({Entry(DeviceWithTests("Z"))}, Writer());
  const VARD::CRecordRows rows = second.Database().Query({u"SELECT POS, DEV_NO_TESTDEV FROM RecordTable"});
  ASSERT_EQ(rows.Rows.size(), 1u);
  EXPECT_EQ(rows.Rows[0][1].ToUtf8(), "Z");
}

TEST_F(Staging, AMissingTemplateFailsTheRunInsteadOfOpeningAnOldCopy) {
  Fill(TenRows());  // leaves a working copy with ten rows
  std::filesystem::remove(box.Path("AddIn/Data/VARD.db"));
  TDLG_EditRecord second(nullptr);
  try {
    second.Prepare({Entry(DeviceWithTests("Z"))}, Writer());
    FAIL() << "the run went on";
  } catch (const System::Exception& e) {
    EXPECT_NE(e.Message.ToUtf8().find("VARD.db"), std::string::npos) << e.Message.ToUtf8();
  }
  EXPECT_FALSE(second.Database().Connected());
}

TEST_F(Staging, APosOutsideTheRowListIsRefused) {
  Fill({Entry(DeviceWithTests("A"))});
  EXPECT_NO_THROW(Editor().RowEntry(0));
  EXPECT_THROW(Editor().RowEntry(1), System::Exception);
  EXPECT_THROW(Editor().RowEntry(-1), System::Exception);
}

TEST_F(Staging, MatchFindsTheDeviceUnderTheCustomerOfTheText) {
  Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('1', 'Alpha')");
  Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('2', 'Beta')");
  // A second "Beta", found by its number with the name.
  Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('3', 'Beta')");
  Exec("INSERT INTO MANUFACTURER (F_ACRONYM) VALUES ('Hx')");
  Exec("INSERT INTO DEV_KIND (DSCR) VALUES ('Pumpe')");
  Exec("INSERT INTO DEV_TYPE (TYPE_NAME, MANUFACTURER_ID, DEV_KIND_ID) VALUES ('P 1', 1, 1)");
  Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (2, 'Halle')");
  Exec("INSERT INTO COST_CENTRE (COST_CENTRE_NAME) VALUES ('KST')");
  // The same number under two customers, and once without customer.
  Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO, F_HAZARD_CLASS) VALUES ('D1', 1, 'SA', 2)");
  Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO, TYPE_ID, LOCATION_ID, COST_CENTRE_ID, F_HAZARD_CLASS) "
       "VALUES ('D1', 2, 'SB', 1, 1, 1, 7)");
  Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO) VALUES ('D2', 0, 'S0')");
  Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO, F_HAZARD_CLASS) VALUES ('D1', 3, 'SC', 1)");
  Fill({Entry(DeviceWithTests("D1"), Customer("9", "Beta")), Entry(DeviceWithTests("D2"), Customer("8", "Gamma")),
        Entry(DeviceWithTests("D3")), Entry(DeviceWithTests("D1"), Customer("3", "Beta"))});
  EXPECT_EQ(Staged("CUST_APP"), (Strings{"Beta", "", "", "Beta"}));
  EXPECT_EQ(Staged("CUST_ID_APP"), (Strings{"2", "", "", "3"}));
  EXPECT_EQ(Staged("DEV_NO_APP"), (Strings{"D1", "D2", "", "D1"}));
  EXPECT_EQ(Staged("DEV_ID_APP"), (Strings{"2", "3", "", "4"}));
  EXPECT_EQ(Staged("SERIAL_NO_APP"), (Strings{"SB", "S0", "", "SC"}));
  EXPECT_EQ(Staged("DEV_TYPE_APP"), (Strings{"P 1", "", "", ""}));
  EXPECT_EQ(Staged("MANUFACTURER_APP"), (Strings{"Hx", "", "", ""}));
  EXPECT_EQ(Staged("DEV_KIND_APP"), (Strings{"Pumpe", "", "", ""}));
  EXPECT_EQ(Staged("LOC_APP"), (Strings{"Halle", "", "", ""}));
  EXPECT_EQ(Staged("LOC_ID_APP"), (Strings{"1", "", "", ""}));
  EXPECT_EQ(Staged("COST_APP"), (Strings{"KST", "", "", ""}));
  EXPECT_EQ(Staged("HazardClass"), (Strings{"7", "0", "0", "1"}));
  EXPECT_EQ(Staged("HazardClassStr")[0], "T300000018");
}

// The match reads the host and writes nothing into it: each customer,
// device, type, location and cost centre is asked for once, and every row
// still gets its own device's values.
TEST_F(Staging, TheMatchAsksTheHostOnceForEachRecordItShows) {
  Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('1', 'Alpha')");
  Exec("INSERT INTO MANUFACTURER (F_ACRONYM) VALUES ('Hx')");
  Exec("INSERT INTO MANUFACTURER (F_ACRONYM) VALUES ('Hy')");
  Exec("INSERT INTO DEV_KIND (DSCR) VALUES ('Pumpe')");
  Exec("INSERT INTO DEV_TYPE (TYPE_NAME, MANUFACTURER_ID, DEV_KIND_ID) VALUES ('P 1', 1, 1)");
  Exec("INSERT INTO DEV_TYPE (TYPE_NAME, MANUFACTURER_ID) VALUES ('P 2', 2)");
  Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (1, 'Halle')");
  Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (1, 'Keller')");
  Exec("INSERT INTO COST_CENTRE (COST_CENTRE_NAME) VALUES ('KST')");
  VARD::CStr_CUSTOMER* alpha = Customer("1", "Alpha");
  VARD::CImportDevVec entries;
  for (int i = 0; i < 4; ++i) {
    const std::string no = "D" + std::to_string(i);
    Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO, TYPE_ID, LOCATION_ID, COST_CENTRE_ID) VALUES ('" + no +
         "', 1, 'S" + std::to_string(i) + "', " + std::to_string(1 + i % 2) + ", " + std::to_string(1 + i / 2) +
         ", 1)");
    entries.push_back(Entry(DeviceWithTests(no.c_str(), {TestSpec{}, TestSpec{"Kunz"}}), alpha));
  }
  std::map<std::int32_t, int> loads;
  hostDb.onOperation = [&](Op op, std::int32_t classNo) {
    if (op == Op::Load) ++loads[classNo];
  };
  Fill(entries);
  hostDb.onOperation = nullptr;
  EXPECT_EQ(loads[C::Customer], 1);
  EXPECT_EQ(loads[C::Device], 4);
  EXPECT_EQ(loads[C::DevType], 2);
  EXPECT_EQ(loads[C::Location], 2);
  EXPECT_EQ(loads[C::CostCentre], 1);
  EXPECT_EQ(Staged("DEV_NO_APP"), (Strings{"D0", "D0", "D1", "D1", "D2", "D2", "D3", "D3"}));
  EXPECT_EQ(Staged("SERIAL_NO_APP"), (Strings{"S0", "S0", "S1", "S1", "S2", "S2", "S3", "S3"}));
  EXPECT_EQ(Staged("DEV_TYPE_APP"), (Strings{"P 1", "P 1", "P 2", "P 2", "P 1", "P 1", "P 2", "P 2"}));
  EXPECT_EQ(Staged("MANUFACTURER_APP"), (Strings{"Hx", "Hx", "Hy", "Hy", "Hx", "Hx", "Hy", "Hy"}));
  EXPECT_EQ(Staged("DEV_KIND_APP"), (Strings{"Pumpe", "Pumpe", "", "", "Pumpe", "Pumpe", "", ""}));
  EXPECT_EQ(Staged("LOC_APP"), (Strings{"Halle", "Halle", "Halle", "Halle", "Keller", "Keller", "Keller", "Keller"}));
  EXPECT_EQ(Staged("LOC_ID_APP"), (Strings{"1", "1", "1", "1", "2", "2", "2", "2"}));
  EXPECT_EQ(Staged("COST_APP"), (Strings(8, "KST")));
  EXPECT_EQ(Staged("CUST_ID_APP"), (Strings(8, "1")));
}

TEST_F(Staging, FiltersAndTheSortTailAreBoundIntoTheGridsQuery) {
  Fill({Entry(DeviceWithTests("A", {{"Meier", 0}, {"Kunz", 0}, {"M", 1}, {"Mo", 0}}))});
  AddFilter(17, 0, "OK");          // Prüfergebnis = OK
  AddFilter(16, 6, "M%");          // Prüfer ? M%
  Editor().SortByColumn(17);       // TESTDATE, descending first
  // The grid's query runs when its rows are read.
  EXPECT_EQ(Shown("TESTPERSON"), (Strings{"Meier", "Mo"}));
  ASSERT_FALSE(statements.empty());
  EXPECT_EQ(Render(statements.back()),
            "SELECT * FROM RecordTable  WHERE (RESULT = ?) AND (TESTPERSON LIKE ?) ORDER BY TESTDATE DESC  | OK | M%");
  // The toggle is shared by all columns.
  Editor().SortByColumn(16);
  EXPECT_EQ(Shown("TESTPERSON"), (Strings{"Meier", "Mo"}));
  EXPECT_EQ(Render(statements.back()),
            "SELECT * FROM RecordTable  WHERE (RESULT = ?) AND (TESTPERSON LIKE ?) ORDER BY TESTPERSON ASC  | OK | M%");
  Editor().SortByColumn(16);
  EXPECT_EQ(Shown("TESTPERSON"), (Strings{"Mo", "Meier"}));
}

TEST_F(Staging, AFilterValueIsOnlyEverAValue) {
  Fill({Entry(DeviceWithTests("A", {{"x' OR 'a'='a", 0}, {"Kunz", 0}, {"O'Neil", 0}}))});
  AddFilter(16, 0, "x' OR 'a'='a");
  Editor().RefreshGrid();
  EXPECT_EQ(Shown("POS"), Strings{"0"});
  Editor().Filters().clear();
  AddFilter(16, 0, "O'Neil");
  Editor().RefreshGrid();
  EXPECT_EQ(Shown("POS"), Strings{"2"});
}

TEST_F(Staging, CountFollowsTheFilters) {
  Fill({Entry(DeviceWithTests("A", {{"Meier", 0}, {"Kunz", 1}, {"Mo", 0}}))});
  AddFilter(17, 0, "OK");
  EXPECT_EQ(Editor().CountRecords(), 2);
  EXPECT_EQ(Messages().back(), "T3000000252");  // add-in text 93 and the number
  EXPECT_EQ(Render(statements[0]), "SELECT COUNT (*) FROM RecordTable WHERE (RESULT = ?) | OK");
  // The grid shows the rows again afterwards.
  EXPECT_EQ(Editor().DBGrid->RecordCount(), 2);
}

TEST_F(Staging, TestDatesRoundTripInOneForm) {
  const double t = March5();
  EXPECT_EQ(VARD::TestDateText(t).ToUtf8(), "05.03.2021 14:07:09");
  EXPECT_DOUBLE_EQ(VARD::ParseTestDate(VARD::TestDateText(t)), t);
  // Midnight keeps its time, so the text has one form.
  EXPECT_EQ(VARD::TestDateText(System::Sysutils::EncodeDate(2021, 3, 5)).ToUtf8(), "05.03.2021 00:00:00");
  for (const char16_t* bad : {u"05.03.2021", u"2021-03-05 14:07:09", u"32.03.2021 14:07:09", u""})
    EXPECT_THROW(VARD::ParseTestDate(bad), System::Sysutils::EConvertError) << UnicodeString(bad).ToUtf8();
}

// The fill writes the test date itself: it must be the text the run-time's
// FormatDateTime gives, for every date and time, at the edges too.
TEST_F(Staging, TestDateTextsAreTheRunTimesFormattedTexts) {
  using System::Sysutils::EncodeDate;
  using System::Sysutils::EncodeTime;
  const double dates[] = {
      March5(),
      EncodeDate(2021, 3, 5) + EncodeTime(23, 59, 59, 999),  // rounds within the day
      EncodeDate(2021, 3, 5) + EncodeTime(10, 30, 15, 500),  // half a second rounds
      EncodeDate(1, 1, 1),
      EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0),
      -700000.25,  // before the first year: no date
      1e10,        // after the last one
      -0.5,
  };
  for (const char16_t separator : {u':', u'.'}) {
    System::Sysutils::FormatSettingsGuard guard;
    System::Sysutils::FormatSettings().TimeSeparator = separator;
    for (double date : dates)
      EXPECT_EQ(VARD::TestDateText(date), System::Sysutils::FormatDateTime(u"dd.mm.yyyy hh:nn:ss", date)) << date;
  }
}

}  // namespace
}  // namespace StagingTest
