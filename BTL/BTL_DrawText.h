// Attributed text: short texts with inline markup that switches characters
// to the "Symbol" font or changes colour and style, parsed into a list of
// drawing elements (outlets), measured, placed and drawn on a canvas.
#pragma once
#include <memory>
#include <vector>

#include "StdCtrls.h"

namespace BTL {

using Graphics::TCanvas;
using Types::TRect;

class AOutlet {
 public:
  virtual ~AOutlet();
  virtual int GetWidth(TCanvas& canvas) { return 0; }
  virtual int GetHeight(TCanvas& canvas) { return 0; }
  // Applies the outlet to the canvas or draws it at x, y.
  virtual void Draw(TCanvas& canvas, int x, int y) {}
  virtual void DrawInRect(TCanvas& canvas, int x, int y) { Draw(canvas, x, y); }
  virtual void AppendText(UnicodeString& text) {}
};

class CColorOutlet : public AOutlet {
 public:
  explicit CColorOutlet(Graphics::TColor color) : color_(color) {}
  void Draw(TCanvas& canvas, int x, int y) override;
  Graphics::TColor Color() const { return color_; }

 private:
  Graphics::TColor color_;
};

class CStyleOutlet : public AOutlet {
 public:
  CStyleOutlet(bool replace, Graphics::TFontStyles style) : replace_(replace), style_(style) {}
  void Draw(TCanvas& canvas, int x, int y) override;

 private:
  bool replace_;
  Graphics::TFontStyles style_;
};

class CFontOutlet : public AOutlet {
 public:
  explicit CFontOutlet(const UnicodeString& name) : name_(name) {}
  void Draw(TCanvas& canvas, int x, int y) override;
  const UnicodeString& Name() const { return name_; }

 private:
  UnicodeString name_;
};

class CTextOutlet : public AOutlet {
 public:
  CTextOutlet(const UnicodeString& text, const TRect* rect) : text_(text), rect_(rect) {}
  int GetWidth(TCanvas& canvas) override { return canvas.TextWidth(text_); }
  int GetHeight(TCanvas& canvas) override { return canvas.TextHeight(text_); }
  void Draw(TCanvas& canvas, int x, int y) override { canvas.TextOut(x, y, text_); }
  void DrawInRect(TCanvas& canvas, int x, int y) override;
  void AppendText(UnicodeString& text) override { text += text_; }

 private:
  UnicodeString text_;
  const TRect* rect_;
};

class COutletList {
 public:
  // Builds the outlets of the text; the base font is the canvas font now.
  COutletList(const UnicodeString& text, TCanvas& canvas, const TRect& rect);
  COutletList(const COutletList&) = delete;
  COutletList& operator=(const COutletList&) = delete;
  ~COutletList();
  int GetWidth();
  int GetHeight();
  // Start position: left by alignment (0 left, 1 right, else centre); top centred.
  int GetLeft(const TRect& rect, int alignment);
  int GetTop(const TRect& rect);
  void Draw(int x, int y);
  int Count() const { return static_cast<int>(outlets_.size()); }
  // The visible text of all outlets.
  UnicodeString Text() const;
  // That text as the user reads it: what stands in the "Symbol" font as that
  // font shows it ("M\W" reads "MΩ").
  UnicodeString ShownText() const;

 private:
  // Adds the outlets of the segment at start; returns the characters consumed.
  int HandleSegment(int start, int length);
  int HandleMarkup(int start);
  void AddText(const UnicodeString& text);
  void AddSymbolText(const UnicodeString& text);
  UnicodeString text_;
  TCanvas& canvas_;
  TRect rect_;
  UnicodeString baseName_;
  Graphics::TColor baseColor_;
  Graphics::TFontStyles baseStyle_;
  std::vector<AOutlet*> outlets_;
};

void DrawAttributedText(TCanvas& canvas, const TRect& rect, const UnicodeString& text,
                        int alignment, bool transparent);
// For the client area of an edit: inset by 1 at the left and top and 3 at
// the right, placed at the top.
void DrawAttributedEditText(TCanvas& canvas, const TRect& rect, const UnicodeString& text,
                            int alignment, bool transparent);

Graphics::TFontStyles UnionFontStyles(Graphics::TFontStyles a, Graphics::TFontStyles b);
// The number of UTF-16 code units of the text equal to the character.
int CountChar(const UnicodeString& text, char16_t c);

// The painting companion of a label whose caption carries markup.
class CLabelExtension {
 public:
  explicit CLabelExtension(Stdctrls::TLabel* label) : label_(label) {}
  // Paints the label with its markup; false when the switch is off.
  bool Paint();
  bool TextHasAttributes() const { return textHasAttributes_; }
  void SetTextHasAttributes(bool on);

 private:
  Stdctrls::TLabel* label_;
  bool textHasAttributes_ = false;
};

}  // namespace BTL
