// The test host's database: the record and list objects handed to the
// add-in, their values, their release, and the references and lists they
// reach.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "HostDatabase.h"
#include "HostDatabaseSql.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using namespace sql;

// For links that may have gone in the meantime, such as remembered lists, pending targets and
// pending list items.
HostDatabase::Obj* HostDatabase::ObjOfOrNull(TLink link) { return objects_.Find(link); }

// For links that must be live; an unknown or already released one fails.
HostDatabase::Obj& HostDatabase::ObjOf(TLink link) {
  Obj* o = ObjOfOrNull(link);
  if (!o) Fail("unknown record object " + std::to_string(link));
  return *o;
}

// Builds an object that is not in the table yet: it gets its link and proxy only in HandOut. With
// forRow the values stay without slots, because ReadRow lays them out to fit the row, so such an
// object must go through ReadRow before its fields are used.
HostDatabase::Obj HostDatabase::NewObj(TLink db, I32 classNo, bool forRow) {
  const ClassSpec& c = ClassOf(classNo);
  Obj o;
  o.classNo = classNo;
  o.db = db;
  o.isList = c.kind == 2 || c.kind == 3;
  if (!o.isList && !forRow) {
    const auto at = static_cast<std::size_t>(classNo);
    // Only a starting size for the texts, 0 where the class has no entry; TextRoom enlarges the
    // block when it is not enough.
    o.values.Assign(c.fields.size(), classNo >= 0 && at < textRoom_.size() ? textRoom_[at] : 0);
  }
  return o;
}

const HostDatabase::AddInExports& HostDatabase::Exports() {
  // Found again for another add-in (a test may load one after another).
  if (exports_.addIn != host_.Plova() || !exports_.newRoObject) {
    exports_.addIn = host_.Plova();
    auto find = [this](const char* cls, const char* method) {
      void* f = host_.FindExport(cls, method);
      // Throws with the name of the export, so that a null pointer is never stored and called
      // later.
      if (!f) throw std::runtime_error(std::string("add-in export missing: ") + cls + "." + method);
      return f;
    };
    exports_.newRoObject = reinterpret_cast<AddInExports::NewRoObjectFn>(find("CRoDatabase", "NewRoObject"));
    exports_.delObject = reinterpret_cast<AddInExports::DelObjectFn>(find("ARoObject", "DelObject"));
  }
  return exports_;
}

// Gives the object its link and proxy and moves it into the table, which owns it from then on. The
// proxy comes from the add-in when the object's database has an object behind its link, and
// otherwise from the host itself.
HostDatabase::Obj& HostDatabase::HandOut(Obj&& made) {
  TLink h = 0;
  void* proxy = nullptr;
  const TestHost::Link* db = host_.links.Find(made.db);
  if (db && db->object) h = Exports().newRoObject(db->object, made.classNo);
  // NewRoObject returns only a link; the address of the proxy is taken from the host's link table.
  // If the link is not found there, the host makes the proxy itself.
  if (const TestHost::Link* link = h ? host_.links.Find(h) : nullptr) {
    proxy = link->object;
  } else {
    // A plain database makes no proxies: the host creates a plain one itself.
    h = NewHandle();
    proxy = host_.Call<void*>(made.isList ? "CRoContainer" : "CRoRecord", "NewObject", h);
  }
  // Moved only here, since the steps above still read the database, class and list flag from it.
  Obj& o = objects_.Emplace(h, std::move(made));
  o.link = h;
  o.proxy = proxy;
  return o;
}

void HostDatabase::ReleaseObj(Obj& o) {
  // Link and proxy are copied out because erasing destroys the object that o refers to; the caller
  // must not use o afterwards. The object leaves the table before the proxy is deleted, so if the
  // add-in reports that deletion back, ProxyDeleted finds nothing and returns.
  const TLink h = o.link;
  void* proxy = o.proxy;
  host_.Released(h);
  objects_.erase(h);
  if (proxy) Exports().delObject(proxy);
}

void HostDatabase::ClearCaches() {
  // Cursors let go of their records first, while those are still in the table. After this call,
  // links and proxies handed out earlier must no longer be used.
  for (auto& [link, c] : cursors) CursorRelease(*c);
  ReleaseObjects();
}

// The counterpart of ReleaseObj for a deletion begun by the add-in: it does not call delObject, as
// the proxy is already going. Cursors standing on the record forget it, so that they do not keep a
// dead link.
void HostDatabase::ProxyDeleted(TLink link) {
  Obj* o = objects_.Find(link);
  if (!o) return;
  for (auto& [cursorLink, c] : cursors)
    if (c->current == link) c->current = 0;
  objects_.erase(link);
}

