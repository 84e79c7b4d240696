// A picture of a form for a person to check its layout: the caption bar and
// every visible control as a rectangle at its bounds with its caption or text.
#pragma once
#include <string>

#include "Forms.h"

namespace Forms {

RTL_API std::string FormToSvg(TForm& form);
// Writes the picture; raises an exception when the file cannot be written.
RTL_API void SaveFormSvg(TForm& form, const std::string& path);

}  // namespace Forms
