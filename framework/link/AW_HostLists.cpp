/*
 * Forwards the calls of the list proxies to host functions named by class and method, with the
 * proxy's link as first argument. In the other direction, it registers creation and deletion
 * functions and a class factory for each proxy type, so that host and proxies can be joined by
 * name. The function objects and the registrations are namespace-scope objects, built during
 * static initialisation.
 */
#include "AW_HostLists.h"

namespace AW {

namespace {
HostFunction<void, TLink, std::int32_t> hfSetTableDialog("CLST", "SetTableDialog");
HostFunction<std::int32_t, TLink> hfRecordCount("CLST", "RecordCount");
HostFunction<System::Data::TDataSet*, TLink> hfGetDataSet("CLST", "GetDataSet");
HostFunction<std::int64_t, TLink> hfExecuteSelectLST("CLST", "ExecuteSelectLST");
// CLST_Customer is not derived from CLST and has its own host class, so its selection needs a
// separate function object.
HostFunction<std::int64_t, TLink> hfCustomerSelect("CLST_Customer", "ExecuteSelectLST");
HostFunction<std::int32_t, TLink> hfTransferCount("CTransfers", "GetCount");
HostFunction<void*, TLink, std::int32_t> hfTransferItem("CTransfers", "GetItem");
}  // namespace

CLST::CLST(TLink handle, int mode) : link_(LinkToHost(this, mode, handle, kHostClass)) {}

// Linking is left to the body, so classNo_ is set before this object is passed to LinkToHost; the
// dialog call then needs the new link.
CLST::CLST(std::int32_t classNo) : link_(0), classNo_(classNo) {
  link_ = LinkToHost(this, 1, 0, kHostClass);
  hfSetTableDialog(link_, classNo_);
}

CLST::~CLST() { ReleaseLink(link_, kHostClass); }

std::int32_t CLST::RecordCount() { return hfRecordCount(link_); }
System::Data::TDataSet* CLST::GetDataSet() { return hfGetDataSet(link_); }
std::int64_t CLST::ExecuteSelectLST() { return hfExecuteSelectLST(link_); }
std::int64_t CLST_Customer::ExecuteSelectLST() { return hfCustomerSelect(link_); }
std::int32_t CTransfers::GetCount() { return hfTransferCount(link_); }
void* CTransfers::GetItem(std::int32_t index) { return hfTransferItem(link_, index); }

namespace {
std::int32_t AWCALL Ex_EvalItemsVersion(CEvalItems*) { return 0; }

using KW::Fn;
// Bundles both registrations of one proxy type: exports go under the host class name ("CLST"), the
// factory under the qualified type name ("AW::CLST").
template <class T>
struct CExports {
  CExports(const char* cls, const char* typeName)
      : exports(cls,
                {{"NewObject", Fn<&ExportNewObject<T>>()}, {"DelObject", Fn<&ExportDelObject<T>>()}}),
        registration(typeName, &ClassFactory<T>) {}
  KW::CExportRegistration exports;
  ClassRegistration registration;
};

const CExports<CLST> g_lst("CLST", "AW::CLST");
const CExports<CLST_Machine> g_machine("CLST_Machine", "AW::CLST_Machine");
const CExports<CLST_Inventory> g_inventory("CLST_Inventory", "AW::CLST_Inventory");
const CExports<CLST_Customer> g_customer("CLST_Customer", "AW::CLST_Customer");
const CExports<CEvalItems> g_evalItems("CEvalItems", "AW::CEvalItems");
const CExports<CTransfers> g_transfers("CTransfers", "AW::CTransfers");
const CExports<CScript> g_script("CScript", "AW::CScript");
// Adds GetVersion under the class name that g_evalItems already uses for NewObject and DelObject.
const KW::CExportRegistration g_evalVersion("CEvalItems", {{"GetVersion", Fn<Ex_EvalItemsVersion>()}});
}  // namespace

}  // namespace AW
