// Entries that the host cannot tell from what its records hold: the host
// keeps a device number once per customer, a location name once per customer,
// finds a customer by its name, and stores texts in its 8-bit code page and
// to its lengths. An entry that reaches a record holding other values in
// fields the entry gives, or holding them in other words than the file's,
// is written into it all the same; the user is told which, whichever import
// wrote the record first. Cost centres, departments, manufacturers, device kinds
// and types, which devices share, are found by their names alone: two
// devices' names that the host keeps as one are told as well, and so is a
// type that an entry gives another protection class.
#include "VARD_DBImportRefresh.h"

namespace VARD {

namespace {

constexpr int kDepartmentId = 0;

// The words of the entry that made a cost centre, department, manufacturer,
// device kind or type, kept per record as one field.
const CFieldInfo kMasterName{u"Name"};

// How a note names a record of each kind (customers, locations and devices
// name themselves), and the record they became.
const char16_t* const kMasterLabel[CDBImport::CMerged::kKinds] = {
    u"", u"", u"", u"Kostenstelle", u"Abteilung", u"Hersteller", u"Geräteart", u"Typ"};
const char16_t* const kOne[CDBImport::CMerged::kKinds] = {
    u"einem Kunden",    u"einem Standort",   u"einem Prüfling", u"einer Kostenstelle",
    u"einer Abteilung", u"einem Hersteller", u"einer Geräteart", u"einem Typ"};

UnicodeString ProtectionClassText(std::int32_t protectionClass) {
  static const char16_t* const kRoman[] = {u"I", u"II", u"III"};
  return u", Schutzklasse " + (protectionClass >= 1 && protectionClass <= 3
                                   ? UnicodeString(kRoman[protectionClass - 1])
                                   : System::Sysutils::IntToStr(protectionClass));
}

}  // namespace

CSaid SaidText(const CStr_DBBase& record, const char16_t* attribute, const AnsiString& text, int length,
               bool full) {
  // Without a text as the file has it the 8-bit text is the file's.
  const bool lost = record.textsAsRead && record.textsAsRead->count(attribute);
  if (!full && !lost && (length <= 0 || text.Length() <= length)) return CSaid();
  CSaid said;
  said.words = record.AsRead(attribute, text);
  said.shown = said.words;
  const UnicodeString kept(text);
  said.whole = (length > 0 ? Cut(kept, length) : kept) == said.words;
  return said;
}

UnicodeString TypeText(const UnicodeString& name, const UnicodeString& manufacturer) {
  return Quoted(name) + (manufacturer.IsEmpty() ? UnicodeString() : u" (Hersteller " + Quoted(manufacturer) + u")");
}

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
        if (ZQRO::AwCLocation* l = writer.FindLocationById(id)) return writer.LocationNameAsSaid(*l);
        break;
      case CFieldInfo::DevType:
        if (ZQRO::AwCDevType* t = writer.FindDevTypeById(id)) {
          ZQRO::AwCManufacturer* m = t->GetManufacturer();
          return TypeText(t->GetTypeName(), m ? m->GetAcronym() : UnicodeString());
        }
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

const CSaidOfRecord* CDBImport::SaidOf(CMerged::EKind kind, std::int64_t hostId) const {
  const auto& records = mergeMemory_.said[kind];
  const auto found = records.find(hostId);
  return found == records.end() ? nullptr : &found->second;
}

CSaidOfRecord* CDBImport::SaidFor(CMerged::EKind kind, std::int64_t hostId) {
  return entry_ && hostId > 0 ? &mergeMemory_.said[kind][hostId] : nullptr;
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
      default:  // the others are named where they are noted
        break;
    }
  } catch (const System::Exception&) {
  }
  return kOne[kind];
}

UnicodeString CDBImport::MasterNameAsSaid(CMerged::EKind kind, std::int64_t id, const UnicodeString& held) const {
  const CSaid* known = SaidIn(SaidOf(kind, id), kMasterName);
  return known ? known->words : held;
}

void CDBImport::NoteMaster(CMerged::EKind kind, std::int64_t id, bool made, const CSaid& said,
                           const std::function<UnicodeString()>& recordText, std::int32_t heldClass,
                           std::int32_t givenClass) {
  if (!entry_ || id <= 0) return;
  // The record holds the words of the entry that made it (kept where the
  // host holds them otherwise); of one that only reached it nothing is known.
  if (made) {
    if (!said.whole) mergeMemory_.said[kind][id][&kMasterName] = said;
    return;
  }
  const CSaid* known = SaidIn(SaidOf(kind, id), kMasterName);
  const bool wordsDiffer = known ? known->words != said.words : !said.whole;
  const bool classDiffers = heldClass != 0 && givenClass != 0 && heldClass != givenClass;
  // A record the entry's own device held already is told by the device's note.
  if (!classDiffers && (!wordsDiffer || EntryDeviceHolds(kind, id))) return;
  const UnicodeString label = UnicodeString(kMasterLabel[kind]) + u" ";
  const UnicodeString record = recordText();
  UnicodeString first = label + (known ? known->shown : record), second = label + said.shown,
                host = UnicodeString(kOne[kind]) + u" " + record;
  if (classDiffers) {
    first += ProtectionClassText(heldClass);
    second += ProtectionClassText(givenClass);
    host += ProtectionClassText(settings_.RefreshImportData ? givenClass : heldClass);
  }
  if (!mergeMemory_.toldTexts[kind].emplace(id, std::u16string(second.view())).second) return;
  merged_.push_back({kind, std::move(first), std::move(second), std::move(host)});
}

UnicodeString CDBImport::MergedNote() const {
  std::vector<UnicodeString> lines;
  for (std::size_t i = 0; i < merged_.size() && i < kNoteLines; ++i) {
    const CMerged& m = merged_[i];
    lines.push_back(m.first + u" und " + m.second + u" wurden in der Datenbank zu " + m.host + u" zusammengeführt.");
  }
  return JoinLines(
      {merged_.empty() ? UnicodeString()
                       : ListNote(u"Die Datenbank kann Einträge der Datei nicht unterscheiden:", lines, merged_.size()),
       renumbered_.empty()
           ? UnicodeString()
           : ListNote(u"Die Datenbank hat Kundennummern der Datei schon an andere Kunden vergeben:", renumbered_,
                      renumbered_.size()),
       renamed_.empty()
           ? UnicodeString()
           : ListNote(u"Die Datenbank führt Typen der Datei unter einem anderen Namen:", renamed_, renamed_.size())});
}

}  // namespace VARD
