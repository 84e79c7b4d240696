// vard-host: the test host on the command line.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CatalogueCommand.h"
#include "CommandLine.h"
#include "DetectCommand.h"
#include "FormPicture.h"
#include "FunctionsCommand.h"
#include "MenuCommands.h"
#include "Sandbox.h"
#include "SupportFileCommand.h"
#include "SysUtils.h"
#include "TestHost.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vard-host [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
               "global options (any order, before the command):\n"
               "  --addin FILE     the add-in library (default: the one built beside vard-host)\n"
               "  --root DIR       install the host's folder tree in DIR and keep it\n"
               "                   (default: a temporary tree, removed at exit)\n"
               "  --db FILE        the host database, an SQLite file (default: in memory)\n"
               "  --answers FILE   what the user answers, one line per dialog (see README)\n"
               "  --set KEY=VALUE  an add-in setting, written after Init (repeatable)\n"
               "commands:\n"
               "  handshake   load the add-in, run PLOVA_RO, PLOVA and Init, print the link record\n"
               "  menus [--click COMMAND]\n"
               "              list the add-in's menus after Init; click the item of COMMAND\n"
               "  catalogue   have the safety-tester module add its functions and write the\n"
               "              measuring-function catalogue into the host database\n"
               "  functions   run Init of both tester modules and list the functions they announce\n"
               "              (identifier, caption, unit, host codes, parameters and items)\n"
               "  detect      the host's tester detection through both tester modules on the\n"
               "              ports of the COM-name table; lists the tester objects found\n"
               "  form-svg CLASS FILE   write a picture of a form class of the add-in as SVG\n"
               "  support-file [FILE]   mail the support data from the info dialog; copy the\n"
               "              archive to FILE (default: its name in the current folder)\n");
  return 2;
}

int Handshake(TH::TestHost& host) {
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

using Args = std::vector<std::string>;
struct Command {
  const char* name;
  std::size_t minArgs, maxArgs;
  std::function<int(TH::Session&, const Args&)> run;
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"handshake", 0, 0, [](TH::Session& s, const Args&) { return Handshake(s.host); }},
      {"menus", 0, 2,
       [](TH::Session& s, const Args& a) {
         std::optional<std::int32_t> click;
         if (a.size() == 2 && a[0] == "--click") click = std::stoi(a[1]);
         else if (!a.empty()) throw std::invalid_argument("menus takes only --click COMMAND");
         return TH::ShowMenus(s.host, click);
       }},
      {"catalogue", 0, 0, [](TH::Session& s, const Args&) { return TH::CatalogueCommand(s); }},
      {"functions", 0, 0, [](TH::Session& s, const Args&) { return TH::FunctionsCommand(s); }},
      {"detect", 0, 0, [](TH::Session& s, const Args&) { return TH::DetectCommand(s); }},
      {"form-svg", 2, 2,
       [](TH::Session& s, const Args& a) { return TH::FormSvgCommand(s.host, a[0], a[1]); }},
      {"support-file", 0, 1,
       [](TH::Session& s, const Args& a) {
         return TH::SupportFileCommand(s.host, a.empty() ? std::string() : a[0]);
       }},
  };
  return commands;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int i = 1;
    const TH::GlobalOptions options = TH::ParseGlobalOptions(argc, argv, i);
    if (i >= argc) return Usage();
    const std::string name = argv[i];
    const Args args(argv + i + 1, argv + argc);
    const Command* command = nullptr;
    for (const Command& c : Commands())
      if (name == c.name) command = &c;
    if (!command || args.size() < command->minArgs || args.size() > command->maxArgs) return Usage();

    std::unique_ptr<TH::Sandbox> installation;
    if (!options.root.empty()) {
      installation = std::make_unique<TH::Sandbox>(options.root);
      installation->keep = true;
    }
    TH::TestHost host;
    host.Load(options.addin.empty() ? TH::TestHost::DefaultAddInPath() : options.addin);
    TH::Session session(host, options);
    if (!session.Linked()) return 1;
    return command->run(session, args);
  } catch (const System::Exception& e) {
    std::fprintf(stderr, "vard-host: %s\n", e.Message.ToUtf8().c_str());
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "vard-host: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vard-host: %s\n", e.what());
  }
  return 1;
}
