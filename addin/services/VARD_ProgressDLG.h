// The device add-in's progress dialog: one set-up per long operation
// (caption, texts, maximum, buttons, events), the steps with which the
// operations move the bar and learn of a user cancel, and the countdowns
// with which the measurement driver waits out the tester's times.
//
// A cancel is never a return value: the steps raise EProgressException, and
// every operation that shows the dialog catches it, calls Finish and ends as
// cancelled.
#pragma once
#include <functional>

#include "U_BTL_ProgressDLG.h"

namespace VARD {

// The countdown flag of the global measurement driver: set by the countdown
// dialog's "Beenden" while a driver exists, cleared by the driver before each
// countdown; the driver stops waiting once it is set. (A cancel reaches the
// driver's wait as the dialog's pending cancel.)
struct CCountdownFlags {
  bool Ended = false;
};
CCountdownFlags& DriverCountdownFlags();

// Add-in text 396, that the socket is about to carry mains: the activation's
// progress text and the warning before it.
inline constexpr int txtSocketMainsWarning = 396;

class TDLG_PROGBAR : public TProgressDLG {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_PROGBAR(Classes::TComponent* owner);
  ~TDLG_PROGBAR() override;

  // At the left of the bar panel; shows a text only in import phase 3.
  TCTL_Label* FLabel0;
  // The detail line at the right end of the second label's panel.
  TCTL_Label* FLabel3;

  // Shows the dialog with the set-up's maximum and the bar at 0; a cancel
  // that no step has reported yet stays pending.
  void Start();
  // Bar to its maximum, dialog hidden; the next set-up builds it anew.
  void Finish();

  // Set-ups. Those marked "once" build the dialog only while it is not shown,
  // so that a chain of operations runs in one dialog; they show it.
  void BeginDeviceSearch();                                // once
  void BeginConnect(bool withLanguageFile);                // once
  void BeginRemoteMode(bool on);                           // once
  void BeginShortCircuitCheck(int mode);                   // once
  void BeginClosedCircuitCheck();                          // once
  void BeginInsulationCheck();                             // once
  void BeginContinuityTest();                              // once
  void BeginPowerSocketActivation(bool flag);              // once
  void BeginStopMeasure(int max);                          // once
  void BeginParameterTransfer(const UnicodeString& functionName,
                              const UnicodeString& text);  // once
  // Phase 0 importer, 3 remote connection, 4 saving of a download.
  void BeginImport(int phase);
  void BeginDatabaseWrite(int devices);  // once
  void BeginRecordTableFill(int rows);   // once
  // These set the dialog up without showing it; the caller starts it.
  void SetupExport(int max);
  void SetupRecordTableUpdate(int max, bool flag);
  void SetupDatabaseUpload(int max);

  // Countdowns in whole seconds; a negative time counts the elapsed seconds
  // on a bar of 10. Not cancellable; "Beenden" ends the driver's wait early
  // and is no cancel, nor is closing the window; a cancel the user gave
  // before (kept for the step) stays kept. They do not show the dialog; the
  // driver starts it.
  void BeginSetupTime(int seconds);
  void BeginPowerDownBeforeSwitchOff(int seconds);
  void BeginPowerDownBeforeSwitchOffNoCancel(int seconds);
  void BeginPowerDownFinalSwitchOff(int seconds);
  // One second of a countdown.
  void CountdownTick();

  // One item: the bar moves by one; messages are processed at some positions
  // only; a user cancel raises EProgressException.
  void Step();
  // Batched steps for a running item count: by 20 at 20, 40, 60, 80, then by
  // 100 at every hundred.
  void StepByCount(int count);
  void SetStatusText(const UnicodeString& text);

  bool Shown() const { return shown_; }
  // Cleared by an operation that wants the next set-up to lay the dialog out
  // anew although it may still be up.
  void SetShown(bool shown) { shown_ = shown; }
  bool CountdownWithoutTime() const { return countdownWithoutTime_; }
  // Told at the user's cancel (its Cancel, or its window closed where it can
  // be cancelled) at the press, not at the operation's next step: the
  // measuring driver's ending begins its clock then.
  std::function<void()> onCancelPressed;

  // Handlers, bound by name in place of the base form's.
  void FormShow(System::TObject* sender);
  void FormHide(System::TObject* sender);
  void FormClose(System::TObject* sender, Forms::TCloseAction& action);
  void fTimerTimer(System::TObject* sender);
  void fBtn_CancelClick(System::TObject* sender);
  void fBtn_OkClick(System::TObject* sender);
  void FormClick(System::TObject* sender);
  void OnProgBarFinish(System::TObject* sender);
  // Nothing of its own: the cancel is the dialog's pending cancel, which
  // ends the driver's waits.
  void OnProgBarCancel(System::TObject* sender);

 private:
  // The usual set-up part: the texts and maximum, cancellable, Cancel shown,
  // the detail line emptied, the maximum event bound, the dialog shown.
  void SetUpAndStart(const UnicodeString& caption, const UnicodeString& label1,
                     const UnicodeString& label2, int max);
  // The usual "always" part: bar to 0 directly, messages processed.
  void ResetBar();
  void SetupHidden(const UnicodeString& caption, const UnicodeString& label1, int max);
  void BeginCountdown(const UnicodeString& label1, const UnicodeString& label2WithoutTime,
                      int seconds);

  bool shown_ = false;
  bool countdownWithoutTime_ = false;
};

}  // namespace VARD
