// The test host's database: the record and list objects handed to the
// add-in, their release, the values they give up when unused, and the
// references and lists they reach.
#include <algorithm>
#include <stdexcept>

#include "HostDatabase.h"
#include "HostDatabaseSql.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using namespace sql;

HostDatabase::Obj* HostDatabase::ObjOfOrNull(TLink link) { return objects_.Find(link); }

HostDatabase::Obj& HostDatabase::ObjOf(TLink link) {
  Obj* o = ObjOfOrNull(link);
  if (!o) Fail("unknown record object " + std::to_string(link));
  return *o;
}

HostDatabase::Obj HostDatabase::NewObj(TLink db, I32 classNo) {
  const ClassSpec& c = ClassOf(classNo);
  Obj o;
  o.classNo = classNo;
  o.db = db;
  o.isList = c.kind == 2 || c.kind == 3;
  if (!o.isList) o.values.resize(c.fields.size());
  return o;
}

const HostDatabase::AddInExports& HostDatabase::Exports() {
  // Found again for another add-in (a test may load one after another).
  if (exports_.addIn != host_.Plova() || !exports_.newRoObject) {
    exports_.addIn = host_.Plova();
    auto find = [this](const char* cls, const char* method) {
      void* f = host_.FindExport(cls, method);
      if (!f) throw std::runtime_error(std::string("add-in export missing: ") + cls + "." + method);
      return f;
    };
    exports_.newRoObject = reinterpret_cast<AddInExports::NewRoObjectFn>(find("CRoDatabase", "NewRoObject"));
    exports_.delObject = reinterpret_cast<AddInExports::DelObjectFn>(find("ARoObject", "DelObject"));
  }
  return exports_;
}

HostDatabase::Obj& HostDatabase::HandOut(Obj&& made) {
  TLink h = 0;
  void* proxy = nullptr;
  const TestHost::Link* db = host_.links.Find(made.db);
  if (db && db->object) h = Exports().newRoObject(db->object, made.classNo);
  if (const TestHost::Link* link = h ? host_.links.Find(h) : nullptr) {
    proxy = link->object;
  } else {
    // A plain database makes no proxies: the host creates a plain one itself.
    h = NewHandle();
    proxy = host_.Call<void*>(made.isList ? "CRoContainer" : "CRoRecord", "NewObject", h);
  }
  Obj& o = objects_.Emplace(h, std::move(made));
  o.link = h;
  o.proxy = proxy;
  Used(o);
  return o;
}

void HostDatabase::ReleaseObj(Obj& o) {
  const TLink h = o.link;
  void* proxy = o.proxy;
  host_.Released(h);
  objects_.erase(h);
  if (proxy) Exports().delObject(proxy);
}

void HostDatabase::ClearCaches() {
  for (auto& [link, c] : cursors) CursorRelease(*c);
  ReleaseObjects();
}

void HostDatabase::ProxyDeleted(TLink link) {
  if (!objects_.Find(link)) return;
  for (auto& [cursorLink, c] : cursors)
    if (c->current == link) c->current = 0;
  objects_.erase(link);
}

void HostDatabase::ReleaseObjects() {
  std::vector<TLink> links;
  links.reserve(objects_.size());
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
    Obj made = NewObj(o.db, r->targetClass);
    made.owner = o.link;
    made.refIndex = refIndex;
    const TLink owner = o.link;
    Obj& list = HandOut(std::move(made));
    // The owner stays where it is while the add-in makes the proxy.
    ObjOf(owner).lists.Set(refIndex, list.link);
    return list.proxy;
  }
  if (const TLink* pending = o.refTargets.Find(refIndex))
    if (Obj* t = ObjOfOrNull(*pending)) return t->proxy;
  const Obj::Value& v = o.values[static_cast<std::size_t>(r->field)];
  if (v.null || v.i == 0) return nullptr;
  const ClassSpec& target = ClassOf(r->targetClass);
  Stmt st(*this, SqlOf(target).byKey);
  sqlite3_bind_int64(st.get(), 1, v.i);
  if (st.Step() != SQLITE_ROW) return nullptr;
  Obj t = NewObj(o.db, r->targetClass);
  ReadRow(t, st.get());
  void* proxy = HandOut(std::move(t)).proxy;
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
    Obj item = NewObj(list.db, r.itemClass);
    LoadRow(item, e.rowid);
    void* proxy = HandOut(std::move(item)).proxy;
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

}  // namespace TH
