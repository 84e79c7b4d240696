// The staging database of the record editor: one SQLite file, reached
// through statements whose values are always bound parameters. A statement
// is its SQL text with "?" for each value and the values in order; the text
// never holds a value itself, so each text is prepared once and kept for as
// long as the file is open.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SysUtils.h"

struct sqlite3;
struct sqlite3_stmt;

namespace VARD {

// One bound value: a text or a 64-bit integer.
struct CSqlValue {
  CSqlValue(const UnicodeString& text) : Text(text) {}  // NOLINT: values read as texts
  CSqlValue(const char16_t* text) : Text(text) {}       // NOLINT
  CSqlValue(std::int64_t number) : IsInteger(true), Integer(number) {}  // NOLINT
  CSqlValue(int number) : IsInteger(true), Integer(number) {}           // NOLINT
  bool IsInteger = false;
  std::int64_t Integer = 0;
  UnicodeString Text;
  bool operator==(const CSqlValue& o) const {
    return IsInteger == o.IsInteger && (IsInteger ? Integer == o.Integer : Text == o.Text);
  }
};
using CSqlValues = std::vector<CSqlValue>;

struct CSqlStatement {
  CSqlStatement() = default;
  CSqlStatement(UnicodeString sql, CSqlValues params = {}) : Sql(std::move(sql)), Params(std::move(params)) {}  // NOLINT
  CSqlStatement(const char16_t* sql, CSqlValues params = {}) : Sql(sql), Params(std::move(params)) {}  // NOLINT
  UnicodeString Sql;
  CSqlValues Params;
  // Appends a piece of SQL text and the values of its "?".
  CSqlStatement& Add(const UnicodeString& sql, CSqlValues values = {}) {
    Sql += sql;
    Params.insert(Params.end(), values.begin(), values.end());
    return *this;
  }
  bool IsSelect() const;
};

// The rows of a query: field names and each row's values as texts (NULL
// reads as an empty text).
struct CRecordRows {
  std::vector<UnicodeString> Fields;
  std::vector<std::vector<UnicodeString>> Rows;
  // The index of the field; -1 when there is none.
  int FieldIndex(const UnicodeString& name) const;
  // The row's value of the field; raises an exception for an unknown field.
  const UnicodeString& Value(std::size_t row, const UnicodeString& field) const;
};

class CStagingDatabase {
 public:
  CStagingDatabase() = default;
  ~CStagingDatabase();
  CStagingDatabase(const CStagingDatabase&) = delete;
  CStagingDatabase& operator=(const CStagingDatabase&) = delete;

  // Opens the existing file (closing an open one first); false when it
  // cannot be opened, and OpenError() says why.
  bool Open(const UnicodeString& path);
  const UnicodeString& OpenError() const { return openError_; }
  void Close();
  bool Connected() const { return db_ != nullptr; }

  // Runs a statement that returns no rows. An error of SQLite raises an
  // exception with SQLite's message.
  void Execute(const CSqlStatement& statement);
  // Runs a query and returns all its rows.
  CRecordRows Query(const CSqlStatement& statement);
  // The number of rows the last Execute changed.
  int Changes() const;
  // Statements prepared since the file was opened.
  int Prepares() const { return prepares_; }

  // One transaction around many statements; nested calls only count.
  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const { return transactionDepth_ > 0; }

  // Called with every statement before it runs (logs, tests).
  std::function<void(const CSqlStatement&)> OnStatement;
  // Called before a statement that may change the file runs.
  std::function<void()> BeforeChange;

 private:
  struct Kept {
    sqlite3_stmt* st = nullptr;
    bool busy = false;
    std::vector<std::string> texts;  // the texts bound to its run
    // The value each text was made of, held: its bindings stay from run to
    // run, and a value of the same text (by address) is not bound again.
    std::vector<UnicodeString> values;
    std::vector<bool> boundAsText;
  };
  struct Bound;
  // The statement's kept statement with its values bound.
  void Prepare(const CSqlStatement& statement, Bound& bound);
  [[noreturn]] void Raise(const UnicodeString& sql);

  sqlite3* db_ = nullptr;
  UnicodeString openError_;
  std::map<UnicodeString, Kept> kept_;
  // The statement run last: a fill or a match runs one text many times over.
  std::map<UnicodeString, Kept>::iterator last_ = kept_.end();
  int prepares_ = 0;
  int transactionDepth_ = 0;
};

// Keeps a transaction open for its lifetime; rolled back unless committed.
class CStagingTransaction {
 public:
  explicit CStagingTransaction(CStagingDatabase& db) : db_(db) { db_.Begin(); }
  ~CStagingTransaction() {
    if (!done_) {
      try {
        db_.Rollback();
      } catch (...) {
      }
    }
  }
  CStagingTransaction(const CStagingTransaction&) = delete;
  CStagingTransaction& operator=(const CStagingTransaction&) = delete;
  void Commit() {
    done_ = true;
    db_.Commit();
  }

 private:
  CStagingDatabase& db_;
  bool done_ = false;
};

}  // namespace VARD
