/*
 * Shows a notice with a single OK button and hands nothing back to the caller. The fixed texts are
 * loaded once in the constructor, while Execute chooses the explanation for its step before each
 * showing and keeps the blink timer running only until ShowModal returns.
 */
#include "VARD_DLG_SC_Test.h"

#include "AWE_FormCreator.h"
#include "VARD_WarningBlink.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_SC_Test, Forms::TForm)

namespace {
// Identifiers passed to GetIDSText; the first two are looked up at construction, the check texts
// when Execute needs them.
constexpr int txtHeadline = 365;
constexpr int txtWarning = 366;
constexpr int txtFirstCheck = 382;
constexpr int txtSecondCheck = 383;
}  // namespace

TDLG_SC_Test::TDLG_SC_Test(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_SC_Test");
  SetCaption(u"Kurzschlusstest");
  SetBorderStyle(Forms::bsDialog);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(353);
  SetClientHeight(241);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);  // 11 px

  Img_MsgIcon = Controls::Make<Extctrls::TImage>(this, this, u"Img_MsgIcon", 16, 16, 32, 32);
  Img_MsgIcon->SetPicture(u"WARNING");

  Lbl_MsgHeadline = Controls::Make<Stdctrls::TLabel>(this, this, u"Lbl_MsgHeadline", 64, 8, 103, 23);
  StyleWarningText(*Lbl_MsgHeadline, Graphics::fsUnderline);
  Lbl_MsgHeadline->SetCaption(GetIDSText(txtHeadline));

  Lbl_WarningMsg = Controls::Make<Stdctrls::TLabel>(this, this, u"Lbl_WarningMsg", 64, 40, 280, 81);
  Lbl_WarningMsg->SetWordWrap(true);
  StyleWarningText(*Lbl_WarningMsg);
  Lbl_WarningMsg->SetCaption(GetIDSText(txtWarning));

  Lbl_MsgExplanation = Controls::Make<Stdctrls::TLabel>(this, this, u"Lbl_MsgExplanation", 64, 136, 273, 57);
  Lbl_MsgExplanation->SetWordWrap(true);
  Lbl_MsgExplanation->SetCaption(UnicodeString());

  Button1 = Controls::Make<Stdctrls::TButton>(this, this, u"Button1", 136, 208, 75, 25);
  Button1->SetCaption(u"OK");
  Button1->SetModalResult(Controls::mrOk);

  Timer1 = MakeBlinkTimer(*this, [this](System::TObject* s) { Timer1Timer(s); });
}

TDLG_SC_Test::~TDLG_SC_Test() = default;

void TDLG_SC_Test::Execute(int step) {
  // The form can be shown more than once, so the old explanation goes first: Execute(1) followed
  // by Execute(3) shows an empty label, not the text of check 1.
  Lbl_MsgExplanation->SetCaption(UnicodeString());
  if (step == 1) Lbl_MsgExplanation->SetCaption(GetIDSText(txtFirstCheck));
  if (step == 2) Lbl_MsgExplanation->SetCaption(GetIDSText(txtSecondCheck));
  Timer1->SetEnabled(true);
  ShowModal();
  Timer1->SetEnabled(false);
}

// kDarkRed is 0x230599 in the VCL's blue-green-red order: red 0x99, green 0x05, blue 0x23.
void TDLG_SC_Test::Timer1Timer(System::TObject*) { ToggleWarningColour(*Lbl_WarningMsg, kDarkRed); }

namespace {
TDLG_SC_Test* g_scTest = nullptr;
const AWE::GAuto_FormCreator<TDLG_SC_Test> g_scTestCreator(&g_scTest);
}  // namespace

}  // namespace VARD
