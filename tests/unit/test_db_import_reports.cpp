// The host database writer's report steps: one host report per imported
// test with its items and results, test equipment, memo and signature, the
// report's and the device's test dates and the due date.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DBImportFixture.h"
#include "ZQRO_RecordClasses.h"

namespace DBImportTest {
namespace {

using Op = TH::HostDatabase::Op;

constexpr double kMay12 = 44328.4375;  // 12 May 2021, 10:30
constexpr double kSecond = 1.0 / 86400;

// Each test starts with one device that has no measurements, adds tests to it and imports it. The
// measurements stay in the device after a run, so a second import offers the old tests again
// unless the test clears the vector first.
class DBImportReports : public DBImport {
 protected:
  DBImportReports() {
    device = Device("INV-1");
  }

  // The type decides how the writer treats the step: the tests below use 0 for visual checks, 1
  // for measuring and 2 for functions. Type and verdict are set here, tuples and parameters are
  // left for the caller to add.
  VARD::CImpMeasurementStep* AddStep(VARD::CMeasurementObject* test, int type, int passed = 0,
                                     const char* serial = "", const char* comment = "") {
    auto* step = New<VARD::CImpMeasurementStep>();
    step->measurement_type = type;
    step->passed = passed;
    step->equipment_no = serial;
    step->comment = comment;
    step->txt = "Schritt";
    test->steps.push_back(step);
    return step;
  }
  // A test of the device with one measuring step of the serial number.
  VARD::CMeasurementObject* AddTest(double time, const char* tester = "Meier", int passed = 0,
                                    const char* serial = "S-1") {
    VARD::CMeasurementObject* test = Test(time);
    test->tester = tester;
    test->passed = passed;
    // The measuring step is what brings the test equipment's serial number into the test; with an
    // empty number the writer has to ask for it.
    AddStep(test, 1, passed, serial);
    device->measurements.push_back(test);
    return test;
  }
  void Import() {
    VARD::CImportDevVec entries{Entry(device)};
    // ASSERT_TRUE leaves only this helper, so after a failed run the calling test still goes on to
    // its own checks.
    ASSERT_TRUE(Run(entries));
  }
  // One string per stored report, in the order of the rows, so the same index in two fields means
  // the same report. A field without a value reads as "<null>".
  std::vector<std::string> Reports(const char* field) { return Column(C::TestReport, field); }
  int Warnings44() {
    int n = 0;
    // The text must match as a whole, so a message that merely contains it is not counted.
    for (const auto& c : ui.calls)
      if (c.text == u"T200000026") ++n;
    return n;
  }
  // std::stod throws on "<null>", so a missing value ends the test with an exception instead of
  // passing as zero.
  static double Num(const std::string& s) { return std::stod(s); }
  // A report as the writer loads it, read afresh from the host.
  ZQRO::AwCTestReport* LoadReport(std::int64_t id) {
    // Without this a record still cached from the run could be returned, and changes made directly
    // with SQL would not be seen. The result is null when the record is not a report, so callers
    // check it.
    Writer().Database().ClearCaches();
    AW::CRoFieldNos fields;
    fields.Add(0);
    return dynamic_cast<ZQRO::AwCTestReport*>(
        Writer().Database().LoadRecord(C::TestReport, AW::CRoKey(id), fields));
  }
  // Runs with the task kind chosen.
  void ImportForTaskKind(std::int64_t taskKindId) {
    OfferTaskKinds(true);
    WriteSettings("Use task kinds=1\n");
    // One queued answer is enough for a run: the due date tests import an entry of several tests
    // with a single choice.
    ui.taskKinds.push_back({true, taskKindId});
    Import();
  }

  // AddTest and Import work on whatever device this points to; a test that needs a second device
  // assigns a new one.
  VARD::CStr_TESTEDDEVICE* device = nullptr;
};

// --- reports -------------------------------------------------------------------------------------

TEST_F(DBImportReports, ASecondImportAddsNoReportButATestOneSecondLaterIsWritten) {
  AddTest(kMay12);
  AddTest(kMay12);  // the same test twice in one file: the report of the first counts
  Import();
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 1);
  // The list was not cleared, so this run gets three tests: two of 10:30:00, which is stored
  // already, and one of 10:30:01. Only the last adds a row, 1 + 1 = 2.
  AddTest(kMay12 + kSecond);
  Import();
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 2);
  EXPECT_DOUBLE_EQ(Num(Reports("EDBL_TIMESTAMP_1")[1]), kMay12 + kSecond);
}

// A run finds a device's stored reports by their time whatever order the
// host lists them in: here the later one first.
TEST_F(DBImportReports, AStoredTimeIsFoundWhateverTheOrderOfTheDevicesReports) {
  // The later test is imported first so that its row comes first and the host's listing is not in
  // time order.
  AddTest(kMay12 + 3 * kSecond);
  AddTest(kMay12 + kSecond);
  Import();
  ASSERT_EQ(Reports("EDBL_TIMESTAMP_1").size(), 2u);
  // Guards the premise: if the rows came sorted by time, the second run would prove nothing about
  // the order.
  ASSERT_GT(Num(Reports("EDBL_TIMESTAMP_1")[0]), Num(Reports("EDBL_TIMESTAMP_1")[1]));
  device->measurements.clear();
  AddTest(kMay12 + 2 * kSecond);
  // This time is stored in the second row, behind a later one. A search that stopped at the first
  // later time would miss it and write a fourth report.
  AddTest(kMay12 + kSecond);
  Import();
  const std::vector<std::string> stamps = Reports("EDBL_TIMESTAMP_1");
  ASSERT_EQ(stamps.size(), 3u);
  // A tenth of a second absorbs the rounding of the added seconds and is still too narrow to
  // accept a neighbouring test.
  EXPECT_NEAR(Num(stamps[2]), kMay12 + 2 * kSecond, kSecond / 10);
}

