/*
 * Keeps the current add-in object and carries calls between it and the host in both directions.
 * Outgoing calls name a host class and method and pass the host context first; incoming ones
 * arrive at the Ex_ functions, which take the add-in as first argument. Form classes and meta
 * modules can register before an add-in exists: they wait in file-level variables until the
 * exported "Init" reaches RunInit, which creates the modules, runs Init and then hands over the
 * waiting classes.
 */
#include "AW_AddIn.h"

#include <memory>

#include "AppInfo.h"
#include "ModuleInfo.h"

namespace AW {

namespace {
AAddIn* g_addIn = nullptr;
// Head of a list linked through the meta modules themselves. It is null before dynamic
// initialisation starts, so static meta modules in other source files can add themselves in
// whatever order they are constructed.
AMetaModule* g_metaHead = nullptr;
std::unique_ptr<CClassVector> g_formQueue;  // freed at unload if never handed over
}  // namespace

// previous_ takes the old g_addIn before the body replaces it. With A constructed and then B, B is
// current, and destroying B makes A current again.
AAddIn::AAddIn(TLink handle) : link_(handle), previous_(g_addIn) { g_addIn = this; }
AAddIn::~AAddIn() {
  if (g_addIn == this) g_addIn = previous_;
}
AAddIn* AAddIn::Instance() { return g_addIn; }

UnicodeString AAddIn::GetCaption() { return Platform::ApplicationTitle(); }

// The 32-bit result is returned and, unless result is null, also stored sign-extended: -1 stays -1
// in 64 bits.
std::int32_t AAddIn::DoCommandLine64(THostValue value, std::int64_t* result) {
  const std::int32_t r = DoCommandLine(value);
  if (result) *result = r;
  return r;
}

// The name is built on the first call and shared by all add-in objects from then on; a later
// change of log path or suffix does not show in it.
UnicodeString AAddIn::GetHostLogFileName() {
  static UnicodeString name;
  static bool built = false;
  if (!built) {
    name = GetLogPath() + GetAddInFileNameWithoutExt() + GetLogFileSuffix() + u".log";
    // Set only after the assignment, so an exception while the name is built lets the next call
    // try again.
    built = true;
  }
  return name;
}

void AAddIn::GetAppVersionInfo(CAppVersionInfo& info) {
  static HostFunction<void, std::int32_t, CAppVersionInfo*> fn("CAddIn", "GetAppVersionInfo");
  fn(HostContext(), &info);
}

UnicodeString AAddIn::GetAppTitle() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetAppTitle");
  return UnicodeString(fn(HostContext()));
}

UnicodeString AAddIn::GetAppVersionNo() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetAppVersionNo");
  return UnicodeString(fn(HostContext()));
}

UnicodeString AAddIn::GetEmployeeNo() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetEmployeeNo");
  return UnicodeString(fn(HostContext()));
}

// Asks Available() first and gives an empty text when the host function is not there.
UnicodeString AAddIn::GetAddInFileName() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetAddInFileName");
  return fn.Available() ? UnicodeString(fn(HostContext())) : UnicodeString();
}

UnicodeString AAddIn::GetAddInFileNameWithoutExt() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetAddInFileNameWithoutExt");
  return fn.Available() ? UnicodeString(fn(HostContext())) : UnicodeString();
}

// The link decides the source: the host's answer with a handle, the module's own file name while
// link_ is 0.
UnicodeString AAddIn::GetAddInPath() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetAddInPath");
  if (link_ != 0) return UnicodeString(fn(HostContext()));
  // Not linked: the folder of the module that holds this code.
  const UnicodeString file = Platform::ModuleFileName(&g_addIn);
  if (file.IsEmpty()) return UnicodeString();
  // LastDelimiter counts from 1 and gives 0 for no match. For "/opt/x/a.so" it gives 7, and the
  // first 7 characters are "/opt/x/"; a bare "a.so" gives "./". Both forms end with a slash, so a
  // file name can be appended directly.
  const int slash = file.LastDelimiter(u"/");
  return slash ? file.SubString(1, slash) : UnicodeString(u"./");
}

UnicodeString AAddIn::GetLogPath() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetLogPath");
  return UnicodeString(fn(HostContext()));
}

// The flag crosses the boundary as a 32-bit 0 or 1, the type the host function is declared with.
void AAddIn::GetTestOptions(CTestOptions* options, bool flag) {
  static HostFunction<void, std::int32_t, CTestOptions*, std::int32_t> fn("CAddIn",
                                                                           "GetTestOptions");
  fn(HostContext(), options, flag ? 1 : 0);
}

// Hands on the host's pointer itself, not wrapped in a UnicodeString as the other texts here are.
const char16_t* AAddIn::GetLastErrorMessage() {
  static HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetLastErrorMessage");
  return fn(HostContext());
}

