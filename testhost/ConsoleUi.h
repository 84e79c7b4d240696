// The user at the terminal: the text as it can go there, the tester's
// commands the add-in writes, and the user who plays the answers file and
// prints every box, modal form and state as it appears.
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

namespace Controls {
class TControl;
}

namespace TH {

// The text as it can go to a terminal: UTF-8 stays as it is; a control
// character (a line break, an escape...) and a byte that is no part of
// UTF-8 are written as an escape ("\n", "\x1B").
// With `lines`, a text of several lines (a box's) keeps its line breaks
// (a line feed, a carriage return before one) and tabs.
std::string Printable(const std::string& text, bool lines = false);
// What is told of a text from the user, which may be of any length: the
// text up to kToldBytes bytes, else its start (no character cut) and how
// many bytes it has ("... (10485760 bytes)").
inline constexpr std::size_t kToldBytes = 2000;
std::string Bounded(const std::string& text);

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
  void FormShowing(Forms::TForm& form) override;
  void FormShown(Forms::TForm& form) override;
  void FormHidden(Forms::TForm& form) override;
  bool KeepModal(Forms::TForm& form, std::uint32_t waitedMs) override;
  void ProcessMessages() override;
  // Whether a stop signal, a held stop or a closed output (StopSignals.h,
  // HostCancelled) came: from the first call that
  // sees it, the user has given up (the answers file is done with) and it
  // counts as the user's cancel; at every message pump he cancels each form
  // shown that he can reach (none under a modal one) by its own ways (its
  // cancel button, else a modal form's Cancel, else a countdown's "Beenden").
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
  // it cannot do is refused, not raised into the add-in. While a modal form
  // shown after FORM is up, FORM is out of the user's reach: the action
  // waits until that form has ended. One that cannot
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

  // An answer that gave a control of the form a value (the answers file's
  // line): a form reads no control that it does not show, so one given while
  // its control was not shown is taken only once the control is shown on its
  // shown form; until then it is left over (UnusedAnswers names it).
  void TakenWhenShown(std::string line, Forms::TForm& form, const UnicodeString& control);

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
  // The answers that wait for their control to be shown (TakenWhenShown);
  // `alive` goes false when the control is freed.
  struct Held {
    std::string line;
    UnicodeString name;  // the control's
    Forms::TForm* form = nullptr;
    Controls::TControl* control = nullptr;
    std::shared_ptr<bool> alive;
  };
  std::vector<Held> held_;
  // Takes the held answers whose control is shown now.
  void TakeShown();
  PortCommands commands_;
  std::vector<std::string> refusals_;
  std::vector<std::string> endings_;  // empty: the user's cancel; else the form without an answer
  // The forms shown now, in the order their shows began, newest last (a
  // form hidden or destroyed is dropped: a new one at its address is not it).
  std::vector<const Forms::TForm*> shownOrder_;
  // Whether the user's input reaches the form: no modal form shown after it
  // is up (a modal form disables every window shown before it).
  bool Reachable(const Forms::TForm& form) const;
};

// Whether a control can be clicked now: shown and enabled, with every
// control it sits on. A component that is no control (a menu item) can.
bool Clickable(Forms::TForm& form, const UnicodeString& name);

}  // namespace TH
