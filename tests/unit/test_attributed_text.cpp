// Attributed text as drawing operations on the recording canvas (fixed
// metrics: Tahoma 8 is 6 pixels a character, Symbol 8, bold one more; 13 high),
// and as the user reads it, in the add-in's labels and in the host's texts.
#include <gtest/gtest.h>

#include "RowName.h"

#include "BTL_DrawText.h"
#include "CTL_Label.h"
#include "ShownText.h"

namespace {

using Ops = std::vector<std::string>;

// One markup text with both expected results. An operation reads: kind, x,y, the piece in quotes,
// font, colour and style, where "-" is plain and b, i, u stand for bold, italic and underlined.
struct MarkupCase {
  const char16_t* text;
  Ops ops;
  std::string shown;  // as the user reads it
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

// Alignment 0 starts at the left edge; true leaves the background unfilled, so no fill operation
// is expected. A 13 high line in a 20 high rectangle begins at (20 - 13) / 2 = 3, hence the y in
// the table.
TEST_P(Markup, DrawsAsLogged) {
  Graphics::TCanvas canvas;
  canvas.Font().SetColor(Graphics::clBlack);
  BTL::DrawAttributedText(canvas, Types::Rect(0, 0, 100, 20), GetParam().text, 0, true);
  EXPECT_EQ(canvas.Ops(), GetParam().ops);
}

// Add-in and host each have their own reader of the markup; both must give the same text for every
// row.
TEST_P(Markup, ReadsAsTheSymbolFontShowsIt) {
  Graphics::TCanvas canvas;
  EXPECT_EQ(BTL::COutletList(GetParam().text, canvas, Types::Rect(0, 0, 100, 20)).ShownText().ToUtf8(),
            GetParam().shown);
  EXPECT_EQ(TH::ShownText(GetParam().text), GetParam().shown);
}

// The x values add up the widths of the pieces before. "#sbFett" is 4 bold characters of 7, so the
// next piece starts at 28; "#y3abcde" puts 3 characters in Symbol at 8 each, so "de" starts at 24.
// A count beyond the text, as in "#y9ab", stops at its end, and a lone "\" or "#" at the end draws
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Markup,
    ::testing::Values(
        MarkupCase{u"M\\W", {"text 0,3 \"M\" Tahoma clBlack -", "text 6,3 \"W\" Symbol clBlack -"}, "MΩ"},
        MarkupCase{u"#sbFett#r x",
                   {"text 0,3 \"Fett\" Tahoma clBlack b", "text 28,3 \" x\" Tahoma clBlack -"}, "Fett x"},
        MarkupCase{u"#sb#sxA", {"text 0,3 \"A\" Tahoma clBlack -"}, "A"},
        MarkupCase{u"#si#suA", {"text 0,3 \"A\" Tahoma clBlack iu"}, "A"},
        MarkupCase{u"#crRot", {"text 0,3 \"Rot\" Tahoma clRed -"}, "Rot"},
        MarkupCase{u"#cna#cZb#rc",
                   {"text 0,3 \"a\" Tahoma clNavy -", "text 6,3 \"b\" Tahoma clNavy -",
                    "text 12,3 \"c\" Tahoma clBlack -"}, "abc"},
        MarkupCase{u"#y3abcde",
                   {"text 0,3 \"abc\" Symbol clBlack -", "text 24,3 \"de\" Tahoma clBlack -"}, "αβχde"},
        MarkupCase{u"#y9ab", {"text 0,3 \"ab\" Symbol clBlack -"}, "αβ"},
        MarkupCase{u"#y0ab", {"text 0,3 \"ab\" Tahoma clBlack -"}, "ab"},
        MarkupCase{u"#Ypq", {"text 0,3 \"p\" Symbol clBlack -", "text 8,3 \"q\" Tahoma clBlack -"}, "πq"},
        MarkupCase{u"a##b",
                   {"text 0,3 \"a\" Tahoma clBlack -", "text 6,3 \"#\" Tahoma clBlack -",
                    "text 12,3 \"b\" Tahoma clBlack -"}, "a#b"},
        MarkupCase{u"a##", {"text 0,3 \"a\" Tahoma clBlack -"}, "a"},
        MarkupCase{u"5#r", {"text 0,3 \"5\" Tahoma clBlack -", "text 6,3 \"r\" Tahoma clBlack -"}, "5r"},
        MarkupCase{u"#x12", {"text 0,3 \"2\" Tahoma clBlack -"}, "2"},
        MarkupCase{u"ab\\", {"text 0,3 \"ab\" Tahoma clBlack -"}, "ab"},
        MarkupCase{u"< 0,3 m\\W", {"text 0,3 \"< 0,3 m\" Tahoma clBlack -", "text 42,3 \"W\" Symbol clBlack -"},
                   "< 0,3 mΩ"},
        MarkupCase{u"> 1 M#Y\\W \\m#y2\\-A",
                   {"text 0,3 \"> 1 M\" Tahoma clBlack -", "text 30,3 \"\\\" Symbol clBlack -",
                    "text 38,3 \"W \" Tahoma clBlack -", "text 50,3 \"m\" Symbol clBlack -",
                    "text 58,3 \"\\-\" Symbol clBlack -", "text 74,3 \"A\" Tahoma clBlack -"},
                   "> 1 M∴W μ∴−A"},
        MarkupCase{u"", {}, ""}),
    testnames::ByText());

TEST(AttributedText, MeasuresInTheBaseFontAndPlacesByAlignment) {
  Graphics::TCanvas canvas;
  const Types::TRect r = Types::Rect(10, 0, 110, 21);
  // "\W" is 6 wide in the base font although drawn in Symbol: centred at 10 + 47.
  BTL::DrawAttributedText(canvas, r, u"\\W", 2, false);
  // Right-aligned: two characters of 6 end at 110, so they start at 98. With true there is no
  // second fill.
  BTL::DrawAttributedText(canvas, r, u"ab", 1, true);
  // The edit variant insets its area by 1 at the left and top and by 3 at the right, and draws at
  // the top instead of centring vertically.
  BTL::DrawAttributedEditText(canvas, r, u"x", 0, false);
  EXPECT_EQ(canvas.Ops(), (Ops{"fill 10,0,110,21 clWhite", "text 57,4 \"W\" Symbol clWindowText -",
                               "text 98,4 \"ab\" Tahoma clWindowText -",
                               "fill 11,1,107,21 clWhite", "text 11,1 \"x\" Tahoma clWindowText -"}));
  EXPECT_EQ(BTL::CountChar(u"a.b.c", u'.'), 2);
  EXPECT_EQ(BTL::CountChar(u"", u'.'), 0);
}

TEST(AttributedText, LabelPaintsMarkupOnlyWithTheSwitchOn) {
  TCTL_Label label(nullptr);
  label.SetBounds(0, 0, 100, 20);
  label.SetCaption(u"M\\W");
  label.Font().SetColor(Graphics::clBlack);
  // With the switch off the caption goes out literally in a single clipped operation, backslash
  // included.
  label.Paint();
  EXPECT_EQ(label.Canvas().Ops(),
            (Ops{"fill 0,0,100,20 clBtnFace", "textrect 0,0,100,20 0,0 \"M\\W\" Tahoma clBlack -"}));
  EXPECT_EQ(label.DisplayText().ToUtf8(), "M\\W");

  const int repaints = label.RepaintCount();
  // Set twice on purpose: only the change may repaint, so the count rises by exactly one.
  label.SetTextHasAttributes(true);
  label.SetTextHasAttributes(true);
  EXPECT_EQ(label.RepaintCount(), repaints + 1);
  label.SetAlignment(Controls::taCenter);
  label.Canvas().ClearOps();
  label.Paint();
  // "M" and "W" measure 12 in the base font, so the text starts at (100 - 12) / 2 = 44 and the
  // second piece at 50.
  EXPECT_EQ(label.Canvas().Ops(),
            (Ops{"fill 0,0,100,20 clBtnFace", "text 44,3 \"M\" Tahoma clBlack -",
                 "text 50,3 \"W\" Symbol clBlack -"}));
  // What a picture of the label shows.
  EXPECT_EQ(label.DisplayText().ToUtf8(), "MΩ");
  // Transparent: no fill; an empty caption draws nothing.
  label.SetTransparent(true);
  label.SetCaption(u"");
  // The canvas keeps adding to its list; without clearing it, the operations of the previous paint
  // would still be there.
  label.Canvas().ClearOps();
  label.Paint();
  EXPECT_TRUE(label.Canvas().Ops().empty());
}

}  // namespace
