// The tester question of an import: the name of the person who tested, or
// the serial number of the test equipment, for all reports of the import.
#pragma once
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "UString.h"

namespace VARD {

class TDLG_TesterInfo : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  enum Mode { SerialNumber = 0, TesterName = 1, All = 2 };

  explicit TDLG_TesterInfo(Classes::TComponent* owner = nullptr);
  ~TDLG_TesterInfo() override;

  Stdctrls::TLabel* Label3;
  Extctrls::TImage* Image1;
  Stdctrls::TButton* B_Tester;
  Stdctrls::TEdit* E_Pruefer;
  Extctrls::TBevel* Bevel1;
  Stdctrls::TLabel* Label1;
  Extctrls::TImage* Image2;
  Stdctrls::TLabel* L_SerialNo;
  Stdctrls::TEdit* E_SerialNo;
  Stdctrls::TButton* fB_OK;
  Stdctrls::TButton* fB_Cancel;

  // True on OK: modes 1 and 2 write the entered name into `name`, mode 0 the
  // entered serial number into `serial`. False leaves both unchanged. A
  // proposed name that may not be edited can only be confirmed.
  bool Execute(UnicodeString& name, int mode, bool editable, UnicodeString& serial);

  void B_TesterClick(System::TObject* sender);
  void E_PrueferChange(System::TObject* sender);
  void E_SerialNoChange(System::TObject* sender);

 private:
  void Arrange(int mode);
};

}  // namespace VARD
