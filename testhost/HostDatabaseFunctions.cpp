// The host functions of the test host's database, offered by class and
// method name.
#include <algorithm>
#include <cmath>

#include "HostDatabase.h"
#include "HostRecordClasses.h"

namespace TH {

using AW::TLink;
using I32 = std::int32_t;
using System::Variant;
using Obj = HostDatabase::Obj;
using M = HostDatabase;

namespace {

// Throws instead of returning null, so the functions below can chain straight on the result. A
// call that comes in while no HostDatabase is current ends in this exception.
HostDatabase& Db() {
  HostDatabase* d = HostDatabase::Current();
  if (!d) throw System::Exception(u"no host database");
  return *d;
}

// Counts the call before looking the link up, so a call with an unknown link is counted too before
// ObjOf fails on it.
Obj& Rec(TLink link, int method) {
  HostDatabase& d = Db();
  d.Count(method);
  return d.ObjOf(link);
}

// A field of a record object: its value and its type.
struct Field {
  // A reference into the record, not a copy: what is written through v() lands in the record
  // itself, so a Field must not outlive its Obj. The slot is kept as an index because setting a
  // text may move the record's whole block, which would leave a pointer to the slot dangling.
  RecordValues& values;
  std::size_t at;
  FieldType type;
  const Obj::Value& v() const { return values[at]; }
  Obj::Value& v() { return values[at]; }
  std::string_view bytes() const { return values.Text(at); }
};

// Checks the number once for the getters and setters that come through here, so that the index
// casts behind it stay in range. With five fields, 0 to 4 pass and -1 or 5 fail; a list has no
// fields and fails for any number.
Field FieldOf(Obj& o, I32 fieldNo) {
  const ClassSpec& c = Db().ClassOf(o.classNo);
  if (o.isList || fieldNo < 0 || fieldNo >= static_cast<I32>(c.fields.size()))
    Db().Fail("field " + std::to_string(fieldNo) + " does not exist in " + c.name);
  return {o.values, static_cast<std::size_t>(fieldNo), c.fields[static_cast<std::size_t>(fieldNo)].type};
}

// A field about to be set: the next save writes it.
Field Changing(Obj& o, I32 fieldNo) {
  // Checked first, so that a bad number fails before anything is marked as changed.
  Field f = FieldOf(o, fieldNo);
  o.Changed(static_cast<std::size_t>(fieldNo));
  return f;
}

// Booleans belong here because they are kept in the same integer member as 0 or 1. A type that is
// neither whole nor real is kept as text bytes.
bool Whole(FieldType t) {
  return t == FieldType::Integer || t == FieldType::Int64 || t == FieldType::Boolean;
}
bool Real(FieldType t) { return t == FieldType::Float || t == FieldType::DateTime; }

AnsiString Ansi(std::string_view bytes) { return AnsiString(bytes.data(), static_cast<int>(bytes.size())); }

// Null and Blob both come out as an empty string, so a caller who must tell null from empty has to
// ask IsNull. A Boolean reads as its number: one set to true gives "1".
UnicodeString Text(const Field& f) {
  if (f.v().null) return UnicodeString();
  if (Whole(f.type)) return System::Sysutils::IntToStr(f.v().i);
  if (f.type == FieldType::DateTime) return System::Sysutils::DateTimeToStr(f.v().d);
  if (f.type == FieldType::Float) return System::Sysutils::FloatToStr(f.v().d);
  if (f.type == FieldType::AMemo) return UnicodeString(Ansi(f.bytes()));
  if (f.type == FieldType::Blob) return UnicodeString();
  return UnicodeString::FromUtf8(f.bytes());
}

// Reads any field as a whole number without failing on null or on text. Real values are cut
// towards zero, so 2.7 gives 2 and -2.7 gives -2.
std::int64_t Whole(const Field& f) {
  if (f.v().null) return 0;
  if (Whole(f.type)) return f.v().i;
  if (Real(f.type)) {
    // Casting a double that does not fit into 64 bits is undefined, so the range is checked first;
    // 9.2e18 lies just below the largest 64-bit value. The negated comparison also refuses NaN,
    // for which a plain "greater than" test would be false.
    if (!(std::fabs(f.v().d) < 9.2e18)) Db().Fail("value out of range");
    return static_cast<std::int64_t>(std::trunc(f.v().d));
  }
  // Text that does not read as a whole number counts as 0 here, whereas SetText refuses such text
  // for a whole field.
  return System::Sysutils::StrToInt64Def(Text(f), 0);
}

// Follows the same pattern as the whole-number reader: null and unreadable text give 0.0. A whole
// value above 2^53 can lose its last digits in the double.
double Real(const Field& f) {
  if (f.v().null) return 0.0;
  if (Real(f.type)) return f.v().d;
  if (Whole(f.type)) return static_cast<double>(f.v().i);
  return System::Sysutils::StrToFloatDef(Text(f), 0.0);
}

// The Field comes by value, yet the write reaches the record through its reference. The null flag
// is cleared by hand for numbers only, since a text clears it on its way through TextRoom.
void SetWhole(Field f, std::int64_t v) {
  if (Whole(f.type)) {
    // A Boolean is brought down to 0 or 1, so 7 is stored as 1 and later reads give the same
    // number for every true value.
    f.v().i = f.type == FieldType::Boolean ? (v != 0) : v;
    f.v().null = false;
  } else if (Real(f.type)) {
    f.v().d = static_cast<double>(v);
    f.v().null = false;
  } else {
    f.values.SetText(f.at, std::to_string(v));
  }
}

// A whole field takes the value cut towards zero, so 3.9 is stored as 3. For a Boolean the cut
// comes before the test for zero, so 0.5 becomes false.
void SetReal(Field f, double v) {
  if (Whole(f.type)) {
    // The same guard as when reading: it must come before the cast and stops NaN as well.
    if (!(std::fabs(v) < 9.2e18)) Db().Fail("value out of range");
    return SetWhole(f, static_cast<std::int64_t>(std::trunc(v)));
  }
  if (Real(f.type)) {
    f.v().d = v;
    f.v().null = false;
  } else {
    f.values.SetText(f.at, System::Sysutils::FloatToStr(v).ToUtf8());
  }
}

// Numeric fields are strict about their text: what cannot be parsed fails and leaves the old value
// in place. Parsed text goes on through SetWhole or SetReal, so the Boolean rule holds here too.
void SetText(Field f, const UnicodeString& s) {
  if (Whole(f.type)) {
    std::int64_t v = 0;
    if (!System::Sysutils::TryStrToInt64(s, v)) Db().Fail("not a whole number: " + s.ToUtf8());
    return SetWhole(f, v);
  }
  if (Real(f.type)) {
    double d = 0;
    if (!System::Sysutils::TryStrToFloat(s, d)) Db().Fail("not a number: " + s.ToUtf8());
    return SetReal(f, d);
  }
  // These two types hold ANSI bytes, not UTF-8. The local string owns the bytes that view() shows
  // and has to live until the record has copied them.
  if (f.type == FieldType::AMemo || f.type == FieldType::Blob) {
    const AnsiString a(s);
    f.values.SetText(f.at, a.view());
    return;
  }
  // A text of ASCII characters only is its UTF-8 bytes.
  const std::u16string_view text = s.view();
  // Saves building a UTF-8 string in the common case. "abc" is written as three bytes directly,
  // while a character such as U+00E9 needs two bytes in UTF-8 and takes the other branch.
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    // TextRoom has already set the length and cleared the null flag, so the loop must fill exactly
    // text.size() bytes.
    char* to = f.values.TextRoom(f.at, text.size());
    for (char16_t c : text) *to++ = static_cast<char>(c);
  } else {
    f.values.SetText(f.at, s.ToUtf8());
  }
}

// --- "_CRoDatabase" -----------------------------------------------------------------
void AWCALL DbStartTransaction(TLink) { Db().StartTransaction(); }
void AWCALL DbCommit(TLink) { Db().Commit(); }
void AWCALL DbRollback(TLink) { Db().Rollback(); }
void AWCALL DbClearCaches(TLink) {
  TestHost::Current()->Log("_CRoDatabase.ClearCaches");
  Db().ClearCaches();
}
// The scripted number when one is waiting, else the counter's next one.
bool Scripted(std::deque<std::u16string>& numbers, UnicodeString* out) {
  // False leaves the output untouched, which tells the caller to go to the counter.
  if (numbers.empty()) return false;
  *out = UnicodeString(numbers.front().c_str());
  // Removed only after the copy above, because popping destroys the string that front() refers to.
  numbers.pop_front();
  return true;
}
void AWCALL DbGenCustNo(UnicodeString* out, TLink) {
  TestHost::Current()->Log("_CRoDatabase.GenCustNo");
  // The counter is asked only when the queue is empty, so scripted numbers do not use up counted
  // ones. With two scripted numbers, the third call is the first to reach NextNumber.
  if (!Scripted(Db().nextCustNos, out)) *out = Db().NextNumber("customer", "", 6);
}
// Different ids ask under different names: id 12 asks for "inventory:12" and passes "12-" along.
void AWCALL DbGenInventoryNo(UnicodeString* out, TLink, std::int64_t id) {
  TestHost::Current()->LogCall("_CRoDatabase", "GenInventoryNo", id);
  if (!Scripted(Db().nextInventoryNos, out))
    *out = Db().NextNumber("inventory:" + std::to_string(id), std::to_string(id) + "-", 4);
}
// The id only reaches the log; all ids share the one name "report".
void AWCALL DbGenTestReportNo(UnicodeString* out, TLink, std::int64_t id) {
  TestHost::Current()->LogCall("_CRoDatabase", "GenTestReportNo", id);
  if (!Scripted(Db().nextReportNos, out)) *out = Db().NextNumber("report", "P", 6);
}
// Counted by hand, as there is no record object yet that could go through Rec: the link is that of
// the database.
void* AWCALL DbCreateRecord(TLink db, I32 classNo) {
  Db().Count(M::mCreateRecord);
  return Db().CreateRecord(db, classNo);
}
void* AWCALL DbLoadRecord(TLink db, I32 classNo, I32 count, const void* values, const I32* fields) {
  Db().Count(M::mLoadRecord);
  return Db().LoadRecord(db, classNo, count, values, fields);
}
void AWCALL DbRefreshLookupDS(TLink, I32 classNo) { Db().Refresh("RefreshLookupDS", classNo); }
void AWCALL DbRefreshKWTable(TLink, I32 number) { Db().Refresh("RefreshKWTable", number); }

// --- "_CRoObjectDef" ----------------------------------------------------------------
void AWCALL DefInit(TLink def, KW::CRoObjectDefInit* init) { Db().FillObjectDef(def, init); }
void AWCALL DefGetFieldDef(TLink def, I32 pos, AW::CRoFieldDef* fd) { Db().FillFieldDef(def, pos, fd); }
I32 AWCALL DefGetFieldNo(TLink def, const UnicodeString* name) { return Db().FieldNo(def, *name); }

// --- "_ARoObject" ---------------------------------------------------------------------
bool AWCALL ObjSave(TLink l, bool) { return Db().Save(Rec(l, M::mSave)); }
// The flag from the caller is not looked at.
bool AWCALL ObjDelete(TLink l, bool) { return Db().Delete(Rec(l, M::mDelete)); }
void* AWCALL ObjGetObjectDef(TLink l) { return Db().ObjectDef(Rec(l, M::mGetObjectDef).classNo); }
I32 AWCALL ObjGetFieldCount(TLink l) {
  Obj& o = Rec(l, M::mGetFieldCount);
  // Zero for a list agrees with FieldOf, which refuses every field number of a list.
  return o.isList ? 0 : static_cast<I32>(Db().ClassOf(o.classNo).fields.size());
}
void AWCALL ObjGetFieldName(UnicodeString* out, TLink l, I32 f) {
  Obj& o = Rec(l, M::mGetFieldName);
  // Called for its check alone: a list or a bad number fails here, before the number is used as an
  // index below.
  FieldOf(o, f);
  *out = UnicodeString::FromUtf8(Db().ClassOf(o.classNo).fields[static_cast<std::size_t>(f)].name);
}
void AWCALL ObjGetTypeName(UnicodeString* out, TLink l) {
  *out = UnicodeString::FromUtf8(Db().ClassOf(Rec(l, M::mGetTypeName).classNo).name);
}
// The variant takes the type of the field, so an Integer and an Int64 field give different
// variants for the same number. A Blob gives a null variant even when it holds bytes; IsNull tells
// the two cases apart.
void AWCALL ObjGetVariant(Variant* out, TLink l, I32 fn) {
  const Field f = FieldOf(Rec(l, M::mGetVariant), fn);
  const Obj::Value& v = f.v();
  if (v.null) {
    *out = Variant::Null();
  } else if (f.type == FieldType::Integer) {
    *out = Variant(static_cast<I32>(v.i));
  } else if (f.type == FieldType::Int64) {
    *out = Variant(static_cast<std::int64_t>(v.i));
  } else if (f.type == FieldType::Boolean) {
    *out = Variant(v.i != 0);
  } else if (f.type == FieldType::Float) {
    *out = Variant(v.d);
  } else if (f.type == FieldType::DateTime) {
    *out = Variant::FromDate(v.d);
  } else if (f.type == FieldType::AMemo) {
    *out = Variant(Ansi(f.bytes()));
  } else if (f.type == FieldType::Blob) {
    *out = Variant::Null();
  } else {
    *out = Variant(UnicodeString::FromUtf8(f.bytes()));
  }
}
// The bytes of a memo go out as they are stored; other types are first turned into text and then
// into ANSI.
void AWCALL ObjGetAMemo(AnsiString* out, TLink l, I32 fn) {
  const Field f = FieldOf(Rec(l, M::mGetAMemo), fn);
  *out = f.type == FieldType::AMemo ? Ansi(f.bytes()) : AnsiString(Text(f));
}
void AWCALL ObjGetString(UnicodeString* out, TLink l, I32 fn) { *out = Text(FieldOf(Rec(l, M::mGetString), fn)); }
void AWCALL ObjGetWString(UnicodeString* out, TLink l, I32 fn) {
  *out = Text(FieldOf(Rec(l, M::mGetWString), fn));
}
// Goes through the whole-number reader, so a Float field of 0.5 is false and a text field is true
// only if it reads as a number other than zero.
bool AWCALL ObjGetBoolean(TLink l, I32 fn) { return Whole(FieldOf(Rec(l, M::mGetBoolean), fn)) != 0; }
I32 AWCALL ObjGetInteger(TLink l, I32 fn) {
  const std::int64_t v = Whole(FieldOf(Rec(l, M::mGetInteger), fn));
  // Fails rather than dropping the high bits: 2147483648 is refused here, while GetInt64 returns
  // it.
  if (v < INT32_MIN || v > INT32_MAX) Db().Fail("value out of the 32-bit range");
  return static_cast<I32>(v);
}
std::int64_t AWCALL ObjGetInt64(TLink l, I32 fn) { return Whole(FieldOf(Rec(l, M::mGetInt64), fn)); }
double AWCALL ObjGetDateTime(TLink l, I32 fn, I32 mode) {
  const double d = Real(FieldOf(Rec(l, M::mGetDateTime), fn));
  // With mode 0 a value of 45000.75 gives 45000; any other mode keeps the time of day.
  return mode == 0 ? std::floor(d) : d;  // mode 0: the calendar date only
}
void AWCALL ObjSetAMemo(TLink l, I32 fn, const AnsiString* v) {
  Field f = Changing(Rec(l, M::mSetAMemo), fn);
  // The direct way avoids a round trip through Unicode, which could change bytes that the code
  // page does not map back.
  if (f.type == FieldType::AMemo) {
    f.values.SetText(f.at, v->view());
  } else {
    SetText(f, UnicodeString(*v));
  }
}
void AWCALL ObjSetWString(TLink l, I32 fn, const UnicodeString* v) { SetText(Changing(Rec(l, M::mSetWString), fn), *v); }
void AWCALL ObjSetBoolean(TLink l, I32 fn, std::uint8_t v) { SetWhole(Changing(Rec(l, M::mSetBoolean), fn), v != 0); }
void AWCALL ObjSetInteger(TLink l, I32 fn, I32 v) { SetWhole(Changing(Rec(l, M::mSetInteger), fn), v); }
void AWCALL ObjSetInt64(TLink l, I32 fn, std::int64_t v) { SetWhole(Changing(Rec(l, M::mSetInt64), fn), v); }
void AWCALL ObjSetFloat(TLink l, I32 fn, double v) { SetReal(Changing(Rec(l, M::mSetFloat), fn), v); }
void AWCALL ObjSetDateTime(TLink l, I32 fn, double v) { SetReal(Changing(Rec(l, M::mSetDateTime), fn), v); }
bool AWCALL ObjIsNull(TLink l, I32 fn) { return FieldOf(Rec(l, M::mIsNull), fn).v().null; }
void AWCALL ObjClear(TLink l, I32 fn) {
  // Marked as changed as well, so that the next save takes the clearing along. The Field is const,
  // but its reference still lets Reset alter the record.
  const Field f = Changing(Rec(l, M::mClear), fn);
  f.values.Reset(f.at);
}

// The add-in deleted a record proxy of its own accord: the host's object goes too.
void AWCALL ObjDelLink(TLink l) {
  // The link goes first, then the object. Current() is tested here instead of calling Db(), so a
  // proxy deleted when no database is current does not throw.
  TestHost::Current()->DelLink(l, "_ARoObject");
  if (HostDatabase* d = HostDatabase::Current()) d->ProxyDeleted(l);
}

// --- "_CRoRecord", "_CRoContainer" ---------------------------------------------------------
void* AWCALL RecGetObject(TLink l, I32 ref) { return Db().GetReference(Rec(l, M::mGetObject), ref); }
void AWCALL RecSetObject(TLink l, I32 ref, TLink target) {
  // A target of 0 empties the reference.
  Db().SetReference(Rec(l, M::mSetObject), ref, target);
}
I32 AWCALL ContGetCount(TLink l) { return Db().ListCount(Rec(l, M::mGetCount)); }
void* AWCALL ContGetItem(TLink l, I32 i) { return Db().ListItem(Rec(l, M::mGetItem), i); }
void AWCALL ContAddItem(TLink l, TLink item) { Db().ListAdd(Rec(l, M::mAddItem), item); }

// --- "_CRoCursor" ----------------------------------------------------------------------------
void AWCALL CurInit(TLink c, TLink db, I32 classNo) {
  Db().Count(M::mInit);
  Db().CursorInit(c, db, classNo);
}
// Opens without any key values; the two further arguments are not used. The result is a number, 1
// or 0, where Open4 returns a bool.
I32 AWCALL CurOpen1(TLink c, I32, std::uint8_t) {
  Db().Count(M::mOpen1);
  return Db().CursorOpen(c, 0, nullptr, nullptr, 0, nullptr) ? 1 : 0;
}
bool AWCALL CurOpen4(TLink c, I32 count, const void* values, const I32* keyFields, I32 count2,
                     const I32* fields2) {
  Db().Count(M::mOpen4);
  return Db().CursorOpen(c, count, values, keyFields, count2, fields2);
}
void AWCALL CurClose(TLink c) {
  Db().Count(M::mClose);
  TestHost::Current()->Log("_CRoCursor.Close");
  // The current record is released while the cursor still has its rows and position. Afterwards
  // position 0 of no rows counts as the end, and the cursor itself stays known until DelLink.
  HostDatabase::Cursor& cur = Db().CursorOf(c);
  Db().CursorRelease(cur);
  cur.rows.clear();
  cur.pos = 0;
}
// The add-in gave its cursor back: the host forgets the cursor and its rows
// (the record it stood on stays with the host's caches).
void AWCALL CurDelLink(TLink c) {
  TestHost::Current()->DelLink(c, "_CRoCursor");
  Db().CursorGone(c);
}
void AWCALL CurNext(TLink c) {
  Db().Count(M::mNext);
  HostDatabase::Cursor& cur = Db().CursorOf(c);
  // Has to come before the step, since the record to release belongs to the old position.
  Db().CursorRelease(cur);
  // Stops one past the last row. With three rows the position runs 0, 1, 2, 3 and stays at 3,
  // where isEof is true.
  if (cur.pos < cur.rows.size()) ++cur.pos;
}
bool AWCALL CurIsEof(TLink c) {
  Db().Count(M::mIsEof);
  HostDatabase::Cursor& cur = Db().CursorOf(c);
  return cur.pos >= cur.rows.size();
}
void* AWCALL CurGetCurRecord(TLink c) {
  Db().Count(M::mGetCurRecord);
  return Db().CursorRecord(Db().CursorOf(c));
}

// --- "CLST", "CLST_Customer" ------------------------------------------------------------------
void AWCALL LstSetTableDialog(TLink l, I32 kind) {
  TestHost::Current()->Log("CLST.SetTableDialog " + std::to_string(kind));
  HostDatabase::TableList& list = Db().tableLists[l];
  list.tableKind = kind;
  const HostListKind* shown = FindListKind(kind);
  // A kind that FindListKind does not know gives class 0, which also clears the class left by an
  // earlier kind.
  list.classNo = shown ? shown->classNo : 0;
}
I32 AWCALL LstRecordCount(TLink l) {
  // The count of the data set already handed out, which stays valid.
  auto it = Db().tableLists.find(l);
  // Looks the list up without creating an entry, so that merely counting leaves the lists as they
  // were.
  if (it != Db().tableLists.end() && it->second.dataSet) return it->second.dataSet->RecordCount();
  return Db().ListRowCount(l);
}
System::Data::TDataSet* AWCALL LstGetDataSet(TLink l) { return Db().DataSetOf(l); }
// The next scripted choice of a selection dialog; 0 (cancelled) when none is left.
std::int64_t NextChoice(std::deque<std::int64_t>& q, const char* what) {
  // Logged before the queue is looked at, so a cancelled dialog shows in the log as well.
  TestHost::Current()->Log(what);
  if (q.empty()) return 0;
  const std::int64_t id = q.front();
  q.pop_front();
  return id;
}
std::int64_t AWCALL LstExecuteSelectLST(TLink) {
  return NextChoice(Db().selections, "CLST.ExecuteSelectLST");
}
// Has a queue of its own, so choices scripted for the customer dialog are not used up by the
// general one.
std::int64_t AWCALL CustExecuteSelectLST(TLink) {
  return NextChoice(Db().customerSelections, "CLST_Customer.ExecuteSelectLST");
}


}  // namespace

