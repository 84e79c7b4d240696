#include "CommandLine.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "Clock.h"
#include "Controls.h"
#include "Forms.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "MenuCommands.h"
#include "Profile.h"
#include "Sandbox.h"
#include "SerialDevice.h"
#include "StopSignals.h"
#include "StdCtrls.h"
#include "TestHost.h"
#include "TesterHost.h"

namespace TH {

namespace {

std::string Utf8(const UnicodeString& s) { return s.ToUtf8(); }

}  // namespace

std::string GivenTwice(const std::string& option, const std::string& first, const std::string& second) {
  return option + " given twice (\"" + Printable(first) + "\" and \"" + Printable(second) + "\"): it takes one value";
}

namespace {

// The value of an option that needs one, or an error naming it.
std::string ValueOf(int argc, char** argv, int& i) {
  if (i + 1 >= argc) throw std::invalid_argument(std::string("option ") + argv[i] + " needs a value");
  i += 2;
  return argv[i - 1];
}

// The value of an option that names a file or folder: not empty, and
// given once (`before` is what an earlier one gave).
std::string NameOf(int argc, char** argv, int& i, const char* what, const std::string& before) {
  const std::string option = argv[i];
  std::string name = ValueOf(argc, argv, i);
  if (name.empty()) throw std::invalid_argument(option + ": the " + what + " name is empty");
  if (!before.empty()) throw std::invalid_argument(GivenTwice(option, before, name));
  return name;
}

struct NamedResult {
  const char* name;
  int value;
};
// Box answers (IDOK...) and modal results (mrOk...) share their numbers.
constexpr NamedResult kResults[] = {{"ok", Platform::IDOK},        {"cancel", Platform::IDCANCEL},
                                    {"abort", Platform::IDABORT},  {"retry", Platform::IDRETRY},
                                    {"ignore", Platform::IDIGNORE}, {"yes", Platform::IDYES},
                                    {"no", Platform::IDNO}};

int ResultOf(const std::string& word, const std::string& where) {
  for (const NamedResult& r : kResults)
    if (word == r.name) return r.value;
  try {
    std::size_t used = 0;
    const int n = std::stoi(word, &used);
    if (used == word.size()) return n;
  } catch (const std::exception&) {
  }
  throw std::runtime_error(where + ": not an answer: \"" + word + "\"");
}

const char* ResultName(int value) {
  for (const NamedResult& r : kResults)
    if (value == r.value) return r.name;
  return "none";
}

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::string Printable(const std::string& text) {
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
      if (c < 0x20 || c == 0x7F) escape(c);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length, the smallest code point it may carry.
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    char32_t code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    // Overlong forms, surrogates and the control characters U+0080 to U+009F
    // are escaped byte by byte.
    if (whole && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
        !(code >= 0x80 && code <= 0x9F)) {
      out.append(text, i, length);
      i += length;
    } else {
      for (std::size_t k = 0; k < (whole ? length : 1); ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += whole ? length : 1;
    }
  }
  return out;
}

GlobalOptions ParseGlobalOptions(int argc, char** argv, int& i) {
  GlobalOptions o;
  while (i < argc && std::strncmp(argv[i], "--", 2) == 0) {
    const std::string name = argv[i];
    if (name == "--help") {
      o.help = true;
      ++i;
    } else if (name == "--addin") {
      o.addin = NameOf(argc, argv, i, "file", o.addin);
    } else if (name == "--root") {
      o.root = NameOf(argc, argv, i, "folder", o.root);
    } else if (name == "--db") {
      o.db = NameOf(argc, argv, i, "file", o.db);
    } else if (name == "--answers") {
      o.answers = NameOf(argc, argv, i, "file", o.answers);
    } else if (name == "--set") {
      const std::string kv = ValueOf(argc, argv, i);
      const std::size_t eq = kv.find('=');
      if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("--set needs KEY=VALUE, not \"" + Printable(kv) + "\"");
      // A line of the settings file holds one setting.
      if (kv.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("--set \"" + Printable(kv) + "\": a setting holds no line break");
      o.sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  }
  return o;
}

std::unique_ptr<Sandbox> MakeInstallation(const std::string& rootText) {
  namespace fs = std::filesystem;
  const fs::path root = fs::absolute(rootText);
  const std::string named = "--root " + rootText;
  std::error_code ec;
  if (fs::exists(root, ec) && !fs::is_directory(root, ec)) throw std::runtime_error(named + ": not a folder");
  // The first missing folder of the path: removed again when the
  // installation fails.
  fs::path made;
  for (fs::path p = root; !p.empty() && !fs::exists(p, ec) && p != p.parent_path(); p = p.parent_path())
    made = p;
  try {
    fs::create_directories(root);
    if (::access(root.c_str(), W_OK | X_OK) != 0) throw std::runtime_error("the folder is not writable");
    for (const char* part : {"Bin", "ProgramData", "ProgramData/Product", "ProgramData/IDS", "User"}) {
      const fs::path p = root / part;
      if (fs::exists(p, ec) && !fs::is_directory(p, ec))
        throw std::runtime_error(std::string(part) + " is not a folder");
      if (fs::exists(p, ec) && ::access(p.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error(std::string(part) + " is not writable");
    }
    for (const char* file : {"ProgramData/Product/Application.ini", "Bin/ZQ"})
      if (fs::is_directory(root / file, ec)) throw std::runtime_error(std::string(file) + " is a folder");
    auto box = std::make_unique<Sandbox>(root.string());
    box->keep = true;
    return box;
  } catch (const std::exception& e) {
    if (!made.empty()) fs::remove_all(made, ec);
    const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e);
    throw std::runtime_error(named + ": " + (fe ? fe->code().message() : std::string(e.what())));
  }
}

std::vector<std::string> MissingAddInFiles(const std::string& addin) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(addin).parent_path() / "Data";
  std::vector<std::string> missing;
  std::istringstream names(VARD_ADDIN_DATA_FILES);
  std::error_code ec;
  for (std::string name; std::getline(names, name, ',');)
    if (!fs::is_regular_file(data / name, ec)) missing.push_back(name);
  return missing;
}

// --- the tester's commands ----------------------------------------------------------

PortCommands::PortCommands() {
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

PortCommands::~PortCommands() { Platform::Serial::SetSerialWriteMonitor(nullptr); }

void PortCommands::Record(bool on) {
  if (on) recorded_.clear();
  line_.clear();
  recording_ = on;
}

// --- the user ---------------------------------------------------------------------

// A box takes its first button unanswered: only an answer's Cancel is the user's.
int ConsoleUi::MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) {
  Stopping();
  const std::size_t answered = TakenSoFar().answers;
  const int answer = ScriptedUi::MessageBox(text, caption, flags);
  std::fprintf(stderr, "[message box] %s: %s -> %s\n", Utf8(caption).c_str(), Utf8(text).c_str(),
               ResultName(answer));
  if (answer == Platform::IDCANCEL && TakenSoFar().answers > answered) NoteCancel();
  return answer;
}

int ConsoleUi::MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                          Platform::TMsgDlgButtons buttons) {
  Stopping();
  const std::size_t answered = TakenSoFar().answers;
  const int answer = ScriptedUi::MessageDlg(text, type, buttons);
  std::fprintf(stderr, "[message dialog] %s -> %s\n", Utf8(text).c_str(), ResultName(answer));
  if (answer == Platform::IDCANCEL && TakenSoFar().answers > answered) NoteCancel();
  return answer;
}

int ConsoleUi::ShowModal(Forms::TForm& form) {
  std::fprintf(stderr, "[modal form] %s (%s)\n", Utf8(form.Name()).c_str(), form.ClassName());
  if (Stopping()) CancelShownForms();
  const std::size_t answered = TakenSoFar().modalAnswers;
  const int result = ScriptedUi::ShowModal(form);
  std::fprintf(stderr, "[modal form] %s -> %s\n", Utf8(form.Name()).c_str(), ResultName(result));
  // Nothing on the form closed it: the answer is the user's, or there was none.
  if (form.ModalResult() == 0 && TakenSoFar().modalAnswers == answered) endings_.push_back(Utf8(form.Name()));
  else if (form.ModalResult() == 0 && result == Platform::IDCANCEL) NoteCancel();
  return result;
}

std::string ConsoleUi::EndingSince(std::size_t mark, const std::string& what) const {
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
  auto reached = [this, after, form, ready] {
    if (commands_.Count() < after) return false;
    Forms::TForm* shown = Forms::Screen ? Forms::Screen->FindForm(form) : nullptr;
    return !ready || (shown && ready(*shown));
  };
  auto act = [this, line, run](Forms::TForm& f) {
    try {
      run(f);
    } catch (const System::Exception& e) {
      std::string why = e.Message.ToUtf8();
      const std::string prefix = "scripted action: ";
      if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
      Refuse(line + ": " + why);
    }
  };
  waits_[line] = {after, ready};
  // Waiting for the tester or for a control does not keep a modal form open.
  When(reached, form, act, UnicodeString::FromUtf8(line), false);
}

bool ConsoleUi::FileDialog(Platform::FileDialogRequest& request) {
  Stopping();
  const bool chosen = ScriptedUi::FileDialog(request);
  std::fprintf(stderr, "[file dialog] %s -> %s\n", Utf8(request.title).c_str(),
               chosen ? Printable(Utf8(request.fileName)).c_str() : "cancelled");
  return chosen;
}

void ConsoleUi::FormStatus(Forms::TForm& form, const UnicodeString& text) {
  ScriptedUi::FormStatus(form, text);
  UnicodeString& last = states_[std::u16string(form.Name().view())];
  if (last == text) return;
  last = text;
  std::printf("[%s] %s\n", Utf8(form.Name()).c_str(), Utf8(text).c_str());
  std::fflush(stdout);
}

UnicodeString ConsoleUi::LastStatus(const UnicodeString& form) const {
  const auto it = states_.find(std::u16string(form.view()));
  return it == states_.end() ? UnicodeString() : it->second;
}

namespace {

// Whether a control can be clicked now: shown and enabled, with every
// control it sits on. A component that is no control (a menu item) can.
bool Clickable(Forms::TForm& form, const UnicodeString& name) {
  auto* control = dynamic_cast<Controls::TControl*>(Platform::ScriptedUi::FindOn(form, name));
  if (!control) return true;
  if (!control->VisibleInForm()) return false;
  for (const Controls::TControl* c = control; c && c != &form; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

// The button by which the user ends the form: its cancel button, else its
// button of the result OK (a countdown's "Beenden"), each when it can be
// clicked; null when there is none.
Stdctrls::TButton* EndingButton(Forms::TForm& form) {
  Stdctrls::TButton *cancel = nullptr, *ok = nullptr;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* button = dynamic_cast<Stdctrls::TButton*>(form.Components(i));
    if (!button || !Clickable(form, button->Name())) continue;
    if (button->IsCancelButton() && !cancel) cancel = button;
    else if (button->ModalResult() == Controls::mrOk && !ok) ok = button;
  }
  return cancel ? cancel : ok;
}

// A count of commands: a whole number of 1 or more.
std::size_t CommandCount(const std::string& word, const std::string& where) {
  if (!word.empty() && word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos &&
      std::stoul(word) >= 1)
    return std::stoul(word);
  throw std::runtime_error(where + ": \"after\" needs a number of commands of 1 or more, not \"" + word + "\"");
}

// Where the comment of an answer line starts: at its first "#" outside
// double quotes; npos when it has none.
std::size_t CommentStart(const std::string& line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == '#' && !quoted) return i;
  }
  return std::string::npos;
}

// The lines of an answers file into the user (LoadAnswerText).
void ReadAnswerLines(ConsoleUi& ui, const std::string& text, const std::string& source) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = source + ":" + std::to_string(number);
    line = Trim(line.substr(0, CommentStart(line)));
    if (line.empty()) continue;
    const std::string named = where + ": " + line;
    std::istringstream words(line);
    std::string verb, form, control;
    words >> verb;
    std::size_t after = 0;
    if (verb == "after") {
      std::string count;
      words >> count;
      after = CommandCount(count, where);
      words >> verb;
      if (verb != "click" && verb != "type" && verb != "check" && verb != "uncheck" && verb != "close")
        throw std::runtime_error(where + ": \"after\" takes an action (click, type, check, uncheck or close), not \"" +
                                 verb + "\"");
    }
    // The rest of the line; in double quotes it is taken as it stands,
    // blanks at its ends included.
    auto rest = [&words] {
      std::string r;
      std::getline(words, r);
      r = Trim(r);
      if (r.size() >= 2 && r.front() == '"' && r.back() == '"') return r.substr(1, r.size() - 2);
      return r;
    };
    auto need = [&where, &verb](const std::string& w) {
      if (w.empty()) throw std::runtime_error(where + ": \"" + verb + "\" needs more words");
      return UnicodeString::FromUtf8(w);
    };
    using Kind = ConsoleUi::AnswerKind;
    using Platform::ScriptedUi;
    Kind kind = Kind::Action;
    if (verb == "box") {
      ui.Answer(ResultOf(rest(), where));
      kind = Kind::Box;
    } else if (verb == "modal") {
      ui.AnswerModal(ResultOf(rest(), where));
      kind = Kind::Modal;
    } else if (verb == "file") {
      ui.ChooseFile(UnicodeString::FromUtf8(rest()));
      kind = Kind::File;
    } else if (verb == "pick") {
      const std::string id = rest();
      std::int64_t value = 0;
      if (!id.empty()) {
        std::size_t used = 0;
        try {
          value = std::stoll(id, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used != id.size() || value < 0) throw std::runtime_error(where + ": not a record id: \"" + id + "\"");
      }
      ui.AddPick(value, named);
      kind = Kind::Pick;
    } else if (verb == "click") {
      words >> form >> control;
      const UnicodeString c = need(control);
      // The user clicks what is there to click: a control not yet shown or
      // enabled is waited for.
      ui.AddAction(
          named, after, need(form), [c](Forms::TForm& f) { return Clickable(f, c); },
          [&ui, c](Forms::TForm& f) {
            auto* control = dynamic_cast<Controls::TControl*>(ScriptedUi::FindOn(f, c));
            ScriptedUi::ClickOn(f, c);
            if (control && control->IsCancelButton()) ui.NoteCancel();
          });
    } else if (verb == "type") {
      words >> form >> control;
      const UnicodeString c = need(control), typed = UnicodeString::FromUtf8(rest());
      ui.AddAction(named, after, need(form), nullptr,
                   [c, typed](Forms::TForm& f) { ScriptedUi::TypeInto(f, c, typed); });
    } else if (verb == "check" || verb == "uncheck") {
      words >> form >> control;
      const UnicodeString c = need(control), item = need(rest());
      const bool on = verb == "check";
      ui.AddAction(named, after, need(form), nullptr,
                   [c, item, on](Forms::TForm& f) { ScriptedUi::CheckItem(f, c, item, on); });
    } else if (verb == "close") {
      words >> form;
      const UnicodeString f = need(form);
      const int result = ResultOf(rest(), where);
      ui.AddAction(named, after, f, nullptr, [&ui, result](Forms::TForm& shown) {
        ScriptedUi::CloseForm(shown, result);
        if (result == Platform::IDCANCEL) ui.NoteCancel();
      });
    } else {
      throw std::runtime_error(where + ": unknown answer \"" + verb + "\"");
    }
    ui.Remember(kind, named);
  }
}

std::string Patience() { return std::to_string(ConsoleUi::kPatienceMs / 60000) + " minutes"; }

}  // namespace

// --- the user's patience ------------------------------------------------------------

ConsoleUi::ConsoleUi() { actionWaitLimitMs = kPatienceMs; }

std::size_t ConsoleUi::AnswersTaken() const {
  const Taken& t = TakenSoFar();
  return t.answers + t.modalAnswers + t.files + t.actions + picksTaken_;
}

std::string ConsoleUi::EndWait(Forms::TForm& form) {
  const std::string name = Utf8(form.Name());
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
  if (signal == 0) return false;
  GiveUp();
  NoteCancel();
  std::fprintf(stderr, "[signal] %s: the user cancels what runs\n", SignalName(signal).c_str());
  return true;
}

void ConsoleUi::CancelShownForms() {
  // A click that pumps messages comes back here: one round at a time.
  if (cancelling_ || !Forms::Screen) return;
  cancelling_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{cancelling_};
  std::vector<Forms::TForm*> shown;
  for (int i = 0; i < Forms::Screen->FormCount(); ++i)
    if (Forms::Screen->Forms(i)->Visible()) shown.push_back(Forms::Screen->Forms(i));
  for (Forms::TForm* form : shown) {
    // A click may free a form shown with it.
    bool alive = false;
    for (int i = 0; i < Forms::Screen->FormCount() && !alive; ++i) alive = Forms::Screen->Forms(i) == form;
    if (!alive || !form->Visible()) continue;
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
  std::string waited = "another form came first";
  if (!shown) waited = "the form " + Utf8(form) + " was not shown";
  else if (waits != waits_.end() && commands_.Count() < waits->second.after)
    waited = "the add-in had written " + std::to_string(commands_.Count()) + " of " +
             std::to_string(waits->second.after) + " commands to the tester";
  else if (waits != waits_.end() && waits->second.ready && !waits->second.ready(*shown))
    waited = "its control was not shown and enabled";
  // What the add-in waits on now: the answer's form, else the form on top.
  Forms::TForm* waiting = shown ? shown : Forms::Screen ? Forms::Screen->ActiveForm() : nullptr;
  const std::string ended = waiting ? "; " + EndWait(*waiting) : std::string();
  Refuse(line + ": not taken within " + Patience() + " (" + waited + ")" + ended);
}

void ConsoleUi::EndOpenWait(const UnicodeString& form, const UnicodeString& control) {
  openWaits_.push_back({form, control});
}

void ConsoleUi::FormShown(Forms::TForm& form) {
  Stopping();
  ScriptedUi::FormShown(form);
}

bool ConsoleUi::KeepModal(Forms::TForm& form, std::uint32_t waitedMs) {
  return !Stopping() && ScriptedUi::KeepModal(form, waitedMs);
}

void ConsoleUi::ProcessMessages() {
  if (Stopping()) {
    CancelShownForms();
    return;
  }
  ScriptedUi::ProcessMessages();
  const std::uint32_t now = Platform::Clock().TickCount();
  const std::size_t answered = AnswersTaken();
  for (OpenWait& w : openWaits_) {
    Forms::TForm* form = Forms::Screen ? Forms::Screen->FindForm(w.form) : nullptr;
    const bool waiting = form && FindOn(*form, w.control) && Clickable(*form, w.control);
    // The wait is counted from when the control came, or an answer was taken.
    if (!waiting || !w.counting || answered != w.answered) {
      w = {w.form, w.control, waiting, now, answered};
      continue;
    }
    if (now - w.since < kPatienceMs) continue;
    w.counting = false;
    endings_.push_back(Utf8(form->Name()));
    ClickOn(*form, w.control);
    Refuse("the form " + Utf8(w.form) + " had no answer for " + Patience() + ": " + Utf8(w.control) +
           " ended its wait");
  }
}

void LoadAnswerText(ConsoleUi& ui, const std::string& text, const std::string& source) {
  // A UTF-8 byte-order mark that an editor put before the first line is no
  // part of it.
  const std::string_view mark = "\xEF\xBB\xBF";
  const bool marked = text.compare(0, mark.size(), mark) == 0;
  try {
    ReadAnswerLines(ui, marked ? text.substr(mark.size()) : text, source);
  } catch (const std::runtime_error& e) {
    // What the file holds is shown as text.
    throw std::runtime_error(Printable(e.what()));
  }
}

std::optional<ConsoleUi::Pick> ConsoleUi::NextPick() {
  // A user who gave up picks nothing.
  if (Stopping()) return Pick{};
  if (picks_.empty()) return std::nullopt;
  Pick pick = std::move(picks_.front());
  picks_.pop_front();
  ++picksTaken_;
  return pick;
}

std::vector<std::string> ConsoleUi::UnusedAnswers() const {
  // Each kind is taken in order: of the lines of a kind, those past the
  // number taken are left.
  const Taken& t = TakenSoFar();
  std::map<AnswerKind, std::size_t> taken = {{AnswerKind::Box, t.answers},
                                             {AnswerKind::Modal, t.modalAnswers},
                                             {AnswerKind::File, t.files},
                                             {AnswerKind::Action, t.actions},
                                             {AnswerKind::Pick, picksTaken_}};
  std::vector<std::string> unused;
  for (const auto& [kind, line] : lines_)
    if (taken[kind] > 0) --taken[kind];
    else unused.push_back(line);
  return unused;
}

void RequireFileToRead(const std::string& file, const std::string& named) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw std::runtime_error(named + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw std::runtime_error(named + ": a folder, not a file");
  // A device or a pipe may never end.
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(named + ": not a regular file");
}

void LoadAnswers(ConsoleUi& ui, const std::string& path) {
  RequireFileToRead(path, "--answers " + path);
  // An answers file holds a line per dialog: one larger than this, or one
  // that grows while it is read, is no answers file.
  constexpr std::size_t kMaxAnswersBytes = 16u << 20;
  const auto tooLarge = [&path] {
    return std::runtime_error("--answers " + path + ": larger than " + std::to_string(kMaxAnswersBytes >> 20) +
                              " MiB (an answers file holds a line per dialog)");
  };
  std::string text;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  char buffer[4096];
  std::size_t n = 0;
  while (in && (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    text.append(buffer, n);
    if (text.size() > kMaxAnswersBytes) throw tooLarge();
  }
  if (!in || std::ferror(in.get()))
    throw std::runtime_error("cannot read the answers file " + path + ": " + std::strerror(errno));
  LoadAnswerText(ui, text, path);
}

// --- settings -----------------------------------------------------------------------

void ApplySetting(const std::string& iniPath, const std::string& key, const std::string& value) {
  std::ifstream in(iniPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the add-in's settings " + iniPath);
  std::ostringstream all;
  all << in.rdbuf();
  in.close();
  std::string text = all.str();
  // Keys compare without regard to case, as the profile functions do.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(key);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && line[0] != '[' && line[0] != ';' &&
        lower(Trim(line.substr(0, eq))) == wanted) {
      std::size_t valueEnd = end;
      if (valueEnd > pos && text[valueEnd - 1] == '\r') --valueEnd;
      text.replace(pos + eq + 1, valueEnd - (pos + eq + 1), value);
      std::ofstream out(iniPath, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error("cannot write the add-in's settings " + iniPath);
      out.close();
      Platform::FlushProfile(UnicodeString());
      return;
    }
    pos = end + 1;
  }
  throw std::invalid_argument("--set: unknown setting \"" + key + "\"");
}

// --- the session --------------------------------------------------------------------

namespace {

// The user at the host's selection lists: the answers file's picks first,
// then what a test gave the database; nothing picked without either.
ConsoleUi* g_listUser = nullptr;
// The session whose command runs, for its failure line.
Session* g_session = nullptr;

std::int64_t PickIn(const std::string& list, std::int32_t kind, std::deque<std::int64_t>& given) {
  TestHost::Current()->Log(list + ".ExecuteSelectLST");
  std::int64_t id = 0;
  if (std::optional<ConsoleUi::Pick> pick = g_listUser ? g_listUser->NextPick() : std::nullopt) {
    // The user can only pick a record the list shows: another answer is
    // refused, and the list returns as when nothing was picked.
    id = pick->id;
    const HostListKind* shown = FindListKind(kind);
    if (id != 0 && !(shown && HostDatabase::Current()->HasRecord(shown->classNo, id))) {
      g_listUser->Refuse(pick->line + ": the host's list of " +
                         (shown ? shown->name : "table kind " + std::to_string(kind)) + " holds no record " +
                         std::to_string(id));
      id = 0;
    }
  } else if (!given.empty()) {
    id = given.front();
    given.pop_front();
  }
  std::fprintf(stderr, "[host list] %s -> %lld\n", list.c_str(), static_cast<long long>(id));
  return id;
}
std::int64_t AWCALL PickInList(AW::TLink link) {
  HostDatabase& db = *HostDatabase::Current();
  // The list's table kind, as the add-in set it.
  return PickIn("CLST", db.tableLists[link].tableKind, db.selections);
}
std::int64_t AWCALL PickCustomer(AW::TLink) {
  return PickIn("CLST_Customer", kCustomerList, HostDatabase::Current()->customerSelections);
}

}  // namespace

namespace {

// Copies the main database of `from` over that of `to`, with SQLite's online
// backup: whole or not at all. The reason when it failed.
std::string CopyDatabase(sqlite3* to, sqlite3* from) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) return sqlite3_errmsg(to);
  sqlite3_backup_step(backup, -1);
  if (sqlite3_backup_finish(backup) != SQLITE_OK) return sqlite3_errmsg(to);
  return std::string();
}

// Copies the database of the SQLite file into `to` (into: false) or the
// database of `to` over the file's (into: true). The reason when it failed.
std::string CopyWithFile(const std::string& file, sqlite3* to, bool into) {
  sqlite3* opened = nullptr;
  const int status =
      sqlite3_open_v2(file.c_str(), &opened, into ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
  const std::string failed =
      status != SQLITE_OK ? sqlite3_errstr(status) : into ? CopyDatabase(opened, to) : CopyDatabase(to, opened);
  sqlite3_close(opened);
  return failed;
}

}  // namespace

// A private temporary database of SQLite, removed when it is closed.
struct Session::DatabaseCopy {
  sqlite3* db = nullptr;
  std::string failed;  // why the copy could not be made
  ~DatabaseCopy() { sqlite3_close(db); }
  // An empty copy; false (failed set) when none could be made.
  bool Open() {
    const int opened = sqlite3_open_v2("", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) failed = sqlite3_errstr(opened);
    return failed.empty();
  }
};

Session::Session(TestHost& h, const GlobalOptions& options) : host(h) {
  if (!options.answers.empty()) LoadAnswers(ui, options.answers);
  // Without answers a box takes its first button and a modal form is cancelled.
  guard_ = std::make_unique<Platform::UiGuard>(ui);
  const std::string named = options.db.empty() ? "the host database" : "--db " + options.db;
  // SQLite opens a file it cannot write for reading, and fails only at the
  // first write; it writes its journal beside the file.
  if (!options.db.empty()) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::absolute(options.db, ec).parent_path();
    if (fs::exists(options.db, ec) && ::access(options.db.c_str(), W_OK) != 0)
      throw std::runtime_error(named + ": " + std::strerror(errno));
    if (fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) != 0)
      throw std::runtime_error(named + ": its folder " + folder.string() + ": " + std::strerror(errno));
  }
  try {
    db_ = std::make_unique<HostDatabase>(host, options.db.empty() ? ":memory:" : options.db);
    DefineRecordClasses(*db_);
  } catch (const System::Exception& e) {
    if (options.db.empty()) throw;
    throw std::runtime_error(named + ": " + e.Message.ToUtf8());
  }
  // Only answers can fail: without them nothing is kept.
  if (!options.answers.empty()) {
    before_ = std::make_unique<DatabaseCopy>();
    if (before_->Open()) before_->failed = CopyDatabase(before_->db, db_->Handle());
    if (!before_->failed.empty())
      throw std::runtime_error(named + ": cannot keep a copy as the run finds it: " + before_->failed);
  }
  g_listUser = &ui;
  host.Offer("CLST", "ExecuteSelectLST", &PickInList);
  host.Offer("CLST_Customer", "ExecuteSelectLST", &PickCustomer);
  testers_ = std::make_unique<TesterHost>(host);
  linked_ = LinkAndInit(host);
  if (!linked_) return;
  for (const auto& [key, value] : options.sets) ApplySetting(SettingsPath(), key, value);
  // The host starts its tester modules before any command.
  for (const auto& [hostClass, module] : testers_->TesterModules()) host.Call<void>("AModule", "Init", module);
  db_->ReleaseObjects();
  g_session = this;
  // The staging table as a cancel leaves it: as the command's first commit
  // finds it, before the record editor takes the rows it imported away.
  if (!options.answers.empty())
    db_->onCommit = [this] {
      if (stagingKept_) return;
      stagingKept_ = true;
      std::error_code ec;
      if (!std::filesystem::exists(StagingPath(), ec)) return;
      staged_ = std::make_unique<DatabaseCopy>();
      if (staged_->Open()) staged_->failed = CopyWithFile(StagingPath(), staged_->db, false);
    };
}

