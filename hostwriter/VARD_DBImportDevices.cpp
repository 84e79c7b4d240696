// The device records of the imported devices, with their cost centres and
// departments.
#include "VARD_DBImportRefresh.h"
#include "ZQRO_Access.h"
#include "ZQRO_FieldNames.h"

namespace VARD {

namespace {

// Brings the device of an import entry into the host and answers with its id: a device with the
// entry's number under the same customer is taken over, otherwise one is made. Before either, the
// cost centre and department are found by name or, where the run may write, made, so that the
// device can take their ids. One field list, DeviceFields, serves comparing, describing, writing
// and recording what the file said, so these passes agree on fields and order. Lookups by name or
// number go through the run's memory in runNames_; the misses kept there for devices must be
// dropped once a device is saved.
constexpr std::int32_t kId = 0;
// Device key fields: 4 the customer, 8 the device number.
constexpr std::int32_t kDeviceCustomer = 4, kDeviceNo = 8;
// Both keys are field 2, but of two different host classes, so the equal numbers do not clash.
constexpr std::int32_t kCostCentreName = 2, kDepartmentName = 2;
// Given to created devices only: the field list has no status, so a refresh leaves that of a found
// device as it is.
constexpr std::int64_t kStatusNew = 10;

UnicodeString W(const AnsiString& s) { return UnicodeString(s); }

}  // namespace

// Type, location and customer must be settled before this call. A 0 from the search means no such
// device and leads to CreateDevice; a 0 from here means that the host made no record either.
std::int64_t CDBImport::ImportDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                                     std::int64_t devTypeId, std::int64_t customerId) {
  const std::int64_t found = FindAndUpdateDevice(device, locationId, devTypeId, customerId);
  return found != 0 ? found : CreateDevice(device, locationId, devTypeId, customerId);
}

