// The measuring dialog's values: the current, largest and smallest value
// shown, and the software safety cut-off of the current measurements.
#include "AW_LimitRating.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "UTL_Assert.h"
#include "UiDriver.h"
#include "VARD_DLG_MeasureShared.h"
#include "VARD_DLG_MeasureTripleValue.h"
#include "VARD_Helpers.h"

namespace VARD {

using namespace measure_dialog;
using System::Sysutils::FloatToStr;

// --- values and safety ------------------------------------------------------------------------

void TDLG_MeasureTripleValue::ShowResults() {
  fLbl_ValueCur->SetColor(kCurColour);
  fLbl_ValueCur2->SetColor(kCurColour);
  fLbl_ValueMax->SetColor(kMaxColour);
  fLbl_ValueMin->SetColor(kMinColour);
  if (duration_ >= 0 && duration_ <= 2) SetStateText("Messung l\xE4" "uft...");  // the form's texts are CP-1252

  for (int step = 0; step < 8; ++step) {
    const Graphics::TColor c = fLbl_ValueCur->Font().Color();
    const int r = (c & 0xFF) + 30, g = ((c >> 8) & 0xFF) + 30, b = ((c >> 16) & 0xFF) + 30;
    fLbl_ValueCur->Font().SetColor(RGB(r & 0xFF, g & 0xFF, b & 0xFF));
    fLbl_ValueCur->Repaint();
    Pause(50);
  }

  // Only the values that came since the last call are compared; the earlier
  // ones already made the records and cannot change them.
  const int count = liveValues_->GetCount();
  const int count2 = liveValues2_->GetCount();
  const bool pair = IsRisoPairFunction(record_.FunctionId);
  for (int i = static_cast<int>(display_.Taken()); i < count; ++i) {
    const AW::CResultValue value = (*liveValues_)[i];
    const UnicodeString text = ValueText(value);
    fLbl_ValueCur->SetCaption(text);
    fLbl_ValueCur->Font().SetColor(Graphics::clBlack);
    if (pair && i < count2) {
      fLbl_ValueCur2->SetCaption(ValueText((*liveValues2_)[i]));
      fLbl_ValueCur2->Font().SetColor(Graphics::clBlack);
    }
    const CValueDisplay::CChange change = display_.Take(
        value, !fLbl_ValueMax->Caption().IsEmpty(), !fLbl_ValueMin->Caption().IsEmpty());
    if (change.max) fLbl_ValueMax->SetCaption(text);
    if (change.min) fLbl_ValueMin->SetCaption(text);
  }
  if (count == 1 && !reset_) {
    SetStateText("Messung l\xE4" "uft...");  // the form's texts are CP-1252
    StartTimerOrFinish();
    fBtn_StartStop->SetEnabled(true);
    Forms::ProcessMessages();
  }
  reset_ = false;
  const bool multimeter = IsMultimeter();
  fBtn_OK->SetEnabled(!multimeter);
  if (!multimeter) fBtn_OK->SetFocus();
  Platform::Ui().FormStatus(*this, DescribeState());
}

bool TDLG_MeasureTripleValue::CheckSafety(const UnicodeString& unit, AW::CResultValue value) {
  if (!IsSafetyCheckedFunction(record_.FunctionId)) return true;
  CRemote* remote = GetGlobalRemote();
  try {
    if (!remote) {
      AssertionFailed("", "U_VARD_MeasureSingle", 951);
      return true;
    }
  } catch (const std::exception& e) {
    Warn(EWarning::Failure, ExceptionText(e));
    StopMeasurement();
    finished_ = false;
    duration_ = 0;
    return true;
  }
  // The socket as the driver reads it: only the tester's own answer is off.
  // The check asks the driver, not the remote link, so that one rule for "off"
  // holds everywhere.
  ESocket socket = ESocket::Unknown;
  try {
    socket = Talk([&] { return driver_->SocketState(); });
  } catch (const std::exception& e) {
    if (LineLost()) {
      EndOnLostLine();
      return false;
    }
    Warn(EWarning::Failure, ExceptionText(e));
    StopMeasurement();
    finished_ = false;
    duration_ = 0;
    return false;
  }
  if (socket == ESocket::Off) {
    // A reading taken with the socket off is not offered for OK and never
    // reaches the host as a value: the step ends without one.
    socketSwitchedOff_ = true;
    if (autoStart_) Warn(EWarning::SwitchedOffByTester);
    StopMeasurement();
    idle_ = true;
    finished_ = true;
    duration_ = 0;
    if (autoStart_) SetModalResult(Controls::mrCancel);
    return false;
  }
  // A socket query that failed or could not be read is not the tester's "off":
  // the reading is no value, and the reading loop decides.
  if (socket == ESocket::Unknown) return false;
  const UnicodeString suffix =
      u"\n\nDer gemessene Wert der zur Abschaltung führte war: " + FloatToStr(value.Value) + unit;
  bool cutOff = false;
  if (value.Value >= static_cast<double>(SafetyThreshold(kind_))) {
    StopMeasurement();
    cutOff = true;
  }
  if (cutOff && idle_) {
    Warn(EWarning::SafetyCutOff, suffix);
    finished_ = true;
    duration_ = 0;
  }
  if (!idle_) {
    const CLimit limit = ParseLimit(limitText_);
    // At a reading of at least the limit, compared as the host rates it.
    if (limit.Sign.Pos(u"<") > 0 && AW::LimitHolds(">=", value.Value, limit.Value)) {
      StopMeasurement();
      Warn(EWarning::LimitExceeded, suffix);
      finished_ = true;
      duration_ = 0;
    }
  }
  return true;
}

}  // namespace VARD
