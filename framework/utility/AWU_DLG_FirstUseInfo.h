// The dialog that greets the user after an installation or an update with
// the add-in's read-me file.
#pragma once
#include "AWE_FormCreator.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"

namespace AWU {

class TDLG_FirstUseInfo : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_FirstUseInfo(Classes::TComponent* owner);
  ~TDLG_FirstUseInfo() override;

  Comctrls::TRichEdit* fREd_Info;
  Extctrls::TPanel* fPnl_Bottom;
  Stdctrls::TCheckBox* fCB_DontShowAgain;
  Extctrls::TPanel* fPnl_Buttons;
  Stdctrls::TButton* fBtn_Ok;

  // Shows the dialog unless the user asked not to see it again; returns
  // whether "do not show again" is checked.
  bool Execute();
  void FormShow(System::TObject* sender);

  // Room kept right of the caption's version text, by the Windows version
  // (ten times the major plus the minor version number).
  static int CaptionMargin(int windowsVersion);
};

}  // namespace AWU