void HostDatabase::ReleaseObjects() {
  std::vector<TLink> links;
  links.reserve(objects_.size());
  // The links are collected first because each release erases from the table being walked. They
  // are looked up again below, since deleting one proxy may take other objects with it.
  for (auto& [h, o] : objects_) links.push_back(h);
  for (TLink h : links)
    if (Obj* o = ObjOfOrNull(h)) ReleaseObj(*o);
}

// --- rows ---------------------------------------------------------------------------

RecordValues& RecordValues::operator=(const RecordValues& other) {
  // Without this test, Release would free the very block that is to be copied.
  if (this == &other) return *this;
  Release();
  if (!other.block_) return *this;
  const Head& h = other.Header();
  // Head, slots and text room are copied in one piece. This works because a slot holds its text as
  // an offset, not as a pointer, so the copied slots fit the new block unchanged.
  const std::size_t bytes = kSlotsAt + h.count * sizeof(Slot) + h.room;
  block_ = static_cast<char*>(std::malloc(bytes));
  if (!block_) throw std::bad_alloc();
  std::memcpy(block_, other.block_, bytes);
  return *this;
}

// Lays out one block: the head, then the slots, then the room for texts. Earlier values are
// dropped, and a count of 0 leaves no block at all, which is why other members test block_ first.
void RecordValues::Assign(std::size_t count, std::size_t textBytes) {
  Release();
  if (count == 0) return;
  block_ = static_cast<char*>(std::malloc(kSlotsAt + count * sizeof(Slot) + textBytes));
  if (!block_) throw std::bad_alloc();
  new (block_) Head{static_cast<std::uint32_t>(count), 0, static_cast<std::uint32_t>(textBytes)};
  // ReadRow skips the NULL columns of a row and so relies on the state a new slot starts in.
  for (std::size_t i = 0; i < count; ++i) new (Slots() + i) Slot();
}

// Counts only texts still in use. This can be less than the head's used count, because a shortened
// or replaced text leaves its old bytes behind.
std::uint32_t RecordValues::TextBytes() const {
  if (!block_) return 0;
  std::uint32_t n = 0;
  for (const Slot& s : *this) n += s.isText && !s.null ? s.text.size : 0;
  return n;
}

// Moves the values to a block with the given text room and closes the gaps on the way. The room
// must be at least TextBytes(), and pointers into the old block are dead afterwards.
void RecordValues::Grow(std::size_t room) {
  const Head& h = Header();
  const std::size_t slots = kSlotsAt + h.count * sizeof(Slot);
  char* grown = static_cast<char*>(std::malloc(slots + room));
  if (!grown) throw std::bad_alloc();
  std::memcpy(grown, block_, slots);
  char* const old = block_;
  // Taken before block_ changes, as Texts() works from the current block.
  const char* const from = Texts();
  block_ = grown;
  Head& now = Header();
  now.room = static_cast<std::uint32_t>(room);
  // Counts up again as the texts are packed: if only a 4-byte text at offset 6 is still in use, it
  // moves to offset 0 and used ends at 4.
  now.used = 0;
  // Only the texts in use move.
  for (Slot& s : *this)
    if (s.isText && !s.null) {
      std::memcpy(Texts() + now.used, from + s.text.at, s.text.size);
      s.text.at = now.used;
      now.used += s.text.size;
    }
  std::free(old);
}

void RecordValues::SetText(std::size_t field, std::string_view bytes) {
  // Bytes of the block itself are copied before it may move.
  const bool own = block_ && bytes.data() >= block_ && bytes.data() < Texts() + Header().room;
  // Stays empty for bytes from elsewhere, so only the rare case of a text taken from this same
  // record pays for a copy.
  const std::string copy(own ? bytes : std::string_view());
  const char* from = own ? copy.data() : bytes.data();
  char* to = TextRoom(field, bytes.size());
  // An empty view may carry a null pointer, which must not be passed to memmove.
  if (!bytes.empty()) std::memmove(to, from, bytes.size());
}

// Makes the field a non-null text of the given length and returns where its bytes go; the caller
// must fill them. The pointer holds only until the block is next moved or released.
char* RecordValues::TextRoom(std::size_t field, std::size_t bytes) {
  if (bytes > 0xFFFFFFFFu) throw std::length_error("text too long for a record");
  const auto size = static_cast<std::uint32_t>(bytes);
  Slot* s = &Slots()[field];
  // In its old place when it fits there.
  if (s->isText && !s->null && size <= s->text.size) {
    // The place shrinks with the text: after 10 bytes are replaced by 4, a later text of 5 no
    // longer fits here and takes new room.
    s->text.size = size;
    return Texts() + s->text.at;
  }
  Head* h = &Header();
  // Written as a subtraction because used never exceeds room, whereas adding size to used could
  // wrap around in 32 bits.
  if (h->room - h->used < size) {
    // Grows by half or to what is needed, whichever is more. With room 100 and 90 bytes in use, a
    // new text of 20 gives 166 and one of 500 gives 590.
    Grow(std::max<std::size_t>(TextBytes() + size, h->room + h->room / 2 + 16));
    // Both pointers still point into the block that Grow has freed.
    h = &Header();
    s = &Slots()[field];
  }
  s->text = {h->used, size};
  s->isText = true;
  s->null = false;
  h->used += size;
  return Texts() + s->text.at;
}