namespace {

// A cost centre or department that the entry names and the host does not
// have (without the refresh they are looked up, not made): another than any
// the device holds.
constexpr std::int64_t kNotInHost = -2;

// What a found device takes from the entry besides its number and customer:
// the ids the run settled, the cost centre and department of the entry.
struct CDeviceGiven {
  // The field list takes these as given only above 0. A type id of -1, which ImportDeviceType
  // returns for an empty name, therefore leaves the type of a found device alone.
  std::int64_t typeId, locationId;
  ZQRO::AwCCostCentre* centre;
  std::int64_t centreId;
  // Kept apart from the id, because a centre can be given and yet not exist: then centre is null,
  // centreId is -2 and this flag is true.
  bool centreGiven;
  ZQRO::AwCDepartment* department;
  std::int64_t departmentId;
  bool departmentGiven;
  // The type's name in the host is a numbered one that lost the end of the
  // file's name.
  bool typeCut = false;
};

// The serial number a device holds; "___" stands for none.
UnicodeString HeldSerialNo(ZQRO::AwCDevice& device) {
  // CreateDevice stores "___" for a device without a serial number. Turning it back into an empty
  // text here keeps the placeholder out of comparisons and notes.
  UnicodeString serial = device.GetSerialNo();
  return serial == u"___" ? UnicodeString() : serial;
}

// The department id is read by field name; the static cache is shared by all calls, whichever
// device is asked.
std::int64_t HeldDepartmentId(ZQRO::AwCDevice& device) {
  static ZQRO::detail::FieldCache cache;
  return device.GetInt64(
      ZQRO::detail::FieldNo(cache, device, ZQRO::fnK_DEPARTMENT_ID, "VARD::HeldDepartmentId"));
}

// The fields of a device (one object each: the words kept of a field are
// found by it). Its own number, which found it, a refresh never writes.
const CFieldInfo kDeviceNoField{u"Inventar-Nr.", CFieldInfo::None, false, true, false, true},
    kMemo{u"Bemerkung", CFieldInfo::None, false, true, true},
    kHazardClass{u"Gefährdungsklasse", CFieldInfo::None, false, false},
    kType{u"Typ", CFieldInfo::DevType, false, false}, kSerial{u"Serien-Nr.", CFieldInfo::None, true, false},
    kLocation{u"Standort", CFieldInfo::Location, true}, kCostCentre{u"Kostenstelle", CFieldInfo::CostCentre},
    kDepartment{u"Abteilung", CFieldInfo::Department};

// What the file says of a device's type: its name, manufacturer and
// designation (the host's type is the three of them), shown as the type's
// name and manufacturer. Whole where the host keeps all three as they are
// (not where the type's numbered name lost the end of its name: `cut`).
CSaid SaidType(const CStr_TESTEDDEVICE& device, bool full, bool cut) {
  // A manufacturer or type name beyond the host's length makes the answer not whole, and so does a
  // name put together from its parts that is longer than kTypeNameLength. The limit 0 for txt
  // stands for no length limit.
  const bool whole = !cut &&
                     SaidText(device, u"manufacturer", device.manufacturer, kManufacturerLength, false).whole &&
                     SaidText(device, u"txt", device.txt, 0, false).whole &&
                     (device.type.IsEmpty() ? DeviceTypeName(device, false).Length() <= kTypeNameLength
                                            : SaidText(device, u"type", device.type, kTypeNameLength, false).whole);
  // Unless the full words are asked for, a type that the host keeps unchanged has nothing to
  // report, and the empty answer saves building the texts.
  if (!full && whole) return CSaid();
  const UnicodeString name = DeviceTypeName(device, true);
  const UnicodeString manufacturer = device.AsRead(u"manufacturer", device.manufacturer);
  // The separator keeps the three parts apart: without it "AB" with "C" and "A" with "BC" would
  // both join to "ABC" and pass for the same type.
  return {name + u"\x1F" + manufacturer + u"\x1F" + device.AsRead(u"txt", device.txt), TypeText(name, manufacturer),
          whole};
}

// A device as a list of fields (VARD_DBImportRefresh.h): its number, then
// what a found device takes, in the order the refresh writes it. A note
// names the entry's location as the file has it when the entry is given,
// else by the host's name; the location's own words are its record's.
template <class Field>
void DeviceFields(CDBImport& writer, const CStr_TESTEDDEVICE& device, const CDeviceGiven& given,
                  bool useImportTable, const CImportDev* entry, bool typeAssigned, Field&& field) {
  using D = ZQRO::AwCDevice;
  // The null setter is what keeps the number from being written: the passes can read and compare
  // it, but have nothing to store it with.
  field(kDeviceNoField, &D::GetDevNo, nullptr, W(device.id), !device.id.IsEmpty(),
        [&](bool full) { return SaidText(device, u"id", device.id, 0, full); });
  // An empty memo in the file counts as not given, so it does not wipe the memo the host holds.
  field(kMemo, &D::GetMemo, &D::SetMemo, device.info, !device.info.IsEmpty(),
        [&](bool full) { return SaidText(device, u"info", device.info, 0, full); });
  // The hazard class has no empty value to tell that the file left it out. With the import table
  // it counts as given even when it is 0; without the table the field is not visited at all.
  if (useImportTable)
    field(kHazardClass, &D::GetHazardClass, &D::SetHazardClass, std::int32_t(device.hazardClass), true,
          [&](bool full) { return SaidWhole(full, [&] { return System::Sysutils::IntToStr(device.hazardClass); }); });
  // For an assigned type the file's words do not describe the id, so its text comes from the host
  // record; otherwise the file's own type, manufacturer and designation are told.
  field(kType, &D::GetTypeId, &D::SetTypeId, given.typeId, given.typeId > 0, [&](bool full) {
    return typeAssigned ? SaidWhole(full, [&] { return FieldText(writer, kType, given.typeId); })
                        : SaidType(device, full, given.typeCut);
  });
  // Read through HeldSerialNo and not the plain getter, so that a held "___" compares as no serial
  // number.
  field(kSerial, HeldSerialNo, &D::SetSerialNo, W(device.serialno), !device.serialno.IsEmpty(),
        [&](bool full) { return SaidText(device, u"serialno", device.serialno, 0, full); });
  field(kLocation, &D::GetLocationId, &D::SetLocationId, given.locationId, given.locationId > 0, [&](bool full) {
    return SaidWhole(full, [&] { return entry ? LocationPathAsRead(*entry) : FieldText(writer, kLocation, given.locationId); });
  });
  // The id and the record are two separate settings of the device and are written together, so
  // that they cannot name different cost centres. The department below follows the same rule.
  field(
      kCostCentre, &D::GetCostCentreId,
      [&](D& d, std::int64_t id) {
        d.SetCostCentreId(id);
        d.SetCostCentre(given.centre);
      },
      given.centreId, given.centreGiven,
      [&](bool full) { return SaidText(device, u"costcentre", device.costcentre, kCostCentreLength, full); });
  field(
      kDepartment, HeldDepartmentId,
      [&](D& d, std::int64_t id) {
        d.SetDepartmentId(id);
        d.SetDepartment(given.department);
      },
      given.departmentId, given.departmentGiven, [&](bool full) { return SaidText(device, u"department", device.department, 0, full); });
}

}  // namespace

