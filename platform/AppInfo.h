// Facts about the running application that the run-time's application
// object holds: its title.
#pragma once
#include "UString.h"

namespace Platform {
RTL_API UnicodeString ApplicationTitle();
RTL_API void SetApplicationTitle(const UnicodeString& title);
}  // namespace Platform
