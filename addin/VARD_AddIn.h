// The device add-in object.
#pragma once
#include "AWU_AddIn.h"
#include "AddInVersion.h"

namespace VARD {

// The file version of the module's version record.
inline constexpr const char16_t* kAddInVersion = u"" VARD_ADDIN_VERSION;

class CAddIn : public AWU::AAddIn {
 public:
  static constexpr const char* kTypeName = "VARD::CAddIn";
  explicit CAddIn(AW::TLink handle = 0, int mode = 0);
  UnicodeString GetAddInName() override { return u"PLX::VARDOLIN_R8"; }
  UnicodeString GetVersionText() override { return kAddInVersion; }
  UnicodeString GetCopyrightText() override;
};

// The one add-in object of the library.
CAddIn& TheAddIn();

}  // namespace VARD
