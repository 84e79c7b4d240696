// The interactive measuring dialog: one measuring function of the tester runs
// in it, for a single host test step (the measurement starts by itself when
// the dialog opens) or for the host's multimeter (the user starts and stops
// it). It shows the parameter rows, the limit, the current, largest and
// smallest value and the state, keeps the measuring time, stops on the
// software safety cut-off and the step's limit, and hands the value shown to
// the host's result list.
//
// Talking to the tester: every button, key and timer event may arrive while
// a reading waits for the tester's reply (the wait pumps messages). Such an
// event only changes flags and texts; whatever it would send to the tester
// (a stop, the stop before closing) waits until the pending exchange has
// returned, so that one exchange never runs inside another.
#pragma once
#include <memory>

#include "AW_Results.h"
#include "AW_TesterRecords.h"
#include "CTL_Edit.h"
#include "CTL_Label.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "VARD_MeasureDisplay.h"
#include "VARD_MeasureDriverPort.h"
#include "VARD_ParameterCatalogues.h"

namespace VARD {

class TDLG_MeasureTripleValue : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_MeasureTripleValue(Classes::TComponent* owner);
  ~TDLG_MeasureTripleValue() override;

  Extctrls::TPanel* fPnl_General;
  Extctrls::TPanel* fPnl_FuncName;
  TCTL_Label* fLbl_FuncName;
  Extctrls::TPanel* fPnl_FuncDscr;
  Comctrls::TRichEdit* fRE_FuncDscr;
  Extctrls::TPanel* fPnl_Parameters;
  Stdctrls::TGroupBox* fGrpBox_Parameter;
  Stdctrls::TLabel* fLbl_Par1Dscr;
  Stdctrls::TLabel* fLbl_Par2Dscr;
  Stdctrls::TComboBox* fCbox_Par1Val;
  Stdctrls::TComboBox* fCbox_Par2Val;
  TCTL_Edit* fCE_Par1Value;
  TCTL_Edit* fCE_Par2Value;
  TCTL_Label* fLbl_Par1Unit;
  TCTL_Label* fLbl_Par2Unit;
  Extctrls::TPanel* fPnl_Limit;
  Stdctrls::TGroupBox* fGrpBox_Limit;
  TCTL_Label* fLbl_LimitValue;
  Extctrls::TPanel* fPnl_Results;
  Extctrls::TPanel* fPnl_MeasValuesLabel;
  Stdctrls::TLabel* fLbl_MeasValues;
  Buttons::TBitBtn* fSB_Reset;
  Extctrls::TPanel* fPnl_ValueCur;
  Stdctrls::TLabel* fLbl_ValueCur_;
  Extctrls::TBevel* fBvl_ValueCur;
  TCTL_Label* fLbl_ValueCur;
  TCTL_Label* fLbl_UnitCur;
  Extctrls::TBevel* fBvl_ValueCur2;
  TCTL_Label* fLbl_ValueCur2;
  TCTL_Label* fLbl_UnitCur2;
  Extctrls::TPanel* fPnl_ValueMax;
  Stdctrls::TLabel* fLbl_ValueMax_;
  Extctrls::TBevel* fBvl_ValueMax;
  TCTL_Label* fLbl_ValueMax;
  TCTL_Label* fLbl_UnitMax;
  Extctrls::TPanel* fPnl_ValueMin;
  Stdctrls::TLabel* fLbl_ValueMin_;
  Extctrls::TBevel* fBvl_ValueMin;
  TCTL_Label* fLbl_ValueMin;
  TCTL_Label* fLbl_UnitMin;
  Extctrls::TPanel* fPnl_State;
  Stdctrls::TLabel* fLbl_State;
  Comctrls::TProgressBar* fPrgBar_State;
  Stdctrls::TButton* fBtn_StartStop;
  Stdctrls::TButton* fBtn_OK;
  Stdctrls::TButton* fBtn_Cancel;
  Stdctrls::TButton* fBtn_Help;
  Extctrls::TTimer* fTimer;

