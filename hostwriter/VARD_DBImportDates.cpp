// Test dates and due dates: a report's next test date, the device's first,
// previous and latest reports with its safety-test dates and status, and the
// due date of the run's task kind.
#include <cmath>

#include "AW_RoCursor.h"
#include "U_VARD_DLG_TaskKind.h"
#include "VARD_DBImportSteps.h"

namespace VARD {

namespace {

constexpr std::int32_t kId = 0;
constexpr std::int32_t kReportDevice = 1;
constexpr int kHazardClasses = 8;

// An interval of a record with interval pairs per hazard class.
struct CInterval {
  std::int32_t count = 0;
  std::int32_t unit = -1;  // 1 years, 2 months, 3 weeks, 4 days; -1 none
};

// The pair at the hazard class, or the next lower class that has one. A
// class outside 0 to 7 has none (there are eight pairs only).
template <class R>
CInterval IntervalOf(R& record, std::int32_t hazardClass) {
  CInterval i;
  if (hazardClass < 0 || hazardClass >= kHazardClasses) return i;
  for (std::int32_t h = hazardClass;; --h) {
    i.count = record.GetInterval(h);
    i.unit = record.GetIntervalUnit(h);
    if (i.unit != -1 || h == 0) return i;
  }
}

// The date moved by the interval; 0 for a unit outside 1 to 4.
System::TDateTime Apply(const CInterval& i, System::TDateTime date) {
  switch (i.unit) {
    case 1: return System::Sysutils::IncMonth(date, 12 * i.count);
    case 2: return System::Sysutils::IncMonth(date, i.count);
    case 3: return date + 7.0 * i.count;
    case 4: return date + 1.0 * i.count;
    default: return 0;
  }
}

// Device STATUS, and due-date and standard-test status, from FINAL_RSLT.
std::int64_t DeviceStatus(std::int64_t finalResult) { return finalResult == 0 || finalResult == 2 ? 3 : 4; }
std::int32_t DueStatus(std::int64_t finalResult) {
  switch (finalResult) {
    case 1: return 5;
    case 3: return 4;
    default: return 3;
  }
}

// The first task of the type's task list whose task kind has the id.
ZQRO::AwCDeviceTask* TaskOfKind(ZQRO::AwCDevType* type, std::int64_t taskKindId) {
  ZQRO::AwCDeviceTaskList* list = type ? type->GetTaskList() : nullptr;
  if (!list) return nullptr;
  const std::int32_t count = list->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    ZQRO::AwCDeviceTaskListItem* item = list->GetItem(i);
    ZQRO::AwCDeviceTask* task = item ? item->GetTask() : nullptr;
    ZQRO::AwCDeviceTaskKind* kind = task ? task->GetTaskKind() : nullptr;
    if (kind && kind->GetId() == taskKindId) return task;
  }
  return nullptr;
}

}  // namespace

ZQRO::AwCDevice* CDBImport::DeviceRecord(std::int64_t id) {
  if (inRun_ && entryDevice_ && entryDeviceId_ == id) return entryDevice_;
  auto* device = Load<ZQRO::AwCDevice>(db_, HostClass::Device, AW::CRoKey(id), Fields({kId}));
  if (device) SetEntryDevice(id, device);
  return device;
}

void CDBImport::SetEntryDevice(std::int64_t id, ZQRO::AwCDevice* device) {
  if (!inRun_) return;
  // What the reports gave the record it held before is saved first.
  if (entryDevice_ != device) SaveEntryDeviceNow();
  entryDeviceId_ = id;
  entryDevice_ = device;
}

void CDBImport::SaveEntryDevice(ZQRO::AwCDevice& device) {
  if (inRun_ && &device == entryDevice_)
    entryDeviceUnsaved_ = true;
  else
    AW::SaveOrRaise(device);
}

void CDBImport::SaveEntryDeviceNow() {
  if (!entryDeviceUnsaved_ || !entryDevice_) return;
  entryDeviceUnsaved_ = false;
  // A device whose dates cannot be saved fails the run as its report would:
  // its dates would miss the report.
  try {
    AW::SaveOrRaise(*entryDevice_);
  } catch (const System::Exception& e) {
    throw System::Exception(WithReason(GetIDSText(49), e.Message));
  }
}

template <class T>
T* CDBImport::RunRecord(std::map<std::int64_t, T*>& known, std::int32_t classNo, std::int64_t id) {
  if (inRun_)
    if (const auto it = known.find(id); it != known.end()) return it->second;
  return KeepForRun(known, id, Load<T>(db_, classNo, AW::CRoKey(id), Fields({kId})));
}

