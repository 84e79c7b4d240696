// The two tester modules the host sees: the safety tester, which announces the
// tester's measuring functions, and the function tester, which announces the
// add-in's six function tests. Both search the tester on the one shared
// measurement driver and hand the host tester objects bound to it.
#pragma once
#include <deque>

#include "AW_Module.h"
#include "VARD_ParameterCatalogues.h"
#include "VARD_Types.h"

namespace VARD {

class CSTester_Modul : public AWU::AM_SafetyTester {
 public:
  static constexpr const char* kTypeName = "VARD::CSTester_Modul";
  CSTester_Modul(AW::TLink handle, int /*mode*/) : AWU::AM_SafetyTester(handle) {}
  const char* TypeName() const override { return kTypeName; }

  // Company name, short product name and the module's own text.
  UnicodeString GetCaption() override;
  // Announces the measuring functions, then has the add-in write its
  // catalogue into the host tables. Nothing is caught.
  void ReAddFunctions() override;
  bool HasOptionsDialog() override { return true; }
  // The add-in's preferences with all tabs; the answer is not used.
  void ExecuteOptionsDialog() override;
  bool DetectTester(AW::ADetectionHandler& handler) override;
  // The host's cancel: ends a detection's search (CancelDetection).
  void UserCancel() override;

  // The module's part of ReAddFunctions: the 55 functions whose settings the
  // host's test step supplies (with their parameter descriptions), entered
  // into the add-in's measure map, then the 130 with fixed settings.
  void BuildModuleFunctions();
  void FillParameterTables() { VARD::FillParameterTables(fCatalogues); }

  // The module's working copy of the add-in's measure map.
  CStrEMMap fMeasureMap;
  // The descriptors of the last run, without items and parameters.
  std::deque<AW::CFuncElecSafetyDscr> fVariableDescriptors;
  std::deque<AW::CFuncElecSafetyDscr> fFixedDescriptors;
  std::deque<AW::CParamDscrItem> fParamScratch;
  CParameterCatalogues fCatalogues;
};

class CFTModule : public AWU::AM_FunctionTester {
 public:
  static constexpr const char* kTypeName = "VARD::CFTModule";
  CFTModule(AW::TLink handle, int /*mode*/) : AWU::AM_FunctionTester(handle) {}
  const char* TypeName() const override { return kTypeName; }

  UnicodeString GetCaption() override;
  void ReAddFunctions() override { BuildFunctionList(); }
  bool HasOptionsDialog() override { return true; }
  void ExecuteOptionsDialog() override;
  void GetMemo(AW::THostValue, BTL::COutStream&) override {}
  bool IsResultDrawable(AW::THostValue) override { return false; }
  bool DetectTester(AW::ADetectionHandler& handler) override;
  void UserCancel() override;

  // Announces the six function tests and enters them into the add-in's
  // measure map. Nothing is caught.
  void BuildFunctionList();

  CStrEMMap fMeasureMap;
};

// Appends the parameter descriptions of the catalogue record of a function of
// the given kind: one for each setting that is exactly "VAR", in the order in
// which the driver takes the test step's values. True when the function is an
// insulation measurement with a variable test voltage, which also announces
// its value and voltage items.
bool AddParamDescriptions(const CParameterCatalogues& catalogues, int kind, const AnsiString& id,
                          std::deque<AW::CParamDscrItem>& out);

// The class factories registered under the modules' type names; each call
// makes a new module.
void* AWCALL CreateSTesterModul(AW::TLink handle);
void* AWCALL CreateFTModule(AW::TLink handle);

// One function test of the function-test module.
struct SFunctionTest {
  int number;
  char superscript;  // 0, or the Windows-1252 superscript digit
  E_Measure kind;
  int captionPos;
  int itemPos;
};
// The six function tests in the order they are announced.
const SFunctionTest (&FunctionTests())[6];
// "VARD FT-" and the number, followed by the superscript digit where there is one.
AnsiString FunctionTestId(const SFunctionTest& test);

}  // namespace VARD
