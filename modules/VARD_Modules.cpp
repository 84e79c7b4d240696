#include "VARD_Modules.h"

namespace VARD {

UnicodeString CSTester_Modul::GetCaption() { return u"VARDOLIN R8"; }
UnicodeString CFTModule::GetCaption() { return u"VARDOLIN R8 Funktionstest"; }

namespace {
AW::GMetaModule<CSTester_Modul> g_metaSafetyTester;
AW::GMetaModule<CFTModule> g_metaFunctionTester;
}  // namespace

}  // namespace VARD