template ZQRO::AwCLocation* CDBImport::RunRecord(std::map<std::int64_t, ZQRO::AwCLocation*>&, std::int32_t,
                                                std::int64_t);
template ZQRO::AwCCustomer* CDBImport::RunRecord(std::map<std::int64_t, ZQRO::AwCCustomer*>&, std::int32_t,
                                                std::int64_t);

ZQRO::AwCDevType* CDBImport::TypeRecord(std::int64_t id) {
  return RunRecord(runRecords_.types, HostClass::DevType, id);
}

ZQRO::AwCTestReport* CDBImport::ReportRecord(std::int64_t id) {
  return RunRecord(runRecords_.reports, HostClass::TestReport, id);
}

void CDBImport::ReleaseRunRecords() {
  entryDeviceId_ = 0;
  entryDevice_ = nullptr;
  runRecords_ = CRunRecords();
  runNames_.devices.clear();
  runNames_.costCentres.clear();
  runNames_.departments.clear();
  db_.ClearCaches();
}

void CDBImport::ForgetRunRecords() {
  entryDeviceId_ = 0;
  entryDevice_ = nullptr;
  entryDeviceUnsaved_ = false;
  runRecords_ = CRunRecords();
  runNames_ = CRunNames();
}

System::TDateTime CDBImport::AddMonths(std::int32_t months, System::TDateTime date) {
  System::Word year = 0, month = 0, day = 0;
  System::Sysutils::DecodeDate(date, year, month, day);
  const int t = months + month;
  const int r = t % 12;
  int y = year + t / 12;
  int m = r;
  if (r == 0) {
    y -= 1;
    m = 12;
  }
  for (int d = day;; --d) {
    System::TDateTime result = 0;
    if (System::Sysutils::TryEncodeDate(y, m, d, result)) return result;
    if (d <= 1) return System::Sysutils::EncodeDate(y, m, 0);
  }
}

void CDBImport::SetNextTestDate(ZQRO::AwCTestReport& report, bool passed, std::int64_t taskKindId,
                                System::TDateTime date) {
  report.SetTestDate(date);
  ZQRO::AwCDevice* device = passed ? DeviceRecord(report.GetDevId()) : nullptr;
  if (!passed) {
    report.SetNextTestDate(date);
  } else if (device) {
    ZQRO::AwCDevType* type = inRun_ ? TypeRecord(device->GetTypeId()) : device->GetDevType();
    const std::int32_t hazardClass = device->GetHazardClass();
    if (taskKindId == TDLG_TaskKind::kStandard) {
      if (type) {
        const System::TDateTime next = Apply(IntervalOf(*type, hazardClass), date);
        report.SetNextTestDate(std::trunc(next) != 0 ? next : AddMonths(type->GetTestInterval(), date));
      }
    } else if (type) {
      System::TDateTime next = AddMonths(type->GetTestInterval(), date);
      // A type whose task list is missing or empty has no task list.
      ZQRO::AwCDeviceTaskList* tasks = type->GetTaskList();
      bool write = tasks && tasks->GetCount() > 0;
      if (ZQRO::AwCDeviceTask* task = TaskOfKind(type, taskKindId)) {
        report.SetTaskId(task->GetId());
        report.SetTestSpecName(task->GetDsgn());
        if (task->GetAutoUpdate() != 0) {
          const CInterval i = IntervalOf(*task, hazardClass);
          if (i.unit == -1)
            next = date;
          else if (i.unit >= 1 && i.unit <= 4)
            next = Apply(i, date);
        } else {
          write = false;
        }
      }
      if (write) report.SetNextTestDate(next);
    }
  }
  AW::SaveOrRaise(report);
}

namespace {

// One report in the cursor's order: the earliest test date is the first; a
// test date as late as the latest or later makes it the latest (ties go to
// the report delivered later).
void TakeReport(CDBImport::CDeviceReports& r, const CDBImport::CReportDate& current) {
  if (!r.datesKnown) {
    r.first = r.previous = r.latest = current;
    r.datesKnown = true;
    return;
  }
  if (r.first.testDate > current.testDate) r.first = current;
  if (r.latest.testDate <= current.testDate) {
    r.previous = r.latest;
    r.latest = current;
  } else if (r.previous.testDate < current.testDate) {
    r.previous = current;
  }
}

}  // namespace

