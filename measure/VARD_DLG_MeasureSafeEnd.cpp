// How a measurement in the measuring dialog ends when it does not end well:
// a start that failed or was cancelled, a lost line, readings that keep
// failing. The tester is left to the driver's safe ending, and a step that
// did not end well hands the host no value.
#include "Forms.h"
#include "UiDriver.h"
#include "VARD_DLG_MeasureShared.h"
#include "VARD_DLG_MeasureTripleValue.h"
#include "VARD_Helpers.h"

namespace VARD {

using namespace measure_dialog;

bool TDLG_MeasureTripleValue::EndedWell() const {
  return !(started_ && !instanceEnded_) && !lineLost_ && !readingsFailed_ && !socketSwitchedOff_ && !stopFailed_;
}

// After the safe ending the dialog holds no instance, so that its own stop and
// close do not stop it again.
void TDLG_MeasureTripleValue::EndOnTester() {
  try {
    Talk([&] { return driver_->EndSafely(); });
  } catch (const std::exception&) {
  }
  instanceId_ = AnsiString();
  started_ = false;
}

bool TDLG_MeasureTripleValue::LineLost() {
  try {
    return !Talk([&] { return driver_->IsLinkOk(); });
  } catch (const std::exception&) {
    return true;
  }
}

void TDLG_MeasureTripleValue::EndOnLostLine() {
  if (lineLost_) return;
  lineLost_ = true;
  Warn(EWarning::LinkLost);
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  idle_ = true;
  finished_ = true;
  if (autoStart_) SetModalResult(Controls::mrCancel);
}

void TDLG_MeasureTripleValue::GiveUpReading(const UnicodeString& failure) {
  readingsFailed_ = true;
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  Warn(EWarning::NoReadings, failure);
  EndOnTester();
  fPrgBar_State->SetVisible(false);
  SetIdleCaption();
  idle_ = true;
  finished_ = true;
  duration_ = 0;
  if (autoStart_) SetModalResult(Controls::mrCancel);
}

}  // namespace VARD
