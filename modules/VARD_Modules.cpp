#include "VARD_Modules.h"

#include "BTL_AFC_AAuto_FormCreator.h"
#include "VARD_AddIn.h"
#include "VARD_Prefs.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

constexpr int kSafetyModuleTextPos = 5;    // 100000012
constexpr int kFunctionModuleTextPos = 4;  // 100000011

// Company name, short product name and the module's text, joined by " - ".
UnicodeString ModuleCaption(int textPos) {
  CAddIn& a = TheAddIn();
  const UnicodeString separator(" - ");
  return a.GetCompanyName() + separator + a.GetShortName() + separator + GetIDSText(textPos);
}

// The preferences with all tabs; the dialog saves what the user confirms.
void RunOptionsDialog() {
  BTL::GAuto_FormPtr<TDLG_PREFS> dialog;
  dialog->Execute(2);
}

AW::GMetaModule<CSTester_Modul> g_metaSafetyTester;
AW::GMetaModule<CFTModule> g_metaFunctionTester;

}  // namespace

void* AWCALL CreateSTesterModul(AW::TLink handle) {
  return AW::GMetaModule<CSTester_Modul>::Factory(handle);
}

void* AWCALL CreateFTModule(AW::TLink handle) { return AW::GMetaModule<CFTModule>::Factory(handle); }

// --- safety-tester module ------------------------------------------------------------

UnicodeString CSTester_Modul::GetCaption() { return ModuleCaption(kSafetyModuleTextPos); }

void CSTester_Modul::ExecuteOptionsDialog() { RunOptionsDialog(); }

void CSTester_Modul::ReAddFunctions() {
  BuildModuleFunctions();
  TheAddIn().UpdateFunctionCatalogue();
}

// --- function-test module ------------------------------------------------------------

UnicodeString CFTModule::GetCaption() { return ModuleCaption(kFunctionModuleTextPos); }

void CFTModule::ExecuteOptionsDialog() { RunOptionsDialog(); }

}  // namespace VARD
