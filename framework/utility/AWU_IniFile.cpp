/*
 * Loads the settings from the file into public fields and writes them back section by section.
 * Loading fills the fields directly, while the setters compare first and raise Modified, which
 * decides whether a save writes at all. Reading and writing share one table of sections, and the
 * key functions work on whichever section that walk has made current. Loading can itself raise
 * Modified when the add-in's name or version differs from the stored one, and choosing the ports
 * to probe can drop a remembered port or type, so both may leave something to save.
 */
#include "AWU_IniFile.h"

#include "AWU_AddIn.h"
#include "AWU_i18n.h"
#include "Dialogs.h"

namespace AWU {

using System::Sysutils::Exception;
using System::Sysutils::IntToStr;
using System::Sysutils::LowerCase;
using System::Sysutils::Trim;

namespace {

// The error text with the first "%1" and the first "%2" of the template
// replaced in one pass, so that a file name holding "%2" stays as it is.
UnicodeString FillPlaceholders(const UnicodeString& format, const UnicodeString& first,
                               const UnicodeString& second) {
  // Only the template is scanned, never the inserted text. With the template %1: %2, the name
  // a%2.ini and the reason denied, the result is a%2.ini: denied. A repeated placeholder or a
  // percent sign at the end is copied as it stands.
  std::u16string out;
  const std::u16string_view f = format.view();
  bool firstDone = false, secondDone = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'%' && i + 1 < f.size()) {
      if (f[i + 1] == u'1' && !firstDone) {
        out += first.view();
        firstDone = true;
        ++i;
        continue;
      }
      if (f[i + 1] == u'2' && !secondDone) {
        out += second.view();
        secondDone = true;
        ++i;
        continue;
      }
    }
    out += f[i];
  }
  return UnicodeString(std::u16string_view(out));
}

// Splits at commas, trims each word and drops empty ones, so ",Serial" gives the single word
// Serial and an empty text gives no words. Pos counts from 1 and returns 0 when no comma is left,
// which ends the loop after the last word.
std::vector<UnicodeString> CommaWords(const UnicodeString& text) {
  std::vector<UnicodeString> words;
  UnicodeString rest = text;
  while (!rest.IsEmpty()) {
    const int comma = rest.Pos(u',');
    const UnicodeString word = Trim(comma ? rest.SubString(1, comma - 1) : rest);
    if (!word.IsEmpty()) words.push_back(word);
    rest = comma ? rest.SubString(comma + 1, rest.Length()) : UnicodeString();
  }
  return words;
}

bool Contains(const WIN::CComNoList& list, std::int32_t port) {
  for (std::uint32_t i = 0; i < list.Count(); ++i)
    if (list[i] == port) return true;
  return false;
}

// An equal value leaves Modified alone, so setting what is already there causes no write. A field
// assigned directly, as the read methods do, is not noticed as a change and would not be saved by
// itself.
template <class T>
void Set(CIniFile& ini, T& field, const T& value) {
  if (field == value) return;
  field = value;
  ini.Modified = true;
}

}  // namespace

// --- AIniFile -------------------------------------------------------------------

AIniFile::AIniFile(const UnicodeString& fileName)
    : file_(std::make_unique<BTL::CWIN_IniFileImp>(fileName)) {}

AIniFile::~AIniFile() = default;

// The file is made writable even if no setting changed, because Modified is looked at only later,
// in WriteAllSections. After a failed write Modified is still set, so another Save on the same
// object tries again.
void AIniFile::Save() {
  try {
    // Read-only files are made writable; a hidden attribute does not exist here.
    if (file_->FileExists() && file_->IsReadOnly()) file_->MakeWritable();
    WriteAllSections();
  } catch (const Exception& e) {
    // A file that could not be written: the system's reason after the file
    // name, which the box names itself.
    const auto* written = dynamic_cast<const BTL::EIniWriteError*>(&e);
    // Any other exception, or a write error without a reason, falls back to the exception's own
    // message.
    const UnicodeString reason =
        written && !written->Reason.IsEmpty() ? written->Reason : e.Message;
    const UnicodeString text =
        FillPlaceholders(Ci18n().GetText(idsSettingsWriteFailed), GetFileName(), reason);
    Dialogs::MessageDlg(text, Platform::mtError, Platform::MsgDlgButton(Platform::mbOK));
  }
}

