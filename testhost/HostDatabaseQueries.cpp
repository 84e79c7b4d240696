// The test host's database: records created and loaded, cursors, the host's
// lists with their data sets, and the rows tests read.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "DataSet.h"
#include "HostDatabase.h"
#include "HostDatabaseSql.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using System::Variant;
using namespace sql;

namespace {
// --- the data set behind a host list ---------------------------------------------

class CTableDataSet;
class CTableField : public System::Data::TField {
 public:
  CTableField(CTableDataSet& ds, std::size_t column) : ds_(ds), column_(column) {}
  Variant GetValue() const override;

 private:
  CTableDataSet& ds_;
  std::size_t column_;
};

// The list's rows as the table held them when the list was opened, by key.
// A column is read when a field of it is first asked for its value, together
// with every other column found and not yet read, in one pass over the
// table; each value is kept as the table holds it and made a Variant when
// the add-in asks for it. A row gone from the table by then reads as null.
class CTableRows {
 public:
  enum class Kind : std::uint8_t { Null, Int32, Int64, Date, Real, Text };
  struct Cell {
    Kind kind = Kind::Null;
    union {
      std::int64_t whole = 0;
      double real;
      struct {
        std::size_t at, size;
      } text;
    };
  };
  CTableRows(sqlite3* db, const ClassSpec& def) : db_(db), def_(def), columns_(def.fields.size()) {
    // Room for every row at once: a growing block would be copied and touched anew.
    Stmt count(db_, "SELECT COUNT(*) FROM " + Quote(def_.name));
    if (count.Step() == SQLITE_ROW) keys_.reserve(static_cast<std::size_t>(std::max<sqlite3_int64>(
                                        sqlite3_column_int64(count.get(), 0), 0)));
    Stmt st(db_, "SELECT " + KeyColumn(def_) + " FROM " + Quote(def_.name) + " ORDER BY " + KeyColumn(def_));
    while (st.Step() == SQLITE_ROW) keys_.push_back(sqlite3_column_int64(st.get(), 0));
  }
  std::size_t size() const { return keys_.size(); }
  Variant Value(std::size_t row, std::size_t column) {
    if (columns_[column].empty()) Read(column);
    const Cell& c = columns_[column][row];
    switch (c.kind) {
      case Kind::Null: return Variant::Null();
      case Kind::Int32: return Variant(static_cast<I32>(c.whole));
      case Kind::Int64: return Variant(c.whole);
      case Kind::Date: return Variant::FromDate(c.real);
      case Kind::Real: return Variant(c.real);
      case Kind::Text: return Variant(UnicodeString::FromUtf8(std::string_view(texts_).substr(c.text.at, c.text.size)));
    }
    return Variant::Null();
  }
  // The columns found: each is read with the first asked for its value.
  std::vector<bool> found;

 private:
  // Reads the column and every other column found and not yet read.
  void Read(std::size_t column) {
    std::vector<std::size_t> read;
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (columns_[i].empty() && (i == column || (i < found.size() && found[i]))) read.push_back(i);
    std::string sql = "SELECT " + KeyColumn(def_);
    for (std::size_t i : read) sql += ", " + Quote(def_.fields[i].name);
    Stmt st(db_, sql + " FROM " + Quote(def_.name) + " ORDER BY " + KeyColumn(def_));
    for (std::size_t i : read) columns_[i].assign(keys_.size(), Cell());
    std::size_t row = 0;
    while (row < keys_.size() && st.Step() == SQLITE_ROW) {
      // Both go by key: a row made since the list was opened is passed over.
      const std::int64_t key = sqlite3_column_int64(st.get(), 0);
      while (row < keys_.size() && keys_[row] < key) ++row;
      if (row == keys_.size() || keys_[row] != key) continue;
      for (std::size_t n = 0; n < read.size(); ++n) {
        const std::size_t i = read[n];
        // Read in place: the connection has no locks of its own.
        sqlite3_value* v = sqlite3_column_value(st.get(), static_cast<int>(n) + 1);
        if (sqlite3_value_type(v) == SQLITE_NULL) continue;
        Cell& cell = columns_[i][row];
        const FieldType t = def_.fields[i].type;
        if (IsWhole(t)) {
          cell.kind = t == FieldType::Integer ? Kind::Int32 : Kind::Int64;
          cell.whole = sqlite3_value_int64(v);
        } else if (IsReal(t) || t == FieldType::DateTime) {
          cell.kind = t == FieldType::DateTime ? Kind::Date : Kind::Real;
          cell.real = sqlite3_value_double(v);
        } else {
          // The text up to its first NUL, as the field shows it.
          const char* utf8 = reinterpret_cast<const char*>(sqlite3_value_text(v));
          const std::string_view text = utf8 ? std::string_view(utf8) : std::string_view();
          cell.kind = Kind::Text;
          cell.text = {texts_.size(), text.size()};
          texts_.append(text);
        }
      }
      ++row;
    }
  }

