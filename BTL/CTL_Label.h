// A label whose caption may carry attributed-text markup.
#pragma once
#include <memory>

#include "BTL_DrawText.h"

class TCTL_Label : public Stdctrls::TLabel {
  VCL_DECLARE_CLASS()
 public:
  explicit TCTL_Label(Classes::TComponent* owner);
  ~TCTL_Label() override;
  bool TextHasAttributes() const { return extension_->TextHasAttributes(); }
  void SetTextHasAttributes(bool on) { extension_->SetTextHasAttributes(on); }
  // Paints through the attributed-text drawing while the switch is on.
  void Paint() override;
  // While the switch is on, the caption as the user reads it, without its
  // markup.
  UnicodeString DisplayText() const override;

 private:
  std::unique_ptr<BTL::CLabelExtension> extension_;
};
