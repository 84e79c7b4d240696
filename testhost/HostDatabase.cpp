#include "HostDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DataSet.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using System::Variant;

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

bool ValidName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

bool IsText(TH::FieldType t) { return t == FieldType::WString || t == FieldType::WMemo; }
bool IsWhole(TH::FieldType t) {
  return t == FieldType::Integer || t == FieldType::Int64 || t == FieldType::Boolean;
}
bool IsReal(TH::FieldType t) { return t == FieldType::Float || t == FieldType::DateTime; }
bool IsBytes(TH::FieldType t) { return t == FieldType::AMemo || t == FieldType::Blob; }

const char* SqlType(TH::FieldType t) {
  if (IsText(t)) return "TEXT";
  if (IsWhole(t)) return "INTEGER";
  if (IsReal(t)) return "REAL";
  return "BLOB";
}

// A statement for one use: the database's kept statement of the text
// (reset and cleared when the scope ends), or, when that is in use by an
// outer call or when none is kept, one prepared for the scope alone.
class Stmt {
 public:
  Stmt(HostDatabase& hdb, const std::string& sql) : db_(hdb.Handle()) {
    cached_ = hdb.Acquire(sql);
    if (cached_)
      st_ = cached_->st;
    else
      Prepare(sql);
  }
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
void BindKey(sqlite3_stmt* st, int index, const void* value) {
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
void BindKeys(sqlite3_stmt* st, I32 count, const void* values) {
  for (I32 i = 0; i < count; ++i)
    BindKey(st, i + 1, static_cast<const unsigned char*>(values) + i * AW::CKeyValueView::kSize);
}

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

// --- record objects -------------------------------------------------------------------

// What a save may change of an object, kept to give back when it fails: the
// row id, the id and reference fields, which fields are to be written, and
// a list's new items.
struct HostDatabase::Kept {
  Obj* o;
  std::int64_t rowid;
  std::vector<std::pair<std::size_t, Obj::Value>> fields;
  std::vector<bool> changed;
  std::vector<TLink> pending;
};

namespace {
// Which fields of the object are to be written.
std::vector<bool> ChangedFields(const HostDatabase::Obj& o) {
  std::vector<bool> changed(o.values.size());
  for (std::size_t i = 0; i < o.values.size(); ++i) changed[i] = o.values[i].changed;
  return changed;
}
}  // namespace

HostDatabase* HostDatabase::Current() { return g_current; }

HostDatabase::HostDatabase(TestHost& host, const std::string& path)
    : host_(host), calls_(mMethodCount, 0), previous_(g_current) {
  // The host runs on one thread: the connection needs no locks of its own.
  constexpr int kOpen = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, kOpen, nullptr) != SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw System::Exception(UnicodeString::FromUtf8("cannot open host database: " + msg));
  }
  try {
    // The host owns its database file while it runs: one lock for the whole
    // session instead of taking and checking the file's lock for every read.
    Exec("PRAGMA locking_mode = EXCLUSIVE");
    // A save's savepoint journal stays in memory instead of a temporary file.
    Exec("PRAGMA temp_store = MEMORY");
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

HostDatabase::CachedStmt* HostDatabase::Acquire(const std::string& sql) {
  auto [it, added] = statements_.try_emplace(sql);
  CachedStmt& kept = it->second;
  if (added && sqlite3_prepare_v2(db_, sql.c_str(), -1, &kept.st, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db_);
    sqlite3_finalize(kept.st);
    statements_.erase(it);
    throw System::Exception(UnicodeString::FromUtf8("SQL: " + msg));
  }
  if (kept.busy) return nullptr;
  kept.busy = true;
  return &kept;
}

void HostDatabase::RunCached(const std::string& sql) {
  Stmt st(*this, sql);
  st.Step();
}

void HostDatabase::DefineClass(const ClassSpec& def) {
  if (!ValidName(def.name)) throw System::Exception(u"invalid class name");
  for (const FieldSpec& f : def.fields)
    if (!ValidName(f.name) || f.name == "_rid") throw System::Exception(u"invalid field name");
  classes_[def.classNo] = def;
  if (def.kind == 2 || def.kind == 3) return;  // lists have no table of their own
  std::string sql = "CREATE TABLE IF NOT EXISTS " + Quote(def.name) + " (";
  if (def.idField < 0) sql += "\"_rid\" INTEGER PRIMARY KEY";
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    const FieldSpec& f = def.fields[i];
    if (i || def.idField < 0) sql += ", ";
    sql += Quote(f.name) + " ";
    if (static_cast<I32>(i) == def.idField)
      sql += "INTEGER PRIMARY KEY";
    else
      sql += std::string(SqlType(f.type)) + (f.nullable ? "" : " NOT NULL");
  }
  Exec(sql + ")");
  // A table that was there already must hold every column of the class
  // (more do no harm): the host would fail on its first read or write.
  std::set<std::string> columns;
  {
    Stmt info(db_, "PRAGMA table_info(" + Quote(def.name) + ")");
    while (info.Step() == SQLITE_ROW) columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
  }
  auto need = [&](const std::string& column) {
    if (!columns.count(column)) Fail("the table " + def.name + " has another layout: it has no column " + column);
  };
  if (def.idField < 0) need("_rid");
  for (const FieldSpec& f : def.fields) need(f.name);
  classSql_.erase(def.classNo);
  for (auto it = loadSql_.begin(); it != loadSql_.end();)
    it = it->first.front() == def.classNo ? loadSql_.erase(it) : std::next(it);
  // The host finds records by their key field lists, follows references by
  // the referring field and lists by the items' owner field: each has an index.
  const std::vector<I32> idOnly{def.idField};
  if (!def.pk.empty() && def.pk != idOnly) EnsureIndex(def.classNo, def.pk);
  if (!def.sk.empty()) EnsureIndex(def.classNo, def.sk);
  for (const RefSpec& r : def.refs) {
    if (r.kind == RefSpec::Record && r.field >= 0) EnsureIndex(def.classNo, {r.field});
    if (r.kind == RefSpec::List && r.itemField >= 0) {
      if (FindClass(r.itemClass))
        EnsureIndex(r.itemClass, {r.itemField});
      else
        laterIndexes_[r.itemClass].push_back({r.itemField});
    }
  }
  auto later = laterIndexes_.find(def.classNo);
  if (later != laterIndexes_.end()) {
    const std::vector<std::vector<I32>> lists = std::move(later->second);
    laterIndexes_.erase(later);
    for (const std::vector<I32>& fields : lists) EnsureIndex(def.classNo, fields);
  }
}

void HostDatabase::EnsureIndex(I32 classNo, const std::vector<I32>& fields) {
  const ClassSpec* c = FindClass(classNo);
  if (!c || c->kind == 2 || c->kind == 3 || fields.empty()) return;
  if (fields.size() == 1 && (fields[0] < 0 || fields[0] == c->idField)) return;  // the key itself
  std::string name = "ix_" + c->name, columns;
  for (I32 f : fields) {
    name += "_" + (f < 0 ? std::string("rid") : std::to_string(f));
    columns += (columns.empty() ? "" : ", ") + ColumnOf(*c, f);
  }
  std::vector<I32> set = fields;
  std::sort(set.begin(), set.end());
  if (indexes_.count(name) || indexedSets_.count({classNo, set})) return;
  Exec("CREATE INDEX IF NOT EXISTS " + Quote(name) + " ON " + Quote(c->name) + " (" + columns + ")");
  indexes_.insert(name);
  indexedSets_.insert({classNo, std::move(set)});
}


const ClassSpec* HostDatabase::FindClass(I32 classNo) const {
  auto it = classes_.find(classNo);
  return it == classes_.end() ? nullptr : &it->second;
}

const ClassSpec& HostDatabase::ClassOf(I32 classNo) const {
  const ClassSpec* c = FindClass(classNo);
  if (!c) throw System::Exception(UnicodeString(u"Unbekannte Klassennummer ") +
                                  System::Sysutils::IntToStr(classNo));
  return *c;
}

std::string HostDatabase::TableOf(I32 classNo) const { return Quote(ClassOf(classNo).name); }

std::string HostDatabase::ColumnOf(const ClassSpec& c, I32 fieldNo) const {
  if (fieldNo < 0) return "\"_rid\"";
  if (fieldNo >= static_cast<I32>(c.fields.size()))
    throw System::Exception(UnicodeString(u"Feldnummer ") + System::Sysutils::IntToStr(fieldNo) +
                            u" gibt es in " + UnicodeString::FromUtf8(c.name) + u" nicht");
  return Quote(c.fields[static_cast<std::size_t>(fieldNo)].name);
}

namespace {
std::string KeyColumn(const ClassSpec& c) {
  return c.idField >= 0 ? Quote(c.fields[static_cast<std::size_t>(c.idField)].name) : "\"_rid\"";
}

// " WHERE <field> IS ? AND ..." over the key fields; empty without any.
std::string KeyFilter(const HostDatabase& db, const ClassSpec& c, I32 count, const I32* fieldNos) {
  std::string sql;
  for (I32 i = 0; i < count; ++i)
    sql += (i ? " AND " : " WHERE ") + db.ColumnOf(c, fieldNos[i]) + " IS ?";
  return sql;
}
}  // namespace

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

HostDatabase::Obj* HostDatabase::ObjOfOrNull(TLink link) {
  auto it = objects_.find(link);
  return it == objects_.end() ? nullptr : &it->second;
}

HostDatabase::Obj& HostDatabase::ObjOf(TLink link) {
  Obj* o = ObjOfOrNull(link);
  if (!o) Fail("unknown record object " + std::to_string(link));
  return *o;
}

HostDatabase::Obj& HostDatabase::NewObj(TLink db, I32 classNo) {
  const ClassSpec& c = ClassOf(classNo);
  // Parked under a temporary handle until the add-in made its proxy.
  const TLink temp = -NewHandle();
  Obj& o = objects_[temp];
  o.classNo = classNo;
  o.db = db;
  o.isList = c.kind == 2 || c.kind == 3;
  if (!o.isList) o.values.resize(c.fields.size());
  o.link = temp;
  return o;
}

void* HostDatabase::HandOut(Obj& o) {
  // The object leaves the map in its node (it stays where it is) and goes
  // back under the proxy's handle; if the add-in fails, the node takes it.
  auto owned = objects_.extract(o.link);
  TLink h = 0;
  auto dbLink = host_.links.find(o.db);
  if (dbLink != host_.links.end() && dbLink->second.object)
    h = host_.Call<TLink>("CRoDatabase", "NewRoObject", dbLink->second.object, o.classNo);
  if (h) {
    o.proxy = host_.links[h].object;
  } else {
    // A plain database makes no proxies: the host creates a plain one itself.
    h = NewHandle();
    o.proxy = host_.Call<void*>(o.isList ? "CRoContainer" : "CRoRecord", "NewObject", h);
  }
  o.link = h;
  owned.key() = h;
  objects_.insert(std::move(owned));
  Used(o);
  return o.proxy;
}

void HostDatabase::ReleaseObj(Obj& o) {
  const TLink h = o.link;
  void* proxy = o.proxy;
  auto it = host_.links.find(h);
  if (it != host_.links.end()) {
    it->second.live = false;
    it->second.releasedAs = "host";
  }
  objects_.erase(h);
  if (proxy) host_.Call<void>("ARoObject", "DelObject", proxy);
}

void HostDatabase::ClearCaches() {
  for (auto& [link, c] : cursors) CursorRelease(*c);
  ReleaseObjects();
}

void HostDatabase::ProxyDeleted(TLink link) {
  auto it = objects_.find(link);
  if (it == objects_.end()) return;
  for (auto& [cursorLink, c] : cursors)
    if (c->current == link) c->current = 0;
  objects_.erase(it);
}

void HostDatabase::ReleaseObjects() {
  std::vector<TLink> links;
  for (auto& [h, o] : objects_) links.push_back(h);
  for (TLink h : links)
    if (Obj* o = ObjOfOrNull(h)) ReleaseObj(*o);
}

// --- rows ---------------------------------------------------------------------------

void HostDatabase::ReadRow(Obj& o, sqlite3_stmt* st) {
  const ClassSpec& c = ClassOf(o.classNo);
  o.rowid = sqlite3_column_int64(st, 0);
  o.values.resize(c.fields.size());
  o.evicted = false;
  Used(o);
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    const int col = static_cast<int>(i) + 1;
    Obj::Value& v = o.values[i];
    v = Obj::Value();
    if (sqlite3_column_type(st, col) == SQLITE_NULL) continue;
    v.null = false;
    const FieldType t = c.fields[i].type;
    if (IsWhole(t)) {
      v.i = sqlite3_column_int64(st, col);
    } else if (IsReal(t)) {
      v.d = sqlite3_column_double(st, col);
    } else {
      const void* p = IsBytes(t) ? sqlite3_column_blob(st, col) : sqlite3_column_text(st, col);
      const int n = sqlite3_column_bytes(st, col);
      v.bytes.assign(static_cast<const char*>(p ? p : ""), static_cast<std::size_t>(n));
    }
  }
}

