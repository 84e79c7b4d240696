// The face in which pictures of forms measure and draw their texts.
//
// A picture cannot rely on the forms' own fonts being installed where it is
// viewed, so it draws every text in one face whose advance widths it
// carries, DejaVu Sans Condensed, at the size and weight of the control's
// font, and narrows or widens it to the widths of that font: Tahoma, Arial
// and MS Sans Serif run about 5% narrower, Verdana about 11% wider. So a
// text that fits on the form fits in the picture, and word wrap breaks lines
// where the form does.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Graphics.h"

namespace Forms {

struct PictureFace {
  static constexpr const char* kFamily = "DejaVu Sans Condensed";

  int px = 11;  // the font's size in pixels (points at 96 pixels an inch)
  bool bold = false;
  double stretch = 0.95;  // the font's widths over those of the face


  // The face of a font.
  static PictureFace Of(const Graphics::TFont& font);
  // The text's width on one line, in pixels: in the face, and stretched to the font's.
  double FaceWidth(std::u16string_view text) const;
  double Width(std::u16string_view text) const { return FaceWidth(text) * stretch; }
  // From the top of a line to its baseline, and from one line to the next.
  int Ascent() const;
  int LineHeight() const;
  // The lines a text shows: its line breaks ("\r\n", "\n" or "\r") end lines;
  // with word wrap a line also ends at the blank before a word that would
  // pass the width, and a word wider than the width stands alone on its line.
  std::vector<std::u16string> Lines(std::u16string_view text, bool wordWrap, int width) const;
};

}  // namespace Forms