namespace {
using RegisterFormClassFn = void(AWCALL*)(std::int32_t, System::TClass);
RegisterFormClassFn LookUpRegisterFormClass() {
  // Asked on every use and never kept.
  return reinterpret_cast<RegisterFormClassFn>(ResolveHostFunction("CAddIn", "RegisterFormClass"));
}
}  // namespace

// Needs both an add-in and a link record to call the host at once; otherwise the class is queued
// for RunInit. Static form creators usually take the second way, as Instance() is null until an
// add-in is constructed.
void AAddIn::RegisterFormClass(AAddIn* addIn, System::TClass formClass) {
  if (addIn && GetLinkRecord()) {
    if (RegisterFormClassFn fn = LookUpRegisterFormClass()) fn(HostContext(), formClass);
    // Returns even if the host lacks the function: a class is queued only for want of an add-in or
    // a link.
    return;
  }
  if (!g_formQueue) g_formQueue = std::make_unique<CClassVector>();
  g_formQueue->Add(formClass);
}

// Null until a class has been queued, and null again once RunInit has taken the queue.
const CClassVector* QueuedFormClasses() { return g_formQueue.get(); }

// The order matters: modules exist before Init runs, and the queue is looked at after Init, so
// classes queued during either step are still handed over.
void AAddIn::RunInit() {
  for (AMetaModule* m = AMetaModule::Head(); m; m = m->Next()) m->CreateModule();
  Init();
  if (g_formQueue) {
    // Moving the queue out empties g_formQueue before the host is called, so a registration made
    // during the loop cannot change the vector being walked. The local owner frees it at the end
    // of the block, also when the host lacks the function.
    const std::unique_ptr<CClassVector> queue = std::move(g_formQueue);
    if (RegisterFormClassFn fn = LookUpRegisterFormClass())
      for (System::TClass c : *queue) fn(HostContext(), c);
  }
}

// The getters return temporaries, so the text is held in result_ to outlive the exported call. The
// five text exports share this one member: the pointer is good only until the next KeepResult on
// the same add-in.
const char16_t* AAddIn::KeepResult(const UnicodeString& text) {
  result_ = text;
  return result_.c_str();
}

// Adds itself at the front, so RunInit creates modules in reverse order of construction: A then B
// gives B, A. The object must stay alive until that walk is done.
AMetaModule::AMetaModule() : next_(g_metaHead) { g_metaHead = this; }
AMetaModule::~AMetaModule() = default;
AMetaModule* AMetaModule::Head() { return g_metaHead; }

// --- exported methods of "AAddIn" ---------------------------------------------

