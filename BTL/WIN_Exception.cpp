/*
 * Turns system error codes into texts and exceptions; XLastError and CheckLastError both start
 * from the calling thread's last error.
 */
#include "WIN_Exception.h"

#include "BTL_Tools.h"
#include "Forms.h"
#include "LastError.h"
#include "UiDriver.h"

namespace WIN {

UnicodeString GetErrorText(std::uint32_t code) {
  UnicodeString text;
  if (!Platform::SystemErrorText(code, text)) return u"The function 'FormatMessage' fails.";
  return text;
}

UnicodeString GetLastErrorText() { return GetErrorText(Platform::GetLastError()); }

XWinError::XWinError(std::uint32_t code) : Exception(GetErrorText(code)), code_(code) {}
XWinError::~XWinError() = default;

// The code is read before the base class looks up its text, so the lookup cannot change the code
// that is stored.
XLastError::XLastError() : XWinError(Platform::GetLastError()) {}
XLastError::~XLastError() = default;

void CheckLastError() {
  if (Platform::GetLastError() == 0) return;
  // Without an application object the error is thrown as well.
  if (!Forms::Application || !Forms::Application->Terminated()) throw XLastError();
  BTL::ShowMessageBox(GetLastErrorText(), u"LastError", Platform::MB_ICONERROR);
}

}  // namespace WIN
