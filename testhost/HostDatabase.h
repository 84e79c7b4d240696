// The test host's database: record classes described by class number, field
// numbers, names and types, stored in SQLite (a file, or ":memory:"). It
// answers the record-object layer's host functions ("_CRoDatabase",
// "_CRoObjectDef", "_ARoObject", "_CRoRecord", "_CRoContainer", "_CRoCursor",
// "CLST", "CLST_Customer"), obtains its record proxies through the add-in's
// "NewRoObject" of "CRoDatabase" and releases them with "DelObject".
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AW_RoBoundary.h"
#include "DataSet.h"
#include "TestHost.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace TH {

// Field types as the host reports them in a field definition.
enum class FieldType : std::int32_t {
  WString = 1,
  Integer = 2,
  Int64 = 3,
  Float = 4,
  DateTime = 5,
  Boolean = 6,
  AMemo = 7,
  WMemo = 8,
  Blob = 14,  // left out of text descriptions
};

struct FieldSpec {
  std::string name;
  FieldType type = FieldType::WString;
  bool nullable = true;
};

// A reference of a record class: to one record (its id kept in a field of
// the referring record) or to a list of records (the items whose field
// `itemField` holds the owner's id).
struct RefSpec {
  enum Kind { Record, List } kind = Record;
  std::int32_t index = 0;
  std::int32_t targetClass = 0;  // the referenced record's class, or the list class
  std::int32_t field = -1;       // Record: the field holding the target's id
  std::int32_t itemClass = 0;    // List: the items' class
  std::int32_t itemField = -1;   // List: the item field holding the owner's id
};

struct ClassSpec {
  std::int32_t classNo = 0;
  std::string name;      // the table's name and the type name
  std::int32_t kind = 1; // 2 and 3: list classes
  std::vector<FieldSpec> fields;
  std::int32_t idField = -1;  // 64-bit key, assigned on the first save
  std::vector<std::int32_t> pk, sk;
  std::vector<RefSpec> refs;
};

// A record exists in the tables only once it is saved: a record created and
// never saved (in a transaction or outside) leaves no row, so a commit never
// keeps it. Saves inside a transaction are discarded by its rollback.
// Destroy it before the test host unloads the add-in: it gives the add-in's
// proxies and record-type descriptions back through the add-in's exports.
class HostDatabase {
 public:
  // Opens (and creates) the database; path ":memory:" keeps it in memory.
  HostDatabase(TestHost& host, const std::string& path);
  ~HostDatabase();
  HostDatabase(const HostDatabase&) = delete;
  HostDatabase& operator=(const HostDatabase&) = delete;

  static HostDatabase* Current();

  // Declares a record or list class; creates its table when missing.
  void DefineClass(const ClassSpec& def);
  const ClassSpec* FindClass(std::int32_t classNo) const;

  // --- fault injection -------------------------------------------------------
  enum class Op { Create, Load, Save, Open, Refresh, Delete };
  // The n-th operation of the kind on the class from now on fails: a create
  // or load raises an exception, a save or delete returns false with the
  // host's last error text, a cursor open returns false, a refresh of a lookup
  // data set (its class) or keyword table (its number) raises. With returnNull a
  // create or load gives null instead.
  void FailNth(Op op, std::int32_t classNo, int n, bool returnNull = false);
  // Called before every create, load, save and cursor open, with the class;
  // may act on the caller (a test presses Cancel) or raise.
  std::function<void(Op op, std::int32_t classNo)> onOperation;
  // Called after each commit of a transaction.
  std::function<void()> onCommit;

  // --- scripted answers of the host's dialogs -----------------------------------
  std::deque<std::int64_t> selections;          // ExecuteSelectLST of "CLST"; empty: 0
  std::deque<std::int64_t> customerSelections;  // of "CLST_Customer"
  std::int32_t inventoryClass = 10;             // the list behind "CLST_Inventory"
  // The host's inventory list as the user sees it: the row it stands on,
  // whether its controls are switched off, and the bookmarks not yet freed.
  struct ListView {
    std::size_t position = 0;
    int controlsDisabled = 0;
    int liveBookmarks = 0;
  };
  ListView inventoryView;
  // Numbers that GenCustNo, GenInventoryNo and GenTestReportNo hand out
  // next, before they count on.
  std::deque<std::u16string> nextCustNos, nextInventoryNos, nextReportNos;

