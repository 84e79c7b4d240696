// The test host's database: the connection, its kept statements, the
// injected faults and the counted calls. Tables and indexes, the objects
// handed to the add-in, transactions and saves, and the queries are in the
// files beside this one.
#include "HostDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "HostDatabaseSql.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using sql::Stmt;

namespace {
HostDatabase* g_current = nullptr;

const char* const kMethodNames[] = {
    "Save", "Delete", "GetObjectDef", "GetFieldCount", "GetFieldName", "GetTypeName", "GetVariant",
    "GetAMemo", "GetString", "GetWString", "GetBoolean", "GetInteger", "GetInt64", "GetDateTime",
    "SetAMemo", "SetWString", "SetBoolean", "SetInteger", "SetInt64", "SetFloat", "SetDateTime",
    "IsNull", "Clear", "_GetObject", "_SetObject", "GetCount", "GetItem", "AddItem",
    "CreateRecord", "LoadRecord", "GetFieldDef", "GetFieldNo", "Init", "Open1", "Open4", "Close",
    "Next", "isEof", "getCurRecord"};
static_assert(sizeof(kMethodNames) / sizeof(kMethodNames[0]) == HostDatabase::mMethodCount);
}  // namespace

HostDatabase* HostDatabase::Current() { return g_current; }

HostDatabase::HostDatabase(TestHost& host, const std::string& path)
    : host_(host), calls_(mMethodCount, 0), previous_(g_current) {
  // The host runs on one thread: the connection needs no locks of its own.
  constexpr int kOpen = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, kOpen, nullptr) != SQLITE_OK) {
    // The system's reason when the file could not be opened ("No such file
    // or directory", "Is a directory"), else SQLite's.
    const int error = db_ ? sqlite3_system_errno(db_) : 0;
    const std::string msg = !db_ ? "out of memory" : error != 0 ? std::strerror(error) : sqlite3_errmsg(db_);
    sqlite3_close(db_);
    throw System::Exception(UnicodeString::FromUtf8("cannot open host database: " + msg));
  }
  try {
    // The host owns its database file while it runs: one lock for the whole
    // session instead of taking and checking the file's lock for every read.
    Exec("PRAGMA locking_mode = EXCLUSIVE");
    Exec("CREATE TABLE IF NOT EXISTS \"_counters\" (name TEXT PRIMARY KEY, value INTEGER NOT NULL)");
  } catch (...) {
    // No destructor runs for a constructor that throws: the connection closes here.
    sqlite3_close(db_);
    throw;
  }
  g_current = this;
  InstallFunctions();
}

HostDatabase::~HostDatabase() {
  try {
    for (auto& [link, c] : cursors) CursorRelease(*c);
    ReleaseObjects();
    for (auto& [cls, def] : objectDefs_) host_.Call<void>("CRoObjectDef", "DelObject", def.second);
  } catch (...) {
  }
  for (auto& [sql, kept] : statements_) sqlite3_finalize(kept.st);
  sqlite3_close(db_);
  g_current = previous_;
}

void HostDatabase::Exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string msg = err ? err : "SQL error";
    sqlite3_free(err);
    throw System::Exception(UnicodeString::FromUtf8(msg));
  }
}

HostDatabase::CachedStmt& HostDatabase::Statement(const std::string& sql) {
  auto [it, added] = statements_.try_emplace(sql);
  CachedStmt& kept = it->second;
  if (added && sqlite3_prepare_v2(db_, sql.c_str(), -1, &kept.st, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db_);
    sqlite3_finalize(kept.st);
    statements_.erase(it);
    throw System::Exception(UnicodeString::FromUtf8("SQL: " + msg));
  }
  return kept;
}

void HostDatabase::RunCached(StatementText& statement) {
  Stmt st(*this, statement);
  st.Step();
}


void HostDatabase::FailNth(Op op, I32 classNo, int n, bool returnNull) {
  faults_.push_back({op, classNo, n, returnNull});
}

bool HostDatabase::Inject(Op op, I32 classNo, bool& returnNull) {
  if (onOperation) onOperation(op, classNo);
  for (auto it = faults_.begin(); it != faults_.end(); ++it)
    if (it->op == op && it->classNo == classNo && --it->remaining == 0) {
      returnNull = it->returnNull;
      faults_.erase(it);
      return true;
    }
  return false;
}

void HostDatabase::Count(int method) { ++calls_[static_cast<std::size_t>(method)]; }

int HostDatabase::Calls(const std::string& method) const {
  for (int i = 0; i < mMethodCount; ++i)
    if (method == kMethodNames[i]) return calls_[static_cast<std::size_t>(i)];
  return 0;
}

int HostDatabase::TotalCalls() const {
  int total = 0;
  for (int n : calls_) total += n;
  return total;
}

void HostDatabase::ResetCalls() { std::fill(calls_.begin(), calls_.end(), 0); }

void HostDatabase::Fail(const std::string& message) {
  throw System::Exception(UnicodeString::FromUtf8(message));
}

bool HostDatabase::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void HostDatabase::Refresh(const char* method, I32 number) {
  host_.LogCall("_CRoDatabase", method, number);
  bool returnNull = false;
  if (Inject(Op::Refresh, number, returnNull)) Fail(std::string(method) + " " + std::to_string(number) + " failed");
}

UnicodeString HostDatabase::NextNumber(const std::string& counter, const std::string& prefix,
                                       int width) {
  {
    Stmt up(*this, "INSERT INTO \"_counters\" (name, value) VALUES (?, 1) "
                 "ON CONFLICT(name) DO UPDATE SET value = value + 1");
    sqlite3_bind_text(up.get(), 1, counter.c_str(), -1, SQLITE_TRANSIENT);
    up.Step();
  }
  Stmt st(*this, "SELECT value FROM \"_counters\" WHERE name = ?");
  sqlite3_bind_text(st.get(), 1, counter.c_str(), -1, SQLITE_TRANSIENT);
  st.Step();
  std::string digits = std::to_string(sqlite3_column_int64(st.get(), 0));
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return UnicodeString::FromUtf8(prefix + digits);
}

}  // namespace TH