// The type's name from the file wins; without one it is put together from designation and
// manufacturer. With asRead the words are those of the file, otherwise the values as held in the
// entry; lookups and length checks need the latter, notes the former.
UnicodeString DeviceTypeName(const CStr_TESTEDDEVICE& device, bool asRead) {
  const auto text = [&](const char16_t* attribute, const AnsiString& value) {
    return asRead ? device.AsRead(attribute, value) : W(value);
  };
  if (!device.type.IsEmpty()) return text(u"type", device.type);
  // With designation "Drill" and manufacturer "Acme" the name becomes text 16 followed by
  // "/Drill/Acme"; an empty part is left out together with its slash.
  UnicodeString name = GetIDSText(16);
  if (!device.txt.IsEmpty()) name += u"/" + text(u"txt", device.txt);
  if (!device.manufacturer.IsEmpty()) name += u"/" + text(u"manufacturer", device.manufacturer);
  return name;
}

// Returns 0 when the customer has no device of that number, which makes ImportDevice create one.
// For a found device the order matters: compare and tell first, then write the memo, then refresh,
// because the writes change the very values that the note compares.
std::int64_t CDBImport::FindAndUpdateDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                                            std::int64_t devTypeId, std::int64_t customerId) {
  return Step(txtFindDevice, [&]() -> std::int64_t {
    auto* found = DeviceOfNumber(W(device.id), customerId);
    if (!found) return 0;
    const std::int64_t id = found->GetDevId();
    // Done ahead of the early return below, so the entry knows its device even when nothing is
    // compared or written. Comparing addresses makes sure that it is the entry's own device and
    // not merely one with equal contents.
    if (entry_ && entry_->TestedDevice == &device) SetEntryDevice(id, found);
    const bool refresh = settings_.RefreshImportData;
    const bool ofEntry = entry_ && entry_->TestedDevice == &device;
    // A device that was assigned to the entry was not matched by its number here, so it is not
    // told as a found one.
    const bool tell = ofEntry && !entryDeviceAssigned_;
    // With nothing to tell and nothing to write, the lookups of cost centre and department are
    // spared.
    if (!tell && !refresh && !settings_.UpdateMemo) return id;
    // The refresh finds or makes the cost centre and department it writes;
    // without it they are only looked up, to be compared.
    CDeviceGiven given{devTypeId, locationId, nullptr, kNotInHost, false, nullptr, kNotInHost, false,
                       ofEntry && entryTypeCut_};
    const UnicodeString centreName = W(device.costcentre), departmentName = W(device.department);
    if (refresh || tell) {
      // ImportCostCentre shortens the name itself; the plain lookup needs the Cut here, or a long
      // name would never match the shortened one that the host stores.
      given.centre = refresh ? ImportCostCentre(centreName, ofEntry ? &device : nullptr)
                             : centreName.IsEmpty() ? nullptr : FindCostCentre(Cut(centreName, kCostCentreLength));
      // With a refresh the centre counts as given only if there is a record to write. Without one
      // the name alone is enough: if "Store 5" is not in the host, the id stays -2 with the flag
      // true, and the comparison sees a difference to whatever the device holds.
      given.centreGiven = refresh ? given.centre != nullptr : !centreName.IsEmpty();
      if (given.centre) given.centreId = given.centre->GetCostCentreId();
      given.department =
          refresh ? ImportDepartment(departmentName, ofEntry ? &device : nullptr) : FindDepartment(departmentName);
      given.departmentGiven = refresh ? given.department != nullptr : !departmentName.IsEmpty();
      if (given.department) given.departmentId = given.department->GetId();
    }
    // Each pass below calls this with its own visitor, so all of them work on the same given
    // values.
    const auto fields = [&](auto&& visit) {
      DeviceFields(*this, device, given, settings_.UseImportTable, entryLocationAssigned_ ? nullptr : entry_,
                   entryTypeAssigned_, visit);
    };
    // Must stay ahead of the two writing passes; after a refresh the record would hold the file's
    // values and no difference would be left to tell.
    if (tell) {
      const CSaidOfRecord* said = SaidOf(CMerged::Device, id);
      CFieldCompare<ZQRO::AwCDevice> compare{*found, said};
      fields(compare);
      NoteFound(CMerged::Device, id, compare.differs, [&] {
        CFieldDescribe<ZQRO::AwCDevice> describe{*this, *found, said, {}};
        fields(describe);
        UnicodeString held = u"Prüfling " + Quoted(HeldName(said, kDeviceNoField, found->GetDevNo()));
        // The device kind hangs on the type, not on the device. If the type, its kind or the
        // kind's text is missing, the brackets are left out.
        if (found->GetTypeId() > 0)
          if (ZQRO::AwCDevType* type = FindDevTypeById(found->GetTypeId()))
            if (ZQRO::AwCDevKind* kind = type->GetDevKind(); kind && !kind->GetDscr().IsEmpty())
              held += u" (" + MasterNameAsSaid(CMerged::DevKind, kind->GetDevKindId(), kind->GetDscr()) + u")";
        const CStr_CUSTOMER* c = entry_->Customer;
        const UnicodeString heldCustomer =
            found->GetCustId() > 0 ? HostCustomerName(found->GetCustId(), true) : UnicodeString();
        // The first side is what the host holds, the second what the file gives. Both are built
        // from the same described fields, so they line up.
        return std::make_pair(
            NoteSide(held, describe.fields, false, heldCustomer.IsEmpty() ? heldCustomer : u"Kunde " + heldCustomer),
            NoteSide(u"Prüfling " + DeviceName(device), describe.fields, true,
                     GivesCustomer(c) ? u"Kunde " + CustomerName(*c) : UnicodeString()));
      });
    }
    // Stays null for a device that is not the entry's own, and the writing passes then have no
    // record of the file's words to use.
    CSaidOfRecord* said = ofEntry ? SaidFor(CMerged::Device, id) : nullptr;
    // The memo has its own setting and its own save, so it can be updated without a refresh.
    // Nothing is saved if the pass wrote nothing.
    if (settings_.UpdateMemo) {
      CFieldWrite<ZQRO::AwCDevice> memo{*found, true, said};
      fields(memo);
      if (memo.wrote) AW::SaveOrRaise(*found);
    }
    // Here the save is unconditional, since the new update time has to be stored even if no field
    // changed.
    if (refresh) {
      found->SetRaUpdateTimestamp(System::Sysutils::Now());
      CFieldWrite<ZQRO::AwCDevice> write{*found, false, said};
      fields(write);
      AW::SaveOrRaise(*found);
    }
    return id;
  });
}

