/*
 * Plays the user at the terminal: it prints dialogs, forms and states, lets ScriptedUi take the
 * scripted answers, and ends waits that nobody answers. Most entry points ask Stopping first;
 * after a stop signal or a closed output the user has given up, and the shown forms are cancelled.
 * endings_ keeps, in order, the cancels and the forms without an answer, which EndingSince and
 * NoAnswerSince read from a mark on. FormShowing and FormHidden keep shownOrder_, from which
 * Reachable tells whether a modal form covers another. Answers given to hidden controls are held
 * until TakeShown finds the control shown.
 */
#include "ConsoleUi.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "Answers.h"
#include "Classes.h"
#include "Clock.h"
#include "Controls.h"
#include "Forms.h"
#include "SerialDevice.h"
#include "StdCtrls.h"
#include "StopSignals.h"

namespace TH {

namespace {

std::string Utf8(const UnicodeString& s) { return s.ToUtf8(); }

// Whole minutes only: the division cuts off the rest, so a limit of 90000 ms would be told as 1
// minute.
std::string Patience() { return std::to_string(ConsoleUi::kPatienceMs / 60000) + " minutes"; }

}  // namespace

std::string Printable(const std::string& text, bool lines) {
  // Copies valid UTF-8 and escapes other bytes, so that a shown text cannot send control sequences
  // to the terminal or break a line unasked. A backslash in the text is not doubled, so the output
  // cannot be turned back into the input for certain.
  std::string out;
  auto escape = [&out](unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // With `lines` set these pass unescaped; a carriage return does so only directly before a
      // line feed, since alone it would let later text overwrite the line.
      const bool lineBreak = c == '\n' || c == '\t' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      if ((c < 0x20 || c == 0x7F) && !(lines && lineBreak)) escape(c);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length, the smallest code point it may carry.
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The lead byte gives its low bits and each further byte six more. E2 82 AC starts with 2,
    // becomes 0x82 and then 0x20AC, the euro sign.
    char32_t code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    // Length 0 means a byte that cannot begin a sequence. One cut off by the end of the text is
    // not whole either, so the loop below does not read past the end.
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // A smaller code in this many bytes is an overlong form: E0 80 80 decodes to 0, below 0x800.
    // Two bytes need no real check, as a lead from C2 on already gives at least 0x80.
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    // Overlong forms, surrogates and the control characters U+0080 to U+009F
    // are escaped byte by byte.
    if (whole && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
        !(code >= 0x80 && code <= 0x9F)) {
      out.append(text, i, length);
      i += length;
    } else {
      // In a broken sequence only the lead byte is escaped, and reading resumes at the next byte,
      // which may begin a valid character: C3 followed by "A" becomes \xC3 and then A. A whole but
      // refused one is escaped in full, C2 9B as \xC2\x9B.
      for (std::size_t k = 0; k < (whole ? length : 1); ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += whole ? length : 1;
    }
  }
  return out;
}

std::string Bounded(const std::string& text) {
  if (text.size() <= kToldBytes) return text;
  // Moves back while the first byte left out is a continuation byte, so the cut does not split a
  // character. The note with the full size comes on top of the bound.
  std::size_t end = kToldBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "... (" + std::to_string(text.size()) + " bytes)";
}

// --- the tester's commands ----------------------------------------------------------

PortCommands::PortCommands() {
  // A command ends at its line feed and may arrive in several writes, so line_ carries the
  // unfinished rest from one call to the next. Commands are counted whether or not they are being
  // recorded.
  Platform::Serial::SetSerialWriteMonitor([this](const char* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (bytes[i] != '\n') {
        if (recording_) line_ += bytes[i];
        continue;
      }
      ++count_;
      if (!recording_) continue;
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      recorded_.push_back(line_);
      line_.clear();
    }
  });
}

// The monitor holds `this`, so it must be gone before the object is.
PortCommands::~PortCommands() { Platform::Serial::SetSerialWriteMonitor(nullptr); }

void PortCommands::Record(bool on) {
  // Switching recording off keeps what was recorded for reading; only switching it on clears it. A
  // half-received line is dropped either way.
  if (on) recorded_.clear();
  line_.clear();
  recording_ = on;
}

// --- the user ---------------------------------------------------------------------

// A box takes its first button unanswered: only an answer's Cancel is the user's.
int ConsoleUi::MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) {
  // Called for its effect: a pending stop makes the user give up before ScriptedUi chooses the
  // answer.
  Stopping();
  // A higher count after the call shows that the answers file gave the answer, not the box's
  // default.
  const std::size_t answered = TakenSoFar().answers;
  const int answer = ScriptedUi::MessageBox(text, caption, flags);
  std::fprintf(stderr, "[message box] %s: %s -> %s\n", Printable(Utf8(caption)).c_str(),
               Printable(Utf8(text), true).c_str(), ResultName(answer));
  if (answer == Platform::IDCANCEL && TakenSoFar().answers > answered) NoteCancel();
  return answer;
}

