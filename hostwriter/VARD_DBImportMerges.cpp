// Entries that the host cannot tell from what its records hold: the host
// keeps a device number once per customer, a location name once per customer,
// and stores texts in its 8-bit code page. An entry that reaches a record
// holding other values in fields the entry gives, or that found it by texts
// that lost characters on the way, is written into it all the same; the user
// is told which, whichever import wrote the record first.
#include "VARD_DBImportRefresh.h"

namespace VARD {

namespace {

UnicodeString Quoted(const UnicodeString& text) { return u"„" + text + u"“"; }

constexpr int kDepartmentId = 0;

// The text as the file has it when it lost characters on the way to 8-bit;
// else empty.
UnicodeString LostText(const CStr_DBBase& record, const char16_t* attribute, const AnsiString& text) {
  if (!record.textsAsRead) return UnicodeString();
  UnicodeString asRead = record.AsRead(attribute, text);
  return asRead == UnicodeString(text) ? UnicodeString() : asRead;
}

// Texts as one key: a text read holds no control character, so the separator
// cannot come from one.
void AddToKey(std::u16string& key, const UnicodeString& text) {
  key += text.view();
  key += u'\x1F';
}

}  // namespace

const CStr_DBBase* LowestLevel(const CImportDev& entry) {
  if (entry.Room) return entry.Room;
  if (entry.Plane) return entry.Plane;
  if (entry.Building) return entry.Building;
  return entry.Property;
}

UnicodeString FieldText(CDBImport& writer, const CFieldInfo& info, std::int64_t id) {
  try {
    switch (info.record) {
      case CFieldInfo::None:
        return System::Sysutils::IntToStr(id);
      case CFieldInfo::Location:
        if (ZQRO::AwCLocation* l = writer.FindLocationById(id)) return l->GetLocationName();
        break;
      case CFieldInfo::DevType:
        if (ZQRO::AwCDevType* t = writer.FindDevTypeById(id)) return t->GetTypeName();
        break;
      case CFieldInfo::CostCentre:
        if (ZQRO::AwCCostCentre* c = writer.FindCostCentreById(id)) return c->GetCostCentreName();
        break;
      case CFieldInfo::Department:
        if (auto* d = Load<ZQRO::AwCDepartment>(writer.Database(), HostClass::Department, AW::CRoKey(id),
                                                Fields({kDepartmentId})))
          return d->GetName();
        break;
    }
  } catch (const System::Exception&) {
  }
  return UnicodeString();
}

UnicodeString NoteSide(const UnicodeString& base, const std::vector<CNoteField>& fields, bool entrySide,
                       const UnicodeString& tail) {
  UnicodeString side = base;
  for (const bool always : {true, false})
    for (const CNoteField& f : fields) {
      if (f.info->always != always || (!always && !f.differs)) continue;
      const UnicodeString& text = entrySide ? f.given : f.held;
      if (text.IsEmpty()) continue;
      side += u", " + (f.info->label + (u" " + (f.info->quoted ? Quoted(text) : text)));
    }
  if (!tail.IsEmpty()) side += u", " + tail;
  return side;
}

std::u16string CDBImport::LossyKey(CMerged::EKind kind) const {
  if (!entry_) return std::u16string();
  std::u16string key;
  switch (kind) {
    case CMerged::Customer: {
      const CStr_CUSTOMER* c = entry_->Customer;
      if (!c || !c->textsAsRead) break;
      if (LostText(*c, u"id", c->id).IsEmpty() && LostText(*c, u"txt", c->txt).IsEmpty()) break;
      AddToKey(key, c->AsRead(u"id", c->id));
      AddToKey(key, c->AsRead(u"txt", c->txt));
      break;
    }
    case CMerged::Location: {
      const CStr_DBBase* const levels[] = {entry_->Property, entry_->Building, entry_->Plane, entry_->Room};
      bool lost = false;
      int length = -1;
      for (const CStr_DBBase* level : levels) {
        if (!level || level->txt.IsEmpty()) continue;
        if (!LostText(*level, u"txt", level->txt).IsEmpty()) lost = true;
        length += 1 + level->txt.Length();  // one character a byte
      }
      // A name cut to what the host keeps lost its end.
      if (!lost && length <= kLocationNameLength) break;
      for (const CStr_DBBase* level : levels) AddToKey(key, level ? level->AsRead(u"txt", level->txt) : UnicodeString());
      break;
    }
    case CMerged::Device: {
      if (const CStr_TESTEDDEVICE* d = entry_->TestedDevice)
        if (const UnicodeString lost = LostText(*d, u"id", d->id); !lost.IsEmpty()) AddToKey(key, lost);
      break;
    }
  }
  return key;
}

void CDBImport::NoteMade(CMerged::EKind kind, std::int64_t hostId) {
  if (!entry_ || hostId <= 0) return;
  const std::u16string key = LossyKey(kind);
  if (!key.empty()) mergeMemory_.lossyKeys[kind][hostId].insert(key);
}

UnicodeString CDBImport::HostCustomerName(std::int64_t customerId) {
  try {
    if (ZQRO::AwCCustomer* c = FindCustomerById(customerId))
      return Quoted(c->GetAcronym()) + (c->GetCustNo().IsEmpty() ? UnicodeString() : u" (Nr. " + c->GetCustNo() + u")");
  } catch (const System::Exception&) {
  }
  return UnicodeString();
}

UnicodeString CDBImport::HostRecordName(CMerged::EKind kind, std::int64_t hostId) {
  try {
    switch (kind) {
      case CMerged::Customer:
        if (const UnicodeString name = HostCustomerName(hostId); !name.IsEmpty()) return u"einem Kunden " + name;
        break;
      case CMerged::Location:
        if (ZQRO::AwCLocation* l = FindLocationById(hostId)) return u"einem Standort " + Quoted(l->GetLocationName());
        break;
      case CMerged::Device:
        if (ZQRO::AwCDevice* d = FindDeviceById(hostId)) return u"einem Prüfling " + Quoted(d->GetDevNo());
        break;
    }
  } catch (const System::Exception&) {
  }
  static const char16_t* const kOne[] = {u"einem Kunden", u"einem Standort", u"einem Prüfling"};
  return kOne[kind];
}

UnicodeString CDBImport::MergedNote() const {
  if (merged_.empty()) return UnicodeString();
  std::vector<UnicodeString> lines;
  for (std::size_t i = 0; i < merged_.size() && i < kNoteLines; ++i) {
    const CMerged& m = merged_[i];
    lines.push_back(m.first + u" und " + m.second + u" wurden in der Datenbank zu " + m.host + u" zusammengeführt.");
  }
  return ListNote(u"Die Datenbank kann Einträge der Datei nicht unterscheiden:", lines, merged_.size());
}

}  // namespace VARD
