// The test host's command line: the global options that apply to every
// command, the answers file that plays the user, and the session a command
// runs in (installation, host database, user, settings).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UiDriver.h"

namespace TH {

class HostDatabase;
class Sandbox;
class TestHost;
class TesterHost;

struct GlobalOptions {
  std::string addin;                                      // --addin FILE
  std::string root;                                       // --root DIR
  std::string db;                                         // --db FILE (empty: in memory)
  std::string answers;                                    // --answers FILE
  std::vector<std::pair<std::string, std::string>> sets;  // --set KEY=VALUE, in order
  bool help = false;                                      // --help
};

// The text as it can go to a terminal: UTF-8 stays as it is; a control
// character (a line break, an escape...) and a byte that is no part of
// UTF-8 are written as an escape ("\n", "\x1B").
std::string Printable(const std::string& text);

// The reason of a wrong command line that gives an option of one value
// twice: both values are named, neither is taken.
std::string GivenTwice(const std::string& option, const std::string& first, const std::string& second);

// Reads the global options from argv[i] on, in any order, and leaves i at
// the command. Throws std::invalid_argument naming a bad option.
GlobalOptions ParseGlobalOptions(int argc, char** argv, int& i);

// The host's folder tree of --root, checked first: a path that is not a
// folder, cannot be written, or holds a folder where the installation
// needs a file fails with std::runtime_error naming it; a folder made here
// is removed again then.
std::unique_ptr<Sandbox> MakeInstallation(const std::string& root);

// The data files of the add-in (those the build puts into the folder "Data"
// beside it) that are not in the folder "Data" beside the library addin.
std::vector<std::string> MissingAddInFiles(const std::string& addin);

// The lines the add-in writes to the serial ports in this run, each one
// command of the tester, counted from the first as the tester's own log
// counts them; those written while recording are kept.
class PortCommands {
 public:
  PortCommands();
  ~PortCommands();
  PortCommands(const PortCommands&) = delete;
  PortCommands& operator=(const PortCommands&) = delete;
  std::size_t Count() const { return count_; }
  // Starts keeping the lines written from now on (emptied first), or stops.
  void Record(bool on);
  const std::vector<std::string>& Recorded() const { return recorded_; }

 private:
  std::size_t count_ = 0;
  bool recording_ = false;
  std::string line_;
  std::vector<std::string> recorded_;
};

// The user at the terminal: plays the answers file and prints every box
// and every modal form on stderr as it appears, and the state a form reports
// on stdout whenever it changes.
class ConsoleUi : public Platform::ScriptedUi {
 public:
  // How long the user waits (clock time) for what may not come: an action
  // of the answers file for its form, control or tester command once its
  // turn has come, and a wait of the add-in without end for its answer.
  static constexpr std::uint32_t kPatienceMs = 10 * 60 * 1000;
  ConsoleUi();

  void FormStatus(Forms::TForm& form, const UnicodeString& text) override;
  void FormShown(Forms::TForm& form) override;
  bool KeepModal(Forms::TForm& form, std::uint32_t waitedMs) override;
  void ProcessMessages() override;
  // Whether a stop signal came (StopSignals.h): from the first call that
  // sees it, the user has given up (the answers file is done with) and it
  // counts as the user's cancel; at every message pump he cancels each form
  // shown by its own ways (its cancel button, else a modal form's Cancel, else
  // a countdown's "Beenden").
  bool Stopping();
  // The state the form (by name) reported last; empty before its first.
  UnicodeString LastStatus(const UnicodeString& form) const;

  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override;
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                 Platform::TMsgDlgButtons buttons) override;
  int ShowModal(Forms::TForm& form) override;
  bool FileDialog(Platform::FileDialogRequest& request) override;

  // The host's selection lists: the record id the user picks next (0: none),
  // with the answers file's line that says so.
  struct Pick {
    std::int64_t id = 0;
    std::string line;
  };
  void AddPick(std::int64_t id, std::string line) { picks_.push_back({id, std::move(line)}); }
  std::optional<Pick> NextPick();

