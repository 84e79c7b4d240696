// The host database writer's run: one host transaction that commits whole or
// leaves the host database as it was, the task-kind question, the progress
// cancel, the commit with its refreshes, device numbers from test dates, and
// the host options read for every run.
#include <algorithm>
#include <functional>
#include <new>

#include "BTL_AFC_AAuto_FormCreator.h"
#include "DBImportFixture.h"
#include "SysUtils.h"
#include "U_BTL_ProgressDLG.h"

namespace DBImportTest {
namespace {

using Op = TH::HostDatabase::Op;

const std::string kPrefix = "AddIn-Version: 11.314.2205.18\n\n";

class DBImportRun : public DBImport {
 protected:
  // `n` devices "D1" .. "Dn" of one customer.
  VARD::CImportDevVec Devices(int n) {
    VARD::CImportDevVec entries;
    VARD::CStr_CUSTOMER* customer = Customer("K1", "Kunde");
    for (int i = 1; i <= n; ++i) entries.push_back(Entry(Device(("D" + std::to_string(i)).c_str()), customer));
    return entries;
  }
  // A host that already holds a customer and a device.
  void SeedHost() {
    VARD::CImportDevVec seed = Devices(1);
    ASSERT_TRUE(Run(seed));
    host.callLog.clear();
  }
};

TEST_F(DBImportRun, AFailureAtTheThirdOfFiveLeavesTheHostDatabaseAsItWas) {
  SeedHost();
  const std::string before = Snapshot();
  VARD::CImportDevVec entries = Devices(5);
  // D1 exists: the second to fifth devices are new, the third of them (entry 3 of 5) fails.
  hostDb.FailNth(Op::Save, C::Device, 4);
  try {
    Run(entries);
    FAIL() << "the run succeeded";
  } catch (const System::Exception& e) {
    const std::string expected = kPrefix + "T200000024\n" + "Speichern abgelehnt: DEVICE";
    EXPECT_EQ(Text(e.Message), expected);
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(hostDb.InTransaction());
  EXPECT_EQ(BTL::ProgressShownCount(), 0);  // the progress dialog is finished
  const std::vector<std::string> calls = DatabaseCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "Rollback");
  EXPECT_EQ(calls.back(), "ClearCaches");
}

// Two devices of one number under one customer become one host device, and
// the run names both; a run rolled back wrote nothing, so its devices are no
// host device's first in a later run on the writer.
TEST_F(DBImportRun, DevicesOfOneNumberAreNamedOnlyWhenWritten) {
  VARD::CStr_CUSTOMER* customer = Customer("K1", "Kunde");
  const auto device = [&](const char* serial) {
    VARD::CStr_TESTEDDEVICE* d = Device("D1");
    d->serialno = serial;
    return Entry(d, customer);
  };
  VARD::CImportDevVec failing = {device("S-1"), Entry(Device("D2"), customer)};
  hostDb.FailNth(Op::Save, C::Device, 2);
  EXPECT_THROW(Run(failing), System::Exception);
  EXPECT_TRUE(Writer().Merged().empty());
  VARD::CImportDevVec entries = {device("S-2"), device("S-3")};
  ASSERT_TRUE(Run(entries));
  EXPECT_EQ(Column(C::Device, "SERIAL_NO"), std::vector<std::string>{"S-3"});
  EXPECT_EQ(Text(Writer().MergedNote()),
            "Die Datenbank kann Einträge der Datei nicht unterscheiden:\n"
            "Prüfling „D1“ (Bohrmaschine), Serien-Nr. S-2, Kunde „Kunde“ (Nr. K1) und Prüfling „D1“ "
            "(Bohrmaschine), Serien-Nr. S-3, Kunde „Kunde“ (Nr. K1) wurden in der Datenbank zu einem Prüfling "
            "„D1“ zusammengeführt.");
}

// A device that a later import finds again is compared with what the host
// holds, in every field the refresh writes: a field the entry would give
// another value is told with both values (the device as it stood, the entry
// as the file has it); a field the entry leaves empty, or that the device
// holds no value in, overwrites nothing. The comparison does not depend on
// the refresh: a device that keeps its values took the entry's tests all the
// same.
TEST_F(DBImportRun, EveryFieldTheRefreshWritesIsComparedWithTheHostsDevice) {
  using Give = std::function<void(VARD::CImportDev&, int import)>;
  const auto property = [this](VARD::CImportDev& e, const char* name) {
    auto* p = New<VARD::CStr_PROPERTY>();
    p->txt = name;
    e.Property = p;
  };
  const struct {
    const char* what;
    std::string settings;  // the writer's settings
    Give give;
    const char *first, *second;  // the fields the note shows; null: nothing told
  } cases[] = {
      {"serial number", "",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->serialno = i == 1 ? "S-1" : "S-2"; },
       "Serien-Nr. S-1", "Serien-Nr. S-2"},
      {"memo", "",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->info = i == 1 ? "alt" : "neu"; },
       "Bemerkung „alt“", "Bemerkung „neu“"},
      {"type", "",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->type = i == 1 ? "BM 500" : "BM 600"; },
       "Typ „BM 500“ (Hersteller „Hersteller“)", "Typ „BM 600“ (Hersteller „Hersteller“)"},
      {"location", "",
       [&](VARD::CImportDev& e, int i) { property(e, i == 1 ? "Werk 1" : "Werk 2"); },
       "Standort „Werk 1“", "Standort „Werk 2“"},
      {"cost centre", "",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->costcentre = i == 1 ? "K-100" : "K-200"; },
       "Kostenstelle „K-100“", "Kostenstelle „K-200“"},
      {"department", "",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->department = i == 1 ? "Labor" : "Lager"; },
       "Abteilung „Labor“", "Abteilung „Lager“"},
      {"hazard class", "use importtable=1\n",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->hazardClass = i == 1 ? 3 : 5; },
       "Gefährdungsklasse 3", "Gefährdungsklasse 5"},
      {"not refreshed", "Referesh import data=0\n",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->serialno = i == 1 ? "S-1" : "S-2"; },
       "Serien-Nr. S-1", "Serien-Nr. S-2"},
      {"the same", "",
       [](VARD::CImportDev& e, int) { e.TestedDevice->serialno = "S-1"; }, nullptr, nullptr},
      {"left empty", "",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->serialno = i == 1 ? "S-1" : ""; }, nullptr, nullptr},
      {"held empty", "",
       [](VARD::CImportDev& e, int i) { e.TestedDevice->costcentre = i == 1 ? "" : "K-300"; }, nullptr, nullptr},
  };
  VARD::CStr_CUSTOMER* customer = Customer("K1", "Kunde");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.settings);
    const std::string number = "F" + std::to_string(++n);
    std::vector<VARD::CDBImport::CMerged> told;
    for (int import = 1; import <= 2; ++import) {
      // Each import its own writer, as each import of a file has.
      VARD::CDBImport writer(1);
      VARD::CImportDevVec entries{Entry(Device(number.c_str()), customer)};
      c.give(entries[0], import);
      VARD::CIniFile settings;
      ASSERT_TRUE(writer.ImportDevices(entries, settings));
      if (import == 2) told = writer.Merged();
    }
    if (!c.first) {
      EXPECT_TRUE(told.empty()) << Text(told[0].first) << " / " << Text(told[0].second);
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    const std::string device = "Prüfling „" + number + "“ (Bohrmaschine), ", owner = ", Kunde „Kunde“ (Nr. K1)";
    EXPECT_EQ(Text(told[0].first), device + c.first + owner);
    EXPECT_EQ(Text(told[0].second), device + c.second + owner);
    EXPECT_EQ(Text(told[0].host), "einem Prüfling „" + number + "“");
  }
  // The device takes the later cost centre; the earlier stays a cost centre
  // of the host's list, which the note names.
  EXPECT_EQ(Column(C::CostCentre, "COST_CENTRE_NAME"), (std::vector<std::string>{"K-100", "K-200", "K-300"}));
}

