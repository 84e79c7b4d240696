// An owned 8-bit C string; null while empty. Copies are deep.
#pragma once
#include <cstring>

#include "UString.h"

namespace UTL {

class CSimpleString {
 public:
  CSimpleString() = default;
  explicit CSimpleString(const UnicodeString& s) { Assign(s.c_str()); }
  CSimpleString(const CSimpleString& o) { Assign(o.text_); }
  CSimpleString& operator=(const CSimpleString& o) {
    Assign(o.text_);
    return *this;
  }
  ~CSimpleString() { Clear(); }

  void Assign(const char* s) {
    if (s == text_) return;
    char* fresh = nullptr;
    if (s) {
      const std::size_t n = std::strlen(s) + 1;
      fresh = new char[n];
      std::memcpy(fresh, s, n);
    }
    delete[] text_;
    text_ = fresh;
  }
  // An empty or null UTF-16 text gives an empty, non-null text.
  void Assign(const char16_t* s) {
    const AnsiString a(s ? s : u"");
    char* fresh = new char[static_cast<std::size_t>(a.Length()) + 1];
    std::memcpy(fresh, a.c_str(), static_cast<std::size_t>(a.Length()) + 1);
    delete[] text_;
    text_ = fresh;
  }
  const char* c_str() const { return text_ ? text_ : ""; }
  const char* Text() const { return text_; }
  void Clear() {
    delete[] text_;
    text_ = nullptr;
  }

 private:
  char* text_ = nullptr;
};

}  // namespace UTL
