#include "AppInfo.h"

namespace Platform {
namespace {
UnicodeString& Title() {
  static UnicodeString t;
  return t;
}
}  // namespace
UnicodeString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const UnicodeString& title) { Title() = title; }
}  // namespace Platform
