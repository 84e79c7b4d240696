/*
 * Questions for the user pass through the driver that Ui() returns, an unattended one until
 * SetUiDriver installs another. The unattended driver works out an answer and logs it, while the
 * scripted one draws on queues and appends what happened to calls. User actions wait in a single
 * queue, and FormShown, ShowModal and ProcessMessages lead to RunActions, which works from its
 * front. A running action may itself open forms, so these calls nest; running_, modalsAtStart_ and
 * modalForms_ tell a nested run what it may do.
 */
#include "UiDriver.h"

#include <cstdio>
#include <vector>

#include "Clock.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace Platform {

IUiDriver::~IUiDriver() = default;

// The table is indexed by the enum value, so its order must follow TMsgDlgBtn and a new button
// needs its entry here. For example mbNoToAll is index 8 and yields 9, while mbHelp yields 0.
int MsgDlgButtonResult(TMsgDlgBtn b) {
  static const int kResults[] = {IDYES, IDNO, IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE,
                                 8,     9,    10,   0,        11};
  return kResults[b];
}

// Bits are tested from the lowest up, so "first" means enum order. A set of mbNo and mbCancel has
// bits 1 and 3 and gives IDNO; an empty set falls through to IDOK.
int FirstMsgDlgButton(TMsgDlgButtons buttons) {
  for (int b = mbYes; b <= mbClose; ++b)
    if (buttons & (1u << b)) return MsgDlgButtonResult(static_cast<TMsgDlgBtn>(b));
  return IDOK;
}

int IUiDriver::MessageDlg(const UnicodeString&, TMsgDlgType, TMsgDlgButtons buttons) {
  return FirstMsgDlgButton(buttons);
}

int IUiDriver::ShowModal(Forms::TForm&) { return IDCANCEL; }

bool IUiDriver::FileDialog(FileDialogRequest&) { return false; }

int UnattendedUi::MessageDlg(const UnicodeString& text, TMsgDlgType, TMsgDlgButtons buttons) {
  const int answer = FirstMsgDlgButton(buttons);
  std::fprintf(stderr, "[message dialog] %s -> %d\n", text.ToUtf8().c_str(), answer);
  return answer;
}

int UnattendedUi::ShowModal(Forms::TForm& form) {
  std::fprintf(stderr, "[modal form] %s (%s) -> Cancel\n", form.Name().ToUtf8().c_str(),
               form.ClassName());
  return IDCANCEL;
}

