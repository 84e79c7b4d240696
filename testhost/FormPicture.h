// Pictures of the add-in's form classes for a person to check their layout.
#pragma once
#include <string>
#include <vector>

#include "TestHost.h"

namespace TH {

// Every form class the loaded add-in defines (the classes of the run-time's
// class list that live in the add-in's module and derive from the form class).
std::vector<System::TListedClass> AddInFormClasses(const TestHost& host);
// The add-in's form class of that name, qualified ("AWU::TDLG_ReadMe") or
// plain ("TDLG_ReadMe", when only one class has it); null when none.
System::TClass FindFormClass(const TestHost& host, const std::string& name);
// Creates a form of the class (without owner), writes its SVG picture and
// frees it; throws std::runtime_error on an unknown class or a write error.
void WriteFormPicture(System::TClass formClass, const std::string& file);
// "form-svg CLASS FILE": links the loaded add-in, runs Init and writes the picture.
int FormSvgCommand(TestHost& host, const std::string& className, const std::string& file);

}  // namespace TH
