// The user of one menu command in front of the session's user: the answers
// file acts first; what it leaves open is answered the way a user does by
// default. It notes what a command's outcome is judged by: the result box,
// the error and warning messages, and the files that its file dialogs chose.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CommandLine.h"

namespace TH {

class CommandUser : public Platform::IUiDriver {
 public:
  // The first file dialog is answered with `file` (none: the answers file's).
  CommandUser(ConsoleUi& inner, std::string file) : inner_(inner), file_(std::move(file)) {}

  // What the user does on a modal form that no answer closed, before its
  // default button is pressed (when pressDefault is set).
  std::function<void(Forms::TForm&)> beforeDefault;
  bool pressDefault = true;

  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override;
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                 Platform::TMsgDlgButtons buttons) override;
  bool FileDialog(Platform::FileDialogRequest& request) override;
  void FormShowing(Forms::TForm& form) override { inner_.FormShowing(form); }
  void FormShown(Forms::TForm& form) override { inner_.FormShown(form); }
  void FormHidden(Forms::TForm& form) override { inner_.FormHidden(form); }
  void FormStatus(Forms::TForm& form, const UnicodeString& text) override {
    inner_.FormStatus(form, describeStatus ? describeStatus(form, text) : text);
  }
  // How the state a form reports is printed (unset: as it reports it).
  std::function<UnicodeString(Forms::TForm&, const UnicodeString&)> describeStatus;
  bool KeepModal(Forms::TForm& form, std::uint32_t waitedMs) override { return inner_.KeepModal(form, waitedMs); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  int ShowModal(Forms::TForm& form) override;

  // The result box: shown, its text, its message (the last line), and
  // whether it reports success.
  bool resultShown = false;
  bool resultSuccess = false;
  std::string resultText, resultMessage;
  // The text of the last error or warning shown (from the from-th on) that
  // holds at the end: none that a later correction took back (TakenBack);
  // empty when there is none.
  std::string LastProblem(std::size_t from = 0) const;
  // How many errors and warnings were shown, in all and before each form
  // was first shown modally (by name).
  int problemsShown = 0;
  // The texts of every error and warning shown, in order.
  std::vector<std::string> problems;
  std::map<std::string, int> problemsBefore;
  // The texts of every warning shown, in order.
  std::vector<std::string> warnings;
  // The add-in's corrections ("Nachtrag: ..."), each with the number of
  // errors and warnings shown before it.
  std::vector<std::pair<int, std::string>> corrections;
  // Whether problems[i] was taken back by a correction shown after it: the
  // tester has since said that what it claimed no longer holds.
  bool TakenBack(std::size_t i) const;
  // The forms shown modally, by name.
  std::vector<std::string> modalForms;
  bool Showed(const std::string& formName) const;

  // The files the file dialogs chose (each also with the ".qtr" that the
  // add-in may add) that have been written since they were chosen.
  std::vector<std::string> WrittenFiles() const;
  // Whether the command's own file has answered a file dialog.
  bool FileAnswered() const { return file_.empty(); }

 private:
  struct FileState {
    bool exists = false;
    // when it was last written (asked in 64-bit time)
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::uintmax_t size = 0;
    std::uintmax_t inode = 0;
    bool operator==(const FileState&) const = default;
  };
  static FileState StateOf(const std::filesystem::path& path);
  void NoteProblem(const std::string& text);
  void WatchFile(const std::filesystem::path& path);
  ConsoleUi& inner_;
  std::string file_;
  std::map<std::string, FileState> watched_;
};

// The reason of a failure on one line.
std::string OneLine(std::string text);

}  // namespace TH
