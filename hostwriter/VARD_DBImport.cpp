#include "VARD_DBImport.h"

#include "U_VARD_DLG_TaskKind.h"
#include "UiDriver.h"
#include "VARD_DBImportSteps.h"
#include "VARD_HostInfo.h"
#include "VARD_DeviceClasses.h"
#include "VARD_EntryNames.h"
#include "addin/AddInVersion.h"

namespace VARD {

CAddInLists& AddInLists() {
  static CAddInLists lists;
  return lists;
}

UnicodeString WithReason(const UnicodeString& text, const UnicodeString& reason) {
  if (text.IsEmpty() || reason.IsEmpty() || text[text.Length()] == u'\n') return text + reason;
  return text + u"\n" + reason;
}

void RaiseStepError(int textPosition, const UnicodeString& message) {
  throw System::Exception(UnicodeString(u"AddIn-Version: ") + UnicodeString(VARD_ADDIN_VERSION) +
                          u"\n\n" + WithReason(GetIDSText(textPosition), message));
}

CDBImport::CDBImport(std::int32_t importKind) : db_(0), importKind_(importKind) {}

CDBImport::~CDBImport() = default;

void CDBImport::SetTesterInfo(AW::CTesterInfo info) { testerInfo_ = std::move(info); }

namespace {

// The first dated test of a list, as the run-time's date-and-time text.
template <class List>
bool DateOfFirstTest(const List& tests, AnsiString& number) {
  for (const CMeasurementObject* test : tests)
    if (test && test->time != 0) {
      number = AnsiString(System::Sysutils::DateTimeToStr(test->time));
      return true;
    }
  return false;
}

// Shows what failed after the commit; the import itself stands.
void WarnAfterCommit(const UnicodeString& message) {
  Platform::MessageBox(message, u"Warnung", Platform::MB_OK | Platform::MB_ICONWARNING);
}

}  // namespace

void CDBImport::FillMissingDeviceNumbers(CImportDevVec& entries) {
  for (CImportDev& entry : entries) {
    CStr_TESTEDDEVICE* device = entry.TestedDevice;
    if (!device || !device->id.IsEmpty()) continue;
    AnsiString number;
    bool found = false;
    for (const CStr_GROUP* group : device->groups)
      if (group && DateOfFirstTest(group->measurements, number)) {
        found = true;
        break;
      }
    if (!found) found = DateOfFirstTest(device->measurements, number);
    if (found) device->id = number;
  }
}

bool CDBImport::ImportDevices(CImportDevVec& entries, CIniFile& settings) {
  notWritten_.clear();
  merged_.clear();
  renumbered_.clear();
  renamed_.clear();
  renamedTypes_.clear();
  // What a run that does not commit wrote is gone again: its entries reached
  // no host record.
  const CMergeMemory mergesBefore = mergeMemory_;
  FillMissingDeviceNumbers(entries);
  std::int64_t taskKindId = TDLG_TaskKind::kStandard;
  const bool useImportTable = settings.UseImportTable;
  db_.ClearCaches();
  // Whatever leaves the run before the commit (an exception, a save the host
  // refused, a cancel, an assertion) rolls all of it back.
  AW::CRoTransaction transaction(db_);
  if (settings.UseTaskKinds && HostOffersTaskKinds()) {
    TDLG_TaskKind dialog;
    if (!dialog.Execute(taskKindId, settings)) return false;
  }
  if (!progress_) progress_ = std::make_unique<TDLG_PROGBAR>(nullptr);
  // What the run learns of the devices' reports holds for this run only.
  struct CRunScope {
    CDBImport& w;
    explicit CRunScope(CDBImport& writer) : w(writer) {
      w.runReports_.clear();
      w.ForgetRunRecords();
      w.inRun_ = true;
    }
    ~CRunScope() {
      w.inRun_ = false;
      w.runReports_.clear();
      w.ForgetRunRecords();
    }
  } runScope(*this);
  try {
    testerName_ = UnicodeString();
    testEquipmentSerial_ = UnicodeString();
    textMap_ = AddInLists().TextMap ? AddInLists().TextMap() : CSTRMap();
    visualChecks_ = AddInLists().VisualChecks ? AddInLists().VisualChecks() : CImpVisualCheckVec();
    ReadRunFiles();
    noCustomerAsked_ = false;

    progress_->BeginDatabaseWrite(static_cast<int>(entries.size()));
    progress_->Start();
    progress_->Step();
    int i = 0;
    for (CImportDev& entry : entries) {
      progress_->StepByCount(i++);
      WriteEntry(entry, taskKindId, useImportTable);
      if (i % kEntriesPerRelease == 0) ReleaseRunRecords();
    }
    progress_->Finish();
  } catch (const System::Exception& e) {
    progress_->Finish();
    ForgetRun(mergesBefore);  // the rollback leaves nothing of the run
    throw System::Exception(e.Message);
  } catch (...) {
    progress_->Finish();
    ForgetRun(mergesBefore);
    throw;
  }
  try {
    CommitAndRefresh(transaction);
  } catch (...) {
    ForgetRun(mergesBefore);
    throw;
  }
  try {
    db_.ClearCaches();
  } catch (const System::Exception& e) {
    WarnAfterCommit(e.Message);
  }
  return true;
}

void CDBImport::ReleaseLookedUpRecords() {
  if (!inRun_) db_.ClearCaches();
}

void CDBImport::ForgetRun(const CMergeMemory& before) {
  notWritten_.clear();
  merged_.clear();
  renumbered_.clear();
  renamed_.clear();
  renamedTypes_.clear();
  mergeMemory_ = before;
}

void CDBImport::WriteEntry(CImportDev& entry, std::int64_t taskKindId, bool useImportTable) {
  // The device record is the one this entry's device step finds or makes, or
  // is loaded anew: an earlier entry's device step may have written the same
  // device through another object.
  entryDeviceId_ = 0;
  entryDevice_ = nullptr;
  CStr_TESTEDDEVICE& device = *entry.TestedDevice;
  entryDeviceNo_ = device.AsRead(u"id", device.id);
  // The steps tell of the host records this entry reaches that do not tell
  // it apart; a host device the record editor assigned is the user's choice.
  struct CEntryScope {
    CDBImport& w;
    CEntryScope(CDBImport& writer, const CImportDev& e, bool useImportTable) : w(writer) {
      w.entry_ = &e;
      w.entryDeviceAssigned_ = useImportTable && e.TestedDevice->assignedDeviceKey != 0;
      w.entryLocationAssigned_ = useImportTable && e.TestedDevice->assignedLocationKey != 0;
      w.entryTypeAssigned_ = useImportTable && e.TestedDevice->assignedDevTypeKey != 0;
    }
    ~CEntryScope() { w.entry_ = nullptr; }
  } entryScope(*this, entry, useImportTable);

  std::int64_t customerId = -1;
  if (useImportTable && entry.Customer && entry.Customer->assignedCustomerKey != 0)
    customerId = entry.Customer->assignedCustomerKey;
  else
    customerId = ImportCustomer(entry.Customer);
  entryCustomerId_ = customerId;

  std::int64_t locationId = -1;
  if (useImportTable && device.assignedLocationKey != 0) {
    locationId = device.assignedLocationKey;
  } else {
    CLocation location;
    if (entry.Property) location.Property = entry.Property->txt;
    if (entry.Building) location.Building = entry.Building->txt;
    if (entry.Plane) location.Floor = entry.Plane->txt;
    if (entry.Room) location.Room = entry.Room->txt;
    locationId = ImportLocation(customerId, location);
  }

  std::int64_t devTypeId = -1;
  if (useImportTable && device.assignedDevTypeKey != 0) {
    devTypeId = device.assignedDevTypeKey;
  } else {
    const std::int64_t manufacturerId = ImportManufacturer(UnicodeString(device.manufacturer));
    const std::int64_t devKindId = ImportDeviceKind(UnicodeString(device.txt));
    const UnicodeString typeName = DeviceTypeName(device, false);
    protectionClass_ = GetProtectionClass(&device, entry, textMap_);
    medical_ = false;
    insulationType_ = GetInsulationType(&device, medical_, entry, textMap_);
    devTypeId = ImportDeviceType(typeName, manufacturerId, devKindId);
  }

  const std::int64_t deviceId = ImportDevice(device, locationId, devTypeId, customerId);

  for (CStr_GROUP* group : device.groups)
    if (group) ImportGroupTests(*group, taskKindId, deviceId);
  for (CMeasurementObject* test : device.measurements)
    if (test) ImportTestReport(*test, taskKindId, deviceId);
  if (useImportTable && entry.Measurement) ImportTestReport(*entry.Measurement, taskKindId, deviceId);
  SaveEntryDeviceNow();
}

void CDBImport::CommitAndRefresh(AW::CRoTransaction& transaction) {
  transaction.Commit();
  // The data are stored now: a refresh that fails is only reported.
  UnicodeString failure;
  auto refresh = [&](auto call) {
    try {
      call();
    } catch (const System::Exception& e) {
      if (failure.IsEmpty()) failure = e.Message;
    }
  };
  for (std::int32_t classNo : {9, 8, 10, 5, 1, 69, 3, 4})
    refresh([&] { db_.RefreshLookupDS(classNo); });
  for (std::int32_t table : {7, 6, 5, 3, 1}) refresh([&] { db_.RefreshKWTable(table); });
  if (!failure.IsEmpty()) WarnAfterCommit(failure);
}

}  // namespace VARD