  // --- set-up ---------------------------------------------------------------
  void ClearCaptions();
  void SetParameterList(const CStrVec& list) { parameterList_ = list; }
  void SetRPECatalogue(CRPEParameterMap map) { rpe_ = std::move(map); }
  void SetRISOCatalogue(CRISOParameterMap map) { riso_ = std::move(map); }
  void SetIPECatalogue(CIPEParameterMap map) { ipe_ = std::move(map); }
  void SetIBCatalogue(CIBParameterMap map) { ib_ = std::move(map); }
  void SetIGCatalogue(CIGParameterMap map) { ig_ = std::move(map); }
  void SetIACatalogue(CIAParameterMap map) { ia_ = std::move(map); }
  void SetIPCatalogue(CIPParameterMap map) { ip_ = std::move(map); }

  // Sets the dialog up, shows it modally and, on OK, adds the value shown
  // (two for the insulation pair functions) to the host's results. True only
  // on OK with no empty value text.
  bool Execute(IMeasureDriver* driver, E_Measure kind, const UnicodeString& limitText,
               AW::CResults* hostResults, bool multimeter, int duration,
               const AnsiString& instanceId, CMeasureParameter definitions,
               AW::CFuncElecSafety record);
  void SetStateText(const AnsiString& text);
  void BuildParameterPanel();
  // The catalogue value of the function for a parameter kind: 2 frequency,
  // 3 offset, 5 clamp factor, 6 insulation test voltage, 7 test voltage,
  // 8 reference voltage; empty where the kind does not apply.
  UnicodeString GetCatalogueValue(int kind);

  // --- running ----------------------------------------------------------------
  void FormActivate(System::TObject* sender);
  void FormClose(System::TObject* sender, Forms::TCloseAction& action);
  void FormKeyDown(System::TObject* sender, System::Word& key, Controls::TShiftState shift);
  void fBtn_StartStopClick(System::TObject* sender);
  void fBtn_OKClick(System::TObject* sender);
  void fBtn_CancelClick(System::TObject* sender);
  void fSB_ResetClick(System::TObject* sender);
  void fTimerTimer(System::TObject* sender);
  void StartStopMeasurement();
  void PrepareAndStart();
  void ReadValuesLoop();

  // --- stopping, closing, measuring time ----------------------------------------
  void StopMeasurement();
  void RequestClose();
  void StartTimerOrFinish();

  // --- values and safety --------------------------------------------------------
  void ShowResults();
  // The software safety cut-off, the step's limit and the socket: false when
  // the reading is no value (the tester switched the socket off, or its state
  // could not be read).
  bool CheckSafety(const UnicodeString& unit, AW::CResultValue value);

  // --- state, for tests and for the test host's terminal --------------------------
  bool Idle() const { return idle_; }
  bool Started() const { return started_; }
  bool Finished() const { return finished_; }
  bool InstanceEnded() const { return instanceEnded_; }
  bool CloseRequested() const { return close_; }
  bool AutoStart() const { return autoStart_; }
  int Duration() const { return duration_; }
  int ValueKind() const { return valueKind_; }
  const AnsiString& InstanceId() const { return instanceId_; }
  const CStrVec& ParameterList() const { return parameterList_; }
  const CValueDisplay& Display() const { return display_; }
  // Whether the value that OK hands to the host is shown (with the second
  // value of an insulation pair).
  bool ValueShown() const;
  // One line: the state text, the flags and the values shown, e.g.
  // "Messung läuft... [started value] cur=1,5 max=2 min=1" (flags idle,
  // started, finished, ended, closing, value: ValueShown). The UI driver gets
  // it (FormStatus) at every change of the state text and of the values.
  UnicodeString DescribeState() const;
  // Whether a tester exchange of the dialog is waiting for its reply.
  bool Exchanging() const { return exchanging_ > 0; }

