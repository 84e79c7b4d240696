/*
 * Maps zero-based positions onto the one-based ones of UnicodeString and searches a text for
 * either of two characters.
 */
#include "UTL_STR_UtilitiesW.h"

#include "UTL_Assert.h"

namespace BTL {

UnicodeString CUnicodeString::SubStr(int start, int count) const {
  if (start < 0 || start >= text_.Length() || count <= 0) return UnicodeString();
  // SubString counts from one, so start 0 becomes 1.
  return text_.SubString(start + 1, count);
}

int CUnicodeString::FindFirstOf(char16_t first, char16_t second, int start) const {
  if (start < 0) {
    ::AssertionFailed("start >= 0", "UTL_STR_UtilitiesW", __LINE__);
    start = 0;
  }
  const std::u16string_view v = text_.view();
  for (size_t i = static_cast<size_t>(start); i < v.size(); ++i)
    if (v[i] == first || v[i] == second) return static_cast<int>(i);
  return -1;
}

}  // namespace BTL