  // An action of the answers file's line (named by `line`, "FILE:N: ..."):
  // it runs once FORM is shown and the add-in has written `after` commands
  // to the tester, and once `ready` holds for the form (when given). What
  // it cannot do is refused, not raised into the add-in. One that cannot
  // run for kPatienceMs once its turn has come is refused with what it
  // waited for, and the user ends what the add-in waits on (EndWait).
  void AddAction(std::string line, std::size_t after, const UnicodeString& form,
                 std::function<bool(Forms::TForm&)> ready, std::function<void(Forms::TForm&)> run);
  // The add-in may wait on FORM without end until the user clicks CONTROL
  // (a countdown without a time, which only its "Beenden" ends). Once the
  // control has been there to click for kPatienceMs with no answer taken
  // meanwhile, the user clicks it, and the command fails: "the form FORM had
  // no answer for 10 minutes: CONTROL ended its wait".
  void EndOpenWait(const UnicodeString& form, const UnicodeString& control);
  PortCommands& Commands() { return commands_; }

  // An answer that no user could give: named at the end, and the command
  // fails.
  void Refuse(std::string what) { refusals_.push_back(std::move(what)); }
  const std::vector<std::string>& Refusals() const { return refusals_; }

  // How a step of the user's part ended early, in order: the user cancelled
  // (a cancel button clicked, a form closed or a box or modal form answered
  // with Cancel) or a modal form had no answer and was cancelled for want of
  // one, which is no cancel of the user's.
  void NoteCancel() { endings_.push_back(std::string()); }
  std::size_t Endings() const { return endings_.size(); }
  // Why the user's part ended early since Endings() was `mark`: "the user
  // cancelled " and `what`, or "the form NAME had no answer"; empty when it
  // did not.
  std::string EndingSince(std::size_t mark, const std::string& what) const;
  // The first modal form since then that had no answer: "the form NAME had
  // no answer"; empty when there was none.
  std::string NoAnswerSince(std::size_t mark) const;

  // The answers file's lines, kept to name those no dialog took.
  enum class AnswerKind { Box, Modal, File, Action, Pick };
  void Remember(AnswerKind kind, std::string line) { lines_.push_back({kind, std::move(line)}); }
  // The lines of the answers file that no dialog took, in file order.
  std::vector<std::string> UnusedAnswers() const;

 protected:
  void ActionExpired(const UnicodeString& form, const UnicodeString& describe, Forms::TForm* shown) override;

 private:
  // The user who gives up ends what the add-in waits for on the form, by the
  // form's own ways: a modal form is cancelled; on another form its cancel
  // button is clicked when it can be, else its button of the result OK (the
  // "Beenden" that ends a countdown), else the form is closed. The form had
  // no answer (EndingSince). What was done, for the reason.
  std::string EndWait(Forms::TForm& form);
  void CancelShownForms();
  bool cancelling_ = false;
  // The answers of every kind taken so far.
  std::size_t AnswersTaken() const;

  std::map<std::u16string, UnicodeString> states_;
  // What each action of the answers file waits for, by its line.
  struct Waits {
    std::size_t after = 0;
    std::function<bool(Forms::TForm&)> ready;
  };
  std::map<std::string, Waits> waits_;
  struct OpenWait {
    UnicodeString form, control;
    bool counting = false;
    std::uint32_t since = 0;
    std::size_t answered = 0;
  };
  std::vector<OpenWait> openWaits_;
  std::deque<Pick> picks_;
  std::size_t picksTaken_ = 0;
  std::vector<std::pair<AnswerKind, std::string>> lines_;
  PortCommands commands_;
  std::vector<std::string> refusals_;
  std::vector<std::string> endings_;  // empty: the user's cancel; else the form without an answer
};

// An input file that the host reads whole: one that is not there, a folder
// or anything but a regular file (a device or a pipe, which may never end)
// fails with std::runtime_error, `named` and the reason.
void RequireFileToRead(const std::string& file, const std::string& named);

