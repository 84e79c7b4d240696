// The add-in's own function tests on the tester: the closed-circuit and
// insulation checks, the continuity tests and the two-stage short-circuit
// test. Each hands one pass/fail verdict to the host's result list.
#include "Clock.h"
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
constexpr int txtStopRefused = 431;
constexpr int txtNoRemoteMode = 434;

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

// Reads a check's result up to 11 times, 500 ms apart, until a reading
// succeeds with a result text.
CCheckResult ReadCheckResult(CDriver& driver, const AnsiString& instanceId, bool& read) {
  CCheckResult result = driver.GetCheckResult(instanceId, read);
  for (int retry = 0; (!read || result.result.IsEmpty()) && retry < kReadRetries; ++retry) {
    Platform::Clock().Sleep(kReadPauseMs);
    result = driver.GetCheckResult(instanceId, read);
  }
  return result;
}

// Stops a check or test after its reading and, once it is stopped, ends it.
// Only a stopped one hands over its verdict: a refused stop (or a lost line)
// is told to the user and gives false. `ended`: the end was accepted.
//
// Mended: a check whose stop was refused counted as done and passed, though
// it might still run on the tester.
bool StopAndEnd(CDriver& driver, E_Measure kind, const AnsiString& instanceId, bool& ended) {
  ended = false;
  if (!driver.StopMeasure(kind, instanceId)) {
    driver.Warn(txtStopRefused);
    return false;
  }
  ended = driver.EndMeasure(kind, instanceId);
  return true;
}

// One short-circuit check after its start: the reading, then stopping and
// ending. True when it is done (read, stopped and ended); `shorted` says
// whether it found a short circuit. The first check takes "false" in any
// case as none, the second only exactly "false"; no result text is a short
// circuit in both.
bool CheckForShortCircuit(CDriver& driver, E_Measure kind, const AnsiString& instanceId, bool anyCase,
                          bool& shorted) {
  bool read = false, ended = false;
  const CCheckResult result = ReadCheckResult(driver, instanceId, read);
  shorted = anyCase ? !System::Sysutils::SameText(result.result, u"false") : result.result != u"false";
  return read && StopAndEnd(driver, kind, instanceId, ended) && ended;
}

// The end of a check's part of the test: the progress dialog steps and
// finishes; a short circuit shows the warning for the check. True when the
// test goes on.
bool AfterCheck(TDLG_PROGBAR& progress, bool done, bool shorted, int step) {
  progress.Step();
  progress.Finish();
  if (!done) return false;
  if (shorted) {
    BTL::GAuto_FormPtr<TDLG_SC_Test> warning;
    warning->Execute(step);
    return false;
  }
  return true;
}

}  // namespace

// A test that left an instance on the tester, or lost its line, went wrong
// on the way: it ends safely. A test refused for remote mode sends nothing.
bool CDriver::MeasureFT(const UnicodeString& functionId, AW::CResults& results) {
  BeginStep();
  if (remote_ && !remoteMode_ && TheAddIn().GetMeasureMap().count(AnsiString(functionId))) {
    Warn(txtNoRemoteMode);
    return false;
  }
  const bool passed = RunFunctionTest(functionId, results);
  if (leftovers_.HasInstance() || LineGone()) EndSafely();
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
    if (!PrepareMeasure(kind, definitions, instanceId)) return false;
    definitionTexts_ = remote_->Parser().parameterIds;

    if (id == kShortCircuitTest) {
      // Mended: a test that came to no verdict (a check not run, read or
      // stopped, a cancel) handed the host a fail as if it had found one.
      bool verdict = false;
      const bool passed = RunShortCircuitTest(kind, definitions, instanceId, &verdict);
      if (verdict) results.Add(AW::CResultValue(passed));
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
      // Mended: a check that answered without a result passed. Without a
      // result there is no verdict to trust, so it fails.
      const bool passed = !result.result.IsEmpty() && result.result != u"false";
      progress_->Finish();
      bool ended = false;
      if (!StopAndEnd(*this, kind, instanceId, ended)) return false;
      results.Add(AW::CResultValue(passed));
      if (!ended) return false;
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
    CMeasureValueVec values = remote_->GetMeasureValue(instanceId, read);
    for (int retry = 0; (!read || values.empty()) && retry < kReadRetries; ++retry) {
      Platform::Clock().Sleep(kReadPauseMs);
      values = remote_->GetMeasureValue(instanceId, read);
    }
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
    // Mended: the verdict went to the host before the stop and stayed there
    // when the stop was refused.
    bool ended = false;
    if (!StopAndEnd(*this, kind, instanceId, ended)) return false;
    if (decided) {
      if (multimeter_ && !testerText.IsEmpty()) InfoBox(GetIDSText(txtTesterResult) + u":\n" + testerText);
      results.Add(AW::CResultValue(verdict));
    }
    // Mended: a test that added no verdict (no dump, or no "Result" the
    // tester's texts know) returned true once the measurement had ended, and
    // so did a failed one.
    return decided && ended && verdict;
  } catch (EProgressException) {
    progress_->Finish();
    return false;
  } catch (const System::Sysutils::Exception&) {
    progress_->Finish();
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
    *verdict = firstDone && shorted;
    if (!AfterCheck(*progress_, firstDone, shorted, 1)) return false;

    progress_->Step();
    shortCircuit_.TextId = u"TS1154";
    shortCircuit_.Mode = 2;
    definitionTexts_.clear();
    if (!PrepareMeasure(kind, definitions, instanceId)) return false;
    definitionTexts_ = remote_->Parser().parameterIds;
    if (!RunMeasure(kind, name, instanceId, definitions)) return false;
    const bool secondDone = CheckForShortCircuit(*this, kind, instanceId, false, shorted);
    *verdict = secondDone;
    if (!AfterCheck(*progress_, secondDone, shorted, 2)) return false;
    if (multimeter_) ShowIDSMessageBox(txtNoShortCircuit, Platform::MB_ICONINFORMATION | Platform::MB_OK);
    return true;
  } catch (EProgressException) {
    progress_->Finish();
    return false;
  } catch (const System::Sysutils::Exception&) {
    progress_->Finish();
    return false;
  }
}

}  // namespace VARD
