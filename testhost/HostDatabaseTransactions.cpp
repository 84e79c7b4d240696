// The test host's database: transactions, the saves and deletes inside
// them, and what a rollback or a failed save gives back to the objects.
#include "HostDatabase.h"
#include "HostDatabaseSql.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using namespace sql;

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

// A row a save wrote: inserted (no values before), or updated from the
// values it had before.
struct HostDatabase::Written {
  const ClassSpec* c;
  std::int64_t rowid;
  std::vector<Obj::Value> before;
};

namespace {
// Binds the values (only those to be written) from parameter 1 on; gives the
// next parameter's number.
int BindValues(sqlite3_stmt* st, const ClassSpec& c, const std::vector<HostDatabase::Obj::Value>& values,
               bool changedOnly) {
  int n = 1;
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    if (changedOnly && !values[i].changed) continue;
    const HostDatabase::Obj::Value& v = values[i];
    const FieldType t = c.fields[i].type;
    if (v.null)
      sqlite3_bind_null(st, n);
    else if (IsWhole(t))
      sqlite3_bind_int64(st, n, v.i);
    else if (IsReal(t))
      sqlite3_bind_double(st, n, v.d);
    // The values stay as they are until the statement is reset.
    else if (IsBytes(t))
      sqlite3_bind_blob(st, n, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
    else
      sqlite3_bind_text(st, n, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
    ++n;
  }
  return n;
}

// Which fields of the object are to be written.
std::vector<bool> ChangedFields(const HostDatabase::Obj& o) {
  std::vector<bool> changed(o.values.size());
  for (std::size_t i = 0; i < o.values.size(); ++i) changed[i] = o.values[i].changed;
  return changed;
}
}  // namespace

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
  ++commits_;
  // What the transaction wrote is in its rows now.
  for (const auto& [link, rowid] : txRowids_)
    if (Obj* o = ObjOfOrNull(link)) DropPack(*o);
  txRowids_.clear();
  host_.Log("_CRoDatabase.Commit");
  if (onCommit) onCommit();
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
    if (Obj* o = ObjOfOrNull(link); o && !o->isList) RolledBack(*o, rowid);
  txRowids_.clear();
  host_.Log("_CRoDatabase.Rollback");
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
  const bool check = !insert && !o.AnyChanged();
  if (takeBack_ && !insert && !check) {
    // What the row held, to be written back should the save fail.
    Obj before;
    before.classNo = o.classNo;
    LoadRow(before, o.rowid);
    takeBack_->push_back({&c, o.rowid, std::move(before.values)});
  }
  Stmt st(*this, insert ? Statement(SqlOf(c).insert) : UpdateOf(c, o));
  const int n = BindValues(st.get(), c, o.values, !insert);
  if (!insert) sqlite3_bind_int64(st.get(), n, o.rowid);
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
    if (takeBack_) takeBack_->push_back({&c, o.rowid, {}});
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
      item->Changed(static_cast<std::size_t>(def->itemField));
      if (!SaveRow(*item)) return false;
    }
    if (kept_) kept_->push_back({list, list->rowid, {}, {}, list->pending});
    std::vector<TLink>().swap(list->pending);
  }
  return true;
}

bool HostDatabase::WritesAlone(Obj& o) {
  if (o.isList) return o.pending.empty();
  if (!o.refTargets.empty()) return false;
  for (const auto& [ref, listLink] : o.lists)
    if (const Obj* list = ObjOfOrNull(listLink); list && !list->pending.empty()) return false;
  return true;
}


void HostDatabase::TakeBack(const std::vector<Written>& written) {
  for (auto w = written.rbegin(); w != written.rend(); ++w) {
    ClassSql& sql = SqlOf(*w->c);
    if (w->before.empty()) {
      Stmt st(*this, sql.erase);
      sqlite3_bind_int64(st.get(), 1, w->rowid);
      st.Step();
    } else {
      Stmt st(*this, sql.rewrite);
      sqlite3_bind_int64(st.get(), BindValues(st.get(), *w->c, w->before, false), w->rowid);
      st.Step();
    }
  }
}

bool HostDatabase::Save(Obj& o) {
  host_.LogCall("_ARoObject", "Save", o.classNo);
  // A save that writes more than the object's own row (the records it refers
  // to that are not yet written, the items added to its lists) is undone as a
  // whole when a row fails: inside a transaction by taking its rows back,
  // outside one by a savepoint that makes it a transaction of its own. A row
  // alone is written whole or not at all. The objects change only with a
  // save that succeeds.
  const bool alone = WritesAlone(o);
  const bool savepoint = !alone && !InTransaction();
  std::vector<Kept> kept;
  std::vector<Written> written;
  kept_ = alone ? nullptr : &kept;
  takeBack_ = alone || savepoint ? nullptr : &written;
  if (savepoint) RunCached(savepoint_);
  bool ok = false;
  try {
    ok = SaveRow(o);
  } catch (const System::Exception& e) {
    host_.lastErrorMessage = std::u16string(e.Message.view());
  } catch (const std::exception& e) {
    host_.lastErrorMessage = std::u16string(UnicodeString::FromUtf8(e.what()).view());
  }
  kept_ = nullptr;
  takeBack_ = nullptr;
  if (ok) {
    if (savepoint) RunCached(release_);
    GiveUpOldValues();
    return true;
  }
  // On some errors (a full disk, an I/O error) SQLite has rolled the whole
  // transaction back itself, the savepoint and the rows with it.
  if (InTransaction()) {
    if (savepoint) {
      RunCached(rollbackTo_);
      RunCached(release_);
    } else {
      try {
        TakeBack(written);
      } catch (...) {
        // The reason of the failure stays the one the host gives.
      }
    }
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
  host_.LogCall("_ARoObject", "Delete", o.classNo);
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

}  // namespace TH
