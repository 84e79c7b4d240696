/*
 * Forwards the add-in's cursor and record copier calls to host functions found by class and method
 * name, passing the object's link as the first argument. The copier also works in the other
 * direction: the host enters through the exported functions at the end, which call the virtual
 * methods, so a derived copier can step in while the base methods hand the call on to the host.
 * Constructors obtain or adopt the link and destructors give it back. Calling a function the host
 * does not offer raises an exception.
 */
#include "AW_RoCursor.h"

namespace AW {

namespace {
constexpr const char* kCur = CRoCursor::kHostClass;
constexpr const char* kCopy = CRoDbToDbDataCopier::kHostClass;
using I32 = std::int32_t;

// The template arguments are the binary contract with the host. The resolved address is cast to
// this signature unchecked, so a wrong type or order here still compiles but breaks the call.
HostFunction<void, TLink, TLink, I32> hfInit(kCur, "Init");
HostFunction<I32, TLink, I32, std::uint8_t> hfOpen1(kCur, "Open1");
HostFunction<bool, TLink, I32, const UTL::CVariant*, const I32*, I32, const I32*> hfOpen4(kCur,
                                                                                        "Open4");
HostFunction<void, TLink> hfClose(kCur, "Close");
HostFunction<void, TLink> hfNext(kCur, "Next");
HostFunction<bool, TLink> hfIsEof(kCur, "isEof");
HostFunction<ARoObject*, TLink> hfGetCurRecord(kCur, "getCurRecord");

HostFunction<I32, TLink, TLink, std::uint8_t> hfDoCopyRecord(kCopy, "DoCopyRecord");
HostFunction<I32, TLink, TLink, TLink> hfDoAfterCopyRecord(kCopy, "DoAfterCopyRecord");
HostFunction<I32, TLink, TLink, TLink> hfDoCopyFields(kCopy, "DoCopyFields");
HostFunction<I32, TLink, TLink, TLink> hfDoCopyReferences(kCopy, "DoCopyReferences");
HostFunction<I32, TLink, TLink, TLink, I32> hfDoCopyReference(kCopy, "DoCopyReference");
HostFunction<I32, TLink> hfBeforeCommit(kCopy, "BeforeCommit");
}  // namespace

// A non-zero handle, or a mode other than 1, is adopted as it stands; only mode 1 with handle 0
// creates a counterpart in the host.
CRoCursor::CRoCursor(TLink handle, int mode) : link_(0) {
  link_ = LinkToHost(this, mode, handle, kHostClass);
}

CRoCursor::CRoCursor(CRoDatabase& db, std::int32_t classNo) : link_(0) {
  link_ = LinkToHost(this, 1, 0, kHostClass);
  // The destructor does not run for an object whose constructor throws, so a failed Init, or a
  // host without one, has to give the new counterpart back here before the exception goes on.
  try {
    hfInit(link_, db.GetLink(), classNo);
  } catch (...) {
    ReleaseLink(link_, kHostClass);
    throw;
  }
}

CRoCursor::~CRoCursor() { ReleaseLink(link_, kHostClass); }

// The flag crosses the boundary as a byte holding 1 or 0, as the host function's signature
// declares it.
std::int32_t CRoCursor::Open1(std::int32_t number, bool flag) {
  return hfOpen1(link_, number, flag ? 1 : 0);
}

bool CRoCursor::Open4(const CRoKey& key, const CRoFieldNos& keyFieldNos,
                      const CRoFieldNos& fieldNos) {
  // The host reads as many key field numbers as the key has values.
  if (keyFieldNos.GetCount() != key.GetCount()) return false;
  // One count serves both the key values and their field numbers, which is why the two must agree;
  // the second list carries its own. A key of 2 values with 2 key fields and 3 further fields
  // sends the counts 2 and 3.
  return hfOpen4(link_, key.GetCount(), key.GetValues(), keyFieldNos.GetItems(),
                 fieldNos.GetCount(), fieldNos.GetItems());
}

void CRoCursor::Close() { hfClose(link_); }
void CRoCursor::Next() { hfNext(link_); }
bool CRoCursor::isEof() { return hfIsEof(link_); }
ARoObject* CRoCursor::getCurRecord() { return hfGetCurRecord(link_); }

CRoDbToDbDataCopier::CRoDbToDbDataCopier(TLink handle, int mode) : link_(0) {
  link_ = LinkToHost(this, mode, handle, kHostClass);
}

CRoDbToDbDataCopier::~CRoDbToDbDataCopier() { ReleaseLink(link_, kHostClass); }

// The base version of each hook calls the host function of the same name. An override that still
// wants the host's own work has to call this base method.
std::int32_t CRoDbToDbDataCopier::DoCopyRecord(ARoObject* source, bool flag) {
  return hfDoCopyRecord(link_, LinkOf(source), flag ? 1 : 0);
}
std::int32_t CRoDbToDbDataCopier::DoAfterCopyRecord(ARoObject* source, ARoObject* target) {
  return hfDoAfterCopyRecord(link_, LinkOf(source), LinkOf(target));
}
std::int32_t CRoDbToDbDataCopier::DoCopyFields(ARoObject* source, ARoObject* target) {
  return hfDoCopyFields(link_, LinkOf(source), LinkOf(target));
}
std::int32_t CRoDbToDbDataCopier::DoCopyReferences(ARoObject* source, ARoObject* target) {
  return hfDoCopyReferences(link_, LinkOf(source), LinkOf(target));
}
std::int32_t CRoDbToDbDataCopier::DoCopyReference(ARoObject* source, ARoObject* target,
                                                  std::int32_t refIndex) {
  return hfDoCopyReference(link_, LinkOf(source), LinkOf(target), refIndex);
}
std::int32_t CRoDbToDbDataCopier::BeforeCommit() { return hfBeforeCommit(link_); }

namespace {
// Wraps the handle in mode 0, so the host is not asked for another counterpart.
void* AWCALL Ex_NewCursor(TLink handle) { return ExportNewObject<CRoCursor>(handle); }
void AWCALL Ex_DelCursor(CRoCursor* o) { ExportDelObject(o); }
void* AWCALL Ex_NewCopier(TLink handle) { return ExportNewObject<CRoDbToDbDataCopier>(handle); }
void AWCALL Ex_DelCopier(CRoDbToDbDataCopier* o) { ExportDelObject(o); }
// The call is virtual and reaches a derived copier's override. The pointer must refer to a live
// copier, and any non-zero byte counts as true.
I32 AWCALL Ex_DoCopyRecord(CRoDbToDbDataCopier* c, ARoObject* s, std::uint8_t flag) {
  return c->DoCopyRecord(s, flag != 0);
}
I32 AWCALL Ex_DoAfterCopyRecord(CRoDbToDbDataCopier* c, ARoObject* s, ARoObject* t) {
  return c->DoAfterCopyRecord(s, t);
}
I32 AWCALL Ex_DoCopyFields(CRoDbToDbDataCopier* c, ARoObject* s, ARoObject* t) {
  return c->DoCopyFields(s, t);
}
I32 AWCALL Ex_DoCopyReferences(CRoDbToDbDataCopier* c, ARoObject* s, ARoObject* t) {
  return c->DoCopyReferences(s, t);
}
I32 AWCALL Ex_DoCopyReference(CRoDbToDbDataCopier* c, ARoObject* s, ARoObject* t, I32 ref) {
  return c->DoCopyReference(s, t, ref);
}
I32 AWCALL Ex_BeforeCommit(CRoDbToDbDataCopier* c) { return c->BeforeCommit(); }

using KW::Fn;
// The host looks these up without the leading underscore, as "CRoCursor.NewObject", whereas calls
// towards the host use the class name "_CRoCursor".
const KW::CExportRegistration g_cursorExports("CRoCursor", {{"NewObject", Fn<Ex_NewCursor>()},
                                                            {"DelObject", Fn<Ex_DelCursor>()}});
const KW::CExportRegistration g_copierExports(
    "CRoDbToDbDataCopier", {{"NewObject", Fn<Ex_NewCopier>()},
                            {"DelObject", Fn<Ex_DelCopier>()},
                            {"DoCopyRecord", Fn<Ex_DoCopyRecord>()},
                            {"DoAfterCopyRecord", Fn<Ex_DoAfterCopyRecord>()},
                            {"DoCopyFields", Fn<Ex_DoCopyFields>()},
                            {"DoCopyReferences", Fn<Ex_DoCopyReferences>()},
                            {"DoCopyReference", Fn<Ex_DoCopyReference>()},
                            {"BeforeCommit", Fn<Ex_BeforeCommit>()}});
// Unlike the exported "NewObject", the class factory builds in mode 1, so handle 0 makes it
// request a counterpart.
const ClassRegistration g_cursorClass("AW::CRoCursor", &ClassFactory<CRoCursor>);
const ClassRegistration g_copierClass("AW::CRoDbToDbDataCopier",
                                      &ClassFactory<CRoDbToDbDataCopier>);
}  // namespace

}  // namespace AW
