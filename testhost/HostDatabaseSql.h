// What the test host's database files share inside: quoting, the field
// types' storage classes, statements kept or prepared for one use, the key
// values the add-in hands over, and the pieces of SQL built from a class.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "HostDatabase.h"

namespace TH::sql {

using I32 = std::int32_t;

inline std::string Quote(const std::string& name) { return "\"" + name + "\""; }

inline bool IsText(TH::FieldType t) { return t == FieldType::WString || t == FieldType::WMemo; }
inline bool IsWhole(TH::FieldType t) {
  return t == FieldType::Integer || t == FieldType::Int64 || t == FieldType::Boolean;
}
inline bool IsReal(TH::FieldType t) { return t == FieldType::Float || t == FieldType::DateTime; }
inline bool IsBytes(TH::FieldType t) { return t == FieldType::AMemo || t == FieldType::Blob; }

// A statement for one use: the database's kept statement of the text
// (reset and cleared when the scope ends), or, when that is in use by an
// outer call or when none is kept, one prepared for the scope alone.
class Stmt {
 public:
  Stmt(HostDatabase& hdb, HostDatabase::CachedStmt& kept) : db_(hdb.Handle()) {
    if (kept.busy) {
      Prepare(sqlite3_sql(kept.st));
      return;
    }
    cached_ = &kept;
    cached_->busy = true;
    st_ = kept.st;
  }
  Stmt(HostDatabase& hdb, HostDatabase::StatementText& text) : Stmt(hdb, hdb.Statement(text)) {}
  Stmt(HostDatabase& hdb, const std::string& sql) : Stmt(hdb, hdb.Statement(sql)) {}
  Stmt(sqlite3* db, const std::string& sql) : db_(db) { Prepare(sql); }
  ~Stmt() {
    if (!cached_) {
      sqlite3_finalize(st_);
      return;
    }
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    cached_->busy = false;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  sqlite3_stmt* get() const { return st_; }
  // SQLITE_ROW or SQLITE_DONE; an error raises an exception with its text.
  int Step() {
    const int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      throw System::Exception(UnicodeString::FromUtf8(sqlite3_errmsg(db_)));
    return rc;
  }

 private:
  void Prepare(const std::string& sql) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
      throw System::Exception(UnicodeString::FromUtf8(std::string("SQL: ") + sqlite3_errmsg(db_)));
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  HostDatabase::CachedStmt* cached_ = nullptr;
};

// Binds one key value as the add-in handed it over in place.
inline void BindKey(sqlite3_stmt* st, int index, const void* value) {
  const AW::CKeyValueView v(value);
  switch (v.Type()) {
    case AW::CKeyValueView::vtBool: sqlite3_bind_int64(st, index, v.AsBool() ? 1 : 0); break;
    case AW::CKeyValueView::vtInt: sqlite3_bind_int64(st, index, v.AsInt()); break;
    case AW::CKeyValueView::vtInt64: sqlite3_bind_int64(st, index, v.AsInt64()); break;
    case AW::CKeyValueView::vtDouble:
    case AW::CKeyValueView::vtDateTime: sqlite3_bind_double(st, index, v.AsDouble()); break;
    case AW::CKeyValueView::vtAString: {
      const char* t = v.AText();
      const std::string utf8 = UnicodeString(AnsiString(t ? t : "")).ToUtf8();
      sqlite3_bind_text(st, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      break;
    }
    case AW::CKeyValueView::vtWString: {
      const char16_t* t = v.WText();
      const std::string utf8 = UnicodeString(t ? t : u"").ToUtf8();
      sqlite3_bind_text(st, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      break;
    }
    default: sqlite3_bind_null(st, index); break;
  }
}

// Binds the key values the add-in handed over in a row, from parameter 1 on.
inline void BindKeys(sqlite3_stmt* st, I32 count, const void* values) {
  for (I32 i = 0; i < count; ++i)
    BindKey(st, i + 1, static_cast<const unsigned char*>(values) + i * AW::CKeyValueView::kSize);
}

inline std::string KeyColumn(const ClassSpec& c) {
  return c.idField >= 0 ? Quote(c.fields[static_cast<std::size_t>(c.idField)].name) : "\"_rid\"";
}

// " WHERE <field> IS ? AND ..." over the key fields; empty without any.
inline std::string KeyFilter(const HostDatabase& db, const ClassSpec& c, I32 count, const I32* fieldNos) {
  std::string sql;
  for (I32 i = 0; i < count; ++i)
    sql += (i ? " AND " : " WHERE ") + db.ColumnOf(c, fieldNos[i]) + " IS ?";
  return sql;
}

inline std::string SelectList(const ClassSpec& c) {
  std::string s = KeyColumn(c);
  for (const FieldSpec& f : c.fields) s += ", " + Quote(f.name);
  return s;
}

}  // namespace TH::sql
