/*
 * Notes what one command shows its user and answers what the answers file leaves open, so that the
 * outcome can be judged afterwards. Messages are recorded first and then passed to the inner user,
 * and problemsShown is the common count that orders corrections against problems. ShowModal lets
 * the scripted actions run before it presses a default button. A chosen file is recorded as it
 * stood at that moment, and WrittenFiles compares that record with the disk, so it is asked after
 * the command has run.
 */
#include "CommandUser.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "Controls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace TH {

namespace fs = std::filesystem;

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

namespace {

// The add-in's corrections begin so; each takes back the warnings whose texts
// begin as listed (what the tester has since said no longer holds).
constexpr const char* kCorrection = "Nachtrag: ";
struct TakesBack {
  const char* correction;
  std::vector<const char*> warnings;
};
// Both columns are compared as prefixes of the shown UTF-8 text. A changed wording in the add-in
// has to be changed here too, or the warning goes on counting as a problem.
const TakesBack kTakesBack[] = {
    {"Nachtrag: Das Prüfgerät meldet die Prüfdose inzwischen als abgeschaltet.",
     {"Die Prüfdose konnte nicht abgeschaltet werden!",
      "Es konnte nicht bestätigt werden, dass die Prüfdose abgeschaltet ist!"}},
    {"Nachtrag: Das Prüfgerät hat die Messung inzwischen gestoppt.",
     {"Die Messung kann auf dem Prüfgerät noch laufen!"}},
    {"Nachtrag: Das Prüfgerät hat die verbliebenen Messungen inzwischen gelöscht.",
     {"Das Prüfgerät hat das Löschen der Messung abgelehnt;",
      "Im Prüfgerät können noch angelegte Messungen verblieben sein,"}},
    {"Nachtrag: Das Prüfgerät wurde inzwischen aus dem Fernsteuermodus entlassen.",
     {"Das Prüfgerät wurde nicht aus dem Fernsteuermodus entlassen"}},
};

}  // namespace

bool CommandUser::TakenBack(std::size_t i) const {
  if (i >= problems.size()) return false;
  const std::string& problem = problems[i];
  for (const auto& [before, text] : corrections) {
    // The number stored with a correction is the count of problems shown before it, so problem i
    // came earlier only if that number is above i. For i = 2, a correction stored with 2 is
    // skipped and one stored with 3 counts.
    if (before <= static_cast<int>(i)) continue;
    for (const TakesBack& t : kTakesBack)
      if (text.starts_with(t.correction))
        for (const char* w : t.warnings)
          if (problem.starts_with(w)) return true;
  }
  return false;
}

std::string CommandUser::LastProblem(std::size_t from) const {
  // i stays one past the index it looks at, so the unsigned counter cannot run below zero, and a
  // `from` at or past the end gives the empty string.
  for (std::size_t i = problems.size(); i > from; --i)
    if (!TakenBack(i - 1)) return problems[i - 1];
  return std::string();
}

void CommandUser::NoteProblem(const std::string& text) {
  // Grows together with problems, because TakenBack compares this count with indexes into that
  // list.
  ++problemsShown;
  problems.push_back(text);
}

int CommandUser::MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) {
  // The icon is a field of several bits, so the whole field is compared: in Win32 the warning icon
  // 0x30 contains the bit of the error icon 0x10.
  const unsigned icon = flags & 0xF0;
  if (icon == Platform::MB_ICONERROR || icon == Platform::MB_ICONWARNING) NoteProblem(text.ToUtf8());
  if (icon == Platform::MB_ICONWARNING) warnings.push_back(text.ToUtf8());
  return inner_.MessageBox(text, caption, flags);
}

int CommandUser::MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                            Platform::TMsgDlgButtons buttons) {
  if (type == Platform::mtError || type == Platform::mtWarning) NoteProblem(text.ToUtf8());
  if (type == Platform::mtWarning) warnings.push_back(text.ToUtf8());
  // A correction comes as plain information. It adds no problem itself and keeps the count reached
  // so far as its place in the order.
  if (type == Platform::mtInformation && text.ToUtf8().starts_with(kCorrection))
    corrections.emplace_back(problemsShown, text.ToUtf8());
  return inner_.MessageDlg(text, type, buttons);
}

