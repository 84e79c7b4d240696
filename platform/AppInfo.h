// Facts about the running application that the run-time's application
// object holds: its title and its program file.
#pragma once
#include "UString.h"

namespace Platform {
RTL_API UnicodeString ApplicationTitle();
RTL_API void SetApplicationTitle(const UnicodeString& title);
// The full path of the program file; the running executable unless set.
RTL_API UnicodeString ApplicationExeName();
// Sets the program file (the empty text returns to the running executable).
RTL_API void SetApplicationExeName(const UnicodeString& path);
}  // namespace Platform