TEST_F(DBImportRun, AFullDiskIsNamedAndTheHostDatabaseStaysAsItWas) {
  SeedHost();
  const std::string before = Snapshot();
  // The database cannot grow by a single page: SQLite answers SQLITE_FULL,
  // the answer of a full disk, and may end the whole transaction itself.
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(hostDb.Handle(), "PRAGMA page_count", -1, &st, nullptr);
  sqlite3_step(st);
  const std::string pages = std::to_string(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  Exec("PRAGMA max_page_count = " + pages);
  VARD::CImportDevVec entries = Devices(200);
  try {
    Run(entries);
    FAIL() << "the run succeeded";
  } catch (const System::Exception& e) {
    const std::string text = Text(e.Message);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "database or disk is full") << text;
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(hostDb.InTransaction());
  const std::vector<std::string> calls = DatabaseCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "Rollback");
}

TEST_F(DBImportRun, EveryKindOfFailureRollsBackAndPassesUnchanged) {
  // An allocation failure from inside a step is not the run-time's exception:
  // it passes on as it is, and the transaction is still rolled back.
  const std::string before = Snapshot();
  VARD::CImportDevVec entries = Devices(3);
  int creates = 0;
  hostDb.onOperation = [&](Op op, std::int32_t classNo) {
    if (op == Op::Create && classNo == C::Device && ++creates == 2) throw std::bad_alloc();
  };
  EXPECT_THROW(Run(entries), std::bad_alloc);
  hostDb.onOperation = nullptr;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(hostDb.InTransaction());
  EXPECT_EQ(DatabaseCalls().back(), "ClearCaches");
}

