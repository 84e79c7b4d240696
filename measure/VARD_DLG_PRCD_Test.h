// The PRCD trip-time prompt: while a PRCD measurement runs, it tells the user
// to plug in and switch on the device and to touch the phase with the probe,
// polls the running measurement once a second and closes by itself with the
// trip time. The user can cancel it. It does not stop the measurement; the
// measuring dialog does that when the prompt has closed.
#pragma once
#include "AW_ResultRecords.h"
#include "AW_TesterRecords.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "VARD_MeasureDriverPort.h"

namespace VARD {

class TDLG_PRCD_TEST : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_PRCD_TEST(Classes::TComponent* owner);
  ~TDLG_PRCD_TEST() override;

  Comctrls::TRichEdit* RichEdit1;
  Extctrls::TPanel* Panel1;
  Stdctrls::TButton* fB_Cancel;
  Extctrls::TTimer* Timer;

  // Shows the prompt until a value comes (true, `value` then holds it) or
  // the user cancels or closes it (false, `value` unchanged).
  bool Execute(IMeasureDriver* driver, E_Measure kind, AW::CResultValue& value,
               const AnsiString& instanceId, AW::CFuncElecSafety record);

  void TimerTimer(System::TObject* sender);
  void fB_CancelClick(System::TObject* sender);
  void FormClose(System::TObject* sender, Forms::TCloseAction& action);

  // The blinking colours of the text.
  static constexpr Graphics::TColor kBlinkColour = 2295193;

 private:
  AW::CResultValue value_;
  IMeasureDriver* driver_ = nullptr;
  AW::CFuncElecSafety record_{UnicodeString(), 0};
  E_Measure kind_ = emNone;
  AnsiString instanceId_;
};

}  // namespace VARD
