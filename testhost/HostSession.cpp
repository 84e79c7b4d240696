/*
 * Carries a host command from its arguments to its exit status: it parses the options, prepares
 * the installation folder, writes the add-in's settings and runs one menu command with a scripted
 * user at the dialogs. The order in RunImportCommand matters: answers, database, picks and
 * settings are all in place before the add-in is initialised. The answers are shared state, queues
 * that the dialogs empty from the front as they come up. Wrong arguments throw UsageError and the
 * other failures found here a runtime_error, while an import that ran and failed is told by the
 * status.
 */
#include "HostSession.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "MenuCommands.h"
#include "Profile.h"
#include "Sandbox.h"
#include "StdCtrls.h"
#include "TestHost.h"
#include "UiDriver.h"

namespace TH {

namespace fs = std::filesystem;

namespace {

std::string Utf8(const UnicodeString& s) { return s.ToUtf8(); }

// The value of an option that takes one: the next argument.
std::string OptionValue(int argc, char** argv, int& i) {
  // Leaves the index on the value, so the caller's loop steps past it. The next argument is taken
  // whatever it looks like: after "--db --set" the file name is "--set".
  const std::string name = argv[i];
  if (i + 1 >= argc) throw UsageError(name + ": the value is missing");
  return argv[++i];
}

// --- the answers file -----------------------------------------------------------------

struct Answers {
  // Each kind of question has its own queue, so order counts only among answers of the same kind;
  // an empty queue means the default answer.
  std::deque<int> boxes;
  std::map<std::string, std::deque<bool>> forms;  // form name: OK (true) or Cancel
  std::deque<std::string> customers, employees;   // "-": nothing picked
  std::deque<std::string> files;                  // "-": cancelled
};

// Expects lower case. 0 means an unknown word, which is unambiguous because the button ids start
// at 1.
int BoxAnswer(const std::string& word) {
  static const std::map<std::string, int> names = {
      {"ok", Platform::IDOK},       {"cancel", Platform::IDCANCEL}, {"abort", Platform::IDABORT},
      {"retry", Platform::IDRETRY}, {"ignore", Platform::IDIGNORE}, {"yes", Platform::IDYES},
      {"no", Platform::IDNO}};
  const auto it = names.find(word);
  return it == names.end() ? 0 : it->second;
}

const char* AnswerName(int answer) {
  switch (answer) {
    case Platform::IDOK: return "OK";
    case Platform::IDCANCEL: return "Abbrechen";
    case Platform::IDABORT: return "Abbrechen (Abort)";
    case Platform::IDRETRY: return "Wiederholen";
    case Platform::IDIGNORE: return "Ignorieren";
    case Platform::IDYES: return "Ja";
    case Platform::IDNO: return "Nein";
    default: return "?";
  }
}

// Without a path all the queues stay empty and the defaults answer everything. The first bad line
// throws with its number; blank and comment lines are counted too, so the number matches the file.
Answers ReadAnswers(const std::string& path) {
  Answers a;
  if (path.empty()) return a;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("--answers " + path + ": cannot read the file");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Matters for file lines, whose remainder is kept as it stands: the carriage return of a
    // Windows line end would become part of the path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    auto fail = [&](const std::string& what) {
      throw std::runtime_error("--answers " + path + " line " + std::to_string(number) + ": " + what);
    };
    std::string value;
    words >> value;
    std::string rest;
    // Keeps the blanks, the leading one included: "file my data.xml" gives the value "my" and the
    // rest " data.xml", which joined again are the path.
    std::getline(words, rest);
    if (kind == "box") {
      const int answer = BoxAnswer(value);
      if (!answer) fail("a box answer is ok, cancel, yes, no, abort, retry or ignore, not '" + value + "'");
      a.boxes.push_back(answer);
    } else if (kind == "form") {
      // Only the first word after the form's name counts; it is read from the rest because value
      // already holds the name.
      std::string result;
      std::istringstream(rest) >> result;
      if (value.empty() || (result != "ok" && result != "cancel")) fail("write 'form NAME ok' or 'form NAME cancel'");
      a.forms[value].push_back(result == "ok");
    } else if (kind == "customer" || kind == "employee" || kind == "file") {
      if (value.empty()) fail("'" + kind + "' needs a value ('-' for none)");
      if (kind == "file") {
        // A path may hold blanks.
        a.files.push_back(value + rest);
      } else {
        (kind == "customer" ? a.customers : a.employees).push_back(value);
      }
    } else {
      fail("unknown answer kind '" + kind + "' (box, form, customer, employee, file)");
    }
  }
  return a;
}

