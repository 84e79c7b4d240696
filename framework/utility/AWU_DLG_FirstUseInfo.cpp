/*
 * Builds a modal form that shows the add-in's read-me text above a check box for not showing it
 * again. The constructor creates the controls and takes the caption from the add-in. Execute shows
 * the form unless the box is already checked; FormShow then pads the caption to push the version
 * to the right and loads the file. The state of the box is what the caller gets back.
 */
#include "AWU_DLG_FirstUseInfo.h"

#include "AWU_AddIn.h"
#include "AWU_DLG_ReadMe.h"
#include "AWU_SystemInfo.h"
#include "AWU_i18n.h"

namespace AWU {

VCL_DEFINE_CLASS(TDLG_FirstUseInfo, Forms::TForm)

TDLG_FirstUseInfo::TDLG_FirstUseInfo(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_FirstUseInfo");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(352);
  SetClientHeight(286);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  fPnl_Bottom = Controls::Make<Extctrls::TPanel>(this, this, u"fPnl_Bottom", 0, 245, 352, 41);
  fPnl_Bottom->SetAlign(Controls::alBottom);
  fPnl_Bottom->SetBevelOuter(Extctrls::bvNone);
  fCB_DontShowAgain =
      Controls::Make<Stdctrls::TCheckBox>(this, fPnl_Bottom, u"fCB_DontShowAgain", 0, 12, 250, 17);
  fPnl_Buttons = Controls::Make<Extctrls::TPanel>(this, fPnl_Bottom, u"fPnl_Buttons", 267, 0, 85, 41);
  fPnl_Buttons->SetAlign(Controls::alRight);
  fPnl_Buttons->SetBevelOuter(Extctrls::bvNone);
  fBtn_Ok = Controls::Make<Stdctrls::TButton>(this, fPnl_Buttons, u"fBtn_Ok", 10, 8, 75, 25);
  fBtn_Ok->SetDefault(true);
  // Enter and Esc both press this button, so either key closes the form with mrOk.
  fBtn_Ok->SetCancel(true);
  fBtn_Ok->SetModalResult(Controls::mrOk);
  fREd_Info = Controls::Make<Comctrls::TRichEdit>(this, this, u"fREd_Info", 0, 0, 352, 245);
  fREd_Info->SetAlign(Controls::alClient);
  fREd_Info->SetColor(Graphics::clWhite);
  fREd_Info->SetReadOnly(true);
  fREd_Info->SetScrollBars(Stdctrls::ssVertical);
  OnShow = [this](System::TObject* sender) { FormShow(sender); };

  if (AW::AAddIn* addIn = AW::AAddIn::Instance()) SetCaption(addIn->GetCaption());
  Ci18n texts;
  fBtn_Ok->SetCaption(texts.GetText(idsFirstUseOk));
  fCB_DontShowAgain->SetCaption(texts.GetText(idsFirstUseDontShowAgain));
  fCB_DontShowAgain->SetChecked(false);
}

TDLG_FirstUseInfo::~TDLG_FirstUseInfo() = default;

int TDLG_FirstUseInfo::CaptionMargin(int windowsVersion) {
  switch (windowsVersion) {
    case 50:
    case 51:
    case 52:
    case 60: return 35;
    case 61: return 50;
    default: return 105;
  }
}

void TDLG_FirstUseInfo::FormShow(System::TObject*) {
  AAddIn* addIn = AAddIn::Utility();
  const UnicodeString version =
      addIn ? UnicodeString(u"v") + addIn->GetFileVersion() : UnicodeString();
  const int margin = CaptionMargin(CSystemInfo().GetVersionNumber());
  Graphics::TCanvas canvas;
  canvas.Font().Assign(Font());
  UnicodeString padded = Caption();
  UnicodeString measured = padded;
  int width = canvas.TextWidth(measured);
  // Adds one space at a time until name, spaces, version and margin together fill the form's
  // width: with a width of 360 and a margin of 105 it stops once the text measures 255 or more.
  // The version enters the text only inside the loop, so a caption that is already wide enough
  // stays as it is, which also keeps a second showing from appending the version again.
  while (width + margin < Width()) {
    padded += u" ";
    measured = padded + version;
    width = canvas.TextWidth(measured);
  }
  SetCaption(measured);

  const UnicodeString readme = addIn ? addIn->GetReadmeFileName() : UnicodeString();
  // A file that exists but cannot be opened ends in the same substitute text as a missing one.
  if (!FileExists(readme) || !LoadRichText(*fREd_Info, readme))
    fREd_Info->SetText(u"\n\n\t\t\tMissing Infofile");
}

bool TDLG_FirstUseInfo::Execute() {
  if (!fCB_DontShowAgain->Checked()) ShowModal();
  return fCB_DontShowAgain->Checked();
}

namespace {
// Queues the form class for the host at library start-up.
TDLG_FirstUseInfo* g_firstUseInfo = nullptr;
const AWE::GAuto_FormCreator<TDLG_FirstUseInfo> g_firstUseInfoCreator(&g_firstUseInfo);
}  // namespace

}  // namespace AWU
