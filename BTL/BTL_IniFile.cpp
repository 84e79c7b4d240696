/*
 * Builds ini-file access in layers. AIniImp derives list reads, bulk writes and typed values from
 * a few virtual primitives, CWIN_IniFileImp supplies these through the profile engine, and AIni
 * owns one implementation and forwards to it. ReadString, WriteString and DeleteKey take no
 * section but work on the current one, section_, so methods that are given a section switch it
 * with CIniImpSection, which restores the old one on leaving. While a CWriteBatch is open, writes,
 * deletions and erasures go to batch_ instead of the file.
 */
#include "BTL_IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>

#include "BTL_IDS.h"
#include "BTL_Paths.h"
#include "BTL_StringList.h"
#include "BTL_Tools.h"
#include "LastError.h"
#include "Profile.h"
#include "UTL_STR_Utilities.h"

namespace BTL {

using namespace System::Sysutils;

namespace {

// Splits "key=value" at the first "=", both sides trimmed; false without "=".
bool SplitLine(const UnicodeString& line, UnicodeString& key, UnicodeString& value) {
  // Pos counts from 1 and gives 0 when nothing is found. "a = b=c" splits into "a" and "b=c"; "=x"
  // passes with an empty key.
  const int eq = line.Pos(u'=');
  if (eq == 0) return false;
  key = Trim(line.SubString(1, eq - 1));
  value = Trim(line.SubString(eq + 1, line.Length()));
  return true;
}

}  // namespace

// --- AIniImp --------------------------------------------------------------------
AIniImp::AIniImp(const UnicodeString& fileName, std::uint32_t option1, std::uint32_t option2)
    : option1_(option1), option2_(option2) {
  // Called from a constructor, so this class's version runs even if a descendant overrides
  // SetFileName.
  SetFileName(fileName);
}

AIniImp::~AIniImp() = default;

void AIniImp::SetOptions(std::uint32_t first, std::uint32_t second) {
  option1_ = first;
  option2_ = second;
}

void AIniImp::SetFileName(const UnicodeString& name) {
  fileName_ = name;
  fullFolder_ = BTL::GetFullFolder(name);
  // LastDelimiter gives 0 without a separator, and the whole name is then the bare name.
  // "/a/b.ini" gives the bare name "b.ini" and the folder "/a/"; "b.ini" alone leaves the folder
  // empty.
  const int sep = name.LastDelimiter(u"/\\:");
  bareName_ = name.SubString(sep + 1, name.Length());
}

bool AIniImp::SectionExists(const UnicodeString& section) {
  CStringList keys;
  ReadSection(section, *keys);
  return keys.Count() > 0;
}

bool AIniImp::ValueExists(const UnicodeString& section, const UnicodeString& key) {
  CStringList keys;
  ReadSection(section, *keys);
  // Looks for the key only, so a key with an empty value counts as present here, unlike in
  // CWIN_IniFileImp.
  return keys->IndexOf(key) >= 0;
}

bool AIniImp::ValueExists(const UnicodeString& key) { return ValueExists(section_, key); }

void AIniImp::ReadValues(const UnicodeString& section, Classes::TStrings& values) {
  // ReadString below reads from the current section; without the switch the keys of one section
  // would be looked up in another.
  CIniImpSection scope(this, section);
  values.Clear();
  CStringList keys;
  ReadSection(section, *keys);
  for (int i = 0; i < keys.Count(); ++i) values.Add(ReadString(keys.Strings(i), UnicodeString()));
}

void AIniImp::ReadSectionValues(const UnicodeString& section, Classes::TStrings& lines) {
  CIniImpSection scope(this, section);
  lines.Clear();
  CStringList keys;
  ReadSection(section, *keys);
  for (int i = 0; i < keys.Count(); ++i)
    lines.Add(keys.Strings(i) + u"=" + ReadString(keys.Strings(i), UnicodeString()));
}

void AIniImp::ReadKeysAndValues(const UnicodeString& section, Classes::TStrings& keys, Classes::TStrings& values) {
  CIniImpSection scope(this, section);
  keys.Clear();
  values.Clear();
  ReadSection(section, keys);
  // Adds one value for each key, even an empty one, so that both lists share their indexes.
  for (int i = 0; i < keys.Count(); ++i) values.Add(ReadString(keys.Strings(i), UnicodeString()));
}

void AIniImp::AddMissingValues(const UnicodeString& section, const Classes::TStrings& lines) {
  CIniImpSection scope(this, section);
  CSortedStringList existing(Classes::dupIgnore);
  // Read once before the writes and not extended by them: of two lines with the same new key, both
  // are written, in their order.
  ReadSection(section, *existing);
  UnicodeString key, value;
  for (int i = 0; i < lines.Count(); ++i)
    if (SplitLine(lines.Strings(i), key, value) && !existing.Find(key)) WriteString(key, value);
}

// Overwrites keys that exist and leaves keys the lines do not mention; lines without "=" are
// skipped.
void AIniImp::WriteSectionValues(const UnicodeString& section, const Classes::TStrings& lines) {
  CIniImpSection scope(this, section);
  UnicodeString key, value;
  for (int i = 0; i < lines.Count(); ++i)
    if (SplitLine(lines.Strings(i), key, value)) WriteString(key, value);
}

void AIniImp::EraseAllSections() {
  CStringList sections;
  // The names are collected before the first erasure, so the loop does not depend on a list that
  // shrinks under it.
  ReadSections(*sections);
  for (int i = 0; i < sections.Count(); ++i) EraseSection(sections.Strings(i));
}

bool AIniImp::ReadBool(const UnicodeString& key, bool def) {
  // Any number other than 0 is true, so "2" reads as true; an empty or non-numeric value gives the
  // default.
  return StrToIntDef(ReadString(key, UnicodeString()), def ? 1 : 0) != 0;
}

char AIniImp::ReadChar(const UnicodeString& key, char def) {
  const UnicodeString d = def ? UnicodeString(AnsiString(&def, 1)) : UnicodeString();
  const UnicodeString s = ReadString(key, d);
  // Strings are indexed from 1, so s[1] is the first character, and the test for empty must come
  // before it.
  return s.IsEmpty() ? '\0' : static_cast<char>(s[1] & 0xFF);
}

char16_t AIniImp::ReadWideChar(const UnicodeString& key, char16_t def) {
  const UnicodeString s = ReadString(key, def ? UnicodeString(&def, 1) : UnicodeString());
  return s.IsEmpty() ? u'\0' : s[1];
}

int AIniImp::ReadInteger(const UnicodeString& key, int def) {
  return StrToIntDef(ReadString(key, UnicodeString()), def);
}

std::int64_t AIniImp::ReadInt64(const UnicodeString& key, std::int64_t def) {
  return StrToInt64Def(ReadString(key, UnicodeString()), def);
}

double AIniImp::ReadFloat(const UnicodeString& key, double def) {
  // Read with an empty default, so that an absent key falls through both marks to ToFloatDef and
  // its default.
  const UnicodeString s = ReadString(key, UnicodeString());
  if (s == u"+oo") return DBL_MAX;
  if (s == u"-oo") return -DBL_MAX;
  return UTL::ToFloatDef(s, def);
}

void AIniImp::WriteBool(const UnicodeString& key, bool value) {
  WriteString(key, value ? u"1" : u"0");
}
void AIniImp::WriteChar(const UnicodeString& key, char value) {
  WriteString(key, UnicodeString(AnsiString(&value, 1)));
}
void AIniImp::WriteWideChar(const UnicodeString& key, char16_t value) {
  WriteString(key, UnicodeString(&value, 1));
}
void AIniImp::WriteInteger(const UnicodeString& key, int value) { WriteString(key, IntToStr(value)); }
void AIniImp::WriteInt64(const UnicodeString& key, std::int64_t value) {
  WriteString(key, IntToStr(value));
}
void AIniImp::WriteFloat(const UnicodeString& key, double value) {
  WriteString(key, FloatToStr(value));
}

// --- CWIN_IniFileImp ------------------------------------------------------------------
std::uint32_t CWIN_IniFileImp::MakeWritable() {
  const std::string path = Platform::ProfilePath(fileName_).ToUtf8();
  struct stat st {};
  // Changes the mode only of an existing file whose owner may not write, and adds just that bit:
  // 0444 becomes 0644. A missing file is no error. A failed chmod returns the error code, other
  // paths the 0 of FlushCache.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0 &&
      ::chmod(path.c_str(), st.st_mode | S_IWUSR) != 0)
    return Platform::SetLastErrorFromErrno();
  return FlushCache();
}

