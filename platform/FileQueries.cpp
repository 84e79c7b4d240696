/*
 * Asks the system about paths and makes folders, with one stat helper behind the path queries. No
 * state is kept between calls, so an answer may be outdated by the time it is used.
 */
#include "FileQueries.h"

#include <cerrno>
#include <cstdlib>

namespace Platform {

namespace {
bool StatOf(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }
}  // namespace

bool PathExists(const std::string& path) {
  struct stat st {};
  return StatOf(path, st);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return StatOf(path, st) && S_ISREG(st.st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return StatOf(a, sa) && StatOf(b, sb) && SameFile(sa, sb);
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then, with slash at npos,
    // the whole path.
    return false;
  }
  // From the top down; a folder that is there already is none to make.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    if (::mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // mkdir gives EEXIST for a plain file too, so only this stat tells whether a folder stands
  // there.
  struct stat st {};
  if (!StatOf(path, st)) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string TempFolder() {
  std::string folder = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (const char* set = std::getenv(name); set && *set) {
      folder = set;
      break;
    }
  // A set variable that names no folder gives the empty result; /tmp is not tried then.
  return IsFolder(folder) ? folder : std::string();
}

}  // namespace Platform
