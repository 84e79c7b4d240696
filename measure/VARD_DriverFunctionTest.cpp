// The add-in's own function tests on the tester: the closed-circuit and
// insulation checks, the continuity tests and the two-stage short-circuit
// test. Each hands one pass/fail verdict to the host's result list.
#include "Dialogs.h"
#include "SysUtils.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_DLG_SC_Test.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

constexpr int txtTesterResult = 354;
constexpr int txtClosedCircuitFailed = 368;
constexpr int txtClosedCircuitPassed = 369;
constexpr int txtNoShortCircuit = 371;
constexpr int txtInsulationPassed = 372;
constexpr int txtInsulationFailed = 373;

constexpr int kReadRetries = 10;
constexpr std::uint32_t kReadPauseMs = 500;

const AnsiString kShortCircuitTest("VARD FT-38");
const AnsiString kClosedCircuitCheck("VARD FT-37");
const AnsiString kInsulationCheck("VARD FT-39");
const AnsiString kContinuityTests[] = {AnsiString("VARD FT-49\xB9"), AnsiString("VARD FT-49\xB2"),
                                       AnsiString("VARD FT-49\xB3")};

bool IsContinuityTest(const AnsiString& id) {
  for (const AnsiString& test : kContinuityTests)
    if (id == test) return true;
  return false;
}

void InfoBox(const UnicodeString& text) {
  Dialogs::MessageDlg(text, Platform::mtInformation, Platform::MsgDlgButton(Platform::mbOK));
}

// The pause before a result is read again; false when the driver's wait
// ended early (a cancel raises).
bool ReadAgainAfterPause(CDriver& driver) {
  const EWaitEnd end = driver.Wait(kReadPauseMs);
  if (end == EWaitEnd::Cancelled) driver.CheckCancel();
  return end == EWaitEnd::Elapsed;
}

// Reads a check's result up to 11 times, 500 ms apart, until a reading
// succeeds with a result text; a refused reading is read again, a tester
// whose replies cannot be read while the check may run is not. Without a
// reading the user learns why.
CCheckResult ReadCheckResult(CDriver& driver, const AnsiString& instanceId, bool& read) {
  CCheckResult result = driver.GetCheckResult(instanceId, read);
  for (int retry = 0; (!read || result.result.IsEmpty()) && retry < kReadRetries; ++retry) {
    if (!ReadAgainAfterPause(driver)) break;
    result = driver.GetCheckResult(instanceId, read);
  }
  if (!read) driver.Warn(EWarning::NoReadings, driver.ReadingFailure());
  return result;
}

// Stops a check or test after its reading and, once it is stopped, ends it:
// the ending's end of a measurement. Only a stopped one hands over its
// verdict: a stop the tester does not confirm (or a lost line) is told to
// the user and gives false. A stopped one that the tester keeps (the destroy
// refused) keeps its verdict; the ending tells the user. So a check that may
// still run on the tester never counts as done, and a refused destroy is
// treated alike in every test.
bool StopAndEnd(CDriver& driver, E_Measure kind, const AnsiString& instanceId) {
  return driver.Ending().EndMeasurement(kind, instanceId, EMeasurementEnd::StopAndDestroy);
}

// One short-circuit check after its start: the reading, then stopping and
// ending. True when it is done (read and stopped); `shorted` says whether it
// found a short circuit. The first check takes "false" in any case as none,
// the second only exactly "false"; no result text is a short circuit in both.
bool CheckForShortCircuit(CDriver& driver, E_Measure kind, const AnsiString& instanceId, bool anyCase,
                          bool& shorted) {
  bool read = false;
  const CCheckResult result = ReadCheckResult(driver, instanceId, read);
  shorted = anyCase ? !System::Sysutils::SameText(result.result, u"false") : result.result != u"false";
  return read && StopAndEnd(driver, kind, instanceId);
}

// The end of a check's part of the test: the progress dialog steps (a cancel
// of the user ends the test here, before the check's verdict counts) and
// finishes.
void EndOfCheck(TDLG_PROGBAR& progress) {
  progress.Step();
  progress.Finish();
}

// A short circuit found: the warning for the check.
void ShowShortCircuit(int step) {
  BTL::GAuto_FormPtr<TDLG_SC_Test> warning;
  warning->Execute(step);
}

}  // namespace

void CDriver::AddVerdict(AW::CResults& results, bool passed) {
  // A cancel during the check's reading ends the test before its verdict is
  // handed over.
  CheckCancel();
  results.Add(AW::CResultValue(passed));
}

// A test that left an instance on the tester, or lost its line, went wrong
// on the way: it ends safely. A test refused for remote mode, or cancelled
// before it began, sends nothing. A test without a verdict answers the
// user's cancel.
bool CDriver::MeasureFT(const UnicodeString& functionId, AW::CResults& results) {
  const int verdicts = results.GetCount();
  const bool passed = RunStep(
      [&] {
        if (remote_ && !remoteMode_ && TheAddIn().GetMeasureMap().count(AnsiString(functionId))) {
          Warn(notInRemoteMode_);
          return false;
        }
        return RunFunctionTest(functionId, results);
      },
      // A test that kept no instance hands the socket on as a taken step does.
      [this](bool) { return !Left().HasInstance(); });
  if (results.GetCount() == verdicts) progress_->ForgetCancel();
  return passed;
}

