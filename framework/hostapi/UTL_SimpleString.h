// The 8-bit text that host and add-in exchange inside their records: one
// pointer to a NUL-terminated text allocated with array new, null while
// empty. Either side may fill it with its own new char[] text; the other
// reads, copies (deeply) and frees it with array delete.
#pragma once
#include <cstddef>
#include <cstring>

#include "UString.h"

namespace UTL {

class CSimpleString {
 public:
  CSimpleString() noexcept = default;
  // 8-bit copy in the system code page; an empty text gives an empty, non-null text.
  explicit CSimpleString(const UnicodeString& text) { Assign(text.c_str()); }
  // A copy of an 8-bit text; null stays null.
  explicit CSimpleString(const char* text) { Assign(text); }
  CSimpleString(const CSimpleString& other) { Assign(other.text_); }
  CSimpleString& operator=(const CSimpleString& other) {
    Assign(other.text_);
    return *this;
  }
  ~CSimpleString() { Clear(); }

  // Stores a copy; a null argument leaves the text null. Passing the held
  // pointer changes nothing; a pointer into the held text is safe.
  void Assign(const char* text) {
    if (text == text_) return;
    // Copy before freeing: the argument may point into the held text.
    char* copy = nullptr;
    if (text) {
      const std::size_t n = std::strlen(text) + 1;
      copy = new char[n];
      std::memcpy(copy, text, n);
    }
    delete[] text_;
    text_ = copy;
  }
  // Converts to the system code page; null or empty gives an empty, non-null text.
  void Assign(const char16_t* text) {
    const AnsiString ansi(text ? UnicodeString(text) : UnicodeString());
    Assign(ansi.c_str());  // never null: an empty text gives ""
  }
  // The text, or a static empty text while the text is null.
  const char* c_str() const noexcept { return text_ ? text_ : ""; }
  // The held pointer itself: null while the text is null.
  const char* Data() const noexcept { return text_; }
  bool IsEmpty() const noexcept { return !text_ || !*text_; }
  void Clear() noexcept {
    delete[] text_;
    text_ = nullptr;
  }
  // The text widened from the system code page.
  UnicodeString ToUnicode() const { return UnicodeString(AnsiString(c_str())); }

 private:
  char* text_ = nullptr;
};

static_assert(sizeof(CSimpleString) == sizeof(char*), "held in one pointer slot by host records");

}  // namespace UTL
