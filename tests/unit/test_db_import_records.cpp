// The host database writer's record steps: customers and locations,
// manufacturers, device kinds and types, devices with cost centres and
// departments, found again, refreshed or created.
#include <map>

#include "DBImportFixture.h"
#include "ZQRO_RecordClasses.h"

namespace DBImportTest {
namespace {

using Op = TH::HostDatabase::Op;

// Row ids count from 1 in the order of insertion, and the tests compare against them directly: the
// first HostCustomer has id 1, the second id 2.
class DBImportRecords : public DBImport {
 protected:
  // A host customer with a number and a name.
  void HostCustomer(const char* no, const char* name) {
    Exec(std::string("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('") + no + "', '" + name + "')");
  }
  // Makes a whole run of a single entry and returns the number of devices afterwards. The check is
  // an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::int64_t ImportOne(VARD::CStr_TESTEDDEVICE* device, VARD::CStr_CUSTOMER* customer = nullptr) {
    VARD::CImportDevVec entries{Entry(device, customer)};
    EXPECT_TRUE(Run(entries));
    return hostDb.RowCount(C::Device);
  }
};

// --- customers -----------------------------------------------------------------------------------

TEST_F(DBImportRecords, CustomersAreFoundByNumberNameOrBothInTheirOrder) {
  HostCustomer("7", "Alpha");
  HostCustomer("8", "Beta");
  HostCustomer("9", "Gamma");
  // With number and name given, a customer having both wins, then the name alone; the number alone
  // counts only when no name is given. So 7/Beta finds row 2 by its name, while 7/Delta finds
  // nothing although 7 exists.
  struct Case {
    const char* id;
    const char* txt;
    std::int64_t found;  // 0: none
  } cases[] = {
      {"8", "", 2}, {"", "Alpha", 1}, {"9", "Gamma", 3},
      {"7", "Beta", 2},   // no customer has both: the name alone
      {"7", "Delta", 0},  // the number belongs to another name: not this customer
      {"", "alpha", 0},   // the host compares exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.txt);
    EXPECT_EQ(Writer().FindCustomer(*Customer(c.id, c.txt)), c.found);
  }
  // The customer with a taken number gets the next free one.
  EXPECT_EQ(Writer().CreateCustomer(*Customer("7", "Delta")), 4);
  // 7 is taken and so are 8 and 9, which leaves 10.
  EXPECT_EQ(Column(C::Customer, "CUST_NO").back(), "10");
}

TEST_F(DBImportRecords, AFoundCustomerTakesOnlyItsNonEmptyContactTexts) {
  Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM, CITY, PHONE_NO) VALUES ('5', 'Alpha', 'Alt', '111')");
  VARD::CStr_CUSTOMER* c = Customer("5", "Alpha");
  c->city = "Neustadt";
  c->mail = "a@b.de";
  // The look-up writes as well: a customer that is found takes over the contact texts on the way.
  // The empty phone number of the import leaves 111 in place.
  EXPECT_EQ(Writer().FindCustomer(*c), 1);
  EXPECT_EQ(Column(C::Customer, "CITY"), std::vector<std::string>{"Neustadt"});
  EXPECT_EQ(Column(C::Customer, "PHONE_NO"), std::vector<std::string>{"111"});
  EXPECT_EQ(Column(C::Customer, "E_MAIL"), std::vector<std::string>{"a@b.de"});
  EXPECT_EQ(Column(C::Customer, "F_ACRONYM"), std::vector<std::string>{"Alpha"});
}

TEST_F(DBImportRecords, UniqueCustomerNumbers) {
  HostCustomer("12", "a");
  HostCustomer("13", "b");
  HostCustomer("A12", "c");
  // Numbers are normalised and counted up until one is free: 007 gives 7, and 12 passes the taken
  // 13 to reach 14. A text such as B7 is kept while it is free; the taken A12 cannot be counted
  // up, so the search starts at 0.
  struct Case {
    const char16_t* wanted;
    const char* unique;
  } cases[] = {{u"007", "7"}, {u"12", "14"}, {u"A12", "0"}, {u"B7", "B7"}, {u"-3", "-3"}};
  for (const Case& c : cases) EXPECT_EQ(Text(Writer().GetUniqueCustNo(c.wanted)), c.unique);
}

