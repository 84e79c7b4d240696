// The user-interface driver: every modal question the system asks a person
// (message boxes now; forms and file dialogs build on it) goes through one
// pluggable driver. Tests script the answers and read the record of calls;
// the unattended default answers with the first button and logs to stderr.
#pragma once
#include <deque>
#include <functional>
#include <vector>

#include "UString.h"

namespace Platform {

// Message-box buttons, icons and answers with the Windows values.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_TYPEMASK = 0xF,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
  UnicodeString text;
  UnicodeString caption;
  unsigned flags = 0;
  int answer = 0;
};

class RTL_API IUiDriver {
 public:
  virtual ~IUiDriver();
  virtual int MessageBox(const UnicodeString& text, const UnicodeString& caption,
                         unsigned flags) = 0;
};

// The answer of the first button of a box (OK, Yes, Retry, Abort).
RTL_API int FirstButton(unsigned flags);

// Unattended: answers every box with its first button and logs it to stderr.
class RTL_API UnattendedUi : public IUiDriver {
 public:
  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override;
};

// Scripted: answers from a queue, then from a default rule; records every call.
class RTL_API ScriptedUi : public IUiDriver {
 public:
  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override;
  void Answer(int id) { answers_.push_back(id); }
  // Answer given when the queue is empty; 0 means the first button.
  int defaultAnswer = 0;
  std::vector<MessageBoxCall> boxes;

 private:
  std::deque<int> answers_;
};

RTL_API IUiDriver& Ui();
// Installs a driver; null restores the unattended one. The caller keeps ownership.
RTL_API void SetUiDriver(IUiDriver* driver);

// Installs a driver for the lifetime of the guard.
class RTL_API UiGuard {
 public:
  explicit UiGuard(IUiDriver& d) : prev_(&Ui()) { SetUiDriver(&d); }
  ~UiGuard() { SetUiDriver(prev_); }

 private:
  IUiDriver* prev_;
};

// The application's message box (caption, text, buttons and icon flags).
RTL_API int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags);

}  // namespace Platform