bool CommandUser::FileDialog(Platform::FileDialogRequest& request) {
  bool chosen = false;
  // The command's file serves one dialog only and is then cleared, which is also what FileAnswered
  // reads. Once the user is stopping, the inner user decides instead.
  if (!file_.empty() && !inner_.Stopping()) {
    request.fileName = UnicodeString::FromUtf8(file_);
    std::fprintf(stderr, "[file dialog] %s -> %s\n", Printable(request.title.ToUtf8()).c_str(),
                 Printable(file_).c_str());
    file_.clear();
    chosen = true;
  } else {
    chosen = inner_.FileDialog(request);
  }
  // The state has to be taken before returning, since the add-in may write the file as soon as it
  // has the name.
  if (chosen) WatchFile(request.fileName.ToUtf8());
  return chosen;
}

int CommandUser::ShowModal(Forms::TForm& form) {
  const std::string name = form.Name().ToUtf8();
  modalForms.push_back(name);
  // try_emplace keeps the count of the first showing; a later form of the same name does not
  // overwrite it.
  problemsBefore.try_emplace(name, problemsShown);
  if (auto* box = dynamic_cast<Stdctrls::TMemo*>(form.FindComponent(u"fRichEdit"));
      box && name == "DLG_MsgTest") {
    resultShown = true;
    resultText = box->Lines().Text().ToUtf8();
    resultSuccess = box->Lines().Count() > 0 && box->Lines().Strings(0) == u"Information:";
    for (int i = box->Lines().Count() - 1; i >= 0 && resultMessage.empty(); --i)
      resultMessage = box->Lines().Strings(i).Trim().ToUtf8();
  }
  // The answers file's actions for the form come first; a user who was
  // stopped presses nothing.
  inner_.ProcessMessages();
  if (form.ModalResult() == 0 && !inner_.Stopping()) {
    if (beforeDefault) beforeDefault(form);
    // Looked up after beforeDefault has run, which may change the form. A hidden or disabled
    // button is not pressed, and the form then goes to the inner user still open.
    Controls::TControl* button = pressDefault ? form.DefaultControl() : nullptr;
    if (button && button->Enabled() && button->Visible()) button->Click();
  }
  return inner_.ShowModal(form);
}

bool CommandUser::Showed(const std::string& formName) const {
  for (const std::string& f : modalForms)
    if (f == formName) return true;
  return false;
}

CommandUser::FileState CommandUser::StateOf(const fs::path& path) {
  FileState s;
  struct stat st {};
  // A path that cannot be queried counts as not existing, with all other fields at their defaults.
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.seconds = st.st_mtim.tv_sec;
  s.nanoseconds = st.st_mtim.tv_nsec;
  s.size = static_cast<std::uintmax_t>(st.st_size);
  s.inode = static_cast<std::uintmax_t>(st.st_ino);
  return s;
}

void CommandUser::WatchFile(const fs::path& path) {
  // Absolute, so that a later change of the working directory does not matter. A path chosen twice
  // keeps its first state, so a write between the two choices still shows.
  const fs::path full = fs::absolute(path);
  // The add-in writes the export under the chosen name with ".qtr" added.
  for (const fs::path& p : {full, fs::path(full.string() + ".qtr")})
    if (!watched_.count(p.string())) watched_[p.string()] = StateOf(p);
}

std::vector<std::string> CommandUser::WrittenFiles() const {
  std::vector<std::string> written;
  for (const auto& [path, before] : watched_) {
    const FileState now = StateOf(path);
    // A new file differs from its recorded state by `exists` alone; one that was deleted is not
    // listed.
    if (now.exists && !(now == before)) written.push_back(path);
  }
  return written;
}

}  // namespace TH