  // --- inspection ----------------------------------------------------------------
  sqlite3* Handle() const { return db_; }
  // Rows of a class's table, each as text columns, in key order.
  std::vector<std::vector<std::string>> Rows(std::int32_t classNo);
  std::int64_t RowCount(std::int32_t classNo);
  // Whether the class's table holds the record with the id.
  bool HasRecord(std::int32_t classNo, std::int64_t id);
  bool InTransaction() const;
  // Transactions committed since the database was opened.
  int Commits() const { return commits_; }
  // Calls of one record-object host method (field access included).
  int Calls(const std::string& method) const;
  // Calls of all record-object host methods.
  int TotalCalls() const;
  void ResetCalls();
  // Record objects handed to the add-in and not yet released.
  std::size_t LiveObjects() const { return objects_.size(); }
  // Releases every record object handed out so far (as "DelObject").
  void ReleaseObjects();
  // The host's cache clearing: every record object handed out is released
  // (the add-in's proxies with it), and a cursor's current record.
  void ClearCaches();
  // The add-in deleted its proxy of a record object: the object goes with it.
  void ProxyDeleted(AW::TLink link);

  // Record-object host methods whose calls are counted.
  enum Method {
    mSave, mDelete, mGetObjectDef, mGetFieldCount, mGetFieldName, mGetTypeName, mGetVariant,
    mGetAMemo, mGetString, mGetWString, mGetBoolean, mGetInteger, mGetInt64, mGetDateTime,
    mSetAMemo, mSetWString, mSetBoolean, mSetInteger, mSetInt64, mSetFloat, mSetDateTime, mIsNull,
    mClear, mGetObject, mSetObject, mGetCount, mGetItem, mAddItem, mCreateRecord, mLoadRecord,
    mGetFieldDef, mGetFieldNo, mInit, mOpen1, mOpen4, mClose, mNext, mIsEof, mGetCurRecord,
    mMethodCount
  };
  struct Obj;
  struct Cursor;
  // Internal: used by the host functions.
  Obj& ObjOf(AW::TLink link);
  Obj* ObjOfOrNull(AW::TLink link);
  AW::TLink NewHandle() { return host_.NewHandle(); }
  void Count(int method);
  [[noreturn]] void Fail(const std::string& message);

  // Operations behind the host functions.
  void* CreateRecord(AW::TLink db, std::int32_t classNo);
  void* LoadRecord(AW::TLink db, std::int32_t classNo, std::int32_t count, const void* values,
                   const std::int32_t* fieldNos);
  bool Save(Obj& o);
  bool Delete(Obj& o);
  void* GetReference(Obj& o, std::int32_t refIndex);
  void SetReference(Obj& o, std::int32_t refIndex, AW::TLink target);
  std::int32_t ListCount(Obj& list);
  void* ListItem(Obj& list, std::int32_t index);
  void ListAdd(Obj& list, AW::TLink item);
  void* ObjectDef(std::int32_t classNo);
  void FillObjectDef(AW::TLink defLink, KW::CRoObjectDefInit* init);
  void FillFieldDef(AW::TLink defLink, std::int32_t pos, AW::CRoFieldDef* def);
  std::int32_t FieldNo(AW::TLink defLink, const UnicodeString& name);
  UnicodeString NextNumber(const std::string& counter, const std::string& prefix, int width);
  void Exec(const std::string& sql);
  // Transactions of the host: real SQLite transactions.
  void StartTransaction();
  void Commit();
  void Rollback();
  // "RefreshLookupDS" and "RefreshKWTable": logged, and nothing else.
  void Refresh(const char* method, std::int32_t number);

  // Cursors.
  void CursorInit(AW::TLink cursor, AW::TLink db, std::int32_t classNo);
  bool CursorOpen(AW::TLink cursor, std::int32_t count, const void* values,
                  const std::int32_t* keyFields, std::int32_t orderCount,
                  const std::int32_t* orderFields);
  Cursor& CursorOf(AW::TLink cursor);
  void* CursorRecord(Cursor& c);
  void CursorRelease(Cursor& c);
  // The cursor's link was given back: the cursor is no more.
  void CursorGone(AW::TLink cursor) { cursors.erase(cursor); }

  // Lists of the host ("CLST").
  struct TableList {
    std::int32_t tableKind = 0;  // the kind the add-in chose ("SetTableDialog")
    std::int32_t classNo = 0;    // the record class the list shows
    std::unique_ptr<System::Data::TDataSet> dataSet;
  };
  std::map<AW::TLink, TableList> tableLists;
  System::Data::TDataSet* DataSetOf(AW::TLink link);
  // The rows of a list, counted without building its data set.
  std::int32_t ListRowCount(AW::TLink link);

  std::string TableOf(std::int32_t classNo) const;
  std::string ColumnOf(const ClassSpec& c, std::int32_t fieldNo) const;
  const ClassSpec& ClassOf(std::int32_t classNo) const;
  std::map<AW::TLink, std::unique_ptr<Cursor>> cursors;