// The id of the row whose text column holds the value; nullopt when none.
std::optional<std::int64_t> FindId(HostDatabase& db, const char* table, const char* idColumn,
                                   const char* column, const std::string& value) {
  // Table and column names cannot be bound as parameters, so they are pasted in and must be
  // constants of the program; the value, which comes from the user's file, is bound.
  const std::string sql = std::string("SELECT \"") + idColumn + "\" FROM \"" + table + "\" WHERE \"" +
                          column + "\" = ?1 LIMIT 1";
  sqlite3_stmt* st = nullptr;
  std::optional<std::int64_t> id;
  if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
  }
  // Also reached when the statement could not be prepared; finalizing a null statement does
  // nothing. Such a failure gives nullopt, the same as no match.
  sqlite3_finalize(st);
  return id;
}

// --- the terminal user ----------------------------------------------------------------

// Answers every question of the add-in from the answers file, else by the
// unattended defaults, and shows each one on stderr with its text.
class TerminalUi : public Platform::IUiDriver {
 public:
  // Keeps a reference and takes answers out of the caller's object, which must outlive this one.
  explicit TerminalUi(Answers& answers) : answers_(answers) {}

  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override {
    const int answer = NextBox(Platform::FirstButton(flags));
    Show("box", Utf8(caption) + ": " + Utf8(text), answer);
    return answer;
  }
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                 Platform::TMsgDlgButtons buttons) override {
    // The fallback is the first of the buttons the box offers.
    const int answer = NextBox(Platform::FirstMsgDlgButton(buttons));
    // Indexed by the dialog type, so the words must keep the order of the enumeration: warning,
    // error, information, confirmation, custom.
    static const char* const kinds[] = {"Warnung", "Fehler", "Information", "Frage", "Meldung"};
    Show("box", std::string(kinds[type]) + ": " + Utf8(text), answer);
    // The latest error or warning is kept as the reason to print when the import fails.
    if (type == Platform::mtError || type == Platform::mtWarning) lastProblem = Utf8(text);
    return answer;
  }
  bool FileDialog(Platform::FileDialogRequest& request) override {
    // With no file queued the dialog counts as cancelled, since there is no sensible default path.
    std::string file = "-";
    if (!answers_.files.empty()) {
      file = answers_.files.front();
      answers_.files.pop_front();
    }
    std::fprintf(stderr, "[file dialog] %s -> %s\n", Utf8(request.title).c_str(),
                 file == "-" ? "Abbrechen" : file.c_str());
    if (file == "-") return false;
    request.fileName = UnicodeString::FromUtf8(file);
    return true;
  }
  // No window waits for input: the form is logged, its default actions are carried out at once and
  // the result is read back. A form without a queued answer is confirmed.
  int ShowModal(Forms::TForm& form) override {
    const std::string name = Utf8(form.Name());
    bool ok = true;
    auto queued = answers_.forms.find(name);
    if (queued != answers_.forms.end() && !queued->second.empty()) {
      ok = queued->second.front();
      queued->second.pop_front();
    }
    std::fprintf(stderr, "[form] %s \"%s\"\n", name.c_str(), Utf8(form.Caption()).c_str());
    if (auto* box = dynamic_cast<Stdctrls::TMemo*>(form.FindComponent(u"fRichEdit"));
        box && name == "DLG_MsgTest") {
      // The outcome of the import is read from this form's text, whatever the answer to the form
      // is. It counts as a success only if the first line is exactly "Information:".
      resultShown = true;
      resultText = Utf8(box->Lines().Text());
      success = box->Lines().Count() > 0 && box->Lines().Strings(0) == u"Information:";
    }
    if (ok) DefaultActions(form);
    int result = form.ModalResult();
    // A result of 0 means that nothing closed the form, for instance because its default button
    // was disabled. That is a cancel too, even when the answer was ok.
    if (!ok || !result) result = Controls::mrCancel;
    std::fprintf(stderr, "[form] %s -> %s\n", name.c_str(), result == Controls::mrOk ? "OK" : "Abbrechen");
    return result;
  }

  // Left for RunImportCommand, which reads them once the menu command has returned.
  bool resultShown = false;
  bool success = false;
  std::string resultText;
  std::string lastProblem;

 private:
  // A queued answer is given as it stands, without a check that the box has such a button.
  int NextBox(int fallback) {
    if (answers_.boxes.empty()) return fallback;
    const int answer = answers_.boxes.front();
    answers_.boxes.pop_front();
    return answer;
  }
  static void Show(const char* what, const std::string& text, int answer) {
    std::fprintf(stderr, "[%s] %s -> %s\n", what, text.c_str(), AnswerName(answer));
  }
  // What a user does by default: choose the file, tick all customers, and
  // press the default button when it is enabled.
  static void DefaultActions(Forms::TForm& form) {
    const std::string name = Utf8(form.Name());
    if (name == "DLG_IMPORT") {
      if (auto* open = dynamic_cast<Controls::TControl*>(form.FindComponent(u"fBtn_OpenFile")))
        open->Click();
    } else if (name == "U_DLG_Filter") {
      if (auto* all = dynamic_cast<Extctrls::TRadioGroup*>(form.FindComponent(u"fRG_Filteroptionen")))
        all->SetItemIndex(0);
    }
    // Looked at only after the form's own step, so a default button which that step enables is
    // still pressed.
    Controls::TControl* button = form.DefaultControl();
    if (button && button->Enabled() && button->Visible()) button->Click();
  }

  Answers& answers_;
};