void HostDatabase::ReadRow(Obj& o, sqlite3_stmt* st) {
  const ClassSpec& c = ClassOf(o.classNo);
  const std::size_t count = c.fields.size();
  // Column 0 is the row's key, so field i stands in column i + 1; a statement read here must
  // select in that order.
  o.rowid = sqlite3_column_int64(st, 0);
  // Each column's value is taken once and read in place: the connection has
  // no locks of its own, so a column's value needs no protection of its own.
  rowValues_.resize(count);
  rowTexts_.resize(count);
  std::size_t textBytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    sqlite3_value* v = sqlite3_column_value(st, static_cast<int>(i) + 1);
    // A null pointer marks a NULL column for the second pass.
    rowValues_[i] = sqlite3_value_type(v) == SQLITE_NULL ? nullptr : v;
    const FieldType t = c.fields[i].type;
    if (!rowValues_[i] || IsWhole(t) || IsReal(t)) continue;
    const void* p = IsBytes(t) ? sqlite3_value_blob(v) : sqlite3_value_text(v);
    // Asked for only after the blob or text call, since that call may convert the value and change
    // its length.
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
    // SQLite returns a null pointer for a blob of no bytes.
    rowTexts_[i] = std::string_view(static_cast<const char*>(p ? p : ""), n);
    textBytes += n;
  }
  // Room for every text of the row at once.
  o.values.Assign(count, textBytes);
  for (std::size_t i = 0; i < count; ++i) {
    sqlite3_value* v = rowValues_[i];
    if (!v) continue;
    Obj::Value& value = o.values[i];
    const FieldType t = c.fields[i].type;
    if (IsWhole(t)) {
      value.i = sqlite3_value_int64(v);
      value.null = false;
    } else if (IsReal(t)) {
      value.d = sqlite3_value_double(v);
      value.null = false;
    } else {
      const std::string_view text = rowTexts_[i];
      // The room was sized for the whole row, so this does not move the block: texts of 5 and 7
      // bytes land at offsets 0 and 5 of 12.
      char* to = o.values.TextRoom(i, text.size());
      if (!text.empty()) std::memcpy(to, text.data(), text.size());
    }
  }
}

void HostDatabase::LoadRow(Obj& o, std::int64_t rowid) {
  const ClassSpec& c = ClassOf(o.classNo);
  Stmt st(*this, SqlOf(c).byKey);
  sqlite3_bind_int64(st.get(), 1, rowid);
  // Here a missing row is a failure, while GetReference answers it with null.
  if (st.Step() != SQLITE_ROW) Fail("record " + std::to_string(rowid) + " of " + c.name + " is gone");
  ReadRow(o, st.get());
}

// Puts the given key back, 0 for a record that has no row, and has the next save write every
// field.
void HostDatabase::RolledBack(Obj& o, std::int64_t rowid) {
  o.rowid = rowid;
  WrittenWhole(o);
}

void HostDatabase::WrittenWhole(Obj& o) {
  for (Obj::Value& v : o.values) v.changed = true;
  const ClassSpec& c = ClassOf(o.classNo);
  if (c.idField >= 0) {
    Obj::Value& id = o.values[static_cast<std::size_t>(c.idField)];
    // The id field follows the key: key 17 gives id 17, and key 0 gives a null id.
    id.null = o.rowid == 0;
    id.i = o.rowid;
  }
}

