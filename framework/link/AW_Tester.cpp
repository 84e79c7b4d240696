/*
 * Connects tester objects with their host counterparts in both directions. Methods of the tester
 * classes call host functions through link_, while the exported functions at the end let the host
 * call the testers' virtual methods, so overrides in derived testers are reached. A constructor of
 * ASafetyTester or AFunctionTester first lets the base set the owner and a device link, then
 * LinkAs puts the class's own link in its place. Truth values cross this border as 32-bit words
 * and are converted on the way.
 */
#include "AW_Tester.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace AW {

namespace {
// The host's own measuring dialog of one tester class.
using MeasureDialogFn =
    HostFunction<std::int32_t, TLink, const UnicodeString*, TLink, TLink, TLink>;
// Shared by both tester classes, whose dialogs differ only in the host class bound to fn. Only the
// low byte of the answer counts: 0x100 means false, 0x101 means true.
bool RunHostMeasureDialog(MeasureDialogFn& fn, TLink tester, const UnicodeString& functionId,
                          const CValues* values, const CResults* results,
                          const CEvalItems* evalItems) {
  return (fn(tester, &functionId, ProxyLink(values), ProxyLink(results), ProxyLink(evalItems)) &
          0xFF) != 0;
}

// Truncates toward zero; values outside the 32-bit range are clamped, NaN gives 0.
int TruncToInt(double v) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it. Examples: -2.9 gives -2, and 3e9 gives 2147483647.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<int>(v);
}
}  // namespace

// --- ATester ---------------------------------------------------------------------

bool ATester::ExecuteMultimeterDialog() {
  static HostFunction<std::int32_t, TLink> fn("ATester", "ExecuteMultimeterDialog");
  return (fn(link_) & 0xFF) != 0;
}

void ATester::LinkAs(const char* hostClass, TLink handle, int mode) {
  // The link is replaced before AddTester, so the module receives a tester that already has its
  // final link. This runs inside a constructor: virtual calls made from AddTester reach the
  // versions of the class under construction, not those of a class derived from it.
  link_ = LinkToHost(this, mode, handle, hostClass);
  if (owner_) owner_->AddTester(this);
}

AM_Tester* ATester::GetOwner() {
  static HostFunction<void*, TLink> fn("ATester", "GetOwner");
  // Asked once and then kept, but a null answer is not remembered, so the next call asks again.
  // The cast from void* requires the host to hand over exactly an AM_Tester pointer.
  if (!owner_) owner_ = static_cast<AM_Tester*>(fn(link_));
  return owner_;
}

void ATester::SplitParameterValues(const UnicodeString& functionId, const CValues& values,
                                   bool& flag, int& number, CValues* parameters) {
  static HostFunction<std::int32_t, TLink, const UnicodeString*> fn("ATester",
                                                                    "GetParameterCount");
  // Example with n = 2: the values {a, b} leave flag false and number 0; {7, a, b} gives number 7;
  // {1, 7, a, b} gives flag true and number 7. In all three cases parameters receives {a, b}.
  const int n = fn(link_, &functionId);
  const int m = values.GetCount();
  flag = false;
  number = 0;
  if (m == n + 1) {
    number = TruncToInt(values[0]);
  } else if (m >= n + 2) {
    flag = values[0] != 0.0;
    number = TruncToInt(values[1]);
  }
  if (parameters) {
    // Cleared before values is read, so parameters must not stand for the same host list as
    // values.
    parameters->Clear();
    parameters->AddLastOf(values, n);
  }
}

int ATester::GetTestStepCount() {
  static HostFunction<std::int32_t, TLink> fn("ATester", "GetTestStepCount");
  return fn(link_);
}

void ATester::GetTestStepInfo(int index, CTestStepInfo& info) {
  static HostFunction<std::int32_t, TLink, std::int32_t, CTestStepInfo*> fn("ATester",
                                                                          "GetTestStepInfo");
  // The host reports an unknown step through a zero low byte, which becomes an exception here;
  // callers get no return value to test.
  if ((fn(link_, index, &info) & 0xFF) == 0)
    throw System::Exception(u"Invalid AW::ATester::GetTestStepInfo call!");
}

