// The first step of an import from a file: the user picks the tester's
// export file, the import options are asked, and the importer runs on it.
#pragma once
#include "CTL_Edit.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

class CIniFile;

class TDLG_IMPORT : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_IMPORT(Classes::TComponent* owner);
  ~TDLG_IMPORT() override;

  Extctrls::TImage* Image1;
  Stdctrls::TMemo* fMemo_Message;
  Extctrls::TPanel* fPanel_ImportFile;
  Stdctrls::TLabel* Label1;
  TCTL_Edit* fEdit_ImportFile;
  Stdctrls::TButton* fBtn_OpenFile;
  Stdctrls::TButton* fBtn_StartImport;
  Stdctrls::TButton* fBtn_Cancel;

  // The importer's result; false when the dialog or the import options were
  // cancelled or the file is not usable. A cancel during the import leaves
  // as EProgressException.
  bool Execute(CIniFile& settings);
  // The file the user chose in the open-file dialog; empty when cancelled.
  UnicodeString SelectFile(const UnicodeString& current);

  void fBtn_OpenFileClick(System::TObject* sender);
  void fEdit_ImportFileChange(System::TObject* sender);
};

}  // namespace VARD
