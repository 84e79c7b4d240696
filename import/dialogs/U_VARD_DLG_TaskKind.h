// The task-kind question of an import: which of the host's task kinds the
// imported tests belong to ("*Standard*": none, the device type's interval).
#pragma once
#include <cstdint>
#include <vector>

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

class CIniFile;

class TDLG_TaskKind : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  // No task kind: the standard test.
  static constexpr std::int64_t kStandard = -2;

  explicit TDLG_TaskKind(Classes::TComponent* owner = nullptr);
  ~TDLG_TaskKind() override;

  Extctrls::TPanel* fPnl_Main;
  Stdctrls::TLabel* fLbl_Hints;
  Stdctrls::TComboBox* fCB_TaskKind;
  Stdctrls::TCheckBox* fCheckBox_NoTaskUse;
  Stdctrls::TCheckBox* fCheckBox_NeverUseTask;
  Extctrls::TPanel* fPnl_Bottom;
  Stdctrls::TButton* fcxBtn_OK;
  Stdctrls::TButton* fcxBtn_Cancel;

  // True on OK with the chosen task kind's host id (or kStandard) in `id`
  // and the settings saved; false on Cancel, `id` and the settings file
  // unchanged.
  bool Execute(std::int64_t& id, CIniFile& settings);

  // The host id of an item of the list (kStandard for "*Standard*").
  std::int64_t ItemId(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < ids_.size() ? ids_[static_cast<std::size_t>(index)] : kStandard;
  }

  void fCheckBox_NoTaskUseClick(System::TObject* sender);
  void fCheckBox_NeverUseTaskClick(System::TObject* sender);

 private:
  // Fills the list: "*Standard*", then the host's task kinds.
  void LoadTaskKinds(const UnicodeString& lastTaskKind);

  std::vector<std::int64_t> ids_;
  std::int64_t standardId_ = kStandard;
};

}  // namespace VARD
