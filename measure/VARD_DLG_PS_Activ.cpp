/*
 * Builds a two-button warning and turns the user's choice into a bool. The constructor creates the
 * labels, buttons and blink timer once; Execute then runs the timer only while ShowModal is up,
 * and each tick reaches Timer1Timer, which recolours the message but not the headline.
 */
#include "VARD_DLG_PS_Activ.h"

#include "AWE_FormCreator.h"
#include "VARD_ProgressDLG.h"
#include "VARD_WarningBlink.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_PS_Activ, Forms::TForm)

TDLG_PS_Activ::TDLG_PS_Activ(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_PS_Activ");
  SetCaption(u"Hinweis");
  SetBorderStyle(Forms::bsDialog);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(353);
  SetClientHeight(159);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  Lbl_MsgHeadline = Controls::Make<Stdctrls::TLabel>(this, this, u"Lbl_MsgHeadline", 120, 2, 103, 23);
  StyleWarningText(*Lbl_MsgHeadline, Graphics::fsUnderline);
  Lbl_MsgHeadline->SetCaption(u"ACHTUNG");

  Lbl_WarningMsg = Controls::Make<Stdctrls::TLabel>(this, this, u"Lbl_WarningMsg", 8, 40, 336, 65);
  Lbl_WarningMsg->SetWordWrap(true);
  StyleWarningText(*Lbl_WarningMsg);
  Lbl_WarningMsg->SetCaption(GetIDSText(txtSocketMainsWarning));

  fB_OK = Controls::Make<Stdctrls::TButton>(this, this, u"fB_OK", 64, 120, 75, 25);
  fB_OK->SetCaption(u"Weiter");
  fB_OK->SetDefault(true);
  // ShowModal returns once a button sets the form's modal result, so neither button needs a click
  // handler.
  fB_OK->SetModalResult(Controls::mrOk);
  fB_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"fB_Cancel", 208, 120, 75, 25);
  fB_Cancel->SetCaption(u"Abbrechen");
  fB_Cancel->SetCancel(true);
  fB_Cancel->SetModalResult(Controls::mrCancel);

  Timer1 = MakeBlinkTimer(*this, [this](System::TObject* s) { Timer1Timer(s); });
}

TDLG_PS_Activ::~TDLG_PS_Activ() = default;

bool TDLG_PS_Activ::Execute() {
  Timer1->SetEnabled(true);
  // Only Weiter gives mrOk; Escape, Abbrechen and closing the window all come back as mrCancel,
  // hence false.
  const bool ok = ShowModal() == Controls::mrOk;
  Timer1->SetEnabled(false);
  return ok;
}

void TDLG_PS_Activ::Timer1Timer(System::TObject*) { ToggleWarningColour(*Lbl_WarningMsg, kDarkRed); }

namespace {
TDLG_PS_Activ* g_psActiv = nullptr;
// Takes the address of g_psActiv, which is still null when this object is constructed.
const AWE::GAuto_FormCreator<TDLG_PS_Activ> g_psActivCreator(&g_psActiv);
}  // namespace

}  // namespace VARD