bool AIniFile::ValueExists(const UnicodeString& section, const UnicodeString& key) {
  Classes::TStringList keys;
  // Looks through the key names instead of reading the value, since an empty value read back could
  // not be told from a missing key.
  file_->ReadSection(section, keys);
  return keys.IndexOf(key) >= 0;
}

// --- CIniFile -----------------------------------------------------------------------

const char16_t* const CIniFile::kDataFileModeNames[kDataFileModeCount] = {u"none", u"log", u"via",
                                                                          u"from", u"into"};

CIniFile::CIniFile() : CIniFile(false, AAddIn::Utility() ? AAddIn::Utility()->GetIniFileName()
                                                           : UnicodeString()) {}

CIniFile::CIniFile(bool standardOnly, const UnicodeString& fileName)
    : AIniFile(fileName), StandardOnly(standardOnly) {}

void CIniFile::ReadAndWriteSections(bool write) {
  struct Part {
    const char16_t* name;
    void (CIniFile::*read)();
    void (CIniFile::*write)();
  };
  // STANDARD has to stay first, because StandardOnly ends the walk after one entry. The pointers
  // name virtual methods, so the call runs a derived class's override, which is how ReadSpecific
  // and WriteSpecific get their turn.
  static const Part parts[] = {
      {u"STANDARD", &CIniFile::ReadStandard, &CIniFile::WriteStandard},
      {u"COMMUNICATION", &CIniFile::ReadCommunication, &CIniFile::WriteCommunication},
      {u"IMPORT", &CIniFile::ReadImport, &CIniFile::WriteImport},
      {u"SPECIFIC", &CIniFile::ReadSpecific, &CIniFile::WriteSpecific}};
  for (const Part& p : parts) {
    // Set before the call, since the key functions take their section from this field.
    Section = p.name;
    (this->*(write ? p.write : p.read))();
    if (StandardOnly) break;
  }
}

void CIniFile::ReadAllSections() {
  // Cleared before reading and not after, because ReadStandard may set it again for a new name or
  // version, and that change must survive until the save.
  Modified = false;
  ReadAndWriteSections(false);
  // Leaves the last section, so that a key read or written outside the walk does not land in it by
  // accident.
  Section = u"NONE";
}

void CIniFile::WriteAllSections() {
  if (!Modified) return;
  // One store of the file for all its keys, none when they hold what it holds.
  BTL::CWIN_IniFileImp::CWriteBatch batch(File());
  ReadAndWriteSections(true);
  batch.Commit();
  // Reached only if the commit did not throw, so a failed write keeps the changes pending.
  Modified = false;
}

void CIniFile::ReadStandard() {
  StoredVersion = ReadString(u"Version", UnicodeString());
  StoredAddInName = ReadString(u"AddIn name", UnicodeString());
  // Read as text and not as a flag, because besides 1 and 0 it can hold the word never.
  ShowFirstUse = ReadString(u"Show first use dialog", u"1");
  AddInActive = ReadBool(u"AddIn is active", true);
  AAddIn* addIn = AAddIn::Utility();
  // Without an add-in there is nothing to compare with, and the stored identity stays as read.
  if (!addIn) return;
  const UnicodeString name = addIn->GetNameAfterPrefix();
  if (name != StoredAddInName) SetAddInName(name);
  const UnicodeString version = addIn->GetFileVersion();
  if (version == StoredVersion) return;
  SetVersion(version);
  // Any difference in version, including none stored yet, makes the first-use dialog due again: a
  // stored 0 becomes 1. Only never, in any case and with blanks around it, outlasts the change.
  if (LowerCase(Trim(ShowFirstUse)) != u"never") SetShowFirstUse(true);
}

