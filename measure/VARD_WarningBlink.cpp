/*
 * Sets up a label as a warning and a disabled timer; blinking starts once the timer is enabled and
 * its handler toggles the colour.
 */
#include "VARD_WarningBlink.h"

namespace VARD {

namespace {
constexpr int kTextSize = 14;  // 19 px
constexpr unsigned kBlinkMs = 400;
}  // namespace

void StyleWarningText(Stdctrls::TLabel& label, Graphics::TFontStyles extra) {
  label.Font().SetColor(Graphics::clRed);
  label.Font().SetStyle(Graphics::fsBold | extra);
  label.Font().SetSize(kTextSize);
}

Extctrls::TTimer* MakeBlinkTimer(Forms::TForm& form, std::function<void(System::TObject*)> handler) {
  auto* timer = new Extctrls::TTimer(&form);
  timer->SetName(u"Timer1");
  timer->SetEnabled(false);
  timer->SetInterval(kBlinkMs);
  timer->SetOnTimer(std::move(handler));
  form.SetTimersHoldModal(false);
  return timer;
}

void ToggleWarningColour(Stdctrls::TLabel& label, Graphics::TColor darkRed) {
  Graphics::TFont& font = label.Font();
  // Any colour other than clRed turns to clRed, so the label's own colour is the only blink state.
  font.SetColor(font.Color() == Graphics::clRed ? darkRed : Graphics::clRed);
}

}  // namespace VARD
