/*
 * Builds a progress form from stacked panels and turns clicks into flags that the running
 * operation polls. Setup picks the panels and Start shows the form; SetPosition and StepBy then go
 * through UpdateProgress, which processes waiting messages and checks for a cancel. cancelled_
 * holds the cancel, cancelReported_ whether a check has thrown it, and the two together decide
 * what the next Setup or Start drops. AnimateTo repeats StepBy from fTimer until the target is
 * reached.
 */
#include "U_BTL_ProgressDLG.h"

#include "BTL_AFC_AAuto_FormCreator.h"

VCL_DEFINE_CLASS(TProgressDLG, Forms::TForm)

namespace {
Extctrls::TPanel* MakePanel(TProgressDLG* form, Controls::TWinControl* parent,
                            const char16_t* name, int top, int width, int height,
                            Controls::TAlign align) {
  auto* p = Controls::Make<Extctrls::TPanel>(form, parent, name, 0, top, width, height);
  p->SetBevelOuter(Extctrls::bvNone);
  p->SetAlign(align);
  return p;
}

// Takes form->fPanel5 as the parent, so that panel must exist before the first call.
Stdctrls::TButton* MakeButton(TProgressDLG* form, const char16_t* name, int left,
                              const char16_t* caption, Controls::TModalResult result) {
  auto* b = Controls::Make<Stdctrls::TButton>(form, form->fPanel5, name, left, 11, 75, 25);
  b->SetCaption(caption);
  b->SetModalResult(result);
  return b;
}
}  // namespace

TProgressDLG::TProgressDLG(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"ProgressDLG");
  SetBorderStyle(Forms::bsDialog);
  SetCaption(u"Progress");
  SetClientWidth(394);
  SetClientHeight(162);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  fPanel1 = MakePanel(this, this, u"fPanel1", 0, 394, 28, Controls::alTop);
  fProgressBar = Controls::Make<Comctrls::TProgressBar>(this, fPanel1, u"fProgressBar", 8, 7, 378, 16);
  fProgressBar->SetAnchors(Controls::akLeft | Controls::akTop | Controls::akRight);

  fPanel2 = MakePanel(this, this, u"fPanel2", 28, 394, 18, Controls::alTop);
  // The two lines run as far as the bar, also when the form's width changes.
  fLabel1 = Controls::Make<TCTL_Label>(this, fPanel2, u"fLabel1", 8, 1, 378, 13);
  fPanel3 = MakePanel(this, this, u"fPanel3", 46, 394, 18, Controls::alTop);
  fLabel2 = Controls::Make<TCTL_Label>(this, fPanel3, u"fLabel2", 8, 1, 378, 13);
  for (TCTL_Label* label : {fLabel1, fLabel2}) {
    label->SetTextHasAttributes(true);
    label->SetAnchors(Controls::akLeft | Controls::akTop | Controls::akRight);
  }

  fPanel4 = MakePanel(this, this, u"fPanel4", 64, 394, 48, Controls::alTop);
  Panel1 = MakePanel(this, fPanel4, u"Panel1", 0, 8, 48, Controls::alLeft);
  Panel2 = MakePanel(this, fPanel4, u"Panel2", 0, 8, 48, Controls::alRight);
  // 394 less its width of 8 puts the strip at the right edge; with Panel1 it leaves the memo a
  // margin on both sides.
  Panel2->SetLeft(386);
  fMemo = Controls::Make<Stdctrls::TMemo>(this, fPanel4, u"fMemo", 8, 0, 378, 48);
  fMemo->SetAlign(Controls::alClient);
  fMemo->SetReadOnly(true);
  fMemo->SetBordered(false);
  fMemo->SetTabStop(false);

  fPanel5 = MakePanel(this, this, u"fPanel5", 119, 394, 43, Controls::alBottom);
  Bevel1 = Controls::Make<Extctrls::TBevel>(this, fPanel5, u"Bevel1", 0, 0, 394, 9);
  Bevel1->SetShape(Extctrls::bsTopLine);
  Bevel1->SetAlign(Controls::alTop);
  fBtn_Cancel = MakeButton(this, u"fBtn_Cancel", 259, u"Abbrechen", Controls::mrCancel);
  fBtn_Cancel->SetCancel(true);
  fBtn_Ok = MakeButton(this, u"fBtn_Ok", 48, u"Beenden", Controls::mrOk);
  fBtn_Ok->SetVisible(false);

  F_i18n = new TCTL_i18n(this);
  F_i18n->SetName(u"F_i18n");
  fTimer = new Extctrls::TTimer(this);
  fTimer->SetName(u"fTimer");
  fTimer->SetEnabled(false);
  fTimer->SetOnTimer([this](System::TObject* s) { fTimerTimer(s); });

  OnShow = [this](System::TObject* s) { FormShow(s); };
  OnHide = [this](System::TObject* s) { FormHide(s); };
  OnClose = [this](System::TObject* s, Forms::TCloseAction& a) { FormClose(s, a); };
  fBtn_Cancel->OnClick = [this](System::TObject* s) { fBtn_CancelClick(s); };
  fBtn_Ok->OnClick = [this](System::TObject* s) { fBtn_OkClick(s); };

  // Comes after the controls are built, because SetPanelVisible calls ArrangeButtons, which reads
  // fPanel5 and both buttons. The client height falls from 162 to 114.
  SetPanelVisible(fPanel4, false);
  fMemo->SetColor(Graphics::clBtnFace);
}

