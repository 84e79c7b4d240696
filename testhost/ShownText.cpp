#include "ShownText.h"

#include <algorithm>

#include "Graphics.h"
#include "UString.h"

namespace TH {

std::string ShownText(std::u16string_view text) {
  std::u16string shown;
  for (std::size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (c == u'\\') {
      // One character in the "Symbol" font; a "\" at the end shows nothing.
      shown += Graphics::ShownInSymbolFont(text.substr(i + 1, 1));
      i += 2;
    } else if (c != u'#') {
      shown += c;
      ++i;
    } else if (text.size() - i < 3) {
      // "#" needs two characters behind it; the one behind it is read anew.
      ++i;
    } else if (text[i + 1] == u'#') {
      shown += u'#';
      i += 2;
    } else if (text[i + 1] == u'r') {
      i += 2;
    } else if (text[i + 1] == u'Y') {
      shown += Graphics::ShownInSymbolFont(text.substr(i + 2, 1));
      i += 3;
    } else if (text[i + 1] == u'y' && text[i + 2] >= u'1' && text[i + 2] <= u'9') {
      // The next 1 to 9 characters in the "Symbol" font.
      const std::size_t count = std::min<std::size_t>(text[i + 2] - u'0', text.size() - (i + 3));
      shown += Graphics::ShownInSymbolFont(text.substr(i + 3, count));
      i += 3 + count;
    } else {
      // A style, a colour or a sequence the markup does not know.
      i += 3;
    }
  }
  return System::Utf16ToUtf8(shown);
}

}  // namespace TH