namespace {
std::string SelectList(const ClassSpec& c) {
  std::string s = KeyColumn(c);
  for (const FieldSpec& f : c.fields) s += ", " + Quote(f.name);
  return s;
}
}  // namespace

const HostDatabase::ClassSql& HostDatabase::SqlOf(const ClassSpec& c) {
  auto it = classSql_.find(c.classNo);
  if (it != classSql_.end()) return it->second;
  ClassSql q;
  q.select = "SELECT " + SelectList(c) + " FROM " + Quote(c.name);
  q.byKey = q.select + " WHERE " + KeyColumn(c) + " = ?";
  if (c.fields.empty()) {
    q.insert = "INSERT INTO " + Quote(c.name) + " DEFAULT VALUES";
  } else {
    std::string marks;
    q.insert = "INSERT INTO " + Quote(c.name) + " (";
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      q.insert += (i ? ", " : "") + Quote(c.fields[i].name);
      marks += i ? ", ?" : "?";
    }
    q.insert += ") VALUES (" + marks + ")";
  }
  q.erase = "DELETE FROM " + Quote(c.name) + " WHERE " + KeyColumn(c) + " = ?";
  q.exists = "SELECT 1 FROM " + Quote(c.name) + " WHERE " + KeyColumn(c) + " = ?";
  return classSql_.emplace(c.classNo, std::move(q)).first->second;
}

