// Texts between the XML parser and the add-in: the parser's UTF-16 form of
// an 8-bit text and the 8-bit form of a parser text, each converted once
// through the system code page (Windows-1252).
#pragma once
#include "UString.h"

namespace VARD {

// The parser's form of an 8-bit text, held until destruction.
class XStr {
 public:
  explicit XStr(const AnsiString& text) : text_(text) {}
  const char16_t* XmlText() const { return text_.c_str(); }

 private:
  UnicodeString text_;
};

// The 8-bit form of a parser text (null reads as empty), held until destruction.
class YStr {
 public:
  explicit YStr(const char16_t* text) : text_(text ? AnsiString(text) : AnsiString()) {}
  const AnsiString& Text() const { return text_; }

 private:
  AnsiString text_;
};

}  // namespace VARD