  // Statements are prepared once and kept; one in use by an outer call is
  // prepared afresh for an inner one.
  struct CachedStmt {
    sqlite3_stmt* st = nullptr;
    bool busy = false;
  };
  // The kept statement of the text, prepared on its first use.
  CachedStmt& Statement(const std::string& sql);
  // A statement's text with its kept statement, found on the text's first use.
  struct StatementText {
    std::string sql;
    CachedStmt* kept = nullptr;
  };
  CachedStmt& Statement(StatementText& text) {
    if (!text.kept) text.kept = &Statement(text.sql);
    return *text.kept;
  }

 private:
  friend struct Obj;
  // A new object of the class, with no values (none at all when a row is
  // read into it next), not yet handed out.
  Obj NewObj(AW::TLink db, std::int32_t classNo, bool forRow = false);
  // Gives the object a proxy of the add-in and keeps it under the proxy's handle.
  Obj& HandOut(Obj&& made);
  // The add-in's exports that every object goes through, found once.
  struct AddInExports {
    using NewRoObjectFn = AW::TLink(AWCALL*)(void* db, std::int32_t classNo);
    using DelObjectFn = void(AWCALL*)(void* object);
    AW::PlovaFn addIn = nullptr;  // the add-in they were found in
    NewRoObjectFn newRoObject = nullptr;
    DelObjectFn delObject = nullptr;
  };
  AddInExports exports_;
  const AddInExports& Exports();
  void ReleaseObj(Obj& o);
  bool Inject(Op op, std::int32_t classNo, bool& returnNull);
  void ReadRow(Obj& o, sqlite3_stmt* st);
  void LoadRow(Obj& o, std::int64_t rowid);
  bool SaveRow(Obj& o);
  // What SaveRow does before it writes: the object's state kept for a
  // failure, its row id noted for a rollback.
  void BeforeWrite(Obj& o);
  // The record's own row (after the records it refers to that are not yet
  // written).
  bool WriteOwnRow(Obj& o);
  // A new record's row written: its id, nothing left to write.
  void Inserted(Obj& o, const ClassSpec& c, std::int64_t rowid);
  // The items added to the record's lists, each with its own items.
  bool SaveItems(Obj& o);
  // New items below a record, by depth, to be written a level at a time.
  struct ItemLevels;
  std::uint32_t walks_ = 0;  // the serial of the latest walk over items to be saved
  bool NewItemsBelow(Obj& o, ItemLevels& levels);
  bool SaveItemLevels(ItemLevels& levels);
  // Rows of new records of one class, in one statement.
  bool InsertRows(const ClassSpec& c, Obj* const* objects, std::size_t count);
  // Whether saving the object writes its own row and no other.
  bool WritesAlone(Obj& o);
  // A row a save wrote: inserted, or updated from the values it had before.
  struct Written;
  // The rows of a save of many rows in the open transaction, newest last.
  std::vector<Written>* takeBack_ = nullptr;
  // Deletes the rows inserted and writes back the rows updated, newest first.
  void TakeBack(const std::vector<Written>& written);
  void InstallFunctions();
  // The statements of a class, their texts built once.
  struct ClassSql {
    std::string select;  // "SELECT <key>, <fields> FROM <table>"
    StatementText byKey;  // ... " WHERE <key> = ?"
    StatementText insert, erase, exists;
    StatementText rewrite;  // every field by the key
    // The inserts of 2 to kRowsAtOnce rows, made on first use.
    std::vector<StatementText> inserts;
  };
  static constexpr std::size_t kRowsAtOnce = 16;
  ClassSql& SqlOf(const ClassSpec& c);
  // The update of the fields to be written, by class and fields.
  CachedStmt& UpdateOf(const ClassSpec& c, const Obj& o);
  std::unordered_map<std::string, CachedStmt*> updates_;
  std::string updateKey_;
  // An index on the fields (in this order) of the class's table; a class
  // without a table yet gets it when it is defined.
  void EnsureIndex(std::int32_t classNo, const std::vector<std::int32_t>& fields);
  void RunCached(StatementText& statement);
  StatementText savepoint_{"SAVEPOINT host_save"}, release_{"RELEASE host_save"},
      rollbackTo_{"ROLLBACK TO host_save"};
  // Whether the link is the host's inventory list; the class a list shows.
  bool IsInventory(AW::TLink link) const;
  std::int32_t ListClass(AW::TLink link);