void HostDatabase::LoadRow(Obj& o, std::int64_t rowid) {
  const ClassSpec& c = ClassOf(o.classNo);
  Stmt st(*this, SqlOf(c).byKey);
  sqlite3_bind_int64(st.get(), 1, rowid);
  if (st.Step() != SQLITE_ROW) Fail("record " + std::to_string(rowid) + " of " + c.name + " is gone");
  ReadRow(o, st.get());
}

HostDatabase::Obj& HostDatabase::Resident(Obj& o) {
  if (!o.evicted) return o;
  const ClassSpec& c = ClassOf(o.classNo);
  Stmt st(*this, SqlOf(c).byKey);
  sqlite3_bind_int64(st.get(), 1, o.rowid);
  if (st.Step() == SQLITE_ROW) {
    ReadRow(o, st.get());
  } else {
    // The row went away meanwhile: the record holds nothing.
    o.values.assign(c.fields.size(), Obj::Value());
    o.evicted = false;
  }
  return o;
}

void HostDatabase::Used(Obj& o) {
  if (o.link <= 0 || o.isList) return;  // counted once it is handed out
  o.lastUse = ++uses_;
  recent_.emplace_back(o.link, o.lastUse);
}

void HostDatabase::GiveUpOldValues() {
  constexpr std::size_t kKept = 2048;
  while (recent_.size() > kKept) {
    const auto [link, serial] = recent_.front();
    recent_.pop_front();
    Obj* o = ObjOfOrNull(link);
    if (!o || o->isList || o->evicted || o->rowid == 0 || o->lastUse != serial || !o->refTargets.empty() ||
        o->AnyChanged())
      continue;
    std::vector<Obj::Value>().swap(o->values);
    o->evicted = true;
  }
}

