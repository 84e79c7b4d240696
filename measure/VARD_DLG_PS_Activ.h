// The warning before the tester's power socket puts mains on the device
// under test: a blinking red text, "Weiter" or "Abbrechen".
#pragma once
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

class TDLG_PS_Activ : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_PS_Activ(Classes::TComponent* owner);
  ~TDLG_PS_Activ() override;

  Stdctrls::TLabel* Lbl_MsgHeadline;
  Stdctrls::TLabel* Lbl_WarningMsg;
  Stdctrls::TButton* fB_OK;
  Stdctrls::TButton* fB_Cancel;
  Extctrls::TTimer* Timer1;

  // Shows the warning modally with its text blinking; true for "Weiter".
  bool Execute();
  // The warning text changes between red and a dark red.
  void Timer1Timer(System::TObject* sender);

  static constexpr Graphics::TColor kDarkRed = 2295193;
};

}  // namespace VARD
