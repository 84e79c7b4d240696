// Attributed text as drawing operations on the recording canvas (fixed
// metrics: Tahoma 8 is 6 pixels a character, Symbol 8, bold one more; 13 high).
#include <gtest/gtest.h>

#include "RowName.h"

#include "BTL_DrawText.h"
#include "CTL_Label.h"

namespace {

using Ops = std::vector<std::string>;

struct MarkupCase {
  const char16_t* text;
  Ops ops;
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, DrawsAsLogged) {
  Graphics::TCanvas canvas;
  canvas.Font().SetColor(Graphics::clBlack);
  BTL::DrawAttributedText(canvas, Types::Rect(0, 0, 100, 20), GetParam().text, 0, true);
  EXPECT_EQ(canvas.Ops(), GetParam().ops);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Markup,
    ::testing::Values(
        MarkupCase{u"M\\W", {"text 0,3 \"M\" Tahoma clBlack -", "text 6,3 \"W\" Symbol clBlack -"}},
        MarkupCase{u"#sbFett#r x",
                   {"text 0,3 \"Fett\" Tahoma clBlack b", "text 28,3 \" x\" Tahoma clBlack -"}},
        MarkupCase{u"#sb#sxA", {"text 0,3 \"A\" Tahoma clBlack -"}},
        MarkupCase{u"#si#suA", {"text 0,3 \"A\" Tahoma clBlack iu"}},
        MarkupCase{u"#crRot", {"text 0,3 \"Rot\" Tahoma clRed -"}},
        MarkupCase{u"#cna#cZb#rc",
                   {"text 0,3 \"a\" Tahoma clNavy -", "text 6,3 \"b\" Tahoma clNavy -",
                    "text 12,3 \"c\" Tahoma clBlack -"}},
        MarkupCase{u"#y3abcde",
                   {"text 0,3 \"abc\" Symbol clBlack -", "text 24,3 \"de\" Tahoma clBlack -"}},
        MarkupCase{u"#y9ab", {"text 0,3 \"ab\" Symbol clBlack -"}},
        MarkupCase{u"#y0ab", {"text 0,3 \"ab\" Tahoma clBlack -"}},
        MarkupCase{u"#Ypq", {"text 0,3 \"p\" Symbol clBlack -", "text 8,3 \"q\" Tahoma clBlack -"}},
        MarkupCase{u"a##b",
                   {"text 0,3 \"a\" Tahoma clBlack -", "text 6,3 \"#\" Tahoma clBlack -",
                    "text 12,3 \"b\" Tahoma clBlack -"}},
        MarkupCase{u"a##", {"text 0,3 \"a\" Tahoma clBlack -"}},
        MarkupCase{u"5#r", {"text 0,3 \"5\" Tahoma clBlack -", "text 6,3 \"r\" Tahoma clBlack -"}},
        MarkupCase{u"#x12", {"text 0,3 \"2\" Tahoma clBlack -"}},
        MarkupCase{u"ab\\", {"text 0,3 \"ab\" Tahoma clBlack -"}},
        MarkupCase{u"", {}}),
    testnames::ByText());

TEST(AttributedText, MeasuresInTheBaseFontAndPlacesByAlignment) {
  Graphics::TCanvas canvas;
  const Types::TRect r = Types::Rect(10, 0, 110, 21);
  // "\W" is 6 wide in the base font although drawn in Symbol: centred at 10 + 47.
  BTL::DrawAttributedText(canvas, r, u"\\W", 2, false);
  BTL::DrawAttributedText(canvas, r, u"ab", 1, true);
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
  label.Paint();
  EXPECT_EQ(label.Canvas().Ops(),
            (Ops{"fill 0,0,100,20 clBtnFace", "textrect 0,0,100,20 0,0 \"M\\W\" Tahoma clBlack -"}));

  const int repaints = label.RepaintCount();
  label.SetTextHasAttributes(true);
  label.SetTextHasAttributes(true);
  EXPECT_EQ(label.RepaintCount(), repaints + 1);
  label.SetAlignment(Controls::taCenter);
  label.Canvas().ClearOps();
  label.Paint();
  EXPECT_EQ(label.Canvas().Ops(),
            (Ops{"fill 0,0,100,20 clBtnFace", "text 44,3 \"M\" Tahoma clBlack -",
                 "text 50,3 \"W\" Symbol clBlack -"}));
  // Transparent: no fill; an empty caption draws nothing.
  label.SetTransparent(true);
  label.SetCaption(u"");
  label.Canvas().ClearOps();
  label.Paint();
  EXPECT_TRUE(label.Canvas().Ops().empty());
}

}  // namespace