void HostDatabase::NoteRowid(Obj& o) {
  if (!inTransaction_ || o.tx == tx_) return;
  o.tx = tx_;
  txRowids_.emplace_back(o.link, o.rowid);
}

void HostDatabase::StartTransaction() {
  Exec("BEGIN");
  inTransaction_ = true;
  ++tx_;
  txRowids_.clear();
  host_.Log("_CRoDatabase.StartTransaction");
}

void HostDatabase::Commit() {
  Exec("COMMIT");
  inTransaction_ = false;
  txRowids_.clear();
  host_.Log("_CRoDatabase.Commit");
}

void HostDatabase::Rollback() {
  // SQLite may have ended the transaction already (a full disk during a save).
  if (InTransaction()) Exec("ROLLBACK");
  inTransaction_ = false;
  // Indexes made inside the transaction went with it; they are made again on use.
  indexes_.clear();
  indexedSets_.clear();
  loadSql_.clear();
  for (auto& [link, rowid] : txRowids_)
    if (Obj* o = ObjOfOrNull(link); o && !o->isList) {
      Resident(*o);
      // What the object holds is no longer in its row: the next save writes it all.
      for (Obj::Value& v : o->values) v.changed = true;
      o->rowid = rowid;
      const ClassSpec& c = ClassOf(o->classNo);
      if (c.idField >= 0) {
        Obj::Value& id = o->values[static_cast<std::size_t>(c.idField)];
        id.null = rowid == 0;
        id.i = rowid;
      }
    }
  txRowids_.clear();
  host_.Log("_CRoDatabase.Rollback");
}

void HostDatabase::Refresh(const std::string& method, I32 number) {
  host_.Log("_CRoDatabase." + method + " " + std::to_string(number));
  bool returnNull = false;
  if (Inject(Op::Refresh, number, returnNull)) Fail(method + " " + std::to_string(number) + " failed");
}

