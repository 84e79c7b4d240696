// A file replaced as a whole or not at all, the one way every file the
// add-in rewrites is put in place (the settings files, the export file, the
// user's copy of it, the data file, the converted tester file, the files it
// copies).
//
// The new content goes into a new file beside the target, which takes the
// target's place only once it is complete and on disk, and the folder is
// synced after the rename. Until then the file there stays as it was; on
// every failure nothing is left beside it. A link is followed: the file it
// leads to is replaced, or made when it does not exist yet (in a folder that
// does). Only a regular file is replaced, never a folder or any other kind of
// entry. A replaced file keeps its mode and, where the system allows, its
// owner and group; a new one gets the usual mode of new files.
//
// Where no new file may be made beside an existing file that may be written
// (a folder the user may not write), the file is written where it is: the
// room for the new content is taken first (with fallocate, or where the file
// system has none, by writing zeros into its holes and past its end, which
// needs no read of the file) and the file synced at the end, so that a full
// disk or a file-size limit leaves it as it was, but a crash or a kill while
// it is written can leave it mixed.
//
// The new file is hidden and named after the target, cut so that the name
// fits the folder's longest name: every name a file can have can be
// replaced. It is locked while it is written; one that no process holds
// locked any more (its writer was killed between writing and renaming) is
// removed by the next replacement of the same file. Only a file of the
// replacement's own making is taken for such a left-over: its name ends in
// ".~" and six characters of which the last two check the first four, and it
// has the mode a new file is made with or the one it takes; a user's file
// that merely looks like one stays.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "UString.h"

namespace Platform {

class RTL_API FileReplacement {
 public:
  // Opens the new file beside the file the path (UTF-8) stands for.
  explicit FileReplacement(const std::string& path);
  // Removes the new file unless it took the target's place.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends the bytes to the new file; false after any failure.
  bool Write(std::string_view bytes);
  // Puts the new file on disk and in the target's place; false after any
  // failure. False also when the new file took the target's place but its
  // folder could not be synced: the file then holds the new content, which a
  // crash may yet undo.
  bool Commit();

  // The errno value of the first failure; 0 while there was none. A target
  // that is not a regular file gives EISDIR for a folder, EACCES otherwise.
  int Error() const { return error_; }
  // The system's reason of the failure ("No space left on device", "Not a
  // regular file").
  UnicodeString Reason() const;
  // The path and the reason: "out.qtr: No space left on device".
  UnicodeString Failure() const;

 private:
  bool Fail(int error);
  bool Open();
  bool OpenInPlace(const struct stat& old);
  void RemoveLeftOvers(const std::string& prefix, mode_t mode) const;
  bool WriteAll(std::string_view bytes, off_t at);
  bool CommitInPlace();

  std::string path_;    // as given
  std::string target_;  // the name of the file replaced, in its folder
  std::string temp_;    // the new file's name, in the same folder
  int folder_ = -1;
  int fd_ = -1;
  int error_ = 0;
  bool notRegular_ = false;
  bool placed_ = false;
  bool inPlace_ = false;   // the target itself is written (fd_ is the target)
  std::string pending_;    // in place: the bytes, written at Commit
};

// Six letters or digits that mark a name as one of the system's own making
// (a new file beside the one it replaces, a private folder): four drawn at
// random and two that check them.
RTL_API std::string UniqueChars();
// Whether the characters are such: of the same alphabet, the last two
// checking the others (a name a user gave passes this one time in 3844).
RTL_API bool IsUniqueChars(std::string_view chars);

// The bytes in the place of the file: empty when the file holds them,
// otherwise the path and the system's reason (FileReplacement::Failure).
RTL_API UnicodeString ReplaceFileContent(const UnicodeString& path, std::string_view bytes);

// What became of a copy (CopyFile).
struct RTL_API FileCopy {
  // 0 when the copy took the target's place; else the errno value of the
  // first failure.
  int error = 0;
  // Whether the failure lies in the source (it could not be opened or read);
  // otherwise it lies in the target (the copy could not take its place).
  bool inSource = false;
  // The system's reason of the failure ("Permission denied").
  UnicodeString reason;
  explicit operator bool() const { return error == 0; }
};

// Copies the file at `from` into the place of `to` (UTF-8 paths) as a
// FileReplacement replaces it, so that a copy that fails leaves `to` as it
// was. A copy never goes onto its own source: where `to` leads to the file
// opened as the source (the same device and inode), nothing is written and
// the copy fails in its target.
RTL_API FileCopy CopyFile(const std::string& from, const std::string& to);

}  // namespace Platform