TEST_F(DBImportRecords, ANewCustomerWithoutNumberTakesTheHostsNextFreeNumber) {
  HostCustomer("100", "a");
  // The host's proposal is checked like any other number: 100 is taken, so it becomes 101.
  hostDb.nextCustNos = {u"100"};
  EXPECT_EQ(Writer().CreateCustomer(*Customer("", "Neu")), 2);
  EXPECT_EQ(Column(C::Customer, "CUST_NO").back(), "101");
}

TEST_F(DBImportRecords, DevicesWithoutCustomerAskOncePerRun) {
  // One answer is queued for three devices. A missing customer and one with neither number nor
  // name are treated alike, so D2 does not raise a second question.
  ui.Answer(Platform::IDNO);
  VARD::CImportDevVec entries{Entry(Device("D1")), Entry(Device("D2"), Customer("", "")),
                              Entry(Device("D3"))};
  ASSERT_TRUE(Run(entries));
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 1);
  EXPECT_EQ(Column(C::Device, "CUST_ID"), (std::vector<std::string>{"-1", "-1", "-1"}));
  // Yes picks a customer from the host's list; a new run asks again.
  HostCustomer("1", "Alpha");
  hostDb.customerSelections = {1};
  ui.Answer(Platform::IDYES);
  VARD::CImportDevVec more{Entry(Device("D4")), Entry(Device("D5"))};
  ASSERT_TRUE(Run(more));
  // The count covers both runs, one question each. The customer picked in the second run applies
  // to D4 and D5 and leaves the earlier devices at -1.
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 2);
  EXPECT_EQ(Column(C::Device, "CUST_ID"), (std::vector<std::string>{"-1", "-1", "-1", "1", "1"}));
}

TEST_F(DBImportRecords, AFailedCustomerSaveIsWrappedWithTheStepText) {
  hostDb.FailNth(Op::Save, C::Customer, 1);
  try {
    Writer().CreateCustomer(*Customer("1", "Alpha"));
    FAIL();
  } catch (const System::Exception& e) {
    // The text is built in layers: the version line, the text for the step, and last the message
    // of the host's own failure.
    EXPECT_EQ(Text(e.Message), "AddIn-Version: 11.314.2205.18\n\nT200000016\nSpeichern abgelehnt: CUSTOMER");
  }
  // With true as the last argument the failed creation does not raise; CreateCustomer then answers
  // -1, so a caller has to check the id as well as catch.
  hostDb.FailNth(Op::Create, C::Customer, 1, true);
  EXPECT_EQ(Writer().CreateCustomer(*Customer("1", "Alpha")), -1);
}

// --- locations -----------------------------------------------------------------------------------------

TEST_F(DBImportRecords, LocationNamesJoinTheNonEmptyLevels) {
  const std::string long150(150, 'x');
  // Empty levels leave no doubled slash: P1, nothing, 2 and R5 give P1/2/R5. The joined name is
  // cut to 100 characters.
  struct Case {
    VARD::CLocation levels;
    std::string name;
  } cases[] = {
      {{"P1", "", "2", "R5"}, "P1/2/R5"},
      {{"", "B", "", ""}, "B"},
      {{"", "", "", ""}, ""},
      {{long150.c_str(), "", "", ""}, std::string(100, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(VARD::CDBImport::LocationName(c.levels)), c.name);
  // Without any level there is no location to store; the row count of 1 further down shows that
  // this call added none.
  EXPECT_EQ(Writer().ImportLocation(1, {"", "", "", ""}), -1);
  // A long name is stored and found again by its first 100 characters.
  const std::int64_t id = Writer().ImportLocation(1, {long150.c_str(), "", "", ""});
  EXPECT_EQ(Writer().ImportLocation(1, {long150.c_str(), "", "", ""}), id);
  EXPECT_EQ(hostDb.RowCount(C::Location), 1);
  // The name column holds the cut text, but the property slot keeps all 150 characters behind its
  // marker.
  EXPECT_EQ(Column(C::Location, "F_USER_DEF_00"), std::vector<std::string>{"[PROPERTY]" + long150});
}

TEST_F(DBImportRecords, AFoundLocationTakesThePropertyInTheFirstFreeOrPropertySlot) {
  // Slot 00 holds a foreign text and must survive. Slot 01 carries the marker in the middle of its
  // text and is replaced as a whole, so the search ends there and the empty slot 02 stays empty.
  Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME, F_USER_DEF_00, F_USER_DEF_01, F_USER_DEF_02) "
       "VALUES (1, 'P1/R5', 'Schlüssel', 'alt [PROPERTY] P0', '')");
  EXPECT_EQ(Writer().ImportLocation(1, {"P1", "", "", "R5"}), 1);
  EXPECT_EQ(Column(C::Location, "F_USER_DEF_01"), std::vector<std::string>{"[PROPERTY]P1"});
  EXPECT_EQ(Column(C::Location, "F_USER_DEF_02"), std::vector<std::string>{""});
  EXPECT_EQ(Column(C::Location, "F_ROOM"), std::vector<std::string>{"R5"});
  // All ten slots hold other texts: the property is not written.
  std::string full = "UPDATE LOCATION SET ";
  // Builds one statement for the slots 00 to 09, with a comma before each but the first.
  for (int i = 0; i < 10; ++i) full += (i ? ", F_USER_DEF_0" : "F_USER_DEF_0") + std::to_string(i) + " = 'x'";
  Exec(full);
  EXPECT_EQ(Writer().ImportLocation(1, {"P1", "", "", "R5"}), 1);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Column(C::Location, ("F_USER_DEF_0" + std::to_string(i)).c_str()),
              std::vector<std::string>{"x"});
}

