// The test host's database: the record and list objects handed to the
// add-in, their release, the values they give up when unused, and the
// references and lists they reach.
#include <algorithm>
#include <cstring>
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
  DropPack(o);
  host_.Released(h);
  objects_.erase(h);
  if (proxy) Exports().delObject(proxy);
}

void HostDatabase::ClearCaches() {
  for (auto& [link, c] : cursors) CursorRelease(*c);
  ReleaseObjects();
}

void HostDatabase::ProxyDeleted(TLink link) {
  Obj* o = objects_.Find(link);
  if (!o) return;
  DropPack(*o);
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
  if (o.packedAt) {
    Unpack(o);
    return o;
  }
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
    // A record written in the open transaction keeps its values (packed): a
    // rollback takes its row away, or back to what it was before.
    if (inTransaction_ && o->tx == tx_) Pack(*o);
    std::vector<Obj::Value>().swap(o->values);
    o->evicted = true;
  }
}

namespace {
void PutNumber(std::string& out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<char>(v | 0x80));
  out.push_back(static_cast<char>(v));
}
std::uint64_t GetNumber(const char*& p) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

// A record's pack: a byte that says whether a rollback took its row (then
// every value is to be written, the id is the record's own), then each value
// that is not null: its field number plus one, then a whole number (signs
// folded in), the eight bytes of a real number, or the length and the bytes
// of a text; a 0 ends the record.
constexpr char kAsWritten = 0, kRolledBack = 1;
}  // namespace

void HostDatabase::Pack(Obj& o) {
  const ClassSpec& c = ClassOf(o.classNo);
  DropPack(o);
  if (packed_.empty()) packed_.push_back('\0');  // offset 0 stands for none
  o.packedAt = packed_.size();
  ++packs_;
  packed_.push_back(kAsWritten);
  for (std::size_t i = 0; i < o.values.size(); ++i) {
    const Obj::Value& v = o.values[i];
    if (v.null) continue;
    PutNumber(packed_, i + 1);
    const FieldType t = c.fields[i].type;
    if (IsWhole(t)) {
      PutNumber(packed_, (static_cast<std::uint64_t>(v.i) << 1) ^ static_cast<std::uint64_t>(v.i >> 63));
    } else if (IsReal(t)) {
      packed_.append(reinterpret_cast<const char*>(&v.d), sizeof v.d);
    } else {
      PutNumber(packed_, v.bytes.size());
      packed_.append(v.bytes);
    }
  }
  PutNumber(packed_, 0);
}

void HostDatabase::DropPack(Obj& o) {
  if (!o.packedAt) return;
  o.packedAt = 0;
  if (--packs_ == 0) std::string().swap(packed_);
}

void HostDatabase::Unpack(Obj& o) {
  const ClassSpec& c = ClassOf(o.classNo);
  o.values.assign(c.fields.size(), Obj::Value());
  const char* p = packed_.data() + o.packedAt;
  const bool rolledBack = *p++ == kRolledBack;
  for (std::uint64_t field; (field = GetNumber(p)) != 0;) {
    Obj::Value& v = o.values[static_cast<std::size_t>(field - 1)];
    v.null = false;
    const FieldType t = c.fields[static_cast<std::size_t>(field - 1)].type;
    if (IsWhole(t)) {
      const std::uint64_t folded = GetNumber(p);
      v.i = static_cast<std::int64_t>(folded >> 1) ^ -static_cast<std::int64_t>(folded & 1);
    } else if (IsReal(t)) {
      std::memcpy(&v.d, p, sizeof v.d);
      p += sizeof v.d;
    } else {
      const auto n = static_cast<std::size_t>(GetNumber(p));
      v.bytes.assign(p, n);
      p += n;
    }
  }
  o.evicted = false;
  if (rolledBack) WrittenWhole(o);
  DropPack(o);
  Used(o);
}

void HostDatabase::RolledBack(Obj& o, std::int64_t rowid) {
  o.rowid = rowid;
  if (o.evicted && o.packedAt) {
    // Read back when it is used.
    packed_[o.packedAt] = kRolledBack;
    return;
  }
  WrittenWhole(Resident(o));
}

void HostDatabase::WrittenWhole(Obj& o) {
  for (Obj::Value& v : o.values) v.changed = true;
  const ClassSpec& c = ClassOf(o.classNo);
  if (c.idField >= 0) {
    Obj::Value& id = o.values[static_cast<std::size_t>(c.idField)];
    id.null = o.rowid == 0;
    id.i = o.rowid;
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