  sqlite3* db_;
  // The class as it was when the list was opened: a class defined anew
  // meanwhile does not change the columns under the rows read.
  const ClassSpec def_;
  std::vector<std::int64_t> keys_;
  // Each column's cells, one a row; empty until the column is read.
  std::vector<std::vector<Cell>> columns_;
  std::string texts_;
};

class CTableDataSet : public System::Data::TDataSet {
 public:
  CTableDataSet(sqlite3* db, const ClassSpec& def) : rows(db, def) {}
  std::vector<std::string> names;
  CTableRows rows;
  std::vector<std::unique_ptr<CTableField>> fields;
  // The row the data set stands on; the inventory's lives in the host's view
  // of the list, so that it outlasts the add-in's link.
  HostDatabase::ListView ownView;
  HostDatabase::ListView* view = &ownView;
  std::size_t Pos() const { return view->position; }
  void First() override { view->position = 0; }
  void Next() override {
    if (view->position < rows.size()) ++view->position;
  }
  bool Eof() const override { return view->position >= rows.size(); }
  I32 RecordCount() const override { return static_cast<I32>(rows.size()); }
  I32 RecNo() const override { return Eof() ? static_cast<I32>(rows.size()) : static_cast<I32>(Pos() + 1); }
  TBookmark GetBookmark() override {
    ++view->liveBookmarks;
    return new std::size_t(Pos());
  }
  bool BookmarkValid(TBookmark b) const override {
    return b && *static_cast<std::size_t*>(b) < rows.size();
  }
  void GotoBookmark(TBookmark b) override {
    if (!BookmarkValid(b)) throw System::Exception(u"Datensatz nicht gefunden");
    view->position = *static_cast<std::size_t*>(b);
  }
  void FreeBookmark(TBookmark b) override {
    if (!b) return;
    --view->liveBookmarks;
    delete static_cast<std::size_t*>(b);
  }
  void DisableControls() override { ++view->controlsDisabled; }
  void EnableControls() override {
    if (view->controlsDisabled > 0) --view->controlsDisabled;
  }
  System::Data::TField* FindField(const UnicodeString& name) override {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (System::Sysutils::SameText(UnicodeString::FromUtf8(names[i]), name)) {
        while (fields.size() < names.size()) fields.push_back(nullptr);
        if (!fields[i]) fields[i] = std::make_unique<CTableField>(*this, i);
        rows.found.resize(names.size());
        rows.found[i] = true;
        return fields[i].get();
      }
    return nullptr;
  }
};

Variant CTableField::GetValue() const {
  if (ds_.Eof()) return Variant::Null();
  return ds_.rows.Value(ds_.Pos(), column_);
}

}  // namespace

void* HostDatabase::CreateRecord(TLink db, I32 classNo) {
  host_.LogCall("_CRoDatabase", "CreateRecord", classNo);
  bool returnNull = false;
  if (Inject(Op::Create, classNo, returnNull)) {
    if (returnNull) return nullptr;
    Fail("CreateRecord " + std::to_string(classNo) + " failed");
  }
  return HandOut(NewObj(db, classNo)).proxy;
}

void* HostDatabase::LoadRecord(TLink db, I32 classNo, I32 count, const void* values,
                               const I32* fieldNos) {
  host_.LogCall("_CRoDatabase", "LoadRecord", classNo);
  bool returnNull = false;
  if (Inject(Op::Load, classNo, returnNull)) {
    if (returnNull) return nullptr;
    Fail("LoadRecord " + std::to_string(classNo) + " failed");
  }
  const ClassSpec& c = ClassOf(classNo);
  loadKey_.assign(1, classNo);
  loadKey_.insert(loadKey_.end(), fieldNos, fieldNos + std::max<I32>(count, 0));
  auto known = loadSql_.find(loadKey_);
  if (known == loadSql_.end()) {
    if (count > 0) EnsureIndex(classNo, std::vector<I32>(loadKey_.begin() + 1, loadKey_.end()));
    const std::string sql =
        SqlOf(c).select + KeyFilter(*this, c, count, fieldNos) + " ORDER BY " + KeyColumn(c) + " LIMIT 1";
    known = loadSql_.emplace(loadKey_, StatementText{sql}).first;
  }
  Stmt st(*this, known->second);
  BindKeys(st.get(), count, values);
  if (st.Step() != SQLITE_ROW) return nullptr;
  Obj o = NewObj(db, classNo, true);
  ReadRow(o, st.get());
  return HandOut(std::move(o)).proxy;
}

// --- cursors -----------------------------------------------------------------------------

