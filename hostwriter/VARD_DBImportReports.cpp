// Test reports of the imported devices: one host report per imported test,
// with its items and results, its test equipment, memo and signature; then
// its dates, the device's dates and the due date.
#include <map>
#include <string>

#include "AWU_IniFile.h"
#include "AW_AddIn.h"
#include "AW_UserRights.h"
#include "Dialogs.h"
#include "VARD_AddIn.h"
#include "VARD_DBImportSteps.h"

namespace VARD {

namespace {

constexpr std::int32_t kId = 0;
// The host offers this many test-equipment slots per report.
constexpr int kEquipmentSlots = 8;
// Goes into the type field of each filled equipment slot, whichever serial number the slot gets.
constexpr const char16_t* kEquipmentType = u"VARDOLIN R8";

// A tester text that names nobody.
bool NoTester(const AnsiString& tester) { return tester.IsEmpty() || tester == "not defined"; }
// A serial-number text that gives none.
bool NoSerial(const AnsiString& serial) { return serial.IsEmpty() || serial == "ndef"; }

void Warn(const UnicodeString& text) {
  Dialogs::MessageDlg(text, Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
}

}  // namespace

// Without a progress object the call does nothing, so the import steps can switch the cursor
// without asking whether one is there.
void CDBImport::SetCursor(Controls::TCursor cursor) {
  if (progress_) progress_->SetCursor(cursor);
}

// Tests are written one by one in the order of the group. A test that is refused returns normally
// and the loop goes on with the next one; an exception leaves the loop, and the tests after it are
// not tried.
void CDBImport::ImportGroupTests(CStr_GROUP& group, std::int64_t taskKindId, std::int64_t deviceId) {
  for (CMeasurementObject* test : group.measurements) {
    if (!test) continue;
    SetCursor(kSqlWaitCursor);
    ImportTestReport(*test, taskKindId, deviceId);
    SetCursor(Controls::crDefault);
  }
}

// Tells whether the device already has a report with exactly this time stamp; a stamp one second
// off is a different test. In a run the stamps are read once and later calls answer from the kept
// set. A missing device record or report set gives false and leaves the set unmarked, so the next
// call tries to read again.
bool CDBImport::HasTestOfDate(System::TDateTime date, std::int64_t deviceId) {
  CDeviceReports* known = RunReports(deviceId);
  if (known && known->stampsKnown) return known->stamps.Has(date);
  auto* device = DeviceRecord(deviceId);
  if (!device) return false;
  ZQRO::AwCTestReportSet* reports = device->GetTestReports();
  if (!reports) return false;
  // In a run all stamps are kept for the device's next tests.
  bool found = false;
  const std::int32_t count = reports->GetCount();
  // With five reports and a hit at index 1, the loop stops there outside a run; in a run it goes
  // on to index 4, because the kept set has to be complete.
  for (std::int32_t i = 0; i < count && (known || !found); ++i) {
    ZQRO::AwCTestReport* report = reports->GetItem(i);
    if (!report) continue;
    const double stamp = report->GetEdblTimestamp1();
    found = found || stamp == date;
    if (known) known->stamps.Add(stamp);
  }
  // Set after the loop has ended, since a set marked as known is trusted without another look at
  // the reports.
  if (known) known->stampsKnown = true;
  return found;
}

// Marks the report as signed when the setting is on and the user's signature name equals the
// tester name, ignoring case. The minimum of two characters keeps an empty signature from matching
// an empty tester name. In the other cases the report's flag is left as it is.
void CDBImport::SetElectronicSignature(ZQRO::AwCTestReport& report, const UnicodeString& testerName) {
  AW::CUserInfo info;
  AW::CUserRights rights(0, 1);
  rights.GetUserInfo(&info);
  const UnicodeString& signature = info.SignatureName();
  if (settings_.ElectronicSigned && signature.Length() >= 2 && System::Sysutils::SameText(signature, testerName))
    report.SetElectronicSigned(true);
}

// The dialog is built at the first question and reused for later ones. Answers come back through
// the two reference parameters; on false the user has already seen the warning, so callers just
// record the test as not written.
bool CDBImport::AskTester(UnicodeString& name, UnicodeString& serial, int mode, bool mayEdit) {
  if (!testerDialog_) testerDialog_ = std::make_unique<TDLG_TesterInfo>();
  if (testerDialog_->Execute(name, mode, mayEdit, serial)) return true;
  Warn(GetIDSText(44));
  return false;
}

// The entry keeps the address of the test, so the test must outlive any use of that pointer. A
// time of 0 still counts as dated if the test carries the dated flag.
void CDBImport::NotWritten(const CMeasurementObject& test, CTestNotWritten::EReason reason) {
  notWritten_.push_back({&test, entryDeviceNo_, test.time, reason, test.dated || test.time != 0});
}

// Lists at most kNoteLines tests, but the heading and ListNote get the full count, so the reader
// learns of tests beyond the list. With nothing refused the note is empty.
UnicodeString CDBImport::NotWrittenNote() const {
  if (notWritten_.empty()) return UnicodeString();
  const std::size_t n = notWritten_.size();
  std::vector<UnicodeString> lines;
  for (std::size_t i = 0; i < n && i < kNoteLines; ++i) {
    const CTestNotWritten& t = notWritten_[i];
    const char16_t* why = u"";
    switch (t.reason) {
      case CTestNotWritten::NoSteps: why = u"Die Prüfung enthält keinen Prüfschritt."; break;
      case CTestNotWritten::SameTimeStored:
        why = u"Der Prüfling hat bereits einen Prüfbericht dieses Zeitpunkts.";
        break;
      case CTestNotWritten::SameTimeInRun:
        why = u"Eine andere Prüfung dieses Imports hat denselben Zeitpunkt.";
        break;
      case CTestNotWritten::NoTester: why = u"Der Prüfer wurde nicht angegeben."; break;
      case CTestNotWritten::NoTestEquipment: why = u"Das Prüfgerät wurde nicht angegeben."; break;
      case CTestNotWritten::NoDate: why = u"Ein Prüfbericht braucht ein Prüfdatum."; break;
      case CTestNotWritten::ZeroDate:
        why = u"Dieses Prüfdatum steht in der Datenbank für „kein Datum“ und kann dort nicht gespeichert werden.";
        break;
    }
    lines.push_back((t.deviceNo.IsEmpty() ? UnicodeString(u"Prüfling ohne Inventar-Nr.") : t.deviceNo) + u", " +
                    (t.dated ? System::Sysutils::DateTimeToStr(t.time) : UnicodeString(u"ohne Prüfdatum")) +
                    u": " + why);
  }
  return ListNote(System::Sysutils::IntToStr(static_cast<int>(n)) +
                      (n == 1 ? u" Prüfung wurde nicht importiert:" : u" Prüfungen wurden nicht importiert:"),
                  lines, n);
}

// Ends in one of three ways: the test is recorded as not written, an exception ends the run, or
// the report is saved and entered in the run's records. The checks that need no new record come
// first.
void CDBImport::ImportTestReport(CMeasurementObject& test, std::int64_t taskKindId, std::int64_t deviceId) {
  if (test.steps.empty()) return NotWritten(test, CTestNotWritten::NoSteps);
  if (test.time == 0) return NotWritten(test, test.dated ? CTestNotWritten::ZeroDate : CTestNotWritten::NoDate);
  // Without a device record the report would belong to nothing: the run
  // cannot be complete, so it ends (and rolls back).
  if (deviceId <= 0)
    throw System::Exception(WithReason(GetIDSText(49), u"Der Prüfling hat keinen Datensatz in der Datenbank."));
  try {
    if (HasTestOfDate(test.time, deviceId)) {
      const CDeviceReports* known = RunReports(deviceId);
      // If two tests of one device share a time, the first is written and entered in the written
      // set, so the second is refused as SameTimeInRun. A stamp that was there before the run is
      // missing from that set and gives SameTimeStored.
      return NotWritten(test, known && known->written.Has(test.time) ? CTestNotWritten::SameTimeInRun
                                                                         : CTestNotWritten::SameTimeStored);
    }
  } catch (const System::Exception& e) {
    throw System::Exception(WithReason(GetIDSText(46), e.Message));
  }
  const bool mayEdit = AW::CUserRights(0, 1).HasPrivilege(u"GLOBAL", u"TESTING", 5, -1);

  UnicodeString testerName = testerName_;
  // The test's own tester wins, then the name kept from before, then the dialog. An answer is kept
  // in testerName_, so further tests without a tester do not ask again.
  if (NoTester(test.tester) && testerName_.IsEmpty()) {
    UnicodeString name, unused;
    if (!AskTester(name, unused, TDLG_TesterInfo::TesterName, mayEdit))
      return NotWritten(test, CTestNotWritten::NoTester);
    testerName = testerName_ = name;
  } else if (!NoTester(test.tester)) {
    testerName = UnicodeString(test.tester);
  }

  try {
    ZQRO::AwCTestReport* report = Create<ZQRO::AwCTestReport>(db_, HostClass::TestReport);
    if (!report) throw System::Exception(u"Die Datenbank legt keinen Prüfbericht an.");
    {  // the report's fields, items, test equipment and memo
      report->SetDevId(deviceId);
      report->SetReportNo(db_.GenTestReportNo(deviceId));
      report->SetTeManufacturer(0, TheAddIn().GetCompanyName());
      report->SetTesterName(testerName);
      // This is the stamp that HasTestOfDate compares, so it has to be the unchanged time of the
      // test.
      report->SetEdblTimestamp1(test.time);
      report->SetTestKind(UnicodeString(test.sequence_name));
      report->SetProtected(defaultReportProtection_);
      if (serviceProviderActive_) {
        report->SetServiceProviderName(serviceProviderName_);
        report->SetServiceProviderNo(serviceProviderNo_);
        report->SetServiceProviderStreet(serviceProviderStreet_);
        report->SetServiceProviderZipCode(serviceProviderZipCode_);
        report->SetServiceProviderCity(serviceProviderCity_);
      }
      SetElectronicSignature(*report, testerName);
      if (test.passed == 1) report->SetNextTestDate(test.time);
      // A passed value of 0 is stored as 0, 1 as 3, and any other value as 1.
      report->SetFinalRslt(test.passed == 0 ? 0 : test.passed == 1 ? 3 : 1);

      // Steps of type 0 get a pass of their own, ahead of types 1 and 2: steps of types 1, 0, 2
      // are imported as 0, 1, 2.
      for (CImpMeasurementStep* step : test.steps)
        if (step && step->measurement_type == 0) ImportReportItem(*step, *report);

      // The test equipment, ordered byte by byte, each number once.
      std::map<std::string, AnsiString> serials;
      // emplace leaves an existing key alone, so a repeated number adds nothing. The order is that
      // of text, which puts "10" before "9".
      auto add = [&](const AnsiString& serial) { serials.emplace(std::string(serial.view()), serial); };
      UnicodeString localSerial;
      AnsiString memo;
      for (CImpMeasurementStep* step : test.steps) {
        if (!step) continue;
        SetCursor(kSqlWaitCursor);
        if (step->measurement_type == 1 || step->measurement_type == 2) ImportReportItem(*step, *report);
        // Type 1 steps need test equipment even without tuples; the others need it once they have
        // tuples. A number given by the step goes before the kept one, and the user is asked when
        // both are missing.
        if (!step->tuples.empty() || step->measurement_type == 1) {
          const bool own = !NoSerial(step->equipment_no);
          if (localSerial.IsEmpty() && !testEquipmentSerial_.IsEmpty()) localSerial = testEquipmentSerial_;
          if (own) {
            add(step->equipment_no);
          } else if (!localSerial.IsEmpty()) {
            add(AnsiString(localSerial));
          } else {
            UnicodeString unused, serial;
            // Leaves before the call that saves the report. The wait cursor is still on here;
            // ImportGroupTests resets it.
            if (!AskTester(unused, serial, TDLG_TesterInfo::SerialNumber, mayEdit))
              return NotWritten(test, CTestNotWritten::NoTestEquipment);
            // Kept for the later steps of this report and for later reports, so one answer serves
            // them all.
            localSerial = testEquipmentSerial_ = serial;
            add(AnsiString(serial));
          }
        }
        if (!step->comment.IsEmpty()) memo += step->comment + "\n";
      }
      SetCursor(Controls::crDefault);
      report->SetMemo(memo);

      // Reached when no step called for equipment. The report then takes the kept number, for
      // import kind 2 the number in testerInfo_, and at last the user's answer.
      if (serials.empty()) {
        UnicodeString serial = !localSerial.IsEmpty() ? localSerial : testEquipmentSerial_;
        if (serial.IsEmpty() && importKind_ == 2 && !testerInfo_.SerialNo.IsEmpty())
          serial = testerInfo_.SerialNo;
        if (serial.IsEmpty()) {
          UnicodeString unused;
          if (!AskTester(unused, serial, TDLG_TesterInfo::SerialNumber, mayEdit))
            return NotWritten(test, CTestNotWritten::NoTestEquipment);
        }
        if (!serial.IsEmpty()) {
          add(AnsiString(serial));
          testEquipmentSerial_ = serial;
        }
      }

      int slot = 0;
      UnicodeString dropped;
      for (const auto& [key, serial] : serials) {
        // With ten numbers, slots 0 to 7 take the first eight in text order and the last two are
        // named in the warning. The report is still written.
        if (slot == kEquipmentSlots) {
          dropped += (dropped.IsEmpty() ? u"" : u", ") + UnicodeString(serial);
          continue;
        }
        report->SetTeType(slot, kEquipmentType);
        report->SetTeSerialNo(slot, UnicodeString(serial));
        // The calibration dates belong to one instrument, so they go to the slot with its serial
        // number and to no other.
        if (importKind_ == 2 && !testerInfo_.SerialNo.IsEmpty() &&
            testerInfo_.SerialNo == UnicodeString(serial)) {
          report->SetTeNextCalibration(slot, testerInfo_.NextCalibration);
          report->SetTeLastCalibration(slot, testerInfo_.LastCalibration);
        }
        ++slot;
      }
      if (!dropped.IsEmpty())
        Warn(UnicodeString(u"Der Prüfbericht nimmt höchstens 8 Prüfmittel auf; nicht eingetragen: ") + dropped);

      // Saves the report; one that is not saved whole ends the run: the
      // device's dates would miss it.
      SetNextTestDate(*report, test.passed == 0, taskKindId, test.time);
    }
    const std::int64_t reportId = report->GetReportId();
    if (reportId == 0) throw System::Exception(u"Der gespeicherte Prüfbericht hat keine Nummer.");
    if (CDeviceReports* known = RunReports(deviceId)) {
      // A set that was not read completely is left alone; HasTestOfDate fills it from the device's
      // reports. The written set is kept in either case, as it decides which reason a duplicate
      // gets.
      if (known->stampsKnown) known->stamps.Add(test.time);
      known->written.Add(test.time);
    }
    KeepForRun(runRecords_.reports, reportId, report);
    UpdateDeviceTestDates(report->GetDevId(), {reportId, report->GetTestDate()});
    auto* device = DeviceRecord(deviceId);
    auto* saved = device ? ReportRecord(reportId) : nullptr;
    // The due date needs both the device and the saved report; if either record is not found, this
    // step is left out.
    if (device && saved) WriteDueDate(*device, *saved, taskKindId);
  } catch (const System::Exception& e) {
    throw System::Exception(WithReason(GetIDSText(49), e.Message));
  }
}

}  // namespace VARD
