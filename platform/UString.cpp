/*
 * Reference-counted string buffers and the conversions between Windows-1252, UTF-16 and UTF-8. A
 * buffer is one heap block, header first and characters after it, and the string objects point at
 * the characters. Converting constructors size a fresh buffer with Reserve and then fill data_
 * directly, which is valid because nobody shares it yet. 8-bit text is widened before it is turned
 * into UTF-8, changed in case or parsed as a number, so those rules exist once, for UTF-16.
 * Malformed text does not raise an error: it becomes U+FFFD in the Unicode conversions, and an
 * unmappable character becomes '?' in Windows-1252.
 */
#include "UString.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#include "SysUtils.h"

namespace System {
namespace detail {

// Only the terminator is written; the characters stay uninitialised, so the caller must fill all
// len of them. Five UTF-16 characters with an 8-byte header take 8 + 2 * 6 = 20 bytes.
void* StrAlloc(std::size_t charSize, std::int32_t len) {
  const std::size_t bytes = sizeof(StrHeader) + charSize * (static_cast<std::size_t>(len) + 1);
  char* raw = static_cast<char*>(::operator new(bytes));
  auto* h = reinterpret_cast<StrHeader*>(raw);
  h->refs = 1;
  h->length = len;
  char* data = raw + sizeof(StrHeader);
  std::memset(data + charSize * static_cast<std::size_t>(len), 0, charSize);
  return data;
}

// data must be a character pointer from StrAlloc and not null, since the header is found by
// stepping back from it. The string class tests for null before each call.
void StrAddRef(void* data) { ++Header(data)->refs; }

// The block is freed from the header's address, because that is the one operator new returned, not
// the character pointer.
void StrRelease(void* data) {
  StrHeader* h = Header(data);
  if (--h->refs == 0) ::operator delete(static_cast<void*>(h));
}

}  // namespace detail

namespace {
// Windows-1252 positions 0x80..0x9F; 0 marks the five unassigned bytes, which
// map to the C1 control of the same value as MultiByteToWideChar does.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

char16_t AnsiToWide(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) {
    const char16_t w = kCp1252High[c - 0x80];
    // 0x80 gives U+20AC, while the unassigned 0x81 gives U+0081.
    return w ? w : static_cast<char16_t>(c);
  }
  return static_cast<char16_t>(c);
}

namespace {
// The common case inline: ASCII is the same in both.
inline char16_t ToWide(unsigned char c) { return c < 0x80 ? static_cast<char16_t>(c) : AnsiToWide(c); }
inline char ToAnsi(char16_t w) { return w < 0x80 ? static_cast<char>(w) : WideToAnsi(w); }
}  // namespace

char WideToAnsi(char16_t w) {
  if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) return static_cast<char>(w);
  for (int i = 0; i < 32; ++i) {
    // Applies the same fallback as AnsiToWide, so every byte survives the way to UTF-16 and back.
    // U+0081 returns to 0x81, but U+0080 matches no entry and ends as '?'.
    const char16_t m = kCp1252High[i] ? kCp1252High[i] : static_cast<char16_t>(0x80 + i);
    if (m == w) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string Utf16ToUtf8(std::u16string_view s) {
  // The ASCII start, the common case, one byte per character.
  std::size_t ascii = 0;
  while (ascii < s.size() && s[ascii] < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(s[i]);
  if (ascii == s.size()) return out;
  // Room for the worst case of three bytes per remaining unit, so the appends below do not
  // reallocate. A surrogate pair needs four bytes for two units and fits as well.
  out.reserve(s.size() + (s.size() - ascii) * 2);
  for (std::size_t i = ascii; i < s.size(); ++i) {
    std::uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++i skips the low half, which would otherwise be read again as a lone surrogate.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // lone surrogate
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // U+00E4 becomes C3 A4: the upper bits 3 go into the lead byte, the lower six, 0x24, into
      // the trailing one.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      // A stray continuation byte or an impossible lead byte is replaced singly, and decoding goes
      // on with the next byte.
      out += u'\xFFFD';
      ++i;
      continue;
    }
    // The sequence announces more bytes than the input holds. This check must come before the loop
    // below, which reads s[i + k] unchecked.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
      out += u'\xFFFD';
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += u'\xFFFD';
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: C3
      // 28 gives U+FFFD and then "(".
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // The reverse of the pairing in Utf16ToUtf8: 0x1F600 leaves 0xF600, which splits into D83D
      // and DE00.
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Null and "" both leave the handle null. Bytes from 0x80 up are read as Windows-1252, so UTF-8
// text has to come in through FromUtf8 instead.
UnicodeString::UnicodeString(const char* ansi) {
  if (!ansi || !*ansi) return;
  const int len = static_cast<int>(std::strlen(ansi));
  Reserve(len);
  for (int i = 0; i < len; ++i) data_[i] = ToWide(static_cast<unsigned char>(ansi[i]));
}

UnicodeString::UnicodeString(const AnsiString& ansi) {
  const int len = ansi.Length();
  if (len == 0) return;
  Reserve(len);
  const char* from = ansi.c_str();
  for (int i = 0; i < len; ++i) data_[i] = ToWide(static_cast<unsigned char>(from[i]));
}

UnicodeString UnicodeString::FromUtf8(std::string_view utf8) {
  std::size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  if (ascii < utf8.size()) {
    const std::u16string w = Utf8ToUtf16(utf8);
    return UnicodeString(w.data(), static_cast<int>(w.size()));
  }
  // ASCII alone, the common case: straight into the string's buffer.
  UnicodeString s;
  // The whole input is ASCII here, so a count of 0 means it was empty.
  if (ascii == 0) return s;
  s.Reserve(static_cast<int>(ascii));
  for (std::size_t i = 0; i < ascii; ++i) s.data_[i] = static_cast<char16_t>(utf8[i]);
  return s;
}

std::string UnicodeString::ToUtf8() const { return Utf16ToUtf8(view()); }

// Covers ASCII and the Latin-1 letters, whose cases lie 32 apart: 0xE4 becomes 0xC4. The division
// sign 0xF7 sits among them and is left out; 0xDF and 0xFF have no capital in this range and stay.
// The first r[i] detaches r from the shared buffer, so *this is unchanged.
UnicodeString UnicodeString::UpperCase() const {
  UnicodeString r = *this;
  for (int i = 1; i <= r.Length(); ++i) {
    const char16_t c = r[i];
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      r[i] = static_cast<char16_t>(c - 32);
  }
  return r;
}

UnicodeString UnicodeString::LowerCase() const {
  UnicodeString r = *this;
  for (int i = 1; i <= r.Length(); ++i) {
    const char16_t c = r[i];
    // 0xD7, the multiplication sign, is the one non-letter in the range.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
      r[i] = static_cast<char16_t>(c + 32);
  }
  return r;
}

int UnicodeString::ToInt() const { return Sysutils::StrToInt(*this); }
int UnicodeString::ToIntDef(int def) const { return Sysutils::StrToIntDef(*this, def); }
// The decimal separator comes from FormatSettings, a comma by default, so the result depends on
// the process-wide settings.
double UnicodeString::ToDouble() const { return Sysutils::StrToFloat(*this); }

AnsiString::AnsiString(const UnicodeString& s) {
  const int len = s.Length();
  if (len == 0) return;
  Reserve(len);
  const char16_t* from = s.c_str();
  for (int i = 0; i < len; ++i) data_[i] = ToAnsi(from[i]);
}

AnsiString::AnsiString(const char16_t* s) {
  const int len = s ? static_cast<int>(std::char_traits<char16_t>::length(s)) : 0;
  if (len == 0) return;
  Reserve(len);
  for (int i = 0; i < len; ++i) data_[i] = ToAnsi(s[i]);
}

// Goes through UTF-16 because the bytes are Windows-1252: 0xE4 comes out as C3 A4.
std::string AnsiString::ToUtf8() const { return UnicodeString(*this).ToUtf8(); }

AnsiString AnsiString::UpperCase() const { return AnsiString(UnicodeString(*this).UpperCase()); }
AnsiString AnsiString::LowerCase() const { return AnsiString(UnicodeString(*this).LowerCase()); }
int AnsiString::ToIntDef(int def) const { return Sysutils::StrToIntDef(UnicodeString(*this), def); }

// Both string types are written as UTF-8, so they can be mixed in one stream.
std::ostream& operator<<(std::ostream& os, const UnicodeString& s) { return os << s.ToUtf8(); }
std::ostream& operator<<(std::ostream& os, const AnsiString& s) { return os << s.ToUtf8(); }

}  // namespace System
