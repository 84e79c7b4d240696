#include "VARD_DataExport.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AW_HostLists.h"
#include "BTL_Paths.h"
#include "BTL_RTF2Plain.h"
#include "FileReplacement.h"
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

// A null key reads as 0.
std::int64_t KeyOf(System::Data::TField* f) { return f ? f->AsLargeInt() : 0; }

// A memo as plain text: rich text without its markup, paragraphs joined.
AnsiString PlainMemo(const AnsiString& memo) {
  return AnsiString(BTL::CRTF2Plain(UnicodeString(memo), UnicodeString()).GetPlainText());
}

AnsiString Decimal(std::int64_t n) { return AnsiString(std::to_string(n).c_str()); }

// What tells a tester customer apart in the file, empty when nothing needs
// to: the old layout finds a customer's element by its number and acronym,
// and the newer layouts' devices name their customer by its number alone (an
// empty number names none).
std::string FileKey(const CStr_CUSTOMER& c, int format) {
  std::string key(c.id.view());
  if (format != 0) return key;
  key += '\x01';
  key += c.txt.view();
  return key;
}

// A customer as the user knows it: acronym, number and address.
UnicodeString Named(const CStr_CUSTOMER& c) {
  UnicodeString text = u"„" + UnicodeString(c.txt) + u"“";
  const auto add = [&](const UnicodeString& part) {
    if (!part.IsEmpty()) text += u", " + part;
  };
  add(c.id.IsEmpty() ? UnicodeString(u"ohne Kundennummer") : u"Kundennummer " + UnicodeString(c.id));
  add(UnicodeString(c.street));
  add((UnicodeString(c.zip) + u" " + UnicodeString(c.city)).Trim());
  return text;
}

}  // namespace

// The host keys of the current row of the inventory list.
struct CDataExport::CRowKeys {
  std::int64_t device = 0, customer = 0, location = 0, type = 0, costCentre = 0, department = 0;
};

// What the rows need of a device type, read once per type and run.
struct CDataExport::CTypeValues {
  bool found = false;  // false: the host has no such type
  bool hasKind = false, hasMaker = false, isMedical = false;
  AnsiString kind, typeName, maker;
  int insulationType = 0;
  // Read in formats 1 and 2 only, as are the intervals below.
  std::optional<AnsiString> protectionClass;
  // The interval and unit of each hazard class.
  std::array<std::pair<std::int32_t, std::int32_t>, 8> intervals{};
  // The key of the type's fallback interval record, which is read when a
  // device first needs it.
  std::int32_t fallbackKey = 0;
  bool fallbackRead = false;
  std::optional<std::int32_t> fallbackMonths;
};

// What one run has read of the host besides its devices, by host key. The
// inventory repeats a few customers, locations and types over many devices;
// each is loaded once per run. It holds what the rows need of those records,
// never a host record, so the host's records can be let go between rows. It
// is forgotten at the start and the end of a run, so a later run reads every
// record afresh.
struct CDataExport::CRunCache {
  // The list's fields, looked up by name once per run.
  System::Data::TField *device = nullptr, *customer = nullptr, *location = nullptr,
                       *type = nullptr, *costCentre = nullptr, *department = nullptr;
  // Each host customer's own tester customer; null: no such customer.
  std::unordered_map<std::int64_t, CStr_CUSTOMER*> customers;
  // The tester customers by what tells them apart in the file, in the order
  // made; more than one under a key cannot be exported.
  std::map<std::string, std::vector<const CStr_CUSTOMER*>> customersByFileKey;
  std::unordered_map<std::int64_t, std::optional<CLocationNames>> locations;
  // The last level record the location step gave a location under a
  // customer (null: none). A second row with both finds the same records
  // again and creates none, so the step need not run twice.
  std::map<std::pair<std::int64_t, std::int64_t>, CStr_DBBase*> levels;
  std::unordered_map<std::int64_t, CTypeValues> types;
  std::unordered_map<std::int64_t, std::optional<AnsiString>> departments, costCentres;
};

