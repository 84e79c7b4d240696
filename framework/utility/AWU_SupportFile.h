// The support file: the add-in's settings, log and data files (and whatever
// the device add-in adds) packed into one ZIP archive for the support staff,
// the "mailto:" links that send it, and showing a file in the file manager.
#pragma once
#include <utility>
#include <vector>

#include "Classes.h"

namespace AWU {

// A value for a "mailto:" link: the UTF-8 bytes of the text, every byte
// other than a letter, a digit, "-", ".", "_", "~" and "/" written as "%XX",
// so that no text can end its field or add one.
UnicodeString MailtoEncode(const UnicodeString& value);

// "mailto:" + the address + "?name=value&..." with every value encoded.
UnicodeString MailtoLink(const UnicodeString& address,
                         const std::vector<std::pair<UnicodeString, UnicodeString>>& fields);

// The file name after the last "/" or "\".
UnicodeString FileNameOf(const UnicodeString& path);

struct CSupportArchive {
  // The archive exists and holds at least one entry.
  bool created = false;
  // The entry names, in order.
  std::vector<UnicodeString> entries;
  // Why there is no archive when the disk did not take it: the system's
  // words ("No space left on device"); empty otherwise.
  UnicodeString failure;
};

// Packs the existing files of the list into a new archive at archivePath.
// Each file is first copied under its own name into a folder of its own that
// only the user can read, made in tempFolder (the copy is packed; a file that
// cannot be copied is packed itself); the folder and the copies are removed
// once the archive is closed, whatever became of it, and such a folder that
// a run killed before it was removed left there (of this user, and no
// process's any more) is removed by the next. Of several files with
// the same name only the first is packed. Files that are missing or
// cannot be packed are left out. An old archive that cannot be deleted, or
// a new one that cannot be created, ends it without an archive; an archive
// without entries is deleted, and so is one that a write to it failed in
// (with the failure's reason).
CSupportArchive PackSupportFiles(const Classes::TStrings& files, const UnicodeString& archivePath,
                                 const UnicodeString& tempFolder);

// The system's folder for temporary files.
UnicodeString SystemTempFolder();

// Opens the file's folder in the file manager with the file selected; the
// file goes to the file manager as one argument (a file address).
bool ShowFileInFolder(const UnicodeString& path);

}  // namespace AWU