TEST_F(DBImportReports, TheFieldsOfAReportAndItsFinalResult) {
  // The protection switch is given with a blank and in lower case and must still count as on.
  WriteOptions("DefaultReportProtection= true\nServiceProviderActive=TRUE\nServiceProviderName=Dienst\n");
  // The stored result is not the test's own number: 0 stays "0", 1 becomes "3", and both 2 and 3
  // become "1". With any verdict but 0 the next test is due on the test date itself.
  struct Case {
    int passed;
    const char* finalResult;
    bool nextIsTestDate;
  } cases[] = {{0, "0", false}, {1, "3", true}, {2, "1", true}, {3, "1", true}};
  // The verdict also serves as a day offset, so the four tests have different times and none is
  // dropped as a duplicate.
  for (const Case& c : cases) AddTest(kMay12 + c.passed, "Meier", c.passed);
  // The byte FC is the ü in the device's single-byte text. The literal is split because the f that
  // follows is a hex digit and would be read as part of the escape.
  device->measurements[0]->sequence_name = "Pr\xFC" "fablauf 0701";
  AddStep(device->measurements[0], 1, 0, "S-1", "erster");
  AddStep(device->measurements[0], 2, 0, "", "zweiter");
  Import();
  ASSERT_EQ(hostDb.RowCount(C::TestReport), 4);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Reports("FINAL_RSLT")[i], cases[i].finalResult);
    EXPECT_EQ(Reports("DEV_ID")[i], "1");
    EXPECT_EQ(Reports("TESTER_NAME")[i], "Meier");
    EXPECT_EQ(Reports("F_PROTECTED")[i], "1");
    EXPECT_DOUBLE_EQ(Num(Reports("TEST_DATE")[i]), kMay12 + cases[i].passed);
    if (cases[i].nextIsTestDate) {
      EXPECT_DOUBLE_EQ(Num(Reports("F_NEXT_TEST_DATE")[i]), kMay12 + cases[i].passed);
    }
  }
  EXPECT_EQ(Reports("F_TEST_KIND")[0], "Prüfablauf 0701");
  // Each step comment becomes a line with its own line end. The first step, made by AddTest
  // without a comment, leaves no empty line.
  EXPECT_EQ(Reports("MEMO")[0], "erster\nzweiter\n");
  EXPECT_EQ(Reports("F_TE_TYPE_1")[0], "VARDOLIN R8");
  EXPECT_EQ(Reports("F_SERVICE_PROVIDER_NAME")[0], "Dienst");
  // The options name no city, and the field is then written as an empty text, not left null.
  EXPECT_EQ(Reports("F_SERVICE_PROVIDER_CITY")[0], "");
}

