// The test host's database: records created and loaded, cursors, the host's
// lists with their data sets, and the rows tests read.
#include <memory>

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
  CTableField(const CTableDataSet& ds, std::size_t column) : ds_(ds), column_(column) {}
  Variant GetValue() const override;

 private:
  const CTableDataSet& ds_;
  std::size_t column_;
};

class CTableDataSet : public System::Data::TDataSet {
 public:
  std::vector<std::string> names;
  std::vector<std::vector<Variant>> rows;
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
        return fields[i].get();
      }
    return nullptr;
  }
};

Variant CTableField::GetValue() const {
  if (ds_.Eof()) return Variant::Null();
  return ds_.rows[ds_.Pos()][column_];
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
  auto ds = std::make_unique<CTableDataSet>();
  for (const FieldSpec& f : c.fields) ds->names.push_back(f.name);
  Stmt st(db_, "SELECT " + SelectList(c) + " FROM " + Quote(c.name) + " ORDER BY " + KeyColumn(c));
  while (st.Step() == SQLITE_ROW) {
    std::vector<Variant> row;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      const int col = static_cast<int>(i) + 1;
      const FieldType t = c.fields[i].type;
      if (sqlite3_column_type(st.get(), col) == SQLITE_NULL)
        row.push_back(Variant::Null());
      else if (t == FieldType::Integer)
        row.emplace_back(static_cast<I32>(sqlite3_column_int64(st.get(), col)));
      else if (IsWhole(t))
        row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(st.get(), col)));
      else if (t == FieldType::DateTime)
        row.push_back(Variant::FromDate(sqlite3_column_double(st.get(), col)));
      else if (IsReal(t))
        row.emplace_back(sqlite3_column_double(st.get(), col));
      else
        row.emplace_back(UnicodeString::FromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(st.get(), col))));
    }
    ds->rows.push_back(std::move(row));
  }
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
