/*
 * Runs the add-in's progress window for searches, transfers, imports and test steps, and the
 * countdowns a driver waits on. Where a Begin method tests shown_, it opens the window only if
 * none is up, so a step started inside another reuses the open one. FormShow sets shown_, and
 * FormClose and Finish clear it. Cancel and "Beenden" take separate ways: a cancel is kept as a
 * flag in the base class until a step checks it, while "Beenden" in a countdown sets the Ended
 * flag shared through DriverCountdownFlags.
 */
#include "VARD_ProgressDLG.h"

#include "AWE_FormCreator.h"
#include "VARD_Globals.h"
#include "VARD_Helpers.h"
#include "VARD_IniFile.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_PROGBAR, TProgressDLG)

namespace {
constexpr const char16_t* kCaption = u"VARDOLIN R8";
// The cursor of a running database operation.
constexpr Controls::TCursor crSQLWait = -17;

// The add-in texts of the set-ups.
enum : int {
  // These numbers are the keys handed to GetIDSText, which is why each entry carries an explicit
  // value: an inserted entry must not shift the others.
  txtProgressTitle = 7,
  txtSetupTime = 19,
  txtPowerDownTime = 20,
  txtRemaining = 21,
  txtCountdownOf = 22,
  txtImportReading = 23,
  txtImportConverting = 24,
  txtImportWriting = 25,
  txtDeviceSearch = 58,
  txtImportWaiting = 63,
  txtExport = 74,
  txtExportCaption = 75,
  txtDatabaseWriteDevices = 87,
  txtRecordTableFill = 88,
  txtRecordTableFillRows = 89,
  txtRecordTableUpdate = 90,
  txtRecordTableUpdateAll = 91,
  txtDatabaseUpload = 92,
  txtRemoteOn = 390,
  txtRemoteOff = 391,
  txtShortCircuitMode1 = 392,
  txtShortCircuit = 393,
  txtClosedCircuit = 394,
  txtInsulation = 395,
  txtSocketOn = txtSocketMainsWarning,
  txtSocketOff = 397,
  txtConnect = 416,
  txtConnectLanguage = 417,
  txtConnectLanguageFile = 418,
  txtStopMeasure = 422,
  txtContinuity = 423,
  txtImportDownload = 424,
  txtImportSave = 425,
  txtSocketNoWarning = 426,
};

UnicodeString Text(int n) { return GetIDSText(n); }

TCTL_Label* MakeDetailLabel(TDLG_PROGBAR* form, Controls::TWinControl* parent,
                            const char16_t* name, int left, int top, int width) {
  auto* label = Controls::Make<TCTL_Label>(form, parent, name, left, top, width, 14);
  label->SetCaption(u"...");
  label->Font().SetName(u"Tahoma");
  label->Font().SetSize(9);  // 12 pixels
  return label;
}
}  // namespace

// The static inside the function is created at the first call and is one object for the whole
// program, so the flag set by the window is the one seen by whoever else calls this.
CCountdownFlags& DriverCountdownFlags() {
  static CCountdownFlags flags;
  return flags;
}

TDLG_PROGBAR::TDLG_PROGBAR(Classes::TComponent* owner) : TProgressDLG(owner) {
  SetName(u"DLG_PROGBAR");
  SetCaption(kCaption);
  SetPosition(Forms::poScreenCenter);
  SetColor(Graphics::clWindow);
  SetClientWidth(340);
  SetClientHeight(158);
  // The bar, the panels, the buttons and the timer belong to the base class, whose constructor has
  // already run here.
  fProgressBar->SetBounds(10, 8, 320, 12);

  FLabel0 = MakeDetailLabel(this, fPanel1, u"FLabel0", 10, 7, 320);
  FLabel0->Font().SetStyle(Graphics::fsBold);
  FLabel3 = MakeDetailLabel(this, fPanel3, u"FLabel3", 190, 1, 140);
  FLabel3->Font().SetColor(Graphics::clBlue);
  FLabel3->SetAlignment(Controls::taRightJustify);
  FLabel3->SetAnchors(Controls::akTop | Controls::akRight);

  // FormShow, FormHide and FormClose call the base class handlers themselves; dropping those calls
  // would lose the base behaviour.
  OnShow = [this](System::TObject* s) { FormShow(s); };
  OnHide = [this](System::TObject* s) { FormHide(s); };
  OnClose = [this](System::TObject* s, Forms::TCloseAction& a) { FormClose(s, a); };
  OnClick = [this](System::TObject* s) { FormClick(s); };
  fBtn_Cancel->OnClick = [this](System::TObject* s) { fBtn_CancelClick(s); };
  fBtn_Ok->OnClick = [this](System::TObject* s) { fBtn_OkClick(s); };
  fTimer->SetOnTimer([this](System::TObject* s) { fTimerTimer(s); });
}