namespace {
using A = AAddIn;
using V = THostValue;

// Goes through RunInit rather than Init, since Init alone would create no modules and leave the
// form queue waiting.
void AWCALL Ex_Init(A* a) { a->RunInit(); }
void AWCALL Ex_AfterInit(A* a) { a->AfterInit(); }
void AWCALL Ex_BeforeDelete(A* a) { a->BeforeDelete(); }
const char16_t* AWCALL Ex_GetAddInName(A* a) { return a->KeepResult(a->GetAddInName()); }
const char16_t* AWCALL Ex_GetGroupName(A* a) { return a->KeepResult(a->GetGroupName()); }
const char16_t* AWCALL Ex_GetCaption(A* a) { return a->KeepResult(a->GetCaption()); }
std::int64_t AWCALL Ex_GetVersionNo(A* a) { return a->GetVersionNo(); }
const char16_t* AWCALL Ex_GetVersionText(A* a) { return a->KeepResult(a->GetVersionText()); }
const char16_t* AWCALL Ex_GetCopyrightText(A* a) { return a->KeepResult(a->GetCopyrightText()); }
std::int32_t AWCALL Ex_DoCommandLine(A* a, V v) { return a->DoCommandLine(v); }
std::int32_t AWCALL Ex_DoCommandLine64(A* a, V v, std::int64_t* r) {
  return a->DoCommandLine64(v, r);
}
std::int32_t AWCALL Ex_DoCommandLineEx(A* a, V v1, V v2) { return a->DoCommandLineEx(v1, v2); }
std::int32_t AWCALL Ex_DoJSONCommand(A*, V, V) { return 0; }
std::int32_t AWCALL Ex_DoXMLCommand(A* a, V v1, V v2) { return a->DoXMLCommand(v1, v2); }
std::int32_t AWCALL Ex_HasHelp(A* a) { return a->HasHelp() ? 1 : 0; }
void AWCALL Ex_ExecuteHelp(A* a, V v) { a->ExecuteHelp(v); }
std::int32_t AWCALL Ex_HasOptionsDialog(A* a) { return a->HasOptionsDialog() ? 1 : 0; }
void AWCALL Ex_ExecuteOptionsDialog(A* a) { a->ExecuteOptionsDialog(); }
std::int32_t AWCALL Ex_HasTesterDetection(A* a) { return a->HasTesterDetection() ? 1 : 0; }
std::int32_t AWCALL Ex_ExecuteTableAddInDialog(A* a, V v1, V v2, V v3, V v4) {
  return a->ExecuteTableAddInDialog(v1, v2, v3, v4);
}
std::int32_t AWCALL Ex_ExecuteRecordAddInDialog(A* a, V v1, V v2, V v3, V v4) {
  return a->ExecuteRecordAddInDialog(v1, v2, v3, v4);
}
void AWCALL Ex_OnOpenDB(A* a) { a->OnOpenDB(); }
void AWCALL Ex_OnCloseDB(A* a) { a->OnCloseDB(); }
// Only the low byte carries the flag: 0x100 counts as false, 0x101 as true.
void AWCALL Ex_OnShowStartDialog(A* a, std::int32_t b) { a->OnShowStartDialog((b & 0xFF) != 0); }
void AWCALL Ex_OnOpenDialog(A* a, V v) { a->OnOpenDialog(v); }
void AWCALL Ex_OnCloseDialog(A* a, V v) { a->OnCloseDialog(v); }
void AWCALL Ex_OnDialogEvent(A* a, V v1, V v2, V v3, V v4) { a->OnDialogEvent(v1, v2, v3, v4); }
std::int32_t AWCALL Ex_OnReceiveFrom(A* a, V v1, V v2, V v3) { return a->OnReceiveFrom(v1, v2, v3); }
std::int32_t AWCALL Ex_OnReceiveFromModule(A* a, V v1, V v2, V v3, V v4) {
  return a->OnReceiveFromModule(v1, v2, v3, v4);
}
std::int32_t AWCALL Ex_OnReceiveFromPrintModule(A* a, V v1, V v2, V v3) {
  return a->OnReceiveFromPrintModule(v1, v2, v3);
}

using KW::Fn;
// The strings are the names the methods are exported under and must stay as the host spells them;
// the Ex_ names are local. FindExportedFunctionFn returns a plain void*, so the compiler cannot
// check a changed Ex_ signature against its caller.
const KW::CExportRegistration g_exports(
    "AAddIn", {{"Init", Fn<Ex_Init>()},
               {"AfterInit", Fn<Ex_AfterInit>()},
               {"BeforeDelete", Fn<Ex_BeforeDelete>()},
               {"GetAddInName", Fn<Ex_GetAddInName>()},
               {"GetGroupName", Fn<Ex_GetGroupName>()},
               {"GetCaption", Fn<Ex_GetCaption>()},
               {"GetVersionNo", Fn<Ex_GetVersionNo>()},
               {"GetVersionText", Fn<Ex_GetVersionText>()},
               {"GetCopyrightText", Fn<Ex_GetCopyrightText>()},
               {"DoCommandLine", Fn<Ex_DoCommandLine>()},
               {"DoCommandLine64", Fn<Ex_DoCommandLine64>()},
               {"DoCommandLineEx", Fn<Ex_DoCommandLineEx>()},
               {"DoJSONCommand", Fn<Ex_DoJSONCommand>()},
               {"DoXMLCommand", Fn<Ex_DoXMLCommand>()},
               {"HasHelp", Fn<Ex_HasHelp>()},
               {"ExecuteHelp", Fn<Ex_ExecuteHelp>()},
               {"HasOptionsDialog", Fn<Ex_HasOptionsDialog>()},
               {"ExecuteOptionsDialog", Fn<Ex_ExecuteOptionsDialog>()},
               {"HasTesterDetection", Fn<Ex_HasTesterDetection>()},
               {"ExecuteTableAddInDialog", Fn<Ex_ExecuteTableAddInDialog>()},
               {"ExecuteRecordAddInDialog", Fn<Ex_ExecuteRecordAddInDialog>()},
               {"OnOpenDB", Fn<Ex_OnOpenDB>()},
               {"OnCloseDB", Fn<Ex_OnCloseDB>()},
               {"OnOpenDialog", Fn<Ex_OnOpenDialog>()},
               {"OnShowStartDialog", Fn<Ex_OnShowStartDialog>()},
               {"OnCloseDialog", Fn<Ex_OnCloseDialog>()},
               {"OnDialogEvent", Fn<Ex_OnDialogEvent>()},
               {"OnReceiveFrom", Fn<Ex_OnReceiveFrom>()},
               {"OnReceiveFromModule", Fn<Ex_OnReceiveFromModule>()},
               {"OnReceiveFromPrintModule", Fn<Ex_OnReceiveFromPrintModule>()}});
}  // namespace

}  // namespace AW
