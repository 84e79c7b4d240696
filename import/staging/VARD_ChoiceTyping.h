// Choosing in a drop-down list by typing, as a user does: the typed text
// chooses the entry that equals it, else the first entry that starts with
// it; a character that fits no entry starts the text anew.
#pragma once
#include "StdCtrls.h"

namespace VARD {

void ChooseByTyping(Stdctrls::TComboBox& list);

}  // namespace VARD