std::uint32_t CWIN_IniFileImp::FlushCache() {
  Platform::FlushProfile(Platform::ProfilePath(fileName_));
  return 0;
}

bool CWIN_IniFileImp::IsReadOnly() { return IsFileReadOnly(Platform::ProfilePath(fileName_)); }

bool CWIN_IniFileImp::FileExists() { return BTL::FileExists(Platform::ProfilePath(fileName_)); }

bool CWIN_IniFileImp::ValueExists(const UnicodeString& section, const UnicodeString& key) {
  // Only emptiness is tested, so the limit of 5 is enough where ReadString passes 65535.
  return !Platform::GetProfileString(fileName_, section, key, UnicodeString(), 5).IsEmpty();
}

namespace {
// Replaces what the list held; no names leave it empty, which SectionExists takes as a section
// that does not exist.
void Fill(Classes::TStrings& list, const std::vector<UnicodeString>& names) {
  CStringsUpdate update(&list);
  list.Clear();
  for (const UnicodeString& n : names) list.Add(n);
}
}  // namespace

void CWIN_IniFileImp::ReadSections(Classes::TStrings& list) {
  Fill(list, Platform::GetProfileSectionNames(fileName_));
}

void CWIN_IniFileImp::ReadSection(const UnicodeString& section, Classes::TStrings& keys) {
  Fill(keys, Platform::GetProfileKeyNames(fileName_, section));
}

