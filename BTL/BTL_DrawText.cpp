/*
 * Turns a marked-up text into a list of outlets, some of which change the canvas font while others
 * draw text. The COutletList constructor does the whole parse and remembers the canvas font,
 * colour and style as the base that markup can return to, so the canvas must have its font set
 * before the list is built. Drawing then walks the outlets in order, and each text appears in
 * whatever state the earlier ones left. The free drawing functions and CLabelExtension build such
 * a list for each paint and drop it afterwards.
 */
#include "BTL_DrawText.h"

#include "UTL_Assert.h"
#include "UTL_STR_UtilitiesW.h"

namespace BTL {

namespace {
const char16_t* const kSymbolFont = u"Symbol";

// Letters are matched case-sensitively; on false the colour argument is left unset and must not be
// used.
bool ColorOfLetter(unsigned char letter, Graphics::TColor& color) {
  using namespace Graphics;
  static const struct {
    char letter;
    TColor color;
  } kColors[] = {{'1', RGB(192, 192, 192)}, {'2', RGB(128, 128, 128)}, {'3', RGB(128, 128, 128)},
                 {'b', RGB(0, 0, 255)},     {'c', RGB(0, 255, 255)},   {'g', RGB(0, 128, 0)},
                 {'k', RGB(0, 0, 0)},       {'l', RGB(0, 255, 0)},     {'m', RGB(128, 0, 128)},
                 {'n', RGB(0, 0, 128)},     {'o', RGB(128, 128, 0)},   {'p', RGB(255, 0, 255)},
                 {'r', RGB(255, 0, 0)},     {'t', RGB(0, 128, 128)},   {'w', RGB(255, 255, 255)},
                 {'y', RGB(255, 255, 0)}};
  for (const auto& c : kColors)
    if (c.letter == static_cast<char>(letter)) {
      color = c.color;
      return true;
    }
  return false;
}
}  // namespace

AOutlet::~AOutlet() = default;

void CColorOutlet::Draw(TCanvas& canvas, int, int) { canvas.Font().SetColor(color_); }

void CStyleOutlet::Draw(TCanvas& canvas, int, int) {
  // Without replace the style is added to the current one, so bold followed by italic gives both.
  canvas.Font().SetStyle(replace_ ? style_ : UnionFontStyles(canvas.Font().Style(), style_));
}

void CFontOutlet::Draw(TCanvas& canvas, int, int) { canvas.Font().SetName(name_); }

void CTextOutlet::DrawInRect(TCanvas& canvas, int x, int y) {
  TRect r = rect_ ? *rect_ : TRect{};
  // The left edge only moves to the right, up to x, so the rectangle does not begin before the
  // text.
  if (x > r.Left) r.Left = x;
  canvas.TextRect(r, x, y, text_);
}

Graphics::TFontStyles UnionFontStyles(Graphics::TFontStyles a, Graphics::TFontStyles b) {
  return a | b;
}

int CountChar(const UnicodeString& text, char16_t c) {
  int n = 0;
  for (char16_t ch : text.view()) n += ch == c;
  return n;
}

// --- outlet list ------------------------------------------------------------------------------

COutletList::COutletList(const UnicodeString& text, TCanvas& canvas, const TRect& rect)
    : text_(text),
      canvas_(canvas),
      rect_(rect),
      baseName_(canvas.Font().Name()),
      baseColor_(canvas.Font().Color()),
      baseStyle_(canvas.Font().Style()) {
  // Positions count from 0 here. In "a#crb" the segment "a" moves p to 1, the markup "#cr" moves
  // it to 4, and "b" is added after the loop. Both handlers must return at least 1, or the loop
  // would not end.
  const CUnicodeString s(text_);
  const int n = text_.Length();
  int p = 0;
  int q = s.FindFirstOf(u'\\', u'#', p);
  while (q >= 0) {
    p += q > p ? HandleSegment(p, q - p) : HandleMarkup(p);
    q = p < n ? s.FindFirstOf(u'\\', u'#', p) : -1;
  }
  if (p < n) HandleSegment(p, n - p);
}

COutletList::~COutletList() {
  // The list owns its outlets, which is why copying it is disabled.
  for (AOutlet* o : outlets_) delete o;
}

int COutletList::HandleSegment(int start, int length) {
  if (start < 0 || length < 0 || start + length > text_.Length()) {
    ::AssertionFailed("", "BTL_DrawText", 227);
    return length > 0 ? length : 1;
  }
  // SubString counts from 1, hence the shift by one.
  AddText(text_.SubString(start + 1, length));
  return length;
}

void COutletList::AddText(const UnicodeString& text) {
  // The outlet keeps a pointer to the list's own rect_, so it must not outlive the list.
  outlets_.push_back(new CTextOutlet(text, &rect_));
}

void COutletList::AddSymbolText(const UnicodeString& text) {
  // The two font outlets enclose the text, so the switch to the symbol font ends with it; colour
  // and style carry on through.
  outlets_.push_back(new CFontOutlet(kSymbolFont));
  AddText(text);
  outlets_.push_back(new CFontOutlet(baseName_));
}

int COutletList::HandleMarkup(int p) {
  const int n = text_.Length();
  const std::u16string_view v = text_.view();
  if (v[static_cast<size_t>(p)] == u'\\') {
    // A backslash at the very end is consumed and draws nothing.
    if (p + 1 >= n) return 1;
    AddSymbolText(UnicodeString(&v[static_cast<size_t>(p) + 1], 1));
    return 2;
  }
  // "#" needs two characters behind it.
  if (n - p - 1 < 2) return 1;
  const char16_t select = v[static_cast<size_t>(p) + 1];
  const char16_t arg = v[static_cast<size_t>(p) + 2];
  const unsigned char letter = static_cast<unsigned char>(arg & 0xFF);
  switch (select) {
    case u'Y':
      AddSymbolText(UnicodeString(&arg, 1));
      return 3;
    case u'y': {
      if (arg < u'1' || arg > u'9') return 3;
      // The digit says how many characters follow in the symbol font, cut to what is left. In
      // "#y3ab" only 2 of the 3 are there, so 2 are taken and 5 consumed in all.
      const int count = std::min(arg - u'0', n - (p + 3));
      AddSymbolText(text_.SubString(p + 4, count));
      return 3 + count;
    }
    case u's': {
      Graphics::TFontStyles style = 0;
      switch (letter) {
        case 'b': style = Graphics::fsBold; break;
        case 'i': style = Graphics::fsItalic; break;
        case 'u': style = Graphics::fsUnderline; break;
        case 's': style = Graphics::fsStrikeOut; break;
        default:
          // Any other letter clears the style entirely, rather than going back to the base style.
          outlets_.push_back(new CStyleOutlet(true, 0));
          return 3;
      }
      outlets_.push_back(new CStyleOutlet(false, style));
      return 3;
    }
    case u'c': {
      // A letter without a colour leaves the colour as it is.
      Graphics::TColor color;
      if (ColorOfLetter(letter, color)) outlets_.push_back(new CColorOutlet(color));
      return 3;
    }
    case u'#':
      AddText(u"#");
      // Only two characters are consumed, so the third is parsed afresh as text or markup.
      return 2;
    case u'r':
      // Restores font name, colour and style as they were when the list was built. This code takes
      // no argument, so the character after it is ordinary input.
      outlets_.push_back(new CFontOutlet(baseName_));
      outlets_.push_back(new CColorOutlet(baseColor_));
      outlets_.push_back(new CStyleOutlet(true, baseStyle_));
      return 2;
    default:
      // An unknown code is skipped together with its argument and leaves no trace in the text.
      return 3;
  }
}

int COutletList::GetWidth() {
  int w = 0;
  for (AOutlet* o : outlets_) w += o->GetWidth(canvas_);
  return w;
}

int COutletList::GetHeight() {
  int h = 0;
  for (AOutlet* o : outlets_) h = std::max(h, o->GetHeight(canvas_));
  return h;
}

int COutletList::GetLeft(const TRect& rect, int alignment) {
  const int width = GetWidth();
  switch (alignment) {
    case 0:
      return rect.Left;
    case 1:
      return rect.Right - width;
    default:
      // For a rectangle from 10 to 110 and a width of 40 this gives 40. A text wider than the
      // rectangle sticks out on both sides: width 140 gives -10.
      return rect.Left + (rect.Right - rect.Left - width) / 2;
  }
}

int COutletList::GetTop(const TRect& rect) {
  return rect.Top + (rect.Bottom - rect.Top - GetHeight()) / 2;
}

void COutletList::Draw(int x, int y) {
  int offset = 0;
  for (AOutlet* o : outlets_) {
    o->Draw(canvas_, x + offset, y);
    // The width is taken after drawing, under the font and style now in force. Outlets that only
    // change the font have width 0 and do not move the position.
    offset += o->GetWidth(canvas_);
  }
}

UnicodeString COutletList::Text() const {
  UnicodeString t;
  for (AOutlet* o : outlets_) o->AppendText(t);
  return t;
}

UnicodeString COutletList::ShownText() const {
  std::u16string shown;
  // Text ahead of the first font outlet is in the base font, which may itself be the symbol font.
  // From there the flag follows the font outlets just as Draw would, without touching the canvas.
  bool symbol = baseName_ == kSymbolFont;
  for (AOutlet* o : outlets_) {
    if (const auto* font = dynamic_cast<const CFontOutlet*>(o)) {
      symbol = font->Name() == kSymbolFont;
      continue;
    }
    UnicodeString text;
    o->AppendText(text);
    shown += symbol ? Graphics::ShownInSymbolFont(text.view()) : std::u16string(text.view());
  }
  return UnicodeString(shown);
}

void DrawAttributedText(TCanvas& canvas, const TRect& rect, const UnicodeString& text,
                        int alignment, bool transparent) {
  COutletList list(text, canvas, rect);
  // The position is worked out before anything is drawn, while the canvas still has its base font.
  const int x = list.GetLeft(rect, alignment), y = list.GetTop(rect);
  if (!transparent) canvas.FillRect(rect);
  list.Draw(x, y);
}

void DrawAttributedEditText(TCanvas& canvas, const TRect& rect, const UnicodeString& text,
                            int alignment, bool transparent) {
  // The inset rectangle serves for placing and filling, while the outlets are given the full one.
  const TRect inner{rect.Left + 1, rect.Top + 1, rect.Right - 3, rect.Bottom};
  COutletList list(text, canvas, rect);
  const int x = list.GetLeft(inner, alignment), y = inner.Top;
  if (!transparent) canvas.FillRect(inner);
  list.Draw(x, y);
}

// --- label painting ------------------------------------------------------------------------------

bool CLabelExtension::Paint() {
  // False tells the caller that nothing was painted.
  if (!textHasAttributes_) return false;
  TCanvas& canvas = label_->Canvas();
  if (!label_->Transparent()) {
    canvas.Brush().SetColor(label_->Color());
    canvas.Brush().SetStyle(Graphics::bsSolid);
  } else if (label_->Parent()) {
    canvas.Brush().SetColor(label_->Parent()->Color());
    canvas.Brush().SetStyle(Graphics::bsClear);
  }
  // The font is assigned afresh on each paint, because the list takes its base from the canvas and
  // earlier markup may have left another colour or style there.
  canvas.Font().Assign(label_->Font());
  DrawAttributedText(canvas, label_->ClientRect(), label_->Caption(), label_->Alignment(),
                     label_->Transparent());
  return true;
}

void CLabelExtension::SetTextHasAttributes(bool on) {
  // An unchanged switch returns early and so causes no repaint.
  if (on == textHasAttributes_) return;
  textHasAttributes_ = on;
  label_->Repaint();
}

}  // namespace BTL