void CDBImport::UpdateDeviceTestDates(std::int64_t deviceId) {
  auto* device = DeviceRecord(deviceId);
  if (!device) return;
  // One pass over the device's reports (delivered by id), keeping ids and dates only.
  CDeviceReports reports;
  AW::CRoCursor cursor(db_, HostClass::TestReport);
  if (cursor.Open4(AW::CRoKey(deviceId), Fields({kReportDevice}), Fields({kId}))) {
    for (; !cursor.isEof(); cursor.Next()) {
      SetCursor(kSqlWaitCursor);
      if (auto* r = dynamic_cast<ZQRO::AwCTestReport*>(cursor.getCurRecord()))
        TakeReport(reports, {r->GetReportId(), r->GetTestDate()});
    }
  }
  cursor.Close();
  SetCursor(Controls::crDefault);
  if (!reports.datesKnown) return;
  if (CDeviceReports* known = RunReports(deviceId)) {
    known->datesKnown = known->allKnown = true;
    known->first = reports.first;
    known->previous = reports.previous;
    known->latest = reports.latest;
  }
  WriteDeviceTestDates(*device, reports);
}

void CDBImport::UpdateDeviceTestDates(std::int64_t deviceId, const CReportDate& added) {
  CDeviceReports* known = RunReports(deviceId);
  if (!known || !known->allKnown) return UpdateDeviceTestDates(deviceId);
  auto* device = DeviceRecord(deviceId);
  if (!device) return;
  // The new report has the highest id: the cursor would deliver it last.
  TakeReport(*known, added);
  WriteDeviceTestDates(*device, *known);
}

void CDBImport::WriteDeviceTestDates(ZQRO::AwCDevice& device, const CDeviceReports& reports) {
  auto report = [&](const CReportDate& r) { return ReportRecord(r.id); };
  device.SetFirstTestReport(report(reports.first));
  device.SetPreviousTestReport(report(reports.previous));
  ZQRO::AwCTestReport* newest = report(reports.latest);
  device.SetLatestTestReport(newest);
  if (newest) {
    device.SetLastSafetyTest(newest->GetTestDate());
    device.SetNextSafetyTest(newest->GetNextTestDate());
    device.SetStatus(DeviceStatus(newest->GetFinalRslt()));
  }
  SaveEntryDevice(device);
}

void CDBImport::WriteDueDate(ZQRO::AwCDevice& device, ZQRO::AwCTestReport& report,
                             std::int64_t taskKindId) {
  const std::int64_t finalResult = report.GetFinalRslt();
  // The fields follow the device's latest test by date: a report older than
  // the test they hold already (tests need not come in date order) leaves them.
  const System::TDateTime testDate = report.GetTestDate();
  auto olderThan = [&](AW::ARoObject& record, const char16_t* field) {
    return testDate < record.GetDateTime(record.GetFieldNo(field));
  };
  if (taskKindId == TDLG_TaskKind::kStandard) {
    if (olderThan(device, u"F_LAST_STANDARD_TEST")) return;
    device.SetStatusOfStandardTest(DueStatus(finalResult));
    device.SetLastStandardTest(report.GetTestDate());
    device.SetNextStandardTest(report.GetNextTestDate());
    SaveEntryDevice(device);
    return;
  }
  ZQRO::AwCDeviceDueDates* dueDates = device.GetDueDates();
  if (!dueDates) return;
  auto fill = [&](ZQRO::AwCDeviceDueDate& due, const char16_t* userStatus) {
    due.SetUserStatus(userStatus);
    due.SetStatus(DueStatus(finalResult));
    due.SetLastDate(report.GetTestDate());
    due.SetDate(report.GetNextTestDate());
  };
  const std::int32_t count = dueDates->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    ZQRO::AwCDeviceDueDate* due = dueDates->GetItem(i);
    if (!due || due->GetTaskKindId() != taskKindId) continue;
    if (!olderThan(*due, u"F_LAST_DATE")) {
      fill(*due, u"A");
      AW::SaveOrRaise(*due);
    }
    report.SetDueDateId(due->GetId());
    AW::SaveOrRaise(report);
    return;
  }
  ZQRO::AwCDeviceTask* task = TaskOfKind(device.GetDevType(), taskKindId);
  auto* due = Create<ZQRO::AwCDeviceDueDate>(db_, HostClass::DeviceDueDate);
  if (!due) return;
  due->SetDevice(&device);
  fill(*due, u"I");
  if (task) due->SetTaskId(task->GetId());
  due->SetTaskKindId(taskKindId);
  AW::SaveOrRaise(*due);
  dueDates->AddItem(due);
  report.SetDueDateId(due->GetId());
  AW::SaveOrRaise(report);
}

}  // namespace VARD