UnicodeString ExportFilePath() { return BTL::GetTempFolder() + kExportFileName; }

CDataExport::CDataExport() : database_(0), cache_(std::make_unique<CRunCache>()) {}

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

void CDataExport::ClearCaches() {
  cache_ = std::make_unique<CRunCache>();
  database_.ClearCaches();
}

ZQRO::AwCDevice* CDataExport::LoadDevice(std::int64_t key) {
  return dynamic_cast<ZQRO::AwCDevice*>(Load(HostClass::Device, key));
}
ZQRO::AwCCustomer* CDataExport::LoadCustomer(std::int64_t key) {
  return dynamic_cast<ZQRO::AwCCustomer*>(Load(HostClass::Customer, key));
}
ZQRO::AwCLocation* CDataExport::LoadLocation(std::int64_t key) {
  return dynamic_cast<ZQRO::AwCLocation*>(Load(HostClass::Location, key));
}
ZQRO::AwCDevType* CDataExport::LoadDevType(std::int64_t key) {
  return dynamic_cast<ZQRO::AwCDevType*>(Load(HostClass::DevType, key));
}
ZQRO::AwCCostCentre* CDataExport::LoadCostCentre(std::int64_t key) {
  return dynamic_cast<ZQRO::AwCCostCentre*>(Load(HostClass::CostCentre, key));
}
ZQRO::AwCDepartment* CDataExport::LoadDepartment(std::int64_t key) {
  return dynamic_cast<ZQRO::AwCDepartment*>(Load(HostClass::Department, key));
}

int CDataExport::WriteExportFile(const CDatabaseObject& db, const CIniFile& settings,
                                 const UnicodeString& firmware, std::string& text) {
  CXml_Export writer;
  const int result = writer.WriteText(db, &*progress_, settings, firmware, text);
  progress_->Finish();
  if (result != 0) return result;
  // The file in the temp folder is the add-in's own copy of the text: the
  // dialog works from the text, so that only the user's file or the tester
  // can stop the export. A copy that cannot be written goes, so that no
  // earlier export stands for this one (in the support file).
  if (!Platform::ReplaceFileContent(ExportFilePath(), text).IsEmpty()) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(ExportFilePath().ToUtf8()), ec);
  }
  return 0;
}

CDataExport::CTypeValues* CDataExport::TypeValues(std::int64_t key, int exportFormat) {
  auto [it, added] = cache_->types.try_emplace(key);
  CTypeValues& t = it->second;
  if (!added) return t.found ? &t : nullptr;
  ZQRO::AwCDevType* type = LoadDevType(key);
  if (!type) return nullptr;
  t.found = true;
  if (ZQRO::AwCDevKind* kind = type->GetDevKind()) {
    t.hasKind = true;
    t.kind = AnsiString(kind->GetDscr());
  }
  t.typeName = AnsiString(type->GetTypeName());
  t.isMedical = type->GetIsMedicalDevice();
  if (t.isMedical) t.insulationType = type->GetInsulationType();
  if (exportFormat != 0) {
    if (auto* protection = dynamic_cast<ZQRO::AwCLuClassEquip*>(
            Load(HostClass::LuClassEquip, type->GetClassEquip())))
      t.protectionClass = AnsiString(protection->GetText());
    // The host defines the interval fields of the hazard classes 0 to 7.
    for (std::int32_t h = 0; h < 8; ++h)
      t.intervals[static_cast<std::size_t>(h)] = {type->GetInterval(h), type->GetIntervalUnit(h)};
    t.fallbackKey = type->GetTestInterval();
  }
  if (ZQRO::AwCManufacturer* maker = type->GetManufacturer()) {
    t.hasMaker = true;
    t.maker = AnsiString(maker->GetAcronym());
  }
  return &t;
}

