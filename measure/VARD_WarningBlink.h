// The red warning text of the add-in's warning dialogs and the timer that
// makes it blink while the dialog is shown.
#pragma once
#include <functional>

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

// Red, bold, 19 px, with the extra font styles.
void StyleWarningText(Stdctrls::TLabel& label, Graphics::TFontStyles extra = 0);
// The form's "Timer1": 400 ms, off until the dialog is shown, calling the
// handler. It only decorates the form: the user answers while it runs.
Extctrls::TTimer* MakeBlinkTimer(Forms::TForm& form, std::function<void(System::TObject*)> handler);
// The label's text turns from red to the dark red and back.
void ToggleWarningColour(Stdctrls::TLabel& label, Graphics::TColor darkRed);

}  // namespace VARD