bool HostDatabase::SaveRow(Obj& o) {
  if (!o.isList) Resident(o);
  if (kept_) {
    Kept k{&o, o.rowid, {}, ChangedFields(o), o.pending};
    if (!o.isList) {
      const ClassSpec& c = ClassOf(o.classNo);
      if (c.idField >= 0) k.fields.emplace_back(c.idField, o.values[static_cast<std::size_t>(c.idField)]);
      for (const RefSpec& r : c.refs)
        if (r.kind == RefSpec::Record && r.field >= 0 && o.refTargets.Find(r.index))
          k.fields.emplace_back(r.field, o.values[static_cast<std::size_t>(r.field)]);
    }
    kept_->push_back(std::move(k));
  }
  NoteRowid(o);
  if (o.isList) {
    // A list writes its new items; they belong to the owner once it has an id.
    Obj* owner = ObjOfOrNull(o.owner);
    const RefSpec* def = nullptr;
    if (owner)
      for (const RefSpec& r : ClassOf(owner->classNo).refs)
        if (r.index == o.refIndex) def = &r;
    for (TLink item : o.pending)
      if (Obj* i = ObjOfOrNull(item)) {
        Resident(*i);
        if (owner && owner->rowid && def && def->itemField >= 0) {
          i->values[static_cast<std::size_t>(def->itemField)].null = false;
          i->values[static_cast<std::size_t>(def->itemField)].i = owner->rowid;
          i->Changed(static_cast<std::size_t>(def->itemField));
        }
        if (!SaveRow(*i)) return false;
      }
    return true;
  }
  const ClassSpec& c = ClassOf(o.classNo);
  bool returnNull = false;
  if (Inject(Op::Save, o.classNo, returnNull)) {
    host_.lastErrorMessage = u"Speichern abgelehnt: " + std::u16string(UnicodeString::FromUtf8(c.name).view());
    return false;
  }
  // Referenced records not yet written go first.
  for (auto& [ref, target] : o.refTargets) {
    Obj* t = ObjOfOrNull(target);
    if (!t) continue;
    if (t->rowid == 0 && !SaveRow(*t)) return false;
    for (const RefSpec& r : c.refs)
      if (r.index == ref && r.kind == RefSpec::Record && r.field >= 0) {
        o.values[static_cast<std::size_t>(r.field)].null = false;
        o.values[static_cast<std::size_t>(r.field)].i = t->rowid;
        o.Changed(static_cast<std::size_t>(r.field));
      }
  }
  const bool insert = o.rowid == 0;
  // An update writes the fields set since the row was read or written; with
  // none, the row only has to be there still.
  std::string sql = insert ? SqlOf(c).insert : std::string();
  if (!insert) {
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      if (o.values[i].changed) sql += (sql.empty() ? "UPDATE " + Quote(c.name) + " SET " : ", ") + Quote(c.fields[i].name) + " = ?";
    sql = sql.empty() ? SqlOf(c).exists : sql + " WHERE " + KeyColumn(c) + " = ?";
  }
  Stmt st(*this, sql);
  int n = 1;
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    if (!insert && !o.values[i].changed) continue;
    const Obj::Value& v = o.values[i];
    const FieldType t = c.fields[i].type;
    if (v.null)
      sqlite3_bind_null(st.get(), n);
    else if (IsWhole(t))
      sqlite3_bind_int64(st.get(), n, v.i);
    else if (IsReal(t))
      sqlite3_bind_double(st.get(), n, v.d);
    else if (IsBytes(t))
      sqlite3_bind_blob(st.get(), n, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_text(st.get(), n, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
    ++n;
  }
  if (!insert) sqlite3_bind_int64(st.get(), n, o.rowid);
  const bool check = sql == SqlOf(c).exists;
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE && !(check && rc == SQLITE_ROW)) {
    host_.lastErrorMessage = std::u16string(UnicodeString::FromUtf8(sqlite3_errmsg(db_)).view());
    return false;
  }
  if (!insert && (check ? rc != SQLITE_ROW : sqlite3_changes(db_) == 0)) {
    // The row went away (deleted, or its insert was rolled back).
    host_.lastErrorMessage = u"Der Datensatz existiert nicht mehr: " +
                             std::u16string(UnicodeString::FromUtf8(c.name).view());
    return false;
  }
  if (insert) {
    o.rowid = sqlite3_last_insert_rowid(db_);
    if (c.idField >= 0) {
      o.values[static_cast<std::size_t>(c.idField)].null = false;
      o.values[static_cast<std::size_t>(c.idField)].i = o.rowid;
    }
  }
  o.refTargets.clear();
  for (Obj::Value& v : o.values) v.changed = false;
  Used(o);
  // Items added to the record's lists are written with it.
  for (auto& [ref, listLink] : o.lists) {
    Obj* list = ObjOfOrNull(listLink);
    if (!list) continue;
    const RefSpec* def = nullptr;
    for (const RefSpec& r : c.refs)
      if (r.index == ref) def = &r;
    for (TLink itemLink : list->pending) {
      Obj* item = ObjOfOrNull(itemLink);
      if (!item || !def || def->itemField < 0) continue;
      Resident(*item);
      item->values[static_cast<std::size_t>(def->itemField)].null = false;
      item->values[static_cast<std::size_t>(def->itemField)].i = o.rowid;
      if (!SaveRow(*item)) return false;
    }
    if (kept_) kept_->push_back({list, list->rowid, {}, {}, list->pending});
    std::vector<TLink>().swap(list->pending);
  }
  return true;
}

