// The record editor's column dialog: which of the grid's twenty columns are
// visible. The choice is kept in the add-in's settings.
#pragma once
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "VARD_IniFile.h"
#include "VARD_RecordGrid.h"

class TDLG_Column : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_Column(Classes::TComponent* owner);
  ~TDLG_Column() override;

  Extctrls::TPanel* fPanel_Top;
  Stdctrls::TButton* fcxBtn_AllOn;
  Stdctrls::TButton* fcxBtn_AllOff;
  Checklst::TCheckListBox* fCLB_Columns;
  Extctrls::TPanel* fPanel_Bottom;
  Stdctrls::TButton* fcxBtn_OK;
  Stdctrls::TButton* fcxBtn_Cancel;

  // True when closed with OK, after the settings were saved.
  bool Execute(VARD::TDBRecordGrid& grid);
  void FillColumnList();
  void LoadChecks();
  void StoreChecks();

  VARD::CIniFile& Settings() { return settings_; }

 private:
  VARD::TDBRecordGrid* grid_ = nullptr;
  VARD::CIniFile settings_;
};
