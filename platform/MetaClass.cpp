#include "MetaClass.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace System {

UnicodeString TMetaClass::ModulePath() const {
  Dl_info info{};
  char full[PATH_MAX];
  if (dladdr(static_cast<const void*>(this), &info) && info.dli_fname && *info.dli_fname) {
    const char* path = realpath(info.dli_fname, full) ? full : info.dli_fname;
    return UnicodeString::FromUtf8(path);
  }
  const ssize_t n = readlink("/proc/self/exe", full, sizeof full - 1);
  if (n <= 0) return UnicodeString();
  full[n] = 0;
  return UnicodeString::FromUtf8(full);
}

}  // namespace System
