// The warning after a short-circuit check found a short circuit: a blinking
// red text and an explanation of which check found it; closed with "OK".
#pragma once
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

class TDLG_SC_Test : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_SC_Test(Classes::TComponent* owner);
  ~TDLG_SC_Test() override;

  Extctrls::TImage* Img_MsgIcon;
  Stdctrls::TLabel* Lbl_MsgHeadline;
  Stdctrls::TLabel* Lbl_WarningMsg;
  Stdctrls::TLabel* Lbl_MsgExplanation;
  Stdctrls::TButton* Button1;
  Extctrls::TTimer* Timer1;

  // Explains the check (1: between L and N, 2: between L/N and PE; any other
  // number explains nothing) and shows the warning modally until closed.
  void Execute(int step);
  // The warning text changes between red and a dark red.
  void Timer1Timer(System::TObject* sender);

  static constexpr Graphics::TColor kDarkRed = 0x230599;
};

}  // namespace VARD
