/*
 * Counts references down and deletes the object on the last one, when the count is already 0 and
 * passes the destructor's check.
 */
#include "UTL_AutoPtr.h"

#include "UTL_Assert.h"

namespace UTL {

namespace {
constexpr const char* kUnit = "..\\BTL\\UTL_AutoPtr";
}

AAutoObj::~AAutoObj() noexcept(false) {
  if (refs_ != 0) ::AssertionFailed("Unexpected AutoObj delete", kUnit, 30);
}

void AAutoObj::Release() {
  if (refs_ < 0) ::AssertionFailed("Unexpected AutoObj release", kUnit, 35);
  if (refs_-- == 1) delete this;
}

}  // namespace UTL