bool Session::NameUnusedAnswers() {
  if (ui.Stopping()) return false;
  const std::vector<std::string> unused = ui.UnusedAnswers();
  if (!unusedNamed_)
    for (const std::string& line : unused)
      std::fprintf(stderr, "vard-host: no dialog took the answer %s\n", Printable(line).c_str());
  unusedNamed_ = true;
  return !unused.empty();
}

bool Session::NameRefusals() {
  if (!refusalsNamed_)
    for (const std::string& what : ui.Refusals()) std::fprintf(stderr, "vard-host: %s\n", Printable(what).c_str());
  refusalsNamed_ = true;
  return !ui.Refusals().empty();
}

int Session::Finish(int status) {
  // A stop signal ended the user's part: the answers it left are no fault of
  // theirs, and what the add-in did on its cancel stands.
  if (ui.Stopping()) {
    NameRefusals();
    return status;
  }
  const bool unused = NameUnusedAnswers();
  const bool refused = NameRefusals();
  UndoWritesOfFailedAnswers();
  return refused || unused ? 1 : status;
}

std::string Session::UndoWritesOfFailedAnswers() {
  if (ui.Stopping()) return std::string();
  const bool refused = !ui.Refusals().empty();
  if (!refused && ui.UnusedAnswers().empty()) return std::string();
  std::string undone = std::string(refused ? "an answer was refused" : "an answer was left over") +
                       "; the host database is left as it was";
  if (before_) {
    const std::unique_ptr<DatabaseCopy> before = std::move(before_);
    sqlite3* const db = db_->Handle();
    // The copy takes the place of the whole database: no transaction or
    // statement of the run may hold it.
    if (db_->InTransaction()) db_->Rollback();
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) sqlite3_reset(st);
    if (const std::string failed = CopyDatabase(db, before->db); !failed.empty())
      throw std::runtime_error("the host database could not be put back as the run found it: " + failed);
  }
  if (staged_) {
    const std::unique_ptr<DatabaseCopy> staged = std::move(staged_);
    const std::string failed = staged->failed.empty() ? CopyWithFile(StagingPath(), staged->db, true) : staged->failed;
    if (!failed.empty())
      throw std::runtime_error("the staging table " + StagingPath() + " could not be put back as a cancel leaves it: " +
                               failed);
    undone += ", the staging table as a cancel leaves it";
  }
  return undone;
}

int Failed(const std::string& what) {
  if (g_session) g_session->NameUnusedAnswers();
  std::fprintf(stderr, "vard-host: %s\n", what.c_str());
  if (g_session) g_session->NameRefusals();
  return 1;
}

Session::~Session() {
  g_listUser = nullptr;
  g_session = nullptr;
  // The add-in's objects go back before the host unloads it.
  if (db_) db_->ReleaseObjects();
  db_.reset();
}

std::string Session::StagingPath() const { return host.Installation().Path("User/Temp/VARD.db"); }

std::string Session::SettingsPath() const {
  return host.Installation().Path("User/Ini/") +
         UnicodeString(host.addInFileNameWithoutExt.c_str()).ToUtf8() + ".ini";
}

}  // namespace TH