  TestHost& host_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, CachedStmt> statements_;
  std::map<std::int32_t, ClassSql> classSql_;
  std::set<std::string> indexes_;
  // The column sets indexed, by class: one index serves every order of its
  // columns in a lookup by equal values.
  std::set<std::pair<std::int32_t, std::vector<std::int32_t>>> indexedSets_;
  // The SQL of a record load by class and key fields (its index made).
  std::map<std::vector<std::int32_t>, StatementText> loadSql_;
  std::vector<std::int32_t> loadKey_;  // the key of the latest load
  // The row ReadRow reads: each column's value (null for none) and, for a
  // text, its bytes.
  std::vector<sqlite3_value*> rowValues_;
  std::vector<std::string_view> rowTexts_;
  // Bytes of text that the latest record written of each class (below
  // kDirectClasses) held: a new record of the class gets room for as many.
  std::vector<std::uint32_t> textRoom_;
  // A rollback took what the object wrote in the transaction: it gets its
  // row id from before and keeps its values, all of them to be written.
  void RolledBack(Obj& o, std::int64_t rowid);
  // What the object holds is no longer in its row: the next save writes it
  // all, and its id is the row id it has.
  void WrittenWhole(Obj& o);
  std::map<std::int32_t, std::vector<std::vector<std::int32_t>>> laterIndexes_;  // classes not yet defined
  std::map<std::int32_t, ClassSpec> classes_;
  // The classes of the numbers below kDirectClasses, found without a search.
  static constexpr std::int32_t kDirectClasses = 1024;
  std::vector<const ClassSpec*> direct_;
  // The objects by handle; an object stays where it is while it is kept.
  HandleTable<Obj> objects_;
  std::map<std::int32_t, std::pair<AW::TLink, void*>> objectDefs_;  // class -> handle, object
  std::map<AW::TLink, std::int32_t> defClasses_;
  struct Fault {
    Op op;
    std::int32_t classNo;
    int remaining;
    bool returnNull;
  };
  std::vector<Fault> faults_;
  std::map<std::pair<int, std::int32_t>, int> opCounts_;
  std::vector<int> calls_;
  // What a failed save gives back: the state of every object it touched;
  // null in a save that writes one row alone.
  struct Kept;
  struct KeptState;
  std::unique_ptr<KeptState> keptState_;
  KeptState* kept_ = nullptr;
  // The rows of a save, taken back when it fails (`takeBack_` while it runs).
  std::vector<Written> takeBackRows_;
  // The serial of the latest transaction. Each object written or deleted in
  // the open transaction keeps it with its row id as it was before; a
  // rollback gives that back to the objects still handed out (those given
  // back need nothing), so nothing grows with the transaction's rows.
  std::uint32_t tx_ = 0;
  void NoteRowid(Obj& o);
  bool inTransaction_ = false;
  int commits_ = 0;
  HostDatabase* previous_ = nullptr;
};

