// Reference-counted strings of the shared run-time: UnicodeString (UTF-16)
// and AnsiString (8-bit, Windows-1252). Each object is one pointer wide: a
// handle to a shared buffer, null while the string is empty. Positions are
// 1-based, as in the run-time's string classes.
#pragma once
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "RtlDefs.h"

namespace System {

// Declared ahead because UnicodeString has a constructor taking an AnsiString, while AnsiString
// converts from UnicodeString in turn.
class AnsiString;

namespace detail {
// Lies directly before the first character of a buffer. length counts characters, not bytes, and
// leaves out the terminator; refs is the number of handles to the buffer.
struct StrHeader {
  std::int32_t refs;
  std::int32_t length;
};
// Allocates a buffer of `len` characters (plus terminator) with refcount 1.
RTL_API void* StrAlloc(std::size_t charSize, std::int32_t len);
RTL_API void StrAddRef(void* data);
RTL_API void StrRelease(void* data);
// Casts constness away so that const methods can reach the header too. data must not be null.
inline StrHeader* Header(const void* data) {
  return reinterpret_cast<StrHeader*>(const_cast<char*>(static_cast<const char*>(data)) -
                                      sizeof(StrHeader));
}
}  // namespace detail

// Shared body of both string types. D is the derived class itself, so methods return the real
// string type without virtual functions. The class keeps one rule throughout: data_ is null
// exactly when the length is 0, and a buffer with more than one reference is not written to.
template <class Ch, class D>
class BasicRtlString {
 public:
  using char_type = Ch;

  BasicRtlString() noexcept = default;
  BasicRtlString(const Ch* text) { Assign(text, text ? Len(text) : 0); }
  BasicRtlString(const Ch* text, int len) { Assign(text, len); }
  // The length comes from the view, so zero characters inside the text are kept, unlike with the
  // plain pointer constructor, which stops at the first one.
  BasicRtlString(std::basic_string_view<Ch> v) { Assign(v.data(), static_cast<int>(v.size())); }
  BasicRtlString(Ch c, int count) {
    if (count > 0) {
      Reserve(count);
      for (int i = 0; i < count; ++i) data_[i] = c;
    }
  }
  // Copying shares the buffer and allocates nothing; the characters are duplicated later, when one
  // of the holders is written to.
  BasicRtlString(const BasicRtlString& o) noexcept : data_(o.data_) {
    if (data_) detail::StrAddRef(data_);
  }
  BasicRtlString(BasicRtlString&& o) noexcept : data_(o.data_) { o.data_ = nullptr; }
  ~BasicRtlString() {
    if (data_) detail::StrRelease(data_);
  }
  BasicRtlString& operator=(const BasicRtlString& o) noexcept {
    // Equal handles cover self-assignment and two strings already sharing a buffer; the count is
    // right in both cases.
    if (o.data_ != data_) {
      if (o.data_) detail::StrAddRef(o.data_);
      if (data_) detail::StrRelease(data_);
      data_ = o.data_;
    }
    return self();
  }
  BasicRtlString& operator=(BasicRtlString&& o) noexcept {
    // Without this test a self-move would release the buffer and then lose the handle.
    if (this != &o) {
      if (data_) detail::StrRelease(data_);
      data_ = o.data_;
      o.data_ = nullptr;
    }
    return self();
  }

  int Length() const noexcept { return data_ ? detail::Header(data_)->length : 0; }
  // Sufficient because no method leaves a buffer of length 0 behind.
  bool IsEmpty() const noexcept { return data_ == nullptr; }
  // Never null: an empty string gives a static empty text.
  const Ch* c_str() const noexcept {
    static const Ch empty[1] = {0};
    return data_ ? data_ : empty;
  }
  // The raw handle: null while empty.
  Ch* data() const noexcept { return data_; }
  std::basic_string_view<Ch> view() const noexcept {
    return std::basic_string_view<Ch>(c_str(), static_cast<std::size_t>(Length()));
  }
  int RefCount() const noexcept { return data_ ? detail::Header(data_)->refs : 0; }

  // 1-based character access; the writable form makes the buffer unique.
  Ch operator[](int index) const { return data_[index - 1]; }
  // Even a read through a non-const string comes here and may copy the buffer. Use the reference
  // at once: a copy of the string made later shares the buffer, and a write through the old
  // reference would show in both.
  Ch& operator[](int index) {
    Unique();
    return data_[index - 1];
  }