TDLG_PROGBAR::~TDLG_PROGBAR() {
  // Hidden while still this form, so that the handlers bound here run.
  if (Visible()) Hide();
}

void TDLG_PROGBAR::Start() { TProgressDLG::Start(0); }

void TDLG_PROGBAR::Finish() {
  TProgressDLG::Finish();
  // Without this the next Begin method would take the window for still open, skip its set-up and
  // keep the texts and range of the finished step.
  shown_ = false;
}

// --- set-ups ---------------------------------------------------------------------------------

void TDLG_PROGBAR::SetUpAndStart(const UnicodeString& caption, const UnicodeString& label1,
                                 const UnicodeString& label2, int max) {
  // The texts, the event and the buttons are set before Start, so the window does not appear with
  // those of an earlier use. OnMaxPosition and both buttons need setting each time because
  // BeginCountdown leaves them the other way round.
  Setup(max, true, true, caption, label1, label2, nullptr, 0);
  FLabel3->SetCaption(UnicodeString());
  OnMaxPosition = [this](System::TObject* s) { OnProgBarFinish(s); };
  ShowCancelButton(true);
  ShowOkButton(false);
  Start();
}

void TDLG_PROGBAR::ResetBar() {
  // Handling messages lets the window repaint before the caller goes on to longer work. It also
  // delivers clicks, so a cancel can arrive inside this call.
  fProgressBar->SetPosition(0);
  Forms::ProcessMessages();
}

void TDLG_PROGBAR::BeginDeviceSearch() {
  FLabel3->SetCaption(UnicodeString());
  if (!shown_) SetUpAndStart(kCaption, Text(txtDeviceSearch), u" ", 1000);
  fProgressBar->SetPosition(0);
  AnimateTo(GetMax(), 1000, 10);
  Forms::ProcessMessages();
}

void TDLG_PROGBAR::BeginConnect(bool withLanguageFile) {
  // A window already open keeps its texts and its maximum; only the position goes back to 0. The
  // step then runs under the title of the one that opened it.
  if (!shown_)
    SetUpAndStart(kCaption, Text(withLanguageFile ? txtConnectLanguage : txtConnect),
                  withLanguageFile ? Text(txtConnectLanguageFile) : UnicodeString(), 100);
  ResetBar();
}

void TDLG_PROGBAR::BeginRemoteMode(bool on) {
  if (!shown_) SetUpAndStart(kCaption, Text(on ? txtRemoteOn : txtRemoteOff), u" ", 10);
  ResetBar();
}

void TDLG_PROGBAR::BeginShortCircuitCheck(int mode) {
  if (!shown_)
    SetUpAndStart(kCaption, Text(mode == 1 ? txtShortCircuitMode1 : txtShortCircuit), u" ", 15);
  ResetBar();
}

void TDLG_PROGBAR::BeginClosedCircuitCheck() {
  if (!shown_) SetUpAndStart(kCaption, Text(txtClosedCircuit), u" ", 10);
  ResetBar();
}

void TDLG_PROGBAR::BeginInsulationCheck() {
  if (!shown_) SetUpAndStart(kCaption, Text(txtInsulation), u" ", 10);
  ResetBar();
}

void TDLG_PROGBAR::BeginContinuityTest() {
  if (!shown_) SetUpAndStart(kCaption, Text(txtContinuity), u" ", 10);
  ResetBar();
}

void TDLG_PROGBAR::BeginPowerSocketActivation(bool flag) {
  if (!shown_) {
    // The settings file is read only when a new window is set up. A switched-off warning takes
    // precedence over the flag: both flag values then give txtSocketNoWarning.
    const CIniFile settings;
    const int text = !settings.DisplayWarningForSocket ? txtSocketNoWarning
                     : flag                            ? txtSocketOn
                                                       : txtSocketOff;
    SetUpAndStart(kCaption, Text(text), u" ", 10);
  }
  ResetBar();
}

