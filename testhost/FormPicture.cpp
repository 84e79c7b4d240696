#include "FormPicture.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "FormSvg.h"

namespace TH {

System::TClass FindFormClass(const TestHost& host, const std::string& name) {
  for (System::TClass c : host.registeredFormClassRefs)
    if (c && name == c->ClassName()) return c;
  return nullptr;
}

void WriteFormPicture(System::TClass formClass, const std::string& file) {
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
  host.CallPlovaRo();
  host.CallPlova();
  if (host.Record().Magic != AW::kInterfaceTag) {
    std::fprintf(stderr, "vard-host: interface refused\n");
    return 1;
  }
  host.Init();
  const System::TClass cls = FindFormClass(host, className);
  if (!cls) {
    std::fprintf(stderr, "vard-host: no registered form class %s; registered:", className.c_str());
    for (const std::string& n : host.registeredFormClasses) std::fprintf(stderr, " %s", n.c_str());
    std::fprintf(stderr, "\n");
    return 1;
  }
  WriteFormPicture(cls, file);
  std::printf("%s written to %s\n", className.c_str(), file.c_str());
  return 0;
}

}  // namespace TH