TEST_F(DBImportRun, ACancelDuringEntry150TakesEffectAtEntry200AndRollsBack) {
  VARD::CImportDevVec entries = Devices(300);
  int devices = 0;
  hostDb.onOperation = [&](Op op, std::int32_t classNo) {
    if (op == Op::Create && classNo == C::Device && ++devices == 150)
      ui.Click(u"DLG_PROGBAR", u"fBtn_Cancel");
  };
  try {
    Run(entries);
    FAIL() << "the run was not cancelled";
  } catch (EProgressException e) {
    EXPECT_EQ(e, epUserCancel);
  }
  hostDb.onOperation = nullptr;
  // Entries 0 to 199 were written before the check at entry 200; none stays.
  EXPECT_EQ(devices, 200);
  EXPECT_EQ(hostDb.RowCount(C::Device), 0);
  EXPECT_EQ(hostDb.RowCount(C::Customer), 0);
  EXPECT_EQ(DatabaseCalls().back(), "ClearCaches");
}

TEST_F(DBImportRun, CancellingTheTaskKindQuestionWritesNothing) {
  OfferTaskKinds(true);
  ui.CloseWith(u"DLG_TaskKind", Platform::IDCANCEL);
  VARD::CImportDevVec entries = Devices(2);
  EXPECT_FALSE(Run(entries));
  EXPECT_EQ(ShownModally(u"DLG_TaskKind"), 1);
  EXPECT_EQ(hostDb.RowCount(C::Device), 0);
  EXPECT_EQ(DatabaseCalls(), (std::vector<std::string>{"ClearCaches", "StartTransaction", "Rollback",
                                                        "ClearCaches"}));
}

TEST_F(DBImportRun, TheTaskKindIsAskedOnlyWhenSetAndOffered) {
  VARD::CImportDevVec entries;
  WriteSettings("Use task kinds=0\n");
  OfferTaskKinds(true);
  EXPECT_TRUE(Run(entries));
  EXPECT_EQ(ShownModally(u"DLG_TaskKind"), 0);
}

TEST_F(DBImportRun, AnEmptyListCommitsAndRefreshesInOrder) {
  VARD::CImportDevVec entries;
  EXPECT_TRUE(Run(entries));
  EXPECT_EQ(DatabaseCalls(),
            (std::vector<std::string>{"ClearCaches", "StartTransaction", "Commit", "RefreshLookupDS 9",
                                      "RefreshLookupDS 8", "RefreshLookupDS 10", "RefreshLookupDS 5",
                                      "RefreshLookupDS 1", "RefreshLookupDS 69", "RefreshLookupDS 3",
                                      "RefreshLookupDS 4", "RefreshKWTable 7", "RefreshKWTable 6",
                                      "RefreshKWTable 5", "RefreshKWTable 3", "RefreshKWTable 1",
                                      "ClearCaches"}));
}

