/*
 * Builds a fixed-size message dialog entirely in code and, on top of it, the result box of
 * ShowResultMessage. Message text goes in through AddLine, which keeps the rich edit's lines and
 * lineColours_ in step, and ClearMessage empties both together. ShowResultMessage works on a
 * dialog of its own: it hides the controls a result does not need, clears and fills the message,
 * and then blocks in ShowUnlessSuppressed until the user closes the box.
 */
#include "VARD_MsgTest.h"

#include "AWE_FormCreator.h"
#include "BTL_Tools.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_MsgTest, Forms::TForm)

namespace {
constexpr int txtDontShowAgain = 430;
constexpr Controls::TCursor crHandPoint = -21;
}  // namespace

TDLG_MsgTest::TDLG_MsgTest(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_MsgTest");
  SetCaption(u"VARDOLIN R8");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetColor(Graphics::clWindow);
  SetClientWidth(468);
  SetClientHeight(150);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  fb_OK = Controls::Make<Stdctrls::TButton>(this, this, u"fb_OK", 388, 118, 75, 25);
  fb_OK->SetCaption(u"OK");
  fb_OK->SetModalResult(Controls::mrOk);
  fb_OK->SetDefault(true);
  fL_HttpProducer = Controls::Make<Stdctrls::TLabel>(this, this, u"fL_HttpProducer", 8, 112, 200, 13);
  fL_HttpProducer->SetCaption(u"www.vardolin.de");
  fL_HttpProducer->SetCursor(crHandPoint);
  fL_HttpProducer->Font().SetColor(Graphics::clBlue);
  fL_HttpProducer->OnClick = [this](System::TObject* s) { InfoClick(s); };
  fLbl_Support = Controls::Make<Stdctrls::TLabel>(this, this, u"fLbl_Support", 8, 96, 370, 13);
  fLbl_Support->SetCaption(
      u"Für nähere Informationen wenden Sie sich bitte an unseren Support:");
  fCB_DontShowAgain =
      Controls::Make<Stdctrls::TCheckBox>(this, this, u"fCB_DontShowAgain", 8, 126, 300, 17);
  fRichEdit = Controls::Make<Comctrls::TRichEdit>(this, this, u"fRichEdit", 5, 5, 458, 89);
  fRichEdit->Font().SetName(u"Tahoma");
  fRichEdit->SetReadOnly(true);
  SetActiveControl(fb_OK);

  fCB_DontShowAgain->SetCaption(GetIDSText(txtDontShowAgain));
  fCB_DontShowAgain->SetChecked(false);
}

TDLG_MsgTest::~TDLG_MsgTest() = default;

// Text and colour are appended together, so entry i of lineColours_ belongs to line i for texts
// without line breaks. Writing to the rich edit directly would shift that pairing for the lines
// after it.
void TDLG_MsgTest::AddLine(const UnicodeString& text, Graphics::TColor colour) {
  fRichEdit->Lines().Add(text);
  lineColours_.push_back(colour);
  Repaint();
}

void TDLG_MsgTest::ClearMessage() {
  fRichEdit->Lines().Clear();
  lineColours_.clear();
}

// The box is read before the dialog opens, so ticking it takes effect at the next call on the same
// object.
void TDLG_MsgTest::ShowUnlessSuppressed() {
  if (!fCB_DontShowAgain->Checked()) ShowModal();
}

void TDLG_MsgTest::InfoClick(System::TObject*) { BTL::OpenURL(fL_HttpProducer->Caption()); }

void ShowResultMessage(bool success, const UnicodeString& message) {
  BTL::GAuto_FormPtr<TDLG_MsgTest> dialog;
  // The hidden check box keeps the unchecked state set in the constructor, so ShowUnlessSuppressed
  // does open this dialog.
  dialog->fCB_DontShowAgain->SetVisible(false);
  dialog->fL_HttpProducer->SetVisible(false);
  dialog->fLbl_Support->SetVisible(false);
  dialog->ClearMessage();
  if (success) {
    dialog->AddLine(u"Information:", Graphics::clBlack);
  } else {
    dialog->AddLine(u"Warnung:", Graphics::clRed);
  }
  dialog->AddLine(UnicodeString(), Graphics::clBlack);
  dialog->AddLine(UnicodeString(), Graphics::clBlack);
  // The parentheses are needed: + binds tighter than ?:, so without them only the failure text
  // would get the message.
  dialog->AddLine((success ? u"\t\t" : u"\t\t\t") + message, Graphics::clBlack);
  dialog->ShowUnlessSuppressed();
}

namespace {
TDLG_MsgTest* g_msgTest = nullptr;
const AWE::GAuto_FormCreator<TDLG_MsgTest> g_msgTestCreator(&g_msgTest);
}  // namespace

}  // namespace VARD
