// The test host's database: record classes as tables, their indexes, the
// statement texts of each class, and the record-type descriptions the
// add-in reads.
#include <algorithm>
#include <map>

#include "HostDatabase.h"
#include "HostDatabaseSql.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using namespace sql;

namespace {
// Quote puts a name between double quotes without escaping, so only ASCII-style identifier
// characters may pass: a quote inside a name would end it early in every statement built from it.
// The cast matters because isalnum is undefined for negative char values.
bool ValidName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// The type chosen sets how SQLite converts what is stored. DateTime counts as real and Boolean as
// whole; the types left over, AMemo and Blob, get BLOB, under which the bytes are kept
// unconverted.
const char* SqlType(TH::FieldType t) {
  if (IsText(t)) return "TEXT";
  if (IsWhole(t)) return "INTEGER";
  if (IsReal(t)) return "REAL";
  return "BLOB";
}
}  // namespace

// The class is entered in classes_ before its table and indexes are made, because EnsureIndex
// looks it up again through FindClass. Names are checked first, so a bad one throws before
// anything is changed.
void HostDatabase::DefineClass(const ClassSpec& def) {
  if (!ValidName(def.name)) throw System::Exception(u"invalid class name");
  for (const FieldSpec& f : def.fields)
    if (!ValidName(f.name) || f.name == "_rid") throw System::Exception(u"invalid field name");
  ClassSpec& kept = classes_[def.classNo] = def;
  if (def.classNo >= 0 && def.classNo < kDirectClasses) {
    // Grows only as far as needed: class 5 as the first one makes six entries, and the five below
    // it stay null until they are defined.
    if (direct_.size() <= static_cast<std::size_t>(def.classNo)) direct_.resize(static_cast<std::size_t>(def.classNo) + 1);
    direct_[static_cast<std::size_t>(def.classNo)] = &kept;
  }
  if (def.kind == 2 || def.kind == 3) return;  // lists have no table of their own
  std::string sql = "CREATE TABLE IF NOT EXISTS " + Quote(def.name) + " (";
  // Either way the key is an INTEGER PRIMARY KEY, which SQLite makes an alias of the rowid. That
  // is why sqlite3_last_insert_rowid can serve as the record's id after an insert.
  if (def.idField < 0) sql += "\"_rid\" INTEGER PRIMARY KEY";
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    const FieldSpec& f = def.fields[i];
    // With "_rid" in front even field 0 needs a comma; without it the first field follows the
    // bracket directly.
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
  // Texts built from the former field list would name the wrong columns. Load texts carry the
  // class number as the first element of their key, so only this class's go; the update map is
  // emptied whole and fills again on use.
  classSql_.erase(def.classNo);
  updates_.clear();
  for (auto it = loadSql_.begin(); it != loadSql_.end();)
    it = it->first.front() == def.classNo ? loadSql_.erase(it) : std::next(it);
  // The host finds records by their key field lists, follows references by
  // the referring field and lists by the items' owner field: each has an index.
  const std::vector<I32> idOnly{def.idField};
  // A key list holding just the id field needs no index, as the primary key serves it. Without an
  // id field idOnly is {-1}, which stands for "_rid" in the same way.
  if (!def.pk.empty() && def.pk != idOnly) EnsureIndex(def.classNo, def.pk);
  if (!def.sk.empty()) EnsureIndex(def.classNo, def.sk);
  for (const RefSpec& r : def.refs) {
    if (r.kind == RefSpec::Record && r.field >= 0) EnsureIndex(def.classNo, {r.field});
    // This index lies on the item class's table, not on this one. If that class is not defined
    // yet, its column names are unknown, so the field waits in laterIndexes_ until DefineClass
    // runs for the item class.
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

// Makes an index at most once per set of fields. Class Order with fields {2, 0} gives ix_Order_2_0
// over columns 2 and 0; a later call with {0, 2} does nothing, since lookups by equality on all
// the fields can use either column order.
void HostDatabase::EnsureIndex(I32 classNo, const std::vector<I32>& fields) {
  const ClassSpec* c = FindClass(classNo);
  if (!c || c->kind == 2 || c->kind == 3 || fields.empty()) return;
  if (fields.size() == 1 && (fields[0] < 0 || fields[0] == c->idField)) return;  // the key itself
  std::string name = "ix_" + c->name, columns;
  for (I32 f : fields) {
    name += "_" + (f < 0 ? std::string("rid") : std::to_string(f));
    columns += (columns.empty() ? "" : ", ") + ColumnOf(*c, f);
  }
  // Sorted in a copy, so that the index itself keeps the column order asked for.
  std::vector<I32> set = fields;
  std::sort(set.begin(), set.end());
  // Both sets only remember what was made; Rollback empties them because an index created inside
  // the transaction is gone. IF NOT EXISTS then covers those that survived.
  if (indexes_.count(name) || indexedSets_.count({classNo, set})) return;
  Exec("CREATE INDEX IF NOT EXISTS " + Quote(name) + " ON " + Quote(c->name) + " (" + columns + ")");
  indexes_.insert(name);
  indexedSets_.insert({classNo, std::move(set)});
}


// Gives null for an unknown class. A number in the direct range but past the end of direct_ was
// never defined, as DefineClass would have grown it, so the map is searched only for negative or
// large numbers.
const ClassSpec* HostDatabase::FindClass(I32 classNo) const {
  if (classNo >= 0 && static_cast<std::size_t>(classNo) < direct_.size()) return direct_[static_cast<std::size_t>(classNo)];
  if (classNo >= 0 && classNo < kDirectClasses) return nullptr;
  auto it = classes_.find(classNo);
  return it == classes_.end() ? nullptr : &it->second;
}

// The reference is to the kept definition, which a later DefineClass of the same number
// overwrites; code that must outlast that takes a copy, as CTableRows does.
const ClassSpec& HostDatabase::ClassOf(I32 classNo) const {
  const ClassSpec* c = FindClass(classNo);
  if (!c) throw System::Exception(UnicodeString(u"Unbekannte Klassennummer ") +
                                  System::Sysutils::IntToStr(classNo));
  return *c;
}

std::string HostDatabase::TableOf(I32 classNo) const { return Quote(ClassOf(classNo).name); }

// Any negative number means the "_rid" column, so an idField of -1 maps to the key. A number past
// the last field throws.
std::string HostDatabase::ColumnOf(const ClassSpec& c, I32 fieldNo) const {
  if (fieldNo < 0) return "\"_rid\"";
  if (fieldNo >= static_cast<I32>(c.fields.size()))
    throw System::Exception(UnicodeString(u"Feldnummer ") + System::Sysutils::IntToStr(fieldNo) +
                            u" gibt es in " + UnicodeString::FromUtf8(c.name) + u" nicht");
  return Quote(c.fields[static_cast<std::size_t>(fieldNo)].name);
}

// Builds a class's texts on first use and keeps them until DefineClass drops them. In each text
// with a key condition the key is the last parameter: a rewrite of three fields binds them as 1 to
// 3 and the key as 4.
HostDatabase::ClassSql& HostDatabase::SqlOf(const ClassSpec& c) {
  auto it = classSql_.find(c.classNo);
  if (it != classSql_.end()) return it->second;
  ClassSql q;
  q.select = "SELECT " + SelectList(c) + " FROM " + Quote(c.name);
  q.byKey.sql = q.select + " WHERE " + KeyColumn(c) + " = ?";
  std::string& insert = q.insert.sql;
  // SQL allows no empty column list, so a class without fields needs this form.
  if (c.fields.empty()) {
    insert = "INSERT INTO " + Quote(c.name) + " DEFAULT VALUES";
  } else {
    std::string marks;
    insert = "INSERT INTO " + Quote(c.name) + " (";
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      insert += (i ? ", " : "") + Quote(c.fields[i].name);
      marks += i ? ", ?" : "?";
    }
    // InsertRows searches for " VALUES " and repeats the bracket after it to insert several rows
    // at once, so this spelling and spacing must stay.
    insert += ") VALUES (" + marks + ")";
  }
  q.erase.sql = "DELETE FROM " + Quote(c.name) + " WHERE " + KeyColumn(c) + " = ?";
  for (std::size_t i = 0; i < c.fields.size(); ++i)
    q.rewrite.sql += (i ? ", " : "UPDATE " + Quote(c.name) + " SET ") + Quote(c.fields[i].name) + " = ?";
  if (!c.fields.empty()) q.rewrite.sql += " WHERE " + KeyColumn(c) + " = ?";
  q.exists.sql = "SELECT 1 FROM " + Quote(c.name) + " WHERE " + KeyColumn(c) + " = ?";
  return classSql_.emplace(c.classNo, std::move(q)).first->second;
}

// Gives the statement that writes just the changed fields. Each number enters the key at its full
// width, so fields 1 and 12 cannot be mistaken for 11 and 2.
HostDatabase::CachedStmt& HostDatabase::UpdateOf(const ClassSpec& c, const Obj& o) {
  // Known by the class number and the numbers of the fields, as bytes.
  updateKey_.assign(reinterpret_cast<const char*>(&c.classNo), sizeof c.classNo);
  for (std::size_t i = 0; i < c.fields.size(); ++i)
    if (o.values[i].changed) {
      const auto field = static_cast<std::uint32_t>(i);
      updateKey_.append(reinterpret_cast<const char*>(&field), sizeof field);
    }
  auto known = updates_.find(updateKey_);
  if (known != updates_.end()) return *known->second;
  std::string sql;
  // Ascending field order is what BindValues follows when it binds only changed values. With
  // fields 1 and 3 changed they are parameters 1 and 2, and the key is 3.
  for (std::size_t i = 0; i < c.fields.size(); ++i)
    if (o.values[i].changed)
      sql += (sql.empty() ? "UPDATE " + Quote(c.name) + " SET " : ", ") + Quote(c.fields[i].name) + " = ?";
  // With nothing changed there is no SET list, so the exists query stands in; WriteOwnRow then
  // expects a row instead of a completed update.
  CachedStmt& kept = sql.empty() ? Statement(SqlOf(c).exists) : Statement(sql + " WHERE " + KeyColumn(c) + " = ?");
  updates_.emplace(updateKey_, &kept);
  return kept;
}

// --- record-type descriptions --------------------------------------------------------

void* HostDatabase::ObjectDef(I32 classNo) {
  auto it = objectDefs_.find(classNo);
  if (it != objectDefs_.end()) return it->second.second;
  // Called for its exception alone: an unknown class must fail before a handle is made for it.
  ClassOf(classNo);
  const TLink h = NewHandle();
  // Entered before the handle is passed on, since FillObjectDef, FillFieldDef and FieldNo find the
  // class only through this map and throw without an entry.
  defClasses_[h] = classNo;
  void* def = host_.Call<void*>("CRoObjectDef", "NewObject", h);
  objectDefs_[classNo] = {h, def};
  return def;
}

namespace {
// Texts whose addresses the host hands out; they live as long as the process.
const char16_t* Keep(const std::string& utf8) {
  // A std::map never moves its entries, so the addresses given out stay valid as more texts are
  // added.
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
  // At most 16 key fields are passed on: of 20, the first 16.
  init->PKCount = static_cast<I32>(std::min<std::size_t>(c.pk.size(), 16));
  for (I32 i = 0; i < init->PKCount; ++i) init->PK[i] = c.pk[static_cast<std::size_t>(i)];
  init->SKCount = static_cast<I32>(std::min<std::size_t>(c.sk.size(), 16));
  for (I32 i = 0; i < init->SKCount; ++i) init->SK[i] = c.sk[static_cast<std::size_t>(i)];
  for (const RefSpec& r : c.refs)
    if (r.index >= 0 && r.index < 128) {
      // References are placed by their index, not their order, so the count is the highest index
      // plus one: indexes 0 and 5 give 6, and the places between are left as they were.
      init->RefCount = std::max(init->RefCount, r.index + 1);
      init->Refs1[r.index] = r.targetClass;
      // The meaning of this number depends on the kind: the item class for a list, otherwise the
      // referring field.
      init->Refs2[r.index] = r.kind == RefSpec::List ? r.itemClass : r.field;
    }
  init->Text7 = UnicodeString::FromUtf8(c.name);
}

// A position outside the fields leaves the caller's structure untouched, though the call is still
// counted.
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

// The name must match exactly, including case, unlike FindField of the list's data set; -1 means
// there is no such field.
I32 HostDatabase::FieldNo(TLink defLink, const UnicodeString& name) {
  Count(mGetFieldNo);
  const ClassSpec& c = ClassOf(defClasses_.at(defLink));
  const std::string n = name.ToUtf8();
  for (std::size_t i = 0; i < c.fields.size(); ++i)
    if (c.fields[i].name == n) return static_cast<I32>(i);
  return -1;
}

}  // namespace TH
