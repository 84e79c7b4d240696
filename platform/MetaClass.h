// Class references of the form layer: a named class with its parent, a
// factory that makes an instance on an owner, and the module that holds it,
// so that form classes can be registered with the host, compared and created
// by reference.
#pragma once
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

}  // namespace System
