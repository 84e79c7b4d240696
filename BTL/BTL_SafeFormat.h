// Formatting of texts that come from outside the program (numbered text
// files): the placeholders are filled in order from typed arguments and each
// one is checked against its argument, so a text can never make the
// formatter read an argument it was not given or write anywhere.
//
// Placeholders: "%" [flags "-0+ #"] [width] ["." precision] [length "h",
// "l", "ll", "L", "I64"] and a conversion: "s" and "S" take a text; "d",
// "i", "u", "x" and "X" an integer; "f", "e", "E", "g" and "G" a number.
// The n-th placeholder goes with the n-th argument; a placeholder without an
// argument, or whose argument is of another kind, stays in the result as it
// was written, as does every other "%" sequence ("%n" included). "%%" gives "%".
#pragma once
#include <cstdint>
#include <initializer_list>

#include "SysUtils.h"

namespace BTL {

class CFormatArg {
 public:
  enum EKind { fkText, fkInteger, fkFloat };
  CFormatArg(const UnicodeString& v) : kind_(fkText), text_(v) {}
  CFormatArg(const char16_t* v) : kind_(fkText), text_(v) {}
  CFormatArg(const AnsiString& v) : kind_(fkText), text_(v) {}
  CFormatArg(int v) : kind_(fkInteger), int_(v) {}
  CFormatArg(long v) : kind_(fkInteger), int_(v) {}
  CFormatArg(long long v) : kind_(fkInteger), int_(v) {}
  CFormatArg(unsigned v) : kind_(fkInteger), int_(v) {}
  CFormatArg(double v) : kind_(fkFloat), float_(v) {}

  EKind Kind() const { return kind_; }
  const UnicodeString& Text() const { return text_; }
  std::int64_t Integer() const { return int_; }
  double Float() const { return float_; }

 private:
  EKind kind_;
  UnicodeString text_;
  std::int64_t int_ = 0;
  double float_ = 0;
};

using CFormatArgs = std::initializer_list<CFormatArg>;

UnicodeString SafeFormat(const UnicodeString& format, CFormatArgs args);

}  // namespace BTL