// Called once the search has found nothing. Cost centre and department come before the save so
// that the device is stored with them in one go; the id is read after it.
std::int64_t CDBImport::CreateDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                                     std::int64_t devTypeId, std::int64_t customerId) {
  return Step(txtCreateDevice, [&]() -> std::int64_t {
    UnicodeString number = device.id.IsEmpty() ? db_.GenInventoryNo(customerId) : W(device.id);
    // A number that is already taken under this customer is replaced by a plain count from 1: if
    // the generated number and "1" are both taken and "2" is free, the device gets "2".
    for (int n = 1; FindDeviceByNumber(number, customerId); ++n) number = System::Sysutils::IntToStr(n);
    auto* record = Create<ZQRO::AwCDevice>(db_, HostClass::Device);
    if (!record) return 0;
    record->SetDevNo(number);
    record->SetCustId(customerId);
    record->SetTypeId(devTypeId);
    record->SetMemo(device.info);
    record->SetHazardClass(device.hazardClass);
    record->SetStatus(kStatusNew);
    // HeldSerialNo turns this placeholder back into an empty text; the two must use the same
    // characters.
    record->SetSerialNo(device.serialno.IsEmpty() ? UnicodeString(u"___") : W(device.serialno));
    record->SetLocationId(locationId);
    // Null for a device that is not the entry's own; the two imports below then find or make their
    // records without noting them.
    const CStr_TESTEDDEVICE* ofEntry = entry_ && entry_->TestedDevice == &device ? &device : nullptr;
    if (ZQRO::AwCCostCentre* centre = ImportCostCentre(W(device.costcentre), ofEntry)) {
      record->SetCostCentre(centre);
      record->SetCostCentreId(centre->GetCostCentreId());
    }
    if (ZQRO::AwCDepartment* department = ImportDepartment(W(device.department), ofEntry)) {
      record->SetDepartmentId(department->GetId());
      record->SetDepartment(department);
    }
    record->SetRaInsertTimestamp(System::Sysutils::Now());
    AW::SaveOrRaise(*record);
    // The searches above may have remembered this number as missing. If that were kept, a later
    // entry with the same number would not find the new device and would make a second one.
    runNames_.devicesMissing.clear();
    const std::int64_t id = record->GetDevId();
    // A device made by the run has no reports but those the run writes.
    if (CDeviceReports* reports = RunReports(id)) reports->stampsKnown = reports->allKnown = true;
    if (entry_ && entry_->TestedDevice == &device) {
      SetEntryDevice(id, record);
      CDeviceGiven given{devTypeId, locationId, nullptr, 0, false, nullptr, 0, false, entryTypeCut_};
      // The ids are read back from the record instead of taken from the lookups, so the recorded
      // words belong to what was really stored; 0 means that the device has none.
      given.centreId = record->GetCostCentreId();
      given.centreGiven = given.centreId != 0;
      given.departmentId = HeldDepartmentId(*record);
      given.departmentGiven = given.departmentId != 0;
      // Nothing is compared here. The pass keeps what the file said of the new device, so that a
      // later entry that meets it can be held against those words.
      DeviceFields(*this, device, given, settings_.UseImportTable, entryLocationAssigned_ ? nullptr : entry_,
                   entryTypeAssigned_, CFieldMade<ZQRO::AwCDevice>{*record, SaidFor(CMerged::Device, id)});
    }
    return id;
  });
}