TEST_F(DBImportReports, SerialNumbersFillTheSlotsInByteOrderAtMostEight) {
  // B2 comes first and twice in the steps. The numbers are sorted and repeats dropped, so A1 takes
  // slot 1, B2 slot 2, and slot 3 stays null.
  VARD::CMeasurementObject* test = AddTest(kMay12, "Meier", 0, "B2");
  AddStep(test, 1, 0, "A1");
  AddStep(test, 1, 0, "B2");
  Import();
  EXPECT_EQ(Reports("F_TE_SERIAL_NO_1"), std::vector<std::string>{"A1"});
  EXPECT_EQ(Reports("F_TE_SERIAL_NO_2"), std::vector<std::string>{"B2"});
  EXPECT_EQ(Reports("F_TE_SERIAL_NO_3"), std::vector<std::string>{"<null>"});

  // A ninth number has no slot: it is left out with a warning, nothing else is overwritten.
  test = AddTest(kMay12 + 1, "Meier", 0, "S0");
  // With S0 this makes nine numbers. S0 to S7 fill slots 1 to 8, so slot 8 holds S7 and S8 is the
  // one left over.
  for (const char* s : {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"}) AddStep(test, 1, 0, s);
  Import();
  EXPECT_EQ(Reports("F_TE_SERIAL_NO_8")[1], "S7");
  int named = 0;
  for (const auto& c : ui.calls) {
    // Pos counts from 1 and gives 0 when the text is not found. S8 must be named in exactly one
    // message and S7, which got a slot, in none.
    named += c.text.Pos(u"S8") != 0;
    EXPECT_EQ(c.text.Pos(u"S7"), 0);
  }
  EXPECT_EQ(named, 1);
}

TEST_F(DBImportReports, OnlyATesterImportWritesCalibrationDatesIntoTheTestersOwnSlot) {
  AW::CTesterInfo info;
  info.SerialNo = u"A1";
  info.NextCalibration = 45000;
  info.LastCalibration = 44000;
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    // The device still holds the first kind's test in the second round, but that one is stored
    // already, so each round adds one report and the index in the results follows the kind.
    AddTest(kMay12 + kind, "Meier", 0, "B2");
    AddStep(device->measurements.back(), 1, 0, "A1");
    // The import kind is fixed when the writer is made, so each round needs its own writer instead
    // of the fixture's.
    VARD::CDBImport writer(kind);
    writer.SetTesterInfo(info);
    VARD::CImportDevVec entries{Entry(device)};
    VARD::CIniFile settings;
    ASSERT_TRUE(writer.ImportDevices(entries, settings));
  }
  // A1 is the tester's own number and sorts before B2, so its dates belong in slot 1. Kind 1
  // writes none, kind 2 writes them there, and B2 in slot 2 stays without dates in both.
  EXPECT_EQ(Reports("F_TE_NEXT_CALIBRATION_1"), (std::vector<std::string>{"<null>", "45000.0"}));
  EXPECT_EQ(Reports("F_TE_LAST_CALIBRATION_1"), (std::vector<std::string>{"<null>", "44000.0"}));
  EXPECT_EQ(Reports("F_TE_NEXT_CALIBRATION_2"), (std::vector<std::string>{"<null>", "<null>"}));
}

TEST_F(DBImportReports, TheTestersOwnSerialNumberServesOnlyWhenNoStepGaveOne) {
  AW::CTesterInfo info;
  info.SerialNo = u"T-9";
  auto run = [&] {
    VARD::CDBImport writer(2);
    writer.SetTesterInfo(info);
    VARD::CImportDevVec entries{Entry(device)};
    VARD::CIniFile settings;
    ASSERT_TRUE(writer.ImportDevices(entries, settings));
  };
  // A measuring step without its own number asks, even when read from the tester.
  AddTest(kMay12, "Meier", 0, "");
  ui.testerInfo.push_back({true, u"D-5"});
  run();
  // Steps that give no number (no tuples, not of type 1): the tester's own number.
  VARD::CMeasurementObject* test = Test(kMay12 + 1);
  test->tester = "Meier";
  // A step of type 2 without tuples asks for no number, so T-9 from the tester information fills
  // the slot.
  AddStep(test, 2);
  device->measurements.push_back(test);
  run();
  EXPECT_EQ(Reports("F_TE_SERIAL_NO_1"), (std::vector<std::string>{"D-5", "T-9"}));
  // A single question in two runs: the first test is still in the list for the second run but is
  // stored by then, so it does not ask again.
  EXPECT_EQ(ui.testerInfoModes, std::deque<int>{VARD::TDLG_TesterInfo::SerialNumber});
}

TEST_F(DBImportReports, AnUnnamedTesterIsAskedOnceAndACancelSkipsOnlyThatTest) {
  // The text "not defined" and an empty name both count as unnamed. The one queued answer serves
  // both, while the third test keeps its own name.
  AddTest(kMay12, "not defined");
  AddTest(kMay12 + 1, "");
  AddTest(kMay12 + 2, "Schulze");
  ui.testerInfo.push_back({true, u"Krause"});
  Import();
  EXPECT_EQ(Reports("TESTER_NAME"), (std::vector<std::string>{"Krause", "Krause", "Schulze"}));
  EXPECT_EQ(ui.testerInfoModes.size(), 1u);

  // Cancelled (next run, nothing remembered): a warning, no report, the run goes on.
  device->measurements.clear();
  // No answer is queued for this run, which acts as a cancel. That Krause is not used here shows
  // that the name is remembered for one run only.
  AddTest(kMay12 + 3, "not defined");
  AddTest(kMay12 + 4, "Schulze");
  Import();
  EXPECT_EQ(Warnings44(), 1);
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 4);
  EXPECT_EQ(Reports("TESTER_NAME").back(), "Schulze");
}

TEST_F(DBImportReports, ACancelledSerialNumberLeavesTheReportUnsaved) {
  // The serial number "ndef" counts as missing, so the writer asks, and with no answer queued the
  // question is cancelled.
  AddTest(kMay12, "Meier", 0, "ndef");
  AddTest(kMay12 + 1, "Meier", 0, "S-2");
  Import();
  EXPECT_EQ(Warnings44(), 1);
  EXPECT_EQ(Reports("F_TE_SERIAL_NO_1"), std::vector<std::string>{"S-2"});
  // The single item belongs to the S-2 test; the unsaved report must leave no item behind.
  EXPECT_EQ(hostDb.RowCount(C::TestReportItem), 1);
}