// Resolves the picks of the answers file against the host database.
void QueuePicks(HostDatabase& db, Answers& answers, const std::string& file) {
  // Turns the numbers a user knows into record ids, in file order. An unknown number ends the run
  // here, before the add-in starts.
  for (const std::string& number : answers.customers) {
    if (number == "-") {
      // An id of 0 stands for a dialog closed without a pick; it takes its turn in the queue like
      // the others.
      db.customerSelections.push_back(0);
      continue;
    }
    const auto id = FindId(db, "CUSTOMER", "CUST_ID", "CUST_NO", number);
    if (!id) throw std::runtime_error("--answers " + file + ": the host database has no customer " + number);
    db.customerSelections.push_back(*id);
  }
  for (const std::string& number : answers.employees) {
    if (number == "-") {
      db.selections.push_back(0);
      continue;
    }
    const auto id = FindId(db, "EMPLOYEE", "K_ID", "F_EMPLOYEE_NO", number);
    if (!id) throw std::runtime_error("--answers " + file + ": the host database has no employee " + number);
    // Employees go into another queue than customers, so the two kinds of pick need no common
    // order in the file.
    db.selections.push_back(*id);
  }
}

// Which section of the settings file a key belongs to.
std::string SectionOf(const std::string& key) {
  static const std::map<std::string, std::string> sections = {
      {"Version", "STANDARD"},
      {"AddIn name", "STANDARD"},
      {"Show first use dialog", "STANDARD"},
      {"AddIn is active", "STANDARD"},
      {"Detection active", "COMMUNICATION"},
      {"Used port", "COMMUNICATION"},
      {"Use invalid ports", "COMMUNICATION"},
      {"Supported port types", "COMMUNICATION"},
      {"Used port type", "COMMUNICATION"},
      {"Logging active", "COMMUNICATION"},
      {"Detection sound on", "COMMUNICATION"},
      {"Support mode on", "COMMUNICATION"},
      {"Data file mode", "COMMUNICATION"},
      {"Last import file path", "IMPORT"}};
  const auto it = sections.find(key);
  // A key that is not in the table lands in SPECIFIC without an error. To put one elsewhere the
  // user writes SECTION/KEY.
  return it == sections.end() ? "SPECIFIC" : it->second;
}

}  // namespace

