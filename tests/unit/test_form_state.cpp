// The form-state store on a small stand-in form.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "BTL_FormIni.h"
#include "BTL_FormStateVCL.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "BTL_Paths.h"
#include "Sandbox.h"

namespace {

// The form-state store reaches column widths only through AsDrawGrid, so a grid answers with
// itself. The column count follows the size of widths, and the two width accessors index without a
// check: col must lie from 0 to GetColCount() - 1.
class FakeGrid : public BTL::IGridState, public BTL::IComponentState {
 public:
  FakeGrid(const char16_t* name, std::vector<int> widths) : name_(name), widths(std::move(widths)) {}
  UnicodeString GetName() const override { return name_; }
  int GetColCount() const override { return static_cast<int>(widths.size()); }
  int GetColWidth(int col) const override { return widths[static_cast<std::size_t>(col)]; }
  void SetColWidth(int col, int width) override { widths[static_cast<std::size_t>(col)] = width; }
  BTL::IGridState* AsDrawGrid() override { return this; }
  UnicodeString name_;
  std::vector<int> widths;
};

// A component without columns: the null from AsDrawGrid tells the store to pass over it, which is
// why the stored file has no section for it.
class FakeButton : public BTL::IComponentState {
 public:
  BTL::IGridState* AsDrawGrid() override { return nullptr; }
};

// A form held in plain fields on a 1920 by 1080 desktop. The counters boundsSet and madeVisible
// let a test tell a call that was never made from one that set the values already there.
class FakeForm : public BTL::IFormState {
 public:
  UnicodeString GetName() const override { return u"TDLG_Sample"; }
  bool IsSizeable() const override { return sizeable; }
  int GetWindowState() const override { return state; }
  void SetWindowState(int s) override { state = s; }
  int GetLeft() const override { return left; }
  int GetTop() const override { return top; }
  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  void SetPositionDesigned() override { designed = true; }
  void SetBounds(int l, int t, int w, int h) override {
    left = l, top = t, width = w, height = h;
    ++boundsSet;
  }
  BTL::CRect GetDesktopRect() const override { return {0, 0, 1920, 1080}; }
  void MakeFullyVisible() override {
    // Pulls the form inside the desktop without resizing it: Left 5000 at width 300 becomes 1920 -
    // 300 = 1620. std::clamp needs its lower limit not above the upper one, so width may not
    // exceed 1920 nor height 1080.
    left = std::clamp(left, 0, 1920 - width);
    top = std::clamp(top, 0, 1080 - height);
    ++madeVisible;
  }
  // Hands out pointers to the form's own members, valid only as long as the form lives. The button
  // comes first, so the walk has to get past a component without columns to reach the grid.
  std::vector<BTL::IComponentState*> ComponentWalk() override { return {&button, &grid}; }