bool HostDatabase::Save(Obj& o) {
  host_.Log("_ARoObject.Save " + std::to_string(o.classNo));
  std::vector<Kept> kept;
  kept_ = &kept;
  RunCached("SAVEPOINT host_save");
  bool ok = false;
  try {
    ok = SaveRow(o);
  } catch (const System::Exception& e) {
    host_.lastErrorMessage = std::u16string(e.Message.view());
  } catch (const std::exception& e) {
    host_.lastErrorMessage = std::u16string(UnicodeString::FromUtf8(e.what()).view());
  }
  kept_ = nullptr;
  if (ok) {
    RunCached("RELEASE host_save");
    GiveUpOldValues();
    return true;
  }
  // On some errors (a full disk, an I/O error) SQLite has rolled the whole
  // transaction back itself, the savepoint with it.
  if (InTransaction()) {
    RunCached("ROLLBACK TO host_save");
    RunCached("RELEASE host_save");
  }
  // The objects take back what the failed save changed, newest first.
  for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
    k->o->rowid = k->rowid;
    for (auto& [field, value] : k->fields) k->o->values[field] = std::move(value);
    for (std::size_t i = 0; i < k->changed.size() && i < k->o->values.size(); ++i)
      k->o->values[i].changed = k->changed[i];
    k->o->pending = std::move(k->pending);
  }
  return false;
}

bool HostDatabase::Delete(Obj& o) {
  host_.Log("_ARoObject.Delete " + std::to_string(o.classNo));
  if (o.isList || o.rowid == 0) return false;
  bool returnNull = false;
  if (Inject(Op::Delete, o.classNo, returnNull)) {
    host_.lastErrorMessage = u"L\u00F6schen abgelehnt: " + std::u16string(UnicodeString::FromUtf8(ClassOf(o.classNo).name).view());
    return false;
  }
  NoteRowid(o);
  const ClassSpec& c = ClassOf(o.classNo);
  Stmt st(*this, SqlOf(c).erase);
  sqlite3_bind_int64(st.get(), 1, o.rowid);
  st.Step();
  const bool done = sqlite3_changes(db_) > 0;
  if (done) o.rowid = 0;
  return done;
}

void* HostDatabase::CreateRecord(TLink db, I32 classNo) {
  host_.Log("_CRoDatabase.CreateRecord " + std::to_string(classNo));
  bool returnNull = false;
  if (Inject(Op::Create, classNo, returnNull)) {
    if (returnNull) return nullptr;
    Fail("CreateRecord " + std::to_string(classNo) + " failed");
  }
  return HandOut(NewObj(db, classNo));
}

void* HostDatabase::LoadRecord(TLink db, I32 classNo, I32 count, const void* values,
                               const I32* fieldNos) {
  host_.Log("_CRoDatabase.LoadRecord " + std::to_string(classNo));
  bool returnNull = false;
  if (Inject(Op::Load, classNo, returnNull)) {
    if (returnNull) return nullptr;
    Fail("LoadRecord " + std::to_string(classNo) + " failed");
  }
  const ClassSpec& c = ClassOf(classNo);
  std::vector<I32> key{classNo};
  key.insert(key.end(), fieldNos, fieldNos + std::max<I32>(count, 0));
  std::string& sql = loadSql_[key];
  if (sql.empty()) {
    if (count > 0) EnsureIndex(classNo, std::vector<I32>(key.begin() + 1, key.end()));
    sql = SqlOf(c).select + KeyFilter(*this, c, count, fieldNos) + " ORDER BY " + KeyColumn(c) + " LIMIT 1";
  }
  Stmt st(*this, sql);
  BindKeys(st.get(), count, values);
  if (st.Step() != SQLITE_ROW) return nullptr;
  Obj& o = NewObj(db, classNo);
  ReadRow(o, st.get());
  void* proxy = HandOut(o);
  GiveUpOldValues();
  return proxy;
}