TProgressDLG::~TProgressDLG() {
  // Freed while shown (an operation ended by an exception): hidden first, so
  // that the shown-counter does not keep the hourglass off for good.
  if (Visible()) Hide();
}

// The early return keeps the form's height in step with its panels: a repeated call with the same
// value must not add or subtract the height twice.
void TProgressDLG::SetPanelVisible(Extctrls::TPanel* panel, bool visible) {
  if (panel->Visible() == visible) return;
  panel->SetVisible(visible);
  SetClientHeight(ClientHeight() + (visible ? panel->Height() : -panel->Height()));
  ArrangeButtons();
}

// Two buttons are centred at a quarter and three quarters of the row, a single one in the middle.
// For a row 394 wide, c is 197 and q is 98, so buttons 75 wide get the left edges 98 - 37 = 61 and
// 294 - 37 = 257.
void TProgressDLG::ArrangeButtons() {
  const int c = fPanel5->Width() / 2;
  auto centre = [](Stdctrls::TButton* b, int at) { b->SetLeft(at - b->Width() / 2); };
  if (fBtn_Ok->Visible() && fBtn_Cancel->Visible()) {
    const int q = c / 2;
    centre(fBtn_Ok, q);
    centre(fBtn_Cancel, 3 * q);
  } else if (fBtn_Ok->Visible()) {
    centre(fBtn_Ok, c);
  } else if (fBtn_Cancel->Visible()) {
    centre(fBtn_Cancel, c);
  }
}

void TProgressDLG::Setup(int max, bool cancellable, bool showCancel, const UnicodeString& caption,
                         const UnicodeString& label1, const UnicodeString& label2,
                         const Classes::TStrings* memoLines, int width) {
  fProgressBar->SetPosition(0);
  fProgressBar->SetMax(max);
  EndReportedCancel();
  if (!cancellable) ForgetCancel();
  cancellable_ = cancellable;
  SetCaption(caption);
  fLabel1->SetCaption(label1);
  fLabel2->SetCaption(label2);
  fMemo->Lines().Clear();
  if (memoLines) fMemo->Lines().Assign(*memoLines);

  SetPanelVisible(fPanel1, max != 0);
  SetPanelVisible(fPanel2, !label1.IsEmpty());
  SetPanelVisible(fPanel3, !label2.IsEmpty());
  SetPanelVisible(fPanel4, memoLines != nullptr);
  ShowCancelButton(showCancel);
  if (width != 0) SetWidth(width);

  fPanel1->SetTop(0);
  int top = fPanel1->Visible() ? fPanel1->Height() : 0;
  // Hidden panels take no space: with the bar and the first line only, fPanel2 goes to 28 and
  // fPanel5 to 28 + 18 = 46.
  for (Extctrls::TPanel* p : {fPanel2, fPanel3, fPanel4, fPanel5}) {
    if (!p->Visible()) continue;
    p->SetTop(top);
    top += p->Height();
  }
  Centre();
}

void TProgressDLG::Start(int max) {
  EndReportedCancel();
  fProgressBar->SetPosition(0);
  if (max != 0) {
    fProgressBar->SetMax(max);
    SetPanelVisible(fPanel1, true);
  }
  Show();
  ArrangeButtons();
  Forms::ProcessMessages();
}

// Moves the bar directly instead of through SetPosition, so that the end neither throws a pending
// cancel nor calls OnMaxPosition.
void TProgressDLG::Finish() {
  fProgressBar->SetPosition(fProgressBar->Max());
  Forms::ProcessMessages();
  Hide();
}

void TProgressDLG::SetPosition(int n) {
  fProgressBar->SetPosition(n);
  UpdateProgress();
}

void TProgressDLG::StepBy(int n) {
  fProgressBar->SetPosition(fProgressBar->Position() + n);
  UpdateProgress();
}

// Messages come first, so that a click on Cancel still waiting in the queue is seen by the check
// right after. A thrown cancel skips OnMaxPosition, which otherwise fires again on each update
// made while the bar is at its maximum.
void TProgressDLG::UpdateProgress() {
  Forms::ProcessMessages();
  CheckUserCancel();
  if (OnMaxPosition && fProgressBar->Position() >= fProgressBar->Max()) OnMaxPosition(this);
}

