#include "AppInfo.h"

#include <unistd.h>

#include <climits>

#include "FolderLayout.h"

namespace Platform {
namespace {
UnicodeString& Title() {
  static UnicodeString t;
  return t;
}
UnicodeString& ExeName() {
  static UnicodeString e;
  return e;
}
}  // namespace
UnicodeString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const UnicodeString& title) { Title() = title; }

UnicodeString ApplicationExeName() {
  if (!ExeName().IsEmpty()) return ExeName();
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? UnicodeString::FromUtf8(std::string_view(buf, static_cast<std::size_t>(n)))
               : UnicodeString();
}
void SetApplicationExeName(const UnicodeString& path) {
  ExeName() = path;
  TouchFolderLayout();
}
}  // namespace Platform
