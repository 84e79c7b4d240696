// Zero-based substring and search operations on a text.
#pragma once
#include "UString.h"

namespace BTL {

class CUnicodeString {
 public:
  explicit CUnicodeString(const UnicodeString& text) : text_(text) {}
  const UnicodeString& Text() const { return text_; }
  int Length() const { return text_.Length(); }
  // At most count characters from the zero-based start; empty when start
  // lies beyond the text or count is not positive.
  UnicodeString SubStr(int start, int count) const;
  // Zero-based position of the first character at or after start that is
  // first or second; -1 when there is none. A negative start is an
  // internal error.
  int FindFirstOf(char16_t first, char16_t second, int start) const;

 private:
  UnicodeString text_;
};

}  // namespace BTL
