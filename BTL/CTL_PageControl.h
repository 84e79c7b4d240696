// A page control that ignores a tab index outside its pages while a page is active.
#pragma once
#include "ExtCtrls.h"

class TCTL_PageControl : public Comctrls::TPageControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TCTL_PageControl(Classes::TComponent* owner);
  ~TCTL_PageControl() override;
  void SetTabIndex(int index) override;
};