// Stops at the first argument that is not an option and hands its index back in next, or argc when
// there is none. With "--db a.db CMD" the value moves the index to 2, the loop to 3, and next is
// 3.
GlobalOptions ParseGlobalOptions(int argc, char** argv, int& next) {
  GlobalOptions o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--addin") {
      o.addin = OptionValue(argc, argv, i);
    } else if (a == "--root") {
      // Noted apart from the name, because MakeInstallation chooses by it between a folder of the
      // user's and a sandbox of its own.
      o.rootGiven = true;
      o.root = OptionValue(argc, argv, i);
      if (o.root.empty()) throw UsageError("--root: the folder name is empty");
    } else if (a == "--db") {
      o.db = OptionValue(argc, argv, i);
      if (o.db.empty()) throw UsageError("--db: the file name is empty");
    } else if (a == "--answers") {
      o.answers = OptionValue(argc, argv, i);
      if (o.answers.empty()) throw UsageError("--answers: the file name is empty");
    } else if (a == "--set") {
      const std::string s = OptionValue(argc, argv, i);
      // The first equals sign splits, so a value may hold more of them: "A=b=c" sets A to "b=c".
      // An empty value is allowed, an empty key is not.
      const std::size_t eq = s.find('=');
      if (eq == std::string::npos || eq == 0)
        throw UsageError("--set " + s + ": write KEY=VALUE (or SECTION/KEY=VALUE)");
      o.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    } else if (a.size() > 1 && a[0] == '-') {
      // A single "-" does not come here: it is too short for an option and ends the parsing as the
      // first plain argument.
      throw UsageError(a + ": unknown option");
    } else {
      break;
    }
  }
  next = i;
  return o;
}

