// Plain text from a text that may be in Rich Text Format.
#pragma once
#include "UString.h"

namespace BTL {

class CRTF2Plain {
 public:
  CRTF2Plain(const UnicodeString& text, const UnicodeString& lineBreak)
      : text_(text), lineBreak_(lineBreak) {}
  // RTF (longer than "{\rtf" and starting with it): the text of the
  // document's top level, "\par" as the line break. Other text: as given,
  // with CR LF turned into LF when the line break is a line feed. The
  // converter appends to its result: one converter serves one conversion.
  UnicodeString GetPlainText();

 private:
  void Convert();
  UnicodeString text_;
  UnicodeString lineBreak_;
  UnicodeString result_;
};

}  // namespace BTL
