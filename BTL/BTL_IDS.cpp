/*
 * Turns numeric text ids into texts from ini files, along two paths. AIDSIni formats the id as a
 * key and asks the ini layer on each call, whereas AIDSFile reads its whole id table into a string
 * list at the first GetText by position and answers from memory until Unload. The GetText with a
 * default bypasses that list and reads from the file, and the messages about missing files and
 * keys rely on this. The free functions at the end serve the library's own table, one shared
 * object, or format and show a text of a given table.
 */
#include "BTL_IDS.h"

#include "AppInfo.h"
#include "BTL_Paths.h"
#include "BTL_Tools.h"
#include "UTL_STR_Utilities.h"
#include "UiDriver.h"

namespace BTL {

using namespace System::Sysutils;

// --- AIDSIni ---------------------------------------------------------------------
UnicodeString AIDSIni::KeyOf(int id) const {
  return UTL::FormatInt(UnicodeString(keyFormat_), id);
}

UnicodeString AIDSIni::GetText(int id) { return ReadText(KeyOf(id), UnicodeString()); }

UnicodeString AIDSIni::GetTextDef(int id, const UnicodeString& def) {
  return ReadText(KeyOf(id), def);
}

CIDSIniFile::CIDSIniFile() : AIDSIni(new CWIN_IniFileImp()) {}

// A null prefix counts as empty and leaves "_German.ids". The IDS folder is taken once, here,
// whereas an AIDSFile of folder mode 1 asks for it at each use.
Ci18nIniFile::Ci18nIniFile(const char* prefix, const char* keyFormat) {
  Init(u"IDS", UnicodeString(prefix ? prefix : "") + u"_German.ids", keyFormat, GetIDSPath());
}

void Ci18nIniFile::Init(const UnicodeString& section, const UnicodeString& fileName,
                        const char* keyFormat, const UnicodeString& folder) {
  Open(section, fileName, folder);
  keyFormat_ = keyFormat ? keyFormat : "000000000";
}

// --- AIDSFile --------------------------------------------------------------------
AIDSFile::AIDSFile(int folderMode, const UnicodeString& fileName, const std::int32_t* idTable)
    : folderMode_(folderMode), path_(fileName), ids_(idTable) {}

AIDSFile::~AIDSFile() { Unload(); }

UnicodeString AIDSFile::GetPath() const {
  // The folder of modes 1 and 2 is taken when the file is used, so that it
  // follows the installation the host has set up by then.
  if (folderMode_ == 1) return GetIDSPath() + path_;
  if (folderMode_ == 2) return GetProgramFolder() + path_;
  return path_;
}

// Walks the table up to the -1 that ends it, which is not counted; a null table has no entries.
int AIDSFile::Count() const {
  int n = 0;
  while (ids_ && ids_[n] != -1) ++n;
  return n;
}

void AIDSFile::SetFolder(const UnicodeString& folder, bool check) {
  // The old texts go first, so that the next GetText by position loads from the new place.
  Unload();
  path_ = folder + GetPath();
  folderMode_ = 0;
  if (check) CheckFile();
}

void AIDSFile::SetFileName(const UnicodeString& fileName) {
  Unload();
  path_ = fileName;
  folderMode_ = 0;
}

bool AIDSFile::CheckFile() {
  const UnicodeString path = GetPath();
  if (FileExists(path)) return true;
  // Taken with a default, which never calls Load, so the message can be built even when the
  // missing file is the library's own.
  const UnicodeString format =
      GetLibraryTextDef(kLibTextMissingFile, u"IDS File \n'%s'\n is missing.");
  Platform::MessageBox(SafeFormat(format, {path}), Platform::ApplicationTitle(),
                       Platform::MB_ICONERROR);
  return false;
}

void AIDSFile::Load() {
  if (cache_) return;
  auto texts = std::make_unique<Classes::TStringList>();
  CWIN_IniFile ini(GetPath(), section_);
  // GetLibraryText would call Load again here while the library's own table is loading, before
  // cache_ is set, and never end.
  const UnicodeString missingKey =
      GetLibraryTextDef(kLibTextMissingKey, u"IDS-Key '%s' is missing in File \n'%s'.");
  for (int i = 0; ids_ && ids_[i] != -1; ++i) {
    const UnicodeString key = UTL::FormatInt(u"000000000", ids_[i]);
    // A missing key still adds an entry, the message itself, so that list positions stay in step
    // with ids_.
    texts->Add(ini.ReadText(key, SafeFormat(missingKey, {key, ini.GetFileName()})));
  }
  // Set only after the loop: if an exception ends it early, the table still counts as not loaded.
  cache_ = std::move(texts);
}

UnicodeString AIDSFile::GetText(int position) {
  Load();
  return cache_->Strings(position);
}

UnicodeString AIDSFile::GetText(int position, const UnicodeString& def) {
  if (position < 0 || position >= Count()) return def;
  CWIN_IniFile ini(GetPath(), section_);
  return ini.ReadText(IntToStr(ids_[position]), def);
}

void AIDSFile::Unload() {
  WIN::CCriticalSection lock(lock_.Get());
  cache_.reset();
}

// --- the base library's table ----------------------------------------------------------
const std::int32_t Ci18n_IDSFile::kIds[] = {
    100000100, 100000101, 100000200, 100000210, 100000330, 100000340, 100000350, 100000360,
    100000400, 100000410, 100000900, 100000901, 100001000, 100001001, 100001500, 100001510,
    100002000, 100003000, 100004000, 100004010, 100005000, 200000000, 200000001, 200000002,
    200000003, 200000004, 200000005, 200000006, 200000007, 200000008, 200000009, 200000010,
    200000011, 200000012, 200011000, 200011010, 200011020, 200011060, 200020000, -1};

Ci18n_IDSFile::Ci18n_IDSFile() : AIDSFile(1, u"BTL_German.ids", kIds) {}

Ci18n_IDSFile& LibraryTexts() {
  // Built at the first call.
  static Ci18n_IDSFile table;
  return table;
}

UnicodeString GetLibraryText(int position) { return LibraryTexts().GetText(position); }

UnicodeString GetLibraryTextDef(int position, const UnicodeString& def) {
  return LibraryTexts().GetText(position, def);
}

UnicodeString FormatLibraryText(int position, CFormatArgs args) {
  return FormatTextV(LibraryTexts(), position, args);
}

// The id means whatever the table takes: a text id for AIDSIni, a position for AIDSFile.
UnicodeString FormatTextV(AID_Strings& table, int id, CFormatArgs args) {
  return SafeFormat(table.GetText(id), args);
}

int IDSMessageBox(AID_Strings& table, int id, unsigned flags) {
  return Platform::MessageBox(table.GetText(id), Platform::ApplicationTitle(), flags);
}

}  // namespace BTL
