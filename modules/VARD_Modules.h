// The two tester modules the host sees: the safety tester and the function tester.
#pragma once
#include "AW_Module.h"

namespace VARD {

class CSTester_Modul : public AWU::AM_SafetyTester {
 public:
  static constexpr const char* kTypeName = "VARD::CSTester_Modul";
  CSTester_Modul(AW::TLink handle, int /*mode*/) : AWU::AM_SafetyTester(handle) {}
  const char* TypeName() const override { return kTypeName; }
  UnicodeString GetCaption() override;
  // No tester is connected yet.
  bool DetectTester(AW::ADetectionHandler&) override { return false; }
};

class CFTModule : public AWU::AM_FunctionTester {
 public:
  static constexpr const char* kTypeName = "VARD::CFTModule";
  CFTModule(AW::TLink handle, int /*mode*/) : AWU::AM_FunctionTester(handle) {}
  const char* TypeName() const override { return kTypeName; }
  UnicodeString GetCaption() override;
  bool DetectTester(AW::ADetectionHandler&) override { return false; }
};

}  // namespace VARD
