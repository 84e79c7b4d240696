#include "ExportCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "CommandLine.h"
#include "FileQueries.h"
#include "CommandUser.h"
#include "Controls.h"
#include "Forms.h"
#include "TestHost.h"

namespace TH {

namespace {

constexpr std::int32_t kExportFile = 206;
constexpr std::int32_t kExportTester = 207;

// Clicks the menu item of the command as the user; false when the add-in has none.
bool ClickCommand(Session& s, CommandUser& user, std::int32_t command) {
  const AW::TLink item = s.host.menus.FindCommand(command);
  if (!item) return false;
  // By default the user starts the export.
  user.beforeDefault = [](Forms::TForm& form) {
    if (form.Name() != u"DLG_EXPORT") return;
    if (auto* start = dynamic_cast<Controls::TControl*>(form.FindComponent(u"fB_StartExport")))
      start->Click();
  };
  Platform::UiGuard guard(user);
  s.host.menus.Click(item);
  return true;
}

int NoMenuItem(std::int32_t command) {
  return Failed("the add-in has no menu item for command " + std::to_string(command));
}

}  // namespace

int ExportCommand(Session& s, const std::string& file) {
  // The save dialog chooses a file: a folder's name opens the folder.
  namespace fs = std::filesystem;
  const fs::path name = fs::path(file).filename();
  if (name.empty() || name == "." || name == ".." || Platform::IsFolder(file))
    throw std::runtime_error(file + ": a folder, not a file");
  CommandUser user(s.ui, fs::absolute(file).string());
  if (!ClickCommand(s, user, kExportFile)) return NoMenuItem(kExportFile);
  // The add-in saves under the chosen name, with ".qtr" added unless the
  // name holds it.
  const std::vector<std::string> written = user.WrittenFiles();
  if (!written.empty()) {
    for (const std::string& w : written) std::printf("exported to %s\n", Printable(w).c_str());
    return 0;
  }
  std::string reason = user.LastProblem().empty() ? "nothing was exported" : OneLine(user.LastProblem());
  return Failed("export failed: " + reason);
}

int SendTesterCommand(Session& s) {
  CommandUser user(s.ui, std::string());
  if (!ClickCommand(s, user, kExportTester)) return NoMenuItem(kExportTester);
  // The result box says whether the transfer was done.
  if (user.resultShown && user.resultSuccess) {
    std::printf("uploaded to the tester\n");
    return 0;
  }
  std::string reason = !user.LastProblem().empty() ? OneLine(user.LastProblem())
                       : user.resultShown          ? user.resultMessage
                                                   : "the transfer was not done";
  return Failed("the export to the tester failed: " + reason);
}

}  // namespace TH
