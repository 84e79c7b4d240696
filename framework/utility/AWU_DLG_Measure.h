// The framework's small measuring dialog: the function's name as caption, a
// bar that counts the remaining seconds with a line of text under it, the
// current result in large letters, and a Cancel button.
#pragma once
#include <memory>

#include "BTL_FormExtension.h"
#include "CTL_Label.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace AWU {
struct CDisplayRecord;
}

class TAWU_DLG_Measure : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TAWU_DLG_Measure(Classes::TComponent* owner);
  ~TAWU_DLG_Measure() override;

  Extctrls::TPanel* fP_ProgressBar;
  Comctrls::TProgressBar* fProgressBar;
  TCTL_Label* fL_ProgressBar;
  Extctrls::TPanel* fP_Result;
  TCTL_Label* fL_Result;
  Extctrls::TPanel* fP_1;
  Stdctrls::TButton* fBtn_Cancel;

  void fBtn_CancelClick(System::TObject* sender);

  // Keeps the record (the caller's; it must outlive its use here), clears
  // the cancelled flag, shows the function's language text as caption and
  // its name as result.
  void SetFunction(const AWU::CDisplayRecord* record);
  // Bar from 0 to the duration; the pattern takes the remaining seconds.
  void StartBar(int durationMs, const UnicodeString& pattern);
  // Bar at the elapsed time, the remaining seconds under it, messages pumped.
  void SetBarPosition(int elapsedMs);
  // "<name>:   <result> <unit>", then the bar as SetBarPosition.
  void SetResult(const UnicodeString& result, int elapsedMs);

  bool Cancelled() const { return cancelled_; }
  const AWU::CDisplayRecord* Record() const { return record_; }

 private:
  std::unique_ptr<BTL::CFormExtension> extension_;
  const AWU::CDisplayRecord* record_ = nullptr;
  bool cancelled_ = false;
  UnicodeString pattern_;
};
