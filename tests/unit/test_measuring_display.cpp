// Measuring displays: the remaining seconds, the measuring dialog's texts and
// cancel flag, and when the progress display shows itself.
#include <gtest/gtest.h>

#include "AWU_DLG_Measure.h"
#include "AWU_Display.h"
#include "FormTestSupport.h"
#include "Sandbox.h"
#include "U_BTL_ProgressDLG.h"

namespace {

// Up to 1000 ms left count as 1 and nothing left as 0. Above that it is the whole seconds plus
// one: 1001 ms gives 2, 2000 gives 3 and 10000 gives 11.
TEST(RemainingSeconds, CountsPartSecondsUp) {
  struct Case {
    int total, elapsed, seconds;
  } cases[] = {{10000, 0, 11},    {10000, 8999, 2},  {10000, 9000, 1}, {10000, 9999, 1},
               {10000, 10000, 0}, {10000, 12000, 0}, {2000, 0, 3},     {2000, 1, 2},
               {1000, 0, 1},      {0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(AWU::RemainingSeconds(c.total, c.elapsed), c.seconds) << c.total << " " << c.elapsed;
}

class MeasuringDisplay : public ::testing::Test {
 protected:
  // The name shows up in the result label, the first text in the dialog's caption and the unit
  // behind the measured value.
  MeasuringDisplay() {
    record.Head.Name = u"RPE";
    record.Head.Texts[0] = u"Schutzleiterwiderstand";
    record.Unit = u"Ohm";
  }
  // Declared first, so the sandbox is set up before the session and outlives it.
  TH::Sandbox box;
  FormTest::Session s;
  AWU::CDisplayRecord record;
};

TEST_F(MeasuringDisplay, DialogShowsTheFunctionTheSecondsAndTheResult) {
  AWU::CDisplay display;
  display.SetFunction(&record);
  display.Show();
  // Taken only after Show(), because Dialog() is null as long as nothing has been displayed.
  TAWU_DLG_Measure& dlg = *display.Dialog();
  EXPECT_TRUE(dlg.Visible());
  EXPECT_EQ(dlg.Caption(), u"Schutzleiterwiderstand");
  EXPECT_EQ(dlg.fL_Result->Caption(), u"RPE");

  display.StartCountdown(5000);
  EXPECT_EQ(dlg.fProgressBar->Max(), 5000);
  display.SetCountdownPosition(1500);
  EXPECT_EQ(dlg.fProgressBar->Position(), 1500);
  // 5000 less 1500 leaves 3500 ms, shown as 4 seconds. Further down, 3000 less 2500 leaves 500 ms,
  // shown as 1.
  EXPECT_EQ(dlg.fL_ProgressBar->Caption(), u"Die Messung beginnt in 4 Sekunden.");

  display.StartMeasuring(3000);
  // The bar must start again from zero, since the countdown left it at 1500.
  EXPECT_EQ(dlg.fProgressBar->Position(), 0);
  display.SetResult(u"0,12", 2500);
  EXPECT_EQ(dlg.fL_Result->Caption(), u"RPE:   0,12 Ohm");
  EXPECT_EQ(dlg.fL_ProgressBar->Caption(), u"Messung läuft, noch 1 Sekunden.");
  display.Hide();
  EXPECT_FALSE(dlg.Visible());
}

TEST_F(MeasuringDisplay, DialogCancelHoldsUntilTheNextFunction) {
  AWU::CDisplay display;
  EXPECT_FALSE(display.IsCancelled());
  display.Hide();  // nothing to hide yet
  EXPECT_EQ(display.Dialog(), nullptr);

  display.SetFunction(&record);
  display.Show();
  display.StartMeasuring(10000);
  display.Dialog()->fBtn_Cancel->Click();
  EXPECT_TRUE(display.IsCancelled());
  // Positions, results and even a new countdown leave the cancel flag standing, so the caller may
  // ask late. Only SetFunction() clears it, even when given the same record.
  display.SetMeasuringPosition(5000);
  display.SetResult(u"1", 6000);
  display.StartCountdown(3000);
  EXPECT_TRUE(display.IsCancelled());
  display.SetFunction(&record);
  EXPECT_FALSE(display.IsCancelled());
}

TEST_F(MeasuringDisplay, ProgressNeverShowsForShortFunctions) {
  AWU::CAddInDisplay display;
  display.SetFunction(&record);
  display.Show();
  TProgressDLG& dlg = *display.Dialog();
  EXPECT_EQ(dlg.Width(), 500);
  // Both totals run past 400 ms, so it is the short total that keeps the dialog hidden.
  for (int total : {500, 2000}) {
    display.StartMeasuring(total);
    for (int e = 0; e <= total; e += 100) display.SetMeasuringPosition(e);
    display.SetResult(u"1", total);
    display.StartCountdown(total);
    for (int e = 0; e <= total; e += 100) display.SetCountdownPosition(e);
    EXPECT_FALSE(dlg.Visible()) << total;
  }
  // Counts every showing, so a dialog that appeared and vanished between two checks would be
  // noticed too.
  EXPECT_EQ(s.ui.CountCalls(Platform::UiCall::FormShown), 0);
}

TEST_F(MeasuringDisplay, ProgressWaitsFor400MsThenCountsInWholeSeconds) {
  AWU::CAddInDisplay display;
  display.SetFunction(&record);
  display.Show();
  display.StartCountdown(10000);
  TProgressDLG& dlg = *display.Dialog();
  EXPECT_EQ(dlg.Caption(), u"RPE: Schutzleiterwiderstand");
  EXPECT_EQ(dlg.fLabel1->Caption(), u"Die Messung beginnt in 11 Sekunden.");
  EXPECT_FALSE(dlg.fPanel3->Visible());

  display.SetCountdownPosition(400);
  // Exactly 400 ms is still too early, and the bar has not moved either.
  EXPECT_FALSE(dlg.Visible());
  EXPECT_EQ(dlg.GetPosition(), 0);
  display.SetCountdownPosition(1500);  // 9 seconds left
  EXPECT_TRUE(dlg.Visible());
  // The countdown bar moves with the displayed seconds: from 11 to 9 makes 2000, although 1500 ms
  // have passed. While measuring, it takes the elapsed 4200 as given.
  EXPECT_EQ(dlg.GetPosition(), 2000);
  EXPECT_EQ(dlg.fLabel1->Caption(), u"Die Messung beginnt in 9 Sekunden.");

  display.StartMeasuring(10000);
  display.SetResult(u"0,12", 4200);
  EXPECT_EQ(dlg.GetPosition(), 4200);
  EXPECT_EQ(dlg.fLabel1->Caption(), u"Messung läuft, noch 6 Sekunden.");
  EXPECT_EQ(dlg.fLabel2->Caption(), u"0,12 Ohm");

  display.Hide();
  EXPECT_FALSE(dlg.Visible());
  // Hiding leaves the bar at its end, not at the last position reported.
  EXPECT_EQ(dlg.GetPosition(), dlg.GetMax());
}

TEST_F(MeasuringDisplay, ProgressCountdownAtItsEndDoesNotShowTheDialog) {
  AWU::CAddInDisplay display;
  display.SetFunction(&record);
  display.StartCountdown(5000);
  // The elapsed time is well past 400 ms, but with nothing left to count down the dialog stays
  // away. The same position while measuring does show it.
  display.SetCountdownPosition(5000);
  EXPECT_FALSE(display.Dialog()->Visible());
  display.SetMeasuringPosition(5000);
  EXPECT_TRUE(display.Dialog()->Visible());
}

TEST_F(MeasuringDisplay, ProgressCancelIsAskedForNotThrown) {
  AWU::CAddInDisplay display;
  EXPECT_FALSE(display.IsCancelled());
  display.SetFunction(&record);
  display.StartMeasuring(10000);
  display.SetMeasuringPosition(1000);
  display.Dialog()->fBtn_Cancel->Click();
  // A click only sets the flag; updating the display goes on as before, and the caller has to poll
  // IsCancelled() to stop.
  EXPECT_NO_THROW(display.SetMeasuringPosition(2000));
  EXPECT_TRUE(display.IsCancelled());
  display.Hide();
}

// Usable without SetFunction() or any start call, and it never reports a cancel, so a caller's
// polling loop runs to its end.
TEST(NullDisplay, DoesNothing) {
  AWU::ADisplay& display = AWU::GetNullDisplay();
  display.Show();
  display.SetResult(u"1", 100);
  EXPECT_FALSE(display.IsCancelled());
}

}  // namespace
