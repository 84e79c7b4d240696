// Texts of the host as its user reads them.
#pragma once
#include <string>
#include <string_view>

namespace TH {

// A text with the attributed-text markup the host's units and limits carry
// ("M\W", "< 0,3 \W") as the host shows it: what the markup sets in the
// "Symbol" font as that font shows it ("MΩ", "< 0,3 Ω"), colours, styles and
// resets left out, "##" one "#". UTF-8.
std::string ShownText(std::u16string_view text);

}  // namespace TH
