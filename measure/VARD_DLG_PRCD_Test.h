// The PRCD trip-time prompt: while a PRCD measurement runs, it tells the user
// to plug in and switch on the device and to touch the phase with the probe,
// polls the running measurement once a second and closes by itself with the
// trip time. The user can cancel it. Reads that fail (the tester refuses or
// does not answer) for a few seconds in a row, or a lost line, close it
// too (GaveUp). It does not stop the measurement; the measuring dialog does
// that when the prompt has closed.
#pragma once
#include <cstdint>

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

  // Shows the prompt until a value comes (true, `value` then holds it), the
  // user cancels or closes it or the reads give up (false, `value` unchanged).
  bool Execute(IMeasureDriver* driver, E_Measure kind, AW::CResultValue& value,
               const AnsiString& instanceId, AW::CFuncElecSafety record);
  // Why the prompt gave up: the line went, or the reads kept failing (with
  // the last failure's text).
  bool GaveUp() const { return gaveUp_; }
  bool LineLost() const { return lineLost_; }
  const UnicodeString& Failure() const { return failure_; }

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
  bool failing_ = false;
  std::uint32_t failingSince_ = 0;
  bool gaveUp_ = false;
  bool lineLost_ = false;
  UnicodeString failure_;
};

}  // namespace VARD
