// Colours, fonts, brushes and the canvas of the headless form layer. The
// canvas paints nothing: it measures text with fixed metrics and records
// every drawing operation, so that painting code can be checked as a list.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"

namespace Types {
struct TPoint {
  int X = 0, Y = 0;
};
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
inline TRect Bounds(int l, int t, int w, int h) { return TRect{l, t, l + w, t + h}; }
}  // namespace Types

namespace Graphics {

using Types::TRect;

// 0x00BBGGRR, or a system colour (high byte 0xFF, low byte the system index).
using TColor = std::int32_t;
constexpr TColor RGB(int r, int g, int b) { return (b << 16) | (g << 8) | r; }
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                 clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000,
                 clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00,
                 clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF,
                 clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clBtnFace = clSystemColor | 15, clWindow = clSystemColor | 5,
                 clWindowText = clSystemColor | 8, clBtnText = clSystemColor | 18,
                 clHighlight = clSystemColor | 13, clInfoBk = clSystemColor | 24,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
// "clRed" for named colours, else "$00BBGGRR".
RTL_API UnicodeString ColorToString(TColor c);

// A text set in the "Symbol" font as that font shows it: its letters are
// the Greek ones ("W" the capital omega, "m" mu), some of its other
// characters mathematical signs; the rest shows as itself.
RTL_API std::u16string ShownInSymbolFont(std::u16string_view text);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

class RTL_API TFont : public System::TObject {
  VCL_DECLARE_CLASS()
 public:
  TFont() = default;
  ~TFont() override;
  const UnicodeString& Name() const { return name_; }
  void SetName(const UnicodeString& n) { Set(name_, n); }
  int Size() const { return size_; }
  void SetSize(int s) { Set(size_, s); }
  TColor Color() const { return color_; }
  void SetColor(TColor c) { Set(color_, c); }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles s) { Set(style_, s); }
  void Assign(const TFont& f) {
    if (&f == this) return;
    name_ = f.name_;
    size_ = f.size_;
    color_ = f.color_;
    style_ = f.style_;
    if (OnChange) OnChange();
  }
  // Called after every change.
  std::function<void()> OnChange;

 private:
  template <class V>
  void Set(V& field, const V& value) {
    if (field == value) return;
    field = value;
    if (OnChange) OnChange();
  }
  UnicodeString name_ = u"Tahoma";
  int size_ = 8;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
};

enum TBrushStyle { bsSolid, bsClear };

class RTL_API TBrush : public System::TObject {
  VCL_DECLARE_CLASS()
 public:
  TBrush() = default;
  ~TBrush() override;
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s) { style_ = s; }

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

// Fixed metrics: a character is Size * 3 / 4 pixels wide (two more in the
// "Symbol" font, one more in bold), a line Size + 5 pixels high. Every text
// output and fill is recorded with the font and brush it used.
class RTL_API TCanvas : public System::TObject {
  VCL_DECLARE_CLASS()
 public:
  TCanvas() = default;
  ~TCanvas() override;
  TFont& Font() { return font_; }
  TBrush& Brush() { return brush_; }
  virtual int TextWidth(const UnicodeString& text);
  virtual int TextHeight(const UnicodeString& text);
  virtual void TextOut(int x, int y, const UnicodeString& text);
  virtual void TextRect(const TRect& rect, int x, int y, const UnicodeString& text);
  virtual void FillRect(const TRect& rect);

  // The recorded operations, e.g. `text 8,3 "M" Tahoma clBlack b` or
  // `fill 0,0,100,20 clBtnFace`.
  const std::vector<std::string>& Ops() const { return ops_; }
  void ClearOps() { ops_.clear(); }

 private:
  std::string FontState();
  TFont font_;
  TBrush brush_;
  std::vector<std::string> ops_;
};

}  // namespace Graphics
