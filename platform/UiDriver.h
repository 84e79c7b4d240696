// The user-interface driver: every modal question the system asks a person
// (message boxes, message dialogs, modal forms, file dialogs) goes through
// one pluggable driver, which also sees forms appear and messages pumped.
// Tests script the answers and user actions and read the record of calls;
// the unattended default answers with the first button, cancels forms and
// file dialogs, and logs to stderr.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "UString.h"

namespace Classes {
class TComponent;
}
namespace Forms {
class TForm;
}

namespace Platform {

// Message-box buttons, icons and answers with the Windows values.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_TYPEMASK = 0xF,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
  UnicodeString text;
  UnicodeString caption;
  unsigned flags = 0;
  int answer = 0;
};

// Message dialogs: the kind of dialog and the set of its buttons (bits by
// button index; the answer is the button's modal result).
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                  mbYesToAll, mbHelp, mbClose };
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn b) { return 1u << b; }
// The modal result of a button, and of the first button of a set.
RTL_API int MsgDlgButtonResult(TMsgDlgBtn b);
RTL_API int FirstMsgDlgButton(TMsgDlgButtons buttons);

// A file dialog's question; the driver fills in fileName when a file is chosen.
struct FileDialogRequest {
  bool save = false;
  UnicodeString title;
  UnicodeString filter;
  UnicodeString initialDir;
  UnicodeString defaultExt;
  UnicodeString fileName;
};

// One call through the driver, for the record.
struct UiCall {
  enum Kind { MessageBox, MessageDlg, ShowModal, FormShown, FileDialog, Action, Status };
  Kind kind;
  UnicodeString subject;  // caption, form name or dialog title
  UnicodeString text;     // message, form class, file name or action
  int answer = 0;
};

class RTL_API IUiDriver {
 public:
  virtual ~IUiDriver();
  virtual int MessageBox(const UnicodeString& text, const UnicodeString& caption,
                         unsigned flags) = 0;
  // A message dialog; returns the modal result of the button pressed.
  virtual int MessageDlg(const UnicodeString& text, TMsgDlgType type, TMsgDlgButtons buttons);
  // A form is shown modally: may act on it and returns its modal result
  // (the form's own ModalResult wins when an action set it). 0 means Cancel.
  virtual int ShowModal(Forms::TForm& form);
  // A form begins to show (before its OnShow and, for a modal form, its
  // OnActivate, whose handlers may show forms over it).
  virtual void FormShowing(Forms::TForm& form) {}
  // A form became visible (modeless or modal).
  virtual void FormShown(Forms::TForm& form) {}
  // A form shown is no more: hidden, or destroyed while shown (from its
  // destructor: only its address is left to go by).
  virtual void FormHidden(Forms::TForm& form) {}
  // A form reports what it is doing now (a running measurement's state).
  virtual void FormStatus(Forms::TForm& form, const UnicodeString& text) {}
  // A modal form whose handlers have not closed it yet: whether its modal
  // loop goes on pumping messages (it always does while a timer of the form
  // runs). `waitedMs` is the clock time the loop has waited so far.
  virtual bool KeepModal(Forms::TForm& form, std::uint32_t waitedMs) { return false; }
  // Open and save dialogs: true with request.fileName set when a file was chosen.
  virtual bool FileDialog(FileDialogRequest& request);
  // The application pumps its messages.
  virtual void ProcessMessages() {}
};

// The answer of the first button of a box (OK, Yes, Retry, Abort).
RTL_API int FirstButton(unsigned flags);
// The answer of a user who gives up a box: its Cancel, else No, else Abort,
// else OK; of a message dialog the same of its buttons.
RTL_API int GiveUpButton(unsigned flags);
RTL_API int GiveUpMsgDlgButton(TMsgDlgButtons buttons);

