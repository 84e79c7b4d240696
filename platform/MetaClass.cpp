/*
 * Finds the image file that holds a class reference and keeps the process-wide list of defined
 * classes. An entry object adds its class when it is constructed and takes it out when it is
 * destroyed, so the list follows the entries' lifetimes.
 */
#include "MetaClass.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ModuleInfo.h"

namespace System {

UnicodeString TMetaClass::ModulePath() const {
  const UnicodeString module = Platform::ModuleFileName(this);
  return module.IsEmpty() ? Platform::ProgramFileName() : module;
}

namespace {

// Never destroyed: entries of modules unloaded late in the process's exit
// still leave it safely.
std::vector<TListedClass>& ClassList() {
  // Made on first use, so entries constructed during static initialisation find the list whatever
  // order they run in.
  static auto* list = new std::vector<TListedClass>;
  return *list;
}

std::string Demangled(const std::type_info& type) {
  int status = 0;
  // The demangler allocates the name with malloc, so free must release it.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

TClassListEntry::TClassListEntry(TClass cls, const std::type_info& type) : cls_(cls) {
  ClassList().push_back({cls, Demangled(type)});
}

TClassListEntry::~TClassListEntry() {
  auto& list = ClassList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const TListedClass& c) { return c.cls == cls_; }),
             list.end());
}

std::vector<TListedClass> ListedClasses() { return ClassList(); }

}  // namespace System