TEST_F(DBImportRecords, ALocationOfAnotherCustomerIsNotTakenFromIt) {
  Exec("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (1, 'Halle')");
  const std::int64_t id = Writer().ImportLocation(2, {"", "Halle", "", ""});
  // The same name exists for customer 1, so a search by name alone would return 1 here and tie
  // customer 2 to a foreign location.
  EXPECT_EQ(id, 2);
  EXPECT_EQ(Column(C::Location, "CUST_ID"), (std::vector<std::string>{"1", "2"}));
  // Found again under its own customer.
  EXPECT_EQ(Writer().ImportLocation(2, {"", "Halle", "", ""}), 2);
  EXPECT_EQ(Writer().ImportLocation(1, {"", "Halle", "", ""}), 1);
}

// --- manufacturers, device kinds, device types ---------------------------------------------------------

TEST_F(DBImportRecords, AClashingTypeNameIsNumberedFromTheBaseName) {
  // Each entry in a run of its own, and all in one run (which remembers what
  // the host found and did not find).
  for (const bool oneRun : {false, true}) {
    SCOPED_TRACE(oneRun ? "one run" : "a run each");
    // Both passes have to start without devices and types, as the expected type ids 1, 2, 2, 3 are
    // the same for each.
    Exec("DELETE FROM DEVICE; DELETE FROM DEV_TYPE");
    // The entries share type name and manufacturer and differ in the device kind, which makes the
    // names clash. D2 gets the number 1, D3 has the same kind and must find that type again, and
    // D4 with a third kind gets the number 2.
    VARD::CImportDevVec entries{Entry(Device("D1", "Bohrmaschine", "Drill", "M")),
                                Entry(Device("D2", "Schleifer", "Drill", "M")),
                                Entry(Device("D3", "Schleifer", "Drill", "M")),  // the numbered type, found again
                                Entry(Device("D4", "Säge", "Drill", "M"))};
    if (oneRun) {
      ASSERT_TRUE(Run(entries));
    } else {
      for (const VARD::CImportDev& entry : entries) ImportOne(entry.TestedDevice);
    }
    EXPECT_EQ(Column(C::DevType, "TYPE_NAME"), (std::vector<std::string>{"Drill", " (1) Drill", " (2) Drill"}));
    EXPECT_EQ(Column(C::Device, "TYPE_ID"), (std::vector<std::string>{"1", "2", "2", "3"}));
  }
  // A long base name loses its end, not its number.
  const std::string base(40, 'T');
  ImportOne(Device("D5", "A", base.c_str(), "M"));
  ImportOne(Device("D6", "B", base.c_str(), "M"));
  EXPECT_EQ(Column(C::DevType, "TYPE_NAME").back(), " (1) " + std::string(35, 'T'));
}

