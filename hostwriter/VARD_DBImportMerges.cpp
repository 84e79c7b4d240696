// Entries of one file that the host cannot tell apart: the host keeps a
// device number once per customer, a location name once per customer, and
// stores texts in its 8-bit code page. Two entries that differ as the file
// has them but reach one host record are written into it; the user is told
// which.
#include "VARD_DBImportSteps.h"

namespace VARD {

void CDBImport::NoteEntry(CMerged::EKind kind, std::int64_t hostId, const std::u16string& identity,
                          const UnicodeString& name) {
  if (hostId <= 0) return;
  const auto [seen, added] = seen_.byKind[kind].try_emplace(hostId, CSeenEntry{identity, name});
  if (added || seen->second.identity == identity) return;
  if (!seen_.told[kind].emplace(hostId, identity).second) return;
  merged_.push_back({kind, seen->second.name, name, HostRecordName(kind, hostId)});
}

UnicodeString CDBImport::HostRecordName(CMerged::EKind kind, std::int64_t hostId) {
  const auto quoted = [](const UnicodeString& text) { return u"„" + text + u"“"; };
  try {
    switch (kind) {
      case CMerged::Customer:
        if (ZQRO::AwCCustomer* c = FindCustomerById(hostId))
          return u"einem Kunden " + quoted(c->GetAcronym()) +
                 (c->GetCustNo().IsEmpty() ? UnicodeString() : u" (Nr. " + c->GetCustNo() + u")");
        break;
      case CMerged::Location:
        if (ZQRO::AwCLocation* l = FindLocationById(hostId)) return u"einem Standort " + quoted(l->GetLocationName());
        break;
      case CMerged::Device:
        if (ZQRO::AwCDevice* d = FindDeviceById(hostId)) return u"einem Prüfling " + quoted(d->GetDevNo());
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
