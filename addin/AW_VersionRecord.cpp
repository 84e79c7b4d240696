// Registers the add-in's version record for its own module at load.
#include "AddInVersion.h"
#include "AW_VersionRecord.h"
#include "ModuleInfo.h"

namespace AW {
namespace {

// Does nothing when called; only its address matters, because it lies inside this module and so
// tells the platform which module is meant.
void Anchor() {}

// The work is done in the constructor of the static object g_registration, so the record is
// registered during static initialisation, without a call from elsewhere.
struct VersionRecordRegistration {
  VersionRecordRegistration() {
    // The version macros are narrow texts, read here as UTF-8 so that characters outside ASCII
    // survive the conversion.
    auto u = [](const char* utf8) { return UnicodeString::FromUtf8(utf8); };
    // FileVersion and ProductVersion share one macro and cannot differ. The address must come from
    // the same function as in AddInModuleAddress, so that registering and reading meet in one
    // module.
    Platform::RegisterModuleVersion(reinterpret_cast<const void*>(&Anchor),
                                    {{"ProductName", u(VARD_ADDIN_PRODUCT_NAME)},
                                     {"OriginalFilename", u(VARD_ADDIN_FILE_NAME)},
                                     {"InternalName", u(VARD_ADDIN_INTERNAL_NAME)},
                                     {"Autor", u(VARD_ADDIN_AUTHOR)},
                                     {"FileVersion", u(VARD_ADDIN_VERSION)},
                                     {"Dateidatum", u(VARD_ADDIN_FILE_DATE)},
                                     {"Builder", u(VARD_ADDIN_BUILDER)},
                                     {"FileDescription", u(VARD_ADDIN_DESCRIPTION)},
                                     {"LegalCopyright", u(VARD_ADDIN_COPYRIGHT)},
                                     {"CompanyName", u(VARD_ADDIN_COMPANY_NAME)},
                                     {"ProductVersion", u(VARD_ADDIN_VERSION)},
                                     {"Comments", UnicodeString()}});
  }
} g_registration;

}  // namespace

// Any address inside the add-in's module, for reading its version record.
const void* AddInModuleAddress() { return reinterpret_cast<const void*>(&Anchor); }

}  // namespace AW
