// Class references of the form layer: a named class with its parent, a
// factory that makes an instance on an owner, and the module that holds it,
// so that form classes can be registered with the host, compared and created
// by reference.
#pragma once
#include <string>
#include <typeinfo>
#include <vector>

#include "RtlDefs.h"
#include "UString.h"

namespace Classes {
class TComponent;
}

namespace System {

namespace detail {
// The class name without its namespace ("VARD::TDLG_X" gives "TDLG_X").
constexpr const char* Unqualified(const char* name) {
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == ':') last = p + 1;
  return last;
}
}  // namespace detail

class RTL_API TMetaClass {
 public:
  using TFactory = Classes::TComponent* (*)(Classes::TComponent* owner);

  constexpr TMetaClass(const char* name, const TMetaClass* parent)
      : name_(detail::Unqualified(name)), parent_(parent) {}
  constexpr TMetaClass(const char* name, const TMetaClass* parent, TFactory factory)
      : name_(detail::Unqualified(name)), parent_(parent), factory_(factory) {}
  const char* ClassName() const { return name_; }
  const TMetaClass* ClassParent() const { return parent_; }
  bool InheritsFrom(const TMetaClass* other) const {
    for (const TMetaClass* c = this; c; c = c->parent_)
      if (c == other) return true;
    return false;
  }
  // A new instance on the owner; null for abstract classes.
  Classes::TComponent* Create(Classes::TComponent* owner) const {
    return factory_ ? factory_(owner) : nullptr;
  }
  bool CanCreate() const { return factory_ != nullptr; }
  // Full path of the loaded image that holds this class; the running
  // program's path when the class lies in no image.
  UnicodeString ModulePath() const;

 private:
  const char* name_;
  const TMetaClass* parent_;
  TFactory factory_ = nullptr;
};

using TClass = const TMetaClass*;

// The run-time's list of defined classes. Every class that VCL_DEFINE_CLASS
// gives a reference enters it while its module loads and leaves it when the
// module is unloaded, so that a program can find the classes of a library it
// loaded by name (the plain class name or the one with its namespaces).
class RTL_API TClassListEntry {
 public:
  TClassListEntry(TClass cls, const std::type_info& type);
  ~TClassListEntry();
  TClassListEntry(const TClassListEntry&) = delete;
  TClassListEntry& operator=(const TClassListEntry&) = delete;

 private:
  TClass cls_;
};

struct TListedClass {
  TClass cls;
  std::string qualifiedName;  // "AWU::TDLG_ReadMe"
};

// The listed classes in the order they entered the list.
RTL_API std::vector<TListedClass> ListedClasses();

}  // namespace System