void CDataExport::FillDevice(CStr_TESTEDDEVICE& d, const CRowKeys& row, ZQRO::AwCDevice& device,
                             const AnsiString* customerNo, int exportFormat) {
  d.hostKey = row.device;
  d.id = AnsiString(device.GetDevNo());
  d.info = PlainMemo(device.GetMemo());
  if (row.department != 0) {
    auto [it, added] = cache_->departments.try_emplace(row.department);
    if (added)
      if (ZQRO::AwCDepartment* department = LoadDepartment(row.department))
        it->second = AnsiString(department->GetName());
    if (it->second) d.department = *it->second;
  }
  if (CTypeValues* found = row.type != 0 ? TypeValues(row.type, exportFormat) : nullptr) {
    // The type's values are kept for the run; only the interval differs
    // with each device's hazard class.
    CTypeValues& t = *found;
    if (t.hasKind) d.txt = t.kind;
    d.type = t.typeName;
    d.isMedical = t.isMedical;
    if (d.isMedical) d.appliedPartClass = t.insulationType;
    if (exportFormat != 0) {
      if (t.protectionClass) d.protection_class = *t.protectionClass;
      // The host defines the interval fields of the hazard classes 0 to 7
      // only; any other class has no interval of its own.
      const int h = device.GetHazardClass();
      int months = 0;
      bool own = false;
      if (h >= 0 && h <= 7) {
        const auto& [n, unit] = t.intervals[static_cast<std::size_t>(h)];
        own = IntervalMonths(n, unit, months);
      }
      if (own) {
        d.retest_interval = Decimal(months);
      } else {
        if (!t.fallbackRead) {
          t.fallbackRead = true;
          if (auto* interval =
                  dynamic_cast<ZQRO::AwCLuInterval*>(Load(HostClass::LuInterval, t.fallbackKey)))
            t.fallbackMonths = interval->GetLuNo();
        }
        if (t.fallbackMonths) d.retest_interval = Decimal(*t.fallbackMonths);
      }
      d.customerref = customerNo ? *customerNo : AnsiString();
    }
    if (t.hasMaker) d.manufacturer = t.maker;
  }
  d.serialno = AnsiString(device.GetSerialNo());
  if (row.costCentre != 0) {
    auto [it, added] = cache_->costCentres.try_emplace(row.costCentre);
    if (added)
      if (ZQRO::AwCCostCentre* centre = LoadCostCentre(row.costCentre))
        it->second = AnsiString(centre->GetCostCentreName());
    if (it->second) d.costcentre = *it->second;
  }
}

void CDataExport::ExportRow(const CRowKeys& row, CExportRecords& run) {
  run.currentParent = nullptr;
  run.customerKey = 0;
  ZQRO::AwCDevice* device = LoadDevice(row.device);
  if (!device) return;
  const int format = run.ExportFormat();

  // Each host customer is a tester customer of its own, made by the first
  // row that has it, also when another one has the same acronym: devices
  // come back from the tester to the customer they left.
  CStr_CUSTOMER* customer = nullptr;
  if (row.customer != 0) {
    auto [it, added] = cache_->customers.try_emplace(row.customer, nullptr);
    if (added)
      if (ZQRO::AwCCustomer* found = LoadCustomer(row.customer)) {
        ZQRO::AwCCustomer& host = *found;
        auto* c = new CStr_CUSTOMER(nullptr);
        c->hostKey = row.customer;
        c->id = AnsiString(host.GetCustNo());
        c->txt = AnsiString(host.GetAcronym());
        c->street = AnsiString(host.GetAddressLine1());
        c->city = AnsiString(host.GetCity());
        c->zip = AnsiString(host.GetZip());
        if (format == 0) {
          c->firstname = AnsiString(host.GetFirstName());
          c->lastname = AnsiString(host.GetLastName());
          c->country = AnsiString(host.GetCountry());
          c->phone = AnsiString(host.GetPhoneNo());
          c->handy = AnsiString(host.GetMobilePhone());
          c->fax = AnsiString(host.GetFaxNo());
          c->mail = AnsiString(host.GetEMail());
          c->homepage = AnsiString(host.GetUrl());
          c->recordKey = Decimal(row.customer);
          c->notice = PlainMemo(host.GetMemo());
        }
        run.Append(c);
        it->second = c;
        if (format == 0 || !c->id.IsEmpty()) cache_->customersByFileKey[FileKey(*c, format)].push_back(c);
      }
    customer = it->second;
  }
  if (customer) {
    run.currentParent = customer;
    run.customerKey = customer->hostKey;
  }

  if (row.location > 0) {
    auto [it, added] = cache_->locations.try_emplace(row.location);
    if (added)
      if (ZQRO::AwCLocation* location = LoadLocation(row.location)) {
        CLocationNames& names = it->second.emplace();
        names.building = location->GetBuilding();
        names.floor = location->GetFloor();
        names.room = location->GetRoom();
        for (int i = 0; i < 10; ++i) names.userDefs[static_cast<std::size_t>(i)] = location->GetUserDef(i);
      }
    if (it->second) {
      auto [level, first] = cache_->levels.try_emplace({row.location, row.customer});
      if (first) {
        CStr_DBBase* before = run.currentParent;
        run.AddLocation(*it->second, run.customerKey);
        level->second = run.currentParent != before ? run.currentParent : nullptr;
      } else if (level->second) {
        run.currentParent = level->second;
      }
    }
  }

  auto* d = new CStr_TESTEDDEVICE(run.currentParent);
  std::unique_ptr<CStr_TESTEDDEVICE> guard(d);
  FillDevice(*d, row, *device, customer ? &customer->id : nullptr, format);
  run.Append(guard.release());
}

