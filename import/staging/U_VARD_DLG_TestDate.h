// The test-date picker of the record editor: a date and a time.
#pragma once
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

class TDLG_TestDate : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_TestDate(Classes::TComponent* owner);
  ~TDLG_TestDate() override;

  Extctrls::TPanel* fPanel3;
  Stdctrls::TLabel* Label1;
  Comctrls::TDateTimePicker* fDate;
  Comctrls::TDateTimePicker* fTime;
  Stdctrls::TButton* fButton_Ok_Date;
  Stdctrls::TButton* fButton_cancelDate;

  // Presets today and the current time, shows the dialog; true on OK with the
  // date of fDate and the time of fTime in `result`, else false and 0.
  bool Execute(System::TDateTime& result);
};

}  // namespace VARD
