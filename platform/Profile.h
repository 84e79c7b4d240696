// The profile engine: initialisation files ("[Section]" headers, then
// "key=value" lines) read and written with the semantics of the Windows
// profile functions. Section and key names compare case-insensitively, the
// first match wins, names and values are trimmed, one pair of enclosing
// quotes is removed from a value, lines starting with ";" are comments, and
// sections are listed in file order. Each file is parsed once and kept; it is
// parsed again only after it changed on disk. Writes keep the rest of the
// file as it was and replace the file whole (FileReplacement.h, which also
// writes a file in a folder the user may not write, in place; not at all
// when the file would stay the same); a failed write or erase returns false
// and sets the last error with the system's reason (LastErrorReason).
//
// File names: "/" and "\" both separate folders; a name without folder lives
// in the Windows folder of the folder layout; the empty name selects the
// system profile, "win.ini" in that folder.
//
// Encoding: a file starting with a UTF-8 or UTF-16LE byte-order mark is read
// in that form, a file of valid UTF-8 with multi-byte characters as UTF-8,
// any other file as Windows-1252. A file keeps its form when
// written, except that a Windows-1252 file which would lose characters is
// written as UTF-8 with a byte-order mark; new files are Windows-1252 when
// that holds all their characters.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "UString.h"

namespace Platform {

// The value of a key; nothing when the file, the section or the key is absent.
RTL_API std::optional<UnicodeString> ProfileValue(const UnicodeString& file,
                                                  const UnicodeString& section,
                                                  const UnicodeString& key);
// GetPrivateProfileString: the value or the default, cut to bufferChars - 1
// characters as a buffer of that size would hold it.
RTL_API UnicodeString GetProfileString(const UnicodeString& file, const UnicodeString& section,
                                       const UnicodeString& key, const UnicodeString& def,
                                       unsigned bufferChars = 65535);
// GetPrivateProfileInt: the default for an absent key or an empty value;
// otherwise the leading number of the value (blanks, sign, "0x" hexadecimal
// allowed), 0 when the value does not start with one.
RTL_API int GetProfileInt(const UnicodeString& file, const UnicodeString& section,
                          const UnicodeString& key, int def);
// Section names in file order (each name once), and the key names of the
// first section of that name, within a buffer of bufferChars characters.
RTL_API std::vector<UnicodeString> GetProfileSectionNames(const UnicodeString& file,
                                                          unsigned bufferChars = 65535);
RTL_API std::vector<UnicodeString> GetProfileKeyNames(const UnicodeString& file,
                                                      const UnicodeString& section,
                                                      unsigned bufferChars = 65535);

// WritePrivateProfileString with a value: creates file, section and key as
// needed. The value is trimmed; a value in enclosing quotes is written in one
// more pair, so that it reads back as written. Refuses
// (ERROR_INVALID_PARAMETER) what would change the file's structure: line
// breaks, "=" or a leading "[" or ";" in a key, "]" in a section name.
RTL_API bool WriteProfileString(const UnicodeString& file, const UnicodeString& section,
                                const UnicodeString& key, const UnicodeString& value);
// WritePrivateProfileString with a null value; an absent key is no failure.
RTL_API bool DeleteProfileKey(const UnicodeString& file, const UnicodeString& section,
                              const UnicodeString& key);
// WritePrivateProfileString with a null key: removes every section of that
// name; an absent section or file is no failure.
RTL_API bool EraseProfileSection(const UnicodeString& file, const UnicodeString& section);
// Forgets the kept copy of a file (all files for the empty name).
RTL_API void FlushProfile(const UnicodeString& file);

// A write, deletion or erasure that a batch holds back; names and values
// trimmed.
struct ProfileChange {
  enum Kind { Write, Delete, Erase } kind;
  std::u16string section, key, value;
};

// Holds back the writes, deletions and erasures made through it, and Commit
// makes them in the file as it is then, storing it once, or not at all when
// they leave it as it is. Only what goes through the batch is held back:
// writes through the functions above, from anywhere, are stored at once and
// stay, whatever becomes of the batch; reads see the file on disk until the
// commit. Without a commit the held-back changes are dropped. Batches on one
// file are independent of each other: each stores, or drops, only its own
// changes.
class RTL_API ProfileWriteBatch {
 public:
  explicit ProfileWriteBatch(const UnicodeString& file);
  ~ProfileWriteBatch();
  ProfileWriteBatch(const ProfileWriteBatch&) = delete;
  ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;
  // As WriteProfileString, DeleteProfileKey and EraseProfileSection, held
  // back; a value the file cannot hold is refused at once.
  bool WriteString(const UnicodeString& section, const UnicodeString& key,
                   const UnicodeString& value);
  bool DeleteKey(const UnicodeString& section, const UnicodeString& key);
  bool EraseSection(const UnicodeString& section);
  // False, with the last error set, when the file could not be stored; the
  // held-back changes are then dropped. Later changes are held back anew.
  bool Commit();

 private:
  std::string path_;
  std::vector<ProfileChange> changes_;
};

// The path a profile file name stands for.
RTL_API UnicodeString ProfilePath(const UnicodeString& file);
// How often files were parsed, and stored, since the start (for tests and
// benchmarks).
RTL_API unsigned ProfileParseCount();
RTL_API unsigned ProfileStoreCount();

}  // namespace Platform