// The strings must match the names the add-in asks for to the letter, including the leading
// underscore of "_GetObject" and the small first letter of "isEof". The class is part of the key:
// DelLink and ExecuteSelectLST are each offered twice, with a different function for each class.
void HostDatabase::InstallFunctions() {
  TestHost& h = host_;
  const std::string db = "_CRoDatabase", def = "_CRoObjectDef", obj = "_ARoObject",
                    rec = "_CRoRecord", cont = "_CRoContainer", cur = "_CRoCursor";
  h.Offer(db, "StartTransaction", &DbStartTransaction);
  h.Offer(db, "Commit", &DbCommit);
  h.Offer(db, "Rollback", &DbRollback);
  h.Offer(db, "ClearCaches", &DbClearCaches);
  h.Offer(db, "GenCustNo", &DbGenCustNo);
  h.Offer(db, "GenInventoryNo", &DbGenInventoryNo);
  h.Offer(db, "GenTestReportNo", &DbGenTestReportNo);
  h.Offer(db, "CreateRecord", &DbCreateRecord);
  h.Offer(db, "LoadRecord", &DbLoadRecord);
  h.Offer(db, "RefreshLookupDS", &DbRefreshLookupDS);
  h.Offer(db, "RefreshKWTable", &DbRefreshKWTable);
  h.Offer(def, "Init", &DefInit);
  h.Offer(def, "GetFieldDef", &DefGetFieldDef);
  h.Offer(def, "GetFieldNo", &DefGetFieldNo);
  h.Offer(obj, "Save", &ObjSave);
  h.Offer(obj, "Delete", &ObjDelete);
  h.Offer(obj, "GetObjectDef", &ObjGetObjectDef);
  h.Offer(obj, "GetFieldCount", &ObjGetFieldCount);
  h.Offer(obj, "GetFieldName", &ObjGetFieldName);
  h.Offer(obj, "GetTypeName", &ObjGetTypeName);
  h.Offer(obj, "GetVariant", &ObjGetVariant);
  h.Offer(obj, "GetAMemo", &ObjGetAMemo);
  h.Offer(obj, "GetString", &ObjGetString);
  h.Offer(obj, "GetWString", &ObjGetWString);
  h.Offer(obj, "GetBoolean", &ObjGetBoolean);
  h.Offer(obj, "GetInteger", &ObjGetInteger);
  h.Offer(obj, "GetInt64", &ObjGetInt64);
  h.Offer(obj, "GetDateTime", &ObjGetDateTime);
  h.Offer(obj, "SetAMemo", &ObjSetAMemo);
  h.Offer(obj, "SetWString", &ObjSetWString);
  h.Offer(obj, "SetBoolean", &ObjSetBoolean);
  h.Offer(obj, "SetInteger", &ObjSetInteger);
  h.Offer(obj, "SetInt64", &ObjSetInt64);
  h.Offer(obj, "SetFloat", &ObjSetFloat);
  h.Offer(obj, "SetDateTime", &ObjSetDateTime);
  h.Offer(obj, "IsNull", &ObjIsNull);
  h.Offer(obj, "Clear", &ObjClear);
  h.Offer(obj, "DelLink", &ObjDelLink);
  h.Offer(rec, "_GetObject", &RecGetObject);
  h.Offer(rec, "_SetObject", &RecSetObject);
  h.Offer(cont, "GetCount", &ContGetCount);
  h.Offer(cont, "GetItem", &ContGetItem);
  h.Offer(cont, "AddItem", &ContAddItem);
  h.Offer(cur, "Init", &CurInit);
  h.Offer(cur, "Open1", &CurOpen1);
  h.Offer(cur, "Open4", &CurOpen4);
  h.Offer(cur, "Close", &CurClose);
  h.Offer(cur, "DelLink", &CurDelLink);
  h.Offer(cur, "Next", &CurNext);
  h.Offer(cur, "isEof", &CurIsEof);
  h.Offer(cur, "getCurRecord", &CurGetCurRecord);
  h.Offer("CLST", "SetTableDialog", &LstSetTableDialog);
  h.Offer("CLST", "RecordCount", &LstRecordCount);
  h.Offer("CLST", "GetDataSet", &LstGetDataSet);
  h.Offer("CLST", "ExecuteSelectLST", &LstExecuteSelectLST);
  h.Offer("CLST_Customer", "ExecuteSelectLST", &CustExecuteSelectLST);
}

}  // namespace TH