TEST_F(DBImportRecords, NamesAreCutToTheirHostLengths) {
  // The manufacturer is cut from 100 to 80 and the type from 50 to 40, while the kind fits with
  // its 100.
  const std::string manufacturer(100, 'm'), kind(100, 'k'), type(50, 't');
  ImportOne(Device("D1", kind.c_str(), type.c_str(), manufacturer.c_str()));
  EXPECT_EQ(Column(C::Manufacturer, "F_ACRONYM"), std::vector<std::string>{std::string(80, 'm')});
  EXPECT_EQ(Column(C::DevKind, "DSCR"), std::vector<std::string>{kind});
  EXPECT_EQ(Column(C::DevType, "TYPE_NAME"), std::vector<std::string>{std::string(40, 't')});
  // Found again by the cut names.
  ImportOne(Device("D2", kind.c_str(), type.c_str(), manufacturer.c_str()));
  // Comparing the uncut names with the stored ones would find no match and add a new row at each
  // import.
  EXPECT_EQ(hostDb.RowCount(C::DevType), 1);
  EXPECT_EQ(hostDb.RowCount(C::Manufacturer), 1);
}

TEST_F(DBImportRecords, WithoutManufacturerOrTypeTheTypeIsNamedAfterTheDevice) {
  ImportOne(Device("D1", "Kabeltrommel", "", ""));
  EXPECT_EQ(hostDb.RowCount(C::Manufacturer), 0);
  // A missing manufacturer is stored as -1 in the type and gets no row of its own. The type name
  // is then a fixed text and the device's name, joined by a slash.
  EXPECT_EQ(Column(C::DevType, "MANUFACTURER_ID"), std::vector<std::string>{"-1"});
  EXPECT_EQ(Column(C::DevType, "TYPE_NAME"),
            std::vector<std::string>{"T100000023/Kabeltrommel"});
}

