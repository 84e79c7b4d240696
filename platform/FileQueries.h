// What the file system says of a path, asked with the system's own calls
// in 64-bit time and offsets, as every part of every build is compiled: a
// file or folder of any date (past January 2038 on a 32-bit system too) and
// of any size answers as it is. The C++ library's file queries are no such
// calls on a 32-bit system (they fail on a file dated past 2038), so the
// add-in and the run-time ask here. Paths are UTF-8; links are followed.
#pragma once
#include <sys/stat.h>

#include <string>

#include "RtlDefs.h"

namespace Platform {

// Whether the path names anything, a folder, a regular file. False when it
// names nothing or cannot be asked (a link that leads nowhere names nothing).
RTL_API bool PathExists(const std::string& path);
RTL_API bool IsFolder(const std::string& path);
RTL_API bool IsRegularFile(const std::string& path);

// Whether the two are one file: the same device and inode.
RTL_API bool SameFile(const struct stat& a, const struct stat& b);
// Whether both paths name one file. False when either cannot be asked.
RTL_API bool SameFile(const std::string& a, const std::string& b);

// Makes the folder and every folder above it that is missing. True when the
// path names a folder then; false with errno saying why when it does not
// (ENOTDIR where it or a folder above it is a file).
RTL_API bool MakeFolders(const std::string& path);

// The folder for temporary files: the first of $TMPDIR, $TMP, $TEMP and
// $TEMPDIR that is set and not empty, else /tmp; empty when that is no
// folder.
RTL_API std::string TempFolder();

}  // namespace Platform
