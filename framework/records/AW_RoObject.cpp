/*
 * Gives the add-in access to host records and containers: field values are read and written by
 * field number through the object's link, and the host holds the data. Keys are built by reading
 * the fields that the object definition lists, and the Write methods and GetDescription turn keys
 * and fields into text. CRoRecord adds references to other objects, CRoContainer a list of items;
 * both obtain their link in their own constructor and leave its release to the ARoObject
 * destructor. Small export tables at the end let the host create and delete these proxies.
 */
#include "AW_RoObject.h"

#include "BTL_Stream.h"

namespace AW {

namespace {
constexpr const char* kObj = ARoObject::kHostClass;
constexpr const char* kRec = CRoRecord::kLinkClass;
constexpr const char* kCont = CRoContainer::kLinkClass;
using I32 = std::int32_t;

// These objects are set up before any start-up code runs and look up their function only once a
// host link exists, so declaring them needs no host.
HostFunction<bool, TLink, bool> hfSave(kObj, "Save");
HostFunction<bool, TLink, bool> hfDelete(kObj, "Delete");
HostFunction<CRoObjectDef*, TLink> hfGetObjectDef(kObj, "GetObjectDef");
HostFunction<I32, TLink> hfGetFieldCount(kObj, "GetFieldCount");
HostFunction<void, UnicodeString*, TLink, I32> hfGetFieldName(kObj, "GetFieldName");
HostFunction<void, UnicodeString*, TLink> hfGetTypeName(kObj, "GetTypeName");
HostFunction<void, System::Variant*, TLink, I32> hfGetVariant(kObj, "GetVariant");
HostFunction<void, AnsiString*, TLink, I32> hfGetAMemo(kObj, "GetAMemo");
HostFunction<void, UnicodeString*, TLink, I32> hfGetString(kObj, "GetString");
HostFunction<void, UnicodeString*, TLink, I32> hfGetWString(kObj, "GetWString");
HostFunction<bool, TLink, I32> hfGetBoolean(kObj, "GetBoolean");
HostFunction<I32, TLink, I32> hfGetInteger(kObj, "GetInteger");
HostFunction<std::int64_t, TLink, I32> hfGetInt64(kObj, "GetInt64");
HostFunction<double, TLink, I32, I32> hfGetDateTime(kObj, "GetDateTime");
HostFunction<void, TLink, I32, const AnsiString*> hfSetAMemo(kObj, "SetAMemo");
HostFunction<void, TLink, I32, const UnicodeString*> hfSetWString(kObj, "SetWString");
HostFunction<void, TLink, I32, std::uint8_t> hfSetBoolean(kObj, "SetBoolean");
HostFunction<void, TLink, I32, I32> hfSetInteger(kObj, "SetInteger");
HostFunction<void, TLink, I32, std::int64_t> hfSetInt64(kObj, "SetInt64");
HostFunction<void, TLink, I32, double> hfSetFloat(kObj, "SetFloat");
HostFunction<void, TLink, I32, double> hfSetDateTime(kObj, "SetDateTime");
HostFunction<bool, TLink, I32> hfIsNull(kObj, "IsNull");
HostFunction<void, TLink, I32> hfClear(kObj, "Clear");

HostFunction<ARoObject*, TLink, I32> hfGetObject(kRec, "_GetObject");
HostFunction<void, TLink, I32, TLink> hfSetObject(kRec, "_SetObject");

HostFunction<I32, TLink> hfGetCount(kCont, "GetCount");
HostFunction<ARoObject*, TLink, I32> hfGetItem(kCont, "GetItem");
HostFunction<void, TLink, TLink> hfAddItem(kCont, "AddItem");

// GetDateTime passes the first of these modes and GetDate the second, both to the same host
// function.
constexpr int kDateTimeMode = 2;
constexpr int kDateMode = 0;
}  // namespace

// --- CRoKey ------------------------------------------------------------------

CRoKey& CRoKey::AddInteger(std::int32_t v) {
  // The count rises only after the value is stored, so a setter that throws leaves the key as long
  // as before. When Next gives no slot, the value is dropped without a report; the key then has
  // fewer values than its field list, and LoadRecord and Open4 refuse such a pair.
  if (UTL::CVariant* slot = Next()) {
    slot->SetInt(v);
    ++count_;
  }
  return *this;
}
CRoKey& CRoKey::AddInt64(std::int64_t v) {
  if (UTL::CVariant* slot = Next()) {
    slot->SetInt64(v);
    ++count_;
  }
  return *this;
}
CRoKey& CRoKey::AddAString(const AnsiString& v) {
  if (UTL::CVariant* slot = Next()) {
    slot->SetAString(v);
    ++count_;
  }
  return *this;
}
CRoKey& CRoKey::AddWString(const UnicodeString& v) {
  if (UTL::CVariant* slot = Next()) {
    slot->SetWString(v);
    ++count_;
  }
  return *this;
}

// An empty key writes nothing at all, not even brackets. Three values are written as "[a,b,c]",
// each in the form its variant gives it.
void CRoKey::Write(BTL::COutStream& out) const {
  if (count_ == 0) return;
  out << "[";
  for (int i = 0; i < count_; ++i) {
    if (i) out << ",";
    values_[i].WriteTo(out);
  }
  out << "]";
}

void CRoKey::CopyFrom(const CRoKey& other) {
  count_ = other.count_;
  // Copies every slot, not just the used ones, so no value of the earlier, perhaps longer, key
  // stays behind.
  for (int i = 0; i < kMaxValues; ++i) values_[i] = other.values_[i];
}

// --- ARoObject ---------------------------------------------------------------

ARoObject::~ARoObject() { ReleaseLink(link_, kHostClass); }

bool ARoObject::Save(bool flag) { return hfSave(link_, flag); }
bool ARoObject::Delete(bool flag) { return hfDelete(link_, flag); }
CRoObjectDef* ARoObject::GetObjectDef() { return hfGetObjectDef(link_); }
std::int32_t ARoObject::GetFieldCount() { return hfGetFieldCount(link_); }

UnicodeString ARoObject::GetFieldName(std::int32_t fieldNo) {
  return HostResult<UnicodeString>(hfGetFieldName, link_, fieldNo);
}

// Field numbers come from the object definition, so the host must supply one; the pointer is used
// unchecked.
std::int32_t ARoObject::GetFieldNo(const UnicodeString& name) {
  return GetObjectDef()->GetFieldNo(name);
}

System::Variant ARoObject::GetVariant(std::int32_t fieldNo) {
  return HostResult<System::Variant>(hfGetVariant, link_, fieldNo);
}

AnsiString ARoObject::GetAMemo(std::int32_t fieldNo) {
  return HostResult<AnsiString>(hfGetAMemo, link_, fieldNo);
}

UnicodeString ARoObject::GetString(std::int32_t fieldNo) {
  return HostResult<UnicodeString>(hfGetString, link_, fieldNo);
}

UnicodeString ARoObject::GetWString(std::int32_t fieldNo) {
  return HostResult<UnicodeString>(hfGetWString, link_, fieldNo);
}

bool ARoObject::GetBoolean(std::int32_t fieldNo) { return hfGetBoolean(link_, fieldNo); }
std::int32_t ARoObject::GetInteger(std::int32_t fieldNo) { return hfGetInteger(link_, fieldNo); }
std::int64_t ARoObject::GetInt64(std::int32_t fieldNo) { return hfGetInt64(link_, fieldNo); }

System::TDateTime ARoObject::GetDateTime(std::int32_t fieldNo) {
  // A null field reads as 0.0, the value SetDateTime turns back into null, so reading and writing
  // back keeps a field empty.
  if (IsNull(fieldNo)) return 0.0;
  return hfGetDateTime(link_, fieldNo, kDateTimeMode);
}

System::TDateTime ARoObject::GetDate(std::int32_t fieldNo) {
  if (IsNull(fieldNo)) return 0.0;
  return hfGetDateTime(link_, fieldNo, kDateMode);
}

void ARoObject::SetAMemo(std::int32_t fieldNo, const AnsiString& v) {
  hfSetAMemo(link_, fieldNo, &v);
}

void ARoObject::SetWString(std::int32_t fieldNo, const UnicodeString& v) {
  // The host gets the text up to its first NUL.
  if (v.view().find(u'\0') == std::u16string_view::npos) return hfSetWString(link_, fieldNo, &v);
  // Building from the plain pointer stops at the first NUL: "ab", NUL, "cd" becomes "ab". The copy
  // is a named local because the host is given its address, which must stay valid during the call.
  // Text without a NUL goes out above uncopied.
  const UnicodeString text(v.c_str());
  hfSetWString(link_, fieldNo, &text);
}

void ARoObject::SetBoolean(std::int32_t fieldNo, bool v) {
  hfSetBoolean(link_, fieldNo, v ? 1 : 0);
}
void ARoObject::SetInteger(std::int32_t fieldNo, std::int32_t v) { hfSetInteger(link_, fieldNo, v); }
void ARoObject::SetInt64(std::int32_t fieldNo, std::int64_t v) { hfSetInt64(link_, fieldNo, v); }
void ARoObject::SetFloat(std::int32_t fieldNo, double v) { hfSetFloat(link_, fieldNo, v); }

void ARoObject::SetDateTime(std::int32_t fieldNo, const System::TDateTime& v) {
  // Zero stands for "no date" and clears the field, so 0.0 itself cannot be stored as a date.
  if (v == 0.0)
    Clear(fieldNo);
  else
    hfSetDateTime(link_, fieldNo, v);
}

// Does the same as SetDateTime, which already clears on zero.
void ARoObject::SetDateTimeOrClear(std::int32_t fieldNo, const System::TDateTime& v) {
  SetDateTime(fieldNo, v);
}

bool ARoObject::IsNull(std::int32_t fieldNo) { return hfIsNull(link_, fieldNo); }
void ARoObject::Clear(std::int32_t fieldNo) { hfClear(link_, fieldNo); }

// Values are taken as text whatever the field's type, in the order of the list, so the key matches
// that list position by position. An empty list gives an empty key.
CRoKey ARoObject::MakeKey(const CRoFieldNos& fieldNos) {
  CRoKey key;
  for (std::int32_t i = 0; i < fieldNos.GetCount(); ++i)
    key.AddWString(GetString(fieldNos.Get(i)));
  return key;
}

// Replaces the caller's key; values it held before are not kept.
void ARoObject::GetKey(CRoKey& key) { key.CopyFrom(MakeKey(GetObjectDef()->GetPKFieldNos())); }

void ARoObject::WriteKey(BTL::COutStream& out) {
  GetObjectDef()->WriteTypeName(out);
  // A key with two values appears after the type name as " : {Key : [a,b]}".
  out << " : {Key : ";
  CRoKey key;
  GetKey(key);
  key.Write(out);
  out << "}";
}

void ARoObject::WriteFields(BTL::COutStream& out) {
  CRoObjectDef* def = GetObjectDef();
  def->WriteTypeName(out);
  out << " : {";
  // The loop index serves both as position in the definition and as field number for GetVariant,
  // so the two numberings have to agree.
  for (std::int32_t i = 0; i < def->GetFieldCount(); ++i) {
    if (i) out << ",";
    const CRoFieldDef& fd = def->GetFieldDef(i);
    if (fd.IsUnprintable()) continue;
    out << fd.Name << ":";
    // The run-time variant is converted so that field values are written by the same routine as
    // key values.
    UTL::CVariant(GetVariant(i)).WriteTo(out);
  }
  out << "}\r\n";
}

// Lists the fields from 0 to count - 1, unprintable ones included, and reads the text only of
// those that are not null. A type "Order" with ID 7 and a null Note gives "TypeOrder, ID=7, Note=
// NULL".
UnicodeString ARoObject::GetDescription() {
  UnicodeString text = UnicodeString(u"Type") + HostResult<UnicodeString>(hfGetTypeName, link_);
  const std::int32_t n = GetFieldCount();
  for (std::int32_t i = 0; i < n; ++i) {
    text += u", ";
    text += GetFieldName(i);
    if (IsNull(i))
      text += u"= NULL";
    else
      text += UnicodeString(u"=") + GetString(i);
  }
  return text;
}

// --- CRoRecord -----------------------------------------------------------------

CRoRecord::CRoRecord(TLink handle, int mode) : ARoObject(0) {
  link_ = LinkToHost(this, mode, handle, kLinkClass);
}

ARoObject* CRoRecord::_GetObject(std::int32_t refIndex) { return hfGetObject(link_, refIndex); }

// The host receives the other object's link, so that object needs one of its own before it can be
// referenced.
void CRoRecord::_SetObject(std::int32_t refIndex, ARoObject* object) {
  hfSetObject(link_, refIndex, LinkOf(object));
}

// Built anew from the host's current field values at each call, so it follows later changes to the
// record.
CRoKey CRoRecord::GetPK() { return MakeKey(GetObjectDef()->GetPKFieldNos()); }
CRoKey CRoRecord::GetSK() { return MakeKey(GetObjectDef()->GetSKFieldNos()); }

void CRoRecord::WriteKey(BTL::COutStream& out) {
  GetObjectDef()->WriteTypeName(out);
  out << " : {PK : ";
  CRoKey key;
  GetKey(key);
  key.Write(out);
  const CRoKey sk = GetSK();
  // The second part is left out when the definition lists no SK fields, and the text then closes
  // right after the PK.
  if (sk.GetCount() > 0) {
    out << ", SK : ";
    sk.Write(out);
  }
  out << "}";
}

// --- CRoContainer --------------------------------------------------------------

CRoContainer::CRoContainer(TLink handle, int mode) : ARoObject(0) {
  link_ = LinkToHost(this, mode, handle, kLinkClass);
}

// Asks the host each time; no count is kept on this side.
std::int32_t CRoContainer::GetCount() { return hfGetCount(link_); }
ARoObject* CRoContainer::GetItem(std::int32_t index) { return hfGetItem(link_, index); }
void CRoContainer::AddItem(ARoObject* item) { hfAddItem(link_, LinkOf(item)); }

// Writes the container's own key and then only the PK of each item, not the item's fields. With
// two items, the second of them missing, the list reads "Items : [[a],NULL]".
void CRoContainer::WriteFields(BTL::COutStream& out) {
  GetObjectDef()->WriteTypeName(out);
  out << " : {Key : ";
  CRoKey key;
  GetKey(key);
  key.Write(out);
  out << ",Items : [";
  // The count is read once before the loop, so the container must not shrink while it is being
  // written.
  const std::int32_t n = GetCount();
  for (std::int32_t i = 0; i < n; ++i) {
    if (i) out << ",";
    // The cast below is unchecked: each item handed out by the host must be a CRoRecord, or GetPK
    // would work on the wrong type.
    if (ARoObject* item = GetItem(i))
      static_cast<CRoRecord*>(item)->GetPK().Write(out);
    else
      out << "NULL";
  }
  out << "]}\r\n";
}

// --- exports -------------------------------------------------------------------

namespace {
// "DelObject" is registered under ARoObject alone; the record and container tables offer just
// "NewObject".
void AWCALL Ex_DelObject(ARoObject* o) { ExportDelObject(o); }
void* AWCALL Ex_NewRecord(TLink handle) { return ExportNewObject<CRoRecord>(handle); }
void* AWCALL Ex_NewContainer(TLink handle) { return ExportNewObject<CRoContainer>(handle); }

using KW::Fn;
const KW::CExportRegistration g_objExports("ARoObject", {{"DelObject", Fn<Ex_DelObject>()}});
const KW::CExportRegistration g_recExports("CRoRecord", {{"NewObject", Fn<Ex_NewRecord>()}});
const KW::CExportRegistration g_contExports("CRoContainer", {{"NewObject", Fn<Ex_NewContainer>()}});
// The factories build in mode 1 and request a counterpart for handle 0, while "NewObject" uses
// mode 0 and asserts that the handle is not 0.
const ClassRegistration g_recClass("AW::CRoRecord", &ClassFactory<CRoRecord>);
const ClassRegistration g_contClass("AW::CRoContainer", &ClassFactory<CRoContainer>);
}  // namespace

}  // namespace AW
