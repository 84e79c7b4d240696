// The add-in's options dialog: the communication settings (tester search on
// or off, the port or port type to search), the value kinds the function
// test takes over, the warning before the test socket is switched on, and
// the import options. Mode 0 (menu, host options) and 2 (tester modules)
// show both tabs; mode 1 (before an import) shows the Import tab only.
#pragma once
#include "CTL_PageControl.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "VARD_IniFile.h"
#include "WIN_ComEnum.h"

namespace VARD {

class TDLG_PREFS : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_PREFS(Classes::TComponent* owner);
  ~TDLG_PREFS() override;

  Stdctrls::TButton* Fbtn_Ok;
  Stdctrls::TButton* FBtn_Cancel;
  TCTL_PageControl* CTL;
  Comctrls::TTabSheet* TabSheet_Import;
  Extctrls::TPanel* Panel1;
  Stdctrls::TCheckBox* fCB_RefreshData;
  Stdctrls::TCheckBox* fCB_FilterCust;
  Stdctrls::TCheckBox* fCB_VisualCheck;
  Stdctrls::TCheckBox* fCB_ImportTable;
  Stdctrls::TCheckBox* fCheckBox_UseTask;
  Stdctrls::TCheckBox* fCB_Update;
  Comctrls::TTabSheet* TabSheet_COM;
  Stdctrls::TLabel* fLabel_COM;
  Stdctrls::TComboBox* fComboBox_Port;
  Stdctrls::TCheckBox* FCheckBox_Active;
  Stdctrls::TCheckBox* fCheckBox_ChangerOffset;
  Stdctrls::TComboBox* fCB_ValKindPCPVPF;
  Stdctrls::TLabel* Label1;
  Stdctrls::TComboBox* fCB_ValKindPPFactor;
  Stdctrls::TLabel* Label2;
  Stdctrls::TCheckBox* fCheckBox_DisplyWarning;
  Stdctrls::TCheckBox* fCB_ELECTRONIC_SIGNED;

  // Shows the dialog modally (mode 0, 1 or 2); true when closed with OK,
  // after the settings were saved.
  bool Execute(int mode);
  // The port list: all port types, each supported type, then each port.
  void LoadPortsList();
  // The selected port-list line into the settings.
  void SavePortChoice();

  CIniFile& Settings() { return settings_; }
  // How many lines at the head of the port list stand for port types.
  int TypeEntryCount() const { return typeEntries_; }

 private:
  CIniFile settings_;
  WIN::CComNoList ports_;
  bool loading_ = false;
  int typeEntries_ = 0;
};

}  // namespace VARD