void ATester::GetCurTestStepInfo(CTestStepInfo& info) {
  static HostFunction<void, TLink, CTestStepInfo*> fn("ATester", "GetCurTestStepInfo");
  fn(link_, &info);
}

// --- ASafetyTester and AFunctionTester ----------------------------------------------------

ASafetyTester::ASafetyTester(TLink handle, int mode) : ATester(handle, mode) {
  // The base constructor ignores handle and mode, so this is where they first reach the host. The
  // owner is still null, hence no module is told about the tester.
  LinkAs("CSafetyTester", handle, mode);
}

// With handle 0 and mode 1 the host is asked for a counterpart, and a non-null owner then gets the
// tester through AddTester.
ASafetyTester::ASafetyTester(AM_Tester* owner) : ATester(owner) { LinkAs("CSafetyTester", 0, 1); }

bool ASafetyTester::ExecuteMeasureDialog(const UnicodeString& functionId, CValues* values,
                                         CResults* results, CEvalItems* evalItems) {
  static MeasureDialogFn fn("CSafetyTester", "ExecuteMeasureDialog");
  return RunHostMeasureDialog(fn, link_, functionId, values, results, evalItems);
}

void ASafetyTester::Complete(std::int32_t state) {
  if (state == -1) return;
  // Power is virtual, so the derived tester does the switching; its result is dropped. State 1
  // calls Power(true), states 0 and 2 call Power(false).
  Power(state == 1);
}

bool ASafetyTester::ExecutePESearch() {
  static HostFunction<std::int32_t, TLink> fn("CSafetyTester", "ExecutePESearch");
  return (fn(link_) & 0xFF) != 0;
}

std::int32_t ASafetyTester::GetFuncInfo(const UnicodeString& functionId,
                                        CFuncElecSafety* record) {
  // The cast gives null both without an owner and when the owner is another kind of module. Either
  // way the result is 0 and record is not touched.
  auto* module = dynamic_cast<AM_SafetyTester*>(GetOwner());
  return module ? module->GetFuncInfo(functionId, record) : 0;
}

AFunctionTester::AFunctionTester(TLink handle, int mode) : ATester(handle, mode) {
  LinkAs("CFunctionTester", handle, mode);
}

AFunctionTester::AFunctionTester(AM_Tester* owner) : ATester(owner) {
  LinkAs("CFunctionTester", 0, 1);
}

bool AFunctionTester::ExecuteMeasureDialog(const UnicodeString& functionId, CValues* values,
                                           CResults* results, CEvalItems* evalItems) {
  static MeasureDialogFn fn("CFunctionTester", "ExecuteMeasureDialog");
  return RunHostMeasureDialog(fn, link_, functionId, values, results, evalItems);
}

// --- exported methods ---------------------------------------------------------------------

