// The form-state view of a form of the form layer: what the form-state store
// and KeepFormOnDesktop need, read from and applied to a TForm.
#pragma once
#include <memory>
#include <vector>

#include "BTL_FormState.h"
#include "Forms.h"

namespace BTL {

class CFormStateOf : public IFormState {
 public:
  explicit CFormStateOf(Forms::TForm* form);
  ~CFormStateOf() override;

  UnicodeString GetName() const override;
  bool IsSizeable() const override;
  int GetWindowState() const override;
  void SetWindowState(int state) override;
  int GetLeft() const override;
  int GetTop() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  void SetPositionDesigned() override;
  void SetBounds(int left, int top, int width, int height) override;
  // The screen's desktop; without a screen nothing counts as off the desktop.
  CRect GetDesktopRect() const override;
  void MakeFullyVisible() override;
  // The form's components, descending into windowed controls.
  std::vector<IComponentState*> ComponentWalk() override;

 private:
  class CComponentState;
  Forms::TForm* form_;
  std::vector<std::unique_ptr<CComponentState>> walk_;
};

// KeepFormOnDesktop for a form of the form layer.
void KeepFormOnDesktop(Forms::TForm* form);

}  // namespace BTL
