// The test host's database: transactions, the saves and deletes inside
// them, and what a rollback or a failed save gives back to the objects.
#include <algorithm>
#include <utility>
#include <vector>

#include "HostDatabase.h"
#include "HostDatabaseSql.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using namespace sql;

namespace {
// Binds the values (only those to be written) from parameter `first` on;
// gives the next parameter's number.
int BindValues(sqlite3_stmt* st, const ClassSpec& c, const RecordValues& values, bool changedOnly, int first) {
  int n = first;
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    if (changedOnly && !values[i].changed) continue;
    const HostDatabase::Obj::Value& v = values[i];
    const FieldType t = c.fields[i].type;
    if (v.null) {
      sqlite3_bind_null(st, n);
    } else if (IsWhole(t)) {
      sqlite3_bind_int64(st, n, v.i);
    } else if (IsReal(t)) {
      sqlite3_bind_double(st, n, v.d);
    } else {
      // The values stay as they are until the statement is reset.
      const std::string_view bytes = values.Text(i);
      if (IsBytes(t))
        sqlite3_bind_blob(st, n, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
      else
        sqlite3_bind_text(st, n, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
    ++n;
  }
  return n;
}

}  // namespace

void HostDatabase::NoteRowid(Obj& o) {
  if (!inTransaction_ || o.tx == tx_) return;
  o.tx = tx_;
  o.rowidBeforeTx = o.rowid;
}

void HostDatabase::StartTransaction() {
  Exec("BEGIN");
  inTransaction_ = true;
  ++tx_;
  host_.Log("_CRoDatabase.StartTransaction");
}

void HostDatabase::Commit() {
  Exec("COMMIT");
  inTransaction_ = false;
  ++commits_;
  host_.Log("_CRoDatabase.Commit");
  if (onCommit) onCommit();
}

void HostDatabase::Rollback() {
  // SQLite may have ended the transaction already (a full disk during a save).
  if (InTransaction()) Exec("ROLLBACK");
  const bool wasOpen = inTransaction_;
  inTransaction_ = false;
  // Indexes made inside the transaction went with it; they are made again on use.
  indexes_.clear();
  indexedSets_.clear();
  loadSql_.clear();
  if (wasOpen)
    for (auto& [handle, o] : objects_)
      if (o.tx == tx_ && !o.isList) RolledBack(o, o.rowidBeforeTx);
  host_.Log("_CRoDatabase.Rollback");
}

void HostDatabase::BeforeWrite(Obj& o) {
  if (kept_) {
    Kept k{&o, o.rowid, kept_->fields.size(), 0, kept_->changed.size(), 0, false, {}};
    for (const Obj::Value& v : o.values) kept_->changed.push_back(v.changed);
    if (!o.isList) {
      const ClassSpec& c = ClassOf(o.classNo);
      if (c.idField >= 0) kept_->fields.emplace_back(c.idField, o.values[static_cast<std::size_t>(c.idField)]);
      for (const RefSpec& r : c.refs)
        if (r.kind == RefSpec::Record && r.field >= 0 && o.refTargets.Find(r.index))
          kept_->fields.emplace_back(r.field, o.values[static_cast<std::size_t>(r.field)]);
    }
    k.fieldsTo = kept_->fields.size();
    k.changedTo = kept_->changed.size();
    kept_->objects.push_back(std::move(k));
  }
  NoteRowid(o);
}

namespace {
// The item belongs to the owner, whose id it holds.
void OwnedBy(HostDatabase::Obj& item, const RefSpec& def, std::int64_t ownerRowid) {
  HostDatabase::Obj::Value& v = item.values[static_cast<std::size_t>(def.itemField)];
  v.null = false;
  v.i = ownerRowid;
  item.Changed(static_cast<std::size_t>(def.itemField));
}

std::u16string Refused(const ClassSpec& c) {
  return u"Speichern abgelehnt: " + std::u16string(UnicodeString::FromUtf8(c.name).view());
}
}  // namespace

bool HostDatabase::SaveRow(Obj& o) {
  BeforeWrite(o);
  if (o.isList) {
    // A list writes its new items; they belong to the owner once it has an id.
    Obj* owner = ObjOfOrNull(o.owner);
    const RefSpec* def = nullptr;
    if (owner)
      for (const RefSpec& r : ClassOf(owner->classNo).refs)
        if (r.index == o.refIndex) def = &r;
    for (TLink item : o.pending)
      if (Obj* i = ObjOfOrNull(item)) {
        if (owner && owner->rowid && def && def->itemField >= 0) OwnedBy(*i, *def, owner->rowid);
        if (!SaveRow(*i)) return false;
      }
    return true;
  }
  return WriteOwnRow(o) && SaveItems(o);
}

bool HostDatabase::WriteOwnRow(Obj& o) {
  const ClassSpec& c = ClassOf(o.classNo);
  bool returnNull = false;
  if (Inject(Op::Save, o.classNo, returnNull)) {
    host_.lastErrorMessage = Refused(c);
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
  const int n = BindValues(st.get(), c, o.values, !insert, 1);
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
  o.refTargets.clear();
  if (insert) {
    Inserted(o, c, sqlite3_last_insert_rowid(db_));
  } else {
    for (Obj::Value& v : o.values) v.changed = false;
  }
  return true;
}

void HostDatabase::Inserted(Obj& o, const ClassSpec& c, std::int64_t rowid) {
  o.rowid = rowid;
  if (takeBack_) takeBack_->push_back({&c, rowid, {}});
  if (c.idField >= 0) {
    o.values[static_cast<std::size_t>(c.idField)].null = false;
    o.values[static_cast<std::size_t>(c.idField)].i = rowid;
  }
  for (Obj::Value& v : o.values) v.changed = false;
  if (o.classNo >= 0 && o.classNo < kDirectClasses) {
    const auto at = static_cast<std::size_t>(o.classNo);
    if (textRoom_.size() <= at) textRoom_.resize(at + 1);
    textRoom_[at] = o.values.TextBytes();
  }
}

// The items below a record, level by level: each level's items in the order
// of writing them one by one (item by item, each followed by its own items),
// with the owner whose id each takes, and the lists whose items they are.
struct HostDatabase::ItemLevels {
  struct Item {
    Obj* item;
    Obj* owner;
    const RefSpec* def;
  };
  // Level after level: the items, and where each level with items ends.
  std::vector<Item> items;
  std::vector<std::size_t> levelEnds;
  // Depth after depth: the lists of the depth's owners, and where they end.
  std::vector<Obj*> lists;
  std::vector<std::size_t> listEnds;
  // The walk's working room.
  std::vector<std::pair<I32, std::size_t>> depthOf;  // class, depth
  std::vector<Obj*> owners, next;
  void Clear() {
    items.clear();
    levelEnds.clear();
    lists.clear();
    listEnds.clear();
    depthOf.clear();
    owners.clear();
    next.clear();
  }
};

bool HostDatabase::NewItemsBelow(Obj& o, ItemLevels& below) {
  // Written a level at a time, the rows of a class are in the order of
  // writing them one by one where all of its items lie at one depth, are
  // new, refer to no record not yet written and appear once (an object
  // seen in this walk carries its serial).
  const std::uint32_t walk = ++walks_;
  o.walk = walk;
  below.owners.push_back(&o);
  for (std::size_t depth = 0; !below.owners.empty(); ++depth) {
    const std::size_t levelStart = below.items.size();
    for (Obj* owner : below.owners) {
      const ClassSpec& c = ClassOf(owner->classNo);
      for (const auto& [ref, listLink] : owner->lists) {
        Obj* list = ObjOfOrNull(listLink);
        if (!list) continue;
        below.lists.push_back(list);
        if (list->pending.empty()) continue;
        const RefSpec* def = nullptr;
        for (const RefSpec& r : c.refs)
          if (r.index == ref) def = &r;
        if (!def || def->itemField < 0) return false;
        for (TLink itemLink : list->pending) {
          Obj* item = ObjOfOrNull(itemLink);
          if (!item || item->isList || item->rowid != 0 || !item->refTargets.empty() || item->walk == walk)
            return false;
          item->walk = walk;
          auto at = std::find_if(below.depthOf.begin(), below.depthOf.end(),
                                 [&](const auto& d) { return d.first == item->classNo; });
          if (at == below.depthOf.end()) at = below.depthOf.insert(at, {item->classNo, depth});
          if (at->second != depth) return false;
          below.items.push_back({item, owner, def});
          below.next.push_back(item);
        }
      }
    }
    below.listEnds.push_back(below.lists.size());
    if (below.items.size() > levelStart) below.levelEnds.push_back(below.items.size());
    std::swap(below.owners, below.next);
    below.next.clear();
  }
  return true;
}

bool HostDatabase::SaveItems(Obj& o) {
  const bool items = std::any_of(o.lists.begin(), o.lists.end(), [&](const RefLinks::Entry& l) {
    const Obj* list = ObjOfOrNull(l.second);
    return list && !list->pending.empty();
  });
  if (items) {
    // A save of items at once runs no other save of items inside it, so
    // one room serves every save and keeps its size.
    static thread_local ItemLevels below;
    below.Clear();
    if (NewItemsBelow(o, below)) return SaveItemLevels(below);
  }
  // One by one.
  const ClassSpec& c = ClassOf(o.classNo);
  for (auto& [ref, listLink] : o.lists) {
    Obj* list = ObjOfOrNull(listLink);
    if (!list) continue;
    const RefSpec* def = nullptr;
    for (const RefSpec& r : c.refs)
      if (r.index == ref) def = &r;
    for (TLink itemLink : list->pending) {
      Obj* item = ObjOfOrNull(itemLink);
      if (!item || !def || def->itemField < 0) continue;
      OwnedBy(*item, *def, o.rowid);
      if (!SaveRow(*item)) return false;
    }
    std::vector<TLink> written = std::exchange(list->pending, {});
    if (kept_) {
      const std::size_t fields = kept_->fields.size(), changed = kept_->changed.size();
      kept_->objects.push_back({list, list->rowid, fields, fields, changed, changed, true, std::move(written)});
    }
  }
  return true;
}

bool HostDatabase::SaveItemLevels(ItemLevels& below) {
  std::vector<Obj*> run;
  for (std::size_t depth = 0, listFrom = 0; depth < below.listEnds.size(); listFrom = below.listEnds[depth++]) {
    if (depth < below.levelEnds.size()) {
      const std::size_t levelFrom = depth == 0 ? 0 : below.levelEnds[depth - 1], levelTo = below.levelEnds[depth];
      for (std::size_t i = levelFrom; i < levelTo; ++i) {
        const ItemLevels::Item& e = below.items[i];
        OwnedBy(*e.item, *e.def, e.owner->rowid);
        BeforeWrite(*e.item);
        bool returnNull = false;
        if (Inject(Op::Save, e.item->classNo, returnNull)) {
          host_.lastErrorMessage = Refused(ClassOf(e.item->classNo));
          return false;
        }
      }
      // The items of one class that follow each other, some rows at a time.
      for (std::size_t from = levelFrom; from < levelTo;) {
        run.clear();
        const I32 classNo = below.items[from].item->classNo;
        while (from < levelTo && below.items[from].item->classNo == classNo && run.size() < kRowsAtOnce)
          run.push_back(below.items[from++].item);
        if (!InsertRows(ClassOf(classNo), run.data(), run.size())) return false;
      }
    }
    // The lists of this level's owners have written their items.
    for (std::size_t i = listFrom; i < below.listEnds[depth]; ++i) {
      Obj* list = below.lists[i];
      std::vector<TLink> written = std::exchange(list->pending, {});
      if (kept_) {
        const std::size_t fields = kept_->fields.size(), changed = kept_->changed.size();
        kept_->objects.push_back({list, list->rowid, fields, fields, changed, changed, true, std::move(written)});
      }
    }
  }
  return true;
}

bool HostDatabase::InsertRows(const ClassSpec& c, Obj* const* objects, std::size_t count) {
  ClassSql& sql = SqlOf(c);
  if (c.fields.empty() && count > 1) {  // rows without values: one at a time
    for (std::size_t i = 0; i < count; ++i)
      if (!InsertRows(c, objects + i, 1)) return false;
    return true;
  }
  StatementText* text = &sql.insert;
  if (count > 1) {
    if (sql.inserts.size() < count + 1) sql.inserts.resize(count + 1);
    text = &sql.inserts[count];
    if (text->sql.empty()) {
      const std::string one = sql.insert.sql.substr(sql.insert.sql.find(" VALUES ") + 8);
      text->sql = sql.insert.sql;
      for (std::size_t i = 1; i < count; ++i) text->sql += ", " + one;
    }
  }
  Stmt st(*this, *text);
  int param = 1;
  for (std::size_t i = 0; i < count; ++i) param = BindValues(st.get(), c, objects[i]->values, false, param);
  if (sqlite3_step(st.get()) != SQLITE_DONE) {
    host_.lastErrorMessage = std::u16string(UnicodeString::FromUtf8(sqlite3_errmsg(db_)).view());
    return false;
  }
  // The rows took the ids after the table's largest, one by one in their order.
  const std::int64_t last = sqlite3_last_insert_rowid(db_);
  if (sqlite3_changes(db_) != static_cast<int>(count) || last < static_cast<std::int64_t>(count)) {
    host_.lastErrorMessage = u"Zeilen ohne fortlaufende Nummern: " +
                             std::u16string(UnicodeString::FromUtf8(c.name).view());
    return false;
  }
  for (std::size_t i = 0; i < count; ++i)
    Inserted(*objects[i], c, last - static_cast<std::int64_t>(count - 1 - i));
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
      sqlite3_bind_int64(st.get(), BindValues(st.get(), *w->c, w->before, false, 1), w->rowid);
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
  // Made once and kept for the next saves: their memory stays warm.
  if (!keptState_) keptState_ = std::make_unique<KeptState>();
  KeptState& kept = *keptState_;
  std::vector<Written>& written = takeBackRows_;
  kept.Clear();
  written.clear();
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
  for (auto k = kept.objects.rbegin(); k != kept.objects.rend(); ++k) {
    k->o->rowid = k->rowid;
    for (std::size_t f = k->fieldsFrom; f < k->fieldsTo; ++f)
      k->o->values[kept.fields[f].first] = kept.fields[f].second;
    for (std::size_t i = 0; k->changedFrom + i < k->changedTo && i < k->o->values.size(); ++i)
      k->o->values[i].changed = kept.changed[k->changedFrom + i];
    if (k->takesPending) k->o->pending = std::move(k->pending);
  }
  kept.Clear();
  written.clear();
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