void* HostDatabase::GetReference(Obj& o, I32 refIndex) {
  const ClassSpec& c = ClassOf(o.classNo);
  const RefSpec* r = nullptr;
  for (const RefSpec& s : c.refs)
    if (s.index == refIndex) r = &s;
  if (!r) Fail("reference " + std::to_string(refIndex) + " of " + c.name + " does not exist");
  Resident(o);
  if (r->kind == RefSpec::List) {
    if (const TLink* known = o.lists.Find(refIndex))
      if (Obj* l = ObjOfOrNull(*known)) return l->proxy;
    Obj& list = NewObj(o.db, r->targetClass);
    list.owner = o.link;
    list.refIndex = refIndex;
    void* proxy = HandOut(list);
    o.lists.Set(refIndex, list.link);
    return proxy;
  }
  if (const TLink* pending = o.refTargets.Find(refIndex))
    if (Obj* t = ObjOfOrNull(*pending)) return t->proxy;
  const Obj::Value& v = o.values[static_cast<std::size_t>(r->field)];
  if (v.null || v.i == 0) return nullptr;
  const ClassSpec& target = ClassOf(r->targetClass);
  Stmt st(*this, SqlOf(target).byKey);
  sqlite3_bind_int64(st.get(), 1, v.i);
  if (st.Step() != SQLITE_ROW) return nullptr;
  Obj& t = NewObj(o.db, r->targetClass);
  ReadRow(t, st.get());
  void* proxy = HandOut(t);
  GiveUpOldValues();
  return proxy;
}

void HostDatabase::SetReference(Obj& o, I32 refIndex, TLink target) {
  const ClassSpec& c = ClassOf(o.classNo);
  Resident(o);
  for (const RefSpec& r : c.refs) {
    if (r.index != refIndex || r.kind != RefSpec::Record) continue;
    Obj::Value& v = o.values[static_cast<std::size_t>(r.field)];
    o.Changed(static_cast<std::size_t>(r.field));
    o.refTargets.Erase(refIndex);
    if (target == 0) {
      v.Reset();
      return;
    }
    Obj& t = ObjOf(target);
    if (t.classNo != r.targetClass) Fail("reference " + std::to_string(refIndex) + " takes another class");
    if (t.rowid == 0) {
      o.refTargets.Set(refIndex, target);  // written when the record is saved
    } else {
      v.null = false;
      v.i = t.rowid;
    }
    return;
  }
  Fail("record reference " + std::to_string(refIndex) + " of " + c.name + " does not exist");
}

namespace {
struct ListEntry {
  std::int64_t rowid;
  TLink pending;
};
}  // namespace

static std::vector<ListEntry> ListEntries(HostDatabase& hdb, HostDatabase::Obj& list,
                                          const RefSpec& def, sqlite3* db);

std::int32_t HostDatabase::ListCount(Obj& list) {
  const ClassSpec& oc = ClassOf(ObjOf(list.owner).classNo);
  for (const RefSpec& r : oc.refs)
    if (r.index == list.refIndex) return static_cast<I32>(ListEntries(*this, list, r, db_).size());
  return 0;
}

void* HostDatabase::ListItem(Obj& list, I32 index) {
  const ClassSpec& oc = ClassOf(ObjOf(list.owner).classNo);
  for (const RefSpec& r : oc.refs) {
    if (r.index != list.refIndex) continue;
    const std::vector<ListEntry> entries = ListEntries(*this, list, r, db_);
    if (index < 0 || index >= static_cast<I32>(entries.size())) return nullptr;
    const ListEntry& e = entries[static_cast<std::size_t>(index)];
    if (e.pending) return ObjOf(e.pending).proxy;
    Obj& item = NewObj(list.db, r.itemClass);
    LoadRow(item, e.rowid);
    void* proxy = HandOut(item);
    GiveUpOldValues();
    return proxy;
  }
  return nullptr;
}

void HostDatabase::ListAdd(Obj& list, TLink item) {
  if (item == 0) Fail("AddItem without a record");
  Obj& i = ObjOf(item);
  const ClassSpec& oc = ClassOf(ObjOf(list.owner).classNo);
  for (const RefSpec& r : oc.refs)
    if (r.index == list.refIndex && r.itemClass != i.classNo) Fail("AddItem of another class");
  if (std::find(list.pending.begin(), list.pending.end(), item) == list.pending.end())
    list.pending.push_back(item);
}

