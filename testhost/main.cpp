// vard-host: the test host on the command line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "FormPicture.h"
#include "HostSession.h"
#include "MenuCommands.h"
#include "Sandbox.h"
#include "SupportFileCommand.h"
#include "SysUtils.h"
#include "TestHost.h"

namespace {

const char kUsage[] =
    "usage: vard-host [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
    "global options (before the command):\n"
    "  --addin FILE      the add-in library (default: VARDOLIN_R8.so beside vard-host)\n"
    "  --root DIR        install the host's folder tree in DIR and keep it\n"
    "                    (default: a temporary tree, removed at exit)\n"
    "  --db FILE         keep the host database in FILE (SQLite, created on first use;\n"
    "                    default: in memory)\n"
    "  --answers FILE    answers to the add-in's questions, one a line:\n"
    "                      box ok|cancel|yes|no|abort|retry|ignore   the next message box\n"
    "                      form NAME ok|cancel                       the next showing of form NAME\n"
    "                      customer CUST_NO|-                        the next customer pick\n"
    "                      employee EMPLOYEE_NO|-                    the next employee pick\n"
    "                      file PATH|-                               the next file dialog\n"
    "                    unanswered: boxes take their first button, forms their default\n"
    "                    button, picks and file dialogs are cancelled\n"
    "  --set KEY=VALUE   write an add-in setting before Init (SECTION/KEY=VALUE names\n"
    "                    the section; may be given more than once)\n"
    "  --help            print this text\n"
    "commands:\n"
    "  handshake   load the add-in, run PLOVA_RO, PLOVA and Init, print the link record\n"
    "  menus [--click COMMAND]\n"
    "              link the add-in, run Init, list its menus; click the item of COMMAND\n"
    "  import FILE import the tester file FILE into the host database (menu 204)\n"
    "  read-tester read the tester's database on the COM ports and import it (menu 205;\n"
    "              the ports come from the file VARD_COM_MAP names)\n"
    "  form-svg CLASS FILE   write a picture of a form class of the add-in as SVG\n"
    "  support-file [FILE]   mail the support data from the info dialog; copy the\n"
    "              archive to FILE (default: its name in the current folder)\n"
    "exit status: 0 done, 1 failed or cancelled, 2 wrong command line\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "usage: vard-host [GLOBAL OPTIONS] COMMAND [ARGUMENTS] (--help tells more)\n"
                       "vard-host: %s\n", what.c_str());
  return 2;
}

int Handshake(TH::TestHost& host) {
  if (!TH::LinkAndInit(host)) return 1;
  const AW::HostLinkRecord& r = host.Record();
  std::printf("tag: 0x%08X\n", r.Magic);
  std::printf("version: %u\n", r.Version);
  std::printf("add-in name: %s\n", r.AddInName.ToUtf8().c_str());
  std::printf("database definition: %d\n", r.DBDefNo);
  std::printf("registered classes: %zu\n", host.classes.size());
  for (const auto& c : host.classes) std::printf("  %s\n", c.first.c_str());
  std::printf("exported methods: %d\n", host.CountKnownExports());
  std::printf("linked objects: %zu\n", host.LiveLinks());
  for (const auto& [h, l] : host.links)
    if (l.live && l.cls != "CAddIn") std::printf("  %d %s\n", h, l.cls.c_str());
  std::printf("form classes: %zu\n", host.registeredFormClasses.size());
  return 0;
}

// A menu command number: digits only.
std::optional<std::int32_t> CommandNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(text);
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  TH::GlobalOptions options;
  try {
    options = TH::ParseGlobalOptions(argc, argv, i);
  } catch (const TH::UsageError& e) {
    return UsageError(e.what());
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (i >= argc) return UsageError("no command given");
  const std::string command = argv[i];
  const int rest = argc - i - 1;
  if (options.addin.empty()) options.addin = TH::TestHost::DefaultAddInPath();

  std::optional<std::int32_t> click;
  if (command == "menus" && rest > 0) {
    if (rest != 2 || std::strcmp(argv[i + 1], "--click") != 0)
      return UsageError("menus: write 'menus' or 'menus --click COMMAND'");
    click = CommandNumber(argv[i + 2]);
    if (!click) return UsageError(std::string("menus --click ") + argv[i + 2] + ": not a command number");
  } else if ((command == "handshake" || command == "read-tester") && rest != 0) {
    return UsageError(command + ": takes no arguments");
  } else if (command == "import" && rest != 1) {
    return UsageError("import: write 'import FILE'");
  } else if (command == "form-svg" && rest != 2) {
    return UsageError("form-svg: write 'form-svg CLASS FILE'");
  } else if (command == "support-file" && rest > 1) {
    return UsageError("support-file: write 'support-file [FILE]'");
  } else if (command != "handshake" && command != "menus" && command != "import" &&
             command != "read-tester" && command != "form-svg" && command != "support-file") {
    return UsageError(command + ": unknown command");
  }

  try {
    const std::unique_ptr<TH::Sandbox> installation = TH::MakeInstallation(options);
    TH::TestHost host;
    host.Load(options.addin);
    if (command == "handshake") return Handshake(host);
    if (command == "menus") {
      TH::WriteSettings(*installation, options);
      return TH::LinkAndInit(host) ? TH::ShowMenus(host, click) : 1;
    }
    if (command == "import") return TH::RunImportCommand(host, *installation, options, 204, argv[i + 1]);
    if (command == "read-tester") return TH::RunImportCommand(host, *installation, options, 205, "");
    if (command == "form-svg") return TH::FormSvgCommand(host, argv[i + 1], argv[i + 2]);
    return TH::SupportFileCommand(host, rest == 1 ? argv[i + 1] : "");
  } catch (const TH::UsageError& e) {
    return UsageError(e.what());
  } catch (const System::Exception& e) {
    std::fprintf(stderr, "vard-host: %s\n", e.Message.ToUtf8().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vard-host: %s\n", e.what());
  }
  return 1;
}
