#include "ExportCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "CommandLine.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "TestHost.h"

namespace TH {

namespace {

constexpr std::int32_t kExportFile = 206;
constexpr std::int32_t kExportTester = 207;

// Clicks the menu item of the command; false when the add-in has none.
bool ClickCommand(Session& s, std::int32_t command) {
  const AW::TLink item = s.host.menus.FindCommand(command);
  if (!item) {
    std::fprintf(stderr, "vard-host: the add-in has no menu item for command %d\n", command);
    return false;
  }
  s.host.menus.Click(item);
  return true;
}

}  // namespace

int ExportCommand(Session& s, const std::string& file) {
  const std::filesystem::path target = std::filesystem::absolute(file);
  std::error_code ec;
  const auto before = std::filesystem::exists(target, ec)
                          ? std::filesystem::last_write_time(target, ec)
                          : std::filesystem::file_time_type::min();
  s.ui.Click(u"DLG_EXPORT", u"fB_StartExport");
  s.ui.ChooseFile(UnicodeString::FromUtf8(target.string()));
  if (!ClickCommand(s, kExportFile)) return 1;
  if (std::filesystem::exists(target, ec) && std::filesystem::last_write_time(target, ec) != before) {
    std::printf("exported to %s\n", target.string().c_str());
    return 0;
  }
  std::fprintf(stderr, "vard-host: nothing was exported to %s\n", target.string().c_str());
  return 1;
}

int SendTesterCommand(Session& s) {
  bool done = false;
  s.ui.Click(u"DLG_EXPORT", u"fB_StartExport");
  // The result box says whether the transfer was done; it comes while the
  // click on the export dialog is still running.
  const bool nested = s.ui.nestedActions;
  s.ui.nestedActions = true;
  s.ui.WhenShown(u"DLG_MsgTest", [&done](Forms::TForm& f) {
    if (auto* text = dynamic_cast<Stdctrls::TMemo*>(f.FindComponent(u"fRichEdit")))
      done = text->Lines().Count() > 0 && text->Lines().Strings(0) == u"Information:";
  });
  const bool clicked = ClickCommand(s, kExportTester);
  s.ui.nestedActions = nested;
  if (!clicked) return 1;
  if (done) {
    std::printf("uploaded to the tester\n");
    return 0;
  }
  std::fprintf(stderr, "vard-host: the export to the tester failed\n");
  return 1;
}

}  // namespace TH
