/*
 * Shows a running measurement in a form with a progress bar, a large result text and a Cancel
 * button. SetFunction comes first and resets the cancelled flag, StartBar then sets the range and
 * the text pattern, and SetBarPosition or SetResult is called repeatedly while time passes. The
 * form does not stop anything itself: a click only sets a flag, which the caller has to poll
 * through Cancelled.
 */
#include "AWU_DLG_Measure.h"

#include "AWU_Display.h"
#include "BTL_SafeFormat.h"

VCL_DEFINE_CLASS(TAWU_DLG_Measure, Forms::TForm)

namespace {
Extctrls::TPanel* MakePanel(TAWU_DLG_Measure* form, const char16_t* name, int top, int height,
                            Controls::TAlign align) {
  auto* p = Controls::Make<Extctrls::TPanel>(form, form, name, 0, top, 513, height);
  p->SetBevelOuter(Extctrls::bvNone);
  p->SetAlign(align);
  return p;
}
}  // namespace

TAWU_DLG_Measure::TAWU_DLG_Measure(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"AWU_DLG_Measure");
  SetBorderStyle(Forms::bsDialog);
  SetPosition(Forms::poScreenCenter);
  SetCaption(u"Messen");
  SetClientWidth(513);
  SetClientHeight(128);
  Font().SetName(u"Tahoma");

  fP_ProgressBar = MakePanel(this, u"fP_ProgressBar", 0, 41, Controls::alTop);
  fProgressBar =
      Controls::Make<Comctrls::TProgressBar>(this, fP_ProgressBar, u"fProgressBar", 8, 4, 498, 16);
  fProgressBar->SetAnchors(Controls::akLeft | Controls::akTop | Controls::akRight);
  fL_ProgressBar = Controls::Make<TCTL_Label>(this, fP_ProgressBar, u"fL_ProgressBar", 8, 24, 498, 13);
  fL_ProgressBar->SetCaption(u"...");

  // The panels stack without a gap: 41 at the top, 46 in the middle and 41 here make up the client
  // height of 128.
  fP_1 = MakePanel(this, u"fP_1", 87, 41, Controls::alBottom);
  fBtn_Cancel = Controls::Make<Stdctrls::TButton>(this, fP_1, u"fBtn_Cancel", 219, 8, 75, 25);
  fBtn_Cancel->SetCaption(u"Abbrechen");
  fBtn_Cancel->SetCancel(true);
  fBtn_Cancel->SetModalResult(Controls::mrCancel);
  // A modal result closes only a form shown with ShowModal. The handler is what makes a click
  // count when the form is opened with Show, as CDisplay does.
  fBtn_Cancel->OnClick = [this](System::TObject* s) { fBtn_CancelClick(s); };

  fP_Result = MakePanel(this, u"fP_Result", 41, 46, Controls::alClient);
  fL_Result = Controls::Make<TCTL_Label>(this, fP_Result, u"fL_Result", 0, 0, 513, 46);
  fL_Result->SetAlign(Controls::alClient);
  fL_Result->SetAlignment(Controls::taCenter);
  fL_Result->Font().SetSize(24);  // a character cell 32 pixels high
  fL_Result->SetTextHasAttributes(true);
  fL_Result->SetCaption(u"\\W");

  extension_ = std::make_unique<BTL::CFormExtension>(this);
}

TAWU_DLG_Measure::~TAWU_DLG_Measure() = default;

void TAWU_DLG_Measure::fBtn_CancelClick(System::TObject*) { cancelled_ = true; }

void TAWU_DLG_Measure::SetFunction(const AWU::CDisplayRecord* record) {
  record_ = record;
  cancelled_ = false;
  // A null record still replaces the old one and clears the flag, but the texts of the previous
  // function stay on the form.
  if (!record) return;
  SetCaption(record->LanguageText());
  fL_Result->SetCaption(record->Name());
}

void TAWU_DLG_Measure::StartBar(int durationMs, const UnicodeString& pattern) {
  fProgressBar->SetMax(durationMs);
  fProgressBar->SetPosition(0);
  pattern_ = pattern;
}

void TAWU_DLG_Measure::SetBarPosition(int elapsedMs) {
  fProgressBar->SetPosition(elapsedMs);
  // The total is read back from the bar, so StartBar must have run before. With a maximum of 5000
  // and 1200 ms elapsed, 3800 ms are left and the text shows 4 seconds.
  const int seconds = AWU::RemainingSeconds(fProgressBar->Max(), elapsedMs);
  fL_ProgressBar->SetCaption(BTL::SafeFormat(pattern_, {seconds}));
  // Lets the form repaint and a click on Cancel arrive while the caller is busy measuring. Event
  // handlers can therefore run inside this call, and Cancelled may have changed when it returns.
  Forms::ProcessMessages();
}

void TAWU_DLG_Measure::SetResult(const UnicodeString& result, int elapsedMs) {
  const UnicodeString name = record_ ? record_->Name() : UnicodeString();
  const UnicodeString unit = record_ ? record_->Unit : UnicodeString();
  fL_Result->SetCaption(name + u":   " + result + u" " + unit);
  SetBarPosition(elapsedMs);
}