void CIniFile::ReadCommunication() {
  DetectionActive = ReadBool(u"Detection active", true);
  UsedPort = ReadUsedPort();
  MaxPorts = ReadMaxPorts();
  UseInvalidPorts = ReadBool(u"Use invalid ports", false);
  SupportedPortTypes = ReadString(u"Supported port types", u",Serial");
  UsedPortType = ReadString(u"Used port type", UnicodeString());
  LoggingActive = ReadBool(u"Logging active", true);
  DetectionSoundOn = ReadBool(u"Detection sound on", false);
  SupportModeOn = ReadBool(u"Support mode on", true);
}

void CIniFile::ReadImport() { DataFileMode = ReadDataFileMode(); }

// The keys here and in the other write methods must be spelled as in their read counterparts, or
// the next load would miss the saved value and take the default.
void CIniFile::WriteStandard() {
  WriteString(u"Version", StoredVersion);
  WriteString(u"AddIn name", StoredAddInName);
  WriteString(u"Show first use dialog", ShowFirstUse);
  WriteBool(u"AddIn is active", AddInActive);
}

void CIniFile::WriteCommunication() {
  WriteBool(u"Detection active", DetectionActive);
  WriteInteger(u"Used port", UsedPort);
  WriteInteger(u"Max. ports number", MaxPorts);
  WriteBool(u"Use invalid ports", UseInvalidPorts);
  WriteString(u"Supported port types", SupportedPortTypes);
  WriteString(u"Used port type", UsedPortType);
  WriteBool(u"Logging active", LoggingActive);
  WriteBool(u"Detection sound on", DetectionSoundOn);
  WriteBool(u"Support mode on", SupportModeOn);
}

void CIniFile::WriteImport() {
  // The field is public and may hold any number, so it is checked before it indexes the table; a
  // value outside 0 to 4 is stored as none.
  const bool known = DataFileMode >= 0 && DataFileMode < kDataFileModeCount;
  WriteString(u"Data file mode", known ? kDataFileModeNames[DataFileMode] : u"none");
}

void CIniFile::SetAddInActive(const bool& value) { Set(*this, AddInActive, value); }
void CIniFile::SetVersion(const UnicodeString& value) { Set(*this, StoredVersion, value); }
void CIniFile::SetAddInName(const UnicodeString& value) { Set(*this, StoredAddInName, value); }
void CIniFile::SetShowFirstUse(const bool& value) {
  Set(*this, ShowFirstUse, UnicodeString(value ? u"1" : u"0"));
}
bool CIniFile::IsFirstUse() { return ShowFirstUse == u"1"; }
void CIniFile::SetDetectionActive(const bool& value) { Set(*this, DetectionActive, value); }
void CIniFile::SetUsedPort(const std::int32_t& value) { Set(*this, UsedPort, value); }
void CIniFile::SetSupportedPortTypes(const UnicodeString& value) {
  Set(*this, SupportedPortTypes, value);
}
void CIniFile::SetUsedPortType(const UnicodeString& value) { Set(*this, UsedPortType, value); }
void CIniFile::SetLoggingActive(const bool& value) { Set(*this, LoggingActive, value); }
void CIniFile::SetDataFileMode(const std::int32_t& value) { Set(*this, DataFileMode, value); }
void CIniFile::SetDetectionSoundOn(const bool& value) { Set(*this, DetectionSoundOn, value); }

void CIniFile::SetSupportMode(const bool& on) {
  // These three go straight to the fields, so overrides of SetLoggingActive or SetDataFileMode are
  // not called. The mode 2 is the position of via in the name table, and 0 that of none.
  Set(*this, SupportModeOn, on);
  Set(*this, LoggingActive, on);
  Set(*this, DataFileMode, on ? 2 : 0);
}

UnicodeString CIniFile::GetUsedPortName() {
  if (UsedPort == -1) return UnicodeString();
  // Ports are held counted from 0 but shown counted from 1, so index 0 reads COM 1.
  return UnicodeString(u"COM ") + IntToStr(UsedPort + 1);
}