TEST_F(DBImportRun, ARunGivesBackEveryHostObjectItTook) {
  VARD::CImportDevVec entries = Devices(3);
  for (VARD::CImportDev& entry : entries) {
    VARD::CMeasurementObject* test = Test(System::Sysutils::EncodeDate(2021, 3, 5));
    test->tester = "Meier";
    auto* step = New<VARD::CImpMeasurementStep>();
    step->measurement_type = 1;
    step->equipment_no = "E-1";
    test->steps.push_back(step);
    entry.TestedDevice->measurements.push_back(test);
  }
  Writer();
  const std::size_t linksBefore = host.LiveLinks();
  ASSERT_TRUE(Run(entries));
  ASSERT_EQ(hostDb.RowCount(C::TestReport), 3);
  // The proxies the host made went with its caches, which the run cleared;
  // every object the add-in made itself it gave back.
  EXPECT_EQ(hostDb.LiveObjects(), 0u);
  EXPECT_EQ(host.LiveLinks(), linksBefore);
  EXPECT_TRUE(host.linkErrors.empty());
}

// The host keeps every record object it hands out until its caches are
// cleared: a run hands them back as it goes, so that it holds no more of them
// over four hundred entries than over a hundred (a failure after that still
// rolls back every entry: ACancelDuringEntry150TakesEffectAtEntry200AndRollsBack).
TEST_F(DBImportRun, ALongRunHoldsNoMoreHostObjectsThanAShortOne) {
  auto peakOf = [&](int n) {
    VARD::CImportDevVec entries = Devices(n);
    std::size_t peak = 0;
    hostDb.onOperation = [&](Op, std::int32_t) { peak = std::max(peak, hostDb.LiveObjects()); };
    EXPECT_TRUE(Run(entries));
    hostDb.onOperation = nullptr;
    return peak;
  };
  const std::size_t hundred = peakOf(100);
  const std::size_t fourHundred = peakOf(400);
  EXPECT_EQ(hostDb.RowCount(C::Device), 400);
  EXPECT_LT(fourHundred, hundred * 3 / 2);
}

TEST_F(DBImportRun, ARefreshFailureAfterTheCommitKeepsTheDataAndWarns) {
  hostDb.FailNth(Op::Refresh, 10, 1);
  VARD::CImportDevVec entries = Devices(2);
  EXPECT_TRUE(Run(entries));
  EXPECT_EQ(hostDb.RowCount(C::Device), 2);
  std::vector<std::string> calls = DatabaseCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Rollback"), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(Text(ui.boxes[0].text), "RefreshLookupDS 10 failed");
  // The other refreshes still ran.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RefreshKWTable 1"), calls.end());
}

TEST_F(DBImportRun, DevicesWithoutNumberTakeTheDateOfTheirFirstDatedTest) {
  const double march1 = System::Sysutils::EncodeDate(2021, 3, 1) + System::Sysutils::EncodeTime(10, 15, 0, 0);
  const double feb1 = System::Sysutils::EncodeDate(2021, 2, 1);
  VARD::CStr_TESTEDDEVICE* grouped = Device("");
  auto* group = New<VARD::CStr_GROUP>();
  group->measurements = {Test(0), Test(march1)};
  grouped->groups = {group};
  grouped->measurements = {Test(feb1)};
  VARD::CStr_TESTEDDEVICE* ownOnly = Device("");
  ownOnly->measurements = {Test(0), Test(feb1)};
  VARD::CStr_TESTEDDEVICE* undated = Device("");
  undated->measurements = {Test(0)};
  VARD::CStr_TESTEDDEVICE* numbered = Device("N7");
  numbered->measurements = {Test(feb1)};
  VARD::CImportDevVec entries{Entry(grouped), Entry(ownOnly), Entry(undated), Entry(numbered)};
  Writer().FillMissingDeviceNumbers(entries);
  EXPECT_EQ(std::string(grouped->id.c_str()), Text(System::Sysutils::DateTimeToStr(march1)));
  // At midnight the time is left out.
  EXPECT_EQ(std::string(ownOnly->id.c_str()), Text(System::Sysutils::DateToStr(feb1)));
  EXPECT_EQ(std::string(undated->id.c_str()), "");
  EXPECT_EQ(std::string(numbered->id.c_str()), "N7");
}