// Every test of a committed run that gets no report is named, in the run's
// order, with its device and why; the note lists the first twenty.
TEST_F(DBImportReports, EachTestLeftOutIsNamedWithItsDeviceAndWhy) {
  using R = VARD::CDBImport::CTestNotWritten;
  // Stored by a run of its own, so that the repeat below is refused for a stored report and not
  // for one of the same run.
  AddTest(kMay12);
  Import();
  device->measurements.clear();
  AddTest(kMay12);                                        // as a report stored before the run
  AddTest(kMay12 + kSecond);
  AddTest(kMay12 + kSecond);                              // as a report of this run
  device->measurements.push_back(Test(kMay12 + 2 * kSecond));  // no step
  AddTest(kMay12 + 3 * kSecond, "");                      // the tester question cancelled
  AddTest(kMay12 + 4 * kSecond, "Meier", 0, "");          // the serial number question cancelled
  AddTest(0);                                             // no date
  Import();
  // One report from the first run and one from m[1], the only test of the second run that is
  // complete and has a new time.
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 2);
  const auto& m = device->measurements;
  std::vector<std::pair<const VARD::CMeasurementObject*, R::EReason>> left;
  // The entries point to the measurement objects themselves, so the comparison with m is by
  // identity. This tells m[1] from m[2], which have the same time.
  for (const R& t : Writer().TestsNotWritten()) {
    left.emplace_back(t.test, t.reason);
    EXPECT_EQ(t.deviceNo, "INV-1");
  }
  EXPECT_EQ(left, (decltype(left){{m[0], R::SameTimeStored}, {m[2], R::SameTimeInRun}, {m[3], R::NoSteps},
                                  {m[4], R::NoTester}, {m[5], R::NoTestEquipment}, {m[6], R::NoDate}}));
  EXPECT_EQ(Text(Writer().NotWrittenNote()),
            "6 Prüfungen wurden nicht importiert:\n"
            "INV-1, 12.05.2021 10:30:00: Der Prüfling hat bereits einen Prüfbericht dieses Zeitpunkts.\n"
            "INV-1, 12.05.2021 10:30:01: Eine andere Prüfung dieses Imports hat denselben Zeitpunkt.\n"
            "INV-1, 12.05.2021 10:30:02: Die Prüfung enthält keinen Prüfschritt.\n"
            "INV-1, 12.05.2021 10:30:03: Der Prüfer wurde nicht angegeben.\n"
            "INV-1, 12.05.2021 10:30:04: Das Prüfgerät wurde nicht angegeben.\n"
            "INV-1, ohne Prüfdatum: Ein Prüfbericht braucht ein Prüfdatum.");

  // More than twenty: the first twenty, then how many more.
  device->measurements.clear();
  // The times start ten seconds after 10:30, clear of the stored reports, and the tests have no
  // steps, so all 22 are left out.
  for (int i = 0; i < 22; ++i) device->measurements.push_back(Test(kMay12 + (10 + i) * kSecond));
  Import();
  const std::string note = Text(Writer().NotWrittenNote());
  EXPECT_EQ(note.rfind("22 Prüfungen wurden nicht importiert:\n", 0), 0u) << note;
  // A heading, twenty tests and the closing line make 22 lines, which are parted by 21 line ends.
  EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 21) << note;
  EXPECT_EQ(note.substr(note.rfind('\n') + 1), "… und 2 weitere.");
}

TEST_F(DBImportReports, WithoutADeviceRecordNoReportIsWrittenAndTheRunEnds) {
  VARD::CMeasurementObject* test = Test(kMay12);
  test->tester = "Meier";
  AddStep(test, 1, 0, "S-1");
  try {
    // The report step is called directly, with -2 for no task kind and 0 where a device's key
    // belongs, so that no run creates the device first.
    Writer().ImportTestReport(*test, -2, 0);
    ADD_FAILURE() << "no failure";
  } catch (const System::Exception& e) {
    // Position 1 means the message starts with the step's text; the line end in the pattern shows
    // that the cause follows on the next line.
    EXPECT_EQ(e.Message.Pos(u"T200000031\n"), 1) << Text(e.Message);  // the report step's text
  }
  EXPECT_EQ(Warnings44(), 0);  // the warning speaks of missing tester details only
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 0);
}

TEST_F(DBImportReports, TheSignatureNeedsTheSettingAndTheTestersNameIgnoringCase) {
  // Only the first case meets every condition; each other one breaks a single condition: the
  // setting is off, the name differs, or the name is too short.
  struct Case {
    const char* setting;
    const char16_t* signature;
    const char* tester;
    const char* signed_;
  } cases[] = {
      {"1", u"M. Prüfer", "m. pr\xFC" "fer", "1"},
      {"0", u"M. Prüfer", "M. Pr\xFC" "fer", "<null>"},
      {"1", u"M. Prüfer", "Meier", "<null>"},
      {"1", u"M", "M", "<null>"},  // a signature name of one character signs nothing
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tester);
    WriteSettings(std::string("ELECTRONIC_SIGNED=") + c.setting + "\n");
    host.userRights.signatureName = c.signature;
    // Each case has its own day. The earlier cases' tests are offered again but are already
    // stored, so the last row is the report of this case.
    AddTest(kMay12 + n++, c.tester);
    Import();
    EXPECT_EQ(Reports("F_ELECTRONIC_SIGNED").back(), c.signed_);
  }
}

// The files a run reads are read once, when it starts: a change in the
// middle of a run counts from the next run on the same writer.
TEST_F(DBImportReports, SettingsAndHostOptionsChangedDuringARunHoldFromTheNextRun) {
  // Both files are switched on before the run and off during it; the field shows which state the
  // writer used.
  struct Case {
    const char* what;
    std::function<void()> before, during;
    const char* field;
  } cases[] = {
      {"settings", [&] { WriteSettings("ELECTRONIC_SIGNED=1\n"); },
       [&] { WriteSettings("ELECTRONIC_SIGNED=0\n; changed during the run\n"); }, "F_ELECTRONIC_SIGNED"},
      {"zq.ini", [&] { WriteOptions("DefaultReportProtection=TRUE\n"); },
       [&] { WriteOptions("DefaultReportProtection=FALSE\n"); }, "F_PROTECTED"},
  };
  host.userRights.signatureName = u"Meier";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->measurements.clear();
    // The row count spaces the times: the first case uses days 0, 1 and 20, the second 30, 31 and
    // 50, so no test meets a stored time.
    AddTest(kMay12 + 10 * hostDb.RowCount(C::TestReport));
    AddTest(kMay12 + 10 * hostDb.RowCount(C::TestReport) + 1);
    c.before();
    int saves = 0;
    hostDb.onOperation = [&](Op op, std::int32_t classNo) {
      // The file changes at the first report's save, and once only. The second report is the one
      // that would show the new value if the file were read again.
      if (op == Op::Save && classNo == C::TestReport && ++saves == 1) c.during();
    };
    Import();
    // The callback refers to locals of this loop, so it must be removed before they go out of
    // scope; the next import must not change the file either.
    hostDb.onOperation = nullptr;
    std::vector<std::string> values = Reports(c.field);
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[values.size() - 2], "1");
    EXPECT_EQ(values.back(), "1");
    device->measurements.clear();
    AddTest(kMay12 + 10 * hostDb.RowCount(C::TestReport));
    Import();
    values = Reports(c.field);
    // Off may be stored as null or as another value depending on the field, so only the "1" is
    // ruled out.
    EXPECT_NE(values.back(), "1");
  }
}

