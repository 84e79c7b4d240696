/*
 * Implements two visible ways to follow a measurement, one on the measuring dialog and one on the
 * progress dialog, and hands out one shared instance of each display. A caller sets the function,
 * starts a countdown or measuring phase with its duration, reports elapsed times and results, and
 * polls IsCancelled. The dialogs are created by the first operation that needs them. CDisplay
 * passes calls straight on, while CAddInDisplay decides itself when its dialog becomes visible.
 */
#include "AWU_Display.h"

#include "AWU_DLG_Measure.h"
#include "AWU_i18n.h"
#include "U_BTL_ProgressDLG.h"

namespace AWU {

namespace {
// The progress display stays hidden for functions this short and for the
// first moments of longer ones.
constexpr int kShortFunctionMs = 2000;
constexpr int kFirstMomentMs = 400;
constexpr int kProgressWidth = 500;

// Returns the text with its placeholder unfilled, because the measuring dialog inserts the seconds
// anew at each update. FormatSeconds fills it at once for the progress dialog.
UnicodeString Pattern(EIDS id) {
  Ci18n texts;
  return texts.GetText(id);
}

UnicodeString FormatSeconds(EIDS id, int seconds) {
  Ci18n texts;
  return BTL::FormatTextV(texts, id, {seconds});
}
}  // namespace

int RemainingSeconds(int totalMs, int elapsedMs) {
  // Subtracts in 64 bits so that extreme arguments cannot overflow. With 3800 ms left the result
  // is 4; exactly 2000 ms left gives 3, since one is added to whole seconds too.
  const std::int64_t left = static_cast<std::int64_t>(totalMs) - elapsedMs;
  if (left <= 0) return 0;
  if (left <= 1000) return 1;
  return static_cast<int>(left / 1000 + 1);
}

// --- the dialog display ---------------------------------------------------------------------

CDisplay::CDisplay() = default;
// Defined here, where the dialog's type is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CDisplay::~CDisplay() = default;

TAWU_DLG_Measure& CDisplay::Dlg() {
  if (!dialog_) dialog_ = std::make_unique<TAWU_DLG_Measure>(nullptr);
  return *dialog_;
}

void CDisplay::Show() { Dlg().Show(); }

void CDisplay::Hide() {
  if (dialog_) dialog_->Hide();
}

// Asking does not create the dialog. Once set, the answer stays true until the next SetFunction
// clears the flag.
bool CDisplay::IsCancelled() { return dialog_ && dialog_->Cancelled(); }

void CDisplay::SetFunction(const CDisplayRecord* record) { Dlg().SetFunction(record); }

void CDisplay::StartCountdown(int durationMs) {
  Dlg().StartBar(durationMs, Pattern(idsDisplayCountdown));
}

void CDisplay::StartMeasuring(int durationMs) {
  Dlg().StartBar(durationMs, Pattern(idsDisplayMeasuring));
}

void CDisplay::SetCountdownPosition(int elapsedMs) { Dlg().SetBarPosition(elapsedMs); }

void CDisplay::SetMeasuringPosition(int elapsedMs) { Dlg().SetBarPosition(elapsedMs); }

void CDisplay::SetResult(const UnicodeString& result, int elapsedMs) {
  Dlg().SetResult(result, elapsedMs);
}

// --- the progress display -------------------------------------------------------------------

CAddInDisplay::CAddInDisplay() = default;
CAddInDisplay::~CAddInDisplay() = default;

TProgressDLG& CAddInDisplay::Dlg() {
  if (!dialog_) dialog_ = std::make_unique<TProgressDLG>(nullptr);
  return *dialog_;
}

// Only prepares the width. The dialog is opened later by UpdatePosition, once the function has
// proved long enough.
void CAddInDisplay::Show() { Dlg().SetWidth(kProgressWidth); }

void CAddInDisplay::Hide() {
  if (dialog_) dialog_->Finish();
}

bool CAddInDisplay::IsCancelled() { return dialog_ && dialog_->Cancelled(); }

// Name and language text are read from the record here, so SetFunction has to come before the
// start of a phase.
void CAddInDisplay::Start(int durationMs, EPhase phase) {
  const EIDS id = phase == phCountdown ? idsDisplayCountdown : idsDisplayMeasuring;
  const UnicodeString name = record_ ? record_->Name() : UnicodeString();
  const UnicodeString language = record_ ? record_->LanguageText() : UnicodeString();
  // Not cancellable: a click on Cancel is asked for through IsCancelled.
  Dlg().Setup(durationMs, false, true, name + u": " + language,
              FormatSeconds(id, RemainingSeconds(durationMs, 0)),
              phase == phCountdown ? UnicodeString() : UnicodeString(u" "), nullptr, 0);
}

void CAddInDisplay::StartCountdown(int durationMs) { Start(durationMs, phCountdown); }

void CAddInDisplay::StartMeasuring(int durationMs) { Start(durationMs, phMeasuring); }

void CAddInDisplay::UpdatePosition(int elapsedMs, EPhase phase) {
  TProgressDLG& dlg = Dlg();
  const int total = dlg.GetMax();
  // The total is the maximum given to Setup by Start. A function of 2000 ms never gets past this
  // line; one of 5000 ms does from 401 ms on.
  if (total <= kShortFunctionMs || elapsedMs <= kFirstMomentMs) return;
  // A countdown that reports its very end does not open a dialog that was hidden until then.
  if (!dlg.Visible() && (phase != phCountdown || elapsedMs != total)) dlg.Start(0);
  const int seconds = RemainingSeconds(total, elapsedMs);
  if (phase == phCountdown) {
    // The bar moves in whole seconds while counting down.
    dlg.SetPosition(total - (seconds - 1) * 1000);
    dlg.SetLabel1Text(FormatSeconds(idsDisplayCountdown, seconds));
  } else {
    dlg.SetPosition(elapsedMs);
    dlg.SetLabel1Text(FormatSeconds(idsDisplayMeasuring, seconds));
  }
}

void CAddInDisplay::SetCountdownPosition(int elapsedMs) { UpdatePosition(elapsedMs, phCountdown); }

void CAddInDisplay::SetMeasuringPosition(int elapsedMs) { UpdatePosition(elapsedMs, phMeasuring); }

void CAddInDisplay::SetResult(const UnicodeString& result, int elapsedMs) {
  UpdatePosition(elapsedMs, phMeasuring);
  const UnicodeString unit = record_ ? record_->Unit : UnicodeString();
  // The result is written even when UpdatePosition returned early, so it is already in place if
  // the dialog opens later.
  Dlg().SetLabel2Text(result + u" " + unit);
}

// --- the displays of the library ------------------------------------------------------------

ADisplay& GetNullDisplay() {
  static ADisplay display;
  return display;
}

// All callers share this one object, and with it the dialog, the current record and the cancelled
// flag.
CDisplay& GetDialogDisplay() {
  static CDisplay display;
  return display;
}

CAddInDisplay& GetAddInDisplay() {
  static CAddInDisplay display;
  return display;
}

}  // namespace AWU