// Finds the cost centre or makes it, and returns null for an empty name or if the host makes none.
// The device is passed only to have the record noted with the file's words; null leaves the note
// out.
ZQRO::AwCCostCentre* CDBImport::ImportCostCentre(const UnicodeString& name, const CStr_TESTEDDEVICE* device) {
  if (name.IsEmpty()) return nullptr;
  // Shortened once for both search and creation. Two names that differ only beyond
  // kCostCentreLength therefore share one cost centre.
  const UnicodeString cut = Cut(name, kCostCentreLength);
  ZQRO::AwCCostCentre* found = FindCostCentre(cut);
  ZQRO::AwCCostCentre* centre = found ? found : CreateCostCentre(cut);
  if (centre && device) {
    CSaid said = SaidText(*device, u"costcentre", device->costcentre, kCostCentreLength, true);
    said.shown = Quoted(said.words);
    NoteMaster(CMerged::CostCentre, centre->GetCostCentreId(), !found, said, [&] { return Quoted(cut); });
  }
  return centre;
}

// A failed read counts as not found, so ImportCostCentre goes on to create the centre.
ZQRO::AwCCostCentre* CDBImport::FindCostCentre(const UnicodeString& name) {
  try {
    // Unlike for devices, no list of misses is passed, so creating a cost centre has none to
    // clear.
    return FoundInRun(runNames_.costCentres, std::u16string(name.view()), [&] {
      return Load<ZQRO::AwCCostCentre>(db_, HostClass::CostCentre, AW::CRoKey(name), Fields({kCostCentreName}));
    });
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
    // If making or naming the record fails, the device goes without a cost centre and the run
    // continues; the save stands outside the try block so that its failure does get through.
    return nullptr;
  }
  // A cost centre the host refuses to store ends the run like any failed save.
  AW::SaveOrRaise(*record);
  return record;
}

