#include "SupportFileCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "CommandLine.h"
#include "FormPicture.h"
#include "Forms.h"
#include "MenuCommands.h"
#include "Menus.h"
#include "Sandbox.h"
#include "Shell.h"
#include "TestHost.h"

namespace TH {

namespace fs = std::filesystem;

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

template <class T>
T* Component(Forms::TForm& form, const char16_t* name) {
  auto* c = dynamic_cast<T*>(form.FindComponent(name));
  if (!c) throw std::runtime_error("the info dialog has no " + UnicodeString(name).ToUtf8());
  return c;
}
}  // namespace

std::string MailtoField(const std::string& link, const std::string& field) {
  const std::size_t query = link.find('?');
  if (query == std::string::npos) return std::string();
  std::size_t at = query + 1;
  while (at <= link.size()) {
    std::size_t end = link.find('&', at);
    if (end == std::string::npos) end = link.size();
    const std::string pair = link.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == field) return PercentDecode(pair.substr(eq + 1));
    at = end + 1;
  }
  return std::string();
}

int SupportFileCommand(TestHost& host, std::string outFile) {
  const System::TClass cls = FindFormClass(host, "TINFO_DLG");
  if (!cls) return Failed("the add-in registered no info dialog");
  // The add-in's temporary copies go into the installation, not the machine's temp folder.
  const std::string temp = host.Installation().Path("Temp");
  fs::create_directories(temp);
  const TempDirGuard tempDir(temp);

  Platform::RecordingShell shell;
  Platform::ShellGuard guard(shell);
  std::unique_ptr<Classes::TComponent> made(cls->Create(nullptr));
  auto* form = dynamic_cast<Forms::TForm*>(made.get());
  if (!form) throw std::runtime_error("the info dialog class makes no form");
  // A left click on the mail image opens its menu; the user picks the support data.
  Component<Controls::TControl>(*form, u"fImg_Email_HORNAK")->MouseDown(Controls::mbLeft, 0, 10, 10);
  Component<Menus::TMenuItem>(*form, u"fMenuItem_MailSupportData")->Click();
  made.reset();

  std::string link;
  for (const auto& argv : shell.starts)
    if (argv.size() == 2 && argv[1].rfind("mailto:", 0) == 0) link = argv[1];
  const std::string archive = MailtoField(link, "attachment");
  if (link.empty() || archive.empty() || !fs::is_regular_file(archive))
    return Failed("no support file: none of the add-in's files exists");
  if (outFile.empty()) outFile = fs::path(archive).filename().string();
  // The archive lies in the installation, which may be gone at exit: the
  // reason names only the target, and the copy is where the file is kept.
  std::error_code ec;
  fs::copy_file(archive, outFile, fs::copy_options::overwrite_existing, ec);
  if (ec) return Failed("support-file: cannot write " + outFile + ": " + ec.message());
  std::printf("mail link: %s\n", link.c_str());
  std::printf("support file: %s\n", fs::absolute(outFile).string().c_str());
  return 0;
}

}  // namespace TH