// Loads an answers file into the user. One answer per line, in the order the
// dialogs come; "#" starts a comment:
//   box ok|cancel|yes|no|abort|retry|ignore|N   the next message box
//   modal ok|cancel|yes|no|N                    the next modal form no action closed
//   file PATH                                   the next file dialog chooses PATH
//   file                                        the next file dialog is cancelled
//   click FORM CONTROL                          click a control once FORM is shown
//   type FORM CONTROL TEXT                      type TEXT into a control
//   close FORM ok|cancel|N                      close FORM with that result
//   check FORM CONTROL ITEM                     tick ITEM in a check list
//   uncheck FORM CONTROL ITEM                   untick ITEM in a check list
//   pick ID                                     the next host selection list
//                                               picks the record ID (0: none)
//   after N ACTION                              the action (click, type, check,
//                                               uncheck, close) once N commands
//                                               went to the tester
// FORM is a form's name or class name; a click waits until its control is
// visible and enabled. Throws std::runtime_error naming the line of a bad
// answer.
void LoadAnswers(ConsoleUi& ui, const std::string& path);
// The same for text already read (for tests).
void LoadAnswerText(ConsoleUi& ui, const std::string& text, const std::string& source);

// Sets KEY=VALUE in the add-in's settings file, in the section that holds
// KEY (the add-in writes every key it knows at "Init"). Throws
// std::invalid_argument (a wrong command line) for a key the file does not
// hold, std::runtime_error when the file cannot be read or written.
void ApplySetting(const std::string& iniPath, const std::string& key, const std::string& value);

// What a command runs in: the user, the host database (a file with --db,
// else in memory), the host's tester classes, and the add-in started as the
// host starts it: linked, "Init" run, the --set values written into its
// settings file, then "Init" of each tester module.
class Session {
 public:
  Session(TestHost& host, const GlobalOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  TestHost& host;
  ConsoleUi ui;
  HostDatabase& Database() { return *db_; }
  TesterHost& Testers() { return *testers_; }
  // False when the add-in refused the interface (already printed).
  bool Linked() const { return linked_; }
  // The add-in's settings file in the installation.
  std::string SettingsPath() const;
  // Names the answers no dialog took, then those refused, on stderr (unless
  // a failure named them already): status 1 when there are any, else
  // `status`.
  int Finish(int status);
  // Names the answers no dialog took on stderr, once; whether there are any.
  bool NameUnusedAnswers();
  // Names the refused answers on stderr, once; whether there are any.
  bool NameRefusals();

  // The add-in's staging table: "VARD.db" in its temp folder.
  std::string StagingPath() const;

  // What the run wrote into the host database stands unless its answers
  // failed (one was refused, or no dialog took one): such a run is like a
  // cancel, and the database is put back as the run found it, the staging
  // table as the run's first commit found it (the rows staged, none that
  // the record editor imported taken away), once, here. Empty while the
  // writes stand, else why they were undone, for the command's reason. A
  // command asks before it reports what it wrote; Finish asks for those that
  // do not.
  std::string UndoWritesOfFailedAnswers();

 private:
  std::unique_ptr<Platform::UiGuard> guard_;
  std::unique_ptr<HostDatabase> db_;
  // The host database as the run found it, kept while answers can fail.
  struct DatabaseCopy;
  std::unique_ptr<DatabaseCopy> before_;
  // The staging table as the command's first commit found it.
  std::unique_ptr<DatabaseCopy> staged_;
  bool stagingKept_ = false;
  std::unique_ptr<TesterHost> testers_;
  bool linked_ = false;
  bool unusedNamed_ = false;
  bool refusalsNamed_ = false;
};

// A command failed: the answers that no dialog took are named first, then
// "vard-host: " and what failed, then the answers refused on the way (each
// a reason of its own, so that a refused answer is always the last line on
// stderr). Returns the status 1.
int Failed(const std::string& what);

}  // namespace TH
