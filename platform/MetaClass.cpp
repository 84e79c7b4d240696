#include "MetaClass.h"

#include <unistd.h>

#include <climits>

#include "ModuleInfo.h"

namespace System {

UnicodeString TMetaClass::ModulePath() const {
  const UnicodeString module = Platform::ModuleFileName(this);
  if (!module.IsEmpty()) return module;
  char full[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", full, sizeof full - 1);
  if (n <= 0) return UnicodeString();
  full[n] = 0;
  return UnicodeString::FromUtf8(full);
}

}  // namespace System
