/*
 * Passes a form class to the current add-in whenever a creator is constructed, and picks one
 * language's text from a record.
 */
#include "AWE_FormCreator.h"

namespace AWE {

namespace {
constexpr int kLanguageIndex = 1;
}

AAddInAuto_FormCreator::AAddInAuto_FormCreator(System::TClass formClass, bool flag, bool owned)
    : BTL::AAuto_FormCreator(flag, owned) {
  AW::AAddIn::RegisterFormClass(AW::AAddIn::Instance(), formClass);
}

UnicodeString GetLanguageText(const CLanguageTextRecord& record) {
  return (&record.Texts[0])[kLanguageIndex - 1];
}

}  // namespace AWE