void TDLG_PROGBAR::BeginStopMeasure(int max) {
  if (!shown_) SetUpAndStart(kCaption, Text(txtStopMeasure), UnicodeString(), max);
  ResetBar();
}

void TDLG_PROGBAR::BeginParameterTransfer(const UnicodeString& functionName,
                                          const UnicodeString& text) {
  // The labels are written outside the shown_ test, so each call renames the step in an open
  // window. The bar is not reset, so successive transfers count on in the same bar.
  FLabel3->SetCaption(UnicodeString());
  if (!shown_) SetUpAndStart(kCaption, UnicodeString(), u" ", 20);
  fLabel1->SetCaption(ReplaceFirst(u"Parameter für XXX ", u"XXX", functionName));
  fLabel2->SetCaption(text);
  Forms::ProcessMessages();
}

void TDLG_PROGBAR::BeginImport(int phase) {
  // Undoes phase 3, which hides the bar. There is no shown_ test in this method: each phase sets
  // the window up afresh, so the order of the phases does not matter.
  fProgressBar->SetVisible(true);
  for (TCTL_Label* label : {FLabel0, fLabel1, fLabel2, FLabel3}) label->SetCaption(UnicodeString());
  SetUpAndStart(kCaption, Text(txtProgressTitle), u" ", 1000);
  AnimateTo(GetMax(), 10000, 10);
  // Must follow SetUpAndStart, which sets the labels itself. Phases 0 to 2 change only the second
  // line, phase 3 replaces the bar by three lines of text, and phase 4 changes the first line. An
  // unknown phase keeps the general title.
  switch (phase) {
    case 0: fLabel2->SetCaption(Text(txtImportReading)); break;
    case 1: fLabel2->SetCaption(Text(txtImportConverting)); break;
    case 2: fLabel2->SetCaption(Text(txtImportWriting)); break;
    case 3:
      fProgressBar->SetVisible(false);
      FLabel0->SetCaption(Text(txtProgressTitle));
      fLabel1->SetCaption(Text(txtImportWaiting));
      fLabel2->SetCaption(Text(txtImportDownload));
      break;
    case 4: fLabel1->SetCaption(Text(txtImportSave)); break;
    default: break;
  }
}

void TDLG_PROGBAR::BeginDatabaseWrite(int devices) {
  FLabel3->SetCaption(UnicodeString());
  if (!shown_) SetUpAndStart(kCaption, Text(txtProgressTitle), u" ", devices);
  ResetBar();
  // Set after the shown_ test so that the texts also change in an open window. The device count
  // becomes the range only when this call opens the window.
  fLabel1->SetCaption(Text(txtImportWriting));
  fLabel2->SetCaption(Text(txtDatabaseWriteDevices));
  FLabel3->SetCaption(System::Sysutils::IntToStr(devices));
}

void TDLG_PROGBAR::BeginRecordTableFill(int rows) {
  FLabel3->SetCaption(UnicodeString());
  if (!shown_) SetUpAndStart(kCaption, Text(txtProgressTitle), u" ", rows);
  ResetBar();
  fLabel1->SetCaption(Text(txtRecordTableFill));
  fLabel2->SetCaption(Text(txtRecordTableFillRows));
}

// Does not call Start, so showing the window is left to the caller. Unlike SetUpAndStart it sets
// neither the buttons nor OnMaxPosition.
void TDLG_PROGBAR::SetupHidden(const UnicodeString& caption, const UnicodeString& label1, int max) {
  Setup(max, true, true, caption, label1, UnicodeString(), nullptr, 0);
  FLabel3->SetCaption(UnicodeString());
}

void TDLG_PROGBAR::SetupExport(int max) {
  SetupHidden(Text(txtExportCaption), Text(txtExport), max);
}

void TDLG_PROGBAR::SetupRecordTableUpdate(int max, bool flag) {
  SetupHidden(Text(txtProgressTitle), Text(flag ? txtRecordTableUpdateAll : txtRecordTableUpdate),
              max);
}

void TDLG_PROGBAR::SetupDatabaseUpload(int max) {
  SetupHidden(Text(txtExportCaption), Text(txtDatabaseUpload), max);
}

// --- countdowns ------------------------------------------------------------------------------