// An entry's reports load and save its device as often for four reports as
// for one; the reports of a device the run made are not searched for.
TEST_F(DBImportReports, AnEntrysReportsLoadAndSaveTheDeviceOnce) {
  using Asked = std::pair<Op, std::int32_t>;
  std::map<Asked, int> asked;
  // Counts the host's operations by kind and class. The map is cleared before each run, so the two
  // copies can be compared directly.
  hostDb.onOperation = [&](Op op, std::int32_t classNo) { ++asked[Asked(op, classNo)]; };
  std::vector<std::map<Asked, int>> runs;
  for (int tests : {1, 4}) {
    device = Device(("INV-" + std::to_string(tests)).c_str());
    for (int t = 0; t < tests; ++t) AddTest(kMay12 + t);
    asked.clear();
    Import();
    runs.push_back(asked);
  }
  hostDb.onOperation = nullptr;
  // Reading a key that was never counted gives 0, so an operation that did not happen compares
  // like any other count.
  EXPECT_EQ(runs[1][Asked(Op::Load, C::Device)], runs[0][Asked(Op::Load, C::Device)]);
  EXPECT_EQ(runs[1][Asked(Op::Save, C::Device)], runs[0][Asked(Op::Save, C::Device)]);
  // Opening a list of reports would be the search for stored times, which a device created in this
  // run cannot have.
  EXPECT_EQ(runs[1][Asked(Op::Open, C::TestReport)], 0);
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 5);
}

// --- dates ---------------------------------------------------------------------------------------

TEST_F(DBImportReports, AddMonthsKeepsTheDayWhereTheMonthHasIt) {
  using System::Sysutils::EncodeDate;
  // A day the target month lacks becomes its last day: 31 January gives 28 February, or 29 in
  // 2024. Going past December raises the year, and the last case shows that the time is cut off
  // even with 0 months.
  struct Case {
    int months;
    System::TDateTime from, want;
  } cases[] = {
      {1, EncodeDate(2021, 1, 31), EncodeDate(2021, 2, 28)},
      {1, EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 29)},
      {1, EncodeDate(2021, 10, 31), EncodeDate(2021, 11, 30)},
      {1, EncodeDate(2021, 11, 10), EncodeDate(2021, 12, 10)},
      {12, EncodeDate(2021, 12, 15), EncodeDate(2022, 12, 15)},
      {11, EncodeDate(2021, 1, 15), EncodeDate(2021, 12, 15)},
      {0, EncodeDate(2021, 5, 12) + 0.4375, EncodeDate(2021, 5, 12)},
  };
  for (const Case& c : cases) EXPECT_EQ(VARD::CDBImport::AddMonths(c.months, c.from), c.want) << c.months;
}

TEST_F(DBImportReports, TheNextTestDateFollowsTheIntervalOfTheHazardClassOrTheNextLowerOne) {
  using System::Sysutils::EncodeDate;
  const double may12 = EncodeDate(2021, 5, 12) + 0.4375;
  struct Case {
    int hazardClass;
    double want;
  } cases[] = {
      {3, EncodeDate(2021, 11, 12) + 0.4375},  // class 3 has none: class 2's six months, time kept
      {1, EncodeDate(2022, 5, 12)},            // none down to class 0: TEST_INTERVAL months at midnight
      {9, EncodeDate(2022, 5, 12)},            // no such class: no interval
  };
  // The import creates the device type, the device and the report that the SQL below then changes.
  AddTest(may12);
  Import();
  // Unit 2 stands for months and -1 marks a class without an interval. Class 3 thus steps down to
  // class 2, while class 1 finds nothing at 1 or 0 and falls back to the 12 months of
  // TEST_INTERVAL.
  Exec("UPDATE DEV_TYPE SET TEST_INTERVAL = 12, F_INTERVAL_2 = 6, F_INTERVAL_UNIT_2 = 2, "
       "F_INTERVAL_UNIT_0 = -1, F_INTERVAL_UNIT_1 = -1, F_INTERVAL_UNIT_3 = -1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hazardClass);
    Exec("UPDATE DEVICE SET F_HAZARD_CLASS = " + std::to_string(c.hazardClass));
    // The report is loaded anew for each case, with the caches cleared, because the hazard class
    // was changed behind the writer's back.
    ZQRO::AwCTestReport* report = LoadReport(1);
    ASSERT_NE(report, nullptr);
    Writer().SetNextTestDate(*report, true, -2, may12);
    EXPECT_DOUBLE_EQ(Num(Reports("F_NEXT_TEST_DATE")[0]), c.want);
  }
}

