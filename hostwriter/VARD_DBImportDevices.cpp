// The device records of the imported devices, with their cost centres and
// departments.
#include "VARD_DBImportSteps.h"

namespace VARD {

namespace {

constexpr std::int32_t kId = 0;
// Device key fields: 4 the customer, 8 the device number.
constexpr std::int32_t kDeviceCustomer = 4, kDeviceNo = 8;
constexpr std::int32_t kCostCentreName = 2, kDepartmentName = 2;
constexpr int kCostCentreLength = 40;
constexpr std::int64_t kStatusNew = 10;

UnicodeString W(const AnsiString& s) { return UnicodeString(s); }

}  // namespace

std::int64_t CDBImport::ImportDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                                     std::int64_t devTypeId, std::int64_t customerId) {
  const std::int64_t found = FindAndUpdateDevice(device, locationId, devTypeId, customerId);
  return found != 0 ? found : CreateDevice(device, locationId, devTypeId, customerId);
}

std::int64_t CDBImport::FindAndUpdateDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                                            std::int64_t devTypeId, std::int64_t customerId) {
  return Step(txtFindDevice, [&]() -> std::int64_t {
    auto* found = Load<ZQRO::AwCDevice>(db_, HostClass::Device,
                                        AW::CRoKey(W(device.id)).AddInt64(customerId),
                                        Fields({kDeviceNo, kDeviceCustomer}));
    if (!found) return 0;
    const std::int64_t id = found->GetDevId();
    if (settings_.UpdateMemo && !device.info.IsEmpty()) {
      found->SetMemo(device.info);
      AW::SaveOrRaise(*found);
    }
    if (settings_.RefreshImportData) {
      found->SetRaUpdateTimestamp(System::Sysutils::Now());
      if (settings_.UseImportTable && found->GetHazardClass() != device.hazardClass)
        found->SetHazardClass(device.hazardClass);
      if (devTypeId > 0) found->SetTypeId(devTypeId);
      if (!device.serialno.IsEmpty()) found->SetSerialNo(W(device.serialno));
      if (locationId > 0) found->SetLocationId(locationId);
      if (ZQRO::AwCCostCentre* centre = ImportCostCentre(W(device.costcentre))) {
        found->SetCostCentreId(centre->GetCostCentreId());
        found->SetCostCentre(centre);
      }
      if (ZQRO::AwCDepartment* department = ImportDepartment(W(device.department))) {
        found->SetDepartmentId(department->GetId());
        found->SetDepartment(department);
      }
      AW::SaveOrRaise(*found);
    }
    return id;
  });
}

std::int64_t CDBImport::CreateDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                                     std::int64_t devTypeId, std::int64_t customerId) {
  return Step(txtCreateDevice, [&]() -> std::int64_t {
    UnicodeString number = device.id.IsEmpty() ? db_.GenInventoryNo(customerId) : W(device.id);
    for (int n = 1; FindDeviceByNumber(number, customerId); ++n) number = System::Sysutils::IntToStr(n);
    auto* record = Create<ZQRO::AwCDevice>(db_, HostClass::Device);
    if (!record) return 0;
    record->SetDevNo(number);
    record->SetCustId(customerId);
    record->SetTypeId(devTypeId);
    record->SetMemo(device.info);
    record->SetHazardClass(device.hazardClass);
    record->SetStatus(kStatusNew);
    record->SetSerialNo(device.serialno.IsEmpty() ? UnicodeString(u"___") : W(device.serialno));
    record->SetLocationId(locationId);
    if (ZQRO::AwCCostCentre* centre = ImportCostCentre(W(device.costcentre))) {
      record->SetCostCentre(centre);
      record->SetCostCentreId(centre->GetCostCentreId());
    }
    if (ZQRO::AwCDepartment* department = ImportDepartment(W(device.department))) {
      record->SetDepartmentId(department->GetId());
      record->SetDepartment(department);
    }
    record->SetRaInsertTimestamp(System::Sysutils::Now());
    AW::SaveOrRaise(*record);
    return record->GetDevId();
  });
}

ZQRO::AwCCostCentre* CDBImport::ImportCostCentre(const UnicodeString& name) {
  if (name.IsEmpty()) return nullptr;
  const UnicodeString cut = Cut(name, kCostCentreLength);
  if (ZQRO::AwCCostCentre* found = FindCostCentre(cut)) return found;
  return CreateCostCentre(cut);
}

ZQRO::AwCCostCentre* CDBImport::FindCostCentre(const UnicodeString& name) {
  try {
    return Load<ZQRO::AwCCostCentre>(db_, HostClass::CostCentre, AW::CRoKey(name),
                                     Fields({kCostCentreName}));
  } catch (const System::Exception&) {
    return nullptr;
  }
}

ZQRO::AwCCostCentre* CDBImport::CreateCostCentre(const UnicodeString& name) {
  ZQRO::AwCCostCentre* record = nullptr;
  try {
    record = Create<ZQRO::AwCCostCentre>(db_, HostClass::CostCentre);
    if (!record) return nullptr;
    record->SetCostCentreName(name);
  } catch (...) {
    return nullptr;
  }
  // A cost centre the host refuses to store ends the run like any failed save.
  AW::SaveOrRaise(*record);
  return record;
}

ZQRO::AwCDepartment* CDBImport::ImportDepartment(const UnicodeString& name) {
  if (ZQRO::AwCDepartment* found = FindDepartment(name)) return found;
  return CreateDepartment(name);
}

ZQRO::AwCDepartment* CDBImport::FindDepartment(const UnicodeString& name) {
  try {
    return Load<ZQRO::AwCDepartment>(db_, HostClass::Department, AW::CRoKey(name),
                                     Fields({kDepartmentName}));
  } catch (const System::Exception&) {
    return nullptr;
  }
}

ZQRO::AwCDepartment* CDBImport::CreateDepartment(const UnicodeString& name) {
  ZQRO::AwCDepartment* record = nullptr;
  try {
    record = Create<ZQRO::AwCDepartment>(db_, HostClass::Department);
    if (!record) return nullptr;
    record->SetName(name);
  } catch (const System::Exception&) {
    return record;
  }
  // A department the host refuses to store ends the run like any failed save.
  AW::SaveOrRaise(*record);
  return record;
}

ZQRO::AwCDevice* CDBImport::FindDeviceByNumber(const UnicodeString& number, std::int64_t customerId) {
  try {
    return Load<ZQRO::AwCDevice>(db_, HostClass::Device, AW::CRoKey(number).AddInt64(customerId),
                                 Fields({kDeviceNo, kDeviceCustomer}));
  } catch (const System::Exception& e) {
    throw System::Exception(u"Unknown error while searching inventory record:\n" + e.Message);
  }
}

ZQRO::AwCDevice* CDBImport::FindDeviceById(std::int64_t id) {
  try {
    return Load<ZQRO::AwCDevice>(db_, HostClass::Device, AW::CRoKey(id), Fields({kId}));
  } catch (const System::Exception&) {
    return nullptr;
  }
}

ZQRO::AwCEmployee* CDBImport::FindEmployeeById(std::int64_t id) {
  try {
    return Load<ZQRO::AwCEmployee>(db_, HostClass::Employee, AW::CRoKey(id), Fields({kId}));
  } catch (const System::Exception&) {
    return nullptr;
  }
}

ZQRO::AwCCostCentre* CDBImport::FindCostCentreById(std::int64_t id) {
  try {
    return Load<ZQRO::AwCCostCentre>(db_, HostClass::CostCentre, AW::CRoKey(id), Fields({kId}));
  } catch (const System::Exception&) {
    return nullptr;
  }
}

}  // namespace VARD
