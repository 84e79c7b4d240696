// The two tester modules the host sees: the safety tester and the function tester.
#pragma once
#include "AW_Module.h"

namespace VARD {

class CSTester_Modul : public AW::AM_SafetyTester {
 public:
  static constexpr const char* kTypeName = "VARD::CSTester_Modul";
  CSTester_Modul(AW::TLink handle, int mode) : AW::AM_SafetyTester(handle, mode) {}
  const char* TypeName() const override { return kTypeName; }
  UnicodeString GetCaption() override;
  UnicodeString GetVersionText() override;
};

class CFTModule : public AW::AM_FunctionTester {
 public:
  static constexpr const char* kTypeName = "VARD::CFTModule";
  CFTModule(AW::TLink handle, int mode) : AW::AM_FunctionTester(handle, mode) {}
  const char* TypeName() const override { return kTypeName; }
  UnicodeString GetCaption() override;
  UnicodeString GetVersionText() override;
};

}  // namespace VARD
