// vard-host: the test host on the command line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "FormPicture.h"
#include "MenuCommands.h"
#include "Sandbox.h"
#include "SupportFileCommand.h"
#include "SysUtils.h"
#include "TestHost.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vard-host [--addin FILE] [--root DIR] COMMAND\n"
               "  --root DIR  install the host's folder tree in DIR and keep it\n"
               "              (default: a temporary tree, removed at exit)\n"
               "commands:\n"
               "  handshake   load the add-in, run PLOVA_RO, PLOVA and Init, print the link record\n"
               "  menus [--click COMMAND]\n"
               "              link the add-in, run Init, list its menus; click the item of COMMAND\n"
               "  form-svg CLASS FILE   write a picture of a form class of the add-in as SVG\n"
               "  support-file [FILE]   mail the support data from the info dialog; copy the\n"
               "              archive to FILE (default: its name in the current folder)\n");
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

}  // namespace

int main(int argc, char** argv) {
  std::string addin = TH::TestHost::DefaultAddInPath();
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--addin") == 0) {
    addin = argv[i + 1];
    i += 2;
  }
  std::unique_ptr<TH::Sandbox> installation;
  if (i + 1 < argc && std::strcmp(argv[i], "--root") == 0) {
    installation = std::make_unique<TH::Sandbox>(argv[i + 1]);
    installation->keep = true;
    i += 2;
  }
  if (i >= argc) return Usage();
  const std::string command = argv[i];
  try {
    TH::TestHost host;
    host.Load(addin);
    if (command == "handshake") return Handshake(host);
    if (command == "menus") {
      std::optional<std::int32_t> click;
      if (i + 2 < argc && std::strcmp(argv[i + 1], "--click") == 0) click = std::stoi(argv[i + 2]);
      return TH::LinkAndInit(host) ? TH::ShowMenus(host, click) : 1;
    }
    if (command == "form-svg" && i + 2 < argc) return TH::FormSvgCommand(host, argv[i + 1], argv[i + 2]);
    if (command == "support-file") return TH::SupportFileCommand(host, i + 1 < argc ? argv[i + 1] : "");
    return Usage();
  } catch (const System::Exception& e) {
    std::fprintf(stderr, "vard-host: %s\n", e.Message.ToUtf8().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vard-host: %s\n", e.what());
  }
  return 1;
}
