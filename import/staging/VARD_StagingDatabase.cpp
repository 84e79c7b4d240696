#include "VARD_StagingDatabase.h"

#include <sqlite3.h>

#include <string>

namespace VARD {

namespace {
std::string Utf8(const UnicodeString& s) { return s.ToUtf8(); }
}  // namespace

bool CSqlStatement::IsSelect() const {
  return Sql.TrimLeft().UpperCase().Pos(u"SELECT") == 1;
}

int CRecordRows::FieldIndex(const UnicodeString& name) const {
  for (std::size_t i = 0; i < Fields.size(); ++i)
    if (Fields[i].UpperCase() == name.UpperCase()) return static_cast<int>(i);
  return -1;
}

const UnicodeString& CRecordRows::Value(std::size_t row, const UnicodeString& field) const {
  const int i = FieldIndex(field);
  if (i < 0) throw System::Exception(u"Feld '" + field + u"' nicht gefunden");
  return Rows.at(row).at(static_cast<std::size_t>(i));
}

struct CStagingDatabase::Prepared {
  sqlite3_stmt* st = nullptr;
  Prepared() = default;
  Prepared(Prepared&& o) noexcept : st(o.st) { o.st = nullptr; }
  Prepared(const Prepared&) = delete;
  ~Prepared() { sqlite3_finalize(st); }
};

CStagingDatabase::~CStagingDatabase() { Close(); }

bool CStagingDatabase::Open(const UnicodeString& path) {
  Close();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(Utf8(path).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  return true;
}

void CStagingDatabase::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  transactionDepth_ = 0;
}

void CStagingDatabase::Raise(const UnicodeString& sql) {
  const UnicodeString message =
      db_ ? UnicodeString::FromUtf8(sqlite3_errmsg(db_)) : UnicodeString(u"keine Verbindung");
  throw System::Exception(u"SQLite: " + message + u"\n" + sql);
}

CStagingDatabase::Prepared CStagingDatabase::Prepare(const CSqlStatement& statement) {
  if (OnStatement) OnStatement(statement);
  if (!db_) Raise(statement.Sql);
  Prepared p;
  const std::string sql = Utf8(statement.Sql);
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &p.st, nullptr) != SQLITE_OK)
    Raise(statement.Sql);
  if (sqlite3_bind_parameter_count(p.st) != static_cast<int>(statement.Params.size()))
    throw System::Exception(u"SQLite: die Zahl der Werte passt nicht zur Anweisung\n" + statement.Sql);
  int index = 1;
  for (const CSqlValue& v : statement.Params) {
    int rc;
    if (v.IsInteger) {
      rc = sqlite3_bind_int64(p.st, index, v.Integer);
    } else {
      const std::string text = Utf8(v.Text);
      rc = sqlite3_bind_text(p.st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Raise(statement.Sql);
    ++index;
  }
  return p;
}

void CStagingDatabase::Execute(const CSqlStatement& statement) {
  Prepared p = Prepare(statement);
  int rc;
  while ((rc = sqlite3_step(p.st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Raise(statement.Sql);
}

CRecordRows CStagingDatabase::Query(const CSqlStatement& statement) {
  Prepared p = Prepare(statement);
  CRecordRows rows;
  const int n = sqlite3_column_count(p.st);
  for (int i = 0; i < n; ++i) rows.Fields.push_back(UnicodeString::FromUtf8(sqlite3_column_name(p.st, i)));
  int rc;
  while ((rc = sqlite3_step(p.st)) == SQLITE_ROW) {
    std::vector<UnicodeString> row;
    row.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const unsigned char* t = sqlite3_column_text(p.st, i);
      row.push_back(t ? UnicodeString::FromUtf8(reinterpret_cast<const char*>(t)) : UnicodeString());
    }
    rows.Rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) Raise(statement.Sql);
  return rows;
}

int CStagingDatabase::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }

void CStagingDatabase::Begin() {
  if (transactionDepth_++ == 0) Execute({u"BEGIN"});
}

void CStagingDatabase::Commit() {
  if (transactionDepth_ == 0) return;
  if (--transactionDepth_ == 0) Execute({u"COMMIT"});
}

void CStagingDatabase::Rollback() {
  if (transactionDepth_ == 0) return;
  transactionDepth_ = 0;
  Execute({u"ROLLBACK"});
}

}  // namespace VARD