 private:
  friend class CExchangeScope;
  // Runs what an event asked for while an exchange was pending.
  void RunDeferred();
  bool IsMultimeter() { return driver_ && driver_->GetFirstFlag(); }
  // What the end of a measurement the dialog stops takes with it: in
  // multimeter mode every stop also ends the instance and switches the
  // socket off; a host step's stop ends the instance.
  EMeasurementEnd DialogEnd() { return IsMultimeter() ? EMeasurementEnd::StopDestroyAndSwitchOff : EMeasurementEnd::StopAndDestroy; }
  // Runs one exchange with the tester, counted as pending while it runs.
  template <class F>
  auto Talk(F&& exchange);
  void SetIdleCaption();
  // The value texts that OK hands over: the row of the value kind, and the
  // second value of an insulation pair (empty for other functions).
  UnicodeString HandedValue() const;
  UnicodeString HandedSecondValue() const;
  void ShowValueRow(int row, bool bold);
  void ClampSelection(const UnicodeString& storedDefault);
  // Ends in the ready state after a user cancel during a start.
  void CancelDuringStart();
  // The driver's wait (without a driver, a plain one); `cancellable` false:
  // the user's cancel does not end it.
  void Pause(std::uint32_t ms, bool cancellable = true);
  // The idle state: "Bereit" with the Start button only when nothing may be
  // live on the tester.
  void ShowIdleState();
  void Warn(EWarning kind, const UnicodeString& detail = UnicodeString());

  // --- the safe ending (VARD_MeasureSafeEnd.cpp) ----------------------------------
  // Whether the step may hand its value over: the measurement stopped on the
  // tester, the line kept, the readings came with the socket live.
  bool EndedWell() const;
  // The driver's safe ending for a start that failed or was cancelled, or
  // readings given up; what is left on the tester is the driver's from then
  // on, and the next start prepares a new instance.
  void EndOnTester();
  // Whether the line to the tester is gone.
  bool LineLost();
  // The lost-connection text, once; the measurement and a host step end.
  void EndOnLostLine();
  // Too many failed readings in a row, or replies that cannot be read: the
  // message with the reason, the safe ending, and a host step ends.
  void GiveUpReading(const UnicodeString& failure);

  bool idle_ = true;
  int duration_ = 0;
  bool started_ = false;
  bool autoStart_ = false;
  E_Measure kind_ = emNone;
  IMeasureDriver* driver_ = nullptr;
  bool activated_ = false;
  int valueKind_ = 0;
  std::unique_ptr<AW::CResults> liveValues_;
  std::unique_ptr<AW::CResults> liveValues2_;
  CValueDisplay display_;
  bool reset_ = false;
  CMeasureParameter definitions_;
  AW::CFuncElecSafety record_{UnicodeString(), 0};
  AnsiString instanceId_;
  CStrVec parameterList_;
  bool instanceEnded_ = false;
  bool close_ = false;
  bool finished_ = false;
  UnicodeString limitText_;
  CRPEParameterMap rpe_;
  CRISOParameterMap riso_;
  CIPEParameterMap ipe_;
  CIBParameterMap ib_;
  CIGParameterMap ig_;
  CIAParameterMap ia_;
  CIPParameterMap ip_;
  // Exchanges with the tester under way, and what waits for them.
  int exchanging_ = 0;
  bool stopPending_ = false;
  bool closePending_ = false;
  bool lineLost_ = false;
  bool readingsFailed_ = false;
  bool socketSwitchedOff_ = false;
  // The tester did not confirm the stop of the last measurement.
  bool stopFailed_ = false;
  // The first parameter row is the clamp factor's.
  bool clampRow_ = false;
};

// Counts one exchange of the dialog with the tester for its lifetime.
class CExchangeScope {
 public:
  explicit CExchangeScope(TDLG_MeasureTripleValue& d) : d_(d) { ++d_.exchanging_; }
  ~CExchangeScope() { --d_.exchanging_; }
  CExchangeScope(const CExchangeScope&) = delete;
  CExchangeScope& operator=(const CExchangeScope&) = delete;

 private:
  TDLG_MeasureTripleValue& d_;
};

template <class F>
auto TDLG_MeasureTripleValue::Talk(F&& exchange) {
  CExchangeScope scope(*this);
  return exchange();
}

// The insulation pair functions, which show a second current value (volts).
bool IsRisoPairFunction(const UnicodeString& functionId);
// The current-measuring functions that the software safety cut-off protects.
bool IsSafetyCheckedFunction(const UnicodeString& functionId);
// The value kind a function hands to the host (0 current, 1 minimum, 2
// maximum), before the single-reading and multimeter rule.
int ValueKindOf(E_Measure kind, const UnicodeString& functionId, const UnicodeString& pValueKind,
                const UnicodeString& pFactorValueKind);

}  // namespace VARD
