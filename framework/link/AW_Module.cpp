/*
 * Carries calls between the host and the add-in's tester modules in both directions. Exported
 * functions turn the host's raw arguments into handlers and streams, call the virtual methods of
 * the module and turn bool answers into 0 or 1. The modules in turn announce testers and functions
 * through host functions, identified by their link. During a search, the detection handlers pass
 * progress and found testers to the host's callback table. Modules built over the add-in object
 * fetch it through TheAddIn.
 */
#include "AW_Module.h"

#include "AW_Streams.h"
#include "AW_Tester.h"

namespace AW {

AObject::~AObject() { ReleaseLink(link_, "AObject"); }

// --- detection handlers ------------------------------------------------------------

void CHostDetectionHandler::OnProbePort(const UnicodeString& port, const UnicodeString& model) {
  table_->OnProbePort(&port, &model);
}

// Only the link goes to the host, not the object's address, so a tester must be linked before it
// is reported. A null tester is dropped without a callback.
void CHostDetectionHandler::OnTesterFound(ATester* tester) {
  if (tester) table_->OnTesterFound(tester->GetLink());
}

std::int32_t CHostDetectionHandler::Signal() { return table_->Signal(); }

// --- host functions of the modules ----------------------------------------------------

void AM_Tester::AddTester(ATester* tester) {
  static HostFunction<void, TLink, TLink> fn("AM_Tester", "AddTester");
  // Get runs ahead of the checks, so it is reached for a null tester as well.
  fn.Get();
  // A tester that exists but has link 0 triggers the assertion; a null tester skips it and returns
  // quietly below.
  if (tester && tester->GetLink() == 0) ::AssertionFailed("", "AW_M_Tester", 258);
  if (!tester) return;
  fn(link_, tester->GetLink());
}

std::int32_t AM_SafetyTester::AddFunction2(const CFuncElecSafetyDscr& descriptor) {
  static HostFunction<std::int32_t, TLink, const CFuncElecSafetyDscr*, const CFuncDscrTransferBuf*>
      fn("CM_SafetyTester", "AddFunction2");
  // The host gets the descriptor and a transfer buffer built from it. The buffer is a local
  // object, so its address is valid only until the call returns.
  const CFuncDscrTransferBuf buffer(descriptor);
  return fn(link_, &descriptor, &buffer);
}

std::int32_t AM_SafetyTester::GetFuncInfo(const UnicodeString& functionId,
                                          CFuncElecSafety* record) {
  static HostFunction<std::int32_t, TLink, const UnicodeString*, CFuncElecSafety*> fn(
      "CM_SafetyTester", "GetFuncInfo");
  return fn(link_, &functionId, record);
}

std::int32_t AM_FunctionTester::AddFunction(const CFunctionDscr& descriptor) {
  static HostFunction<std::int32_t, TLink, const CFuncDscrTransferBuf*> fn("CM_FunctionTester",
                                                                          "AddFunction");
  // Unlike AddFunction2, this passes only the transfer buffer, not the descriptor itself.
  const CFuncDscrTransferBuf buffer(descriptor);
  return fn(link_, &buffer);
}

// Wraps the list in a local stream object and calls the virtual stream form, so a module that
// overrides that form is reached from here. The list is dereferenced and must not be null; the
// streams end with this call and must not be kept.
void AM_FunctionTester::ExecuteResultDialog(THostValue value, const void* listProxy,
                                            CTransfers* transfers) {
  CInStreams streams(*transfers);
  ExecuteResultDialog(value, listProxy, streams);
}

void AM_FunctionTester::ExecuteResultDialog(THostValue value, const void* listProxy,
                                            CInStreams& streams) {
  static HostFunction<void, TLink, THostValue, TLink, TLink> fn("CM_FunctionTester",
                                                                "ExecuteResultDialog");
  // The default form undoes the wrapping: it takes the transfer list back out of the streams and
  // passes its link, together with the link of the list proxy, to the host's dialog.
  fn(link_, value, ProxyLink(listProxy), streams.GetTransfers().GetLink());
}

bool AM_FunctionTester::DrawResult(THostValue v1, THostValue v2, THostValue v3,
                                   void* transferItem, THostValue v4) {
  CVclTransferInStream in(static_cast<const CTransferItem*>(transferItem));
  // The stream argument selects the other overload, which returns false unless a module overrides
  // it. Passing transferItem again would call this method without end.
  return DrawResult(v1, v2, v3, in, v4);
}

// --- exported methods ------------------------------------------------------------------

namespace {
using V = THostValue;
using U = UnicodeString;
std::int32_t B(bool b) { return b ? 1 : 0; }

void AWCALL Ex_DelObject(AObject* o) { ExportDelObject(o); }
// The class id is looked up by the type name of the object, so a registered class must override
// TypeName to get its own id. A null object is looked up as "AW::AObject"; a missing callback
// raises.
std::int32_t AWCALL Ex_GetAddInCID(AObject* o) {
  HostLinkRecord* r = GetLinkRecord();
  if (!r || !r->Callbacks || !r->Callbacks->GetCID) ThrowMissingHostFunction("callbacks", "GetCID");
  return r->Callbacks->GetCID(r, o ? o->TypeName() : "AW::AObject");
}
void AWCALL Ex_Write(AObject* o, Classes::TStream* stream) {
  CVclOutStream out(stream);
  o->Write(out);
}
void AWCALL Ex_Read(AObject* o, Classes::TStream* stream) {
  CVclInStream in(stream);
  o->Read(in);
}

void AWCALL Ex_M_DelObject(AModule* m) { ExportDelObject(m); }
void AWCALL Ex_M_UserCancel(AModule* m) { m->UserCancel(); }
// The caller supplies the result string and gets its address back. The text is assigned, not
// constructed in place, so r must already point to a valid string.
U* AWCALL Ex_M_GetCaption(U* r, AModule* m) { return &(*r = m->GetCaption()); }
U* AWCALL Ex_M_GetVersionText(U* r, AModule* m) { return &(*r = m->GetVersionText()); }
// ReAddFunctions follows each Init from the host, so a module can announce its functions there
// alone; announcing them in Init too would do it twice.
void AWCALL Ex_M_Init(AModule* m) {
  m->Init();
  m->ReAddFunctions();
}
void AWCALL Ex_M_ReAddFunctions(AModule* m) { m->ReAddFunctions(); }
// Shared by "Open", "Close" and "IsActive": the answer is 1 whatever the state of the module.
std::int32_t AWCALL Ex_M_True(AModule*) { return 1; }
std::int32_t AWCALL Ex_M_HasHelp(AModule* m) { return B(m->HasHelp()); }
void AWCALL Ex_M_ExecuteHelp(AModule* m, V v) { m->ExecuteHelp(v); }
std::int32_t AWCALL Ex_M_HasOptionsDialog(AModule* m) { return B(m->HasOptionsDialog()); }
void AWCALL Ex_M_ExecuteOptionsDialog(AModule* m) { m->ExecuteOptionsDialog(); }

// The handler lives on the stack for this one search. A module may use it while DetectDevices runs
// but must not store the reference.
std::int32_t AWCALL Ex_D_DetectDevices(AM_Device* m, const CDetectionCallbacks* table) {
  CDetectionHandler handler(table);
  return B(m->DetectDevices(handler));
}

std::int32_t AWCALL Ex_T_HasWorkStepDialog(AM_Tester* m, V v) {
  return B(m->HasWorkStepDialog(v));
}
std::int32_t AWCALL Ex_T_ExecuteWorkStepDialog(AM_Tester* m, V v1, V v2) {
  return B(m->ExecuteWorkStepDialog(v1, v2));
}
void AWCALL Ex_T_GetMemo(AM_Tester* m, V v, Classes::TStream* stream) {
  CVclOutStream out(stream);
  m->GetMemo(v, out);
}
void AWCALL Ex_T_GetImage(AM_Tester* m, V v, Classes::TStream* stream) {
  CVclOutStream out(stream);
  m->GetImage(v, out);
}
// For an AM_Tester that does not override DetectDevices, that export ends in the same DetectTester
// method; only the handler type differs.
std::int32_t AWCALL Ex_T_DetectTester(AM_Tester* m, const CDetectionCallbacks* table) {
  CTesterDetectionHandler handler(table);
  return B(m->DetectTester(handler));
}

std::int32_t AWCALL Ex_F_IsResultDrawable(AM_FunctionTester* m, V v) {
  return B(m->IsResultDrawable(v));
}
void AWCALL Ex_F_ExecuteResultDialog(AM_FunctionTester* m, V v, const void* list,
                                     CTransfers* transfers) {
  m->ExecuteResultDialog(v, list, transfers);
}
// The item is still an untyped pointer here, which selects the transfer form of DrawResult; that
// form builds the stream.
std::int32_t AWCALL Ex_F_DrawResult(AM_FunctionTester* m, V v1, V v2, V v3, void* item, V v4) {
  return B(m->DrawResult(v1, v2, v3, item, v4));
}
std::int32_t AWCALL Ex_F_IsConvertibleToChart(AM_FunctionTester* m, V v) {
  return B(m->IsConvertibleToChart(v));
}
std::int32_t AWCALL Ex_F_ConvertToChart(AM_FunctionTester* m, V v1, V v2, V v3, V v4) {
  return B(m->ConvertToChart(v1, v2, v3, v4));
}

using KW::Fn;
// The exports are grouped by the class level that declares the methods, and each function takes a
// pointer of that level. A new virtual method becomes reachable by name only once it has a wrapper
// and an entry in the matching table.
const KW::CExportRegistration g_objectExports("AObject", {{"DelObject", Fn<Ex_DelObject>()},
                                                          {"GetAddInCID", Fn<Ex_GetAddInCID>()},
                                                          {"Write", Fn<Ex_Write>()},
                                                          {"Read", Fn<Ex_Read>()}});
const KW::CExportRegistration g_moduleExports(
    "AModule", {{"DelObject", Fn<Ex_M_DelObject>()},
                {"UserCancel", Fn<Ex_M_UserCancel>()},
                {"GetCaption", Fn<Ex_M_GetCaption>()},
                {"GetVersionText", Fn<Ex_M_GetVersionText>()},
                {"Init", Fn<Ex_M_Init>()},
                {"ReAddFunctions", Fn<Ex_M_ReAddFunctions>()},
                {"Open", Fn<Ex_M_True>()},
                {"Close", Fn<Ex_M_True>()},
                {"IsActive", Fn<Ex_M_True>()},
                {"HasHelp", Fn<Ex_M_HasHelp>()},
                {"ExecuteHelp", Fn<Ex_M_ExecuteHelp>()},
                {"HasOptionsDialog", Fn<Ex_M_HasOptionsDialog>()},
                {"ExecuteOptionsDialog", Fn<Ex_M_ExecuteOptionsDialog>()}});
const KW::CExportRegistration g_deviceExports("AM_Device",
                                              {{"DetectDevices", Fn<Ex_D_DetectDevices>()}});
const KW::CExportRegistration g_testerExports(
    "AM_Tester", {{"HasWorkStepDialog", Fn<Ex_T_HasWorkStepDialog>()},
                  {"ExecuteWorkStepDialog", Fn<Ex_T_ExecuteWorkStepDialog>()},
                  {"GetMemo", Fn<Ex_T_GetMemo>()},
                  {"GetImage", Fn<Ex_T_GetImage>()},
                  {"DetectTester", Fn<Ex_T_DetectTester>()}});
const KW::CExportRegistration g_functionTesterExports(
    "AM_FunctionTester", {{"IsResultDrawable", Fn<Ex_F_IsResultDrawable>()},
                          {"ExecuteResultDialog", Fn<Ex_F_ExecuteResultDialog>()},
                          {"DrawResult", Fn<Ex_F_DrawResult>()},
                          {"IsConvertibleToChart", Fn<Ex_F_IsConvertibleToChart>()},
                          {"ConvertToChart", Fn<Ex_F_ConvertToChart>()}});
}  // namespace

}  // namespace AW

// --- modules over the add-in object ----------------------------------------------------

namespace AWU {

// The module methods call this afresh each time instead of keeping the reference, so they follow
// the current add-in object. Without one, even a caption request raises.
AW::AAddIn& TheAddIn() {
  AW::AAddIn* a = AW::AAddIn::Instance();
  if (!a) throw System::Exception(u"Kein Add-In-Objekt vorhanden.");
  return *a;
}

}  // namespace AWU