TEST_F(DBImportRecords, MedicalClassificationsMarkANewTypeMedical) {
  VARD::CStr_TESTEDDEVICE* medical = Device("D1", "Monitor", "M1", "X");
  medical->measurements = {Test(1, {{"TS1200", "TS1225"}})};
  VARD::CStr_TESTEDDEVICE* typed = Device("D2", "Pumpe", "P1", "X");
  // The second device has a classification under both keys. Both types end up medical and not
  // electric, but only this one gets an insulation type other than 0.
  typed->measurements = {Test(1, {{"TS1200", "TS1223"}, {"TS1201", "TS1225"}})};
  ImportOne(medical);
  ImportOne(typed);
  EXPECT_EQ(Column(C::DevType, "F_IS_MEDICAL_DEVICE"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Column(C::DevType, "F_IS_ELECTRIC_DEVICE"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(Column(C::DevType, "F_INSULATION_TYPE"), (std::vector<std::string>{"0", "2"}));
}

TEST_F(DBImportRecords, AFoundTypeIsRefreshedOnlyWhenSet) {
  // Gives the classification a readable text, from which the refresh below takes protection class
  // 2.
  VARD::AddInLists().TextMap = [] { return VARD::CSTRMap{{"TS1010", "SK II"}}; };
  Exec("INSERT INTO MANUFACTURER (F_ACRONYM) VALUES ('X')");
  Exec("INSERT INTO DEV_KIND (DSCR) VALUES ('Pumpe')");
  Exec("INSERT INTO DEV_TYPE (TYPE_NAME, MANUFACTURER_ID, DEV_KIND_ID, CLASS_EQUIP, "
       "F_IS_MEDICAL_DEVICE, F_INSULATION_TYPE) VALUES ('P1', 1, 1, 1, 0, 0)");
  VARD::CStr_TESTEDDEVICE* device = Device("D1", "Pumpe", "P1", "X");
  device->measurements = {Test(1, {{"TS1003", "TS1010"}, {"TS1200", "TS1222"}})};
  // Refreshing is off, so the type is found and used for the device but keeps its class 1 in spite
  // of the measurement.
  WriteSettings("Referesh import data=0\n");
  ImportOne(device);
  EXPECT_EQ(Column(C::DevType, "CLASS_EQUIP"), std::vector<std::string>{"1"});
  // With refreshing: the protection class, but no insulation type for a type
  // that is not medical.
  WriteSettings("Referesh import data=1\n");
  // A writer of its own for the changed settings. The found type is not medical, so only its class
  // moves from 1 to 2.
  VARD::CDBImport fresh(1);
  VARD::CIniFile settings;
  VARD::CImportDevVec entries{Entry(device)};
  ASSERT_TRUE(fresh.ImportDevices(entries, settings));
  EXPECT_EQ(Column(C::DevType, "CLASS_EQUIP"), std::vector<std::string>{"2"});
  EXPECT_EQ(Column(C::DevType, "F_INSULATION_TYPE"), std::vector<std::string>{"0"});
  EXPECT_EQ(hostDb.RowCount(C::DevType), 1);
}

// Entries that share their customer, location, manufacturer, device kind,
// type, cost centre and department cost the run no more look-ups of these
// records than one entry: the host is asked once for a record it found, and
// the customer and location it refreshes are saved once.
TEST_F(DBImportRecords, EntriesSharingTheirRecordsCostNoMoreLookupsThanOne) {
  VARD::CStr_CUSTOMER* customer = Customer("K1", "Kunde");
  auto* room = New<VARD::CStr_ROOM>();
  room->txt = "Raum 1";
  auto entry = [&](const std::string& number) {
    VARD::CStr_TESTEDDEVICE* device = Device(number.c_str());
    device->costcentre = "KST 1";
    device->department = "Werkstatt";
    VARD::CImportDev e = Entry(device, customer);
    e.Room = room;
    return e;
  };
  // Creates the shared records, so that both runs counted below find them and differ only in the
  // number of devices.
  VARD::CImportDevVec firstRun{entry("D0")};
  ASSERT_TRUE(Run(firstRun));
  using Asked = std::pair<Op, std::int32_t>;
  // Counts the host's operations by kind and record class. The map is emptied before each run and
  // copied after it, so runs[0] belongs to one entry and runs[1] to three.
  std::map<Asked, int> asked;
  hostDb.onOperation = [&](Op op, std::int32_t classNo) { ++asked[Asked(op, classNo)]; };
  std::vector<std::map<Asked, int>> runs;
  for (int n : {1, 3}) {
    VARD::CImportDevVec entries;
    // The run length is part of the number, as in D3-0, so each device is new and none is found
    // from an earlier run.
    for (int i = 0; i < n; ++i) entries.push_back(entry("D" + std::to_string(n) + "-" + std::to_string(i)));
    asked.clear();
    ASSERT_TRUE(Run(entries));
    runs.push_back(asked);
  }
  // The handler refers to the local map and must not outlive it in the fixture's database.
  hostDb.onOperation = nullptr;
  for (std::int32_t c : {C::Customer, C::Location, C::Manufacturer, C::DevKind, C::DevType, C::CostCentre,
                         C::Department})
    for (Op op : {Op::Load, Op::Open}) {
      SCOPED_TRACE(hostDb.FindClass(c)->name + (op == Op::Load ? " loads" : " cursors"));
      // An operation that did not occur has no entry and is read as 0, so it has to be missing in
      // both runs.
      EXPECT_EQ(runs[1][Asked(op, c)], runs[0][Asked(op, c)]);
    }
  for (std::int32_t c : {C::Customer, C::Location}) {
    SCOPED_TRACE(hostDb.FindClass(c)->name + " saves");
    // The customer and the location are refreshed even in a run of one entry, so a single save is
    // the least possible; three entries must not raise it.
    EXPECT_EQ(runs[0][Asked(Op::Save, c)], 1);
    EXPECT_EQ(runs[1][Asked(Op::Save, c)], 1);
  }
  EXPECT_EQ(hostDb.RowCount(C::Location), 1);
  EXPECT_EQ(hostDb.RowCount(C::CostCentre), 1);
  EXPECT_EQ(hostDb.RowCount(C::DevType), 1);
}

// A host customer that entries of a run refresh from customers of the file
// that differ is written by each of them: it ends with the last one's texts.
TEST_F(DBImportRecords, ACustomerRefreshedFromAnotherCustomerOfTheFileIsWrittenAgain) {
  HostCustomer("K1", "Kunde");
  VARD::CStr_CUSTOMER* north = Customer("K1", "Kunde");
  north->city = "Nord";
  VARD::CStr_CUSTOMER* south = Customer("K1", "Kunde");
  south->city = "Ost";
  int saves = 0;
  // Adds 1 for a save of a customer and 0 for anything else.
  hostDb.onOperation = [&](Op op, std::int32_t classNo) { saves += op == Op::Save && classNo == C::Customer; };
  VARD::CImportDevVec entries{Entry(Device("D1"), north), Entry(Device("D2"), north), Entry(Device("D3"), south),
                              Entry(Device("D4"), north)};
  ASSERT_TRUE(Run(entries));
  hostDb.onOperation = nullptr;
  // D1 writes Nord, and D2 brings the same customer and writes nothing. D3 writes Ost, and D4 must
  // write Nord again: what counts is the customer written last, not whether this one was ever
  // written.
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(Column(C::Customer, "CITY"), std::vector<std::string>{"Nord"});
}

// --- devices ------------------------------------------------------------------------------------------

TEST_F(DBImportRecords, ADeviceIsFoundAgainOnlyUnderItsCustomer) {
  HostCustomer("1", "Alpha");
  HostCustomer("2", "Beta");
  // The first import creates D1, the second finds it. The third has the same number under another
  // customer and creates a second D1.
  ImportOne(Device("D1"), Customer("1", "Alpha"));
  ImportOne(Device("D1"), Customer("1", "Alpha"));
  ImportOne(Device("D1"), Customer("2", "Beta"));
  EXPECT_EQ(Column(C::Device, "DEV_NO"), (std::vector<std::string>{"D1", "D1"}));
  EXPECT_EQ(Column(C::Device, "CUST_ID"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(DBImportRecords, ARefreshKeepsWhatTheImportDoesNotKnow) {
  VARD::CStr_TESTEDDEVICE* device = Device("D1");
  device->serialno = "S1";
  device->info = "erste";
  device->hazardClass = 3;
  ImportOne(device);
  EXPECT_EQ(Column(C::Device, "STATUS"), std::vector<std::string>{"10"});
  const std::string inserted = Column(C::Device, "RA_INSERT_TIMESTAMP")[0];
  // Type and location -1, no serial number: kept; a new update stamp.
  EXPECT_EQ(Writer().FindAndUpdateDevice(*Device("D1", "", "", ""), -1, -1, -1), 1);
  EXPECT_EQ(Column(C::Device, "TYPE_ID"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(C::Device, "SERIAL_NO"), std::vector<std::string>{"S1"});
  EXPECT_EQ(Column(C::Device, "LOCATION_ID"), std::vector<std::string>{"-1"});
  EXPECT_NE(Column(C::Device, "RA_UPDATE_TIMESTAMP")[0], "<null>");
  // The hazard class changes only with the import table.
  VARD::CStr_TESTEDDEVICE* again = Device("D1");
  again->hazardClass = 5;
  // An ordinary refresh leaves the hazard class at 3, even though the import brings 5.
  ImportOne(again);
  EXPECT_EQ(Column(C::Device, "F_HAZARD_CLASS"), std::vector<std::string>{"3"});
  WriteSettings("use importtable=1\n");
  // Runs the same entry with the import table switched on, so the setting alone accounts for the
  // change from 3 to 5.
  VARD::CDBImport withTable(1);
  VARD::CIniFile settings;
  VARD::CImportDevVec entries{Entry(again)};
  ASSERT_TRUE(withTable.ImportDevices(entries, settings));
  EXPECT_EQ(Column(C::Device, "F_HAZARD_CLASS"), std::vector<std::string>{"5"});
  EXPECT_EQ(Column(C::Device, "MEMO"), std::vector<std::string>{"erste"});  // empty info keeps it
}

TEST_F(DBImportRecords, UpdateMemoAloneChangesOnlyTheMemo) {
  VARD::CStr_TESTEDDEVICE* device = Device("D1");
  device->serialno = "S1";
  ImportOne(device);
  WriteSettings("Referesh import data=0\nupdate memo=1\n");
  VARD::CStr_TESTEDDEVICE* changed = Device("D1", "Säge", "X9", "Y");
  changed->serialno = "S2";
  changed->info = "neue Notiz";
  // Built after the settings are written, since FindAndUpdateDevice is called here without a run
  // that would hand them over.
  VARD::CDBImport writer(1);
  // The ids 7 and 7 and the serial number S2 would show up in the row if more than the memo were
  // written. The device still counts as found, and its update stamp stays empty.
  EXPECT_EQ(writer.FindAndUpdateDevice(*changed, 7, 7, -1), 1);
  EXPECT_EQ(Column(C::Device, "MEMO"), std::vector<std::string>{"neue Notiz"});
  EXPECT_EQ(Column(C::Device, "SERIAL_NO"), std::vector<std::string>{"S1"});
  EXPECT_EQ(Column(C::Device, "TYPE_ID"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(C::Device, "RA_UPDATE_TIMESTAMP"), std::vector<std::string>{"<null>"});
}

TEST_F(DBImportRecords, ANewDeviceWithoutNumberTakesTheHostsOrTheFirstFreeNumber) {
  ImportOne(Device("1"));
  ImportOne(Device("I-7"));
  // Each device without a number uses up one proposal. A taken proposal is not counted up as with
  // customers; the search goes to the whole numbers from 1 instead.
  hostDb.nextInventoryNos = {u"I-7", u"I-7", u"I-8"};
  ImportOne(Device(""));  // I-7 taken, 1 taken: 2
  ImportOne(Device(""));  // I-7 taken: 1 taken, 2 taken: 3
  ImportOne(Device(""));  // I-8 free
  EXPECT_EQ(Column(C::Device, "DEV_NO"), (std::vector<std::string>{"1", "I-7", "2", "3", "I-8"}));
  // A device imported without a serial number gets three underscores in place of an empty text.
  EXPECT_EQ(Column(C::Device, "SERIAL_NO")[0], "___");
}

TEST_F(DBImportRecords, CostCentresAreCutAndDepartmentsTakenAsTheyAre) {
  VARD::CStr_TESTEDDEVICE* device = Device("D1");
  device->costcentre = std::string(50, 'c').c_str();
  ImportOne(device);
  // Cut from 50 to 40 characters before it is stored.
  EXPECT_EQ(Column(C::CostCentre, "COST_CENTRE_NAME"), std::vector<std::string>{std::string(40, 'c')});
  EXPECT_EQ(Column(C::Device, "COST_CENTRE_ID"), std::vector<std::string>{"1"});
  // An empty department text gives the department with an empty name.
  EXPECT_EQ(Column(C::Department, "F_NAME"), std::vector<std::string>{""});
  EXPECT_EQ(Column(C::Device, "K_DEPARTMENT_ID"), std::vector<std::string>{"1"});
  VARD::CStr_TESTEDDEVICE* second = Device("D2");
  ImportOne(second);  // no cost centre; the same department
  // The two empty texts are treated differently: no cost centre leaves the column null, while an
  // empty department is a real record that both devices share.
  EXPECT_EQ(Column(C::Device, "COST_CENTRE_ID"), (std::vector<std::string>{"1", "<null>"}));
  EXPECT_EQ(hostDb.RowCount(C::Department), 1);
}

TEST_F(DBImportRecords, TheRecordEditorsLookups) {
  HostCustomer("1", "Alpha");
  ImportOne(Device("D1"), Customer("1", "Alpha"));
  // The look-ups answer null when nothing fits. The import above made a customer, a device and a
  // type, but was given no room or cost centre, so id 1 is missing there.
  VARD::CDBImport& w = Writer();
  EXPECT_NE(w.FindCustomerByText(u"Alpha"), nullptr);
  EXPECT_EQ(w.FindCustomerByText(u"Beta"), nullptr);
  EXPECT_NE(w.FindCustomerById(1), nullptr);
  EXPECT_EQ(w.FindCustomerById(99), nullptr);
  EXPECT_NE(w.FindDeviceByNumber(u"D1", 1), nullptr);
  EXPECT_EQ(w.FindDeviceByNumber(u"D9", 1), nullptr);
  EXPECT_NE(w.FindDeviceById(1), nullptr);
  EXPECT_EQ(w.FindDevTypeById(9), nullptr);
  EXPECT_EQ(w.FindLocationById(1), nullptr);
  EXPECT_EQ(w.FindEmployeeById(1), nullptr);
  EXPECT_EQ(w.FindCostCentreById(1), nullptr);
  // A failed load must not look like a missing customer, so FindCustomerByText raises with its own
  // text before the host's.
  hostDb.FailNth(Op::Load, C::Customer, 1);
  try {
    w.FindCustomerByText(u"Alpha");
    FAIL();
  } catch (const System::Exception& e) {
    EXPECT_EQ(Text(e.Message), "Unknown error while searching customer record:\nLoadRecord 1 failed");
  }
  hostDb.FailNth(Op::Load, C::DevType, 1);
  // Here a failed load does give null, though type 1 exists; a caller cannot tell it from a
  // missing type.
  EXPECT_EQ(w.FindDevTypeById(1), nullptr);
}

}  // namespace
}  // namespace DBImportTest