int FirstButton(unsigned flags) {
  // The mask strips the icon bits before the button layout is compared: MB_YESNO with
  // MB_ICONQUESTION is 0x24, and 0x24 & 0xF is 4, which is MB_YESNO.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return IDOK;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

int GiveUpButton(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

int GiveUpMsgDlgButton(TMsgDlgButtons buttons) {
  // The list is in order of preference, not in enum order. A set with none of these, such as
  // mbRetry and mbIgnore, falls back to its first button, here IDRETRY.
  for (const TMsgDlgBtn b : {mbCancel, mbNo, mbAbort, mbClose, mbOK})
    if (buttons & MsgDlgButton(b)) return MsgDlgButtonResult(b);
  return FirstMsgDlgButton(buttons);
}

int UnattendedUi::MessageBox(const UnicodeString& text, const UnicodeString& caption,
                             unsigned flags) {
  const int answer = FirstButton(flags);
  std::fprintf(stderr, "[message box] %s: %s -> %d\n", caption.ToUtf8().c_str(),
               text.ToUtf8().c_str(), answer);
  return answer;
}

void UnattendedUi::FormStatus(Forms::TForm& form, const UnicodeString& text) {
  std::fprintf(stderr, "[%s] %s\n", form.Name().ToUtf8().c_str(), text.ToUtf8().c_str());
}

// The next queued answer, or the fallback when none is queued.
template <class T>
T ScriptedUi::Next(std::deque<T>& queue, std::size_t& taken, const T& fallback) {
  // A fallback is not counted in taken, so the counter tells queued answers apart from default
  // ones.
  if (queue.empty()) return fallback;
  // The answer is copied out first because pop_front destroys the element.
  T answer = queue.front();
  queue.pop_front();
  ++taken;
  return answer;
}

int ScriptedUi::MessageBox(const UnicodeString& text, const UnicodeString& caption,
                           unsigned flags) {
  // Once the user has given up, the queue is not consulted and taken_ stays as it is. Before that
  // the order is queued answer, nonzero defaultAnswer, first button.
  const int answer = givenUp_ ? GiveUpButton(flags)
                              : Next(answers_, taken_.answers, defaultAnswer ? defaultAnswer : FirstButton(flags));
  boxes.push_back({text, caption, flags, answer});
  calls.push_back({UiCall::MessageBox, caption, text, answer});
  return answer;
}

ScriptedUi::ScriptedUi() = default;
ScriptedUi::~ScriptedUi() = default;

int ScriptedUi::MessageDlg(const UnicodeString& text, TMsgDlgType, TMsgDlgButtons buttons) {
  const int answer = givenUp_ ? GiveUpMsgDlgButton(buttons)
                              : Next(answers_, taken_.answers, defaultAnswer ? defaultAnswer : FirstMsgDlgButton(buttons));
  calls.push_back({UiCall::MessageDlg, UnicodeString(), text, answer});
  return answer;
}

void ScriptedUi::FormStatus(Forms::TForm& form, const UnicodeString& text) {
  calls.push_back({UiCall::Status, form.Name(), text, 0});
}

void ScriptedUi::FormShown(Forms::TForm& form) {
  calls.push_back({UiCall::FormShown, form.Name(), UnicodeString(form.ClassName()), 0});
  // The stamp must be set before RunActions below, which compares stamps to tell which form was
  // shown later. Numbering starts at 1, so 0 is left for a form that has no stamp.
  shownAt_[&form] = ++shows_;
  if (form.FormState() & Forms::fsModal) {
    // Called for its pruning: closed forms leave the list before the new one goes to its end, so
    // back() is the newest modal form.
    ModalForms();
    modalForms_.push_back(&form);
  }
  RunActions();
}

std::vector<Forms::TForm*>& ScriptedUi::ModalForms() {
  // Forms closed (or freed) since are dropped; only live forms are looked at.
  auto closed = [](Forms::TForm* f) {
    bool alive = false;
    // The pointer is compared with the screen's forms before it is dereferenced, since the form
    // may have been freed in the meantime. Without a Screen no form counts as alive.
    for (int i = 0; Forms::Screen && i < Forms::Screen->FormCount() && !alive; ++i)
      alive = Forms::Screen->Forms(i) == f;
    return !alive || !f->Visible() || !(f->FormState() & Forms::fsModal);
  };
  std::erase_if(modalForms_, closed);
  return modalForms_;
}

int ScriptedUi::ShowModal(Forms::TForm& form) {
  // Actions run first so that they can close the form themselves. A nonzero ModalResult then wins,
  // and no queued modal answer is used up.
  RunActions(&form);
  int answer = form.ModalResult();
  if (!answer) answer = givenUp_ ? IDCANCEL : Next(modalAnswers_, taken_.modalAnswers, defaultModalResult);
  calls.push_back({UiCall::ShowModal, form.Name(), UnicodeString(form.ClassName()), answer});
  return answer;
}

bool ScriptedUi::FileDialog(FileDialogRequest& request) {
  // An empty path means cancel, whether it was queued or is the fallback, but only a queued one
  // counts as taken.
  const UnicodeString path = Next(files_, taken_.files, UnicodeString());
  calls.push_back({UiCall::FileDialog, request.title, path, path.IsEmpty() ? 0 : 1});
  if (path.IsEmpty()) return false;
  request.fileName = path;
  return true;
}

void ScriptedUi::ProcessMessages() { RunActions(); }

void ScriptedUi::GiveUp() {
  // An action may call this while it runs: RunActions has already moved that action out of the
  // queue, so clearing the queue does not destroy it. The taken_ counters keep their values.
  givenUp_ = true;
  answers_.clear();
  modalAnswers_.clear();
  files_.clear();
  actions_.clear();
}

int ScriptedUi::CountCalls(UiCall::Kind kind) const {
  int n = 0;
  for (const UiCall& c : calls) n += c.kind == kind;
  return n;
}

void ScriptedUi::RunActions(Forms::TForm* modal) {
  if (!Forms::Screen) return;
  // Counted before the checks below, because the count is compared with the one stored when the
  // innermost running action began. If that action started with 1 modal form and has opened
  // another, 2 > 1 and its form may be answered.
  const std::size_t modals = ModalForms().size();
  // A running action that opened a modal form waits for the user's answer
  // to it: the actions for that form (or for forms shown after it) run now.
  const bool answering = running_ && !nestedActions && modals > modalsAtStart_.back();
  // Reached again from inside an action that opened no modal form, for example by a message pump,
  // the call does nothing and the outer loop takes the next action later.
  if (running_ && !nestedActions && !answering) return;
  Forms::TForm* const top = answering ? modalForms_.back() : nullptr;
  ++running_;
  modalsAtStart_.push_back(modals);
  // Undoes the two steps above on every way out, including an exception thrown by an action. The
  // counter and the stack must stay in step, as back() is read whenever running_ is nonzero.
  struct Leave {
    ScriptedUi& ui;
    ~Leave() {
      --ui.running_;
      ui.modalsAtStart_.pop_back();
    }
  } leave{*this};
  // In order: the front action waits until its form is visible (and its
  // condition holds).
  while (!actions_.empty()) {
    if (modal && modal->ModalResult() != 0) break;
    if (top && top->ModalResult() != 0) break;
    const Action& front = actions_.front();
    Forms::TForm* form = Forms::Screen->FindForm(front.form);
    // While a modal form is being answered, actions for forms shown before it must wait. With the
    // top form stamped 5, a form stamped 3 is held back and one stamped 6 may act. The condition
    // is called last, once the form is found and allowed.
    const bool ready = form && !(top && form != top && shownAt_[form] < shownAt_[top]) &&
                       (!front.condition || front.condition());
    // TurnOver is not called for a ready action, so the waiting time starts at the first check
    // that finds the action unable to run.
    const bool expired = !ready && TurnOver();
    if (!ready && !expired) break;
    // Moved out and popped before it runs, because the action may pump messages or queue more
    // actions and so change the deque. From here on the reference front must not be used.
    Action a = std::move(actions_.front());
    actions_.pop_front();
    ++taken_.actions;
    turnStarted_ = false;
    if (expired) {
      // An expired action has already left the queue and counts as taken, yet it gets no entry in
      // calls. The loop then goes on to the next action.
      ActionExpired(a.form, a.describe, form);
      continue;
    }
    // Recorded before it runs, so that calls caused by the action follow it in the record.
    calls.push_back({UiCall::Action, a.form, a.describe, 0});
    a.run(*form);
    // The next action's turn comes once this one has run.
    turnStarted_ = false;
  }
}

bool ScriptedUi::TurnOver() {
  if (actionWaitLimitMs == 0) return false;
  const std::uint32_t now = Clock().TickCount();
  if (!turnStarted_) {
    turnStarted_ = true;
    turnStart_ = now;
  }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it gives
  // 0x200, or 512 ms.
  return now - turnStart_ >= actionWaitLimitMs;
}

void ScriptedUi::When(std::function<bool()> condition, const UnicodeString& form,
                      std::function<void(Forms::TForm&)> action, const UnicodeString& describe,
                      bool holdsModal) {
  actions_.push_back({form, describe, std::move(action), std::move(condition), holdsModal});
}

// Looks at the front action alone, and does not compare its form with the one passed in. An action
// without a condition does not hold the loop, nor does one whose form is not found.
bool ScriptedUi::KeepModal(Forms::TForm& form, std::uint32_t waitedMs) {
  if (waitedMs >= modalWaitLimitMs || actions_.empty()) return false;
  const Action& a = actions_.front();
  return Forms::Screen && Forms::Screen->FindForm(a.form) && a.condition && a.holdsModal;
}

void ScriptedUi::WhenShown(const UnicodeString& form, std::function<void(Forms::TForm&)> action) {
  actions_.push_back({form, u"run", std::move(action)});
}

namespace {
// The component of that name owned by the owner or, below it, by one of its
// components (controls that own parts of their own, such as edit buttons).
Classes::TComponent* FindNested(const Classes::TComponent& owner, const UnicodeString& name) {
  // Components owned directly win over nested ones; after that the search goes depth first, so the
  // first match in component order is returned.
  if (Classes::TComponent* c = owner.FindComponent(name)) return c;
  for (int i = 0; i < owner.ComponentCount(); ++i)
    if (Classes::TComponent* c = FindNested(*owner.Components(i), name)) return c;
  return nullptr;
}

// Turns a missing component into an exception, so callers can use the result without a null check.
Classes::TComponent* Need(Forms::TForm& form, const UnicodeString& name) {
  Classes::TComponent* c = FindNested(form, name);
  if (!c)
    throw System::Sysutils::Exception(u"scripted action: " + form.Name() + u" has no " + name);
  return c;
}
}  // namespace

Classes::TComponent* ScriptedUi::FindOn(const Forms::TForm& form, const UnicodeString& name) {
  return FindNested(form, name);
}

void ScriptedUi::ClickOn(Forms::TForm& f, const UnicodeString& control) {
  Classes::TComponent* c = Need(f, control);
  if (auto* ctl = dynamic_cast<Controls::TControl*>(c)) ctl->Click();
  else if (auto* item = dynamic_cast<Menus::TMenuItem*>(c)) item->Click();
}

void ScriptedUi::TypeInto(Forms::TForm& f, const UnicodeString& control, const UnicodeString& text) {
  Classes::TComponent* c = Need(f, control);
  // Tested before the general TWinControl path at the end, so that a picker parses the text as a
  // whole instead of receiving it as typing.
  if (auto* picker = dynamic_cast<Comctrls::TDateTimePicker*>(c)) {
    if (!picker->EnterText(text))
      throw System::Sysutils::Exception(
          u"scripted action: " + control +
          (picker->Kind() == Comctrls::dtkTime ? u" takes a time, not " : u" takes a date, not ") + text);
    return;
  }
  // A drop-down list only offers its entries: the user picks one of them.
  // A combo box that also takes a text of its own offers them too: an
  // entry's text picks it.
  auto* combo = dynamic_cast<Stdctrls::TComboBox*>(c);
  // A text that matches no entry falls through to the typing path below. A drop-down list is kept
  // out here and throws instead.
  if (combo && combo->Style() != Stdctrls::csDropDownList && combo->Items().IndexOf(text) >= 0) {
    combo->Pick(combo->Items().IndexOf(text));
    return;
  }
  if (auto* list = combo; list && list->Style() == Stdctrls::csDropDownList) {
    const int index = list->Items().IndexOf(text);
    if (index < 0) {
      UnicodeString entries;
      for (int i = 0; i < list->Items().Count(); ++i) entries += (i ? u", " : u"") + list->Items().Strings(i);
      throw System::Sysutils::Exception(u"scripted action: " + control + u" has no entry " + text +
                                        u" (a drop-down list takes only its entries: " + entries + u")");
    }
    list->Pick(index);
    return;
  }
  auto* w = dynamic_cast<Controls::TWinControl*>(c);
  if (!w) throw System::Sysutils::Exception(control + u" takes no text");
  w->SetFocus();
  w->TypeText(text);
  w->TypingEnded();
}

void ScriptedUi::CheckItem(Forms::TForm& f, const UnicodeString& control, const UnicodeString& item,
                           bool on) {
  auto* list = dynamic_cast<Checklst::TCheckListBox*>(Need(f, control));
  if (!list) throw System::Sysutils::Exception(control + u" is no check list");
  // The items of that caption; blanks at the end of a caption do not show:
  // without them, the items whose caption is the same but for them, when
  // those are one item, or several of one caption.
  std::vector<int> named;
  for (int i = 0; i < list->Items().Count(); ++i)
    if (list->Items().Strings(i) == item) named.push_back(i);
  // The looser comparison is a fallback, so an exact caption always wins. Asked for "Rain",
  // captions "Rain " and "Rain  " differ from each other and throw, while "Rain " twice is
  // accepted as two items of one caption.
  if (named.empty()) {
    for (int i = 0; i < list->Items().Count(); ++i)
      if (list->Items().Strings(i).TrimRight() == item.TrimRight()) named.push_back(i);
    for (const int i : named)
      if (list->Items().Strings(i) != list->Items().Strings(named.front()))
        throw System::Sysutils::Exception(control + u" has " + System::Sysutils::IntToStr(static_cast<int>(named.size())) +
                                          u" items " + item +
                                          u" that differ only in blanks at the end (quote the item with them)");
  }
  if (named.empty()) throw System::Sysutils::Exception(control + u" has no item " + item);
  // Of several items of one caption, each answer takes the next one that is
  // not yet as it asks.
  int index = named.front();
  // With two items of the same caption, a first request to tick takes the first and a second
  // request takes the other. When all are already as asked, the first is simply set again.
  for (const int i : named)
    if (list->Checked(i) != on) {
      index = i;
      break;
    }
  list->SetChecked(index, on);
}

void ScriptedUi::CloseForm(Forms::TForm& f, int modalResult) {
  // Closed with Cancel, a modal form is closed as its close box closes it.
  if ((f.FormState() & Forms::fsModal) && modalResult == Controls::mrCancel) f.Close();
  else if (f.FormState() & Forms::fsModal) f.SetModalResult(modalResult);
  else f.Close();
}

void ScriptedUi::Click(const UnicodeString& form, const UnicodeString& control) {
  // The control name is captured by value because the action runs later; a wrong name therefore
  // shows up when the action runs, not when it is queued.
  actions_.push_back({form, u"click " + control, [control](Forms::TForm& f) { ClickOn(f, control); }});
}

void ScriptedUi::Type(const UnicodeString& form, const UnicodeString& control,
                      const UnicodeString& text) {
  actions_.push_back(
      {form, u"type " + control, [control, text](Forms::TForm& f) { TypeInto(f, control, text); }});
}

void ScriptedUi::Check(const UnicodeString& form, const UnicodeString& control,
                       const UnicodeString& item, bool on) {
  actions_.push_back({form, (on ? u"check " : u"uncheck ") + control,
                      [control, item, on](Forms::TForm& f) { CheckItem(f, control, item, on); }});
}

void ScriptedUi::CloseWith(const UnicodeString& form, int modalResult) {
  actions_.push_back({form, u"close", [modalResult](Forms::TForm& f) { CloseForm(f, modalResult); }});
}

namespace {
UnattendedUi g_unattended;
// Never null: it starts at the unattended driver and SetUiDriver replaces null with it, so Ui()
// can dereference it unchecked. An installed driver must outlive its time here.
IUiDriver* g_driver = &g_unattended;
}  // namespace

IUiDriver& Ui() { return *g_driver; }
void SetUiDriver(IUiDriver* driver) { g_driver = driver ? driver : &g_unattended; }

int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) {
  return Ui().MessageBox(text, caption, flags);
}

}  // namespace Platform
