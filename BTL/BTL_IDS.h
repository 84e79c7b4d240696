// Numbered text files: ini files whose section "IDS" maps a nine-digit text
// id to a text (escapes "\n", "\r", "\t" and "\\" decoded on reading). The
// readers here look a text up by id (AIDSIni and its descendants) or load a
// whole table of ids on first use and hand texts out by position (AIDSFile);
// the base library's own table is "BTL_German.ids".
#pragma once
#include <cstdint>
#include <memory>

#include "BTL_IniFile.h"
#include "BTL_SafeFormat.h"
#include "WIN_Exception.h"

namespace BTL {

class AID_Strings {
 public:
  virtual ~AID_Strings() = default;
  virtual UnicodeString GetText(int id) = 0;
  // The text; the default when it is empty.
  virtual UnicodeString GetText(int id, const UnicodeString& def) {
    const UnicodeString t = GetText(id);
    return t.IsEmpty() ? def : t;
  }
};

class AIDSIni : public AIni, public AID_Strings {
 public:
  explicit AIDSIni(AIniImp* imp) : AIni(imp) {}
  // The text under the id's key in the current section; empty when absent.
  UnicodeString GetText(int id) override;
  // A key present with an empty value gives the empty text, not the default.
  virtual UnicodeString GetTextDef(int id, const UnicodeString& def);
  UnicodeString GetText(int id, const UnicodeString& def) override { return GetTextDef(id, def); }

 protected:
  UnicodeString KeyOf(int id) const;
  AnsiString keyFormat_ = "000000000";
};

class CIDSIniFile : public AIDSIni {
 public:
  CIDSIniFile();
};

// The language text file "<prefix>_German.ids" in the IDS folder.
class Ci18nIniFile : public CIDSIniFile {
 public:
  Ci18nIniFile(const char* prefix, const char* keyFormat);
  void Init(const UnicodeString& section, const UnicodeString& fileName, const char* keyFormat,
            const UnicodeString& folder);
};

template <class E>
class Gi18nIniFile : public Ci18nIniFile {
 public:
  using Ci18nIniFile::Ci18nIniFile;
  using AIDSIni::GetText;
  UnicodeString GetText(E id) { return AIDSIni::GetText(static_cast<int>(id)); }
};

// A table of ids loaded as a whole on first use; texts are addressed by
// their position in the table.
class AIDSFile : public AID_Strings {
 public:
  // folderMode 1: the IDS folder, 2: the host program's folder, else the
  // file name as given (completed later with SetFolder). The id table ends
  // with -1 and stays the caller's.
  AIDSFile(int folderMode, const UnicodeString& fileName, const std::int32_t* idTable);
  ~AIDSFile() override;

  void SetFolder(const UnicodeString& folder, bool check);
  // Drops the loaded texts and names the file anew (folder mode 0).
  void SetFileName(const UnicodeString& fileName);
  // Shows an error box when the file is missing; returns whether it exists.
  bool CheckFile();
  // The text at the position (loads the table first); a position outside
  // the table raises the list's index error.
  UnicodeString GetText(int position) override;
  // Read straight from the file under the id's plain decimal key; the
  // default for a position outside the table.
  UnicodeString GetText(int position, const UnicodeString& def) override;
  void Unload();

  UnicodeString GetPath() const;
  int Count() const;
  bool IsLoaded() const { return cache_ != nullptr; }

 private:
  void Load();

  WIN::CCriticalSectionObject lock_;
  int folderMode_;
  UnicodeString path_;
  UnicodeString section_ = u"IDS";
  const std::int32_t* ids_;
  std::unique_ptr<Classes::TStringList> cache_;
};

// Positions in the base library's own table.
enum ELibText : int {
  kLibTextMissingFile = 0,
  kLibTextMissingKey = 1,
  kLibTextVerifier = 2,
  kLibTextIniWriteFailed = 10,
};

class Ci18n_IDSFile : public AIDSFile {
 public:
  Ci18n_IDSFile();
  static const std::int32_t kIds[];
};

// The base library's table, from the library's load to its unload.
Ci18n_IDSFile& LibraryTexts();
UnicodeString GetLibraryText(int position);
UnicodeString GetLibraryTextDef(int position, const UnicodeString& def);
UnicodeString FormatLibraryText(int position, CFormatArgs args);

// The table's text, formatted safely with the arguments.
UnicodeString FormatTextV(AID_Strings& table, int id, CFormatArgs args);
// The application's message box with the table's text.
int IDSMessageBox(AID_Strings& table, int id, unsigned flags);

}  // namespace BTL
