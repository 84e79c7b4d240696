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
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
  return UnicodeString(buf);
}

int TCanvas::TextWidth(const UnicodeString& text) {
  int perChar = font_.Size() * 3 / 4;
  if (font_.Name() == u"Symbol") perChar += 2;
  if (font_.Style() & fsBold) perChar += 1;
  return perChar * text.Length();
}

int TCanvas::TextHeight(const UnicodeString&) { return font_.Size() + 5; }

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
  if (brush_.Style() == bsClear) return;
  ops_.push_back("fill " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                 std::to_string(r.Right) + "," + std::to_string(r.Bottom) + " " +
                 ColorToString(brush_.Color()).ToUtf8());
}

}  // namespace Graphics
