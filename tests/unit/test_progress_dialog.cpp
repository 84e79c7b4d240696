// The progress dialog: panel stacking and form height, button positions,
// animation on the virtual clock, user cancel and the progress-shown counter.
#include <gtest/gtest.h>

#include <memory>

#include "BTL_AFC_AAuto_FormCreator.h"
#include "FormTestSupport.h"
#include "U_BTL_ProgressDLG.h"

namespace {

// Each test gets its own dialog inside a test session that supplies the scripted clicks and the
// clock. The shown counter lives outside the dialog and would carry over, so tear-down brings it
// back to zero.
class ProgressDialog : public ::testing::Test {
 protected:
  void SetUp() override { dlg = std::make_unique<TProgressDLG>(nullptr); }
  void TearDown() override {
    // The dialog has to go first: freeing one that is still shown lowers the counter itself. The
    // loop then removes what is left over.
    dlg.reset();
    while (BTL::ProgressShownCount() > 0) BTL::ProgressHidden();
  }
  // Declared before the dialog, so the session exists when SetUp creates it.
  FormTest::Session s;
  std::unique_ptr<TProgressDLG> dlg;
};

TEST_F(ProgressDialog, StartsWithoutTheMemoPanel) {
  EXPECT_EQ(dlg->Caption(), u"Progress");
  EXPECT_EQ(dlg->ClientWidth(), 394);
  // 162 is the height with every panel visible and 48 the memo panel's share. The button panel
  // ends exactly there: 71 + 43 = 114.
  EXPECT_EQ(dlg->ClientHeight(), 162 - 48);
  EXPECT_FALSE(dlg->fPanel4->Visible());
  EXPECT_EQ(dlg->fPanel3->Top(), 46);
  EXPECT_EQ(dlg->fPanel5->BoundsRect(), Types::Bounds(0, 71, 394, 43));
  EXPECT_EQ(dlg->fBtn_Cancel->Left(), 160);  // alone: centred
  EXPECT_EQ(dlg->fBtn_Cancel->Caption(), u"Abbrechen");
  EXPECT_EQ(dlg->fMemo->Color(), Graphics::clBtnFace);
  EXPECT_TRUE(dlg->fLabel1->TextHasAttributes());
}

TEST_F(ProgressDialog, SetupStacksTheVisiblePanelsAndSizesTheForm) {
  // A maximum of 0, empty texts and a null memo each hide their panel, although the progress flag
  // is true.
  dlg->Setup(0, true, true, u"Leer", u"", u"", nullptr, 0);
  for (auto* p : {dlg->fPanel1, dlg->fPanel2, dlg->fPanel3, dlg->fPanel4})
    EXPECT_FALSE(p->Visible()) << p->Name();
  EXPECT_EQ(dlg->ClientHeight(), 50);  // the button panel and the design's spare 7 pixels
  EXPECT_EQ(dlg->fPanel5->Top(), 7);
  EXPECT_EQ(dlg->Left(), (1280 - dlg->Width()) / 2);
  EXPECT_EQ(dlg->Top(), (1024 - dlg->Height()) / 2);

  Classes::TStringList memo;
  memo.Add(u"Zeile 1");
  // Stacked heights are 28, 18, 18 and 48, then the spare 7, which puts the button panel at 119;
  // its own 43 make 162.
  dlg->Setup(10, true, true, u"Voll", u"Eins", u"Zwei", &memo, 500);
  EXPECT_EQ(dlg->ClientHeight(), 162);
  EXPECT_EQ(dlg->Width(), 500);
  EXPECT_EQ(dlg->fPanel2->Top(), 28);
  EXPECT_EQ(dlg->fPanel3->Top(), 46);
  EXPECT_EQ(dlg->fPanel4->Top(), 64);
  EXPECT_EQ(dlg->fPanel5->Top(), 119);
  // 500 is the outer width, so the bar gains 100 pixels and not 500 - 394 = 106.
  EXPECT_EQ(dlg->fProgressBar->Width(), 378 + 100);
  EXPECT_EQ(dlg->fMemo->Lines().Strings(0), u"Zeile 1");
  EXPECT_EQ(dlg->fLabel2->Caption(), u"Zwei");
  EXPECT_EQ(dlg->GetMax(), 10);

  // Without label 2 the bar moves up by 18 to 28. The null memo also hides the panel that the call
  // before had shown.
  dlg->Setup(10, true, true, u"Ohne", u"", u"Zwei", nullptr, 0);
  EXPECT_EQ(dlg->fPanel3->Top(), 28);
  EXPECT_EQ(dlg->ClientHeight(), 162 - 18 - 48);
}

TEST_F(ProgressDialog, ButtonsSitAtAQuarterAndThreeQuartersOrInTheCentre) {
  dlg->ShowOkButton(true);
  // 394 / 4 is 98 in whole pixels and three of these are 294; 37 is taken off to centre the button
  // on that point.
  EXPECT_EQ(dlg->fBtn_Ok->Left(), 98 - 37);
  EXPECT_EQ(dlg->fBtn_Cancel->Left(), 294 - 37);
  dlg->ShowCancelButton(false);
  EXPECT_EQ(dlg->fBtn_Ok->Left(), 197 - 37);
  // Without either button the whole button panel goes, and the form loses its 43 pixels.
  const int height = dlg->ClientHeight();
  dlg->ShowOkButton(false);
  EXPECT_FALSE(dlg->fPanel5->Visible());
  EXPECT_EQ(dlg->ClientHeight(), height - 43);
}

TEST_F(ProgressDialog, AnimationMovesOnePerTickAndStopsAtTheTarget) {
  dlg->Start(100);
  // 1000 ms at 10 ms make 100 ticks for 100 positions, so one position per tick: 1 after 10 ms, 50
  // after 500 ms.
  dlg->AnimateTo(100, 1000, 10);
  s.Run(10, 10);
  EXPECT_EQ(dlg->GetPosition(), 1);
  s.Run(490, 10);
  EXPECT_EQ(dlg->GetPosition(), 50);
  s.Run(500, 10);
  EXPECT_EQ(dlg->GetPosition(), 100);
  EXPECT_FALSE(dlg->fTimer->Running());
}

TEST_F(ProgressDialog, AShortDistanceStillReachesItsTarget) {
  dlg->Start(100);
  dlg->AnimateTo(50, 1000, 10);  // 50 steps over 100 ticks: one per tick, not none
  // 50 / 100 is 0 in whole numbers, so the step needs a minimum of one. The target is then reached
  // after 50 ticks, half the given duration.
  s.Run(500, 10);
  EXPECT_EQ(dlg->GetPosition(), 50);
  EXPECT_FALSE(dlg->fTimer->Running());
}

TEST_F(ProgressDialog, ImpossibleTimingsJumpToTheTarget) {
  struct {
    // A zero or negative interval gives no usable tick count, and 10 / 20 gives zero ticks.
    int duration, interval;
  } cases[] = {{0, 10}, {1000, 0}, {1000, -5}, {10, 20}};
  for (const auto& c : cases) {
    // The case before left the position at 70, which would hide a jump that did not happen.
    dlg->SetPosition(0);
    dlg->AnimateTo(70, c.duration, c.interval);
    EXPECT_EQ(dlg->GetPosition(), 70) << c.duration << "/" << c.interval;
    EXPECT_FALSE(dlg->fTimer->Running());
  }
}

TEST_F(ProgressDialog, ACancelClickThrowsAtTheNextStepOnlyWhenCancellable) {
  for (bool cancellable : {true, false}) {
    dlg->Setup(10, cancellable, true, u"C", u"", u"", nullptr, 0);
    s.ui.Click(u"ProgressDLG", u"fBtn_Cancel");
    int userCancels = 0;
    // Set after the click was scripted and still called once, so the click takes effect during
    // Start.
    dlg->OnUserCancel = [&](System::TObject*) { ++userCancels; };
    dlg->Start(0);
    EXPECT_EQ(userCancels, 1);
    EXPECT_TRUE(dlg->Cancelled());
    if (cancellable) {
      EXPECT_THROW(dlg->StepBy(1), EProgressException);
      try {
        dlg->CheckUserCancel();
      } catch (EProgressException e) {
        EXPECT_EQ(static_cast<int>(e), 0);
      }
    } else {
      // The click was noticed, as the counter and Cancelled() show, but a set-up that is not
      // cancellable keeps steps from throwing.
      EXPECT_NO_THROW(dlg->StepBy(1));
      EXPECT_NO_THROW(dlg->AnimateTo(10, 0, 0));
    }
    dlg->Finish();
  }
}

// A cancel the user pressed outlives later set-ups and starts until a step
// reports it; once reported, the next set-up or start begins afresh; a set-up
// that cannot be cancelled drops it.
TEST_F(ProgressDialog, APressedCancelStaysUntilAStepReportsIt) {
  // Leaves the dialog with a cancel that was pressed but not yet reported by a step.
  auto cancel = [this] {
    dlg->Setup(10, true, true, u"C", u"", u"", nullptr, 0);
    s.ui.Click(u"ProgressDLG", u"fBtn_Cancel");
    dlg->Start(0);
  };
  cancel();
  dlg->Setup(20, true, true, u"D", u"", u"", nullptr, 0);
  dlg->Start(0);
  EXPECT_THROW(dlg->StepBy(1), EProgressException);
  dlg->Start(0);
  EXPECT_NO_THROW(dlg->StepBy(1));

  cancel();
  dlg->Setup(10, false, false, u"E", u"", u"", nullptr, 0);
  // Cancellable again, to show that the set-up before discarded the cancel and did not merely mask
  // it.
  dlg->Setup(10, true, true, u"F", u"", u"", nullptr, 0);
  EXPECT_NO_THROW(dlg->StepBy(1));
}

TEST_F(ProgressDialog, FinishAndCloseAlsoCountAsACancel) {
  dlg->Setup(10, true, true, u"C", u"", u"", nullptr, 0);
  dlg->ShowOkButton(true);
  s.ui.Click(u"ProgressDLG", u"fBtn_Ok");
  dlg->Start(0);
  EXPECT_THROW(dlg->SetPosition(3), EProgressException);

  dlg->Start(0);
  // Starts the timer, so that Close has a running animation to stop.
  dlg->AnimateTo(10, 1000, 10);
  dlg->Close();
  EXPECT_FALSE(dlg->Visible());
  EXPECT_FALSE(dlg->fTimer->Running());
  EXPECT_THROW(dlg->CheckUserCancel(), EProgressException);
}

TEST_F(ProgressDialog, MaxPositionEventAndLabelTexts) {
  int atMax = 0;
  dlg->OnMaxPosition = [&](System::TObject*) { ++atMax; };
  dlg->Setup(5, false, true, u"C", u"a", u"", nullptr, 0);
  dlg->StepBy(4);
  EXPECT_EQ(atMax, 0);
  // 4 + 4 would be 8; the position is held at the maximum of 5, and the event fires on arrival
  // there.
  dlg->StepBy(4);
  EXPECT_EQ(dlg->GetPosition(), 5);
  EXPECT_EQ(atMax, 1);
  dlg->SetLabel1Text(u"b");
  EXPECT_EQ(dlg->fLabel1->Caption(), u"b");
}

TEST_F(ProgressDialog, ShownCounterNeverGoesBelowZero) {
  dlg->Start(0);
  EXPECT_EQ(BTL::ProgressShownCount(), 1);
  TProgressDLG second(nullptr);
  second.Start(0);
  EXPECT_EQ(BTL::ProgressShownCount(), 2);
  dlg->Finish();
  second.Finish();
  EXPECT_EQ(BTL::ProgressShownCount(), 0);
  // A hide without a matching show must not take the counter to -1.
  dlg->FormHide(nullptr);
  EXPECT_EQ(BTL::ProgressShownCount(), 0);
  dlg->Start(0);
  EXPECT_EQ(BTL::ProgressShownCount(), 1);
  dlg.reset();  // freed while shown
  EXPECT_EQ(BTL::ProgressShownCount(), 0);
}

}  // namespace
