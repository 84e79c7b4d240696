// The modeless progress window: caption, bar, two text lines, an optional
// memo and the buttons Cancel ("Abbrechen") and Finish ("Beenden"). A user
// cancel reaches a cancellable dialog's caller as a thrown EProgressException.
#pragma once
#include "CTL_Label.h"
#include "CTL_i18n.h"
#include "ExtCtrls.h"
#include "Forms.h"

// Thrown (with the value 0) when the user cancelled a cancellable dialog.
enum EProgressException { epUserCancel = 0 };

class TProgressDLG : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TProgressDLG(Classes::TComponent* owner);
  ~TProgressDLG() override;

  Extctrls::TPanel* fPanel1;
  Comctrls::TProgressBar* fProgressBar;
  Extctrls::TPanel* fPanel2;
  TCTL_Label* fLabel1;
  Extctrls::TPanel* fPanel3;
  TCTL_Label* fLabel2;
  Extctrls::TPanel* fPanel4;
  Extctrls::TPanel* Panel1;
  Extctrls::TPanel* Panel2;
  Stdctrls::TMemo* fMemo;
  Extctrls::TPanel* fPanel5;
  Extctrls::TBevel* Bevel1;
  Stdctrls::TButton* fBtn_Cancel;
  Stdctrls::TButton* fBtn_Ok;
  TCTL_i18n* F_i18n;
  Extctrls::TTimer* fTimer;

  Classes::TNotifyEvent OnTimer;
  Classes::TNotifyEvent OnMaxPosition;
  Classes::TNotifyEvent OnUserOk;
  Classes::TNotifyEvent OnUserCancel;

  // Bar, flags, texts, memo lines (null: no memo), panels, width (0 keeps
  // it); stacks the visible panels and centres the form on the screen. A
  // cancel the user pressed and no CheckUserCancel has reported yet stays
  // pending for a cancellable set-up; a set-up that cannot be cancelled
  // drops it (its buttons only end a wait).
  void Setup(int max, bool cancellable, bool showCancel, const UnicodeString& caption,
             const UnicodeString& label1, const UnicodeString& label2,
             const Classes::TStrings* memoLines, int width);
  // Shows the form modeless with the bar at 0 (and the maximum when not 0);
  // a pending cancel stays pending.
  void Start(int max);
  // Bar to its maximum, then hidden.
  void Finish();
  void SetPosition(int n);
  void StepBy(int n);
  // Moves the bar to target over duration ms in ticks of interval ms. A
  // duration of 0, a target not above the position and an interval outside
  // 1..duration jump to the target.
  void AnimateTo(int target, int duration, int interval);
  // Throws EProgressException when the dialog is cancellable and was
  // cancelled. Once reported, the cancel ends with the next set-up or start.
  void CheckUserCancel();
  // Drops a cancel that no operation has reported (one pressed during an
  // operation that has ended).
  void ForgetCancel();
  // A cancel the user gave in another window of the operation: pending like
  // a click on Cancel, without its event.
  void MarkCancelled();
  // As CheckUserCancel, also while the set-up cannot be cancelled (for a
  // check that must not miss a pending cancel); once.
  void CheckPendingCancel();
  void ShowOkButton(bool visible);
  void ShowCancelButton(bool visible);
  void SetLabel1Text(const UnicodeString& text);
  void SetLabel2Text(const UnicodeString& text);
  int GetMax() const { return fProgressBar->Max(); }
  int GetPosition() const { return fProgressBar->Position(); }
  void SetMax(int n) { fProgressBar->SetMax(n); }
  bool Cancelled() const { return cancelled_; }
  // Whether a check has reported the cancel.
  bool CancelReported() const { return cancelReported_; }
  bool Cancellable() const { return cancellable_; }

  void FormShow(System::TObject* sender);
  void FormHide(System::TObject* sender);
  void FormClose(System::TObject* sender, Forms::TCloseAction& action);
  void fBtn_CancelClick(System::TObject* sender);
  void fBtn_OkClick(System::TObject* sender);
  void fTimerTimer(System::TObject* sender);

 protected:
  void UpdateProgress();
  // Shows or hides a panel; the form grows or shrinks by its height.
  void SetPanelVisible(Extctrls::TPanel* panel, bool visible);
  void ArrangeButtons();

 private:
  // Ends a cancel that has been reported.
  void EndReportedCancel();

  bool cancelled_ = false;
  bool cancelReported_ = false;
  bool cancellable_ = false;
  int animationTarget_ = 0;
  int animationStep_ = 0;
};
