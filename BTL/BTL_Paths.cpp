/*
 * Works out the folders of the installation from the program file's path, and the user data
 * folders from the application's ini settings. The folder functions build on one another, from the
 * program file's folder to the root and on to its subfolders, and each keeps its result in a
 * static Kept. A result holds as long as the folder layout's generation stays the same, so one
 * change of generation renews the whole chain. The folders built here end with a separator, which
 * lets callers append a file name directly. Path clean-up works on the text alone, apart from
 * asking for the working folder.
 */
#include "BTL_Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "AppInfo.h"
#include "BTL_ApplicationIni.h"
#include "BTL_Tools.h"
#include "FileQueries.h"
#include "FolderLayout.h"

namespace BTL {

namespace {

bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

// A kept folder; a new folder layout or program file (the test host's
// installations) makes it computed again.
struct Kept {
  UnicodeString value;
  // 0 stands for never computed; Once relies on the layout's counter not being 0 at its first
  // call.
  unsigned generation = 0;
  bool Valid() const {
    return generation == Platform::FolderLayoutGeneration() && !value.IsEmpty();
  }
  const UnicodeString& Set(const UnicodeString& v) {
    value = v;
    generation = Platform::FolderLayoutGeneration();
    return value;
  }
};

// Folders that are computed once, even when the result is empty.
template <class F>
UnicodeString Once(Kept& k, F compute) {
  if (k.generation != Platform::FolderLayoutGeneration()) k.Set(compute());
  return k.value;
}
// Folders computed again while the result is empty.
template <class F>
UnicodeString UntilSet(Kept& k, F compute) {
  // An empty result is stored but not valid, so the next call tries again.
  if (!k.Valid()) k.Set(compute());
  return k.value;
}

UnicodeString Created(const UnicodeString& folder) {
  // The path is returned whether or not the folder could be made, and UntilSet then keeps it, so
  // creation is tried once per generation.
  ForceDirectories(folder);
  return folder;
}

}  // namespace

UnicodeString IncludeTrailingBackslash(const UnicodeString& path) {
  // An empty path stays empty; adding a separator would turn it into the root folder.
  if (path.IsEmpty() || IsSep(path[path.Length()])) return path;
  return path + u"/";
}

UnicodeString ExcludeTrailingBackslash(const UnicodeString& path) {
  if (path.IsEmpty() || !IsSep(path[path.Length()])) return path;
  return path.SubString(1, path.Length() - 1);
}

UnicodeString GetFullPath(const UnicodeString& path) {
  // A bare name without any separator is returned as it is, not placed in the working folder.
  if (path.IsEmpty() || path.LastDelimiter(u"/\\:") == 0) return path;
  std::u16string p(path.view());
  for (char16_t& c : p)
    if (c == u'\\') c = u'/';
  // In "/home/a", the path "..\b\.\c/" becomes "/home/a/../b/./c/" and in the end "/home/b/c/".
  if (p[0] != u'/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) p = System::Utf8ToUtf16(cwd) + u"/" + p;
  }
  // Resolve "." and ".." without touching the file system.
  std::vector<std::u16string> parts;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = p.find(u'/', i);
    if (j == std::u16string::npos) j = p.size();
    const std::u16string part = p.substr(i, j - i);
    if (part == u"..") {
      // A ".." above the root has nothing to remove and is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::u16string out;
  for (const auto& part : parts) out += u"/" + part;
  // Keeps a trailing separator, which marks a folder, and gives "/" when no part is left.
  if (out.empty() || p.back() == u'/') out += u"/";
  return UnicodeString(out);
}

UnicodeString GetFullFolder(const UnicodeString& path) {
  if (path.IsEmpty()) return path;
  // Cuts after the last separator: "/a/b.ini" gives "/a/", while "b.ini" gives an empty text.
  return GetFullPath(path.SubString(1, path.LastDelimiter(u"/\\:")));
}

bool DirectoryExists(const UnicodeString& path) { return Platform::IsFolder(path.ToUtf8()); }

bool FileExists(const UnicodeString& path) { return Platform::IsRegularFile(path.ToUtf8()); }

bool ForceDirectories(const UnicodeString& path) {
  std::string p = ExcludeTrailingBackslash(path).ToUtf8();
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty()) return false;
  // Makes each level in turn: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the leading "/".
  // Results of mkdir are ignored because existing parents make it fail; the check at the end
  // decides.
  for (std::size_t i = 1; i <= p.size(); ++i)
    if (i == p.size() || p[i] == '/') ::mkdir(p.substr(0, i).c_str(), 0777);
  return DirectoryExists(path);
}

UnicodeString GetBinFolder() {
  static Kept k;
  return Once(k, [] { return GetFullFolder(Platform::ApplicationExeName()); });
}

UnicodeString GetProgramFolder() { return GetBinFolder(); }

UnicodeString GetRootFolder() {
  static Kept k;
  return UntilSet(k, [] {
    const UnicodeString bin = GetBinFolder();
    // Removes the separator first, so that GetFullFolder drops the last name: "/opt/x/bin/"
    // becomes "/opt/x/bin" and then "/opt/x/".
    return GetFullFolder(bin.SubString(1, bin.LastDelimiter(u"/\\") - 1));
  });
}

UnicodeString GetProgramDataFolder() {
  static Kept k;
  return Once(k, [] { return GetRootFolder() + u"ProgramData/"; });
}

UnicodeString GetProductFolder() {
  static Kept k;
  return Once(k, [] { return GetProgramDataFolder() + u"Product/"; });
}

UnicodeString GetIDSPath() {
  static Kept k;
  return Once(k, [] { return GetProgramDataFolder() + u"IDS/"; });
}

// Takes the first that fits: the configured path if it exists, then the subfolder of the special
// folder if that exists, else "UserData/" under the root, which is not checked.
UnicodeString GetUserDataFolder() {
  static Kept k;
  return UntilSet(k, [] {
    const CApplicationIni& app = GetApplicationIni();
    // The host's file may write its folders with "\".
    const UnicodeString path = System::Sysutils::StringReplace(app.UserDataPath, u"\\", u"/",
                                                               System::Sysutils::rfReplaceAll);
    if (!path.IsEmpty() && DirectoryExists(path)) return IncludeTrailingBackslash(path);
    UnicodeString sub = System::Sysutils::StringReplace(app.UserDataSubPath, u"\\", u"/",
                                                        System::Sysutils::rfReplaceAll);
    if (sub.IsEmpty()) {
      // Without a configured subfolder, the root folder's last name is used under a fixed parent:
      // "/opt/x/" contributes "x".
      const UnicodeString root = ExcludeTrailingBackslash(GetRootFolder());
      sub = u"HORNAK/" + root.SubString(root.LastDelimiter(u"/\\") + 1, root.Length());
    }
    const int location = app.UserDataLocation ? app.UserDataLocation : 46;
    // An unknown special folder gives no candidate (rather than one relative
    // to the working folder).
    const UnicodeString special = GetSpecialFolderPath(location);
    // Joined without a separator, so the special folder has to end with one.
    const UnicodeString candidate = IncludeTrailingBackslash(special + sub);
    if (!special.IsEmpty() && DirectoryExists(candidate)) return candidate;
    return GetRootFolder() + u"UserData/";
  });
}

UnicodeString GetIniFolder() {
  static Kept k;
  return UntilSet(k, [] { return Created(GetUserDataFolder() + u"Ini/"); });
}

UnicodeString GetFormIniFolder() {
  static Kept k;
  return UntilSet(k, [] { return Created(GetUserDataFolder() + u"FormIni/"); });
}

UnicodeString GetLogFolder() {
  static Kept k;
  return UntilSet(k, [] { return Created(GetUserDataFolder() + u"Log/"); });
}

UnicodeString GetTempFolder() {
  static Kept k;
  return UntilSet(k, [] { return Created(GetUserDataFolder() + u"Temp/"); });
}

// Gives an empty text when the layout has no such folders or the name is not among them; names
// must match exactly, and the last match counts.
UnicodeString GetUserShellFolder(const UnicodeString& name) {
  const Platform::FolderLayout& layout = Platform::Folders();
  UnicodeString result;
  if (!layout.hasUserShellFolders) return result;
  for (const auto& [valueName, data] : layout.userShellFolders)
    if (valueName == name)
      result = System::Sysutils::StringReplace(
          data, u"%USERPROFILE%", Platform::ExpandEnvironmentStrings(u"%userprofile%"),
          System::Sysutils::rfReplaceAll);
  return result;
}

// Clears no Kept itself: the touched layout makes the stored generations outdated, and each folder
// is computed again at its next use.
void ResetFolderCaches() { Platform::TouchFolderLayout(); }

}  // namespace BTL