TEST_F(DBImportReports, AChosenTaskKindWithoutATaskListGivesNoNextDateNorTask) {
  Exec("INSERT INTO DEVICE_TASK_KIND (K_ID) VALUES (7)");
  AddTest(kMay12);
  ImportForTaskKind(7);
  EXPECT_DOUBLE_EQ(Num(Reports("TEST_DATE")[0]), kMay12);
  // The test date is still written; only what would come from a task list stays null.
  EXPECT_EQ(Reports("F_NEXT_TEST_DATE")[0], "<null>");
  EXPECT_EQ(Reports("K_TASK_ID")[0], "<null>");
  EXPECT_EQ(Reports("TEST_SPEC_NAME")[0], "<null>");
}

TEST_F(DBImportReports, ADueDateIsCreatedOnceAndThenUpdated) {
  Exec("INSERT INTO DEVICE_TASK_KIND (K_ID) VALUES (7)");
  AddTest(kMay12);
  ImportForTaskKind(7);
  EXPECT_EQ(Column(C::DeviceDueDate, "F_USER_STATUS"), std::vector<std::string>{"I"});
  // The first test stays in the list but is stored, so the second run handles just this failed
  // one. It must change the existing due date, not add another: each column still has one value.
  AddTest(kMay12 + 30, "Meier", 1);
  ImportForTaskKind(7);
  EXPECT_EQ(Column(C::DeviceDueDate, "F_USER_STATUS"), std::vector<std::string>{"A"});
  EXPECT_EQ(Column(C::DeviceDueDate, "F_STATUS"), std::vector<std::string>{"4"});
  EXPECT_EQ(Column(C::DeviceDueDate, "K_TASK_KIND_ID"), std::vector<std::string>{"7"});
  EXPECT_EQ(Reports("K_DUE_DATE_ID"), (std::vector<std::string>{"1", "1"}));
}

