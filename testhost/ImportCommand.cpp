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
    RequireFileToRead(file, file);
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
  const std::size_t endingsBefore = session.ui.Endings();
  {
    Platform::UiGuard guard(user);
    const AW::TLink item = session.host.menus.FindCommand(command);
    if (!item) throw std::runtime_error("the add-in has no menu item " + std::to_string(command));
    session.host.menus.Click(item);
  }
  const int commits = session.Database().Commits() - commitsBefore;
  const bool editor = user.Showed("DLG_EditRecord");
  // Committed is imported, also when the result box warns of tests left out.
  const bool written = commits > 0;
  // Written and undone is not imported: nothing of it is reported.
  const std::string undone = written ? session.UndoWritesOfFailedAnswers() : std::string();
  if (user.resultShown && undone.empty()) {
    std::printf("%s", Printable(user.resultText, true).c_str());
    if (!user.resultText.empty() && user.resultText.back() != '\n') std::printf("\n");
  }
  if (written && undone.empty()) {
    if (editor) std::printf("imported from the record editor into the host database\n");
    // What the import left out on the way (tests whose report was not written).
    for (const std::string& w : user.warnings) std::printf("warning: %s\n", Printable(OneLine(w)).c_str());
    return 0;
  }
  std::string reason = undone.empty() ? user.LastProblem() : undone;
  // What was told before the record editor opened is not why it was closed
  // without importing.
  if (editor && undone.empty() && user.problemsShown == user.problemsBefore["DLG_EditRecord"]) reason.clear();
  if (reason.empty() && user.resultShown) reason = user.resultMessage;
  if (reason.empty()) {
    reason = editor ? "the record editor was closed without importing" : "the import did not run";
    if (const std::string unanswered = session.ui.NoAnswerSince(endingsBefore); !unanswered.empty())
      reason += ": " + unanswered;
  }
  return Failed("import failed: " + OneLine(reason));
}

}  // namespace TH
