/*
 * Measures text by arithmetic on the font and turns drawing calls into lines of text in the
 * canvas's operation list. Each line takes its font or brush settings at the moment of the call,
 * so these must be set before drawing; later changes leave recorded lines alone. Colours pass
 * through ColorToString. ShownInSymbolFont stands apart: the canvas measures and records text as
 * given, without that mapping.
 */
#include "Graphics.h"

#include <cstdio>

namespace Graphics {

VCL_DEFINE_CLASS(TFont, System::TObject)
VCL_DEFINE_CLASS(TBrush, System::TObject)
VCL_DEFINE_CLASS(TCanvas, System::TObject)

TFont::~TFont() = default;
TBrush::~TBrush() = default;
TCanvas::~TCanvas() = default;

UnicodeString ColorToString(TColor c) {
  static const struct {
    TColor color;
    const char16_t* name;
  } kNames[] = {{clBlack, u"clBlack"},     {clMaroon, u"clMaroon"},   {clGreen, u"clGreen"},
                {clOlive, u"clOlive"},     {clNavy, u"clNavy"},       {clPurple, u"clPurple"},
                {clTeal, u"clTeal"},       {clGray, u"clGray"},       {clSilver, u"clSilver"},
                {clRed, u"clRed"},         {clLime, u"clLime"},       {clYellow, u"clYellow"},
                {clBlue, u"clBlue"},       {clFuchsia, u"clFuchsia"}, {clAqua, u"clAqua"},
                {clWhite, u"clWhite"},     {clBtnFace, u"clBtnFace"}, {clWindow, u"clWindow"},
                {clWindowText, u"clWindowText"}, {clBtnText, u"clBtnText"},
                {clHighlight, u"clHighlight"}, {clInfoBk, u"clInfoBk"}, {clNone, u"clNone"},
                {clDefault, u"clDefault"}};
  for (const auto& n : kNames)
    if (n.color == c) return n.name;
  char buf[16];
  // The cast lets a system colour, negative as a TColor, print its bits: 0xFF000001 gives
  // "$FF000001", and RGB(1, 2, 3) gives "$00030201".
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
  return UnicodeString(buf);
}

std::u16string ShownInSymbolFont(std::u16string_view text) {
  // The font's characters from "A" to "z", then the signs it shows in place
  // of others.
  static constexpr char16_t kLetters[] =
      u"\u0391\u0392\u03A7\u0394\u0395\u03A6\u0393\u0397\u0399\u03D1\u039A\u039B\u039C\u039D\u039F\u03A0"
      u"\u0398\u03A1\u03A3\u03A4\u03A5\u03C2\u03A9\u039E\u03A8\u0396"
      u"[\u2234]\u22A5_\u203E"
      u"\u03B1\u03B2\u03C7\u03B4\u03B5\u03C6\u03B3\u03B7\u03B9\u03D5\u03BA\u03BB\u03BC\u03BD\u03BF\u03C0"
      u"\u03B8\u03C1\u03C3\u03C4\u03C5\u03D6\u03C9\u03BE\u03C8\u03B6";
  // No code here may lie between "A" and "z": those are replaced from kLetters before this table
  // is searched.
  static constexpr struct {
    char16_t code, shown;
  } kSigns[] = {{u'"', u'\u2200'},   {u'$', u'\u2203'},   {u'\'', u'\u220B'},  {u'*', u'\u2217'},
                {u'-', u'\u2212'},   {u'@', u'\u2245'},   {u'~', u'\u223C'},   {u'\u00A3', u'\u2264'},
                {u'\u00A5', u'\u221E'}, {u'\u00B3', u'\u2265'}, {u'\u00B4', u'\u00D7'}, {u'\u00B5', u'\u221D'},
                {u'\u00B8', u'\u00F7'}, {u'\u00B9', u'\u2260'}, {u'\u00BA', u'\u2261'}, {u'\u00BB', u'\u2248'},
                {u'\u00D6', u'\u221A'}};
  std::u16string shown(text);
  for (char16_t& c : shown) {
    if (c >= u'A' && c <= u'z') {
      // kLetters needs an entry for each of the 58 codes, the six between "Z" and "a" included:
      // "W" is 22 places after "A" and finds the capital omega there.
      c = kLetters[c - u'A'];
      continue;
    }
    for (const auto& s : kSigns)
      if (s.code == c) {
        c = s.shown;
        break;
      }
  }
  return shown;
}

int TCanvas::TextWidth(const UnicodeString& text) {
  // Multiplies before the integer division: size 8 gives 6 pixels, size 9 gives 27 / 4 = 6.
  int perChar = font_.Size() * 3 / 4;
  if (font_.Name() == u"Symbol") perChar += 2;
  if (font_.Style() & fsBold) perChar += 1;
  return perChar * text.Length();
}

int TCanvas::TextHeight(const UnicodeString&) { return font_.Size() + 5; }

// The size is left out, so outputs that differ only in font size record the same state. Style
// letters keep a fixed order, "bu" for bold underline, and "-" stands for no style.
std::string TCanvas::FontState() {
  std::string s = font_.Name().ToUtf8() + " " + ColorToString(font_.Color()).ToUtf8() + " ";
  const TFontStyles st = font_.Style();
  if (st & fsBold) s += 'b';
  if (st & fsItalic) s += 'i';
  if (st & fsUnderline) s += 'u';
  if (st & fsStrikeOut) s += 's';
  if (!st) s += '-';
  return s;
}

void TCanvas::TextOut(int x, int y, const UnicodeString& text) {
  ops_.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " \"" + text.ToUtf8() +
                 "\" " + FontState());
}

void TCanvas::TextRect(const TRect& r, int x, int y, const UnicodeString& text) {
  ops_.push_back("textrect " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                 std::to_string(r.Right) + "," + std::to_string(r.Bottom) + " " +
                 std::to_string(x) + "," + std::to_string(y) + " \"" + text.ToUtf8() + "\" " +
                 FontState());
}

void TCanvas::FillRect(const TRect& r) {
  // A clear brush leaves no line at all, not even an empty fill.
  if (brush_.Style() == bsClear) return;
  ops_.push_back("fill " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                 std::to_string(r.Right) + "," + std::to_string(r.Bottom) + " " +
                 ColorToString(brush_.Color()).ToUtf8());
}

}  // namespace Graphics
