/*
 * Finds a form class of the loaded add-in by name, creates one form of it and saves that form as
 * an SVG file. The lookup and the error text draw on the same filtered class list, so a refused
 * name is answered with the names that would work.
 */
#include "FormPicture.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "CommandLine.h"
#include "FormSvg.h"
#include "ModuleInfo.h"

namespace TH {

std::vector<System::TListedClass> AddInFormClasses(const TestHost& host) {
  std::vector<System::TListedClass> forms;
  if (!host.Plova()) return forms;
  const UnicodeString module = Platform::ModuleFileName(reinterpret_cast<const void*>(host.Plova()));
  const System::TClass plainForm = Forms::TForm::StaticClass();
  // The module path keeps out form classes registered by other modules, and CanCreate those that
  // WriteFormPicture could not create.
  for (const System::TListedClass& c : System::ListedClasses())
    if (c.cls != plainForm && c.cls->InheritsFrom(plainForm) && c.cls->CanCreate() &&
        c.cls->ModulePath() == module)
      forms.push_back(c);
  return forms;
}

System::TClass FindFormClass(const TestHost& host, const std::string& name) {
  System::TClass plain = nullptr;
  int plainMatches = 0;
  for (const System::TListedClass& c : AddInFormClasses(host)) {
    // A qualified match wins at once, while plain matches are counted to the end: with A::TForm1
    // and B::TForm1 listed, "TForm1" counts 2 and gives null, but "B::TForm1" is found.
    if (c.qualifiedName == name) return c.cls;
    if (name == c.cls->ClassName()) {
      plain = c.cls;
      ++plainMatches;
    }
  }
  return plainMatches == 1 ? plain : nullptr;
}

void WriteFormPicture(System::TClass formClass, const std::string& file) {
  // A null class leaves `made` empty, so the cast below gives null and the same error is thrown;
  // `made` owns the form and frees it on every path.
  std::unique_ptr<Classes::TComponent> made(formClass ? formClass->Create(nullptr) : nullptr);
  auto* form = dynamic_cast<Forms::TForm*>(made.get());
  if (!form) throw std::runtime_error("not a form class that can be created");
  try {
    Forms::SaveFormSvg(*form, file);
  } catch (const System::Exception& e) {
    throw std::runtime_error(e.Message.ToUtf8());
  }
}

int FormSvgCommand(TestHost& host, const std::string& className, const std::string& file) {
  const System::TClass cls = FindFormClass(host, className);
  if (!cls) {
    std::string known;
    for (const System::TListedClass& c : AddInFormClasses(host)) known += " " + c.qualifiedName;
    return Failed("no form class " + className + " of the add-in; its form classes:" + known);
  }
  WriteFormPicture(cls, file);
  std::printf("%s written to %s\n", Printable(className).c_str(), Printable(file).c_str());
  return 0;
}

}  // namespace TH