// Links by reference index, kept in index order: most objects have none and
// the rest a few, so a sorted vector serves them in little memory.
class RefLinks {
 public:
  using Entry = std::pair<std::int32_t, AW::TLink>;
  const AW::TLink* Find(std::int32_t index) const {
    auto it = LowerBound(index);
    return it != entries_.end() && it->first == index ? &it->second : nullptr;
  }
  void Set(std::int32_t index, AW::TLink link) {
    auto it = LowerBound(index);
    if (it != entries_.end() && it->first == index)
      entries_[static_cast<std::size_t>(it - entries_.begin())].second = link;
    else
      entries_.insert(it, {index, link});
  }
  void Erase(std::int32_t index) {
    auto it = LowerBound(index);
    if (it != entries_.end() && it->first == index) entries_.erase(it);
  }
  bool empty() const { return entries_.empty(); }
  void clear() { std::vector<Entry>().swap(entries_); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry>::const_iterator LowerBound(std::int32_t index) const {
    return std::lower_bound(entries_.begin(), entries_.end(), index,
                            [](const Entry& e, std::int32_t i) { return e.first < i; });
  }
  std::vector<Entry> entries_;
};

// The values of a record, in one block of memory: a slot per field, which
// holds a number, or where the field's text lies in the block, and then the
// texts' bytes (UTF-8 for texts, raw for memos and blobs). A text that grows
// goes to the end of the block; the block grows by half or more at a time
// and then keeps only the texts in use.
class RecordValues {
 public:
  struct Slot {
    struct Text {
      std::uint32_t at, size;
    };
    // The field's type says which: whole numbers, real numbers, texts.
    union {
      std::int64_t i = 0;
      double d;
      Text text;
    };
    bool null = true;
    // Set since the record was read or written: a save writes only these.
    bool changed = false;
    // The field is a text (once set, always).
    bool isText = false;
  };
  RecordValues() = default;
  RecordValues(const RecordValues& other) { *this = other; }
  RecordValues& operator=(const RecordValues& other);
  RecordValues(RecordValues&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  RecordValues& operator=(RecordValues&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~RecordValues() { std::free(block_); }

  std::size_t size() const { return block_ ? Header().count : 0; }
  bool empty() const { return size() == 0; }
  Slot& operator[](std::size_t field) { return Slots()[field]; }
  const Slot& operator[](std::size_t field) const { return Slots()[field]; }
  Slot* begin() { return Slots(); }
  Slot* end() { return Slots() + size(); }
  const Slot* begin() const { return Slots(); }
  const Slot* end() const { return Slots() + size(); }
  // `count` fields without values, with room for `textBytes` bytes of text.
  void Assign(std::size_t count, std::size_t textBytes = 0);
  // No values at all (the memory goes).
  void Release() {
    std::free(block_);
    block_ = nullptr;
  }
  // The field holds no value; whether it is to be written stays as it is.
  void Reset(std::size_t field) {
    Slot& s = Slots()[field];
    s.null = true;
    s.i = 0;
  }
  // A text field's bytes (valid until a text of the record is set again).
  std::string_view Text(std::size_t field) const {
    const Slot& s = Slots()[field];
    return s.null ? std::string_view() : std::string_view(Texts() + s.text.at, s.text.size);
  }
  // The field holds the bytes.
  void SetText(std::size_t field, std::string_view bytes);
  // The field holds `bytes` bytes, to be written at the place given back
  // (valid until a text of the record is set again).
  char* TextRoom(std::size_t field, std::size_t bytes);
  // Bytes of text held.
  std::uint32_t TextBytes() const;

 private:
  struct Head {
    std::uint32_t count, used, room;
  };
  static constexpr std::size_t kSlotsAt = (sizeof(Head) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);
  Head& Header() const { return *reinterpret_cast<Head*>(block_); }
  Slot* Slots() const { return block_ ? reinterpret_cast<Slot*>(block_ + kSlotsAt) : nullptr; }
  char* Texts() const { return block_ + kSlotsAt + Header().count * sizeof(Slot); }
  // A block for `count` fields and `room` bytes of text, the texts in use copied.
  void Grow(std::size_t room);
  char* block_ = nullptr;
};

// A record or list object handed to the add-in. The host keeps one for every
// proxy the add-in holds, often hundreds of thousands in an import: its
// members are laid out to take little room.
struct HostDatabase::Obj {
  using Value = RecordValues::Slot;
  // records
  RecordValues values;
  void* proxy = nullptr;
  std::int64_t rowid = 0;
  RefLinks refTargets;  // references set to objects not yet written
  RefLinks lists;       // list objects handed out, by reference index
  // lists
  std::vector<AW::TLink> pending;  // items added and not yet written with the owner
  std::int32_t classNo = 0;
  AW::TLink link = 0;
  AW::TLink db = 0;
  AW::TLink owner = 0;
  std::int32_t refIndex = 0;
  // The transaction (a serial of the database) that noted the row id this
  // object had before it, and that row id, for a rollback.
  std::uint32_t tx = 0;
  std::int64_t rowidBeforeTx = 0;
  // The latest walk over items to be saved that met this object.
  std::uint32_t walk = 0;
  bool isList = false;
  void Changed(std::size_t field) { values[field].changed = true; }
  bool AnyChanged() const {
    return std::any_of(values.begin(), values.end(), [](const Value& v) { return v.changed; });
  }
};

// What a save may change of an object, kept to give back when it fails: the
// row id, the id and reference fields and which fields are to be written
// (kept one object after the other in the save's state), and a list's new
// items where the save takes them.
struct HostDatabase::Kept {
  Obj* o;
  std::int64_t rowid;
  std::size_t fieldsFrom, fieldsTo, changedFrom, changedTo;
  bool takesPending;
  std::vector<AW::TLink> pending;
};

struct HostDatabase::KeptState {
  std::vector<Kept> objects;
  std::vector<std::pair<std::size_t, Obj::Value>> fields;
  std::vector<bool> changed;
  void Clear() {
    objects.clear();
    fields.clear();
    changed.clear();
  }
};

// A row a save wrote: inserted (no values before), or updated from the
// values it had before.
struct HostDatabase::Written {
  const ClassSpec* c;
  std::int64_t rowid;
  RecordValues before;
};

struct HostDatabase::Cursor {
  std::int32_t classNo = 0;
  AW::TLink db = 0;
  std::vector<std::int64_t> rows;
  std::size_t pos = 0;
  AW::TLink current = 0;
};

}  // namespace TH