  // Must run before any write into data_. With a count of 1 or no buffer it does nothing;
  // otherwise this string moves to its own copy and the other holders keep the old buffer.
  D& Unique() {
    if (data_ && detail::Header(data_)->refs > 1) {
      D copy(data_, Length());
      *this = std::move(copy);
    }
    return self();
  }
  // Always builds a new buffer, so other holders are unaffected. Growing "abc" to 5 keeps the
  // three characters and sets the last two to 0.
  D& SetLength(int len) {
    if (len <= 0) {
      *this = D();
      return self();
    }
    const int old = Length();
    D n;
    n.Reserve(len);
    for (int i = 0; i < len && i < old; ++i) n.data_[i] = data_[i];
    for (int i = old; i < len; ++i) n.data_[i] = 0;
    *this = std::move(n);
    return self();
  }
  // Count characters from 1-based index; out-of-range parts are cut.
  D SubString(int index, int count) const {
    const int len = Length();
    if (index < 1) {
      // The part before position 1 is taken off the count: SubString(-1, 4) becomes index 1, count
      // 2.
      count += index - 1;
      index = 1;
    }
    if (count <= 0 || index > len) return D();
    // Compared with what is left rather than through index + count, which could overflow for a
    // huge count. In "hello", index 4 leaves 5 - 4 + 1 = 2 characters.
    if (count > len - index + 1) count = len - index + 1;
    return D(data_ + index - 1, count);
  }
  // 1-based position of the first occurrence, 0 when absent.
  int Pos(const D& sub) const {
    // An empty pattern counts as absent; find alone would report it at the start and give 1.
    if (sub.IsEmpty() || IsEmpty()) return 0;
    auto p = view().find(sub.view());
    return p == std::basic_string_view<Ch>::npos ? 0 : static_cast<int>(p) + 1;
  }
  int Pos(Ch c) const {
    auto p = view().find(c);
    return p == std::basic_string_view<Ch>::npos ? 0 : static_cast<int>(p) + 1;
  }
  // 1-based position of the last character that is one of the delimiters; 0 if none.
  int LastDelimiter(const D& delims) const {
    for (int i = Length(); i >= 1; --i)
      if (delims.view().find(data_[i - 1]) != std::basic_string_view<Ch>::npos) return i;
    return 0;
  }
  // An index outside the text changes nothing, and a count that is too large deletes to the end.
  D& Delete(int index, int count) {
    const int len = Length();
    if (index < 1 || index > len || count <= 0) return self();
    if (count > len - index + 1) count = len - index + 1;
    // The tail asks for len characters and relies on SubString to cut that. Delete(2, 2) on
    // "hello" joins "h" and "lo".
    D n = SubString(1, index - 1) + SubString(index + count, len);
    *this = std::move(n);
    return self();
  }
  // An index out of range is moved to the nearest end. The result is complete before it is
  // assigned, so s may be this very string.
  D& Insert(const D& s, int index) {
    if (index < 1) index = 1;
    if (index > Length() + 1) index = Length() + 1;
    *this = SubString(1, index - 1) + s + SubString(index, Length());
    return self();
  }
  D Trim() const { return TrimLeft().TrimRight(); }
  // Removes control characters as well as blanks, everything up to code 32. In an AnsiString a
  // negative char turns into a large unsigned value, so letters above 0x7F are kept. Text without
  // leading blanks is returned as a shared copy.
  D TrimLeft() const {
    int i = 1;
    const int len = Length();
    while (i <= len && static_cast<unsigned>(data_[i - 1]) <= 32) ++i;
    return i == 1 ? self() : SubString(i, len);
  }
  D TrimRight() const {
    int len = Length();
    while (len > 0 && static_cast<unsigned>(data_[len - 1]) <= 32) --len;
    return len == Length() ? self() : SubString(1, len);
  }

  D& operator+=(const D& o) {
    if (o.IsEmpty()) return self();
    // Nothing to join, so the buffer of o is shared instead of copied.
    if (IsEmpty()) return self() = o;
    const int a = Length(), b = o.Length();
    // Both parts are copied before the old buffer is let go, which makes s += s work. Each append
    // allocates anew, so long texts built piece by piece cost a full copy every time.
    D n;
    n.Reserve(a + b);
    std::char_traits<Ch>::copy(n.data_, data_, a);
    std::char_traits<Ch>::copy(n.data_ + a, o.data_, b);
    *this = std::move(n);
    return self();
  }
  D& operator+=(Ch c) { return self() += D(&c, 1); }
  // The left operand is taken by value: the copy shares its buffer, and += gives it a new one,
  // leaving the caller's string as it was.
  friend D operator+(D a, const D& b) { return a += b; }
  friend D operator+(D a, const Ch* b) { return a += D(b); }
  friend D operator+(const Ch* a, const D& b) { return D(a) += b; }
  friend D operator+(D a, Ch c) { return a += c; }

