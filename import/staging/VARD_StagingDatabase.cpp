#include "VARD_StagingDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace VARD {

namespace {
std::string Utf8(const UnicodeString& s) { return s.ToUtf8(); }

// The text as UTF-8 into `to`, whose room is kept from one use to the next.
void AssignUtf8(std::string& to, const UnicodeString& text) {
  const std::u16string_view v = text.view();
  if (std::all_of(v.begin(), v.end(), [](char16_t c) { return c < 0x80; })) {
    to.resize(v.size());
    std::transform(v.begin(), v.end(), to.begin(), [](char16_t c) { return static_cast<char>(c); });
  } else {
    to = System::Utf16ToUtf8(v);
  }
}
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

// One run of a statement: its kept statement (or, when that one is running
// already, one prepared for this run alone) and the texts bound to it, which
// live until the run ends; the kept statement is then reset for the next.
// The texts of a kept statement are kept with it, for their room.
struct CStagingDatabase::Bound {
  sqlite3_stmt* st = nullptr;
  Kept* kept = nullptr;
  std::vector<std::string> ownTexts;
  std::vector<std::string>& Texts() { return kept ? kept->texts : ownTexts; }
  Bound() = default;
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  ~Bound() {
    if (!kept) {
      sqlite3_finalize(st);
      return;
    }
    sqlite3_reset(st);
    kept->busy = false;
  }
};

CStagingDatabase::~CStagingDatabase() { Close(); }

bool CStagingDatabase::Open(const UnicodeString& path) {
  Close();
  openError_ = UnicodeString();
  sqlite3* db = nullptr;
  // One thread (the host's GUI thread) uses the connection: no mutex.
  if (sqlite3_open_v2(Utf8(path).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // The system's reason where the file system refused ("Value too large
    // for defined data type"), else SQLite's.
    const int error = db ? sqlite3_system_errno(db) : 0;
    openError_ = UnicodeString::FromUtf8(!db ? "out of memory" : error != 0 ? std::strerror(error) : sqlite3_errmsg(db));
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  prepares_ = 0;
  return true;
}

void CStagingDatabase::Close() {
  for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.st);
  kept_.clear();
  last_ = kept_.end();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  transactionDepth_ = 0;
}

void CStagingDatabase::Raise(const UnicodeString& sql) {
  const UnicodeString message =
      db_ ? UnicodeString::FromUtf8(sqlite3_errmsg(db_)) : UnicodeString(u"keine Verbindung");
  throw System::Exception(u"SQLite: " + message + u"\n" + sql);
}

void CStagingDatabase::Prepare(const CSqlStatement& statement, Bound& bound) {
  if (OnStatement) OnStatement(statement);
  if (!db_) Raise(statement.Sql);
  auto prepare = [&](sqlite3_stmt** st) {
    const std::string sql = Utf8(statement.Sql);
    ++prepares_;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(*st);
      *st = nullptr;
      Raise(statement.Sql);
    }
  };
  auto known = last_ != kept_.end() && (last_->first.data() == statement.Sql.data() || last_->first == statement.Sql)
                   ? last_
                   : kept_.find(statement.Sql);
  if (known == kept_.end()) {
    Kept kept;
    prepare(&kept.st);
    known = kept_.emplace(statement.Sql, kept).first;
  }
  last_ = known;
  if (known->second.busy) {
    prepare(&bound.st);
  } else {
    bound.kept = &known->second;
    bound.kept->busy = true;
    bound.st = known->second.st;
  }
  if (sqlite3_bind_parameter_count(bound.st) != static_cast<int>(statement.Params.size()))
    throw System::Exception(u"SQLite: die Zahl der Werte passt nicht zur Anweisung\n" + statement.Sql);
  // A place for every value first: the bound texts stay where they are.
  const std::size_t count = statement.Params.size();
  std::vector<std::string>& texts = bound.Texts();
  if (texts.size() < count) texts.resize(count);
  Kept* const kept = bound.kept;
  if (kept && kept->values.size() != count) {
    kept->values.assign(count, UnicodeString());
    kept->boundAsText.assign(count, false);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const CSqlValue& v = statement.Params[i];
    const int index = static_cast<int>(i) + 1;
    int rc;
    if (v.IsInteger) {
      rc = sqlite3_bind_int64(bound.st, index, v.Integer);
      if (kept) kept->boundAsText[i] = false;
    } else if (kept && kept->boundAsText[i] && kept->values[i].data() == v.Text.data()) {
      continue;  // bound to this text already
    } else {
      std::string& text = texts[i];
      AssignUtf8(text, v.Text);
      rc = sqlite3_bind_text(bound.st, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      if (kept) {
        kept->values[i] = v.Text;
        kept->boundAsText[i] = rc == SQLITE_OK;
      }
    }
    if (rc != SQLITE_OK) Raise(statement.Sql);
  }
}

void CStagingDatabase::Execute(const CSqlStatement& statement) {
  Bound p;
  Prepare(statement, p);
  if (BeforeChange && !sqlite3_stmt_readonly(p.st)) BeforeChange();
  int rc;
  while ((rc = sqlite3_step(p.st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Raise(statement.Sql);
}

CRecordRows CStagingDatabase::Query(const CSqlStatement& statement) {
  Bound p;
  Prepare(statement, p);
  CRecordRows rows;
  const int n = sqlite3_column_count(p.st);
  for (int i = 0; i < n; ++i) rows.Fields.push_back(UnicodeString::FromUtf8(sqlite3_column_name(p.st, i)));
  // The texts of each column met lately, by their hash: a value that
  // repeats in a column (most do: the rows of one device, its customer, its
  // type) is one text for all its rows.
  struct CKept {
    std::string utf8;
    UnicodeString text;
  };
  constexpr std::size_t kKept = 64;
  std::vector<CKept> kept(static_cast<std::size_t>(n) * kKept);
  int rc;
  while ((rc = sqlite3_step(p.st)) == SQLITE_ROW) {
    std::vector<UnicodeString> row;
    row.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(p.st, i));
      const std::string_view utf8(t ? t : "", t ? static_cast<std::size_t>(sqlite3_column_bytes(p.st, i)) : 0);
      if (utf8.empty()) {
        row.emplace_back();
        continue;
      }
      std::size_t hash = 0;
      for (char c : utf8) hash = hash * 31 + static_cast<unsigned char>(c);
      CKept& k = kept[static_cast<std::size_t>(i) * kKept + hash % kKept];
      if (k.utf8 != utf8) {
        k.utf8.assign(utf8);
        k.text = UnicodeString::FromUtf8(utf8);
      }
      row.push_back(k.text);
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