int ConsoleUi::MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                          Platform::TMsgDlgButtons buttons) {
  Stopping();
  const std::size_t answered = TakenSoFar().answers;
  const int answer = ScriptedUi::MessageDlg(text, type, buttons);
  std::fprintf(stderr, "[message dialog] %s -> %s\n", Printable(Utf8(text), true).c_str(), ResultName(answer));
  if (answer == Platform::IDCANCEL && TakenSoFar().answers > answered) NoteCancel();
  return answer;
}

int ConsoleUi::ShowModal(Forms::TForm& form) {
  std::fprintf(stderr, "[modal form] %s (%s)\n", Printable(Utf8(form.Name())).c_str(), form.ClassName());
  // On a stop, the forms already on the screen are cancelled before this one runs.
  if (Stopping()) CancelShownForms();
  TakeShown();
  const std::size_t answered = TakenSoFar().modalAnswers;
  const int result = ScriptedUi::ShowModal(form);
  std::fprintf(stderr, "[modal form] %s -> %s\n", Printable(Utf8(form.Name())).c_str(), ResultName(result));
  // Nothing on the form closed it: the answer is the user's, or there was none.
  if (form.ModalResult() == 0 && TakenSoFar().modalAnswers == answered) endings_.push_back(Utf8(form.Name()));
  else if (form.ModalResult() == 0 && result == Platform::IDCANCEL) NoteCancel();
  return result;
}

std::string ConsoleUi::EndingSince(std::size_t mark, const std::string& what) const {
  // An empty name in endings_ stands for the user's own cancel. With the entries "" and "A" and
  // mark 0, this tells of a cancel, while NoAnswerSince skips it and names A.
  if (mark >= endings_.size()) return std::string();
  // The first is the cause; what follows it, its consequences.
  const std::string& form = endings_[mark];
  return form.empty() ? "the user cancelled " + what : "the form " + form + " had no answer";
}

std::string ConsoleUi::NoAnswerSince(std::size_t mark) const {
  for (std::size_t i = mark; i < endings_.size(); ++i)
    if (!endings_[i].empty()) return "the form " + endings_[i] + " had no answer";
  return std::string();
}

void ConsoleUi::AddAction(std::string line, std::size_t after, const UnicodeString& form,
                          std::function<bool(Forms::TForm&)> ready, std::function<void(Forms::TForm&)> run) {
  // The parameters are captured by value because both lambdas run long after this call has
  // returned.
  auto reached = [this, after, form, ready] {
    if (commands_.Count() < after) return false;
    Forms::TForm* shown = Forms::Screen ? Forms::Screen->FindForm(form) : nullptr;
    // With the form not shown, an action without a condition of its own counts as reached, while
    // one with a condition goes on waiting.
    if (!shown) return !ready;
    return Reachable(*shown) && (!ready || ready(*shown));
  };
  auto act = [this, line, run](Forms::TForm& f) {
    try {
      run(f);
    } catch (const System::Exception& e) {
      // A failing action becomes a refused answer and does not break off the run. The prefix is
      // cut off because the line itself already names the action.
      std::string why = e.Message.ToUtf8();
      const std::string prefix = "scripted action: ";
      if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
      Refuse(line + ": " + Bounded(why));
    }
  };
  // ActionExpired looks this up by the line, to tell which of the conditions was still open.
  waits_[line] = {after, ready};
  // Waiting for the tester or for a control does not keep a modal form open.
  When(reached, form, act, UnicodeString::FromUtf8(line), false);
}

bool ConsoleUi::FileDialog(Platform::FileDialogRequest& request) {
  Stopping();
  const bool chosen = ScriptedUi::FileDialog(request);
  std::fprintf(stderr, "[file dialog] %s -> %s\n", Printable(Utf8(request.title)).c_str(),
               chosen ? Printable(Bounded(Utf8(request.fileName))).c_str() : "cancelled");
  return chosen;
}

