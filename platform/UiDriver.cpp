#include "UiDriver.h"

#include <cstdio>

namespace Platform {

IUiDriver::~IUiDriver() = default;

int FirstButton(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return IDOK;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

int UnattendedUi::MessageBox(const UnicodeString& text, const UnicodeString& caption,
                             unsigned flags) {
  const int answer = FirstButton(flags);
  std::fprintf(stderr, "[message box] %s: %s -> %d\n", caption.ToUtf8().c_str(),
               text.ToUtf8().c_str(), answer);
  return answer;
}

int ScriptedUi::MessageBox(const UnicodeString& text, const UnicodeString& caption,
                           unsigned flags) {
  int answer;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else {
    answer = defaultAnswer ? defaultAnswer : FirstButton(flags);
  }
  boxes.push_back({text, caption, flags, answer});
  return answer;
}

namespace {
UnattendedUi g_unattended;
IUiDriver* g_driver = &g_unattended;
}  // namespace

IUiDriver& Ui() { return *g_driver; }
void SetUiDriver(IUiDriver* driver) { g_driver = driver ? driver : &g_unattended; }

int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) {
  return Ui().MessageBox(text, caption, flags);
}

}  // namespace Platform
