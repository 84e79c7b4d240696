#include "FileQueries.h"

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

std::string TempFolder() {
  std::string folder = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (const char* set = std::getenv(name); set && *set) {
      folder = set;
      break;
    }
  return IsFolder(folder) ? folder : std::string();
}

}  // namespace Platform
