// The add-in's folders, all derived from the host's installation: the
// program folders below the installation root and the per-user data folders
// that follow the host's "Application.ini". Every folder ends with a "/" and
// is kept for the rest of the process once computed.
#pragma once
#include "SysUtils.h"

namespace BTL {

UnicodeString GetBinFolder();
UnicodeString GetProgramFolder();
UnicodeString GetRootFolder();
UnicodeString GetProgramDataFolder();
UnicodeString GetProductFolder();
UnicodeString GetIDSPath();

UnicodeString GetUserDataFolder();
// Created with missing parents when first computed.
UnicodeString GetIniFolder();
UnicodeString GetFormIniFolder();
UnicodeString GetLogFolder();
UnicodeString GetTempFolder();
// A value of the user's "User Shell Folders" with "%USERPROFILE%" expanded.
UnicodeString GetUserShellFolder(const UnicodeString& name);

// Forgets every kept folder and the application settings (after the
// installation's files changed).
void ResetFolderCaches();

// A non-empty path not ending in "\" or "/" gets a "/".
UnicodeString IncludeTrailingBackslash(const UnicodeString& path);
// A non-empty path ending in "\" or "/" loses that one character.
UnicodeString ExcludeTrailingBackslash(const UnicodeString& path);
// The absolute form of a path that has a folder part.
UnicodeString GetFullPath(const UnicodeString& path);
// The absolute form of the folder part (up to and including the last "/",
// "\" or ":"); empty for an empty path.
UnicodeString GetFullFolder(const UnicodeString& path);

bool DirectoryExists(const UnicodeString& path);
// Whether the path names an existing regular file.
bool FileExists(const UnicodeString& path);
// Creates the folder with its missing parents; true when it exists afterwards.
bool ForceDirectories(const UnicodeString& path);

}  // namespace BTL