bool CDriver::RunFunctionTest(const UnicodeString& functionId, AW::CResults& results) {
  try {
    definitionTexts_.clear();
    if (!remote_) return false;
    remote_->Parser().translations = deviceTexts_;
    measureMap_ = TheAddIn().GetMeasureMap();
    const AnsiString id(functionId);
    const auto entry = measureMap_.find(id);
    if (entry == measureMap_.end()) return false;
    const E_Measure kind = entry->second;

    CMeasureParameter definitions;
    AnsiString instanceId;
    if (!PrepareStep(kind, definitions, instanceId)) return false;
    definitionTexts_ = remote_->Parser().parameterIds;

    if (id == kShortCircuitTest) {
      // A test that came to no verdict (a check not run, read or stopped, a
      // cancel) hands the host nothing, not a fail as if it had found one.
      bool verdict = false;
      const bool passed = RunShortCircuitTest(kind, definitions, instanceId, &verdict);
      if (verdict) AddVerdict(results, passed);
      return passed;
    }
    const bool check = id == kClosedCircuitCheck || id == kInsulationCheck;
    if (!check && !IsContinuityTest(id)) return false;

    if (!RunMeasure(kind, id, instanceId, definitions)) {
      progress_->Finish();
      return false;
    }

    if (check) {
      bool read = false;
      const CCheckResult result = ReadCheckResult(*this, instanceId, read);
      if (!read) {
        progress_->Finish();
        return false;
      }
      // A check that answers without a result fails: without a result there
      // is no verdict to trust.
      const bool passed = !result.result.IsEmpty() && result.result != u"false";
      progress_->Finish();
      if (!StopAndEnd(*this, kind, instanceId)) return false;
      AddVerdict(results, passed);
      if (id == kClosedCircuitCheck) {
        if (!passed)
          InfoBox(GetIDSText(txtClosedCircuitFailed));
        else if (multimeter_)
          InfoBox(GetIDSText(txtClosedCircuitPassed));
      } else if (multimeter_) {
        InfoBox(GetIDSText(passed ? txtInsulationPassed : txtInsulationFailed));
      }
      return passed;
    }

    // Continuity test: the tester's verdict is its value "Result".
    bool read = false;
    CMeasureValueVec values = ReadValues(instanceId, read);
    for (int retry = 0; (!read || values.empty()) && retry < kReadRetries; ++retry) {
      if (!ReadAgainAfterPause(*this)) break;
      values = ReadValues(instanceId, read);
    }
    const UnicodeString failure = ReadingFailure();
    bool verdict = false;
    bool decided = false;
    UnicodeString testerText;
    if (read) {
      bool found = false;
      for (const CMeasureValue& value : values) {
        if (value.identifier != u"Result") continue;
        found = true;
        const auto text = deviceTexts_.find(AnsiString(value.representation));
        if (text == deviceTexts_.end()) continue;
        verdict = value.value == u"0";
        testerText = UnicodeString(text->second);
        decided = true;
        break;
      }
      if (!found) {
        verdict = false;
        decided = true;
        if (remote_->Log())
          remote_->Log()->WriteComment(
              "<< LogComment: The attribute [Result] is missing in the measurement result."
              "[Func: CDriver::MeasureFT(...)]!");
      }
    }
    progress_->Finish();
    // The verdict goes to the host only after the stop, so that a refused
    // stop hands over none.
    if (!StopAndEnd(*this, kind, instanceId)) return false;
    if (!decided) {
      // A test without a reading is told to the user.
      Warn(EWarning::NoReadings, read ? UnicodeString() : failure);
      return false;
    }
    if (multimeter_ && !testerText.IsEmpty()) InfoBox(GetIDSText(txtTesterResult) + u":\n" + testerText);
    AddVerdict(results, verdict);
    // The test passes only with a passing verdict added; one without a
    // verdict (no dump, or no "Result" the tester's texts know) has returned
    // false above.
    return verdict;
  } catch (EProgressException) {
    progress_->Finish();
    return false;
  } catch (const System::Sysutils::Exception& e) {
    progress_->Finish();
    Warn(EWarning::Failure, e.Message);
    return false;
  }
}

bool CDriver::RunShortCircuitTest(E_Measure kind, CMeasureParameter definitions, AnsiString instanceId,
                                  bool* verdict) {
  bool reached = false;
  if (!verdict) verdict = &reached;
  *verdict = false;
  try {
    const AnsiString name = MeasureName(kind);
    progress_->Step();
    shortCircuit_.TextId = u"TS1183";
    shortCircuit_.Mode = 1;
    if (!RunMeasure(kind, name, instanceId, definitions)) return false;
    bool shorted = false;
    const bool firstDone = CheckForShortCircuit(*this, kind, instanceId, true, shorted);
    EndOfCheck(*progress_);
    *verdict = firstDone && shorted;
    if (!firstDone) return false;
    if (shorted) {
      ShowShortCircuit(1);
      return false;
    }

    progress_->Step();
    shortCircuit_.TextId = u"TS1154";
    shortCircuit_.Mode = 2;
    definitionTexts_.clear();
    if (!PrepareStep(kind, definitions, instanceId)) return false;
    definitionTexts_ = remote_->Parser().parameterIds;
    if (!RunMeasure(kind, name, instanceId, definitions)) return false;
    const bool secondDone = CheckForShortCircuit(*this, kind, instanceId, false, shorted);
    // The verdict is taken after the step that reports a cancel.
    EndOfCheck(*progress_);
    *verdict = secondDone;
    if (!secondDone) return false;
    if (shorted) {
      ShowShortCircuit(2);
      return false;
    }
    if (multimeter_) ShowIDSMessageBox(txtNoShortCircuit, Platform::MB_ICONINFORMATION | Platform::MB_OK);
    return true;
  } catch (EProgressException) {
    progress_->Finish();
    return false;
  } catch (const System::Sysutils::Exception& e) {
    progress_->Finish();
    Warn(EWarning::Failure, e.Message);
    return false;
  }
}

}  // namespace VARD