std::unique_ptr<Sandbox> MakeInstallation(const GlobalOptions& options) {
  if (!options.rootGiven) return std::make_unique<Sandbox>();
  const fs::path root = fs::absolute(options.root);
  const std::string named = "--root " + options.root;
  std::error_code ec;
  if (fs::exists(root, ec) && !fs::is_directory(root, ec))
    throw std::runtime_error(named + ": not a folder");
  // The first folder of the path that does not exist yet: removed again
  // when the installation fails.
  fs::path made;
  // Walks up until something exists. For /data/a/b with only /data there, made ends as /data/a,
  // the topmost folder that this run will create.
  for (fs::path p = root; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    made = p;
    // The root of the file system is its own parent; without this the loop would not end if it
    // could not be found.
    if (p == p.parent_path()) break;
  }
  // Removes only what this run created. If the folder was there before, made is empty and nothing
  // is deleted.
  auto undo = [&] {
    if (!made.empty()) fs::remove_all(made, ec);
  };
  try {
    fs::create_directories(root);
    // Needed on its own because create_directories also succeeds for an existing folder that
    // cannot be written to.
    if (::access(root.c_str(), W_OK | X_OK) != 0) throw std::runtime_error("the folder is not writable");
    for (const char* part : {"ProgramData", "ProgramData/Product", "ProgramData/IDS", "User", "Bin"}) {
      const fs::path p = root / part;
      // A part that does not exist yet passes; only what is already there can be of the wrong kind
      // or closed to writing.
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
  } catch (const fs::filesystem_error& e) {
    // Caught before the general case to report just the system's message, as what() of this type
    // adds the call and the paths.
    undo();
    throw std::runtime_error(named + ": " + e.code().message());
  } catch (const std::exception& e) {
    undo();
    const std::string what = e.what();
    // Puts the option in front unless the message already starts with it, so it is not named
    // twice.
    throw std::runtime_error(what.rfind("--root", 0) == 0 ? what : named + ": " + what);
  }
}

void WriteSettings(const Sandbox& box, const GlobalOptions& options) {
  const UnicodeString file = UnicodeString::FromUtf8(box.Path("User/Ini/VARDOLIN_R8.ini"));
  std::error_code ec;
  fs::create_directories(fs::path(box.Path("User/Ini")), ec);
  for (const auto& [name, value] : options.settings) {
    // The first slash separates the section, so "IMPORT/a/b" sets the key "a/b" in IMPORT. A key
    // that holds a slash itself needs its section written out.
    const std::size_t slash = name.find('/');
    const std::string section = slash == std::string::npos ? SectionOf(name) : name.substr(0, slash);
    const std::string key = slash == std::string::npos ? name : name.substr(slash + 1);
    // Catches "/KEY" and "SECTION/", which the parser lets through because it only looks for the
    // equals sign.
    if (section.empty() || key.empty()) throw UsageError("--set " + name + "=" + value + ": empty section or key");
    if (!Platform::WriteProfileString(file, UnicodeString::FromUtf8(section),
                                      UnicodeString::FromUtf8(key), UnicodeString::FromUtf8(value)))
      throw std::runtime_error("--set " + name + ": cannot write the settings file " + Utf8(file));
  }
  Platform::FlushProfile(file);
}

int RunImportCommand(TestHost& host, const Sandbox& box, const GlobalOptions& options, int command,
                     const std::string& file) {
  // Read first, so that a mistake in the answers file is reported before a database is opened or a
  // setting is written.
  Answers answers = ReadAnswers(options.answers);
  // Menu 204 opens the file dialog first: it is answered with the file.
  if (!file.empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw std::runtime_error(file + ": no such file");
    // Goes ahead of the files from the answers file, so the first dialog gets it. The path is made
    // absolute so that it does not depend on the working directory later on.
    answers.files.push_front(fs::absolute(file).string());
  }
  std::unique_ptr<HostDatabase> db;
  try {
    // Without --db the name is SQLite's for a database in memory, which leaves no file behind.
    db = std::make_unique<HostDatabase>(host, options.db.empty() ? ":memory:" : options.db);
    DefineRecordClasses(*db);
  } catch (const System::Exception& e) {
    throw std::runtime_error("--db " + options.db + ": " + Utf8(e.Message));
  } catch (const std::exception& e) {
    throw std::runtime_error("--db " + options.db + ": " + e.what());
  }
  // Needs the record classes, whose tables it searches, and has to come before the click that uses
  // up the picks.
  QueuePicks(*db, answers, options.answers);
  // Written before LinkAndInit, so the add-in finds the settings when it starts.
  WriteSettings(box, options);

  TerminalUi ui(answers);
  // Failure until proven otherwise: it stays 1 when the command returns without having shown a
  // result.
  int status = 1;
  {
    // Dialogs go to the terminal user for this block only. The ui object is declared outside it
    // and so outlives the guard that refers to it.
    Platform::UiGuard guard(ui);
    if (!LinkAndInit(host)) throw std::runtime_error("the add-in refused the host's interface");
    const AW::TLink item = host.menus.FindCommand(command);
    if (!item) throw std::runtime_error("the add-in has no menu item " + std::to_string(command));
    host.menus.Click(item);
    if (ui.resultShown) {
      // The result goes to the standard output and the record of the dialogs to the standard
      // error, so a caller can take the result alone.
      std::printf("%s", ui.resultText.c_str());
      if (!ui.resultText.empty() && ui.resultText.back() != '\n') std::printf("\n");
      status = ui.success ? 0 : 1;
    }
  }
  if (status != 0) {
    // The add-in's own last error or warning says most. Without one, the text tells an import that
    // failed from one that never showed a result, such as after a cancelled file dialog.
    std::string reason = ui.lastProblem;
    if (reason.empty()) reason = ui.resultShown ? "the import failed" : "the import did not run";
    std::fprintf(stderr, "vard-host: import failed: %s\n", reason.c_str());
  }
  // Closes the database while the answers and the ui still exist; left to the end of the function,
  // it would go after them.
  db.reset();
  return status;
}

}  // namespace TH