  // Orders by character code, case-sensitive and independent of locale; the result is negative, 0
  // or positive.
  int Compare(const D& o) const { return view().compare(o.view()); }
  friend bool operator==(const D& a, const D& b) { return a.view() == b.view(); }
  friend bool operator==(const D& a, const Ch* b) {
    // A null pointer compares equal to an empty string.
    return a.view() == std::basic_string_view<Ch>(b ? b : D().c_str());
  }
  friend bool operator<(const D& a, const D& b) { return a.view() < b.view(); }
  friend bool operator>(const D& a, const D& b) { return b < a; }
  friend bool operator<=(const D& a, const D& b) { return !(b < a); }
  friend bool operator>=(const D& a, const D& b) { return !(a < b); }

 protected:
  static int Len(const Ch* t) { return static_cast<int>(std::char_traits<Ch>::length(t)); }
  // Replaces the content with a fresh, unshared buffer of len characters.
  D& self() { return static_cast<D&>(*this); }
  const D& self() const { return static_cast<const D&>(*this); }
  // The old content is dropped and the new characters are not initialised, so the caller must
  // write all of them. If the allocation throws, the string still has its old content, as the
  // buffer is built in n first.
  void Reserve(int len) {
    D n;
    if (len > 0) n.data_ = static_cast<Ch*>(detail::StrAlloc(sizeof(Ch), len));
    *this = std::move(n);
  }
  // For constructors only: it overwrites data_ without releasing it, so the object must still be
  // empty.
  void Assign(const Ch* text, int len) {
    if (!text || len <= 0) return;
    data_ = static_cast<Ch*>(detail::StrAlloc(sizeof(Ch), len));
    std::char_traits<Ch>::copy(data_, text, len);
  }
  Ch* data_ = nullptr;
};

class RTL_API UnicodeString : public BasicRtlString<char16_t, UnicodeString> {
 public:
  using BasicRtlString::BasicRtlString;
  // Needed because default constructors are not inherited by the using declaration above.
  UnicodeString() noexcept = default;
  // 8-bit input is read in the system code page (Windows-1252).
  UnicodeString(const char* ansi);
  UnicodeString(const AnsiString& ansi);
  UnicodeString(const std::u16string& s) : BasicRtlString(s.data(), static_cast<int>(s.size())) {}

  static UnicodeString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;

  UnicodeString UpperCase() const;
  UnicodeString LowerCase() const;
  int ToInt() const;                 // raises EConvertError
  int ToIntDef(int def) const;
  double ToDouble() const;           // raises EConvertError
};

class RTL_API AnsiString : public BasicRtlString<char, AnsiString> {
 public:
  using BasicRtlString::BasicRtlString;
  AnsiString() noexcept = default;
  AnsiString(const std::string& s) : BasicRtlString(s.data(), static_cast<int>(s.size())) {}
  // UTF-16 input is converted to the system code page; unmappable characters become '?'.
  explicit AnsiString(const UnicodeString& s);
  explicit AnsiString(const char16_t* s);

  std::string ToUtf8() const;
  AnsiString UpperCase() const;
  AnsiString LowerCase() const;
  int ToIntDef(int def) const;
};

using String = UnicodeString;

// A virtual function or a further field in either class would break this.
static_assert(sizeof(UnicodeString) == sizeof(void*), "string is one handle wide");
static_assert(sizeof(AnsiString) == sizeof(void*), "string is one handle wide");

RTL_API std::ostream& operator<<(std::ostream& os, const UnicodeString& s);
RTL_API std::ostream& operator<<(std::ostream& os, const AnsiString& s);

// Code page conversions (system code page Windows-1252).
RTL_API char16_t AnsiToWide(unsigned char c);
RTL_API char WideToAnsi(char16_t c);  // '?' when the character has no mapping
RTL_API std::string Utf16ToUtf8(std::u16string_view s);
RTL_API std::u16string Utf8ToUtf16(std::string_view s);

}  // namespace System

// Hashes the characters and not the handle, so equal strings in separate buffers get the same
// hash, as operator== requires of unordered containers.
template <>
struct std::hash<System::UnicodeString> {
  std::size_t operator()(const System::UnicodeString& s) const noexcept {
    return std::hash<std::u16string_view>()(s.view());
  }
};
template <>
struct std::hash<System::AnsiString> {
  std::size_t operator()(const System::AnsiString& s) const noexcept {
    return std::hash<std::string_view>()(s.view());
  }
};

using System::AnsiString;
using System::String;
using System::UnicodeString;