void CDataExport::RefuseCustomersTheFileCannotTellApart(int format) const {
  UnicodeString named;
  for (const auto& [key, same] : cache_->customersByFileKey)
    if (same.size() > 1)
      for (const CStr_CUSTOMER* c : same) named += u"\n" + Named(*c);
  if (named.IsEmpty()) return;
  throw System::Exception(
      UnicodeString(u"Es wurde nichts exportiert: Das Prüfgerät kann diese Kunden nicht unterscheiden, weil sie "
                    u"dieselbe Kundennummer") +
      (format == 0 ? u" und dasselbe Kürzel" : u"") + u" haben:" + named +
      u"\nBitte geben Sie jedem dieser Kunden eine eigene Kundennummer.");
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
  ClearCaches();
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
    ClearCaches();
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
      // A field stands for its column whatever row the data set is on.
      CRunCache& c = *cache_;
      c.device = ds->FindField(u"DEV_ID");
      c.customer = ds->FindField(u"CUST_ID");
      c.location = ds->FindField(u"LOCATION_ID");
      c.type = ds->FindField(u"TYPE_ID");
      c.costCentre = ds->FindField(u"COST_CENTRE_ID");
      c.department = ds->FindField(u"K_DEPARTMENT_ID");
      int rowsSinceRelease = 0;
      while (!ds->Eof()) {
        progress_->StepByCount(ds->RecNo());
        const CRowKeys row{KeyOf(c.device),     KeyOf(c.customer),   KeyOf(c.location),
                           KeyOf(c.type),       KeyOf(c.costCentre), KeyOf(c.department)};
        ExportRow(row, run);
        // What the run keeps of the host's records is copied: the records
        // read so far are let go now and then, so that a long list does not
        // pile them up.
        if (++rowsSinceRelease == kRowsPerRelease) {
          rowsSinceRelease = 0;
          database_.ClearCaches();
        }
        ds->Next();
      }
    } catch (...) {
      // A cancel or a failure: the list is put back before the run leaves.
      restoreList();
      throw;
    }
    restoreList();
  }

  RefuseCustomersTheFileCannotTellApart(run.ExportFormat());
  // The rows are read: the host's records are let go before the file is
  // laid out and shown.
  database_.ClearCaches();
  std::string text;
  if (WriteExportFile(records, settings, firmware, text) != 0) return;
  BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
  // The dialog works from the text itself.
  dialog->exportText = std::move(text);
  dialog->Execute(records, mode, connection.get());
}

}  // namespace VARD