// Unattended: answers every box with its first button and logs it to stderr.
// Modal forms end with Cancel, file dialogs are cancelled.
class RTL_API UnattendedUi : public IUiDriver {
 public:
  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override;
  int MessageDlg(const UnicodeString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  int ShowModal(Forms::TForm& form) override;
  // Printed to stderr as "[form name] text".
  void FormStatus(Forms::TForm& form, const UnicodeString& text) override;
};

// Scripted: answers from a queue, then from a default rule; records every call.
// User actions wait in order until their form is visible and run when it is
// shown, when it is shown modally and at every message pump. While an action
// runs, the next one waits for it to end, except when the running action has
// opened a modal form: the user answers that form (and the forms it opens in
// turn, at any depth) first, and the running action goes on once the form is
// closed.
class RTL_API ScriptedUi : public IUiDriver {
 public:
  ScriptedUi();
  ~ScriptedUi() override;
  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override;
  int MessageDlg(const UnicodeString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  int ShowModal(Forms::TForm& form) override;
  void FormShown(Forms::TForm& form) override;
  // Recorded as a call of kind Status.
  void FormStatus(Forms::TForm& form, const UnicodeString& text) override;
  bool FileDialog(FileDialogRequest& request) override;
  void ProcessMessages() override;
  // Keeps a modal loop going while an action waits for its form, up to
  // modalWaitLimitMs of clock time; then the modal answer closes the form.
  bool KeepModal(Forms::TForm& form, std::uint32_t waitedMs) override;
  std::uint32_t modalWaitLimitMs = 600000;
  // How long (clock time) the front action may wait for its form and its
  // condition once its turn has come (the action before it has run, and no
  // action runs but one that waits for the user's answer to a modal form it
  // opened); 0: for ever. Past it, the action is taken without running and
  // ActionExpired is called.
  std::uint32_t actionWaitLimitMs = 0;

  // Answers of message boxes and message dialogs (IDOK... equal mrOk...).
  void Answer(int id) { answers_.push_back(id); }
  // Answer given when the queue is empty; 0 means the first button.
  int defaultAnswer = 0;
  std::vector<MessageBoxCall> boxes;

  // Modal results of forms that no action closed; then defaultModalResult.
  void AnswerModal(int modalResult) { modalAnswers_.push_back(modalResult); }
  int defaultModalResult = 2;  // Cancel
  // File dialog answers: a path chooses it, an empty text cancels; none queued cancels.
  void ChooseFile(const UnicodeString& path) { files_.push_back(path); }

  // User actions on a form given by its name or class name.
  void WhenShown(const UnicodeString& form, std::function<void(Forms::TForm&)> action);
  void Click(const UnicodeString& form, const UnicodeString& control);
  // Typing into a date and time picker sets its value from the text (a
  // date, a time or both, in the user's format).
  void Type(const UnicodeString& form, const UnicodeString& control, const UnicodeString& text);
  // Ticks (on) or unticks the item of that caption in a check list.
  void Check(const UnicodeString& form, const UnicodeString& control, const UnicodeString& item,
             bool on);
  // Sets the form's modal result (a modal form closes with it).
  void CloseWith(const UnicodeString& form, int modalResult);
  // An action that also waits until the condition holds (checked at every
  // message pump), e.g. a clock tick or a tester command seen. While it
  // waits for a modal form that is shown, the form's modal loop goes on
  // (KeepModal) unless holdsModal is false.
  void When(std::function<bool()> condition, const UnicodeString& form,
            std::function<void(Forms::TForm&)> action,
            const UnicodeString& describe = u"when", bool holdsModal = true);
  std::size_t PendingActions() const { return actions_.size(); }

  // The user gives up: the answers and actions still queued are dropped (not
  // taken), and from now on every box and message dialog takes the answer of
  // a user who gives up (GiveUpButton), every modal form that no handler
  // closed is cancelled and every file dialog too.
  void GiveUp();
  bool GivenUp() const { return givenUp_; }

  // What the actions do on a shown form, for a driver that queues its own:
  // click a control or a menu item, type a text (then TypingEnded), tick or
  // untick an item of a check list, close the form. Each raises
  // System::Sysutils::Exception naming what no user could do there.
  static void ClickOn(Forms::TForm& form, const UnicodeString& control);
  static void TypeInto(Forms::TForm& form, const UnicodeString& control, const UnicodeString& text);
  static void CheckItem(Forms::TForm& form, const UnicodeString& control, const UnicodeString& item,
                        bool on);
  static void CloseForm(Forms::TForm& form, int modalResult);
  // The component of that name on the form, or owned by one of its
  // components (controls with parts of their own); null when there is none.
  static Classes::TComponent* FindOn(const Forms::TForm& form, const UnicodeString& name);
  // With this set, the next action may run while an earlier one is still
  // running (at a message pump inside its waits), as a user's clicks arrive
  // during a long operation; off, actions run one after the other.
  bool nestedActions = false;

  // Every call, in order.
  std::vector<UiCall> calls;
  int CountCalls(UiCall::Kind kind) const;

  // How many queued answers of each kind have been taken so far; the
  // queues are taken in order, so the rest of each kind is still waiting.
  struct Taken {
    std::size_t answers = 0, modalAnswers = 0, files = 0, actions = 0;
  };
  const Taken& TakenSoFar() const { return taken_; }

 protected:
  // The action of the form and description waited past actionWaitLimitMs;
  // shown is its form when that is shown, else null.
  virtual void ActionExpired(const UnicodeString& form, const UnicodeString& describe, Forms::TForm* shown) {}

 private:
  struct Action {
    UnicodeString form;
    UnicodeString describe;
    std::function<void(Forms::TForm&)> run;
    std::function<bool()> condition{};
    bool holdsModal = true;
  };
  // Runs the waiting actions; stops once the modal form has a result.
  void RunActions(Forms::TForm* modal = nullptr);
  // Whether the front action, which cannot run yet, has waited past
  // actionWaitLimitMs since its turn came (the first call of its turn
  // starts it).
  bool TurnOver();
  bool turnStarted_ = false;
  std::uint32_t turnStart_ = 0;
  // The modal forms shown and not yet closed, the newest last.
  std::vector<Forms::TForm*>& ModalForms();
  template <class T>
  T Next(std::deque<T>& queue, std::size_t& taken, const T& fallback);
  std::deque<int> answers_;
  std::deque<int> modalAnswers_;
  std::deque<UnicodeString> files_;
  std::deque<Action> actions_;
  int running_ = 0;
  // Per running action: how many modal forms were showing when it started.
  std::vector<std::size_t> modalsAtStart_;
  std::vector<Forms::TForm*> modalForms_;
  // When each form was last shown, in the order of showing.
  std::map<const Forms::TForm*, std::uint64_t> shownAt_;
  std::uint64_t shows_ = 0;
  Taken taken_;
  bool givenUp_ = false;
};

RTL_API IUiDriver& Ui();
// Installs a driver; null restores the unattended one. The caller keeps ownership.
RTL_API void SetUiDriver(IUiDriver* driver);

// Installs a driver for the lifetime of the guard.
class RTL_API UiGuard {
 public:
  explicit UiGuard(IUiDriver& d) : prev_(&Ui()) { SetUiDriver(&d); }
  ~UiGuard() { SetUiDriver(prev_); }

 private:
  IUiDriver* prev_;
};

// The application's message box (caption, text, buttons and icon flags).
RTL_API int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags);

}  // namespace Platform
