#include "VARD_DLG_PRCD_Test.h"

#include "AWE_FormCreator.h"
#include "Clock.h"
#include "VARD_DLG_MeasureShared.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_PRCD_TEST, Forms::TForm)

TDLG_PRCD_TEST::TDLG_PRCD_TEST(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_PRCD_TEST");
  SetCaption(u"PRCD-Auslösezeit");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(325);
  SetClientHeight(127);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);
  OnClose = [this](System::TObject* s, Forms::TCloseAction& a) { FormClose(s, a); };

  RichEdit1 = Controls::Make<Comctrls::TRichEdit>(this, this, u"RichEdit1", 0, 0, 325, 92);
  RichEdit1->SetAlign(Controls::alTop);
  RichEdit1->SetReadOnly(true);
  RichEdit1->Font().SetSize(12);
  RichEdit1->Font().SetStyle(Graphics::fsBold);
  RichEdit1->Font().SetColor(Graphics::clRed);
  RichEdit1->Lines().Add(u"PRCD anschließen und einschalten.");
  RichEdit1->Lines().Add(u"Die Prüfsonde (P1) mit Phase in der ");
  RichEdit1->Lines().Add(u"PRCD-Buchse verbinden.");

  Panel1 = Controls::Make<Extctrls::TPanel>(this, this, u"Panel1", 0, 94, 325, 33);
  Panel1->SetAlign(Controls::alBottom);
  fB_Cancel = Controls::Make<Stdctrls::TButton>(this, Panel1, u"fB_Cancel", 120, 3, 87, 25);
  fB_Cancel->SetCaption(u"Abbrechen");
  fB_Cancel->SetCancel(true);
  fB_Cancel->SetModalResult(Controls::mrCancel);
  fB_Cancel->OnClick = [this](System::TObject* s) { fB_CancelClick(s); };

  // Switched on by Execute: the prompt polls only while it is shown.
  Timer = new Extctrls::TTimer(this);
  Timer->SetName(u"Timer");
  Timer->SetEnabled(false);
  Timer->SetOnTimer([this](System::TObject* s) { TimerTimer(s); });
}

TDLG_PRCD_TEST::~TDLG_PRCD_TEST() = default;

bool TDLG_PRCD_TEST::Execute(IMeasureDriver* driver, E_Measure kind, AW::CResultValue& value,
                             const AnsiString& instanceId, AW::CFuncElecSafety record) {
  value_ = value;
  driver_ = driver;
  kind_ = kind;
  record_ = record;
  instanceId_ = instanceId;
  Timer->SetEnabled(true);
  const bool ok = ShowModal() == Controls::mrOk;
  Timer->SetEnabled(false);
  if (ok) value = value_;
  return ok;
}

// A failed read is not swallowed: a lost line, replies that cannot be read or
// reads that keep failing for too long close the prompt, so that it (and the
// live socket) does not stay up until the user cancels.
void TDLG_PRCD_TEST::TimerTimer(System::TObject*) {
  Graphics::TFont& font = RichEdit1->Font();
  font.SetColor(font.Color() == Graphics::clRed ? kBlinkColour : Graphics::clRed);
  if (!driver_) return;
  // The driver's one wait decides whether the prompt may ask on: the user's
  // pending cancel, a line that must be left alone or is gone close it.
  EWaitEnd end = EWaitEnd::Elapsed;
  try {
    end = driver_->Wait(0);
  } catch (const std::exception&) {
    end = EWaitEnd::LineGone;
  }
  if (end != EWaitEnd::Elapsed) {
    Timer->SetEnabled(false);
    gaveUp_ = end != EWaitEnd::Cancelled;
    lineLost_ = end == EWaitEnd::LineGone;
    if (gaveUp_ && !lineLost_) failure_ = driver_->ReadingFailure();
    SetModalResult(Controls::mrCancel);
    return;
  }
  bool found = false, failed = false;
  UnicodeString failure;
  AW::CResultValue read;
  try {
    read = driver_->GetLiveValues(kind_, instanceId_, record_, found);
    if (!found) failure = driver_->ReadingFailure();
    failed = !failure.IsEmpty();
  } catch (const std::exception& e) {
    failed = true;
    failure = measure_dialog::ExceptionText(e);
  }
  // The user's Cancel while it read: what it read is not taken.
  if (ModalResult() == Controls::mrCancel) return;
  if (found) {
    Timer->SetEnabled(false);
    value_ = read;
    SetModalResult(Controls::mrOk);
    return;
  }
  // A read without a trip time yet is the normal wait for the user.
  failing_ = failing_ && failed;
  if (!failed) return;
  const std::uint32_t now = Platform::Clock().TickCount();
  if (!failing_) {
    failing_ = true;
    failingSince_ = now;
  }
  bool lost = true, endNow = false;
  try {
    lost = !driver_->IsLinkOk();
    endNow = driver_->MustEndNow();
  } catch (const std::exception&) {
  }
  // A tester whose replies cannot be read is not asked on while the socket is live.
  if (!lost && !endNow && now - failingSince_ < measure_dialog::kFailingReadingsMs) return;
  Timer->SetEnabled(false);
  gaveUp_ = true;
  lineLost_ = lost;
  failure_ = failure;
  SetModalResult(Controls::mrCancel);
}

// The user's Cancel (the window's close presses it too) asks for the
// measurement's end at the press: the ending's clock begins now, also while
// a reading is in flight, which gets only what the clock leaves it.
void TDLG_PRCD_TEST::fB_CancelClick(System::TObject*) {
  Timer->SetEnabled(false);
  if (driver_) driver_->UserStop();
}

void TDLG_PRCD_TEST::FormClose(System::TObject*, Forms::TCloseAction&) { Timer->SetEnabled(false); }

namespace {
TDLG_PRCD_TEST* g_prcd = nullptr;
const AWE::GAuto_FormCreator<TDLG_PRCD_TEST> g_prcdCreator(&g_prcd);
}  // namespace

}  // namespace VARD