void ConsoleUi::FormStatus(Forms::TForm& form, const UnicodeString& text) {
  TakeShown();
  ScriptedUi::FormStatus(form, text);
  UnicodeString& last = states_[std::u16string(form.Name().view())];
  // Only changes are printed. A form's first entry starts out empty, so an empty first state
  // prints nothing.
  if (last == text) return;
  last = text;
  std::printf("[%s] %s\n", Printable(Utf8(form.Name())).c_str(), Printable(Utf8(text), true).c_str());
  // Flushed at once, so that a reader at the other end of a pipe sees the state while the command
  // still runs.
  std::fflush(stdout);
}

UnicodeString ConsoleUi::LastStatus(const UnicodeString& form) const {
  const auto it = states_.find(std::u16string(form.view()));
  return it == states_.end() ? UnicodeString() : it->second;
}

// Whether a control can be clicked now: shown and enabled, with every
// control it sits on. A component that is no control (a menu item) can.
bool Clickable(Forms::TForm& form, const UnicodeString& name) {
  auto* control = dynamic_cast<Controls::TControl*>(Platform::ScriptedUi::FindOn(form, name));
  // This also holds when nothing is found under the name, so a caller that needs the control looks
  // it up first, as ProcessMessages does.
  if (!control) return true;
  if (!control->VisibleInForm()) return false;
  // A disabled panel blocks an enabled button on it, hence the walk up the parents. It stops short
  // of the form, whose being covered is Reachable's question.
  for (const Controls::TControl* c = control; c && c != &form; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

namespace {

// The button by which the user ends the form: its cancel button, else its
// button of the result OK (a countdown's "Beenden"), each when it can be
// clicked; null when there is none.
Stdctrls::TButton* EndingButton(Forms::TForm& form) {
  Stdctrls::TButton *cancel = nullptr, *ok = nullptr;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* button = dynamic_cast<Stdctrls::TButton*>(form.Components(i));
    if (!button || !Clickable(form, button->Name())) continue;
    // The first match in component order wins for each kind, and the OK button is only the
    // fallback.
    if (button->IsCancelButton() && !cancel) cancel = button;
    else if (button->ModalResult() == Controls::mrOk && !ok) ok = button;
  }
  return cancel ? cancel : ok;
}

}  // namespace

// --- the user's patience ------------------------------------------------------------

ConsoleUi::ConsoleUi() { actionWaitLimitMs = kPatienceMs; }

std::size_t ConsoleUi::AnswersTaken() const {
  const Taken& t = TakenSoFar();
  // Picks are counted here and the other kinds by ScriptedUi. ProcessMessages compares the sum to
  // see whether any answer was taken since its last round.
  return t.answers + t.modalAnswers + t.files + t.actions + picksTaken_;
}

std::string ConsoleUi::EndWait(Forms::TForm& form) {
  const std::string name = Utf8(form.Name());
  // Noted before the form is ended: EndingSince takes the first entry as the cause, and the click
  // below may bring up forms that add entries of their own.
  endings_.push_back(name);
  if (form.FormState() & Forms::fsModal) {
    CloseForm(form, Platform::IDCANCEL);
    return "the form " + name + " was cancelled";
  }
  if (Stdctrls::TButton* button = EndingButton(form)) {
    button->Click();
    return name + " was ended with " + Utf8(button->Name());
  }
  form.Close();
  return "the form " + name + " was closed";
}

bool ConsoleUi::Stopping() {
  if (GivenUp()) return true;
  const int signal = StopSignal();
  // The sources are asked in order of rank, and just one is reported: a stop signal, then a held
  // stop, then an output that cannot be written.
  const int held = signal == 0 ? HeldStop() : 0;
  const char* closed = signal == 0 && held == 0 ? ClosedOutput(true) : nullptr;
  if (signal == 0 && held == 0 && !closed) return false;
  // From here on the check at the top returns at once, so the cancel is noted and the reason
  // printed a single time.
  GiveUp();
  NoteCancel();
  if (closed) std::fprintf(stderr, "[output] the %s cannot be written: the user cancels what runs\n", closed);
  else if (held)
    std::fprintf(stderr, "[signal] %s: the user cancels what runs; vard-host stops once the tester is safe\n",
                 SignalName(held).c_str());
  else std::fprintf(stderr, "[signal] %s: the user cancels what runs\n", SignalName(signal).c_str());
  return true;
}

void ConsoleUi::CancelShownForms() {
  // A click that pumps messages comes back here: one round at a time.
  if (cancelling_ || !Forms::Screen) return;
  cancelling_ = true;
  // Resets the flag on every way out, also when a click throws; otherwise no later round would
  // cancel anything.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{cancelling_};
  // Collected beforehand, because the clicks below change the screen's own list of forms.
  std::vector<Forms::TForm*> shown;
  for (int i = 0; i < Forms::Screen->FormCount(); ++i)
    if (Forms::Screen->Forms(i)->Visible()) shown.push_back(Forms::Screen->Forms(i));
  for (Forms::TForm* form : shown) {
    // A click may free a form shown with it.
    bool alive = false;
    // Compares pointers only. The form may already be freed and must not be touched until it is
    // found in the list again.
    for (int i = 0; i < Forms::Screen->FormCount() && !alive; ++i) alive = Forms::Screen->Forms(i) == form;
    // (A form under a modal one is ended once that one has ended.)
    if (!alive || !form->Visible() || !Reachable(*form)) continue;
    const bool modal = form->FormState() & Forms::fsModal;
    Stdctrls::TButton* button = EndingButton(*form);
    // A modal form's OK goes on: it is cancelled instead.
    if (button && modal && !button->IsCancelButton()) button = nullptr;
    if (button) button->Click();
    else if (modal && form->ModalResult() == 0) CloseForm(*form, Platform::IDCANCEL);
  }
}

void ConsoleUi::ActionExpired(const UnicodeString& form, const UnicodeString& describe, Forms::TForm* shown) {
  const std::string line = Utf8(describe);
  const auto waits = waits_.find(line);
  // The reasons are tried from the outermost in: the form, then the commands written, then the
  // control. An action waiting for 5 commands when 3 were written reads "3 of 5"; the text set
  // here stays when none of them applies.
  std::string waited = "another form came first";
  if (!shown) waited = "the form " + Utf8(form) + " was not shown";
  else if (waits != waits_.end() && commands_.Count() < waits->second.after)
    waited = "the add-in had written " + std::to_string(commands_.Count()) + " of " +
             std::to_string(waits->second.after) + " commands to the tester";
  else if (waits != waits_.end() && waits->second.ready && !waits->second.ready(*shown))
    waited = "its control was not shown and enabled";
  // What the add-in waits on now: the answer's form, else the form on top.
  Forms::TForm* waiting = shown ? shown : Forms::Screen ? Forms::Screen->ActiveForm() : nullptr;
  // The wait is ended first, so that the refusal can also say how.
  const std::string ended = waiting ? "; " + EndWait(*waiting) : std::string();
  Refuse(line + ": not taken within " + Patience() + " (" + waited + ")" + ended);
}

void ConsoleUi::EndOpenWait(const UnicodeString& form, const UnicodeString& control) {
  openWaits_.push_back({form, control});
}

void ConsoleUi::FormShowing(Forms::TForm& form) {
  // (A form shown while this one's show or activation runs is over it.)
  std::erase(shownOrder_, &form);
  // A form shown again moves to the end and so counts as the topmost. FormHidden has to take it
  // out again, or Reachable would go by a stale position.
  shownOrder_.push_back(&form);
}

void ConsoleUi::FormHidden(Forms::TForm& form) { std::erase(shownOrder_, &form); }

void ConsoleUi::FormShown(Forms::TForm& form) {
  Stopping();
  TakeShown();
  ScriptedUi::FormShown(form);
}

bool ConsoleUi::Reachable(const Forms::TForm& form) const {
  if (!Forms::Screen) return true;
  const auto at = [this](const Forms::TForm* f) { return std::find(shownOrder_.begin(), shownOrder_.end(), f); };
  const auto mine = at(&form);
  for (int i = 0; i < Forms::Screen->FormCount(); ++i) {
    const Forms::TForm* other = Forms::Screen->Forms(i);
    if (other == &form || !other->Visible() || !(other->FormState() & Forms::fsModal)) continue;
    // A visible modal form blocks the forms shown before it. With the order A, M, B and M modal, A
    // is blocked, while M and B can be used. A form not in the order is blocked by any other
    // visible modal form.
    if (at(other) > mine || mine == shownOrder_.end()) return false;
  }
  return true;
}

bool ConsoleUi::KeepModal(Forms::TForm& form, std::uint32_t waitedMs) {
  return !Stopping() && ScriptedUi::KeepModal(form, waitedMs);
}

void ConsoleUi::ProcessMessages() {
  if (Stopping()) {
    CancelShownForms();
    return;
  }
  TakeShown();
  ScriptedUi::ProcessMessages();
  const std::uint32_t now = Platform::Clock().TickCount();
  const std::size_t answered = AnswersTaken();
  for (OpenWait& w : openWaits_) {
    Forms::TForm* form = Forms::Screen ? Forms::Screen->FindForm(w.form) : nullptr;
    const bool waiting = form && FindOn(*form, w.control) && Clickable(*form, w.control);
    // The wait is counted from when the control came, or an answer was taken.
    if (!waiting || !w.counting || answered != w.answered) {
      // Starts the count afresh, also while the control cannot be clicked. An answer taken
      // anywhere restarts every open wait, so only a time without any answer uses up the patience.
      w = {w.form, w.control, waiting, now, answered};
      continue;
    }
    if (now - w.since < kPatienceMs) continue;
    // Cleared before the click: should the click pump messages and come back here, the wait is
    // started anew and the button is not clicked a second time.
    w.counting = false;
    endings_.push_back(Utf8(form->Name()));
    ClickOn(*form, w.control);
    Refuse("the form " + Utf8(w.form) + " had no answer for " + Patience() + ": " + Utf8(w.control) +
           " ended its wait");
  }
}

// Returns nothing when no pick is scripted, which differs from the default Pick of a user who gave
// up.
std::optional<ConsoleUi::Pick> ConsoleUi::NextPick() {
  // A user who gave up picks nothing.
  if (Stopping()) return Pick{};
  if (picks_.empty()) return std::nullopt;
  Pick pick = std::move(picks_.front());
  picks_.pop_front();
  // UnusedAnswers needs this count to tell which pick lines are left over.
  ++picksTaken_;
  return pick;
}

namespace {

// Owned by a control, it tells when the control is freed.
class FreedWith : public Classes::TComponent {
 public:
  // The flag is shared because it has to outlive the control: the holder can still read it after
  // this component was freed along with its owner.
  FreedWith(Classes::TComponent* owner, std::shared_ptr<bool> alive) : TComponent(owner), alive_(std::move(alive)) {}
  ~FreedWith() override { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_;
};

bool ShownNow(Forms::TForm& form, Controls::TControl& control) { return form.Visible() && control.VisibleInForm(); }

}  // namespace

void ConsoleUi::TakenWhenShown(std::string line, Forms::TForm& form, const UnicodeString& name) {
  auto* control = dynamic_cast<Controls::TControl*>(FindOn(form, name));
  // Nothing is held when the control is missing or already shown; the answer then simply counts as
  // taken.
  if (!control || ShownNow(form, *control)) return;
  auto alive = std::make_shared<bool>(true);
  // Not a leak: the control owns the component and frees it with itself.
  new FreedWith(control, alive);
  held_.push_back({std::move(line), name, &form, control, std::move(alive)});
}

void ConsoleUi::TakeShown() {
  // The flag must be tested first, as the form and control pointers may dangle once it is false.
  // An answer whose control was freed unseen stays held and is reported as left over.
  std::erase_if(held_, [](const Held& h) { return *h.alive && ShownNow(*h.form, *h.control); });
}

std::vector<std::string> ConsoleUi::UnusedAnswers() const {
  // An answer whose control was not shown since is left over.
  std::map<std::string, std::string> hidden;
  for (const Held& h : held_)
    hidden[h.line] = " (its control " + Utf8(h.name) + " was not shown)";
  // Each kind is taken in order: of the lines of a kind, those past the
  // number taken are left.
  const Taken& t = TakenSoFar();
  std::map<AnswerKind, std::size_t> taken = {{AnswerKind::Box, t.answers},
                                             {AnswerKind::Modal, t.modalAnswers},
                                             {AnswerKind::File, t.files},
                                             {AnswerKind::Action, t.actions},
                                             {AnswerKind::Pick, picksTaken_}};
  std::vector<std::string> unused;
  for (const auto& [kind, line] : lines_) {
    // Works the counts off in file order: with three box lines and two answers taken, the first
    // two use up the count and the third is unused. A line still held for its hidden control is
    // listed even though it was taken.
    const bool took = taken[kind] > 0;
    if (took) --taken[kind];
    if (const auto h = hidden.find(line); h != hidden.end()) unused.push_back(line + h->second);
    else if (!took) unused.push_back(line);
  }
  return unused;
}

}  // namespace TH
