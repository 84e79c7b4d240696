/*
 * Builds, caches and replaces the table of well-known folders. Folders() derives it from the
 * environment and the XDG user file on first use and keeps it until SetFolderLayout or
 * ResetFolderLayout changes it; both also raise the generation count, so paths derived earlier can
 * be recognised as stale. SpecialFolder and ExpandEnvironmentStrings read through Folders() and so
 * follow whichever layout is installed.
 */
#include "FolderLayout.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "SysUtils.h"

namespace Platform {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One entry of ~/.config/user-dirs.dirs, e.g. XDG_DESKTOP_DIR="$HOME/Desktop".
std::string XdgUserDir(const std::string& configHome, const std::string& home,
                       const std::string& key, const std::string& fallback) {
  // A missing file leaves the stream failed, so the loop is skipped and the fallback below home is
  // returned.
  std::ifstream in(configHome + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With home "/home/u", "$HOME/Desktop" becomes "/home/u/Desktop"; 5 is the length of "$HOME".
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    // An empty or relative value is passed over and the search goes on to later lines with the
    // same key.
    if (!v.empty() && v[0] == '/') return v;
  }
  return home + "/" + fallback;
}

// "%USERPROFILE%" in front of a path below the profile, as the system stores it.
UnicodeString AsStored(const std::string& path, const std::string& home) {
  // With home "/home/u", "/home/u/Desktop" is stored as "%USERPROFILE%/Desktop".
  if (!home.empty() && path.rfind(home, 0) == 0)
    return u"%USERPROFILE%" + UnicodeString::FromUtf8(path.substr(home.size()));
  return UnicodeString::FromUtf8(path);
}

std::unique_ptr<FolderLayout>& Current() {
  static std::unique_ptr<FolderLayout> layout;
  return layout;
}

unsigned g_generation = 1;
}  // namespace

unsigned FolderLayoutGeneration() { return g_generation; }
void TouchFolderLayout() { ++g_generation; }

FolderLayout DesktopFolderLayout() {
  // The fallback keeps home non-empty, so the paths built from it below stay absolute.
  const std::string home = Env("HOME").empty() ? std::string("/tmp") : Env("HOME");
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty()) data = home + "/.local/share";
  const std::string desktop = XdgUserDir(config, home, "XDG_DESKTOP_DIR", "Desktop");
  const std::string documents = XdgUserDir(config, home, "XDG_DOCUMENTS_DIR", "Documents");

  FolderLayout l;
  auto u = [](const std::string& s) { return UnicodeString::FromUtf8(s); };
  l.specialFolders = {{CSIDL_DESKTOP, u(desktop)},         {CSIDL_DESKTOPDIRECTORY, u(desktop)},
                      {CSIDL_PERSONAL, u(documents)},      {CSIDL_COMMON_DOCUMENTS, u(documents)},
                      {CSIDL_APPDATA, u(config)},          {CSIDL_LOCAL_APPDATA, u(data)},
                      {CSIDL_COMMON_APPDATA, u(data)},     {CSIDL_PROFILE, u(home)},
                      {CSIDL_WINDOWS, u(config + "/vardolin")}};
  l.userShellFolders = {{u"Desktop", AsStored(desktop, home)},
                        {u"Personal", AsStored(documents, home)},
                        {u"AppData", AsStored(config, home)},
                        {u"Local AppData", AsStored(data, home)}};
  l.userProfile = u(home);
  l.windowsFolder = u(config + "/vardolin");
  return l;
}

// The reference stays valid only until the next SetFolderLayout or ResetFolderLayout, which
// destroy the object behind it.
const FolderLayout& Folders() {
  auto& c = Current();
  if (!c) c = std::make_unique<FolderLayout>(DesktopFolderLayout());
  return *c;
}

void SetFolderLayout(const FolderLayout& layout) {
  Current() = std::make_unique<FolderLayout>(layout);
  TouchFolderLayout();
}

void ResetFolderLayout() {
  // Nothing is rebuilt here; the next Folders() call reads the environment again.
  Current().reset();
  TouchFolderLayout();
}

UnicodeString SpecialFolder(int csidl) {
  const auto& m = Folders().specialFolders;
  auto it = m.find(csidl);
  if (it == m.end() || it->second.IsEmpty()) return UnicodeString();
  UnicodeString p = it->second;
  // Indexes start at 1, so p[p.Length()] is the last character. Stopping at length 1 keeps the
  // root "/" intact.
  while (p.Length() > 1 && (p[p.Length()] == u'/' || p[p.Length()] == u'\\'))
    p = p.SubString(1, p.Length() - 1);
  return p;
}

UnicodeString ExpandEnvironmentStrings(const UnicodeString& text) {
  return System::Sysutils::StringReplace(text, u"%userprofile%", Folders().userProfile,
                                         System::Sysutils::rfReplaceAll |
                                             System::Sysutils::rfIgnoreCase);
}

}  // namespace Platform
