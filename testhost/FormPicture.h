// Pictures of the add-in's form classes for a person to check their layout.
#pragma once
#include <string>

#include "TestHost.h"

namespace TH {

// The registered form class of that name, or null.
System::TClass FindFormClass(const TestHost& host, const std::string& name);
// Creates a form of the class (without owner), writes its SVG picture and
// frees it; throws std::runtime_error on an unknown class or a write error.
void WriteFormPicture(System::TClass formClass, const std::string& file);
// "form-svg CLASS FILE": links the loaded add-in, runs Init and writes the picture.
int FormSvgCommand(TestHost& host, const std::string& className, const std::string& file);

}  // namespace TH