std::int32_t CIniFile::ReadUsedPort() {
  const std::int32_t port = ReadInteger(u"Used port", -1);
  // Port indexes run from 0 to 255; anything else means no used port.
  return port < 0 || port >= 256 ? -1 : port;
}

std::int32_t CIniFile::ReadMaxPorts() {
  const std::int32_t n = ReadInteger(u"Max. ports number", 20);
  // The upper bound also serves GetPortsToProbe, which keeps the highest index in eight bits: 256
  // ports give 255, which just fits.
  return n <= 0 || n > 256 ? 20 : n;
}

std::int32_t CIniFile::ReadDataFileMode() {
  const UnicodeString mode = LowerCase(ReadString(u"Data file mode", u"via"));
  for (int i = 0; i < kDataFileModeCount; ++i)
    if (mode.Pos(UnicodeString(kDataFileModeNames[i])) > 0) return i;
  return 0;
}

void CIniFile::UseSection() {
  if (Section.IsEmpty()) Section = u"NONE";
  // Selected anew before each key access, because Section is a public field that may have changed
  // since the last one.
  File().SetSection(Section);
}

bool CIniFile::ReadBool(const UnicodeString& key, bool def) {
  UseSection();
  return File().ReadBool(key, def);
}

std::int32_t CIniFile::ReadInteger(const UnicodeString& key, std::int32_t def) {
  UseSection();
  // A value that is not a number gives the default (not the profile
  // engine's leading-number reading).
  return File().BTL::AIniImp::ReadInteger(key, def);
}

UnicodeString CIniFile::ReadString(const UnicodeString& key, const UnicodeString& def) {
  UseSection();
  return File().ReadString(key, def);
}

void CIniFile::WriteBool(const UnicodeString& key, bool value) {
  UseSection();
  File().WriteBool(key, value);
}

void CIniFile::WriteInteger(const UnicodeString& key, std::int32_t value) {
  UseSection();
  File().WriteInteger(key, value);
}

void CIniFile::WriteString(const UnicodeString& key, const UnicodeString& value) {
  UseSection();
  File().WriteString(key, value);
}

std::vector<int> CIniFile::PortsToProbe() {
  // Asks with the used port preferred, so this call can clear the used port or type. The change
  // lasts beyond this object only if SaveSettings follows.
  const WIN::CComNoList ports = GetPortsToProbe(true);
  return std::vector<int>(ports.begin(), ports.end());
}

WIN::CComNoList CIniFile::GetPortsToProbe(const bool& preferUsed) {
  // The highest index and not the count: 20 ports give 19. MaxPorts has to lie between 1 and 256,
  // as ReadMaxPorts ensures; 0 would wrap round to 255.
  const std::uint8_t highest = static_cast<std::uint8_t>(MaxPorts - 1);
  WIN::CComNoList candidates;
  if (UseInvalidPorts)
    for (std::int32_t i = 0; i < MaxPorts; ++i) candidates.Add(i);
  else
    WIN::GetExistingComPorts(highest, candidates);
  // Leaves before any setter is reached, so a plain list of candidates never changes the settings.
  if (!preferUsed) return candidates;
  if (UsedPort == -1) {
    if (!UsedPortType.IsEmpty()) {
      WIN::CComNoList typed;
      WIN::GetComPortsOfTypes(CommaWords(UsedPortType), highest, typed);
      if (typed.Count() > 0) return typed;
      // No port of the remembered type was found, so the type is forgotten and all candidates are
      // probed.
      SetUsedPortType(UnicodeString());
    }
    return candidates;
  }
  if (Contains(candidates, UsedPort)) {
    WIN::CComNoList used;
    used.Add(UsedPort);
    return used;
  }
  // The used port is not among the candidates, so it and its type are both forgotten. With used
  // port 4 and candidates 0 and 2, the port becomes -1 and both candidates are returned. Had the
  // type stayed, the next call would narrow the search to it.
  SetUsedPortType(UnicodeString());
  SetUsedPort(-1);
  return candidates;
}

}  // namespace AWU
