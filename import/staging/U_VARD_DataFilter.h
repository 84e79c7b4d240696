// The record editor's filter dialog: creates a filter (mode 1), edits one
// (mode 0) or deletes filters (mode 2), on a copy of the editor's list that
// goes back to the editor only when the dialog is closed with OK.
#pragma once
#include "Forms.h"
#include "StdCtrls.h"
#include "VARD_RecordFilter.h"

namespace VARD {

class TDLG_Filter : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  enum EMode : int { fmEdit = 0, fmCreate = 1, fmDelete = 2 };

  explicit TDLG_Filter(Classes::TComponent* owner);
  ~TDLG_Filter() override;

  Stdctrls::TGroupBox* fGB_Filter;
  Stdctrls::TLabel* LabelFilter;
  Stdctrls::TLabel* Spalte;
  Stdctrls::TLabel* Label1;
  Stdctrls::TLabel* Label2;
  Stdctrls::TComboBox* fCB_FilterList;
  Stdctrls::TComboBox* fCB_ColList;
  Stdctrls::TComboBox* fCB_Sign;
  Stdctrls::TEdit* fEditParam;
  Stdctrls::TGroupBox* fGB_Delete;
  // One check item per filter.
  Checklst::TCheckListBox* cxCheckCB_Filter;
  Stdctrls::TButton* fB_Close;
  Stdctrls::TButton* fB_DeleteFilter;
  Stdctrls::TButton* fb_Help;

  // Runs the dialog on a copy of the list; on OK builds the filter (modes 0
  // and 1) and copies the dialog's list back. True when closed with OK.
  bool Execute(int mode, CFilterList& filters);

  void ArrangeForMode();
  void FillFilterLists();
  bool HasFilterName(const AnsiString& name) const;
  // Whether a filter has the same column, operator and value.
  bool HasFilterExpression(int column, int op, const AnsiString& value) const;
  void BuildFilter();

  const CFilterList& Filters() const { return filters_; }

  void fCB_FilterListChange(System::TObject* sender);
  void fB_CloseClick(System::TObject* sender);
  void cxCheckCB_FilterPropertiesChange(System::TObject* sender);
  void fB_DeleteFilterClick(System::TObject* sender);
  void fb_HelpClick(System::TObject* sender);

 private:
  CFilterList filters_;
  int mode_ = fmCreate;
  UnicodeString helpFile_;
};

}  // namespace VARD