TEST_F(DBImportReports, TheDeviceTakesItsFirstPreviousAndLatestReport) {
  // Two reports of one test date: the one the cursor delivers later is the latest.
  AddTest(kMay12, "Meier", 0);
  // The reports get their keys in this order: 1 for 12 May, 2 for ten days earlier, 3 for one
  // second after the first. By date that is 2, 1, 3, which gives first, previous and latest.
  AddTest(kMay12 - 10, "Meier", 1);
  AddTest(kMay12, "Meier", 1);
  device->measurements[2]->time = kMay12 + kSecond;  // a report of its own ...
  Import();
  // The run takes each new report into account without walking the earlier ones again.
  EXPECT_EQ(Column(C::Device, "FIRST_REPORT_ID"), std::vector<std::string>{"2"});
  EXPECT_EQ(Column(C::Device, "LAST_REPORT_ID"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(C::Device, "CURR_REPORT_ID"), std::vector<std::string>{"3"});
  // std::to_string writes six decimals, and 44328.4375 needs only four, so report 3 gets exactly
  // the date of report 1 and the tie is real.
  Exec("UPDATE TEST_REPORT SET TEST_DATE = " + std::to_string(kMay12) + " WHERE REPORT_ID = 3");  // ... same date
  Writer().Database().ClearCaches();
  // The change went past the writer, so the dates are worked out again from the stored reports.
  // With the tie, report 3 must stay the latest.
  Writer().UpdateDeviceTestDates(1);
  EXPECT_EQ(Column(C::Device, "FIRST_REPORT_ID"), std::vector<std::string>{"2"});
  EXPECT_EQ(Column(C::Device, "LAST_REPORT_ID"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(C::Device, "CURR_REPORT_ID"), std::vector<std::string>{"3"});
  // The 4 comes from report 3, which failed; report 1 of the same date passed.
  EXPECT_EQ(Column(C::Device, "STATUS"), std::vector<std::string>{"4"});
  // The standard test without a task kind.
  EXPECT_EQ(Column(C::Device, "F_STATUS_OF_STANDARD_TEST"), std::vector<std::string>{"4"});
}

TEST_F(DBImportReports, StandardTestAndDueDateFollowTheLatestTestWhateverTheFileOrder) {
  Exec("INSERT INTO DEVICE_TASK_KIND (K_ID) VALUES (7)");
  // The value -2 means no task kind. The first device then fills the standard test fields and the
  // second the due date, so row 0 is STD and row 1 is TASK in the device columns.
  for (const std::int64_t taskKind : {std::int64_t{-2}, std::int64_t{7}}) {
    SCOPED_TRACE(taskKind);
    device = Device(taskKind == -2 ? "STD" : "TASK");
    AddTest(kMay12 + 30, "Meier", 1);  // the latest test (failed) comes first
    // The older, passed test is written last. If the last one written decided, the dates would
    // fall back by 30 days and the status would change.
    AddTest(kMay12, "Meier", 0);
    if (taskKind == -2)
      Import();
    else
      ImportForTaskKind(taskKind);
  }
  const auto last = Column(C::Device, "LAST_SAFETY_TEST"), next = Column(C::Device, "NEXT_SAFETY_TEST");
  ASSERT_EQ(last.size(), 2u);
  // The device keeps the day without the time, hence the floor, while the reports keep 10:30.
  EXPECT_DOUBLE_EQ(Num(last[0]), std::floor(kMay12) + 30);  // the day of the latest test
  EXPECT_EQ(Column(C::Device, "F_LAST_STANDARD_TEST")[0], last[0]);
  EXPECT_EQ(Column(C::Device, "F_NEXT_STANDARD_TEST")[0], next[0]);
  EXPECT_EQ(Column(C::Device, "F_STATUS_OF_STANDARD_TEST")[0], "4");
  EXPECT_EQ(Column(C::DeviceDueDate, "F_LAST_DATE"), std::vector<std::string>{last[1]});
  EXPECT_EQ(Column(C::DeviceDueDate, "F_DATE"), std::vector<std::string>{next[1]});
  EXPECT_EQ(Column(C::DeviceDueDate, "F_STATUS"), std::vector<std::string>{"4"});
  EXPECT_EQ(Reports("K_DUE_DATE_ID"), (std::vector<std::string>{"<null>", "<null>", "1", "1"}));
}

TEST_F(DBImportReports, AFailedDateWriteFailsTheRunInsteadOfLeavingStaleDates) {
  AddTest(kMay12);
  const std::string before = Snapshot();
  // The device's saves: created (1), then its dates (2).
  hostDb.FailNth(Op::Save, C::Device, 2);
  VARD::CImportDevVec entries{Entry(device)};
  try {
    Run(entries);
    ADD_FAILURE() << "no failure";
  } catch (const System::Exception& e) {
    EXPECT_EQ(e.Message.Pos(u"T200000031"), 1) << Text(e.Message);  // the report step's text
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(hostDb.RowCount(C::TestReport), 0);
}

// --- items and results -----------------------------------------------------------------------------

class DBImportItems : public DBImportReports {
 protected:
  // Imports one test with the steps and returns the items as "FUNC_NAME|WS_DSCR".
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    const auto names = Column(C::TestReportItem, "FUNC_NAME");
    const auto captions = Column(C::TestReportItem, "WS_DSCR");
    // Both columns come from the same table in the same row order, so the index pairs the name
    // with its caption.
    for (std::size_t i = 0; i < names.size(); ++i) out.push_back(names[i] + "|" + captions[i]);
    return out;
  }
  std::vector<std::string> Results(const char* field) { return Column(C::TestRslt, field); }
  // A test without a serial number of its own: the question is answered.
  VARD::CMeasurementObject* NewTest(double time = kMay12) {
    // The answer is queued even if the test's steps later bring their own serial number; it is
    // then not needed.
    ui.testerInfo.push_back({true, u"S-9"});
    VARD::CMeasurementObject* test = Test(time);
    test->tester = "Meier";
    device->measurements.push_back(test);
    return test;
  }
  // Each value gets a tuple of its own. The value is returned so that a test can add limits,
  // precision, sign or verdict before the import.
  VARD::CImpValue* AddValue(VARD::CImpMeasurementStep* step, const char* name, const char* value,
                            const char* unit, int si) {
    auto* tuple = New<VARD::CImpTuple>();
    auto* v = New<VARD::CImpValue>();
    v->name = name;
    v->value = UnicodeString::FromUtf8(value);
    v->unit = unit;
    v->si = si;
    tuple->values.push_back(v);
    step->tuples.push_back(tuple);
    return v;
  }
};

TEST_F(DBImportItems, AVisualCheckStepWithAndWithoutDetailedChecks) {
  VARD::AddInLists().VisualChecks = [] { return VARD::CImpVisualCheckVec{{1, "Gehaeuse", "Gehaeuse ganz"}}; };
  for (int detailed : {0, 1}) {
    WriteSettings("detailed visual check=" + std::to_string(detailed) + "\n");
    VARD::CImpMeasurementStep* step = AddStep(NewTest(kMay12 + detailed), 0, 1);
    step->txt = "Sicht";
    // The states map to results and values: 1 gives result 3 and value 0, 0 gives result 2 and
    // value 1, and -1 gives result 1 without a value. The lower limit 1 thus separates good from
    // bad.
    step->visualChecks = {{1, "Stecker", ""}, {0, "Gehaeuse", ""}, {-1, "Leitung", ""}};
    Import();
  }
  // Off: the step's item with its verdict. On: the known check an item of its own, the others
  // results of the step's item.
  EXPECT_EQ(Items(), (std::vector<std::string>{"|Sicht", "|Sicht", "iR8 SICHT|Gehaeuse ganz"}));
  // The first row is from the run without details. In the second run the step's own verdict comes
  // first, then the two unknown checks, and the known Gehaeuse last because it belongs to a later
  // item.
  EXPECT_EQ(Results("DSCR"), (std::vector<std::string>{"<null>", "<null>", "Stecker", "Leitung", "Gehaeuse"}));
  EXPECT_EQ(Results("TEST_RSLT"), (std::vector<std::string>{"3", "3", "3", "1", "2"}));
  EXPECT_EQ(Results("RSLT_VALUE"), (std::vector<std::string>{"0.0", "0.0", "0.0", "<null>", "1.0"}));
  EXPECT_EQ(Results("VALUE_TYPE"), (std::vector<std::string>{"2", "2", "2", "2", "2"}));
  EXPECT_EQ(Results("LIMIT_MIN"), (std::vector<std::string>{"1.0", "1.0", "1.0", "1.0", "1.0"}));
}

TEST_F(DBImportItems, AFunctionStepCarriesItsVerdictAsText) {
  VARD::AddInLists().TextMap = [] { return VARD::CSTRMap{{"TS1200", "Funktion"}, {"TS1184", "Frei"}}; };
  VARD::CMeasurementObject* test = NewTest();
  // Verdict 0 is stored as 2, 1 as 3, and both 3 and 7 as 1; 3 still has a text, while 7 has none.
  // TS1200 puts its text before the step's in brackets, but TS1184 shows the step's text alone.
  struct Case {
    int passed;
    const char* function;
  } cases[] = {{0, "TS1200"}, {1, "TS1184"}, {3, "TS1200"}, {7, ""}};
  for (const Case& c : cases) AddStep(test, 2, c.passed, "S-1")->function = c.function;
  test->steps.back()->txt = "";
  Import();
  EXPECT_EQ(Items(), (std::vector<std::string>{"TS1200|Funktion (Schritt)", "TS1184|Schritt",
                                               "TS1200|Funktion (Schritt)", "|"}));
  EXPECT_EQ(Results("TEST_RSLT"), (std::vector<std::string>{"2", "3", "1", "1"}));
  EXPECT_EQ(Results("RSLT_STR_VALUE"), (std::vector<std::string>{"T300000038", "T300000039", "T300000037", "<null>"}));
  EXPECT_EQ(Results("VALUE_TYPE"), (std::vector<std::string>{"256", "256", "256", "256"}));
}

TEST_F(DBImportItems, PlacedValuesAloneAreWrittenAndInsulationGetsTheVoltageAsSecondResult) {
  VARD::CImpMeasurementStep* step = AddStep(NewTest(), 1, 0, "S-1");
  VARD::CStr_PARAMETER circuit;
  // The circuit decides where a value is placed: with it TS1162 finds its item, and TS1163 joins
  // that item as the second result.
  circuit.value_str = "TS1156";
  step->parameters.push_back(circuit);
  AddValue(step, "TS1162", "250000000", "O", -1);
  AddValue(step, "TS1163", "500", "V", 0);
  AddValue(step, "TS9999", "1", "V", 0);  // not placed: no item
  Import();
  EXPECT_EQ(Items(), (std::vector<std::string>{"|Schritt", "PLR8 0201009|T420000010"}));
  EXPECT_EQ(Results("DSCR"), (std::vector<std::string>{"<null>", "<null>", "T420000007"}));
  // The item's own unit rules here: 250000000 ohms are written as 250 with the prefix M. The
  // voltage keeps its 500 V and takes result 1, not the verdict of the insulation.
  EXPECT_EQ(Results("UNIT"), (std::vector<std::string>{"<null>", "M\\W", "V"}));
  EXPECT_EQ(Results("RSLT_VALUE"), (std::vector<std::string>{"<null>", "250.0", "500.0"}));
  EXPECT_EQ(Results("TEST_RSLT"), (std::vector<std::string>{"2", "2", "1"}));
}

TEST_F(DBImportItems, UnplacedValuesAreWrittenAsTheyCameWithUnitAndNumberOnOneScale) {
  VARD::AddInLists().TextMap = [] { return VARD::CSTRMap{{"RPE", "Schutzleiter"}, {"TS1136", "Strom"}, {"TS1201", "L1"}}; };
  VARD::CImpMeasurementStep* step = AddStep(NewTest(), 1, 0, "S-1");
  VARD::CStr_PARAMETER line;
  line.txt = "TS1101";
  line.value_str = "TS1201";
  step->parameters.push_back(line);
  VARD::CImpValue* rpe = AddValue(step, "RPE", "0.25", "O", -3);
  // The limit is scaled like the value: with si -3 the 0.25 becomes 250 and the 0.3 becomes 300,
  // both in thousandths of an ohm. Scaling just one would make the comparison meaningless.
  rpe->limits.push_back({"", "", u"0.3", 4});
  rpe->precision = 3;
  rpe->passed = 1;
  AddValue(step, "U", "230", "V", 0);
  AddValue(step, "I", "0.002", "A", -1)->rsign = 1;  // no si: no prefix and no scaling
  AddValue(step, "TS1136", "5", "A", 0);
  Import();
  // The text is followed by a blank and the addition. RPE takes no line, so its blank remains,
  // while TS1136 gets L1; names without a text in the map have an empty caption.
  EXPECT_EQ(Items(), (std::vector<std::string>{"|Schritt", "RPE|Schutzleiter ", "U|", "I|", "TS1136|Strom L1"}));
  EXPECT_EQ(Results("UNIT"), (std::vector<std::string>{"<null>", "m\\W", "V", "A", "A"}));
  EXPECT_EQ(Results("RSLT_VALUE"), (std::vector<std::string>{"<null>", "250.0", "230.0", "0.002", "5.0"}));
  EXPECT_EQ(Results("LIMIT_MAX"), (std::vector<std::string>{"<null>", "300.0", "<null>", "<null>", "<null>"}));
  EXPECT_EQ(Results("RSLT_DIGITS"), (std::vector<std::string>{"<null>", "3", "2", "2", "2"}));
  EXPECT_EQ(Results("RSLT_PREFIX"), (std::vector<std::string>{"<null>", "", "", ">", ""}));
  EXPECT_EQ(Results("TEST_RSLT"), (std::vector<std::string>{"2", "3", "2", "2", "2"}));
}

}  // namespace
}  // namespace DBImportTest