TEST_F(DBImportRun, StoredHostIdsCountOnlyWithTheImportTable) {
  VARD::CStr_CUSTOMER* none = Customer("", "");
  none->assignedCustomerKey = -1;  // a staged row without any customer
  VARD::CStr_TESTEDDEVICE* device = Device("D1");
  device->assignedDevTypeKey = 0;
  VARD::CImportDevVec entries{Entry(device, none)};

  WriteSettings("use importtable=1\n");
  ASSERT_TRUE(Run(entries));
  EXPECT_EQ(Column(C::Device, "CUST_ID"), std::vector<std::string>{"-1"});
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 0);  // no customer question
  EXPECT_EQ(Column(C::DevType, "TYPE_NAME"), std::vector<std::string>{"BM 500"});

  // Without the import table the stored ids are ignored: the customer is asked for.
  WriteSettings("use importtable=0\n");
  ui.Answer(Platform::IDNO);
  device->assignedDevTypeKey = 999;
  device->id = "D2";
  ASSERT_TRUE(Run(entries));
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 1);
  EXPECT_EQ(Column(C::Device, "TYPE_ID"), (std::vector<std::string>{"1", "1"}));
}

// --- host options ---------------------------------------------------------------------------------

struct OptionCase {
  const char* file;  // null: no "zq.ini"
  int devTypeInterval;
  int interval2;
  int unit7;
  bool protection;
  bool loginName;
  bool provider;
  const char* providerName;
};

TEST_F(DBImportRun, HostOptionsFollowTheirParseRules) {
  const OptionCase cases[] = {
      {nullptr, 3, 0, 0, false, false, false, ""},
      {"DefaultReportProtection= true \nLoginNameAsTesterName=True\nServiceProviderActive=true\n"
       "ServiceProviderName=Prüfdienst\n",
       3, 0, 0, true, true, false, ""},
      {"DevTpyeTestInterval=abc\nTestInterval2=12\nTestIntervalUnit7=4\nDevTypeTestInterval=9\n", 3, 12, 4,
       false, false, false, ""},
      {"DevTpyeTestInterval=\n", 3, 0, 0, false, false, false, ""},
      {"DevTpyeTestInterval=24\nServiceProviderActive=FALSE\nServiceProviderName=Prüfdienst\n", 24, 0, 0,
       false, false, false, ""},
      {"ServiceProviderActive=TRUE\nServiceProviderName=Prüfdienst\n", 3, 0, 0, false, false, true,
       "Prüfdienst"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    if (c.file)
      WriteOptions(c.file);
    else
      std::remove(box.Path("User/Ini/zq.ini").c_str());
    VARD::CImportDevVec entries;
    ASSERT_TRUE(Run(entries));  // every run reads the options afresh
    const VARD::CDBImport& w = Writer();
    EXPECT_EQ(w.GetDevTypeTestInterval(), c.devTypeInterval);
    EXPECT_EQ(w.GetTestInterval(2), c.interval2);
    EXPECT_EQ(w.GetTestIntervalUnit(7), c.unit7);
    EXPECT_EQ(VARD::CDBImport::IsDefaultReportProtection(), c.protection);
    EXPECT_EQ(VARD::CDBImport::IsLoginNameAsTesterName(), c.loginName);
    EXPECT_EQ(w.IsServiceProviderActive(), c.provider);
    EXPECT_EQ(Text(w.GetServiceProviderName()), c.providerName);
  }
}

TEST_F(DBImportRun, ANewDeviceTypeTakesTheIntervalsOfTheOptions) {
  WriteOptions("DevTpyeTestInterval=6\nTestInterval0=10\nTestInterval7=70\nTestIntervalUnit1=11\n"
               "TestIntervalUnit0=9\n");
  VARD::CImportDevVec entries = Devices(1);
  ASSERT_TRUE(Run(entries));
  EXPECT_EQ(Column(C::DevType, "TEST_INTERVAL"), std::vector<std::string>{"6"});
  EXPECT_EQ(Column(C::DevType, "F_INTERVAL_0"), std::vector<std::string>{"10"});
  EXPECT_EQ(Column(C::DevType, "F_INTERVAL_7"), std::vector<std::string>{"70"});
  EXPECT_EQ(Column(C::DevType, "F_INTERVAL_UNIT_0"), std::vector<std::string>{"2"});
  EXPECT_EQ(Column(C::DevType, "F_INTERVAL_UNIT_1"), std::vector<std::string>{"11"});
  EXPECT_EQ(Column(C::DevType, "F_IS_ELECTRIC_DEVICE"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace DBImportTest
