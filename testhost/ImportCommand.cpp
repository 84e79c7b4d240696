#include "ImportCommand.h"

#include <cstdio>
#include <filesystem>

#include "CommandLine.h"
#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "TestHost.h"

namespace TH {

namespace fs = std::filesystem;

namespace {

std::string Utf8(const UnicodeString& s) { return s.ToUtf8(); }

// The user of an import in front of the session's user: takes what the
// answers file scripts first, else does what a user does by default.
class ImportUser : public Platform::IUiDriver {
 public:
  ImportUser(ConsoleUi& inner, const std::string& file) : inner_(inner), file_(file) {}

  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override {
    return inner_.MessageBox(text, caption, flags);
  }
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                 Platform::TMsgDlgButtons buttons) override {
    if (type == Platform::mtError || type == Platform::mtWarning) lastProblem = Utf8(text);
    return inner_.MessageDlg(text, type, buttons);
  }
  bool FileDialog(Platform::FileDialogRequest& request) override {
    // The file of the command answers the first file dialog.
    if (!file_.empty()) {
      request.fileName = UnicodeString::FromUtf8(file_);
      std::fprintf(stderr, "[file dialog] %s -> %s\n", Utf8(request.title).c_str(), file_.c_str());
      file_.clear();
      return true;
    }
    return inner_.FileDialog(request);
  }
  void FormShown(Forms::TForm& form) override { inner_.FormShown(form); }
  void ProcessMessages() override { inner_.ProcessMessages(); }

  int ShowModal(Forms::TForm& form) override {
    const std::string name = Utf8(form.Name());
    if (auto* box = dynamic_cast<Stdctrls::TMemo*>(form.FindComponent(u"fRichEdit"));
        box && name == "DLG_MsgTest") {
      resultShown = true;
      resultText = Utf8(box->Lines().Text());
      success = box->Lines().Count() > 0 && box->Lines().Strings(0) == u"Information:";
    }
    // The answers file's actions for the form come first.
    inner_.ProcessMessages();
    if (form.ModalResult() == 0) Defaults(form);
    return inner_.ShowModal(form);
  }

  bool resultShown = false;
  bool success = false;
  std::string resultText;
  std::string lastProblem;

 private:
  // Choose the file, take every customer, then the default button.
  void Defaults(Forms::TForm& form) {
    const std::string name = Utf8(form.Name());
    if (name == "DLG_IMPORT" && !file_.empty()) {
      if (auto* open = dynamic_cast<Controls::TControl*>(form.FindComponent(u"fBtn_OpenFile")))
        open->Click();
    } else if (name == "U_DLG_Filter") {
      if (auto* all = dynamic_cast<Extctrls::TRadioGroup*>(form.FindComponent(u"fRG_Filteroptionen")))
        all->SetItemIndex(0);
    }
    Controls::TControl* button = form.DefaultControl();
    if (button && button->Enabled() && button->Visible()) button->Click();
  }

  ConsoleUi& inner_;
  std::string file_;
};

}  // namespace

int ImportCommand(Session& session, int command, const std::string& file) {
  std::string path;
  if (command == 204) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw std::runtime_error(file + ": no such file");
    path = fs::absolute(file).string();
  }
  ImportUser user(session.ui, path);
  {
    Platform::UiGuard guard(user);
    const AW::TLink item = session.host.menus.FindCommand(command);
    if (!item) throw std::runtime_error("the add-in has no menu item " + std::to_string(command));
    session.host.menus.Click(item);
  }
  if (user.resultShown) {
    std::printf("%s", user.resultText.c_str());
    if (!user.resultText.empty() && user.resultText.back() != '\n') std::printf("\n");
    if (user.success) return 0;
  }
  std::string reason = user.lastProblem;
  if (reason.empty()) reason = user.resultShown ? "the import failed" : "the import did not run";
  for (char& c : reason)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "vard-host: import failed: %s\n", reason.c_str());
  return 1;
}

}  // namespace TH
