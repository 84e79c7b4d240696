// Small controls and form helpers: the page control's tab index, dropped
// files, refocusing, the form state, the grid view dialog.
#include <gtest/gtest.h>

#include "BTL_FormExtension.h"
#include "CTL_PageControl.h"
#include "ExtCtrls.h"
#include "FormTestSupport.h"
#include "Sandbox.h"
#include "U_BTL_StringGridViewDialog.h"

namespace {

TEST(SmallControls, PageControlIgnoresATabIndexOutsideItsPages) {
  Forms::TForm form(nullptr);
  auto* pc = Controls::Make<TCTL_PageControl>(&form, &form, u"fPages", 0, 0, 200, 100);
  for (int i = 0; i < 3; ++i) (new Comctrls::TTabSheet(&form))->SetPageControl(pc);
  int changes = 0;
  // Counts the notifications: the change to page 1 is the only one, and the refused indexes must
  // not raise any.
  pc->OnChange = [&](System::TObject*) { ++changes; };
  pc->SetTabIndex(1);
  // The two nearest bad values: 3 equals the page count and -1 lies before the first page.
  for (int bad : {3, -1}) {
    pc->SetTabIndex(bad);
    EXPECT_EQ(pc->TabIndex(), 1) << bad;
  }
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(pc->Pages(1)->Visible());
  EXPECT_FALSE(pc->Pages(0)->Visible());
  // The plain page control lets -1 through: no page.
  auto* plain = Controls::Make<Comctrls::TPageControl>(&form, &form, u"fPlain", 0, 0, 200, 100);
  (new Comctrls::TTabSheet(&form))->SetPageControl(plain);
  // Serves as a comparison, showing that refusing -1 is the derived control's own behaviour.
  plain->SetTabIndex(-1);
  EXPECT_EQ(plain->ActivePage(), nullptr);
}

TEST(SmallControls, DroppedFilesInOrderAndTheHandleIsAlwaysReleased) {
  // The second drop holds no files: the list must still lose its old entry and the handle must
  // still be released.
  const std::vector<std::vector<UnicodeString>> drops = {{u"/tmp/a.xml", u"/tmp/b ä.qtr"}, {}};
  for (const auto& files : drops) {
    // The counter keeps running across drops, so only the difference is checked.
    const int released = Platform::DropHandlesReleased();
    Classes::TStringList list;
    list.Add(u"old");
    BTL::GetDroppedFiles(Platform::NewDropHandle(files), list);
    ASSERT_EQ(list.Count(), static_cast<int>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(list.Strings(static_cast<int>(i)), files[i]);
    EXPECT_EQ(Platform::DropHandlesReleased(), released + 1);
  }
  // Only a window that takes files gets them.
  Forms::TForm form(nullptr);
  const int released = Platform::DropHandlesReleased();
  EXPECT_FALSE(Controls::DropFilesOn(form, {u"/tmp/x"}));
  form.SetAcceptFiles(true);
  EXPECT_TRUE(Controls::DropFilesOn(form, {u"/tmp/x"}));
  // One release for two drops: the refused one adds none, and the accepted one's handle is
  // released exactly once.
  EXPECT_EQ(Platform::DropHandlesReleased(), released + 1);
  EXPECT_NE(BTL::ExtractAppIcon(u"/proc/self/exe", 0), 0);
  EXPECT_EQ(BTL::ExtractAppIcon(u"/no/such/file", 0), 0);
}

TEST(SmallControls, RefocusEntersTheActiveControlAgainOnlyOnAVisibleForm) {
  FormTest::TTestDialog dlg(nullptr);
  int enters = 0;
  dlg.fEdit->OnEnter = [&](System::TObject*) { ++enters; };
  // Focusing a control fires OnEnter even while the form is hidden, so the count starts at 1
  // before the extension is used.
  dlg.fEdit->SetFocus();
  EXPECT_EQ(enters, 1);
  BTL::CFormExtension ext(&dlg);
  ext.RefocusActiveControl();
  EXPECT_EQ(enters, 1);
  dlg.Show();
  ext.RefocusActiveControl();
  EXPECT_EQ(enters, 2);
  EXPECT_TRUE(dlg.fEdit->Focused());
}

// A form's state goes to its file when closed and comes back when shown
// again; the flag decides whether the grids' column widths take part.
TEST(SmallControls, FormExtensionStoresAndRestoresTheFormState) {
  TH::Sandbox box;
  // Every form gets the same form and grid names, so a state stored from one can be found by the
  // next. The starting bounds differ from those stored later, so a restore that did nothing would
  // be noticed.
  auto make = [] {
    auto form = std::make_unique<Forms::TForm>(nullptr);
    form->SetName(u"TDLG_Ext");
    form->SetBounds(10, 20, 300, 200);
    auto* grid = Controls::Make<Grids::TStringGrid>(form.get(), form.get(), u"fGrid", 0, 0, 250, 150);
    grid->SetColCount(3);
    return form;
  };
  auto widths = [](Forms::TForm& form) {
    auto* grid = static_cast<Grids::TDrawGrid*>(form.FindComponent(u"fGrid"));
    return std::vector<int>{grid->ColWidths(0), grid->ColWidths(1), grid->ColWidths(2)};
  };
  auto closed = make();
  closed->SetBounds(70, 80, 640, 480);
  static_cast<Grids::TDrawGrid*>(closed->FindComponent(u"fGrid"))->SetColWidths(1, 222);
  // The extension is a temporary, so what is restored later can't come from its memory.
  BTL::CFormExtension(closed.get()).StoreFormState(true);
  const std::vector<int> stored = widths(*closed);
  ASSERT_EQ(stored[1], 222);

  auto shown = make();
  BTL::CFormExtension ext(shown.get());
  // With false only the bounds come back. The column widths stay at their defaults until
  // LoadGridState fetches them separately.
  ext.RestoreFormState(false);
  EXPECT_EQ(shown->BoundsRect(), Types::Bounds(70, 80, 640, 480));
  // With another position setting, showing the form could move it away from the restored place.
  EXPECT_EQ(shown->Position(), Forms::poDesigned);
  EXPECT_NE(widths(*shown), stored);
  ext.LoadGridState();
  EXPECT_EQ(widths(*shown), stored);

  // Stored without grids: the file keeps the widths it had.
  static_cast<Grids::TDrawGrid*>(shown->FindComponent(u"fGrid"))->SetColWidths(1, 99);
  // The width of 99 must not reach the file. A third form, restored with grids, therefore gets 222
  // again.
  ext.StoreFormState(false);
  auto again = make();
  BTL::CFormExtension(again.get()).RestoreFormState(true);
  EXPECT_EQ(widths(*again), stored);

  // An extension without a form is allowed, and all three calls must then do nothing harmful.
  BTL::CFormExtension none(nullptr);
  EXPECT_NO_THROW(none.RestoreFormState(true));
  EXPECT_NO_THROW(none.StoreFormState(true));
  EXPECT_NO_THROW(none.LoadGridState());
}

TEST(SmallControls, GridViewDialogClosesOnEscape) {
  FormTest::Session s;
  TBTL_StringGridViewDialog dlg(nullptr);
  EXPECT_EQ(dlg.Caption(), u"Alle Zellen des Gitters");
  EXPECT_EQ(dlg.ClientWidth(), 465);
  EXPECT_EQ(dlg.ClientHeight(), 90);
  ASSERT_EQ(dlg.fGridPanel->ColumnCollection().size(), 2u);
  EXPECT_EQ(dlg.fGridPanel->ColumnCollection()[1].Value, 600);
  EXPECT_EQ(dlg.fGridPanel->BoundsRect(), Types::Bounds(0, 0, 465, 90));
  dlg.Show();
  // The dialog is centred across a screen 1280 wide, with the halving done in whole numbers. The
  // width includes the frame, so it need not equal the client width of 465.
  EXPECT_EQ(dlg.Left(), (1280 - dlg.Width()) / 2);
  dlg.PressKey(Controls::VK_ESCAPE);
  EXPECT_FALSE(dlg.Visible());
  EXPECT_EQ(dlg.ComponentList().Count(), 0u);
}

}  // namespace