// The guard also keeps the divisor duration / interval at 1 or more. From 0 to 25 in 1000 ms with
// ticks of 100 ms the step is 25 / 10 = 2; the thirteenth tick reaches 26 and fTimerTimer sets the
// bar back to 25.
void TProgressDLG::AnimateTo(int target, int duration, int interval) {
  const int position = fProgressBar->Position();
  if (duration == 0 || position >= target || interval <= 0 || interval > duration) {
    SetPosition(target);
    return;
  }
  fTimer->SetEnabled(false);
  fTimer->SetInterval(static_cast<unsigned>(interval));
  animationTarget_ = target;
  // At least one per tick, so that a short distance still reaches its target.
  animationStep_ = std::max(1, (target - position) / (duration / interval));
  fTimer->SetEnabled(true);
}

void TProgressDLG::fTimerTimer(System::TObject*) {
  if (OnTimer) OnTimer(this);
  const int before = fProgressBar->Position();
  if (before >= animationTarget_) return;
  // Off during the step, because StepBy processes messages and a further tick could enter this
  // handler again. If the step throws a cancel, the timer stays off.
  fTimer->SetEnabled(false);
  StepBy(animationStep_);
  if (fProgressBar->Position() > animationTarget_) fProgressBar->SetPosition(animationTarget_);
  // Runs on while below the target and moving (a bar whose maximum lies
  // below the target stops there).
  const int after = fProgressBar->Position();
  if (after < animationTarget_ && after != before) fTimer->SetEnabled(true);
}

// Throws again on each call until the cancel is forgotten; CheckPendingCancel instead throws once
// and ignores cancellable_.
void TProgressDLG::CheckUserCancel() {
  if (!cancellable_ || !cancelled_) return;
  cancelReported_ = true;
  throw epUserCancel;
}

void TProgressDLG::ForgetCancel() {
  cancelled_ = false;
  cancelReported_ = false;
}

// Clearing cancelReported_ makes this a new cancel: otherwise the next Start would drop it as
// already reported and CheckPendingCancel would pass it over.
void TProgressDLG::MarkCancelled() {
  cancelled_ = true;
  cancelReported_ = false;
}

void TProgressDLG::CheckPendingCancel() {
  if (!cancelled_ || cancelReported_) return;
  cancelReported_ = true;
  throw epUserCancel;
}

void TProgressDLG::EndReportedCancel() {
  if (cancelReported_) ForgetCancel();
}

void TProgressDLG::ShowOkButton(bool visible) {
  fBtn_Ok->SetVisible(visible);
  SetPanelVisible(fPanel5, fBtn_Ok->Visible() || fBtn_Cancel->Visible());
  // Needed although SetPanelVisible arranges too: that call returns early when the row's
  // visibility does not change.
  ArrangeButtons();
}

void TProgressDLG::ShowCancelButton(bool visible) {
  fBtn_Cancel->SetVisible(visible);
  SetPanelVisible(fPanel5, fBtn_Ok->Visible() || fBtn_Cancel->Visible());
  ArrangeButtons();
}

// An unchanged text returns before any messages are processed. A cancel clicked during the
// processing is noted here and thrown by the next check.
void TProgressDLG::SetLabel1Text(const UnicodeString& text) {
  if (fLabel1->Caption() == text) return;
  fLabel1->SetCaption(text);
  Forms::ProcessMessages();
}

void TProgressDLG::SetLabel2Text(const UnicodeString& text) {
  if (fLabel2->Caption() == text) return;
  fLabel2->SetCaption(text);
  Forms::ProcessMessages();
}

void TProgressDLG::FormShow(System::TObject*) { BTL::ProgressShown(); }

void TProgressDLG::FormHide(System::TObject*) { BTL::ProgressHidden(); }

// Closing the window counts as a cancel; an action that keeps it open, such as caNone, changes
// nothing.
void TProgressDLG::FormClose(System::TObject*, Forms::TCloseAction& action) {
  if (action != Forms::caHide && action != Forms::caFree) return;
  cancelled_ = true;
  fTimer->SetEnabled(false);
}

// Only notes the cancel; the exception comes from the next check and not from this handler.
void TProgressDLG::fBtn_CancelClick(System::TObject*) {
  cancelled_ = true;
  fTimer->SetEnabled(false);
  if (OnUserCancel) OnUserCancel(this);
}

// Sets the same flag as Cancel, so in a cancellable dialog the next check throws after this button
// too; the two differ in the event they raise.
void TProgressDLG::fBtn_OkClick(System::TObject*) {
  cancelled_ = true;
  fTimer->SetEnabled(false);
  if (OnUserOk) OnUserOk(this);
}

namespace {
// Two creators of the unit; nothing creates the dialog through them, they
// register the class.
TProgressDLG* g_progressDlg = nullptr;
TProgressDLG* g_progressDlg2 = nullptr;
const BTL::GAuto_FormCreator<TProgressDLG> g_progressCreator(&g_progressDlg);
const BTL::GAuto_FormCreator<TProgressDLG> g_progressCreator2(&g_progressDlg2);
}  // namespace