void TDLG_PROGBAR::BeginCountdown(const UnicodeString& label1,
                                  const UnicodeString& label2WithoutTime, int seconds) {
  // A negative time asks for an open-ended countdown: the bar then runs in rounds of ten while
  // FLabel3 counts the seconds up.
  countdownWithoutTime_ = seconds < 0;
  if (countdownWithoutTime_) seconds = 10;
  // A set-up that cannot be cancelled drops a pending cancel; the user's
  // cancel of the step stays kept through its countdowns.
  const bool kept = Cancelled() && !CancelReported();
  Setup(seconds, false, false, kCaption, label1, u" ", nullptr, 0);
  // This must come after Setup, which drops the flag. A cancel that was already reported is not
  // restored, so it is not reported a second time.
  if (kept) MarkCancelled();
  OnUserCancel = [this](System::TObject* s) { OnProgBarCancel(s); };
  OnUserOk = [this](System::TObject* s) { OnProgBarFinish(s); };
  // Only "Beenden" ends a countdown early: the finish event an earlier set-up
  // bound is cleared, so that a bar reaching its maximum does not end the wait
  // (an open-ended countdown would end after ten seconds with nobody pressing
  // anything).
  OnMaxPosition = nullptr;
  ShowOkButton(true);
  ShowCancelButton(false);
  // The tag holds the elapsed seconds of an open-ended countdown. The label outlives the
  // countdown, so the count has to start again from zero here.
  FLabel3->SetTag(0);
  if (countdownWithoutTime_) {
    SetLabel2Text(label2WithoutTime);
    FLabel3->SetCaption(u"0 sec");
  } else {
    SetLabel2Text(Text(txtRemaining) + System::Sysutils::IntToStr(seconds) + u" sec");
    FLabel3->SetCaption(Text(txtCountdownOf) + u" " + System::Sysutils::IntToStr(seconds) +
                        u" sec");
  }
}

void TDLG_PROGBAR::BeginSetupTime(int seconds) {
  BeginCountdown(Text(txtSetupTime) + u" (nach Netzzuschaltung)", u"Setup-Zeit:", seconds);
}

void TDLG_PROGBAR::BeginPowerDownBeforeSwitchOff(int seconds) {
  BeginCountdown(Text(txtPowerDownTime) + u" (vor Netzabschaltung)", u"Power-Down-Zeit:", seconds);
}

// Needs nothing beyond the plain variant, because BeginCountdown hides the cancel button for every
// countdown.
void TDLG_PROGBAR::BeginPowerDownBeforeSwitchOffNoCancel(int seconds) {
  BeginPowerDownBeforeSwitchOff(seconds);
}

void TDLG_PROGBAR::BeginPowerDownFinalSwitchOff(int seconds) {
  BeginCountdown(Text(txtPowerDownTime) + u" (Abschlussabschaltung)", u"Power-Down-Zeit:",
                 seconds);
}

// Expects one call per second, as both displays count calls and not real time.
void TDLG_PROGBAR::CountdownTick() {
  if (countdownWithoutTime_) {
    // Wraps to 1 and not to 0, so the wrapping tick counts as well: tick 10 fills the bar, and
    // tick 11 puts it at 1 while the label reads "11 sec".
    if (GetPosition() >= GetMax()) SetPosition(1);
    else StepBy(1);
    FLabel3->SetTag(FLabel3->Tag() + 1);
    FLabel3->SetCaption(System::Sysutils::IntToStr(FLabel3->Tag()) + u" sec");
  } else {
    StepBy(1);
    // Calculated after the step, so a countdown of 30 shows 29 after its first tick.
    SetLabel2Text(Text(txtRemaining) + System::Sysutils::IntToStr(GetMax() - GetPosition()) +
                  u" sec");
  }
}

// --- steps -----------------------------------------------------------------------------------

void TDLG_PROGBAR::Step() {
  // The destructor puts the cursor back on every way out of Step, including an exception.
  struct CursorScope {
    TDLG_PROGBAR* form;
    ~CursorScope() { form->SetCursor(Controls::crDefault); }
  } cursor{this};
  SetCursor(crSQLWait);
  const int position = GetPosition() + 1;
  // Messages are then handled at positions 5, 10, 15, 25, 50, 75, 100, 200 and so on by hundreds.
  // Between them a click on the cancel button waits in the queue.
  fProgressBar->SetPosition(position);
  // Ever more rarely as the count grows, so that long loops stay fast.
  if ((position % 5 == 0 && position < 20) || (position % 25 == 0 && position > 20 && position < 100) ||
      position % 100 == 0)
    Forms::ProcessMessages();
  // Comes after the message handling, so a cancel clicked just now already counts at this step.
  CheckUserCancel();
}

