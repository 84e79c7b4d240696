/*
 * Turns RTF into plain text in one forward pass and hands other text through nearly as given.
 * GetPlainText tells them apart by the opening characters; Convert counts braces and appends to
 * the shared result only at group depth 1. Nested groups such as font tables therefore leave no
 * text.
 */
#include "BTL_RTF2Plain.h"

#include "SysUtils.h"
#include "UTL_STR_Utilities.h"

namespace BTL {

namespace {
bool EndsControlWord(char16_t c) {
  return c == u' ' || c == u'\\' || c == u'{' || c == u'}' || c == u'\r' || c == u'\n';
}
}  // namespace

UnicodeString CRTF2Plain::GetPlainText() {
  if (text_.Length() > 5 && text_.SubString(1, 5) == u"{\\rtf") {
    Convert();
    return result_;
  }
  if (lineBreak_ == u"\n")
    return System::Sysutils::StringReplace(text_, u"\r\n", u"\n", System::Sysutils::rfReplaceAll);
  return text_;
}

void CRTF2Plain::Convert() {
  const std::u16string_view v = text_.view();
  const size_t n = v.size();
  int depth = 0;
  size_t i = 0;
  while (i < n) {
    const char16_t c = v[i];
    if (c == u'{') {
      ++depth;
      ++i;
      continue;
    }
    if (c == u'}') {
      --depth;
      ++i;
      continue;
    }
    if (depth != 1) {
      // Inside a nested group: skipped, escaped braces included.
      i += (c == u'\\' && i + 1 < n) ? 2 : 1;
      continue;
    }
    if (c != u'\\' || i + 1 == n) {
      // Raw line ends only lay out the RTF source; breaks in the text come from "\par".
      if (c != u'\r' && c != u'\n') result_ += c;
      ++i;
      continue;
    }
    const char16_t next = v[i + 1];
    if (next == u'\\' || next == u'{' || next == u'}') {
      result_ += next;
      i += 2;
    } else if (next == u'\'') {
      // "\'hh": an incomplete or malformed escape is dropped.
      if (i + 3 >= n) break;
      const int hi = UTL::HexDigitOrNone(v[i + 2]), lo = UTL::HexDigitOrNone(v[i + 3]);
      if (hi >= 0 && lo >= 0) result_ += static_cast<char16_t>(hi * 16 + lo);
      i += 4;
    } else {
      // Stopping at n - 1 keeps v[j] readable. Digits stay in the word, so "\fs20" and "\pard"
      // differ from "\par" and vanish. One blank after a word belongs to it: "A\par B" gives "A",
      // the break, "B".
      size_t j = i + 1;
      while (j < n - 1 && !EndsControlWord(v[j])) ++j;
      const std::u16string_view word = v.substr(i, j - i);
      if (v[j] == u' ') ++j;
      if (word == u"\\par") result_ += lineBreak_;
      i = j;
    }
  }
  if (result_ == lineBreak_) result_ = UnicodeString();
}

}  // namespace BTL
