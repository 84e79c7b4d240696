// The customer filter of an import: the customers of the file, by short
// name and number, of which the user ticks those whose devices are imported.
#pragma once
#include <vector>

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "VARD_Importer.h"

namespace VARD {

class TU_DLG_Filter : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TU_DLG_Filter(Classes::TComponent* owner);
  ~TU_DLG_Filter() override;

  Comctrls::TRichEdit* fRE_Info;
  Extctrls::TRadioGroup* fRG_Filteroptionen;
  Stdctrls::TGroupBox* fcxGB_Anlage;
  Checklst::TCheckListBox* fCLB_Cust;
  Extctrls::TPanel* fPnl_Bottom;
  Extctrls::TPanel* fPnl_Buttons;
  Stdctrls::TButton* fcxBtn_OK;
  Stdctrls::TButton* fcxBtn_Cancel;

  // True when left with "Weiter": `chosen` holds the ticked customers (the
  // records of `customers`, not copies) keyed by their "id"; false on Cancel,
  // `chosen` empty.
  bool Execute(const CStr_CUSTOMERMap& customers, CStr_CUSTOMERMap& chosen);

  void fcxBtn_OKClick(System::TObject* sender);
  void fRG_FilteroptionenClick(System::TObject* sender);
  void fCLB_CustClick(System::TObject* sender);

 private:
  // The first customer in key order whose "id" is the text.
  CStr_CUSTOMER* FindById(const AnsiString& id) const;

  CStr_CUSTOMERMap customers_;
  // The "id" each item of the list stands for.
  std::vector<AnsiString> itemIds_;
};

}  // namespace VARD
