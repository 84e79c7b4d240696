// The module link classes: the objects through which the host sees one kind
// of tester.
#pragma once
#include "AW_AddIn.h"

namespace AW {

// Root of the module classes: the host link handle, released through
// "AObject" when the add-in destroys the object.
class AObject {
 public:
  AObject(TLink handle, int /*mode*/) : link_(handle) {}
  AObject(const AObject&) = delete;
  AObject& operator=(const AObject&) = delete;
  virtual ~AObject();
  // Qualified type name of the most derived registered class.
  virtual const char* TypeName() const { return "AW::AObject"; }

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 protected:
  TLink link_;
};

class AModule : public AObject {
 public:
  AModule(TLink handle, int mode) : AObject(handle, mode) {}
  virtual void UserCancel() {}
  virtual UnicodeString GetCaption() = 0;
  virtual UnicodeString GetVersionText() = 0;
  virtual void Init() {}
  virtual void ReAddFunctions() {}
  virtual bool HasHelp() { return false; }
  virtual void ExecuteHelp(THostValue) {}
  virtual bool HasOptionsDialog() { return false; }
  virtual void ExecuteOptionsDialog() {}
};

// Each level below links only when it is the most derived one; the flag
// `linkHere` is false when a derived level will link instead.
class AM_Device : public AModule {
 public:
  AM_Device(TLink handle, int mode, bool linkHere = true)
      : AModule(handle, mode) {
    if (linkHere) link_ = LinkToHost(this, mode, handle, "CM_Device");
  }
};

class AM_Tester : public AM_Device {
 public:
  AM_Tester(TLink handle, int mode, bool linkHere = true) : AM_Device(handle, mode, false) {
    if (linkHere) link_ = LinkToHost(this, mode, handle, "AM_Tester");
  }
};

class AM_SafetyTester : public AM_Tester {
 public:
  AM_SafetyTester(TLink handle, int mode) : AM_Tester(handle, mode, false) {
    link_ = LinkToHost(this, mode, handle, "CM_SafetyTester");
  }
};

class AM_FunctionTester : public AM_Tester {
 public:
  AM_FunctionTester(TLink handle, int mode) : AM_Tester(handle, mode, false) {
    link_ = LinkToHost(this, mode, handle, "CM_FunctionTester");
  }
};

}  // namespace AW