namespace {
using V = THostValue;
using U = UnicodeString;
using I = std::int32_t;
I B(bool b) { return b ? 1 : 0; }
// For truth words coming from the host: the upper three bytes are ignored, so they need not be
// zero. B does the reverse and fills the whole word with 0 or 1.
bool Low(I word) { return (word & 0xFF) != 0; }

void AWCALL Ex_D_DelObject(ADevice* d) { ExportDelObject(d); }
// The caller supplies the string for the result and gets its address back. It is assigned to, not
// constructed, so r must already point to a valid UnicodeString. The other text getters work the
// same way.
U* AWCALL Ex_D_GetCaption(U* r, ADevice* d) { return &(*r = d->GetCaption()); }
U* AWCALL Ex_D_GetVersionText(U* r, ADevice* d) { return &(*r = d->GetVersionText()); }
U* AWCALL Ex_D_GetPortName(U* r, ADevice* d) { return &(*r = d->GetPortName()); }

U* AWCALL Ex_T_GetLineName(U* r, ATester* t) { return &(*r = t->GetLineName()); }
U* AWCALL Ex_T_GetPortName(U* r, ATester* t) { return &(*r = t->GetPortName()); }

I AWCALL Ex_T_GetTesterInfo(ATester* t, CTesterInfo* hostRecord) {
  static CTesterInfo kept;  // lives until unload
  // The tester is asked even if hostRecord is null, and the answer is still returned. When the
  // answer is false, hostRecord stays as it was.
  const bool ok = t->GetTesterInfo(kept);
  if (ok && hostRecord) {
    // New strings with the same characters; the firmware stays the host's.
    hostRecord->Manufacturer = U(kept.Manufacturer.c_str(), kept.Manufacturer.Length());
    // Passing the length keeps the whole text even if it contains a zero character.
    hostRecord->TesterType = U(kept.TesterType.c_str(), kept.TesterType.Length());
    hostRecord->SerialNo = U(kept.SerialNo.c_str(), kept.SerialNo.Length());
    hostRecord->NextCalibration = kept.NextCalibration;
    hostRecord->LastCalibration = kept.LastCalibration;
  }
  return B(ok);
}
I AWCALL Ex_T_SetPCMode(ATester* t, I on) { return B(t->SetPCMode(Low(on))); }
I AWCALL Ex_T_ExecuteMultimeterDialog(ATester* t) { return B(t->ExecuteMultimeterDialog()); }
void AWCALL Ex_T_UserCancel(ATester* t) { t->UserCancel(); }
void AWCALL Ex_T_SetDeviceInfo(ATester* t, const CDeviceInfo* info) {
  if (info) t->SetDeviceInfo(*info);
}
I AWCALL Ex_T_HasOptionsDialog(ATester* t, V v) { return B(t->HasOptionsDialog(v)); }
void AWCALL Ex_T_ExecuteOptionsDialog(ATester* t, V v) { t->ExecuteOptionsDialog(v); }
I AWCALL Ex_T_HasHelp(ATester* t, V v) { return B(t->HasHelp(v)); }
void AWCALL Ex_T_ExecuteHelp(ATester* t, V v1, V v2) { t->ExecuteHelp(v1, v2); }
// A null id becomes an empty string, because the virtual method takes a reference. The measuring
// exports below do the same, but pass their list pointers on as they come, null included.
I AWCALL Ex_T_IsFunctionAvailable(ATester* t, const U* id) {
  return B(t->IsFunctionAvailable(id ? *id : U()));
}
I AWCALL Ex_T_ExecuteMeasureDialog(ATester* t, const U* id, CValues* v, CResults* r,
                                   CEvalItems* e) {
  return B(t->ExecuteMeasureDialog(id ? *id : U(), v, r, e));
}
I AWCALL Ex_T_Measure(ATester* t, const U* id, CValues* v, CResults* r, CEvalItems* e) {
  return B(t->Measure(id ? *id : U(), v, r, e));
}
I AWCALL Ex_T_IsSequenceSupported(ATester* t, V v1, V v2) {
  return B(t->IsSequenceSupported(v1, v2));
}
I AWCALL Ex_T_MeasureSequence(ATester* t, V v1, V v2, V v3, V v4, V v5) {
  return B(t->MeasureSequence(v1, v2, v3, v4, v5));
}
void AWCALL Ex_T_OnOpen(ATester* t, V v) { t->OnOpen(v); }
void AWCALL Ex_T_OnClose(ATester* t, V v) { t->OnClose(v); }
void AWCALL Ex_T_OnBegin(ATester* t) { t->OnBegin(); }
void AWCALL Ex_T_OnEnd(ATester* t) { t->OnEnd(); }
void AWCALL Ex_T_OnStart(ATester* t) { t->OnStart(); }
void AWCALL Ex_T_OnStop(ATester* t) { t->OnStop(); }
void AWCALL Ex_T_OnLimitError(ATester* t) { t->OnLimitError(); }
// The form without a state stands for state 1, which makes an ASafetyTester switch its power on
// unless Complete is overridden.
void AWCALL Ex_T_Complete(ATester* t) { t->Complete(1); }
void AWCALL Ex_T_Complete2(ATester* t, I state) { t->Complete(state); }

I AWCALL Ex_S_IsPowerOnOffAvailable(ASafetyTester* t) { return B(t->IsPowerOnOffAvailable()); }
I AWCALL Ex_S_IsPowerOn(ASafetyTester* t) { return B(t->IsPowerOn()); }
I AWCALL Ex_S_Power(ASafetyTester* t, I on) { return B(t->Power(Low(on))); }
I AWCALL Ex_S_IsPESearchAvailable(ASafetyTester* t) { return B(t->IsPESearchAvailable()); }
I AWCALL Ex_S_ExecutePESearch(ASafetyTester* t) { return B(t->ExecutePESearch()); }

using KW::Fn;
const KW::CExportRegistration g_deviceExports("ADevice",
                                              {{"DelObject", Fn<Ex_D_DelObject>()},
                                               {"GetCaption", Fn<Ex_D_GetCaption>()},
                                               {"GetVersionText", Fn<Ex_D_GetVersionText>()},
                                               {"GetPortName", Fn<Ex_D_GetPortName>()}});
// DelObject, GetCaption and GetVersionText reuse the ADevice functions. They take an ADevice
// pointer, which suits testers because ADevice is their single, polymorphic base and shares their
// address.
const KW::CExportRegistration g_testerExports(
    "ATester", {{"DelObject", Fn<Ex_D_DelObject>()},
                {"GetCaption", Fn<Ex_D_GetCaption>()},
                {"GetVersionText", Fn<Ex_D_GetVersionText>()},
                {"GetLineName", Fn<Ex_T_GetLineName>()},
                {"GetPortName", Fn<Ex_T_GetPortName>()},
                {"GetTesterInfo", Fn<Ex_T_GetTesterInfo>()},
                {"SetPCMode", Fn<Ex_T_SetPCMode>()},
                {"ExecuteMultimeterDialog", Fn<Ex_T_ExecuteMultimeterDialog>()},
                {"UserCancel", Fn<Ex_T_UserCancel>()},
                {"SetDeviceInfo", Fn<Ex_T_SetDeviceInfo>()},
                {"HasOptionsDialog", Fn<Ex_T_HasOptionsDialog>()},
                {"ExecuteOptionsDialog", Fn<Ex_T_ExecuteOptionsDialog>()},
                {"HasHelp", Fn<Ex_T_HasHelp>()},
                {"ExecuteHelp", Fn<Ex_T_ExecuteHelp>()},
                {"IsFunctionAvailable", Fn<Ex_T_IsFunctionAvailable>()},
                {"ExecuteMeasureDialog", Fn<Ex_T_ExecuteMeasureDialog>()},
                {"Measure", Fn<Ex_T_Measure>()},
                {"IsSequenceSupported", Fn<Ex_T_IsSequenceSupported>()},
                {"MeasureSequence", Fn<Ex_T_MeasureSequence>()},
                {"OnOpen", Fn<Ex_T_OnOpen>()},
                {"OnClose", Fn<Ex_T_OnClose>()},
                {"OnBegin", Fn<Ex_T_OnBegin>()},
                {"OnEnd", Fn<Ex_T_OnEnd>()},
                {"OnStart", Fn<Ex_T_OnStart>()},
                {"OnStop", Fn<Ex_T_OnStop>()},
                {"OnLimitError", Fn<Ex_T_OnLimitError>()},
                {"Complete", Fn<Ex_T_Complete>()},
                {"Complete2", Fn<Ex_T_Complete2>()}});
// Lists just what ASafetyTester adds; the inherited methods are found under ATester.
const KW::CExportRegistration g_safetyTesterExports(
    "ASafetyTester", {{"IsPowerOnOffAvailable", Fn<Ex_S_IsPowerOnOffAvailable>()},
                      {"IsPowerOn", Fn<Ex_S_IsPowerOn>()},
                      {"Power", Fn<Ex_S_Power>()},
                      {"IsPESearchAvailable", Fn<Ex_S_IsPESearchAvailable>()},
                      {"ExecutePESearch", Fn<Ex_S_ExecutePESearch>()}});
}  // namespace

}  // namespace AW
