/*
 * Maps addresses to the image files they lie in and keeps version records by image path.
 * Registering and finding both resolve the path through Canonical, so a module named by a symbolic
 * link still meets its record.
 */
#include "ModuleInfo.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>

namespace Platform {

namespace {
std::map<std::string, VersionRecord>& Records() {
  static std::map<std::string, VersionRecord> r;
  return r;
}
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  // A path that cannot be resolved is used as given.
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}
}  // namespace

UnicodeString ModuleFileName(const void* address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname) return UnicodeString();
  return UnicodeString::FromUtf8(Canonical(info.dli_fname));
}

UnicodeString ProgramFileName() {
  char buf[PATH_MAX];
  // readlink adds no ending zero, so the length it returns bounds the text.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? UnicodeString::FromUtf8(std::string_view(buf, static_cast<std::size_t>(n)))
               : UnicodeString();
}

void RegisterModuleVersion(const void* addressInModule, const VersionRecord& record) {
  const UnicodeString path = ModuleFileName(addressInModule);
  if (!path.IsEmpty()) Records()[path.ToUtf8()] = record;
}

bool FindModuleVersion(const UnicodeString& modulePath, VersionRecord& out) {
  auto it = Records().find(Canonical(modulePath.ToUtf8()));
  if (it == Records().end()) return false;
  out = it->second;
  return true;
}

}  // namespace Platform
