// Test reports of the imported devices.
#include "AW_AddIn.h"
#include "VARD_DBImportSteps.h"

namespace VARD {

void RaiseLastError() {
  const char16_t* text = AW::AAddIn::GetLastErrorMessage();
  throw System::Exception(UnicodeString(text ? text : u""));
}

void CDBImport::ImportGroupTests(CStr_GROUP& group, std::int64_t taskKindId, std::int64_t deviceId) {
  for (CMeasurementObject* test : group.measurements)
    if (test) ImportTestReport(*test, taskKindId, deviceId);
}

void CDBImport::ImportTestReport(CMeasurementObject&, std::int64_t, std::int64_t) {
  // Test reports are not written yet.
}

}  // namespace VARD
