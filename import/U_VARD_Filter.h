// The customer filter of an import: the customers of the file, by short
// name and number, of which the user ticks those whose devices are imported.
#pragma once
#include <map>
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
  // records of `customers`, not copies) keyed by their "id" (ChosenKey);
  // false on Cancel, `chosen` empty. A customer without number stands for
  // itself: an empty number is no number two customers share.
  bool Execute(const CStr_CUSTOMERMap& customers, CStr_CUSTOMERMap& chosen);
  // The key of a chosen customer: its "id"; for a customer without one, its
  // key in the customer map after a byte that no number holds.
  static AnsiString ChosenKey(const CStr_CUSTOMER& customer, const AnsiString& key);

  void fcxBtn_OKClick(System::TObject* sender);
  void fRG_FilteroptionenClick(System::TObject* sender);
  void fCLB_CustClick(System::TObject* sender);

 private:
  // The customer an item chooses: the first customer in key order with the
  // item's "id", or the item's own customer when it has none; null when
  // there is none.
  CStr_CUSTOMER* ItemCustomer(int item) const;

  CStr_CUSTOMERMap customers_;
  // The first customer in key order of each "id", found once.
  std::map<AnsiString, CStr_CUSTOMER*> firstOfNumber_;
  // The key in the customer map of each item of the list.
  std::vector<AnsiString> itemKeys_;
};

}  // namespace VARD
