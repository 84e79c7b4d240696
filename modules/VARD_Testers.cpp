/*
 * Lets the host measure through one shared driver, as a safety tester or as a function tester. A
 * safety measurement goes through MeasureStep, which collects the function's record, the current
 * step, the unit and the time, hands them to the driver, and then reads the host's step sequence
 * to decide whether the socket must go off. The function tester passes on just the function and
 * the result list. The identity texts come from the global tester info instead of the driver, so
 * they are still there when the driver is gone.
 */
#include "VARD_Testers.h"

#include "AW_HostLists.h"
#include "VARD_Driver.h"
#include "VARD_Globals.h"
#include "VARD_Helpers.h"
#include "VARD_Modules.h"
#include "VARD_i18n.h"
#include "ZQRO_Database.h"
#include "ZQRO_RecordClasses.h"

namespace VARD {

namespace {

constexpr int kSerialTextPos = 334;    // 510000004
constexpr int kFirmwareTextPos = 333;  // 510000003
constexpr std::int32_t kFuncElecSafetyClass = 68;
constexpr std::int32_t kFuncNameField = 1;

const char16_t* const kPowerFunction = u"PLR8 1001002";
const char16_t* const kPESearchFunction = u"PLR8 0101000";

// A step carries no single key here, so three values together identify it. NextStepNeedsSocketOff
// uses this to find the current step in the sequence; of two steps with the same three values it
// finds the earlier one.
bool SameStep(const AW::CTestStepInfo& a, const AW::CTestStepInfo& b) {
  return a.Value1 == b.Value1 && a.Value2 == b.Value2 && a.Value3 == b.Value3;
}

// These two objects exist for the effect of their constructors, which run during static
// initialisation. Nothing else refers to them, yet without them the type names would not be
// registered.
const AW::ClassRegistration g_safetyTesterClass(CSTester::kTypeName, &CreateSTester);
const AW::ClassRegistration g_functionTesterClass(CFunctionTester::kTypeName, &CreateFunctionTester);

}  // namespace

void* AWCALL CreateSTester(AW::TLink handle) { return AW::ClassFactory<CSTester>(handle); }
void* AWCALL CreateFunctionTester(AW::TLink handle) {
  return AW::ClassFactory<CFunctionTester>(handle);
}

// --- shared part ---------------------------------------------------------------------

template <class Base>
GVardTester<Base>::GVardTester(AW::AM_Tester* module, CDriver* driver)
    : Base(module), generation_(driver ? GlobalDriverGeneration() : 0) {}

template <class Base>
GVardTester<Base>::~GVardTester() {
  // Goes past the generation check of Driver(): the current driver is deleted even when this
  // object was bound to an earlier one. With no driver the delete of null does nothing.
  delete GetGlobalDriver();
}

template <class Base>
CDriver* GVardTester<Base>::Driver() const {
  CDriver* driver = GetGlobalDriver();
  // Generation 0 accepts whatever driver exists. Any other value must match exactly: an object
  // bound at generation 3 gets null once the counter stands at 4, although a driver is there.
  if (!driver || (generation_ != 0 && generation_ != GlobalDriverGeneration())) return nullptr;
  return driver;
}

template <class Base>
UnicodeString GVardTester<Base>::TesterType() const {
  return GlobalTesterInfo().TesterType;
}

template <class Base>
UnicodeString GVardTester<Base>::GetVersionText() {
  const AW::CTesterInfo& t = GlobalTesterInfo();
  return GetIDSText(kSerialTextPos) + u": " + t.SerialNo + u"  " + GetIDSText(kFirmwareTextPos) +
         u": " + t.Firmware;
}

template <class Base>
UnicodeString GVardTester<Base>::GetPortName() {
  CDriver* driver = Driver();
  return driver ? UnicodeString(driver->GetPortName()) : UnicodeString();
}

template <class Base>
bool GVardTester<Base>::GetTesterInfo(AW::CTesterInfo& info) {
  const AW::CTesterInfo& t = GlobalTesterInfo();
  info.Manufacturer = t.Manufacturer;
  info.TesterType = t.TesterType;
  info.SerialNo = t.SerialNo;
  // The answer is true even without a driver, because the global info needs no connection.
  return true;
}

template <class Base>
bool GVardTester<Base>::SetPCMode(bool on) {
  CDriver* driver = Driver();
  return driver && driver->SetPCMode(on);
}

template <class Base>
bool GVardTester<Base>::ExecuteMultimeterDialog() {
  if (CDriver* driver = Driver()) driver->SetMultimeter(true);
  bool answer = false;
  try {
    answer = Base::ExecuteMultimeterDialog();
  } catch (...) {
    // The flag must not outlive the dialog: left set, it would make SplitMeasureValues return -1
    // for later measurements. The driver is looked up again because it may have been deleted while
    // the dialog was open.
    if (CDriver* driver = Driver()) driver->SetMultimeter(false);
    throw;
  }
  if (CDriver* driver = Driver()) driver->SetMultimeter(false);
  return answer;
}

// The member bodies are defined in this source file, so other files can link to them only through
// these instantiations. A further base class needs its own line here.
template class GVardTester<AW::ASafetyTester>;
template class GVardTester<AW::AFunctionTester>;

// --- safety tester ---------------------------------------------------------------------

void CSTester::SetDeviceInfo(const AW::CDeviceInfo& info) {
  fDeviceInfo = info;
  if (CDriver* driver = Driver()) driver->SetDeviceInfo(fDeviceInfo);
}

bool CSTester::IsFunctionAvailable(const UnicodeString& functionId) {
  CDriver* driver = Driver();
  return driver && driver->IsFunctionAvailable(functionId);
}

AW::CFuncElecSafety CSTester::LoadFuncElecSafety(const UnicodeString& functionId) {
  AW::CFuncElecSafety record(UnicodeString(), 0);
  try {
    ZQRO::AwCDatabase db;
    AW::CRoKey key;
    key.AddWString(functionId);
    auto* f = static_cast<ZQRO::AwCFuncElecSafety*>(
        db.LoadRecord(kFuncElecSafetyClass, key, AW::CRoFieldNos(kFuncNameField)));
    if (f) {
      record.FunctionId = f->GetFuncName();
      record.FuncRecordId = static_cast<std::int32_t>(f->GetFuncId());
      record.FunctionNo = f->GetMNo();
      record.Unit = f->GetUnit();
      record.Dscr = f->GetDscr();
      record.Measure = static_cast<std::int32_t>(f->GetMeasure());
      record.FaultCond = f->GetFaultCond();
      record.CurrentKind = f->GetCurrentKind();
      record.Phase = f->GetPhase();
      // Stored as exactly 0 or 1, because the socket decisions compare with both: MeasureStep
      // tests for 0, NextStepNeedsSocketOff for anything other than 1.
      record.LineOn = f->GetLineOn() ? 1 : 0;
      record.DoSetup = f->GetDoSetup() ? 1 : 0;
      record.AppPart = f->GetAppPart();
    }
  } catch (...) {
  }
  return record;
}

AW::CFuncElecSafety CSTester::FunctionRecord(const UnicodeString& functionId) {
  AW::CFuncElecSafety record(UnicodeString(), 0);
  GetFuncInfo(functionId, &record);
  // An identifier of "0" counts as no answer, just like an empty one, and leads to the function
  // table.
  if (record.FunctionId.IsEmpty() || record.FunctionId == u"0")
    record = LoadFuncElecSafety(functionId);
  return record;
}

bool CSTester::MeasureStep(const UnicodeString& functionId, AW::CValues* values,
                           AW::CResults* results, bool socketCheck) {
  CDriver* driver = Driver();
  if (!driver || !values || !results) return false;
  const AW::CFuncElecSafety record = FunctionRecord(functionId);
  AW::CTestStepInfo step;
  GetCurTestStepInfo(step);
  const UnicodeString unit = ConvertOhmUnit(step.Texts[1]);
  AW::CValues parameters(0, 1);
  const int time = SplitMeasureValues(functionId, *values, parameters);
  // A function that runs without the socket is never measured with it live:
  // the driver switches it off before the step creates anything, and when it
  // does not go off, the driver has told why and the step is not measured.
  const bool taken = driver->MeasureSingle(time, *results, unit, parameters, record, socketCheck && record.LineOn == 0);
  // Runs whether or not the measurement was taken, as the next step's needs do not depend on this
  // result.
  SwitchSocketBeforeNextStep(step);
  return taken;
}

int CSTester::SplitMeasureValues(const UnicodeString& functionId, const AW::CValues& values,
                                 AW::CValues& parameters) {
  bool timeless = false;
  int time = 0;
  SplitParameterValues(functionId, values, timeless, time, &parameters);
  CDriver* driver = Driver();
  // The condition covers the whole "or" expression. A time of 10 stays 10 in a normal measurement,
  // but becomes -1 when the function is timeless or the multimeter is on.
  return timeless || (driver && driver->IsMultimeter()) ? -1 : time;
}

bool CSTester::ExecuteMeasureDialog(const UnicodeString& functionId, AW::CValues* values,
                                    AW::CResults* results, AW::CEvalItems*) {
  return MeasureStep(functionId, values, results, false);
}

bool CSTester::Measure(const UnicodeString& functionId, AW::CValues* values,
                       AW::CResults* results, AW::CEvalItems*) {
  return MeasureStep(functionId, values, results, true);
}

bool CSTester::NextStepNeedsSocketOff(const AW::CTestStepInfo& current) {
  const int count = GetTestStepCount();
  // Stops one short of the end, since the last step has no successor; a sequence of no or one step
  // therefore gives false.
  for (int i = 0; i + 1 < count; ++i) {
    AW::CTestStepInfo step;
    GetTestStepInfo(i, step);
    if (!SameStep(step, current)) continue;
    AW::CTestStepInfo next;
    GetTestStepInfo(i + 1, next);
    AW::CFuncElecSafety nextRecord(UnicodeString(), 0);
    GetFuncInfo(next.Text1, &nextRecord);
    if (nextRecord.LineOn != 1) return true;
    CDriver* driver = Driver();
    UnicodeString polarity, nextPolarity;
    // Reached only when the next step also runs with line on. The socket goes off here only if
    // both polarities are known and differ; a missing driver or an unknown polarity leaves it on.
    return driver && driver->GetPolarityText(step.Text1, polarity) &&
           driver->GetPolarityText(next.Text1, nextPolarity) && polarity != nextPolarity;
  }
  return false;
}

void CSTester::SwitchSocketBeforeNextStep(const AW::CTestStepInfo& current) {
  if (!NextStepNeedsSocketOff(current)) return;
  if (CDriver* driver = Driver()) driver->SwitchOffBetweenSteps(true);
}

// Each test begins without the warnings already shown and without a cancel
// left from the test before.
void CSTester::OnOpen(AW::THostValue value) {
  if (CDriver* driver = Driver()) driver->OpenTest(value == 0);
}

void CSTester::OnEnd() {
  if (CDriver* driver = Driver()) driver->EndTest();
}

void CSTester::Complete(std::int32_t state) {
  if (state != 0) return;
  if (CDriver* driver = Driver()) driver->SwitchOffBetweenSteps(true);
}

bool CSTester::MeasureFixed(const char16_t* functionId) {
  if (!Driver()) return false;
  SetPCMode(true);
  bool taken = false;
  try {
    AW::CValues values(0, 1);
    values.Add(1.0);
    values.Add(-1.0);
    AW::CResults results(0, 1);
    AW::CEvalItems evalItems(0, 1);
    // Takes the same path as a measurement from the host's dialog, including the socket decision
    // afterwards. The results stay in local lists and are dropped; the caller learns only whether
    // the measurement was taken.
    taken = ExecuteMeasureDialog(functionId, &values, &results, &evalItems);
  } catch (...) {
  }
  // The catch above swallows everything so that remote mode is switched off on this path too; an
  // exception then counts as not taken.
  SetPCMode(false);
  return taken;
}

// Switching off measures nothing and answers false.
bool CSTester::Power(bool on) { return on && MeasureFixed(kPowerFunction); }

bool CSTester::ExecutePESearch() { return MeasureFixed(kPESearchFunction); }

// --- function tester ---------------------------------------------------------------------

bool CFunctionTester::IsFunctionAvailable(const UnicodeString& functionId) {
  // Needs no driver, unlike the safety tester's check: the list of function tests is fixed, so the
  // answer holds without a connection.
  for (const SFunctionTest& test : FunctionTests())
    if (UnicodeString(FunctionTestId(test)) == functionId) return true;
  return false;
}

bool CFunctionTester::ExecuteMeasureDialog(const UnicodeString& functionId, AW::CValues*,
                                           AW::CResults* results, AW::CEvalItems*) {
  CDriver* driver = Driver();
  return driver && results && driver->MeasureFT(functionId, *results);
}

bool CFunctionTester::Measure(const UnicodeString& functionId, AW::CValues* values,
                              AW::CResults* results, AW::CEvalItems* evalItems) {
  CDriver* driver = Driver();
  if (!driver || !results) return false;
  // In multimeter mode the call goes through the virtual dialog method; in this class that ends in
  // MeasureFT as well.
  if (driver->IsMultimeter()) return ExecuteMeasureDialog(functionId, values, results, evalItems);
  return driver->MeasureFT(functionId, *results);
}

}  // namespace VARD
