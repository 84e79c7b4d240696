// Where the system's well-known folders are: the shell's special folders by
// their CSIDL number, the current user's "User Shell Folders" values, the
// user profile and the Windows folder (home of bare ini names and of the
// system profile "win.ini"). On a desktop the layout follows the XDG user
// folders; tests and the test host install a temporary tree instead.
#pragma once
#include <map>
#include <utility>
#include <vector>

#include "UString.h"

namespace Platform {

enum : int {
  CSIDL_DESKTOP = 0x00,
  CSIDL_PERSONAL = 0x05,
  CSIDL_DESKTOPDIRECTORY = 0x10,
  CSIDL_APPDATA = 0x1A,
  CSIDL_LOCAL_APPDATA = 0x1C,
  CSIDL_COMMON_APPDATA = 0x23,
  CSIDL_WINDOWS = 0x24,
  CSIDL_PROFILE = 0x28,
  CSIDL_COMMON_DOCUMENTS = 0x2E,
};

struct RTL_API FolderLayout {
  // Special folder paths by CSIDL number ("/" separated, trailing "/" optional).
  std::map<int, UnicodeString> specialFolders;
  // The values of the user key "...\Explorer\User Shell Folders" in stored
  // order, as stored (they may refer to "%USERPROFILE%"); no key at all when
  // hasUserShellFolders is false.
  bool hasUserShellFolders = true;
  std::vector<std::pair<UnicodeString, UnicodeString>> userShellFolders;
  // What "%userprofile%" expands to.
  UnicodeString userProfile;
  // Folder of bare ini file names and of the system profile.
  UnicodeString windowsFolder;
};

// The layout of the running desktop: XDG user folders below $HOME.
RTL_API FolderLayout DesktopFolderLayout();
RTL_API const FolderLayout& Folders();
RTL_API void SetFolderLayout(const FolderLayout& layout);
// Back to the desktop layout.
RTL_API void ResetFolderLayout();

// Counts changes of the layout and of the program file; whatever was
// derived from them must be derived again when the count moved.
RTL_API unsigned FolderLayoutGeneration();
// Moves the count without changing the layout (after the installation's
// files changed).
RTL_API void TouchFolderLayout();

// A special folder's path without a trailing separator; empty when unknown.
RTL_API UnicodeString SpecialFolder(int csidl);
// Expands the environment references that the system knows here
// (%userprofile%, case-insensitive) in a text; others stay as they are.
RTL_API UnicodeString ExpandEnvironmentStrings(const UnicodeString& text);

}  // namespace Platform