// Looks in three places in turn: a list already made, a target not yet saved, and last the key
// stored in the field.
void* HostDatabase::GetReference(Obj& o, I32 refIndex) {
  const ClassSpec& c = ClassOf(o.classNo);
  const RefSpec* r = nullptr;
  for (const RefSpec& s : c.refs)
    if (s.index == refIndex) r = &s;
  if (!r) Fail("reference " + std::to_string(refIndex) + " of " + c.name + " does not exist");
  if (r->kind == RefSpec::List) {
    // A list is made once for each owner and reference, so asking again returns the same proxy as
    // long as the list has not been released.
    if (const TLink* known = o.lists.Find(refIndex))
      if (Obj* l = ObjOfOrNull(*known)) return l->proxy;
    Obj made = NewObj(o.db, r->targetClass);
    // The list methods use these two to find the owner's key and the reference's definition again.
    made.owner = o.link;
    made.refIndex = refIndex;
    const TLink owner = o.link;
    Obj& list = HandOut(std::move(made));
    // The owner stays where it is while the add-in makes the proxy.
    ObjOf(owner).lists.Set(refIndex, list.link);
    return list.proxy;
  }
  // Comes before the stored value, because an unsaved target has no key that the field could hold.
  if (const TLink* pending = o.refTargets.Find(refIndex))
    if (Obj* t = ObjOfOrNull(*pending)) return t->proxy;
  const Obj::Value& v = o.values[static_cast<std::size_t>(r->field)];
  if (v.null || v.i == 0) return nullptr;
  const ClassSpec& target = ClassOf(r->targetClass);
  Stmt st(*this, SqlOf(target).byKey);
  sqlite3_bind_int64(st.get(), 1, v.i);
  // A key whose row no longer exists reads as an empty reference.
  if (st.Step() != SQLITE_ROW) return nullptr;
  // Unlike a list, a record is read anew on each call, so two calls give two separate objects for
  // the same row.
  Obj t = NewObj(o.db, r->targetClass, true);
  ReadRow(t, st.get());
  return HandOut(std::move(t)).proxy;
}

void HostDatabase::SetReference(Obj& o, I32 refIndex, TLink target) {
  const ClassSpec& c = ClassOf(o.classNo);
  for (const RefSpec& r : c.refs) {
    if (r.index != refIndex || r.kind != RefSpec::Record) continue;
    Obj::Value& v = o.values[static_cast<std::size_t>(r.field)];
    o.Changed(static_cast<std::size_t>(r.field));
    // An earlier unsaved target has to go, or GetReference would still prefer it to the new value.
    o.refTargets.Erase(refIndex);
    if (target == 0) {
      o.values.Reset(static_cast<std::size_t>(r.field));
      return;
    }
    Obj& t = ObjOf(target);
    if (t.classNo != r.targetClass) Fail("reference " + std::to_string(refIndex) + " takes another class");
    // Key 0 means the target has no row yet, so its link is remembered instead; a target with key
    // 17 simply puts 17 into the field.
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
// A pending link other than 0 means that an object in memory stands for the entry; its rowid may
// then be 0.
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
    // Built afresh on each call, so an index is good only while neither the rows nor the pending
    // items change.
    const std::vector<ListEntry> entries = ListEntries(*this, list, r, db_);
    if (index < 0 || index >= static_cast<I32>(entries.size())) return nullptr;
    const ListEntry& e = entries[static_cast<std::size_t>(index)];
    // Returns the very proxy that was added, whereas a stored row gets a new object on each call.
    if (e.pending) return ObjOf(e.pending).proxy;
    Obj item = NewObj(list.db, r.itemClass, true);
    LoadRow(item, e.rowid);
    return HandOut(std::move(item)).proxy;
  }
  return nullptr;
}

void HostDatabase::ListAdd(Obj& list, TLink item) {
  if (item == 0) Fail("AddItem without a record");
  Obj& i = ObjOf(item);
  const ClassSpec& oc = ClassOf(ObjOf(list.owner).classNo);
  for (const RefSpec& r : oc.refs)
    if (r.index == list.refIndex && r.itemClass != i.classNo) Fail("AddItem of another class");
  // Adding the same object twice has no effect. Nothing is written here; the item just waits in
  // the pending list.
  if (std::find(list.pending.begin(), list.pending.end(), item) == list.pending.end())
    list.pending.push_back(item);
}

// Gives the stored rows in key order, then the pending items in the order they were added. With
// rows 3 and 5 stored, and row 5 and a new record pending, the result has three entries, the
// second of them served by the pending object.
static std::vector<ListEntry> ListEntries(HostDatabase& hdb, HostDatabase::Obj& list,
                                          const RefSpec& def, sqlite3* db) {
  std::vector<ListEntry> out;
  HostDatabase::Obj& owner = hdb.ObjOf(list.owner);
  // An owner without a row cannot have stored items, so only the pending ones count.
  if (owner.rowid != 0) {
    const ClassSpec& ic = hdb.ClassOf(def.itemClass);
    Stmt st(hdb, "SELECT " + KeyColumn(ic) + " FROM " + Quote(ic.name) + " WHERE " +
                    hdb.ColumnOf(ic, def.itemField) + " = ? ORDER BY " + KeyColumn(ic));
    sqlite3_bind_int64(st.get(), 1, owner.rowid);
    while (st.Step() == SQLITE_ROW) out.push_back({sqlite3_column_int64(st.get(), 0), 0});
  }
  for (TLink p : list.pending) {
    HostDatabase::Obj* item = hdb.ObjOfOrNull(p);
    // The object may have been released since it was added.
    if (!item) continue;
    // The key is tested for 0 first, as two unsaved items would otherwise pass for the same row.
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
