#include "CommandLine.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "FileQueries.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "MenuCommands.h"
#include "Profile.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "TesterHost.h"

namespace TH {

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

// Whether two setting keys are one: they compare without regard to case, as
// the profile functions do.
bool SameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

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
      // One value for each setting (keys compare without regard to case, as
      // the settings file's do): a second is refused, not taken.
      const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
      for (const auto& [before, first] : o.sets)
        if (SameKey(before, key))
          throw std::invalid_argument(GivenTwice("--set \"" + Printable(key) + "\"", first, value));
      o.sets.emplace_back(key, value);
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
  if (Platform::PathExists(root.string()) && !Platform::IsFolder(root.string()))
    throw std::runtime_error(named + ": not a folder");
  // The first missing folder of the path: removed again when the
  // installation fails.
  fs::path made;
  for (fs::path p = root; !p.empty() && !Platform::PathExists(p.string()) && p != p.parent_path(); p = p.parent_path())
    made = p;
  try {
    if (!Platform::MakeFolders(root.string())) throw std::runtime_error(std::strerror(errno));
    if (::access(root.c_str(), W_OK | X_OK) != 0) throw std::runtime_error("the folder is not writable");
    for (const char* part : {"Bin", "ProgramData", "ProgramData/Product", "ProgramData/IDS", "User"}) {
      const std::string p = (root / part).string();
      if (Platform::PathExists(p) && !Platform::IsFolder(p))
        throw std::runtime_error(std::string(part) + " is not a folder");
      if (Platform::PathExists(p) && ::access(p.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error(std::string(part) + " is not writable");
    }
    for (const char* file : {"ProgramData/Product/Application.ini", "Bin/ZQ"})
      if (Platform::IsFolder((root / file).string())) throw std::runtime_error(std::string(file) + " is a folder");
    auto box = std::make_unique<Sandbox>(root.string());
    box->keep = true;
    return box;
  } catch (const std::exception& e) {
    std::error_code ec;
    if (!made.empty()) fs::remove_all(made, ec);
    throw std::runtime_error(named + ": " + e.what());
  }
}

std::vector<std::string> MissingAddInFiles(const std::string& addin) {
  const std::filesystem::path data = std::filesystem::path(addin).parent_path() / "Data";
  std::vector<std::string> missing;
  std::istringstream names(VARD_ADDIN_DATA_FILES);
  for (std::string name; std::getline(names, name, ',');)
    if (!Platform::IsRegularFile((data / name).string())) missing.push_back(name);
  return missing;
}

void RequireFileToRead(const std::string& file, const std::string& named) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw std::runtime_error(named + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw std::runtime_error(named + ": a folder, not a file");
  // A device or a pipe may never end.
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(named + ": not a regular file");
}

// --- settings -----------------------------------------------------------------------

void ApplySetting(const std::string& iniPath, const std::string& key, const std::string& value) {
  std::ifstream in(iniPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the add-in's settings " + iniPath);
  std::ostringstream all;
  all << in.rdbuf();
  in.close();
  std::string text = all.str();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && line[0] != '[' && line[0] != ';' &&
        SameKey(Trim(line.substr(0, eq)), key)) {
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
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(options.db, ec).parent_path();
    if (Platform::PathExists(options.db) && ::access(options.db.c_str(), W_OK) != 0)
      throw std::runtime_error(named + ": " + std::strerror(errno));
    if (Platform::IsFolder(folder.string()) && ::access(folder.c_str(), W_OK | X_OK) != 0)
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
      if (!Platform::PathExists(StagingPath())) return;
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
  std::fprintf(stderr, "vard-host: %s\n", Printable(what).c_str());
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
