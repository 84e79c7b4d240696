#include "VARD_AddIn.h"

namespace VARD {

CAddIn::CAddIn(AW::TLink handle, int /*mode*/) : AWU::AAddIn(handle) {}

UnicodeString CAddIn::GetCopyrightText() { return u"Copyright © VARDOLIN"; }

namespace {
// The unit registers its class factory, then builds the add-in object.
const AW::ClassRegistration g_registration(CAddIn::kTypeName, &AW::ClassFactory<CAddIn>);
CAddIn g_addIn;
}  // namespace

CAddIn& TheAddIn() { return g_addIn; }

}  // namespace VARD
