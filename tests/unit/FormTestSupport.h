// Shared set-up of form tests: a scripted UI driver and a virtual clock for
// the test's lifetime, and a small dialog to drive.
#pragma once
#include "Clock.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "UiDriver.h"

namespace FormTest {

struct Session {
  Platform::ScriptedUi ui;
  Platform::VirtualClock clock;
  Platform::UiGuard uiGuard{ui};
  Platform::ClockGuard clockGuard{clock};
  // Advances the clock in steps, pumping messages after each.
  void Run(std::uint32_t ms, std::uint32_t step) {
    for (std::uint32_t t = 0; t < ms; t += step) {
      clock.Advance(step);
      Forms::ProcessMessages();
    }
  }
};

// An edit, a check box and OK and Cancel buttons.
class TTestDialog : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TTestDialog(Classes::TComponent* owner);
  Stdctrls::TEdit* fEdit;
  Stdctrls::TCheckBox* fCheck;
  Stdctrls::TButton* fBtn_Ok;
  Stdctrls::TButton* fBtn_Cancel;
  static inline int alive = 0;
  ~TTestDialog() override { --alive; }
};

}  // namespace FormTest
