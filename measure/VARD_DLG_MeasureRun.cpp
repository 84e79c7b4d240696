// The measuring dialog running a measurement: the start (prepare, set the
// parameters, start), the reading loop, the measuring time, the buttons, and
// stopping and closing.
#include <cstdio>

#include "Clock.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "UTL_STR_Utilities.h"
#include "UiDriver.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_DLG_MeasureShared.h"
#include "VARD_DLG_MeasureTripleValue.h"
#include "VARD_DLG_PRCD_Test.h"
#include "VARD_Helpers.h"
#include "VARD_i18n.h"

namespace VARD {

using namespace measure_dialog;

// --- running ----------------------------------------------------------------------------------

// The driver tells the user, each warning once a step.
void TDLG_MeasureTripleValue::Warn(EWarning kind, const UnicodeString& detail) {
  if (driver_) driver_->Warn(kind, detail);
  else Dialogs::MessageDlg(WarningText(kind, detail), Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
}

void TDLG_MeasureTripleValue::FormActivate(System::TObject*) {
  if (!activated_) {
    activated_ = true;
    fBtn_OK->SetEnabled(false);
    if (autoStart_) StartStopMeasurement();
  }
  if (ModalResult() == Controls::mrOk || ModalResult() == Controls::mrCancel) RequestClose();
  RunDeferred();
}

void TDLG_MeasureTripleValue::fBtn_StartStopClick(System::TObject*) { StartStopMeasurement(); }

void TDLG_MeasureTripleValue::StartStopMeasurement() {
  fBtn_StartStop->SetEnabled(false);
  idle_ = !idle_;
  // Between measurements the user may change the clamp factor, but not the
  // one a host step gives.
  if (clampRow_ && !autoStart_) fCbox_Par1Val->SetEnabled(idle_);
  if (idle_) SetIdleCaption();
  else fBtn_StartStop->SetCaption(u"&Stopp");

  if (idle_) {
    fTimer->SetEnabled(false);
    fTimer->SetTag(0);
    SetStateText("Messung wird beendet...");
    StopMeasurement();
    return;
  }
  try {
    for (Stdctrls::TLabel* l : std::initializer_list<Stdctrls::TLabel*>{
             fLbl_ValueCur, fLbl_ValueCur2, fLbl_ValueMax, fLbl_ValueMin})
      l->SetCaption(UnicodeString());
    display_.Clear();
    fBtn_OK->SetEnabled(false);
    socketSwitchedOff_ = false;
    stopFailed_ = false;
    SetStateText("Messung wird vorbereitet...");
    PrepareAndStart();
    if (!started_) {
      idle_ = true;
      ShowIdleState();
      SetIdleCaption();
      return;
    }
    SetStateText("Messwert wird eingelesen...");
    ReadValuesLoop();
    // A single reading closes the dialog, unless the user cancelled it.
    if (duration_ == 0 && !finished_ && ModalResult() != Controls::mrCancel)
      SetModalResult(Controls::mrOk);
    if (finished_) {
      fTimer->SetEnabled(false);
      fTimer->SetTag(0);
      ShowIdleState();
    }
  } catch (EProgressException) {
    CancelDuringStart();
  } catch (const std::exception&) {
    StopMeasurement();
  }
  RunDeferred();
}

void TDLG_MeasureTripleValue::CancelDuringStart() {
  fBtn_Cancel->SetEnabled(false);
  started_ = true;
  instanceEnded_ = false;
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  fBtn_StartStop->SetEnabled(false);
  SetStateText("Messung wird beendet...");
  Pause(2000, false);
  try {
    // The ending stops and ends it, and in multimeter mode switches the
    // socket off; it tells the user what it could not end.
    idle_ = true;
    const bool stopped = Talk([&] { return driver_->EndMeasurement(kind_, instanceId_, DialogEnd()); });
    if (stopped) {
      instanceEnded_ = true;
      started_ = false;
      instanceId_ = AnsiString();
    }
  } catch (const std::exception&) {
    idle_ = true;
  }
  // Whatever the stop left: the socket goes off before the dialog waits for
  // the user again.
  EndOnTester();
  ShowIdleState();
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  fPrgBar_State->SetVisible(false);
  fBtn_Cancel->SetEnabled(true);
  SetIdleCaption();
}

void TDLG_MeasureTripleValue::PrepareAndStart() {
  for (Stdctrls::TLabel* l :
       std::initializer_list<Stdctrls::TLabel*>{fLbl_ValueCur, fLbl_ValueMax, fLbl_ValueMin})
    l->SetColor(Graphics::clWhite);
  const AnsiString functionId(record_.FunctionId);
  try {
    if (instanceId_.IsEmpty()) {
      const bool prepared = Talk([&] { return driver_->PrepareMeasure(kind_, definitions_, instanceId_); });
      if (!prepared || instanceId_.IsEmpty()) {
        started_ = false;
        return;
      }
    }
    AW::CValues values(0, 1);
    values.Clear();
    auto number = [](const UnicodeString& text) { return UTL::ToFloatDef(text, -1); };
    auto listValue = [&number](Stdctrls::TComboBox* box) {
      return box->ItemIndex() >= 0 ? static_cast<double>(ItemInteger(box)) : number(box->Text());
    };
    switch (kind_) {
      case emRPE:
        if (fCbox_Par1Val->Visible()) values.Add(listValue(fCbox_Par1Val));
        if (fCE_Par1Value->Visible()) values.Add(number(fCE_Par1Value->Text()));
        if (fCE_Par2Value->Visible()) values.Add(number(fCE_Par2Value->Text()));
        break;
      case emRISO:
        if (fCE_Par1Value->Visible()) values.Add(number(fCE_Par1Value->Text()));
        break;
      case emIPE:
      case emIB:
      case emIG:
      case emIA: {
        const bool newProtocol = IsNewProtocol();
        if (newProtocol && fCE_Par1Value->Visible()) {
          values.Add(number(fCE_Par1Value->Text()));
        } else if (fCbox_Par1Val->Visible()) {
          const bool clamp = clampRow_;
          // A host step's clamp factor goes to the tester as the step gave it,
          // as a step's other parameters do, not through the shown text (which
          // may be a factor of another unit, or the item's integer 0).
          double stepClamp = 0;
          if (clamp && autoStart_ && System::Sysutils::TryStrToFloat(GetCatalogueValue(5), stepClamp) &&
              stepClamp != 0) {
            values.Add(stepClamp);
          } else if (fCbox_Par1Val->ItemIndex() >= 0) {
            if (clamp) values.Add(ClipFactorFromText(fCbox_Par1Val->Text()));
            else if (newProtocol) values.Add(ItemInteger(fCbox_Par1Val));
          } else if (clamp) {
            UnicodeString text = fCbox_Par1Val->Text();
            if (!IsClipFactorText(text) && autoStart_)
              text = ClipFactorToText(UTL::ToFloatDef(GetCatalogueValue(5), 0));
            if (!IsClipFactorText(text)) text = u"100mV:1mA";
            fCbox_Par1Val->SetText(text);
            values.Add(ClipFactorFromText(text));
          } else {
            values.Add(number(fCbox_Par1Val->Text()));
          }
        }
        if (fCbox_Par2Val->Visible()) values.Add(listValue(fCbox_Par2Val));
        break;
      }
      default:
        break;
    }
    bool running = false;
    {
      CExchangeScope scope(*this);
      driver_->FillParameterTables();
      parameterList_ = driver_->SetMeasureParameters(kind_, functionId, values, definitions_);
      running = driver_->RunMeasure(kind_, functionId, definitions_, instanceId_);
    }
    if (running) {
      started_ = true;
      instanceEnded_ = false;
    }
  } catch (EProgressException) {
    throw;
  } catch (const std::exception& e) {
    Warn(EWarning::Failure, ExceptionText(e));
  }
  // A start that failed is ended on the tester too, so that it leaves neither
  // the socket live nor the instance on the tester.
  if (!started_) EndOnTester();
}

void TDLG_MeasureTripleValue::ReadValuesLoop() {
  finished_ = false;
  liveValues_->Clear();
  liveValues2_->Clear();
  display_.Clear();

  if (kind_ == emPRCD && !idle_ && started_) {
    BTL::GAuto_FormPtr<TDLG_PRCD_TEST> prompt;
    AW::CResultValue value;
    const bool ok = Talk([&] { return prompt->Execute(driver_, kind_, value, instanceId_, record_); });
    if (ok) {
      liveValues_->Add(value);
      ShowResults();
    }
    if (prompt->LineLost()) EndOnLostLine();
    else if (prompt->GaveUp()) GiveUpReading(prompt->Failure());
    else StopMeasurement();
    fBtn_StartStop->SetEnabled(true);
    // A value read hands over nothing once the user cancelled the step (also
    // while its stop went out).
    if (autoStart_) SetModalResult(ok && ModalResult() != Controls::mrCancel ? Controls::mrOk : Controls::mrCancel);
    return;
  }

  const bool pair = IsRisoPairFunction(record_.FunctionId);
  int failedInARow = 0;
  std::uint32_t failingSince = 0;
  while (!idle_) {
    if (!started_) {
      idle_ = true;
      break;
    }
    bool ok = false;
    UnicodeString failure;
    AW::CResultValue value;
    std::unique_ptr<AW::CResults> pairValues;
    try {
      CExchangeScope scope(*this);
      if (pair)
        pairValues = std::make_unique<AW::CResults>(
            driver_->GetLiveVoltage(record_.FunctionId, kind_, instanceId_, ok));
      else
        value = driver_->GetLiveValues(kind_, instanceId_, record_, ok);
    } catch (const std::exception& e) {
      ok = false;  // a failed reading is passed over
      failure = ExceptionText(e);
    }
    // A lost line is seen before the safety check, so that the user reads the
    // lost-connection text and not the port's error from the check's own query.
    if (!ok && LineLost()) {
      EndOnLostLine();
      break;
    }
    // The user's stop, close, OK or cancel while it read asked for the end:
    // the ending's clock runs from the press, so the reading is neither
    // checked against the socket (more questions) nor offered as a value.
    if (idle_) break;
    // The readings given up with this reading's reason.
    const auto giveUp = [&] {
      GiveUpReading(failure.IsEmpty() ? Talk([&] { return driver_->ReadingFailure(); }) : failure);
    };
    const auto mustEndNow = [&] { return Talk([&] { return driver_->MustEndNow(); }); };
    // A reading not read while the socket may be live or the measurement
    // may run ends the reading at once: the safe ending's switch-off is the
    // next command, before any question of the socket.
    if (!ok && mustEndNow()) {
      giveUp();
      break;
    }
    // A reading taken with the socket off, or whose socket could not be read,
    // is not offered as a value.
    if (!pair && !CheckSafety(record_.Unit, value)) ok = false;
    // (nor where the press came while the socket was checked)
    if (lineLost_ || socketSwitchedOff_ || (!ok && idle_)) break;
    if (!ok) {
      // Nor when the socket's question was not read.
      if (mustEndNow()) {
        giveUp();
        break;
      }
      // Failed readings are retried after a pause, and only so many times or
      // for so long.
      if (failedInARow++ == 0) failingSince = Platform::Clock().TickCount();
      if (failedInARow >= kFailedReadingsInARow ||
          Platform::Clock().TickCount() - failingSince >= kFailingReadingsMs) {
        giveUp();
        break;
      }
      Pause(kFailedReadingPauseMs);
    } else {
      failedInARow = 0;
    }
    if (ok) {
      if (pair) {
        const int n = pairValues->GetCount();
        if (n > 0) liveValues_->Add((*pairValues)[0]);
        if (n > 1) liveValues2_->Add((*pairValues)[1]);
      } else {
        liveValues_->Add(value);
      }
      ShowResults();
    }
    RunDeferred();
  }
}

void TDLG_MeasureTripleValue::fTimerTimer(System::TObject*) {
  fTimer->SetTag(fTimer->Tag() + 1);
  const int tag = static_cast<int>(fTimer->Tag());
  char text[128];
  if (duration_ < 0) {
    std::snprintf(text, sizeof text, "Bisherige Messdauer: %d sec (unbegrenzt)...", tag);
    SetStateText(text);
    return;
  }
  if (duration_ > 0) {
    fPrgBar_State->SetPosition(fPrgBar_State->Position() + 1);
    std::snprintf(text, sizeof text, "%s: %d %s %d %s", "Messzeit", tag, "von", duration_, "sec");
    SetStateText(text);
    if (tag == duration_) {
      StartStopMeasurement();
      while (!idle_) {
        Forms::ProcessMessages();
        if (!idle_) Platform::Clock().Sleep(10);
      }
      if (ModalResult() != Controls::mrCancel && autoStart_) {
        SetModalResult(Controls::mrOk);
        Forms::ProcessMessages();
      }
    }
  }
}

void TDLG_MeasureTripleValue::fBtn_OKClick(System::TObject*) {
  if (autoStart_ && started_ && !instanceEnded_) RequestClose();
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  idle_ = true;
  close_ = true;
}

void TDLG_MeasureTripleValue::fBtn_CancelClick(System::TObject*) {
  // The driver keeps the cancel until the step reports it, so that it does not
  // switch the socket on or start while the dialog closes.
  if (driver_) driver_->UserCancel();
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  idle_ = true;
  close_ = true;
}

void TDLG_MeasureTripleValue::FormClose(System::TObject*, Forms::TCloseAction&) {
  if (autoStart_) return;
  idle_ = false;
  fBtn_StartStopClick(this);
}

void TDLG_MeasureTripleValue::fSB_ResetClick(System::TObject*) {
  fLbl_ValueMax->SetCaption(UnicodeString());
  fLbl_ValueMin->SetCaption(UnicodeString());
  if (liveValues_) liveValues_->Clear();
  if (liveValues2_) liveValues2_->Clear();
  display_.Clear();
  reset_ = true;
}

void TDLG_MeasureTripleValue::FormKeyDown(System::TObject*, System::Word& key,
                                          Controls::TShiftState) {
  if (key == Controls::VK_BACK || key == Controls::VK_DELETE) fSB_ResetClick(this);
}

// --- stopping, closing, measuring time --------------------------------------------------------

void TDLG_MeasureTripleValue::RunDeferred() {
  if (exchanging_ > 0) return;
  if (stopPending_) {
    stopPending_ = false;
    StopMeasurement();
  }
  if (closePending_ && exchanging_ == 0) {
    closePending_ = false;
    RequestClose();
  }
}

void TDLG_MeasureTripleValue::StopMeasurement() {
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  fPrgBar_State->SetVisible(false);
  const bool multimeter = IsMultimeter();
  fBtn_OK->SetEnabled(!multimeter);
  if (!multimeter) fBtn_OK->SetFocus();
  fBtn_Cancel->SetEnabled(true);
  SetIdleCaption();
  // Inside a pending exchange the tester is reached once it has returned;
  // the ending's clock runs from now.
  if (exchanging_ > 0) {
    stopPending_ = true;
    if (driver_ && started_ && !instanceEnded_) driver_->UserStop();
    return;
  }
  if (started_ && !instanceEnded_) {
    // The ending stops and ends it (in multimeter mode it switches the
    // socket off too); a stop the tester does not confirm ends everything at
    // once, the switch-off before any box, and no value is handed over.
    const bool stopped = Talk([&] { return driver_->EndMeasurement(kind_, instanceId_, DialogEnd()); });
    if (stopped || !lineLost_) {
      idle_ = true;
      finished_ = true;
      stopFailed_ = stopFailed_ || !stopped;
      instanceEnded_ = true;
      started_ = false;
      instanceId_ = AnsiString();
      if (multimeter) ShowIdleState();
    }
  }
  if (autoStart_ && close_) {
    Forms::ProcessMessages();
    RequestClose();
  }
  RunDeferred();
}

void TDLG_MeasureTripleValue::RequestClose() {
  if (ModalResult() == Controls::mrCancel) {
    fBtn_Cancel->SetFocus();
  } else {
    if (!fBtn_OK->Enabled()) return;
    fBtn_OK->SetFocus();
  }
  if (exchanging_ > 0) {
    closePending_ = true;
    return;
  }
  if (started_ && !instanceEnded_) {
    // A host step stops its measurement as the dialog closes and ends it
    // with the step; a stop the tester does not confirm ends everything at
    // once, and no value is handed over.
    const bool stopped = Talk([&] { return driver_->EndMeasurement(kind_, instanceId_, EMeasurementEnd::Stop); });
    if (stopped) {
      idle_ = true;
      instanceEnded_ = true;
    } else if (!lineLost_) {
      stopFailed_ = true;
      instanceEnded_ = true;
      started_ = false;
      instanceId_ = AnsiString();
    }
  }
  // The focused button (OK or Cancel) is pressed once the messages run.
  PostKey(Controls::VK_RETURN);
}

void TDLG_MeasureTripleValue::StartTimerOrFinish() {
  if (duration_ > 0) {
    fPrgBar_State->SetVisible(true);
    fPrgBar_State->SetPosition(0);
    fPrgBar_State->SetMax(duration_);
    fTimer->SetEnabled(true);
  } else if (duration_ < 0) {
    fTimer->SetEnabled(true);
  } else {
    Pause(500);
    idle_ = true;
  }
}

void TDLG_MeasureTripleValue::Pause(std::uint32_t ms, bool cancellable) {
  if (driver_) {
    driver_->Wait(ms, cancellable);
    return;
  }
  const bool never = false;
  WaitMs(ms, never);
}

// "Bereit" only with nothing live on the tester: a socket not confirmed off
// keeps the Start button from a new measurement.
void TDLG_MeasureTripleValue::ShowIdleState() {
  bool safe = true;
  try {
    safe = !driver_ || Talk([&] { return driver_->NothingLive(); });
  } catch (const std::exception&) {
    safe = false;
  }
  // The form's texts are CP-1252.
  SetStateText(safe ? "Bereit" : "Die Pr\xFC" "fdose ist nicht sicher abgeschaltet!");
  fBtn_StartStop->SetEnabled(safe);
}


}  // namespace VARD
