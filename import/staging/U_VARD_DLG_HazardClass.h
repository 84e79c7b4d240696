// The hazard-class picker of the record editor: the eight classes by their
// add-in texts.
#pragma once
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

class TDLG_HazardClass : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_HazardClass(Classes::TComponent* owner);
  ~TDLG_HazardClass() override;

  Stdctrls::TLabel* Label1;
  Stdctrls::TComboBox* fC_HazardClassList;
  Stdctrls::TButton* fB_OK;
  Stdctrls::TButton* fB_Cancel;

  // Shows the dialog; true when it was closed with OK. The class is that of
  // the chosen entry, -1 when none was chosen.
  bool Execute(int& hazardClass);
};

}  // namespace VARD