void CWIN_IniFileImp::EraseSection(const UnicodeString& section) {
  if (!(batch_ ? batch_->EraseSection(section) : Platform::EraseProfileSection(fileName_, section)))
    RaiseWriteFailure();
}

// Reports failure by its result, whereas EraseSection and WriteString raise EIniWriteError.
bool CWIN_IniFileImp::DeleteKey(const UnicodeString& key) {
  return batch_ ? batch_->DeleteKey(section_, key) : Platform::DeleteProfileKey(fileName_, section_, key);
}

int CWIN_IniFileImp::ReadInteger(const UnicodeString& key, int def) {
  return Platform::GetProfileInt(fileName_, section_, key, def);
}

UnicodeString CWIN_IniFileImp::ReadString(const UnicodeString& key, const UnicodeString& def) {
  // Reads go to the profile engine by file name and do not ask batch_, even while a batch is open.
  return Platform::GetProfileString(fileName_, section_, key, def, 65535);
}

void CWIN_IniFileImp::WriteString(const UnicodeString& key, const UnicodeString& value) {
  // An open batch takes the write and CWriteBatch::Commit stores it later, so a failure to store
  // the file is raised there rather than here.
  if (!(batch_ ? batch_->WriteString(section_, key, value)
               : Platform::WriteProfileString(fileName_, section_, key, value)))
    RaiseWriteFailure();
}

void CWIN_IniFileImp::RaiseWriteFailure() {
  // Fetching the text may load the library's table, but that only reads ini files and so cannot
  // lead back here.
  throw EIniWriteError(FormatLibraryText(kLibTextIniWriteFailed, {fileName_}),
                       Platform::LastErrorReason());
}

// --- AIni -------------------------------------------------------------------------
AIni::~AIni() { delete imp_; }

void AIni::Open(const UnicodeString& section, const UnicodeString& fileName,
                const UnicodeString& folder) {
  // Only sets names; folder and file name are joined as they are, without adding a separator.
  imp_->SetSection(section);
  imp_->SetFileName(folder + fileName);
}

int AIni::ReadInteger(const char* key, int def) { return imp_->ReadInteger(key, def); }

UnicodeString AIni::ReadString(const char* key, const char* def) {
  return imp_->ReadString(key, def ? UnicodeString(def) : UnicodeString());
}

int AIni::ReadHexInteger(const char* key, int def) {
  int value = def;
  // With a default of 7, "1F" gives 31, an absent key gives 0 through the "0" passed here, and
  // "xyz" leaves the 7 in place.
  UTL::ParseHex(imp_->ReadString(key, u"0"), value);
  return value;
}

UnicodeString AIni::ReadText(const UnicodeString& key, const UnicodeString& def) {
  // The default is decoded as well, so a backslash meant literally must be doubled in it too.
  return UTL::Unescape(imp_->ReadString(key, def));
}

// winImp_ is the same object as imp_ under its exact type; the base class deletes it, so it must
// not be deleted here.
CWIN_IniFile::CWIN_IniFile(const UnicodeString& fileName)
    : AIni(new CWIN_IniFileImp(fileName)), winImp_(static_cast<CWIN_IniFileImp*>(imp_)) {}

CWIN_IniFile::CWIN_IniFile(const UnicodeString& fileName, const UnicodeString& section)
    : CWIN_IniFile(fileName) {
  imp_->SetSection(section);
}

}  // namespace BTL
