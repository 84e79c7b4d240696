#include "ImportCommand.h"

#include <cstdio>
#include <filesystem>

#include "CommandLine.h"
#include "CommandUser.h"
#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "HostDatabase.h"
#include "TestHost.h"

namespace TH {

namespace fs = std::filesystem;

int ImportCommand(Session& session, int command, const std::string& file) {
  std::string path;
  if (command == 204) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) throw std::runtime_error(file + ": a folder, not a file");
    if (!fs::is_regular_file(file, ec)) throw std::runtime_error(file + ": no such file");
    path = fs::absolute(file).string();
  }
  CommandUser user(session.ui, path);
  // By default the user opens the command's file and takes every customer.
  user.beforeDefault = [&user](Forms::TForm& form) {
    const UnicodeString name = form.Name();
    if (name == u"DLG_IMPORT" && !user.FileAnswered()) {
      if (auto* open = dynamic_cast<Controls::TControl*>(form.FindComponent(u"fBtn_OpenFile"))) open->Click();
    } else if (name == u"U_DLG_Filter") {
      if (auto* all = dynamic_cast<Extctrls::TRadioGroup*>(form.FindComponent(u"fRG_Filteroptionen")))
        all->SetItemIndex(0);
    }
  };
  // The import is written in one host transaction, also each import from
  // the record editor: a commit is what the import wrote.
  const int commitsBefore = session.Database().Commits();
  {
    Platform::UiGuard guard(user);
    const AW::TLink item = session.host.menus.FindCommand(command);
    if (!item) throw std::runtime_error("the add-in has no menu item " + std::to_string(command));
    session.host.menus.Click(item);
  }
  const int commits = session.Database().Commits() - commitsBefore;
  const bool editor = user.Showed("DLG_EditRecord");
  if (user.resultShown) {
    std::printf("%s", user.resultText.c_str());
    if (!user.resultText.empty() && user.resultText.back() != '\n') std::printf("\n");
  }
  if (commits > 0 && (!user.resultShown || user.resultSuccess)) {
    if (editor) std::printf("imported from the record editor into the host database\n");
    // What the import left out on the way (tests whose report was not written).
    for (const std::string& w : user.warnings) std::printf("warning: %s\n", OneLine(w).c_str());
    return 0;
  }
  std::string reason = user.lastProblem;
  if (reason.empty())
    reason = user.resultShown ? user.resultMessage
             : editor         ? "the record editor was closed without importing"
                              : "the import did not run";
  return Failed("import failed: " + OneLine(reason));
}

}  // namespace TH