void HostDatabase::CursorInit(TLink cursor, TLink db, I32 classNo) {
  host_.LogCall("_CRoCursor", "Init", classNo);
  ClassOf(classNo);
  auto c = std::make_unique<Cursor>();
  c->classNo = classNo;
  c->db = db;
  cursors[cursor] = std::move(c);
}

HostDatabase::Cursor& HostDatabase::CursorOf(TLink cursor) {
  auto it = cursors.find(cursor);
  if (it == cursors.end()) Fail("unknown cursor " + std::to_string(cursor));
  return *it->second;
}

void HostDatabase::CursorRelease(Cursor& c) {
  if (c.current)
    if (Obj* o = ObjOfOrNull(c.current)) ReleaseObj(*o);
  c.current = 0;
}

bool HostDatabase::CursorOpen(TLink cursor, I32 count, const void* values, const I32* keyFields,
                              I32 orderCount, const I32* orderFields) {
  Cursor& cur = CursorOf(cursor);
  host_.LogCall("_CRoCursor", "Open", cur.classNo);
  CursorRelease(cur);
  cur.rows.clear();
  cur.pos = 0;
  bool returnNull = false;
  if (Inject(Op::Open, cur.classNo, returnNull)) return false;
  const ClassSpec& c = ClassOf(cur.classNo);
  std::string sql =
      "SELECT " + KeyColumn(c) + " FROM " + Quote(c.name) + KeyFilter(*this, c, count, keyFields);
  sql += " ORDER BY ";
  for (I32 i = 0; i < orderCount; ++i) sql += ColumnOf(c, orderFields[i]) + ", ";
  sql += KeyColumn(c);
  if (count > 0) EnsureIndex(cur.classNo, std::vector<I32>(keyFields, keyFields + count));
  Stmt st(*this, sql);
  BindKeys(st.get(), count, values);
  while (st.Step() == SQLITE_ROW) cur.rows.push_back(sqlite3_column_int64(st.get(), 0));
  return true;
}

void* HostDatabase::CursorRecord(Cursor& c) {
  if (c.pos >= c.rows.size()) return nullptr;
  if (c.current)
    if (Obj* o = ObjOfOrNull(c.current)) return o->proxy;
  Obj made = NewObj(c.db, c.classNo, true);
  LoadRow(made, c.rows[c.pos]);
  Obj& o = HandOut(std::move(made));
  c.current = o.link;
  return o.proxy;
}

// --- host lists ------------------------------------------------------------------------

bool HostDatabase::IsInventory(TLink link) const {
  auto it = host_.links.find(link);
  return it != host_.links.end() && it->second.cls == "CLST_Inventory";
}

I32 HostDatabase::ListClass(TLink link) {
  TableList& l = tableLists[link];
  if (l.classNo == 0 && IsInventory(link)) l.classNo = inventoryClass;
  return l.classNo;
}

I32 HostDatabase::ListRowCount(TLink link) {
  const ClassSpec& c = ClassOf(ListClass(link));
  Stmt st(db_, "SELECT COUNT(*) FROM " + Quote(c.name));
  return st.Step() == SQLITE_ROW ? static_cast<I32>(sqlite3_column_int64(st.get(), 0)) : 0;
}

System::Data::TDataSet* HostDatabase::DataSetOf(TLink link) {
  const bool inventory = IsInventory(link);
  const ClassSpec& c = ClassOf(ListClass(link));
  TableList& l = tableLists[link];
  auto ds = std::make_unique<CTableDataSet>(db_, c);
  for (const FieldSpec& f : c.fields) ds->names.push_back(f.name);
  if (inventory) {
    ds->view = &inventoryView;
    if (inventoryView.position > ds->rows.size()) inventoryView.position = ds->rows.size();
  }
  l.dataSet = std::move(ds);
  return l.dataSet.get();
}

std::vector<std::vector<std::string>> HostDatabase::Rows(I32 classNo) {
  const ClassSpec& c = ClassOf(classNo);
  std::vector<std::vector<std::string>> rows;
  Stmt st(db_, "SELECT " + SelectList(c) + " FROM " + Quote(c.name) + " ORDER BY " + KeyColumn(c));
  while (st.Step() == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i <= static_cast<int>(c.fields.size()); ++i) {
      const unsigned char* t = sqlite3_column_text(st.get(), i);
      row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool HostDatabase::HasRecord(I32 classNo, std::int64_t id) {
  Stmt st(*this, SqlOf(ClassOf(classNo)).exists);
  sqlite3_bind_int64(st.get(), 1, id);
  return st.Step() == SQLITE_ROW;
}

std::int64_t HostDatabase::RowCount(I32 classNo) {
  Stmt st(db_, "SELECT COUNT(*) FROM " + TableOf(classNo));
  st.Step();
  return sqlite3_column_int64(st.get(), 0);
}

}  // namespace TH