void TDLG_PROGBAR::StepByCount(int count) {
  // count is the caller's running total. Totals of 20, 40, 60 and 80 advance the bar by 20 and
  // each full hundred by 100; all others return at once, which keeps calls from a tight loop
  // cheap.
  if (count <= 0) return;
  if (count % 20 == 0 && count < 100) StepBy(20);
  else if (count % 100 == 0) StepBy(100);
  else return;
  // Focus is taken only if this form is already the active one, so the loop does not pull the user
  // out of another window.
  if (Forms::Screen && Forms::Screen->ActiveForm() == this) SetFocus();
}

void TDLG_PROGBAR::SetStatusText(const UnicodeString& text) { FLabel3->SetCaption(text); }

// --- handlers --------------------------------------------------------------------------------

void TDLG_PROGBAR::FormShow(System::TObject* sender) {
  TProgressDLG::FormShow(sender);
  shown_ = true;
}

void TDLG_PROGBAR::FormHide(System::TObject* sender) { TProgressDLG::FormHide(sender); }

void TDLG_PROGBAR::FormClose(System::TObject* sender, Forms::TCloseAction& action) {
  // Cleared before the early return below, so that a closed countdown also counts as no longer
  // shown.
  shown_ = false;
  // A countdown closed is no cancel of the step: its timer stops, as the
  // base does.
  if (!Cancellable()) {
    fTimer->SetEnabled(false);
    return;
  }
  TProgressDLG::FormClose(sender, action);
  // Asked after the base handler has run, so that a cancel caused by this very close is seen too.
  if (Cancelled() && onCancelPressed) onCancelPressed();
}

// Starts over at the maximum instead of stopping, so a timer-driven bar keeps moving when the
// length of the work is unknown.
void TDLG_PROGBAR::fTimerTimer(System::TObject*) {
  if (GetPosition() >= GetMax()) SetPosition(0);
  else StepBy(1);
}

void TDLG_PROGBAR::fBtn_CancelClick(System::TObject* sender) {
  // The base handler sets the cancelled flag and stops the timer; the
  // operation learns of the cancel at its next step, not from an event (so
  // the cancel is not checked here: a check would count it as reported);
  // onCancelPressed hears of it at once without reporting it.
  const Classes::TNotifyEvent userCancel = OnUserCancel;
  // Taken off so that the base handler cannot raise it, and put back before onCancelPressed runs,
  // so that callback already finds the event bound again.
  OnUserCancel = nullptr;
  TProgressDLG::fBtn_CancelClick(sender);
  OnUserCancel = userCancel;
  if (onCancelPressed) onCancelPressed();
  Forms::ProcessMessages();
}

// "Beenden" of a countdown ends the driver's wait early; it is no cancel, so
// that the step and the remote-mode switch after it go on.
void TDLG_PROGBAR::fBtn_OkClick(System::TObject* sender) {
  // Only a countdown goes past this point; in a window that can be cancelled the button keeps its
  // base class behaviour.
  if (Cancellable()) {
    TProgressDLG::fBtn_OkClick(sender);
    return;
  }
  // The timer is stopped before the event, so no further tick follows the end of the countdown.
  // BeginCountdown has bound OnUserOk to OnProgBarFinish.
  fTimer->SetEnabled(false);
  if (OnUserOk) OnUserOk(this);
}

void TDLG_PROGBAR::FormClick(System::TObject*) { Forms::ProcessMessages(); }

// Serves two events: an ordinary bar reaching its maximum, and "Beenden" in a countdown. Ended is
// set only while a global driver exists.
void TDLG_PROGBAR::OnProgBarFinish(System::TObject*) {
  fProgressBar->SetPosition(0);
  if (GetGlobalDriver()) DriverCountdownFlags().Ended = true;
}

// Bound by BeginCountdown as the cancel event. Nothing has to follow here, as a countdown offers
// no cancel button.
void TDLG_PROGBAR::OnProgBarCancel(System::TObject*) {}

namespace {
TDLG_PROGBAR* g_progBar = nullptr;
const AWE::GAuto_FormCreator<TDLG_PROGBAR> g_progBarCreator(&g_progBar);
}  // namespace

}  // namespace VARD
