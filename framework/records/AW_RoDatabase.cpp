/*
 * Carries database work to the host through the database's link: transactions, generated numbers,
 * records and refreshes. CRoTransaction builds on this, starting a transaction when constructed
 * and abandoning it when destroyed unless Commit succeeded. SaveOrRaise turns a refused save into
 * an exception, which unwinds through such a transaction and so rolls it back. In the other
 * direction, the exports let the host create and delete database objects, ask for version numbers
 * and request record proxies.
 */
#include "AW_RoDatabase.h"

#include "AW_AddIn.h"

namespace AW {

namespace {
constexpr const char* kDb = CRoDatabase::kHostClass;
using I32 = std::int32_t;

HostFunction<void, TLink> hfStartTransaction(kDb, "StartTransaction");
HostFunction<void, TLink> hfCommit(kDb, "Commit");
HostFunction<void, TLink> hfRollback(kDb, "Rollback");
HostFunction<void, TLink> hfClearCaches(kDb, "ClearCaches");
// The text result comes back through the pointer passed first, ahead of the link; HostResult is
// used for functions of this shape.
HostFunction<void, UnicodeString*, TLink> hfGenCustNo(kDb, "GenCustNo");
HostFunction<void, UnicodeString*, TLink, std::int64_t> hfGenInventoryNo(kDb, "GenInventoryNo");
HostFunction<void, UnicodeString*, TLink, std::int64_t> hfGenTestReportNo(kDb, "GenTestReportNo");
HostFunction<ARoObject*, TLink, I32> hfCreateRecord(kDb, "CreateRecord");
HostFunction<ARoObject*, TLink, I32, I32, const UTL::CVariant*, const I32*> hfLoadRecord(
    kDb, "LoadRecord");
HostFunction<void, TLink, I32> hfRefreshLookupDS(kDb, "RefreshLookupDS");
HostFunction<void, TLink, I32> hfRefreshKWTable(kDb, "RefreshKWTable");
}  // namespace

CRoDatabase::CRoDatabase(TLink handle, int mode) : link_(0) {
  link_ = LinkToHost(this, mode, handle, kHostClass);
}

CRoDatabase::~CRoDatabase() { ReleaseLink(link_, kHostClass); }

ARoObject* CRoDatabase::NewRoObject(std::int32_t) { return nullptr; }

void CRoDatabase::StartTransaction() { hfStartTransaction(link_); }
void CRoDatabase::Commit() { hfCommit(link_); }
void CRoDatabase::Rollback() { hfRollback(link_); }

void CRoDatabase::ClearCaches() {
  // Checked first because calling a missing host function would raise an exception.
  if (hfClearCaches.Available()) hfClearCaches(link_);
}

// Rollback and cache clearing have separate guards, so a failed rollback does not keep the caches
// from being cleared. Nothing may escape, since this runs from a destructor, possibly while
// another exception is unwinding.
void CRoDatabase::AbandonTransaction() noexcept {
  try {
    Rollback();
  } catch (...) {
  }
  try {
    ClearCaches();
  } catch (...) {
  }
}

CRoTransaction::CRoTransaction(CRoDatabase& db) : db_(db) {
  // If the start throws, the constructor fails and the destructor does not run, so no rollback is
  // sent for a transaction that never began.
  db_.StartTransaction();
  open_ = true;
}

CRoTransaction::~CRoTransaction() {
  if (open_) db_.AbandonTransaction();
}

void CRoTransaction::Commit() {
  // The flag falls only after the host's commit returns; if that throws, the destructor still
  // abandons the transaction.
  db_.Commit();
  open_ = false;
}

void SaveOrRaise(ARoObject& record) {
  if (!record.Save(true)) RaiseHostError();
}

void RaiseHostError() {
  // Without an error text from the host, the exception is still raised, with an empty message.
  const char16_t* text = AAddIn::GetLastErrorMessage();
  throw System::Exception(UnicodeString(text ? text : u""));
}

UnicodeString CRoDatabase::GenCustNo() { return HostResult<UnicodeString>(hfGenCustNo, link_); }

UnicodeString CRoDatabase::GenInventoryNo(std::int64_t id) {
  return HostResult<UnicodeString>(hfGenInventoryNo, link_, id);
}

UnicodeString CRoDatabase::GenTestReportNo(std::int64_t id) {
  return HostResult<UnicodeString>(hfGenTestReportNo, link_, id);
}

ARoObject* CRoDatabase::CreateRecord(std::int32_t classNo) {
  return hfCreateRecord(link_, classNo);
}

ARoObject* CRoDatabase::LoadRecord(std::int32_t classNo, const CRoKey& key,
                                   const CRoFieldNos& fieldNos) {
  hfLoadRecord.Get();
  // The host receives a single count for both arrays, so they must be equally long: 2 key values
  // with 3 field numbers return null without a load.
  if (fieldNos.GetCount() != key.GetCount()) return nullptr;
  return hfLoadRecord(link_, classNo, key.GetCount(), key.GetValues(), fieldNos.GetItems());
}

void CRoDatabase::RefreshLookupDS(std::int32_t classNo) { hfRefreshLookupDS(link_, classNo); }
void CRoDatabase::RefreshKWTable(std::int32_t classNo) { hfRefreshKWTable(link_, classNo); }

namespace {
void* AWCALL Ex_NewObject(TLink handle) { return ExportNewObject<CRoDatabase>(handle); }
void AWCALL Ex_DelObject(CRoDatabase* o) { ExportDelObject(o); }
// The object is not used, so the answer does not depend on it.
I32 AWCALL Ex_GetVersion(CRoDatabase*) { return CRoDatabase::kInterfaceVersion; }
I32 AWCALL Ex_GetAddInDBDefNo(CRoDatabase*) { return CRoDatabase::kAddInDBDefNo; }
// The virtual call lets a derived database choose the proxy. The host receives the proxy's link,
// not its address.
TLink AWCALL Ex_NewRoObject(CRoDatabase* db, I32 classNo) {
  return LinkOf(db ? db->NewRoObject(classNo) : nullptr);
}

using KW::Fn;
const KW::CExportRegistration g_exports("CRoDatabase",
                                        {{"NewObject", Fn<Ex_NewObject>()},
                                         {"DelObject", Fn<Ex_DelObject>()},
                                         {"GetVersion", Fn<Ex_GetVersion>()},
                                         {"GetAddInDBDefNo", Fn<Ex_GetAddInDBDefNo>()},
                                         {"NewRoObject", Fn<Ex_NewRoObject>()}});
const ClassRegistration g_class("AW::CRoDatabase", &ClassFactory<CRoDatabase>);
}  // namespace

}  // namespace AW
