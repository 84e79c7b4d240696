#include "VARD_DataExport.h"

#include <memory>
#include <string>

#include "AW_HostLists.h"
#include "BTL_Paths.h"
#include "BTL_RTF2Plain.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_DLG_Export.h"
#include "VARD_Remote.h"
#include "VARD_TesterConnection.h"
#include "VARD_Xml_Export.h"
#include "AW_HostClasses.h"
#include "ZQRO_RecordClasses.h"

namespace VARD {

namespace {

namespace HostClass = AW::HostClass;

std::int64_t RowKey(System::Data::TDataSet& ds, const char16_t* field) {
  System::Data::TField* f = ds.FindField(field);
  return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

// A memo as plain text: rich text without its markup, paragraphs joined.
AnsiString PlainMemo(const AnsiString& memo) {
  return AnsiString(BTL::CRTF2Plain(UnicodeString(memo), UnicodeString()).GetPlainText());
}

AnsiString Decimal(std::int64_t n) { return AnsiString(std::to_string(n).c_str()); }

}  // namespace

UnicodeString ExportFilePath() { return BTL::GetTempFolder() + kExportFileName; }

CDataExport::CDataExport() : database_(0) {}

CDataExport::~CDataExport() = default;

int CDataExport::ExportFormatOf(const UnicodeString& firmware) {
  if (firmware == u"02.01.00") return 1;
  for (const char16_t* v : {u"02.01.01", u"03.00.00", u"03.01.00", u"03.03.00", u"03.03.01"})
    if (firmware == v) return 2;
  return 0;
}

void CDataExport::SetExportFormat(const UnicodeString& firmware, CIniFile& settings) {
  settings.SetFWVersionForExport(static_cast<std::int16_t>(ExportFormatOf(firmware)));
  settings.Save();
}

bool CDataExport::IntervalMonths(int n, int unit, int& months) {
  if (n == 0) return false;
  switch (unit) {
    case 1: months = n * 12; return true;
    case 2: months = n; return true;
    case 3: months = n / 4; return true;
    case 4:
      months = n / 30;
      if (months == 0) months = 1;
      return true;
    default: return false;
  }
}

AW::ARoObject* CDataExport::Load(std::int32_t classNo, std::int64_t key) {
  if (key == 0) return nullptr;
  AW::CRoFieldNos fields;
  fields.Add(0);
  return database_.LoadRecord(classNo, AW::CRoKey(key), fields);
}

ZQRO::AwCDevice* CDataExport::LoadDevice(System::Data::TDataSet& ds) {
  return dynamic_cast<ZQRO::AwCDevice*>(Load(HostClass::Device, RowKey(ds, u"DEV_ID")));
}
ZQRO::AwCCustomer* CDataExport::LoadCustomer(System::Data::TDataSet& ds) {
  return dynamic_cast<ZQRO::AwCCustomer*>(Load(HostClass::Customer, RowKey(ds, u"CUST_ID")));
}
ZQRO::AwCLocation* CDataExport::LoadLocation(System::Data::TDataSet& ds) {
  return dynamic_cast<ZQRO::AwCLocation*>(Load(HostClass::Location, RowKey(ds, u"LOCATION_ID")));
}
ZQRO::AwCDevType* CDataExport::LoadDevType(System::Data::TDataSet& ds) {
  return dynamic_cast<ZQRO::AwCDevType*>(Load(HostClass::DevType, RowKey(ds, u"TYPE_ID")));
}
ZQRO::AwCCostCentre* CDataExport::LoadCostCentre(System::Data::TDataSet& ds) {
  return dynamic_cast<ZQRO::AwCCostCentre*>(
      Load(HostClass::CostCentre, RowKey(ds, u"COST_CENTRE_ID")));
}
ZQRO::AwCDepartment* CDataExport::LoadDepartment(System::Data::TDataSet& ds) {
  return dynamic_cast<ZQRO::AwCDepartment*>(
      Load(HostClass::Department, RowKey(ds, u"K_DEPARTMENT_ID")));
}

int CDataExport::WriteExportFile(const CDatabaseObject& db, const CIniFile& settings,
                                 const UnicodeString& firmware) {
  CXml_Export writer;
  const int result = writer.WriteFile(db, ExportFilePath(), &*progress_, settings, firmware);
  progress_->Finish();
  return result;
}

void CDataExport::FillDevice(CStr_TESTEDDEVICE& d, System::Data::TDataSet& ds,
                             ZQRO::AwCDevice& device, ZQRO::AwCCustomer* customer,
                             int exportFormat) {
  d.hostKey = RowKey(ds, u"DEV_ID");
  d.id = AnsiString(device.GetDevNo());
  d.info = PlainMemo(device.GetMemo());
  if (ZQRO::AwCDepartment* department = LoadDepartment(ds)) d.department = AnsiString(department->GetName());
  if (ZQRO::AwCDevType* type = LoadDevType(ds)) {
    if (ZQRO::AwCDevKind* kind = type->GetDevKind()) d.txt = AnsiString(kind->GetDscr());
    d.type = AnsiString(type->GetTypeName());
    d.isMedical = type->GetIsMedicalDevice();
    if (d.isMedical) d.appliedPartClass = type->GetInsulationType();
    if (exportFormat != 0) {
      if (auto* protection = dynamic_cast<ZQRO::AwCLuClassEquip*>(
              Load(HostClass::LuClassEquip, type->GetClassEquip())))
        d.protection_class = AnsiString(protection->GetText());
      // The host defines the interval fields of the hazard classes 0 to 7
      // only; any other class has no interval of its own.
      const int h = device.GetHazardClass();
      int months = 0;
      if (h >= 0 && h <= 7 && IntervalMonths(type->GetInterval(h), type->GetIntervalUnit(h), months))
        d.retest_interval = Decimal(months);
      else if (auto* interval = dynamic_cast<ZQRO::AwCLuInterval*>(
                   Load(HostClass::LuInterval, type->GetTestInterval())))
        d.retest_interval = Decimal(interval->GetLuNo());
      d.customerref = customer ? AnsiString(customer->GetCustNo()) : AnsiString();
    }
    if (ZQRO::AwCManufacturer* maker = type->GetManufacturer()) d.manufacturer = AnsiString(maker->GetAcronym());
  }
  d.serialno = AnsiString(device.GetSerialNo());
  if (ZQRO::AwCCostCentre* centre = LoadCostCentre(ds)) d.costcentre = AnsiString(centre->GetCostCentreName());
}

void CDataExport::ExportRow(System::Data::TDataSet& ds, CExportRecords& run) {
  run.currentParent = nullptr;
  run.customerKey = 0;
  ZQRO::AwCDevice* device = LoadDevice(ds);
  if (!device) return;
  const int format = run.ExportFormat();

  ZQRO::AwCCustomer* customer = LoadCustomer(ds);
  UnicodeString acronym;
  if (customer) {
    acronym = customer->GetAcronym();
    // Customers are told apart by their acronym: two host customers with
    // one acronym become one tester customer.
    CStr_DBBase* record = run.FindByText(rtCustomer, AnsiString(acronym));
    if (!record) {
      auto* c = new CStr_CUSTOMER(nullptr);
      c->hostKey = RowKey(ds, u"CUST_ID");
      c->id = AnsiString(customer->GetCustNo());
      c->txt = AnsiString(acronym);
      c->street = AnsiString(customer->GetAddressLine1());
      c->city = AnsiString(customer->GetCity());
      c->zip = AnsiString(customer->GetZip());
      if (format == 0) {
        c->firstname = AnsiString(customer->GetFirstName());
        c->lastname = AnsiString(customer->GetLastName());
        c->country = AnsiString(customer->GetCountry());
        c->phone = AnsiString(customer->GetPhoneNo());
        c->handy = AnsiString(customer->GetMobilePhone());
        c->fax = AnsiString(customer->GetFaxNo());
        c->mail = AnsiString(customer->GetEMail());
        c->homepage = AnsiString(customer->GetUrl());
        c->recordKey = Decimal(RowKey(ds, u"CUST_ID"));
        c->notice = PlainMemo(customer->GetMemo());
      }
      run.Append(c);
      record = c;
    }
    run.currentParent = record;
    run.customerKey = record->hostKey;
  }

  if (RowKey(ds, u"LOCATION_ID") > 0)
    if (ZQRO::AwCLocation* location = LoadLocation(ds)) {
      CLocationNames names;
      names.building = location->GetBuilding();
      names.floor = location->GetFloor();
      names.room = location->GetRoom();
      for (int i = 0; i < 10; ++i) names.userDefs[static_cast<std::size_t>(i)] = location->GetUserDef(i);
      run.AddLocation(names, acronym, run.customerKey);
    }

  auto* d = new CStr_TESTEDDEVICE(run.currentParent);
  std::unique_ptr<CStr_TESTEDDEVICE> guard(d);
  FillDevice(*d, ds, *device, customer, format);
  run.Append(guard.release());
}

void CDataExport::RunExport(int mode, CIniFile& settings) {
  std::unique_ptr<CTesterConnection> connection;
  UnicodeString firmware;
  if (mode == 1) {
    settings.SetFWVersionForExport(0);
    settings.Save();
  } else if (mode == 0) {
    if (ExportConnectionMaker()) connection = ExportConnectionMaker()();
    if (!connection || !connection->Connect()) return;
    CRemote* remote = connection->Remote();
    if (!remote) return;
    firmware = remote->GetTesterInfo().Firmware;
    SetExportFormat(firmware, settings);
  }

  CDatabaseObject records;
  CExportRecords run(records, settings.FWVersionForExport);
  AW::CLST_Inventory inventory(0, 1);
  const std::int32_t n = inventory.RecordCount();
  database_.ClearCaches();
  System::Data::TDataSet* ds = inventory.GetDataSet();
  System::Data::TDataSet::TBookmark mark = n != 0 && ds ? ds->GetBookmark() : nullptr;
  bool controlsOff = false;
  // Puts the list back as the user left it: controls on, the row kept.
  auto restoreList = [&] {
    if (!ds) return;
    if (controlsOff) ds->EnableControls();
    controlsOff = false;
    if (mark) {
      if (ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
      ds->FreeBookmark(mark);
      mark = nullptr;
    }
  };
  struct CFinally {
    std::function<void()> f;
    ~CFinally() { f(); }
  } finally{[&] {
    progress_->Finish();
    connection.reset();
    database_.ClearCaches();
    try {
      restoreList();
    } catch (...) {
    }
  }};

  progress_->SetupExport(2 * n);
  progress_->Start();
  progress_->Step();
  if (ds) {
    try {
      ds->First();
      ds->DisableControls();
      controlsOff = true;
      while (!ds->Eof()) {
        progress_->StepByCount(ds->RecNo());
        ExportRow(*ds, run);
        ds->Next();
      }
    } catch (...) {
      // A cancel or a failure: the list is put back before the run leaves.
      restoreList();
      throw;
    }
    restoreList();
  }

  if (WriteExportFile(records, settings, firmware) == 0) {
    BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
    dialog->Execute(records, mode, connection.get());
  }
}

}  // namespace VARD