  bool sizeable = true;
  int state = BTL::wsNormal;
  int left = 100, top = 50, width = 400, height = 300;
  bool designed = false;
  int boundsSet = 0, madeVisible = 0;
  FakeButton button;
  FakeGrid grid{u"fGrid", {64, 120, 80}};
};

class FormState : public ::testing::Test {
 protected:
  std::string FileText() {
    // The path is asked from the store itself, so the text comes from the file that Store wrote; a
    // file that is not there reads as an empty string.
    std::ifstream in(BTL::CFormIni(form, true).GetFileName().ToUtf8());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TH::Sandbox box;
  FakeForm form;
};

TEST_F(FormState, StoreAndRestoreRoundTrip) {
  BTL::CFormIni(form, true).Store();
  EXPECT_EQ(BTL::CFormIni(form, true).GetFileName().ToUtf8(), box.Path("User/FormIni/TDLG_Sample.ini"));
  // The whole text is compared, so the order of the keys (Height before Width), the CR LF line
  // ends and the blank line between the sections are all fixed here.
  EXPECT_EQ(FileText(),
            "[Form]\r\nVersion=0\r\nWindowState=0\r\nLeft=100\r\nTop=50\r\nHeight=300\r\n"
            "Width=400\r\n\r\n[fGrid]\r\nColWidths=[64,120,80]\r\n");

  FakeForm fresh;
  fresh.grid.widths = {1, 2, 3};
  BTL::CFormIni(fresh, true).Restore();
  EXPECT_TRUE(fresh.designed);
  EXPECT_EQ(fresh.left, 100);
  EXPECT_EQ(fresh.top, 50);
  EXPECT_EQ(fresh.width, 400);
  EXPECT_EQ(fresh.height, 300);
  EXPECT_EQ(fresh.grid.widths, (std::vector<int>{64, 120, 80}));
  // At 100, 50 with 400 by 300 the form lies wholly on the desktop, so the restore has no reason
  // to move it.
  EXPECT_EQ(fresh.madeVisible, 0);

  // With false as the second argument, Restore leaves the columns alone although the file holds
  // widths for them.
  FakeForm noGrids;
  noGrids.grid.widths = {1, 2, 3};
  BTL::CFormIni(noGrids, false).Restore();
  EXPECT_EQ(noGrids.grid.widths, (std::vector<int>{1, 2, 3}));
}

// Left is 5 when the maximised form is stored. The restore takes over the window state but never
// calls SetBounds, so the fresh form keeps its own 100.
TEST_F(FormState, MaximisedFormsKeepTheirBounds) {
  form.state = BTL::wsMaximized;
  form.left = 5;
  BTL::CFormIni(form, true).Store();
  FakeForm fresh;
  BTL::CFormIni(fresh, true).Restore();
  EXPECT_EQ(fresh.state, BTL::wsMaximized);
  EXPECT_EQ(fresh.boundsSet, 0);
  EXPECT_EQ(fresh.left, 100);
}

// Storing does not depend on the border, so Left=7 reaches the file. Restoring does: the bounds
// are skipped for a form that is not sizeable, while its column widths still come back.
TEST_F(FormState, FixedBorderFormsAreNeverMovedButStored) {
  form.sizeable = false;
  form.left = 7;
  BTL::CFormIni(form, true).Store();
  EXPECT_NE(FileText().find("Left=7"), std::string::npos);
  FakeForm fixed;
  fixed.sizeable = false;
  BTL::CFormIni(fixed, true).Restore();
  EXPECT_EQ(fixed.boundsSet, 0);
  EXPECT_EQ(fixed.left, 100);
  EXPECT_EQ(fixed.grid.widths, (std::vector<int>{64, 120, 80}));
}

TEST_F(FormState, MismatchedColumnsAndOffDesktopPositions) {
  box.WriteFile("User/FormIni/TDLG_Sample.ini",
                "[Form]\nWindowState=0\nLeft=5000\nTop=-2000\nWidth=300\nHeight=200\n"
                "[fGrid]\nColWidths=[10,20]\n");
  BTL::CFormIni(form, true).Restore();
  // Two stored widths do not fit three columns, so the list is dropped as a whole instead of
  // filling the first two.
  EXPECT_EQ(form.grid.widths, (std::vector<int>{64, 120, 80}));
  EXPECT_EQ(form.madeVisible, 1);
  EXPECT_EQ(form.left, 1620);
  EXPECT_EQ(form.top, 0);

  box.WriteFile("User/FormIni/TDLG_Sample.ini", "[fGrid]\nColWidths=[10,x,30]\n");
  // LoadGrids called directly reads the widths even though the form was wrapped with false. An
  // entry that is no number leaves just its own column as it was: 10 and 30 are taken, the middle
  // one stays 120.
  BTL::CFormIni(form, false).LoadGrids();
  EXPECT_EQ(form.grid.widths, (std::vector<int>{10, 120, 30}));
}

// The same store on a form of the form layer, with a grid inside a panel.
TEST_F(FormState, FormsOfTheFormLayer) {
  auto make = [] {
    auto form = std::make_unique<Forms::TForm>(nullptr);
    form->SetName(u"TDLG_Grid");
    form->SetBounds(30, 40, 500, 400);
    auto* panel = Controls::Make<Extctrls::TPanel>(form.get(), form.get(), u"fPnl", 0, 0, 500, 300);
    auto* grid = Controls::Make<Grids::TStringGrid>(panel, panel, u"fGrid", 0, 0, 400, 200);
    grid->SetColCount(2);
    return form;
  };
  auto form = make();
  // The grid belongs to the panel, so it is looked up in two steps. The store has to go down into
  // the panel in the same way to find it.
  auto* grid = static_cast<Grids::TDrawGrid*>(form->FindComponent(u"fPnl")->FindComponent(u"fGrid"));
  grid->SetColWidths(1, 222);
  form->SetBounds(60, 70, 640, 480);
  BTL::CFormIni(form.get(), true).Store();

  auto again = make();
  // A position other than poDesigned is set first, so that the check below shows Restore changing
  // it.
  again->SetPosition(Forms::poScreenCenter);
  BTL::CFormIni(again.get(), true).Restore();
  EXPECT_EQ(again->Left(), 60);
  EXPECT_EQ(again->Width(), 640);
  EXPECT_EQ(again->Position(), Forms::poDesigned);
  auto* restored =
      static_cast<Grids::TDrawGrid*>(again->FindComponent(u"fPnl")->FindComponent(u"fGrid"));
  EXPECT_EQ(restored->ColWidths(1), 222);

  again->SetBounds(-3000, -3000, 640, 480);
  BTL::KeepFormOnDesktop(again.get());
  EXPECT_GE(again->Left(), 0);
  EXPECT_GE(again->Top(), 0);
}

}  // namespace
