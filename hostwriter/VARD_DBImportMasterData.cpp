// Manufacturers, device kinds and device types of the imported devices.
#include "VARD_DBImportRefresh.h"

namespace VARD {

namespace {

constexpr std::int32_t kManufacturerName = 1;
constexpr std::int32_t kDevKindName = 7;
// Device type key fields: 2 the device kind, 3 the manufacturer, 4 the name.
constexpr std::int32_t kTypeKind = 2, kTypeManufacturer = 3, kTypeName = 4;

// What the file says of a name: its words, quoted, and whether the host keeps them.
CSaid SaidName(const CStr_TESTEDDEVICE& device, const char16_t* attribute, const AnsiString& text, int length) {
  CSaid said = SaidText(device, attribute, text, length, true);
  said.shown = Quoted(said.words);
  return said;
}

// What the file says of a device's type name (a type is also told apart by
// its manufacturer and device kind, which are records of their own), shown
// with the manufacturer as the file has it.
CSaid SaidTypeName(const CStr_TESTEDDEVICE& device) {
  const UnicodeString words = DeviceTypeName(device, true);
  const bool whole =
      device.type.IsEmpty()
          ? SaidText(device, u"txt", device.txt, 0, false).whole &&
                SaidText(device, u"manufacturer", device.manufacturer, 0, false).whole &&
                DeviceTypeName(device, false).Length() <= kTypeNameLength
          : SaidText(device, u"type", device.type, kTypeNameLength, false).whole;
  return {words, TypeText(words, device.AsRead(u"manufacturer", device.manufacturer)), whole};
}

}  // namespace

std::int64_t CDBImport::ImportManufacturer(const UnicodeString& name) {
  if (name.IsEmpty()) return -1;
  const UnicodeString cut = Cut(name, kManufacturerLength);
  const std::int64_t found = FindManufacturer(cut);
  const std::int64_t id = found != 0 ? found : CreateManufacturer(cut);
  if (entry_)
    NoteMaster(CMerged::Manufacturer, id, found == 0,
               SaidName(*entry_->TestedDevice, u"manufacturer", entry_->TestedDevice->manufacturer, kManufacturerLength),
               [&] { return Quoted(cut); });
  return id;
}

std::int64_t CDBImport::FindManufacturer(const UnicodeString& name) {
  return Step(txtFindManufacturer, [&]() -> std::int64_t {
    return FoundInRun(runNames_.manufacturers, std::u16string(name.view()), [&]() -> std::int64_t {
      auto* found = Load<ZQRO::AwCManufacturer>(db_, HostClass::Manufacturer, AW::CRoKey(name),
                                                Fields({kManufacturerName}));
      return found ? found->GetManufacturerId() : 0;
    });
  });
}

std::int64_t CDBImport::CreateManufacturer(const UnicodeString& name) {
  return Step(txtCreateManufacturer, [&]() -> std::int64_t {
    auto* record = Create<ZQRO::AwCManufacturer>(db_, HostClass::Manufacturer);
    if (!record) return -1;
    record->SetAcronym(name);
    AW::SaveOrRaise(*record);
    const std::int64_t id = record->GetManufacturerId();
    return id == 0 ? -1 : id;
  });
}

std::int64_t CDBImport::ImportDeviceKind(const UnicodeString& name) {
  if (name.IsEmpty()) return -1;
  const std::int64_t found = FindDeviceKind(name);
  const std::int64_t id = found != 0 ? found : CreateDeviceKind(name);
  if (entry_)
    NoteMaster(CMerged::DevKind, id, found == 0, SaidName(*entry_->TestedDevice, u"txt", entry_->TestedDevice->txt, 0),
               [&] { return Quoted(name); });
  return id;
}

std::int64_t CDBImport::FindDeviceKind(const UnicodeString& name) {
  return Step(txtFindDeviceKind, [&]() -> std::int64_t {
    return FoundInRun(runNames_.devKinds, std::u16string(name.view()), [&]() -> std::int64_t {
      auto* found = Load<ZQRO::AwCDevKind>(db_, HostClass::DevKind, AW::CRoKey(name), Fields({kDevKindName}));
      return found ? found->GetDevKindId() : 0;
    });
  });
}

std::int64_t CDBImport::CreateDeviceKind(const UnicodeString& name) {
  return Step(txtCreateDeviceKind, [&]() -> std::int64_t {
    auto* record = Create<ZQRO::AwCDevKind>(db_, HostClass::DevKind);
    if (!record) return -1;
    record->SetDscr(name);
    AW::SaveOrRaise(*record);
    const std::int64_t id = record->GetDevKindId();
    return id == 0 ? -1 : id;
  });
}

std::int64_t CDBImport::ImportDeviceType(const UnicodeString& typeName, std::int64_t manufacturerId,
                                         std::int64_t devKindId) {
  entryTypeCut_ = false;
  if (typeName.IsEmpty()) return -1;
  const UnicodeString base = Cut(typeName, kTypeNameLength);
  UnicodeString candidate = base;
  // A type of that name under the manufacturer for another device kind: the
  // next numbered name, always built from the base name.
  std::int64_t holder = 0;  // the type of another device kind that has the base name
  bool cut = false;         // the numbered name lost the end of the base name
  for (int n = 1; FindDevType(candidate, manufacturerId, devKindId) == 0; ++n) {
    const std::int64_t other = FindDevTypeByName(candidate, manufacturerId);
    if (other == 0) break;
    if (n == 1) holder = other;
    const UnicodeString numbered = u" (" + System::Sysutils::IntToStr(n) + u") " + base;
    candidate = Cut(numbered, kTypeNameLength);
    cut = numbered.Length() > kTypeNameLength;
  }
  const std::int64_t found = FindDevType(candidate, manufacturerId, devKindId);
  std::int32_t heldClass = 0;
  if (found != 0 && entry_ && protectionClass_ != 0)
    if (ZQRO::AwCDevType* type = FindDevTypeById(found)) heldClass = type->GetClassEquip();
  const std::int64_t id = found != 0 ? found : CreateDevType(candidate, manufacturerId, devKindId);
  if (entry_) {
    const CStr_TESTEDDEVICE& device = *entry_->TestedDevice;
    // A numbered name cut to the host's length loses the end of the file's
    // name: two names that differ only there are one type, told like any
    // other merge.
    CSaid said = SaidTypeName(device);
    said.whole = said.whole && !cut;
    entryTypeCut_ = cut;
    const auto recordText = [&] {
      ZQRO::AwCDevType* type = FindDevTypeById(id);
      ZQRO::AwCManufacturer* manufacturer = type ? type->GetManufacturer() : nullptr;
      return TypeText(candidate, manufacturer ? manufacturer->GetAcronym() : UnicodeString());
    };
    NoteMaster(CMerged::DevType, id, found == 0, said, recordText, heldClass, protectionClass_);
    if (candidate != base && renamedTypes_.insert(id).second) {
      ZQRO::AwCDevType* other = holder != 0 ? FindDevTypeById(holder) : nullptr;
      ZQRO::AwCDevKind* otherKind = other ? other->GetDevKind() : nullptr;
      // The other device kind in the file's words where this writer wrote it.
      const UnicodeString otherKindName =
          otherKind ? MasterNameAsSaid(CMerged::DevKind, otherKind->GetDevKindId(), otherKind->GetDscr())
                    : UnicodeString();
      const UnicodeString kind = device.AsRead(u"txt", device.txt);
      renamed_.push_back(u"Typ " + said.shown + (kind.IsEmpty() ? UnicodeString() : u" der Geräteart " + Quoted(kind)) +
                         u" steht in der Datenbank als Typ " + recordText() + u": Den Namen " + Quoted(base) +
                         u" hat dort ein Typ" +
                         (otherKindName.IsEmpty() ? UnicodeString(u" einer anderen Geräteart")
                                                  : u" der Geräteart " + Quoted(otherKindName)) +
                         u".");
    }
  }
  if (found != 0) UpdateDevType(found);
  return id;
}

std::int64_t CDBImport::FindDevType(const UnicodeString& typeName, std::int64_t manufacturerId,
                                    std::int64_t devKindId) {
  return FoundInRun(runNames_.types, std::tuple(std::u16string(typeName.view()), manufacturerId, devKindId),
                    [&]() -> std::int64_t {
                      auto* found = Load<ZQRO::AwCDevType>(
                          db_, HostClass::DevType,
                          AW::CRoKey(typeName).AddInt64(manufacturerId).AddInt64(devKindId),
                          Fields({kTypeName, kTypeManufacturer, kTypeKind}));
                      return found ? found->GetTypeId() : 0;
                    },
                    &runNames_.typesMissing);
}

std::int64_t CDBImport::FindDevTypeByName(const UnicodeString& typeName, std::int64_t manufacturerId) {
  return FoundInRun(runNames_.typesByName, std::pair(std::u16string(typeName.view()), manufacturerId),
                    [&]() -> std::int64_t {
                      auto* found = Load<ZQRO::AwCDevType>(db_, HostClass::DevType,
                                                           AW::CRoKey(typeName).AddInt64(manufacturerId),
                                                           Fields({kTypeName, kTypeManufacturer}));
                      return found ? found->GetTypeId() : 0;
                    },
                    &runNames_.typesByNameMissing);
}

void CDBImport::UpdateDevType(std::int64_t id) {
  if (!settings_.RefreshImportData) return;
  // A found type that cannot be read is used as it is; one the host refuses
  // to store ends the run like any failed save.
  bool saved = true;
  try {
    auto* type = TypeRecord(id);
    if (!type) return;
    // A type that holds the values already is not written again.
    if (protectionClass_ != 0 && type->GetClassEquip() != protectionClass_) {
      type->SetClassEquip(protectionClass_);
      saved = type->Save(true);
    }
    if (saved && type->GetIsMedicalDevice() && insulationType_ != 0 &&
        type->GetInsulationType() != insulationType_) {
      type->SetInsulationType(insulationType_);
      saved = type->Save(true);
    }
  } catch (const System::Exception&) {
  }
  if (!saved) Step(txtCreateDevType, [] { AW::RaiseHostError(); });
}

std::int64_t CDBImport::CreateDevType(const UnicodeString& typeName, std::int64_t manufacturerId,
                                      std::int64_t devKindId) {
  return Step(txtCreateDevType, [&]() -> std::int64_t {
    auto* record = Create<ZQRO::AwCDevType>(db_, HostClass::DevType);
    if (!record) return -1;
    record->SetDevKindId(devKindId);
    record->SetTypeName(typeName);
    record->SetManufacturerId(manufacturerId);
    record->SetClassEquip(protectionClass_);
    if (medical_) {
      record->SetIsMedicalDevice(true);
      record->SetInsulationType(insulationType_);
    }
    record->SetIsElectricDevice(!medical_);
    record->SetTestInterval(devTypeTestInterval_);
    for (int i = 0; i < 8; ++i) record->SetInterval(i, testIntervals_[i]);
    record->SetIntervalUnit(0, 2);
    for (int i = 1; i < 8; ++i) record->SetIntervalUnit(i, testIntervalUnits_[i - 1]);
    AW::SaveOrRaise(*record);
    runNames_.typesMissing.clear();
    runNames_.typesByNameMissing.clear();
    const std::int64_t id = record->GetTypeId();
    return id == 0 ? -1 : id;
  });
}

ZQRO::AwCDevType* CDBImport::FindDevTypeById(std::int64_t id) {
  try {
    return TypeRecord(id);
  } catch (const System::Exception&) {
    return nullptr;
  }
}

}  // namespace VARD