// Works like ImportCostCentre, but with the name at full length: no Cut here, and the limit 0 for
// the file's words.
ZQRO::AwCDepartment* CDBImport::ImportDepartment(const UnicodeString& name, const CStr_TESTEDDEVICE* device) {
  ZQRO::AwCDepartment* found = FindDepartment(name);
  ZQRO::AwCDepartment* department = found ? found : CreateDepartment(name);
  if (department && device && !name.IsEmpty()) {
    CSaid said = SaidText(*device, u"department", device->department, 0, true);
    said.shown = Quoted(said.words);
    NoteMaster(CMerged::Department, department->GetId(), !found, said, [&] { return Quoted(name); });
  }
  return department;
}

// Tells whether the entry's device in the host already refers to the given master record. No
// entry, no device, a failed search or a kind not listed all answer false.
bool CDBImport::EntryDeviceHolds(CMerged::EKind kind, std::int64_t id) {
  if (!entry_) return false;
  const CStr_TESTEDDEVICE& device = *entry_->TestedDevice;
  ZQRO::AwCDevice* held = nullptr;
  try {
    // An assigned device is found by its key, since its number in the host may differ from the
    // file's; otherwise number and customer decide, as in the import itself.
    if (entryDeviceAssigned_) held = FindDeviceById(device.assignedDeviceKey);
    else if (!device.id.IsEmpty()) held = FindDeviceByNumber(W(device.id), entryCustomerId_);
  } catch (const System::Exception&) {
  }
  if (!held) return false;
  switch (kind) {
    case CMerged::CostCentre:
      return held->GetCostCentreId() == id;
    case CMerged::Department:
      return HeldDepartmentId(*held) == id;
    case CMerged::DevType:
      return held->GetTypeId() == id;
    case CMerged::Manufacturer:
    case CMerged::DevKind:
      // A device holds no manufacturer or device kind of its own, so both are read from its type;
      // without a readable type the answer is false.
      if (ZQRO::AwCDevType* type = held->GetTypeId() > 0 ? FindDevTypeById(held->GetTypeId()) : nullptr)
        return type->GetInt64(type->GetFieldNo(kind == CMerged::Manufacturer ? u"MANUFACTURER_ID" : u"DEV_KIND_ID")) ==
               id;
      return false;
    default:
      return false;
  }
}

ZQRO::AwCDepartment* CDBImport::FindDepartment(const UnicodeString& name) {
  try {
    return FoundInRun(runNames_.departments, std::u16string(name.view()), [&] {
      return Load<ZQRO::AwCDepartment>(db_, HostClass::Department, AW::CRoKey(name), Fields({kDepartmentName}));
    });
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

// Number and customer form the key together, so two customers may use the same number. Errors pass
// through to the caller.
ZQRO::AwCDevice* CDBImport::DeviceOfNumber(const UnicodeString& number, std::int64_t customerId) {
  return FoundInRun(
      runNames_.devices, {std::u16string(number.view()), customerId},
      [&] {
        // The fields must be listed in the order of the key's values: the number first, then the
        // customer.
        return Load<ZQRO::AwCDevice>(db_, HostClass::Device, AW::CRoKey(number).AddInt64(customerId),
                                     Fields({kDeviceNo, kDeviceCustomer}));
      },
      &runNames_.devicesMissing);
}

// Same search as DeviceOfNumber, but a failure is raised again with a text that says what was
// being searched.
ZQRO::AwCDevice* CDBImport::FindDeviceByNumber(const UnicodeString& number, std::int64_t customerId) {
  try {
    return DeviceOfNumber(number, customerId);
  } catch (const System::Exception& e) {
    throw System::Exception(u"Unknown error while searching inventory record:\n" + e.Message);
  }
}

// Reads the host directly, past the run's memory. Null stands for an unknown id as well as for a
// failed read, so callers cannot tell the two apart.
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
