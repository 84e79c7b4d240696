/*
 * Stands in for the host side of the add-in's tester interface: free functions registered by class
 * and method name answer the add-in's calls from scripted fields and record what was asked. Those
 * functions carry no context pointer, so they reach their data through g_current, which a
 * TesterHost sets for its lifetime; one must exist before the add-in calls in. Functions announced
 * by the add-in are stored as deep copies, and function queries can later be answered from them.
 * Lists live in maps keyed by host handle. Detection runs the other way: the host calls the module
 * with a callback table while a wrapped user interface passes on a cancel.
 */
#include "TesterHost.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "StopSignals.h"
#include "SysUtils.h"
#include "UiDriver.h"

namespace TH {

namespace {
// The innermost living TesterHost, or null. The constructor sets it and the destructor puts the
// previous one back, so nested hosts must end in reverse order of construction.
TesterHost* g_current = nullptr;

// Every handler gets its host here. A call that arrives while no TesterHost lives raises
// std::logic_error instead of following a null pointer.
TesterHost& Tester() {
  if (!g_current) throw std::logic_error("no tester host");
  return *g_current;
}

std::u16string S(const UnicodeString& s) { return std::u16string(s.view()); }
// The add-in passes identifiers by pointer; a null one becomes the empty text, so handlers can log
// it and look it up like any other.
std::u16string S(const UnicodeString* s) { return s ? S(*s) : std::u16string(); }
std::string N(AW::TLink h) { return std::to_string(h); }

// Copies the flat form (and for a safety descriptor its numbers and unit).
RecordedFunction Record(const char* method, AW::TLink module,
                        const AW::CFuncElecSafetyDscr* d, const AW::CFuncDscrTransferBuf* b) {
  // The fields keep their defaults for whatever is not supplied: without a safety descriptor,
  // numbers and unit stay empty; without a transfer buffer, transferKind stays -1 and there is no
  // id.
  RecordedFunction f;
  f.method = method;
  f.module = module;
  if (d) {
    f.unit = S(d->Unit);
    // The order matters: DescribeFromAnnouncement reads these by position, with 1 the measure
    // code, 2 the fault condition, 3 the current kind, 4 the phase and 5 the line flag. Add new
    // numbers at the end.
    f.numbers = {d->Kind,     d->MeasureCode, d->FaultCond, d->CurrentKind, d->Phase,
                 d->LineOn,   d->Number6,     d->Number7,   d->Number8,     d->Number9};
  }
  if (!b) return f;
  f.transferKind = b->Kind;
  f.id = S(b->FunctionId);
  f.caption = S(b->Caption);
  // Items and Params are arrays of pointers to records, so each entry is followed and its texts
  // copied. A count of zero leaves the list empty.
  for (std::int32_t i = 0; i < b->ItemCount; ++i) {
    const AW::CFuncItem& it = *b->Items[i];
    f.items.push_back({it.Kind, it.Number, S(it.Name), S(it.Unit)});
  }
  for (std::int32_t i = 0; i < b->ParamCount; ++i) {
    const AW::CParamDscrItem& p = *b->Params[i];
    f.params.push_back(
        {p.Kind, p.Number, S(p.Name), S(p.Unit), p.Default, p.Lower, p.Upper, p.Number2});
  }
  return f;
}

// Takes the record by value and moves it into the list once the log line has used its id. The
// function is stored before the scripted failure is raised, so a rejected one is still found in
// functions.
std::int32_t Announced(RecordedFunction f) {
  TesterHost& t = Tester();
  t.Host().Log("CM." + f.method + " " + System::Utf16ToUtf8(f.id));
  t.functions.push_back(std::move(f));
  if (t.failAddFunction) throw System::Exception(u"Host: function rejected");
  return t.addFunctionResult;
}

// --- modules -----------------------------------------------------------------------
void AWCALL HfAddTester(AW::TLink module, AW::TLink tester) {
  Tester().Host().Log("AM_Tester.AddTester " + N(module) + " " + N(tester));
  Tester().addedTesters.emplace_back(module, tester);
}
// The safety tester's form: the only one that passes numbers and a unit to Record, and the only
// one DescribeFromAnnouncement accepts.
std::int32_t AWCALL HfAddFunction2(AW::TLink module, const AW::CFuncElecSafetyDscr* d,
                                   const AW::CFuncDscrTransferBuf* b) {
  return Announced(Record("AddFunction2", module, d, b));
}
std::int32_t AWCALL HfAddFunction(AW::TLink module, const AW::CFuncDscrTransferBuf* b) {
  return Announced(Record("AddFunction", module, nullptr, b));
}
// The function's row of the class-68 table, as the host fills the record.
bool DescribeFromTable(const std::u16string& id, AW::CFuncElecSafety& rec) {
  // Without a current database there is no table to ask; false sends HfGetFuncInfo on to the
  // announced functions.
  HostDatabase* db = HostDatabase::Current();
  if (!db) return false;
  // The columns are read by position below, so this list and the indexes 0 to 10 must change
  // together. A table name cannot be a bound parameter and is joined into the text; the function
  // name is bound.
  const std::string sql =
      "SELECT FUNC_ID, F_M_NO, UNIT, DSCR, MEASURE, FAULT_COND, CURRENT_KIND, PHASE, LINE_ON, "
      "DO_SETUP, APP_PART FROM " + db->TableOf(HostClass::FuncElecSafety) + " WHERE FUNC_NAME = ?";
  sqlite3_stmt* st = nullptr;
  // A failed prepare, for instance because the table does not exist, leaves st null, so there is
  // nothing to finalize and the answer is simply "not found".
  if (sqlite3_prepare_v2(db->Handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  const std::string key = System::Utf16ToUtf8(id);
  // SQLITE_TRANSIENT makes SQLite take its own copy of the key. Only the first matching row is
  // used.
  sqlite3_bind_text(st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  if (found) {
    auto text = [&](int c) {
      // SQLite returns a null pointer for an SQL NULL, which becomes an empty text here; the
      // integer columns read NULL as 0.
      const unsigned char* v = sqlite3_column_text(st, c);
      return UnicodeString::FromUtf8(v ? reinterpret_cast<const char*>(v) : "");
    };
    auto i32 = [&](int c) { return static_cast<std::int32_t>(sqlite3_column_int64(st, c)); };
    rec.FunctionId = UnicodeString(id);
    rec.FuncRecordId = i32(0);
    rec.FunctionNo = i32(1);
    rec.Unit = text(2);
    rec.Dscr = text(3);
    rec.Measure = i32(4);
    rec.FaultCond = i32(5);
    rec.CurrentKind = i32(6);
    rec.Phase = i32(7);
    rec.LineOn = i32(8);
    rec.DoSetup = i32(9);
    rec.AppPart = i32(10);
  }
  // Finalizing comes after the columns are converted, because the text pointers SQLite hands out
  // end with the statement. It runs whether or not a row was found.
  sqlite3_finalize(st);
  return found;
}

// A function the safety tester announced but the catalogue did not write
// (those with parameters the step supplies), described as announced.
bool DescribeFromAnnouncement(const TesterHost& t, const std::u16string& id, AW::CFuncElecSafety& rec) {
  // The first announcement with this id wins. A safety record needs at least six numbers, since
  // index 5 is read below.
  for (std::size_t n = 0; n < t.functions.size(); ++n) {
    const RecordedFunction& f = t.functions[n];
    if (f.method != "AddFunction2" || f.id != id || f.numbers.size() < 6) continue;
    rec.FunctionId = UnicodeString(id);
    // Both numbers come from the position among all recorded functions, those of AddFunction
    // included: the third one recorded gets 3. They start at 1, so 0 is not given out.
    rec.FuncRecordId = rec.FunctionNo = static_cast<std::int32_t>(n + 1);
    rec.Unit = UnicodeString(f.unit);
    rec.Dscr = UnicodeString(f.caption);
    rec.Measure = f.numbers[1];
    rec.FaultCond = f.numbers[2];
    rec.CurrentKind = f.numbers[3];
    rec.Phase = f.numbers[4];
    // Any nonzero line value is brought to 1, so the record holds just 0 or 1.
    rec.LineOn = f.numbers[5] != 0 ? 1 : 0;
    rec.DoSetup = 0;
    return true;
  }
  return false;
}

// A script in funcInfos comes first; without one the database row is tried, then the announcement.
// The answer is 1 when the record was filled and 0 when nothing knows the function or rec is null.
std::int32_t AWCALL HfGetFuncInfo(AW::TLink, const UnicodeString* id, AW::CFuncElecSafety* rec) {
  TesterHost& t = Tester();
  t.Host().Log("CM_SafetyTester.GetFuncInfo " + System::Utf16ToUtf8(S(id)));
  auto it = t.funcInfos.find(S(id));
  if (it == t.funcInfos.end())
    return rec && (DescribeFromTable(S(id), *rec) || DescribeFromAnnouncement(t, S(id), *rec)) ? 1 : 0;
  if (!rec) return 0;
  rec->Unit = UnicodeString(it->second.text1);
  rec->Dscr = UnicodeString(it->second.text2);
  rec->FurtherNumber = it->second.number3;
  // An empty scripted identifier leaves the caller's own in place; the other fields are
  // overwritten in any case.
  if (!it->second.functionId.empty()) rec->FunctionId = UnicodeString(it->second.functionId);
  rec->LineOn = it->second.lineOn;
  return 1;
}
void AWCALL HfExecuteResultDialog(AW::TLink module, std::intptr_t value, AW::TLink list,
                                  AW::TLink transfers) {
  Tester().Host().Log("CM_FunctionTester.ExecuteResultDialog " + N(module) + " " +
                  std::to_string(value) + " " + N(list) + " " + N(transfers));
}

// --- testers -------------------------------------------------------------------------
// The host's multimeter dialog: the user's function measured on the tester
// object that opened it, through its "ExecuteMeasureDialog" (the add-in's
// measuring dialog, in multimeter mode while the dialog runs); the answer is
// that measurement's.
std::int32_t AWCALL HfExecuteMultimeterDialog(AW::TLink tester) {
  // With no function scripted this returns the fixed answer at once. Otherwise the handle is
  // turned into the add-in's object through the link table, and an unknown or dead link gives 0
  // without a call.
  TesterHost& t = Tester();
  t.Host().Log("ATester.ExecuteMultimeterDialog " + N(tester));
  const TesterHost::MultimeterDialog dialog = t.multimeter;
  if (dialog.functionId.empty()) return t.multimeterAnswer;
  const auto link = t.Host().links.find(tester);
  if (link == t.Host().links.end() || !link->second.live) return 0;
  UnicodeString id(dialog.functionId);
  // Calls back into the add-in while it is still inside its own call to the host. Only the low
  // byte of the answer counts, brought to 0 or 1: 0x101 gives 1, 0x100 gives 0.
  return (t.Host().Call<std::int32_t>("ATester", "ExecuteMeasureDialog", link->second.object, &id, dialog.values,
                                      dialog.results, static_cast<void*>(nullptr)) &
          0xFF) != 0;
}
void* AWCALL HfGetOwner(AW::TLink tester) {
  Tester().Host().Log("ATester.GetOwner " + N(tester));
  return Tester().owner;
}
std::int32_t AWCALL HfGetParameterCount(AW::TLink, const UnicodeString* id) {
  TesterHost& t = Tester();
  t.Host().Log("ATester.GetParameterCount " + System::Utf16ToUtf8(S(id)));
  // Looked up with find, so asking for an unscripted function gives 0 and adds no entry to the
  // script.
  auto it = t.procedure.parameterCounts.find(S(id));
  return it == t.procedure.parameterCounts.end() ? 0 : it->second;
}
std::int32_t AWCALL HfGetTestStepCount(AW::TLink) {
  Tester().Host().Log("ATester.GetTestStepCount");
  return static_cast<std::int32_t>(Tester().procedure.steps.size());
}
// Shared by the indexed and the current-step query. A null record or an index outside the steps
// returns false and leaves the record untouched.
bool FillStep(int index, AW::CTestStepInfo* info) {
  const auto& steps = Tester().procedure.steps;
  if (!info || index < 0 || index >= static_cast<int>(steps.size())) return false;
  const StepScript& step = steps[index];
  // One nonzero key makes all three count as given. Step index 2 with keys 0, 0, 0 reports 3, 3,
  // 3; with keys 5, 0, 0 it reports 5, 0, 0.
  const bool keyed = step.keys[0] || step.keys[1] || step.keys[2];
  info->Number = step.number;
  info->Value1 = keyed ? step.keys[0] : index + 1;
  info->Value2 = keyed ? step.keys[1] : index + 1;
  info->Value3 = keyed ? step.keys[2] : index + 1;
  info->Text1 = UnicodeString(step.text1);
  info->Text2 = UnicodeString(step.text2);
  info->Texts[1] = UnicodeString(step.unit);
  return true;
}
std::int32_t AWCALL HfGetTestStepInfo(AW::TLink, std::int32_t index, AW::CTestStepInfo* info) {
  Tester().Host().Log("ATester.GetTestStepInfo " + std::to_string(index));
  return FillStep(index, info) ? 1 : 0;
}
void AWCALL HfGetCurTestStepInfo(AW::TLink, AW::CTestStepInfo* info) {
  Tester().Host().Log("ATester.GetCurTestStepInfo");
  // The result is dropped because this call has no return value: with currentStep outside the
  // steps, the caller's record stays as it was.
  FillStep(Tester().procedure.currentStep, info);
}
// Opens no dialog: it logs the call under the class it came through and returns the scripted
// answer, leaving the value and result lists alone.
std::int32_t MeasureDialog(const char* cls, AW::TLink tester, const UnicodeString* id,
                           AW::TLink v, AW::TLink r, AW::TLink e) {
  Tester().Host().Log(std::string(cls) + ".ExecuteMeasureDialog " + N(tester) + " " +
                  System::Utf16ToUtf8(S(id)) + " " + N(v) + " " + N(r) + " " + N(e));
  return Tester().measureDialogAnswer;
}
std::int32_t AWCALL HfSafetyMeasureDialog(AW::TLink t, const UnicodeString* id, AW::TLink v,
                                          AW::TLink r, AW::TLink e) {
  return MeasureDialog("CSafetyTester", t, id, v, r, e);
}
std::int32_t AWCALL HfFunctionMeasureDialog(AW::TLink t, const UnicodeString* id, AW::TLink v,
                                            AW::TLink r, AW::TLink e) {
  return MeasureDialog("CFunctionTester", t, id, v, r, e);
}
std::int32_t AWCALL HfExecutePESearch(AW::TLink tester) {
  Tester().Host().Log("CSafetyTester.ExecutePESearch " + N(tester));
  return Tester().peSearchAnswer;
}

// --- value lists ------------------------------------------------------------------------
std::vector<double>& Values(AW::TLink h) { return Tester().values[h]; }
// Hands out the address of the element itself, so the add-in can write through it; adding to the
// list may move the elements and end that address. An index out of range, negative ones included,
// raises std::out_of_range.
double* AWCALL HfValuesAt(AW::TLink h, std::int32_t i) { return &Values(h).at(i); }
double AWCALL HfValuesConstAt(AW::TLink h, std::int32_t i) { return Values(h).at(i); }
std::int32_t AWCALL HfValuesCount(AW::TLink h) {
  return static_cast<std::int32_t>(Values(h).size());
}
void AWCALL HfValuesAdd(AW::TLink h, double v) { Values(h).push_back(v); }
void AWCALL HfValuesAddLastOf(AW::TLink h, AW::TLink other, std::int32_t n) {
  Tester().Host().Log("CValues.AddLastOf " + N(h) + " " + N(other) + " " + std::to_string(n));
  // Works on a copy because h and other may be the same list, and inserting into a vector from its
  // own range is not allowed.
  const std::vector<double> source = Values(other);
  // Takes at most what is there: from 1, 2, 3 a count of 2 appends 2, 3, a count of 5 appends all
  // three, and 0 or less appends nothing.
  const std::size_t take = n <= 0 ? 0 : std::min<std::size_t>(n, source.size());
  Values(h).insert(Values(h).end(), source.end() - take, source.end());
}
void AWCALL HfValuesClear(AW::TLink h) {
  Tester().Host().Log("CValues.Clear " + N(h));
  Values(h).clear();
}
void AWCALL HfValuesCopy(AW::TLink to, AW::TLink from) {
  Tester().Host().Log("CValues.Copy " + N(to) + " " + N(from));
  const std::vector<double> source = Values(from);
  // Replaces the target's content rather than adding to it; an unknown or empty source therefore
  // empties the target.
  Values(to) = source;
}

// --- result lists -------------------------------------------------------------------------
std::vector<AW::CResultValue>& Results(AW::TLink h) { return Tester().results[h]; }
AW::CResultValue* AWCALL HfResultsAt(AW::TLink h, std::int32_t i) { return &Results(h).at(i); }
std::int32_t AWCALL HfResultsCount(AW::TLink h) {
  return static_cast<std::int32_t>(Results(h).size());
}
void AWCALL HfResultsAdd(AW::TLink h, const AW::CResultValue* v) {
  Tester().Host().Log("CResults.Add " + N(h));
  // A null result is logged but adds no element.
  if (v) Results(h).push_back(*v);
}
void AWCALL HfResultsClear(AW::TLink h) {
  Tester().Host().Log("CResults.Clear " + N(h));
  Results(h).clear();
}
void AWCALL HfResultsCopy(AW::TLink to, AW::TLink from) {
  Tester().Host().Log("CResults.Copy " + N(to) + " " + N(from));
  const std::vector<AW::CResultValue> source = Results(from);
  Results(to) = source;
}

// --- transfer lists -----------------------------------------------------------------------
std::int32_t AWCALL HfTransfersCount(AW::TLink h) {
  Tester().Host().Log("CTransfers.GetCount " + N(h));
  return static_cast<std::int32_t>(Tester().transfers[h].size());
}
void* AWCALL HfTransfersItem(AW::TLink h, std::int32_t i) {
  Tester().Host().Log("CTransfers.GetItem " + N(h) + " " + std::to_string(i));
  // The map keeps ownership; the add-in gets a bare pointer, which is null for an item made from a
  // null text. A negative index turns into a huge one in the cast and raises std::out_of_range.
  return Tester().transfers[h].at(static_cast<std::size_t>(i)).get();
}

// --- detection table ----------------------------------------------------------------------
void AWCALL CbOnProbePort(const UnicodeString* port, const UnicodeString* model) {
  Tester().detectionEvents.push_back("OnProbePort " + System::Utf16ToUtf8(S(port)) + "|" +
                                 System::Utf16ToUtf8(S(model)));
}
// The event is recorded for every handle, but foundTesters gets an object only when the handle is
// in the link table, so the two lists can differ in length.
void AWCALL CbOnTesterFound(AW::TLink tester) {
  TesterHost& t = Tester();
  t.detectionEvents.push_back("OnTesterFound " + N(tester));
  auto it = t.Host().links.find(tester);
  if (it != t.Host().links.end()) t.foundTesters.push_back(it->second.object);
}
std::int32_t AWCALL CbSignal() {
  Tester().detectionEvents.push_back("Signal");
  return 0;
}

}  // namespace

// previous_ takes the old g_current in the initializer list, before the body overwrites it. The
// names offered must match those the add-in asks for, and each handler's signature must match the
// add-in's call.
TesterHost::TesterHost(TestHost& host) : host_(host), previous_(g_current) {
  g_current = this;
  host.Offer("AM_Tester", "AddTester", &HfAddTester);
  host.Offer("CM_SafetyTester", "AddFunction2", &HfAddFunction2);
  host.Offer("CM_SafetyTester", "GetFuncInfo", &HfGetFuncInfo);
  host.Offer("CM_FunctionTester", "AddFunction", &HfAddFunction);
  host.Offer("CM_FunctionTester", "ExecuteResultDialog", &HfExecuteResultDialog);
  host.Offer("ATester", "ExecuteMultimeterDialog", &HfExecuteMultimeterDialog);
  host.Offer("ATester", "GetOwner", &HfGetOwner);
  host.Offer("ATester", "GetParameterCount", &HfGetParameterCount);
  host.Offer("ATester", "GetTestStepCount", &HfGetTestStepCount);
  host.Offer("ATester", "GetTestStepInfo", &HfGetTestStepInfo);
  host.Offer("ATester", "GetCurTestStepInfo", &HfGetCurTestStepInfo);
  host.Offer("CSafetyTester", "ExecuteMeasureDialog", &HfSafetyMeasureDialog);
  host.Offer("CSafetyTester", "ExecutePESearch", &HfExecutePESearch);
  host.Offer("CFunctionTester", "ExecuteMeasureDialog", &HfFunctionMeasureDialog);
  host.Offer("CValues", "ArrayIdxOp", &HfValuesAt);
  host.Offer("CValues", "ConstArrayIdxOp", &HfValuesConstAt);
  host.Offer("CValues", "GetCount", &HfValuesCount);
  host.Offer("CValues", "Add", &HfValuesAdd);
  host.Offer("CValues", "AddLastOf", &HfValuesAddLastOf);
  host.Offer("CValues", "Clear", &HfValuesClear);
  host.Offer("CValues", "Copy", &HfValuesCopy);
  host.Offer("CResults", "ArrayIdxOp", &HfResultsAt);
  host.Offer("CResults", "GetCount", &HfResultsCount);
  host.Offer("CResults", "Add", &HfResultsAdd);
  host.Offer("CResults", "Clear", &HfResultsClear);
  host.Offer("CResults", "Copy", &HfResultsCopy);
  host.Offer("CTransfers", "GetCount", &HfTransfersCount);
  host.Offer("CTransfers", "GetItem", &HfTransfersItem);
  // Reads procedure.options at the time of the call, so options set after construction still take
  // effect.
  host.onGetTestOptions = [this](void* options, std::int32_t) {
    if (options) *static_cast<AW::CTestOptions*>(options) = procedure.options;
  };
}

TesterHost::~TesterHost() {
  // The callback holds this object's address and must not outlive it.
  host_.onGetTestOptions = nullptr;
  g_current = previous_;
}

TesterHost* TesterHost::Current() { return g_current; }

void* TesterHost::FindModule(const char* hostClass) const {
  // Dead links are passed over, and the first live one in the table's order is returned if several
  // share the class.
  for (const auto& [handle, link] : host_.links)
    if (link.live && link.cls == hostClass) return link.object;
  return nullptr;
}

std::vector<TesterHost::ModuleRef> TesterHost::TesterModules() const {
  std::vector<ModuleRef> modules;
  for (const char* hostClass : {"CM_SafetyTester", "CM_FunctionTester"}) {
    void* module = FindModule(hostClass);
    // Raised at the first missing module, so a caller that gets a list back has both, in this
    // order.
    if (!module) throw std::runtime_error(std::string("the add-in created no module of ") + hostClass);
    modules.push_back({hostClass, module});
  }
  return modules;
}

// The add-in deletes the object first; afterwards the pointer serves only for comparison with the
// link table and is not followed.
void TesterHost::DeleteTester(void* tester) {
  host_.Call<void>("ATester", "DelObject", tester);
  // The handles are gathered first and released in a second loop, so that Released does not run
  // while the table is being walked. One object may have several live links.
  std::vector<AW::TLink> handles;
  for (const auto& [handle, link] : host_.links)
    if (link.object == tester && link.live) handles.push_back(handle);
  for (AW::TLink handle : handles) host_.Released(handle);
}

AW::TLink TesterHost::NewHostValues(std::vector<double> content) {
  // Value, result and transfer lists draw from the same counter, so a handle belongs to one list
  // of one kind.
  const AW::TLink h = nextList_++;
  values[h] = std::move(content);
  return h;
}

AW::TLink TesterHost::NewHostResults() {
  const AW::TLink h = nextList_++;
  // The bare subscript is what creates the empty list.
  results[h];
  return h;
}

AW::TLink TesterHost::NewHostTransfers(const std::vector<const char*>& contents) {
  const AW::TLink h = nextList_++;
  auto& items = transfers[h];
  for (const char* text : contents) {
    if (!text) {
      // The null keeps its place, so later items have the same index as their texts.
      items.push_back(nullptr);
      continue;
    }
    streams.push_back(std::make_unique<Classes::TMemoryStream>());
    // The length leaves out the terminating zero: "abc" writes three bytes.
    streams.back()->Write(text, static_cast<std::int32_t>(std::strlen(text)));
    items.push_back(std::make_unique<AW::CTransferItem>());
    // The item only borrows the stream, which streams owns. Growing that vector moves the owning
    // pointers, not the streams, so earlier items stay valid.
    items.back()->Stream = streams.back().get();
  }
  return h;
}

const AW::CDetectionCallbacks& TesterHost::DetectionTable() {
  // One table serves every TesterHost, because its functions look up the current one when they are
  // called.
  static const AW::CDetectionCallbacks table{&CbOnProbePort, &CbOnTesterFound, &CbSignal};
  return table;
}

namespace {
// The user in front of the host while a module detects the tester: the
// host's cancel (a stop signal, a held stop, a closed output) cancels the
// detection as a host's user does, the module told at the
// add-in's next message pump ("AModule"."UserCancel"), the tester search
// showing no dialog of its own to cancel.
class DetectionUser : public Platform::IUiDriver {
 public:
  // Keeps the driver in place at construction as the one to forward to, so this object must be
  // built before it is installed itself.
  DetectionUser(TestHost& host, void* module) : inner_(Platform::Ui()), host_(host), module_(module) {}
  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override {
    return inner_.MessageBox(text, caption, flags);
  }
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type, Platform::TMsgDlgButtons buttons) override {
    return inner_.MessageDlg(text, type, buttons);
  }
  int ShowModal(Forms::TForm& form) override { return inner_.ShowModal(form); }
  void FormShowing(Forms::TForm& form) override { inner_.FormShowing(form); }
  void FormShown(Forms::TForm& form) override { inner_.FormShown(form); }
  void FormHidden(Forms::TForm& form) override { inner_.FormHidden(form); }
  void FormStatus(Forms::TForm& form, const UnicodeString& text) override { inner_.FormStatus(form, text); }
  bool KeepModal(Forms::TForm& form, std::uint32_t waitedMs) override { return inner_.KeepModal(form, waitedMs); }
  bool FileDialog(Platform::FileDialogRequest& request) override { return inner_.FileDialog(request); }
  // The other calls pass straight through; this one also looks for a cancel, after the wrapped
  // driver has handled its messages. The module is told at most once for each detection.
  void ProcessMessages() override {
    inner_.ProcessMessages();
    if (told_ || !HostCancelled()) return;
    // Set before the call, because the add-in may pump messages inside UserCancel and come back
    // here.
    told_ = true;
    host_.Call<void>("AModule", "UserCancel", module_);
  }

 private:
  Platform::IUiDriver& inner_;
  TestHost& host_;
  void* module_;
  bool told_ = false;
};
}  // namespace

bool TesterHost::RunDetectTester(void* module) {
  // The order of these two matters: user must take the earlier driver before the guard installs
  // it, and as locals end in reverse order, the guard goes while user still exists.
  DetectionUser user(host_, module);
  const Platform::UiGuard guard(user);
  // Just the low byte of the answer is tested, as in the multimeter dialog. What was found is left
  // in detectionEvents and foundTesters, which are not emptied here, so a second run adds to them.
  return (host_.Call<std::int32_t>("AM_Tester", "DetectTester", module, &DetectionTable()) &
          0xFF) != 0;
}

bool TesterHost::RunDetectDevices(void* module) {
  // Same set-up as RunDetectTester, with a fresh DetectionUser so that its cancel can be told
  // again; only the entry point called differs.
  DetectionUser user(host_, module);
  const Platform::UiGuard guard(user);
  return (host_.Call<std::int32_t>("AM_Device", "DetectDevices", module, &DetectionTable()) &
          0xFF) != 0;
}

}  // namespace TH
