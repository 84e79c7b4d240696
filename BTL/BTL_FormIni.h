// The form-state store: window state, position and size of a form, and the
// column widths of its grids, in one ini file per form in the form-state
// folder ("<form name>.ini").
#pragma once
#include <memory>

#include "BTL_FormState.h"
#include "WIN_IniFileW.h"

namespace Forms {
class TForm;
}

namespace BTL {

class CFormIni : public WIN::CIniFileW {
 public:
  CFormIni(IFormState& form, bool gridsEnabled);
  // A form of the form layer.
  CFormIni(Forms::TForm* form, bool gridsEnabled);
  virtual ~CFormIni() = default;

  UnicodeString GetFileName() const;
  // Applies the stored state to a sizeable form, then the grid widths.
  void Restore();
  // Writes section "Form" and the grid widths.
  void Store();
  virtual void LoadGrids();
  virtual void ReadControl(IComponentState& control);
  virtual void WriteControl(IComponentState& control);

 private:
  std::unique_ptr<IFormState> own_;
  IFormState& form_;
  bool gridsEnabled_;
};

}  // namespace BTL
