/*
 * Forwards a run's progress to one dialog object that successive runs reuse, since nothing here
 * releases it.
 */
#include "VARD_DBImportProgress.h"

#include "VARD_i18n.h"
#include "SysUtils.h"

namespace VARD {

CImportProgress::CImportProgress() = default;
CImportProgress::~CImportProgress() = default;

TProgressDLG& CImportProgress::Dialog() {
  if (!dialog_) dialog_ = std::make_unique<TProgressDLG>(nullptr);
  return *dialog_;
}

void CImportProgress::BeginDatabaseWrite(int entries) {
  TProgressDLG& d = Dialog();
  // A dialog still visible keeps its earlier setup; only position and label change.
  if (!d.Visible())
    d.Setup(entries, true, true, u"VARDOLIN R8", GetIDSText(25), GetIDSText(87), nullptr, 0);
  d.SetPosition(0);
  d.SetLabel2Text(GetIDSText(87) + u" " + System::Sysutils::IntToStr(entries));
}

void CImportProgress::Start() { Dialog().Start(0); }

void CImportProgress::Step() { Dialog().StepBy(1); }

void CImportProgress::StepByCount(int count) {
  // Zero is a multiple of 100, so without this return it would move the bar by 100.
  if (count <= 0) return;
  if (count % 100 == 0)
    Dialog().StepBy(100);
  else if (count % 20 == 0 && count < 100)
    Dialog().StepBy(20);
}

void CImportProgress::Finish() {
  // Bypasses Dialog() so that finishing never creates a dialog.
  if (dialog_) dialog_->Finish();
}

}  // namespace VARD
