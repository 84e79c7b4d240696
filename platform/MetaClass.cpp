#include "MetaClass.h"

#include "ModuleInfo.h"

namespace System {

UnicodeString TMetaClass::ModulePath() const {
  const UnicodeString module = Platform::ModuleFileName(this);
  return module.IsEmpty() ? Platform::ProgramFileName() : module;
}

}  // namespace System