static std::vector<ListEntry> ListEntries(HostDatabase& hdb, HostDatabase::Obj& list,
                                          const RefSpec& def, sqlite3* db) {
  std::vector<ListEntry> out;
  HostDatabase::Obj& owner = hdb.ObjOf(list.owner);
  if (owner.rowid != 0) {
    const ClassSpec& ic = hdb.ClassOf(def.itemClass);
    Stmt st(hdb, "SELECT " + KeyColumn(ic) + " FROM " + Quote(ic.name) + " WHERE " +
                    hdb.ColumnOf(ic, def.itemField) + " = ? ORDER BY " + KeyColumn(ic));
    sqlite3_bind_int64(st.get(), 1, owner.rowid);
    while (st.Step() == SQLITE_ROW) out.push_back({sqlite3_column_int64(st.get(), 0), 0});
  }
  for (TLink p : list.pending) {
    HostDatabase::Obj* item = hdb.ObjOfOrNull(p);
    if (!item) continue;
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const ListEntry& e) { return item->rowid && e.rowid == item->rowid; });
    if (same != out.end())
      same->pending = p;
    else
      out.push_back({item->rowid, p});
  }
  return out;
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

// --- record-type descriptions --------------------------------------------------------

void* HostDatabase::ObjectDef(I32 classNo) {
  auto it = objectDefs_.find(classNo);
  if (it != objectDefs_.end()) return it->second.second;
  ClassOf(classNo);
  const TLink h = NewHandle();
  defClasses_[h] = classNo;
  void* def = host_.Call<void*>("CRoObjectDef", "NewObject", h);
  objectDefs_[classNo] = {h, def};
  return def;
}

namespace {
// Texts whose addresses the host hands out; they live as long as the process.
const char16_t* Keep(const std::string& utf8) {
  static std::map<std::string, std::u16string> texts;
  auto it = texts.find(utf8);
  if (it == texts.end()) it = texts.emplace(utf8, System::Utf8ToUtf16(utf8)).first;
  return it->second.c_str();
}
}  // namespace

void HostDatabase::FillObjectDef(TLink defLink, KW::CRoObjectDefInit* init) {
  const ClassSpec& c = ClassOf(defClasses_.at(defLink));
  init->Value4 = c.classNo;
  init->Kind = c.kind;
  init->TypeName = Keep(c.name);
  init->Text1 = Keep(c.name);
  init->FieldCount = static_cast<I32>(c.fields.size());
  init->PKCount = static_cast<I32>(std::min<std::size_t>(c.pk.size(), 16));
  for (I32 i = 0; i < init->PKCount; ++i) init->PK[i] = c.pk[static_cast<std::size_t>(i)];
  init->SKCount = static_cast<I32>(std::min<std::size_t>(c.sk.size(), 16));
  for (I32 i = 0; i < init->SKCount; ++i) init->SK[i] = c.sk[static_cast<std::size_t>(i)];
  for (const RefSpec& r : c.refs)
    if (r.index >= 0 && r.index < 128) {
      init->RefCount = std::max(init->RefCount, r.index + 1);
      init->Refs1[r.index] = r.targetClass;
      init->Refs2[r.index] = r.kind == RefSpec::List ? r.itemClass : r.field;
    }
  init->Text7 = UnicodeString::FromUtf8(c.name);
}

void HostDatabase::FillFieldDef(TLink defLink, I32 pos, AW::CRoFieldDef* def) {
  Count(mGetFieldDef);
  const ClassSpec& c = ClassOf(defClasses_.at(defLink));
  if (pos < 0 || pos >= static_cast<I32>(c.fields.size())) return;
  const FieldSpec& f = c.fields[static_cast<std::size_t>(pos)];
  def->Name = Keep(f.name);
  def->Type = static_cast<I32>(f.type);
  def->Value4 = pos;
  def->Flag36 = f.nullable ? 1 : 0;
}

I32 HostDatabase::FieldNo(TLink defLink, const UnicodeString& name) {
  Count(mGetFieldNo);
  const ClassSpec& c = ClassOf(defClasses_.at(defLink));
  const std::string n = name.ToUtf8();
  for (std::size_t i = 0; i < c.fields.size(); ++i)
    if (c.fields[i].name == n) return static_cast<I32>(i);
  return -1;
}

// --- cursors -----------------------------------------------------------------------------

void HostDatabase::CursorInit(TLink cursor, TLink db, I32 classNo) {
  host_.Log("_CRoCursor.Init " + std::to_string(classNo));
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
  host_.Log("_CRoCursor.Open " + std::to_string(cur.classNo));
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
  Obj& o = NewObj(c.db, c.classNo);
  LoadRow(o, c.rows[c.pos]);
  void* proxy = HandOut(o);
  c.current = o.link;
  GiveUpOldValues();
  return proxy;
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
