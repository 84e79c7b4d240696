#include "SupportFileCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "CommandLine.h"
#include "FileQueries.h"
#include "FileReplacement.h"
#include "FormPicture.h"
#include "Forms.h"
#include "MenuCommands.h"
#include "Menus.h"
#include "Sandbox.h"
#include "Shell.h"
#include "TestHost.h"
#include "UiDriver.h"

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

// A mail link's value as the add-in encodes it: letters, digits, "-._~/"
// as they are, every other byte as "%XX".
std::string PercentEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : s) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) out += static_cast<char>(c);
    else out += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

// The link with the value of each of its fields of that name replaced.
std::string WithField(const std::string& link, const std::string& field, const std::string& value) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t sep = link.find('?'); sep != std::string::npos; sep = link.find('&', sep + 1)) {
    const std::string name = link.substr(sep + 1, link.find('=', sep) - sep - 1);
    if (name != field) continue;
    const std::size_t from = sep + name.size() + 2, to = std::min(link.find('&', sep + 1), link.size());
    out += link.substr(at, from - at) + PercentEncode(value);
    at = to;
  }
  return out + link.substr(at);
}

// Copies the file's bytes to `to`, a device or a pipe, which takes them as
// they come; the system's reason when that fails.
std::string CopyBytes(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::strerror(errno);
  const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  int error = out < 0 ? errno : 0;
  char buffer[65536];
  for (ssize_t n = 1; error == 0 && n > 0;) {
    n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno != EINTR) error = errno;
    for (ssize_t done = 0; error == 0 && n > 0 && done < n;) {
      const ssize_t written = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (written < 0 && errno != EINTR) error = errno;
      if (written > 0) done += written;
    }
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
  return error == 0 ? std::string() : std::strerror(error);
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
  MakeFolder(temp);
  const TempDirGuard tempDir(temp);

  Platform::RecordingShell shell;
  Platform::ShellGuard guard(shell);
  std::unique_ptr<Classes::TComponent> made(cls->Create(nullptr));
  auto* form = dynamic_cast<Forms::TForm*>(made.get());
  if (!form) throw std::runtime_error("the info dialog class makes no form");
  // A left click on the mail image opens its menu; the user picks the support data.
  auto* user = dynamic_cast<Platform::ScriptedUi*>(&Platform::Ui());
  const std::size_t boxesBefore = user ? user->boxes.size() : 0;
  Component<Controls::TControl>(*form, u"fImg_Email_HORNAK")->MouseDown(Controls::mbLeft, 0, 10, 10);
  Component<Menus::TMenuItem>(*form, u"fMenuItem_MailSupportData")->Click();
  made.reset();
  // The add-in tells a support file it could not build in a warning box.
  std::string warned;
  for (std::size_t i = boxesBefore; user && i < user->boxes.size(); ++i)
    if ((user->boxes[i].flags & 0xF0) == Platform::MB_ICONWARNING) warned = user->boxes[i].text.ToUtf8();

  std::string link;
  for (const auto& argv : shell.starts)
    if (argv.size() == 2 && argv[1].rfind("mailto:", 0) == 0) link = argv[1];
  const std::string archive = MailtoField(link, "attachment");
  if (!warned.empty()) return Failed("no support file: " + warned);
  if (link.empty() || archive.empty() || !Platform::IsRegularFile(archive))
    return Failed("no support file: none of the add-in's files exists");
  if (outFile.empty()) outFile = fs::path(archive).filename().string();
  // The archive lies in the installation, which may be gone at exit: the
  // reason names only the target, and the copy is where the file is kept,
  // which the mail link names as its attachment.
  // A file is replaced whole or not at all (an old one stays as it was when
  // the disk is full); a device or a pipe takes the bytes as they come.
  struct stat target {};
  const bool stream = ::stat(outFile.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
  std::string failed;
  if (stream) failed = CopyBytes(archive, outFile);
  else if (const Platform::FileCopy copy = Platform::CopyFile(archive, outFile); !copy) failed = copy.reason.ToUtf8();
  if (!failed.empty()) return Failed("support-file: cannot write " + outFile + ": " + failed);
  const std::string copy = fs::absolute(outFile).string();
  std::printf("mail link: %s\n", Printable(WithField(WithField(link, "attachment", copy), "attach", copy)).c_str());
  std::printf("support file: %s\n", Printable(copy).c_str());
  return 0;
}

}  // namespace TH
