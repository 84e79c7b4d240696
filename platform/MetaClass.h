// Class references of the form layer: a named class with its parent, so that
// form classes can be registered with the host and compared.
#pragma once
#include "RtlDefs.h"

namespace System {

class RTL_API TMetaClass {
 public:
  constexpr TMetaClass(const char* name, const TMetaClass* parent) : name_(name), parent_(parent) {}
  const char* ClassName() const { return name_; }
  const TMetaClass* ClassParent() const { return parent_; }
  bool InheritsFrom(const TMetaClass* other) const {
    for (const TMetaClass* c = this; c; c = c->parent_)
      if (c == other) return true;
    return false;
  }

 private:
  const char* name_;
  const TMetaClass* parent_;
};

using TClass = const TMetaClass*;

}  // namespace System
