// The ending's time and order: the multimeter's stop and cancel, the
// power-down and setup countdowns, and the bound within which the socket is
// off once an ending is asked for, whatever the tester's replies.
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "SafeEndSupport.h"

namespace {
using namespace safeend;

// Lines that answer every command whole but slowly: each reply 1.5 s late,
// or 2.4 s a command, one at a time.
struct SlowLine {
  const char* name;
  std::string fault;
};
const SlowLine kSlowLines[] = {
    {"every reply 1.5 s late", "delay:1500:1000"},
    {"every command 2.4 s, one at a time", "pace:2400:1000"},
};

// The clock stands still only while the device's power-down countdown runs:
// the countdown's time is added to the bound, also when the countdown ends
// with a raise, and the clock runs on after it.
TEST(EndingClock, StandsOnlyWhileTheCountdownRuns) {
  static std::uint32_t now = 1000;
  VARD::CEndingClock clock;
  clock.Begin(now);
  now += 1000;
  try {
    const VARD::CEndingClock::CStanding standing(clock, [] { return now; });
    now += 30000;
    EXPECT_TRUE(clock.Standing());
    EXPECT_EQ(clock.Left(now), VARD::CEndingClock::kBoundMs - 1000);
    throw std::runtime_error("countdown");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(clock.Standing());
  now += 2000;
  EXPECT_EQ(clock.Left(now), VARD::CEndingClock::kBoundMs - 3000);
}

// The measuring dialog's Cancel during a long setup countdown ends the
// countdown at once: the socket goes off without a start, rather than staying
// live for the rest of the time.
TEST_F(SafeEnd, TheMeasuringDialogsCancelEndsALongSetupCountdown) {
  ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  AW::CDeviceInfo info;
  const std::int16_t setup = 60;
  std::memcpy(info.Block3, &setup, sizeof setup);
  Driver().SetDeviceInfo(info);
  std::uint32_t counting = 0, cancelled = 0;
  ui.When([&] { return Driver().Progress().fBtn_Ok->Visible() && (counting || (counting = clock.TickCount())) &&
                       clock.TickCount() - counting > 3000; },
          u"DLG_MeasureTripleValue", [&](Forms::TForm& f) {
            cancelled = clock.TickCount();
            static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
          });
  AW::CResults results(0, 1);
  EXPECT_FALSE(Step(kStep, 0, results));
  ASSERT_NE(cancelled, 0u);
  EXPECT_LT(clock.TickCount() - cancelled, 5000u);
  EXPECT_EQ(CountPrefix(F + ":START"), 0);
  EXPECT_EQ(CountPrefix(kDeactivate), 1);
  EXPECT_FALSE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
}

// The multimeter dialog's Stop, or its Cancel while it measures, on a tester
// that destroys a running measurement only once it is stopped: a stop the
// tester does not confirm ends the measurement at once, the switch-off before
// any box; "Bereit" (and the Start button) only after a stop the tester took
// and with the socket read off, also when the tester switched it off itself;
// a destroy not answered goes again before the next Start creates anything;
// the tester is left safe once the dialog is closed, or the user reads why
// not, and no box says what the tester's later answers disproved.
TEST_F(SafeEnd, TheMultimetersStopEndsSafelyBeforeAnyBox) {
  const std::string kDestroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION";
  enum class EThen { Stop, TesterSwitchesOff, StartAgain };
  const struct {
    const char* name;
    std::vector<std::string> faults;
    bool ready;  // "Bereit" after the stop
    bool off;    // the socket off at the end
    bool runs = false;  // the measurement left running at the end
    EThen then = EThen::Stop;
    int alsoTold = 0;  // a box told before a new Start creates anything
  } cases[] = {
      {"stopped", {}, true, true},
      {"the stop's reply unreadable", {"garble-once@" + F + ":STOP*"}, true, true},
      {"the stop not carried out, its refusal unreadable", {"garble-undone@" + F + ":STOP*"}, true, true},
      {"no reply to the stop", {"silence@" + F + ":STOP*"}, true, true},
      {"the stop refused, twice", {"error:500:2@" + F + ":STOP*"}, true, true},
      {"every stop refused", {"error:500:1000@" + F + ":STOP*"}, false, true, true},
      {"one switch-off refused, the repeat taken", {"error:500@" + kDeactivate}, true, true},
      {"every switch-off refused", {"error:500:1000@" + kDeactivate}, false, false},
      {"the tester switches the socket off itself", {}, true, true, false, EThen::TesterSwitchesOff},
      {"the destroy's reply unreadable, then Start again", {"garble-once@" + kDestroy + "*"}, true, true, false,
       EThen::StartAgain},
      // (the tester keeps the stopped instance: its destroy goes once more
      // before the next Start creates one beside it)
      {"the destroy refused, then Start again", {"error:500@" + kDestroy + "*"}, true, true, false, EThen::StartAgain,
       439},
      // (the ending that follows the switch-off refused twice takes the
      // destroy: the tester keeps nothing, and no box says it does)
      {"the destroy refused, then the switch-off twice", {"error:500@" + kDestroy + "*", "error:500:2@" + kDeactivate},
       true, true},
      // (a reply that begins within a reply's time and comes on without a
      // pause is its command's: 2 ms a byte, about 4.6 s for a reading)
      {"the first reading's reply coming slowly", {"slow:2@" + F + ":RESULT:DUMP*"}, true, true},
  };
  for (const auto& c : cases)
  for (const bool cancel : {false, true}) {
    if (cancel && c.then != EThen::Stop) continue;
    SCOPED_TRACE(std::string(c.name) + (cancel ? ", Cancel while measuring" : ", Stop"));
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    tester->WithState([](EMU::CTester& t) { return t.measuring.keepsRunningOnDestroy = true; });
    BoxWatch watch;
    watch.nestedActions = true;
    watch.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    if (c.then == EThen::StartAgain) watch.AnswerModal(Controls::mrOk);  // and at the second start
    long offAtFirstBox = -1;
    long createsAtToo = -1;  // the creates when the box of alsoTold came
    watch.onBox = [&](const UnicodeString& text) {
      if (offAtFirstBox < 0) offAtFirstBox = CountPrefix(kDeactivate);
      if (c.alsoTold && text.Pos(VARD::GetIDSText(c.alsoTold)) == 1 && createsAtToo < 0)
        createsAtToo = CountPrefix("REMOTE:ENVIRONMENT:CREATE:");
    };
    VARD::TDLG_MeasureTripleValue* dialog = nullptr;
    std::u16string stateAfterStop;
    bool startAfterStop = false;
    long stopsTaken = -1;  // stops the tester took when "Bereit" came
    auto takenStops = [this] {
      const std::vector<EMU::CLogEntry> log = tester->Log();
      return std::count_if(log.begin(), log.end(),
                           [](const EMU::CLogEntry& e) { return Has(e.command, ":STOP ") && e.refused == 0; });
    };
    auto idleAfter = [&](long dumps) {
      return [&, dumps] {
        return dialog && dialog->Idle() && !dialog->Exchanging() && CountPrefix(F + ":RESULT:DUMP") >= dumps &&
               dialog->fLbl_State->Caption() != u"Messung wird beendet..." &&
               dialog->fLbl_State->Caption() != u"Messwert wird eingelesen...";
      };
    };
    auto click = [](const char16_t* control) {
      return [control](Forms::TForm& f) { static_cast<Controls::TControl*>(f.FindComponent(control))->Click(); };
    };
    watch.WhenShown(u"DLG_MeasureTripleValue",
                    [&](Forms::TForm& f) { dialog = static_cast<VARD::TDLG_MeasureTripleValue*>(&f); });
    watch.Click(u"DLG_MeasureTripleValue", u"fBtn_StartStop");
    if (c.then == EThen::TesterSwitchesOff) {
      watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 2; }, u"DLG_MeasureTripleValue", [this](Forms::TForm&) {
        tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn = false; });
      });
    } else {
      watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 2; }, u"DLG_MeasureTripleValue",
                 click(cancel ? u"fBtn_Cancel" : u"fBtn_StartStop"));
    }
    if (!cancel)
      watch.When(idleAfter(2), u"DLG_MeasureTripleValue", [&](Forms::TForm& f) {
        stateAfterStop = std::u16string(dialog->fLbl_State->Caption().view());
        startAfterStop = dialog->fBtn_StartStop->Enabled();
        stopsTaken = takenStops();
        click(c.then == EThen::StartAgain ? u"fBtn_StartStop" : u"fBtn_Cancel")(f);
      });
    if (c.then == EThen::StartAgain) {
      watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 4; }, u"DLG_MeasureTripleValue",
                 click(u"fBtn_StartStop"));
      watch.When(idleAfter(4), u"DLG_MeasureTripleValue", click(u"fBtn_Cancel"));
    }
    for (const std::string& f : c.faults) FaultText(f);
    MultimeterStep(watch);
    EXPECT_EQ(watch.PendingActions(), 0u);
    if (!cancel) {
      EXPECT_EQ(stateAfterStop, c.ready ? u"Bereit" : u"Die Prüfdose ist nicht sicher abgeschaltet!")
          << UnicodeString(stateAfterStop).ToUtf8();
      EXPECT_EQ(startAfterStop, c.ready);
      // "Bereit" only after a stop the tester took (or a measurement it
      // ended itself with its socket).
      if (c.ready && c.then != EThen::TesterSwitchesOff) EXPECT_GE(stopsTaken, 1);
    }
    // The switch-off went out before the user read anything.
    if (offAtFirstBox >= 0 && c.then != EThen::TesterSwitchesOff) EXPECT_GE(offAtFirstBox, 1);
    EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }), !c.off);
    EXPECT_EQ(tester->WithState([](EMU::CTester& t) {
      return std::any_of(t.measuring.instances.begin(), t.measuring.instances.end(),
                         [](const auto& i) { return i.second.running; });
    }), c.runs);
    // A new Start creates nothing before the destroy the tester did not
    // answer has gone again.
    if (c.then == EThen::StartAgain) {
      const std::vector<std::string> sent = tester->Commands();
      const auto second = std::find_if(std::find_if(sent.begin(), sent.end(),
                                                    [](const std::string& s) {
                                                      return StartsWith(s, "REMOTE:ENVIRONMENT:CREATE:");
                                                    }) + 1,
                                       sent.end(), [](const std::string& s) {
                                         return StartsWith(s, "REMOTE:ENVIRONMENT:CREATE:");
                                       });
      ASSERT_NE(second, sent.end());
      EXPECT_EQ(std::count_if(sent.begin(), second, [&](const std::string& s) { return StartsWith(s, kDestroy); }), 2)
          << testing::PrintToString(sent);
    }
    // What is left live is told, and nothing else of the socket or of a
    // running measurement: the tester's later answers disproved it.
    std::set<int> told;
    for (const Platform::UiCall& call : watch.calls)
      if (call.kind == Platform::UiCall::MessageDlg)
        for (int n : kWarningTexts)
          if (call.text.Pos(VARD::GetIDSText(n)) == 1) told.insert(n);
    EXPECT_EQ(told.count(374), c.off ? 0u : 1u);
    // That the tester keeps a measurement is told only where it keeps one.
    if (c.alsoTold != 439 && !c.runs) EXPECT_EQ(told.count(439), 0u);
    if (c.alsoTold) EXPECT_EQ(createsAtToo, 1);
    if (!c.runs)
      for (int n : {431, 436, 437}) EXPECT_EQ(told.count(n), 0u) << n;
    else
      EXPECT_EQ(told.count(436) + told.count(437), 1u);
  }
}

// The multimeter's stop switches a socket that reads live off after a pause
// (the device comes to rest), one whose state cannot be read at once; the
// destroy goes before the switch-off.
TEST_F(SafeEnd, TheMultimetersStopSwitchesALiveSocketOffAfterAPause) {
  const std::string kDestroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION";
  const struct {
    const char* name;
    std::string fault;  // from the destroy on
    bool pause;
  } cases[] = {
      {"read live", "", true},
      {"not read", "garble:1:2@REMOTE:POWERSOCKET:ISACTIVE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    auto at = std::make_shared<std::map<std::string, std::uint32_t>>();
    EMU::CFault fault;
    if (!c.fault.empty()) ASSERT_TRUE(EMU::ParseFault(c.fault, fault));
    EMU::CTester* t = tester.get();
    Platform::VirtualClock* ticks = &clock;
    tester->onCommand = [at, fault, t, ticks, inject = !c.fault.empty()](const EMU::CLogEntry& e) {
      if (!at->count(e.command)) (*at)[e.command] = ticks->TickCount();
      if (inject && StartsWith(e.command, "REMOTE:ENVIRONMENT:DESTROY:")) t->InjectFault(fault);
    };
    ui.Click(u"DLG_MeasureTripleValue", u"fBtn_StartStop");
    ui.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 2; }, u"DLG_MeasureTripleValue", [](Forms::TForm& f) {
      static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_StartStop"))->Click();
    });
    ui.When([&] { return CountPrefix(kDeactivate) > 0; }, u"DLG_MeasureTripleValue", [](Forms::TForm& f) {
      static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
    });
    Driver().SetMultimeter(true);
    AW::CResults results(0, 1);
    Step(kStep, -1, results);
    Driver().SetMultimeter(false);
    const auto destroy = std::find_if(at->begin(), at->end(), [&](const auto& e) { return StartsWith(e.first, kDestroy); });
    ASSERT_NE(destroy, at->end());
    ASSERT_EQ(at->count(kDeactivate), 1u);
    EXPECT_EQ((*at)[kDeactivate] - destroy->second >= 2000u, c.pause);
    EXPECT_FALSE(tester->WithState([](EMU::CTester& e) { return e.measuring.socketOn; }));
  }
}

// Once a reply goes bad while the socket may be live, the switch-off is the
// next command (before any destroy or question, its reply unread if need
// be): the socket is off within 6 s of the press of the multimeter's Stop or
// Cancel or of its window's close (also while a reading runs, the first one
// included), of the host's cancel, or of the stop of a step's own end,
// whatever the replies (on the tester's clock), or the user is told by then
// that it may be live. Replies that come late but whole within a reply's time
// are read: nothing is told of the line. A window closed while the first
// reading waits for its reply shows nothing read after it, and no reading
// starts after it.
TEST_F(SafeEnd, TheSocketGoesOffWithinSixSecondsOfAFaultOrTheUserIsTold) {
  const std::string kActive = "REMOTE:POWERSOCKET:ISACTIVE";
  // The multimeter's Stop, Cancel, or its dialog closed; a step's own end;
  // the host's cancel of a step that measures (a signal, a closed output);
  // the multimeter's Stop, then its Cancel while the Stop's destroy reads.
  enum EBy {
    kStopClicked = 1,
    kCancelClicked = 2,
    kStepsEnd = 4,
    kClosed = 8,
    kHostCancel = 16,
    kClosedFirst = 32,
    kCancelInFlight = 64
  };
  const struct {
    const char* name;
    std::string fault;
    std::string armedAt;  // the command after which the fault is given
    int by;               // the ends it applies to
    // The fault is given only once the stop has gone out (at the first
    // armedAt after it).
    bool afterStop = false;
    // Every reply from then on is slow, not bad: the ending's own order
    // goes on until its time is up (a step that ends well on such a line
    // leaves the socket on for the next one).
    bool slowOnly = false;
    // And each comes whole within a reply's time: it is read.
    bool read = false;
  } cases[] = {
      {"the socket's reply after the stop dripping", "slow:300:2@" + kActive, F + ":STOP", 31},
      {"the socket's reply after the stop late", "delay:4000@" + kActive, F + ":STOP", 31},
      {"the socket's reply after the pause dripping", "slow:300@" + kActive, kActive, 11, true},
      {"the stop's reply dripping", "slow:300@" + F + ":STOP*", F + ":START", 31},
      {"the destroy's reply dripping", "slow:300@REMOTE:ENVIRONMENT:DESTROY:*", F + ":STOP", 11},
      {"every reply 0.9 s late from the stop on", "delay:900:1000", F + ":STOP", 27, false, true, true},
      // (the press comes while a reading waits for its reply)
      {"every reply 0.8 s late from the start on", "delay:800:1000", F + ":START", 59, false, true, true},
      {"every reply 1.5 s late from the start on", "delay:1500:1000", F + ":START", 27, false, true, true},
      {"every reply 1.8 s late from the stop on", "delay:1800:1000", F + ":STOP", 27, false, true, true},
      {"every reply 2.4 s late from the start on", "delay:2400:1000", F + ":START", 32, false, true, true},
      {"every command 2.4 s, one at a time, from the start on", "pace:2400:1000", F + ":START", 59, false, true, true},
      {"every reply dripping from the stop on", "slow:40:1000", F + ":STOP", 27, false, true},
      {"silent from the stop on", "mute:1000", F + ":STOP", 31},
      {"unreadable from the stop on", "garble", F + ":STOP", 31},
      // (the press takes the exchange in flight down to what the clock
      // leaves it: a reply's time, not the two a destroy may take)
      {"the destroy's reply 4.5 s late", "delay:4500@REMOTE:ENVIRONMENT:DESTROY:*", F + ":STOP", 64},
  };
  for (const auto& c : cases)
  for (const EBy by : {kStopClicked, kCancelClicked, kStepsEnd, kClosed, kHostCancel, kClosedFirst, kCancelInFlight}) {
    if (!(c.by & by)) continue;
    SCOPED_TRACE(std::string(c.name) + (by == kStopClicked     ? ", the multimeter's Stop"
                                        : by == kCancelClicked ? ", the multimeter's Cancel"
                                        : by == kClosed        ? ", the multimeter's dialog closed"
                                        : by == kClosedFirst   ? ", the multimeter's dialog closed in its first reading"
                                        : by == kHostCancel    ? ", the host's cancel"
                                        : by == kCancelInFlight ? ", the multimeter's Cancel while its Stop's destroy reads"
                                                               : ", a step's end"));
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    serialtest::KeepTimeBy(*tester, clock);
    BoxWatch watch;
    watch.nestedActions = true;
    watch.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    EMU::CFault fault;
    ASSERT_TRUE(EMU::ParseFault(c.fault, fault));
    // (The tester outlives the loop's turn: what its hook holds is its own.)
    auto armed = std::make_shared<std::atomic<bool>>(false);
    EMU::CTester* t = tester.get();
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    tester->onCommand = [fault, t, armed, stopped, at = c.armedAt, afterStop = c.afterStop](const EMU::CLogEntry& e) {
      const bool stop = Has(e.command, ":STOP ");
      if (!*armed && StartsWith(e.command, at) && (!afterStop || (*stopped && !stop))) {
        *armed = true;
        t->InjectFault(fault);
      }
      if (stop) *stopped = true;
    };
    // When a box first said that the socket may be live, and when the user
    // or the host pressed.
    double toldAt = -1, pressedAt = -1, cancelledAt = -1;
    auto press = [this, &pressedAt] { pressedAt = clock.TickCount() / 1000.0; };
    watch.onBox = [&](const UnicodeString&) { toldAt = toldAt < 0 ? clock.TickCount() / 1000.0 : toldAt; };
    const bool multimeter = by != kStepsEnd && by != kHostCancel;
    // (The host's cancel ends a shown dialog by its cancel button.)
    if (by == kHostCancel)
      watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 1; }, u"DLG_MeasureTripleValue",
                 [&](Forms::TForm& f) {
                   press();
                   static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
                 });
    long dumpsAtPress = -1;
    std::size_t callsAtPress = 0;
    if (multimeter) {
      watch.Click(u"DLG_MeasureTripleValue", u"fBtn_StartStop");
      watch.When([&, by] { return CountPrefix(F + ":RESULT:DUMP") >= (by == kClosedFirst ? 1 : 2); },
                 u"DLG_MeasureTripleValue", [&, by](Forms::TForm& f) {
                   press();
                   dumpsAtPress = CountPrefix(F + ":RESULT:DUMP");
                   callsAtPress = watch.calls.size();
                   if (by == kClosed || by == kClosedFirst) f.Close();
                   else
                     static_cast<Controls::TControl*>(
                         f.FindComponent(by == kCancelClicked ? u"fBtn_Cancel" : u"fBtn_StartStop"))
                         ->Click();
                 });
      if (by == kStopClicked)
        watch.When([&] { return CountPrefix(kDeactivate) > 0; }, u"DLG_MeasureTripleValue", [](Forms::TForm& f) {
          static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
        });
      if (by == kCancelInFlight)
        watch.When([&] { return CountPrefix("REMOTE:ENVIRONMENT:DESTROY:") > 0; }, u"DLG_MeasureTripleValue",
                   [&](Forms::TForm& f) {
                     cancelledAt = clock.TickCount() / 1000.0;
                     static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
                   });
    }
    {
      const Platform::UiGuard guard(watch);
      Driver().SetMultimeter(multimeter);
      AW::CResults results(0, 1);
      Step(kStep, multimeter ? -1 : by == kHostCancel ? 30 : 0, results);
      Driver().SetMultimeter(false);
    }
    const std::vector<EMU::CLogEntry> log = tester->Log();
    const auto stop = std::find_if(log.begin(), log.end(), [](const EMU::CLogEntry& e) { return Has(e.command, ":STOP "); });
    ASSERT_NE(stop, log.end());
    // (from the press; a step's own end from its stop)
    const double from = pressedAt >= 0 ? pressedAt : stop->seconds;
    ASSERT_LE(from, stop->seconds);
    const auto off = std::find_if(log.begin(), log.end(),
                                  [from](const EMU::CLogEntry& e) {
                                    return e.command == kDeactivate && e.seconds >= from;
                                  });
    ASSERT_NE(off, log.end()) << testing::PrintToString(tester->Commands());
    const bool off6 =
        off->seconds - from <= 6.0 && !tester->WithState([](EMU::CTester& e) { return e.measuring.socketOn; });
    const bool told6 = toldAt >= 0 && toldAt - from <= 6.0 && (Told().count(441) || Told().count(374));
    EXPECT_TRUE(off6 || told6) << "switched off " << off->seconds - from << " s after the press";
    // A press while an exchange reads leaves it a reply's time at most.
    if (cancelledAt >= 0) {
      const auto next = std::find_if(log.begin(), log.end(),
                                     [cancelledAt](const EMU::CLogEntry& e) { return e.seconds > cancelledAt; });
      ASSERT_NE(next, log.end());
      EXPECT_LE(next->seconds - cancelledAt, 2.6) << next->command;
    }
    if (by == kClosedFirst) {
      for (std::size_t i = callsAtPress; i < watch.calls.size(); ++i) {
        if (watch.calls[i].kind != Platform::UiCall::Status) continue;
        EXPECT_NE(watch.calls[i].text.ToUtf8().find(" cur= max="), std::string::npos)
            << "shown after the close: " << watch.calls[i].text.ToUtf8();
      }
      EXPECT_EQ(CountPrefix(F + ":RESULT:DUMP"), dumpsAtPress) << "a reading started after the close";
    }
    if (c.read) {
      EXPECT_TRUE(off6);
      EXPECT_EQ(Told().count(435) + Told().count(438), 0u) << testing::PrintToString(Boxes());
    }
    if (c.slowOnly) continue;
    // After the reply that went bad, nothing but the line's own question
    // goes before the switch-off.
    const auto matches = [&](const EMU::CLogEntry& e) { return fault.Matches(e.command); };
    // (a fault given at the stop is the next command's)
    auto bad = std::find_if(c.armedAt == F + ":STOP" ? stop + 1 : stop, log.end(), matches);
    // (the fault went to the second such command after the stop)
    if (c.afterStop && bad != log.end()) bad = std::find_if(bad + 1, log.end(), matches);
    ASSERT_LT(bad, off);
    for (auto i = bad + 1; i < off; ++i)
      EXPECT_EQ(i->command, kResync) << "at " << i->seconds - stop->seconds << " s after the stop";
  }
}

// The user's press (the multimeter's Stop, its Cancel, its window's close;
// in a PRCD step the prompt's Cancel or close) while an exchange of its step
// reads, on a line that answers every command whole but slowly (each reply
// 1.5 s late; 2.4 s a command, one at a time), the first reading (the
// prompt's too) also with a reply that keeps coming for 4.8 s, pressed as it
// begins and later while it comes: the press is taken, nothing new goes on
// after it, the socket is off within 6 s of it, and the tester keeps nothing;
// the user reads nothing of the line (it answered readably within the
// attempts, also after a reply that ran on past the switch-off's time), nor
// that the measurement may run once the tester took its stop. A Cancel or a close
// hands the host no value.
TEST_F(SafeEnd, APressAtAnyExchangeOfTheMultimeterOnASlowLineIsTaken) {
  enum EBy { kStop = 1, kCancel = 2, kClose = 4 };
  const std::string kActive = "REMOTE:POWERSOCKET:ISACTIVE", kHot = "REMOTE:POWERSOCKET:ISHOT";
  const std::string kDripping = "drip:2:4800@" + F + ":RESULT:DUMP*";
  // The exchange that reads at the press: the nth command after the Start
  // that begins so; the presses that apply (the Stop can be pressed from the
  // first value on); the step's function (a PRCD step's reading runs under
  // its prompt, which takes the press); how the tester answers that command
  // (over the line's pace; empty: as the line does); how long after the
  // command the press comes (at the first message pump from then on).
  const struct {
    const char* name;
    std::string command;
    int nth;
    int by;
    const char16_t* function = kStep;
    std::string fault = "";
    double pressAfter = 0;
  } exchanges[] = {
      {"a parameter's relevance", F + ":PARAMETER:ISRELEVANT", 1, kCancel | kClose},
      {"a parameter's setting", F + ":PARAMETER:SET", 1, kCancel | kClose},
      {"a parameter read back", F + ":PARAMETER:GET", 1, kCancel | kClose},
      {"the function's dump", F + ":DUMP", 1, kCancel | kClose},
      {"the question whether it needs the socket", F + ":NEEDSPOWERSOCKET", 1, kCancel | kClose},
      {"the activation", kActivate, 1, kCancel | kClose},
      {"the socket's state after the activation", kActive, 1, kCancel | kClose},
      {"the socket's heat after the activation", kHot, 1, kCancel | kClose},
      {"the start", F + ":START", 1, kCancel | kClose},
      {"the first reading", F + ":RESULT:DUMP", 1, kCancel | kClose},
      {"the socket's state after the first reading", kActive, 2, kCancel | kClose},
      {"the socket's heat after the first reading", kHot, 2, kCancel | kClose},
      {"the second reading", F + ":RESULT:DUMP", 2, kStop | kCancel | kClose},
      {"the socket's state after the second reading", kActive, 3, kStop | kCancel | kClose},
      {"the socket's heat after the second reading", kHot, 3, kStop | kCancel | kClose},
      {"the PRCD prompt's reading", F + ":RESULT:DUMP", 1, kCancel | kClose, kPrcd},
      // (its reply still coming for 4.8 s: a press taken only once it came
      // would leave the socket on past the bound)
      {"the PRCD prompt's reading, its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose, kPrcd,
       kDripping},
      {"the first reading, its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose, kStep, kDripping},
      // (pressed later, wherever the clock stands: the reply ends within a
      // reply's time of the press and leaves the clock the stop's time)
      {"the PRCD prompt's reading, 2.5 s into its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose,
       kPrcd, kDripping, 2.5},
      {"the PRCD prompt's reading, 3.5 s into its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose,
       kPrcd, kDripping, 3.5},
      {"the PRCD prompt's reading, 4.5 s into its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose,
       kPrcd, kDripping, 4.5},
      {"the first reading, 1.5 s into its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose, kStep,
       kDripping, 1.5},
      {"the first reading, 2.5 s into its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose, kStep,
       kDripping, 2.5},
      {"the first reading, 3.5 s into its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose, kStep,
       kDripping, 3.5},
      {"the first reading, 4.5 s into its reply coming for 4.8 s", F + ":RESULT:DUMP", 1, kCancel | kClose, kStep,
       kDripping, 4.5},
  };
  for (const SlowLine& line : kSlowLines)
  for (const auto& x : exchanges)
  for (const EBy by : {kStop, kCancel, kClose}) {
    if (!(x.by & by)) continue;
    const bool prompt = x.function == kPrcd;
    SCOPED_TRACE(std::string(line.name) + (by == kStop ? ", Stop" : by == kCancel ? ", Cancel" : ", the window closed") +
                 " while " + x.name + " reads");
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    serialtest::KeepTimeBy(*tester, clock);
    BoxWatch watch;
    watch.nestedActions = true;
    watch.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    VARD::TDLG_MeasureTripleValue* dialog = nullptr;
    watch.WhenShown(u"DLG_MeasureTripleValue",
                    [&](Forms::TForm& f) { dialog = static_cast<VARD::TDLG_MeasureTripleValue*>(&f); });
    std::size_t base = 0;
    bool started = false, pressed = false;
    double pressedAt = -1;
    watch.When([] { return true; }, u"DLG_MeasureTripleValue", [&](Forms::TForm& f) {
      base = tester->Commands().size();
      started = true;
      static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_StartStop"))->Click();
    });
    std::size_t seen = 0;
    int count = 0;
    double readsFrom = -1;
    auto reads = [&] {
      if (!started) return false;
      if (readsFrom < 0) {
        const std::vector<std::string> sent = tester->Commands();
        const bool last = sent.size() > base && StartsWith(sent.back(), x.command);
        for (std::size_t i = std::max(seen, base); i < sent.size(); ++i) count += StartsWith(sent[i], x.command);
        seen = sent.size();
        if (!last || count != x.nth) return false;
        readsFrom = tester->Log().back().seconds;
      }
      return clock.TickCount() / 1000.0 >= readsFrom + x.pressAfter;
    };
    watch.When(reads, prompt ? u"DLG_PRCD_TEST" : u"DLG_MeasureTripleValue", [&](Forms::TForm& f) {
      auto* button = static_cast<Controls::TControl*>(
          f.FindComponent(prompt ? u"fB_Cancel" : by == kCancel ? u"fBtn_Cancel" : u"fBtn_StartStop"));
      pressed = true;
      pressedAt = clock.TickCount() / 1000.0;
      if (by == kClose) f.Close();
      else if (button->Enabled()) button->Click();
      else {
        ADD_FAILURE() << "the button cannot be pressed";
        f.Close();
      }
    }, u"when", false);
    // (after a Stop or the prompt's end, the dialog waits for the user: Cancel)
    if (by == kStop || prompt)
      watch.When([&] { return pressed && dialog && dialog->Idle() && !dialog->Exchanging(); },
                 u"DLG_MeasureTripleValue",
                 [](Forms::TForm& f) { static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click(); });
    FaultText(line.fault);
    if (!x.fault.empty()) FaultText(x.fault);
    const std::size_t from = tester->Commands().size();
    bool taken = false;
    AW::CResults results(0, 1);
    {
      const Platform::UiGuard guard(watch);
      Driver().SetMultimeter(true);
      taken = Step(x.function, -1, results);
      Driver().SetMultimeter(false);
    }
    ASSERT_TRUE(pressed) << testing::PrintToString(CommandsFrom(from));
    EXPECT_EQ(watch.PendingActions(), 0u);
    const std::vector<EMU::CLogEntry> log = tester->Log();
    // Nothing new goes on after the press.
    for (const EMU::CLogEntry& e : log)
      if (e.seconds > pressedAt + 1e-6)
        EXPECT_FALSE(StartsWith(e.command, kActivate) || StartsWith(e.command, F + ":START") ||
                     StartsWith(e.command, F + ":RESULT:DUMP"))
            << e.command << " " << e.seconds - pressedAt << " s after the press";
    // The socket, once its activation went out, is off within 6 s of the press.
    const bool activated =
        std::any_of(log.begin(), log.end(), [&](const EMU::CLogEntry& e) { return StartsWith(e.command, kActivate); });
    if (activated) {
      const auto off = std::find_if(log.begin(), log.end(), [&](const EMU::CLogEntry& e) {
        return e.command == kDeactivate && e.seconds >= pressedAt;
      });
      ASSERT_NE(off, log.end()) << testing::PrintToString(CommandsFrom(from));
      EXPECT_LE(off->seconds - pressedAt, 6.0) << "switched off " << off->seconds - pressedAt << " s after the press";
    }
    ExpectLeftSafe(CommandsFrom(from));
    const std::set<int> told = Told(watch.calls);
    // (A reply in flight that runs on takes the clock the press began: the
    // switch-off goes first; a question that no longer fits before the stop
    // is left out, which is no reply not read, and the stop, the last
    // command the bound is for, is read all the same.)
    EXPECT_EQ(told.count(435) + told.count(438), 0u) << testing::PrintToString(Boxes(watch.calls));
    const bool stopTaken = std::any_of(log.begin(), log.end(), [](const EMU::CLogEntry& e) {
      return Has(e.command, ":STOP ") && e.refused == 0;
    });
    if (stopTaken) EXPECT_EQ(told.count(437), 0u) << testing::PrintToString(Boxes(watch.calls));
    if (by != kStop) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(results.GetCount(), 0);
    }
  }
}

// The host's cancel of its own step (the Cancel of the step's progress
// dialog, and in the waits its window closed; where none is shown, the
// Cancel of the dialog the step shows: the measuring dialog, the PRCD
// prompt) while an exchange of the step reads, at a later
// pause between a reading's attempts, in the waits between exchanges and
// during the step's countdown, on a line that answers every command whole but
// slowly (each reply 1.5 s late; 2.4 s a command, one at a time), at every
// exchange of a step on the socket (IPE) and of a PRCD step: the cancel is
// taken at the press, nothing new goes on after it, the
// socket is off within 6 s of it (and the device's power-down time where
// that countdown runs), the tester took the switch-off and the destroy and,
// holding nothing, REMOTE:LEAVE last; nothing is told (the tester answered
// readably within the attempts); the host gets no value and no pass, and the
// next test on the same line measures.
TEST_F(SafeEnd, TheHostsCancelAtAnyExchangeOfItsStepOnASlowLineIsTaken) {
  const struct {
    const char* name;
    const char16_t* function;
  } groups[] = {{"IPE", kStep}, {"PRCD", kPrcd}};
  constexpr std::int16_t kPowerDown = 3;
  // Where in the step the cancel comes: while its nth exchange reads (at the
  // first message pump after the command went out), at a later pause between
  // the attempts of its nth exchange, a reading (a second and more after the
  // command went out), in the wait after its nth exchange returned (none in
  // flight), or while its nth countdown shows; and how: its Cancel pressed,
  // or (in the waits, where the progress dialog can be cancelled) that
  // dialog's window closed.
  enum EPhase { kReads, kLaterAttempt, kAfter, kCountdown };
  struct Where {
    EPhase phase;
    long n;
    bool closed = false;
    bool operator<(const Where& o) const {
      return std::tie(phase, n, closed) < std::tie(o.phase, o.n, o.closed);
    }
  };
  // The user at the host: presses the host's cancel once `due` holds, at a
  // message pump, and notes whether a power-down countdown showed after it.
  // At each pump it knows the step's point: its commands sent, whether an
  // exchange is in flight and since when, and the countdowns shown.
  struct HostUser : BoxWatch {
    std::function<long()> sent;  // the step's commands so far (-1: the step is over)
    std::function<bool()> countingDown;
    std::function<bool()> exchanging;
    std::function<bool(long)> reading;  // the nth command is a reading
    std::optional<Where> due;
    std::set<Where> seen;  // the points the step passed
    std::string pressed;   // the form whose Cancel was pressed
    double pressedAt = -1;
    bool countdownAfter = false;
    long lastSent = -1;
    std::uint32_t sentSeenAt = 0;
    long countdowns = 0;
    bool counting = false;
    void ProcessMessages() override {
      const long now = sent ? sent() : -1;
      if (now >= 0) {
        const std::uint32_t tick = Platform::Clock().TickCount();
        if (now != lastSent) lastSent = now, sentSeenAt = tick;
        const bool down = countingDown();
        if (down && !counting) ++countdowns;
        counting = down;
        const bool inFlight = exchanging();
        std::vector<Where> here{{kReads, now}};
        if (down) here.push_back({kCountdown, countdowns});
        else if (!inFlight) {
          here.push_back({kAfter, now});
          if (Usable(u"DLG_PROGBAR", u"fBtn_Cancel")) here.push_back({kAfter, now, true});
        } else if (tick - sentSeenAt >= 1000 && reading(now)) here.push_back({kLaterAttempt, now});
        for (const Where& w : here) {
          seen.insert(w);
          if (pressed.empty() && due && !(w < *due) && !(*due < w)) Press(w.closed);
        }
      }
      if (!pressed.empty() && countingDown && countingDown()) countdownAfter = true;
      BoxWatch::ProcessMessages();
    }
    // The form's button, where it shows and can be pressed.
    static Controls::TControl* Usable(const char16_t* form, const char16_t* button) {
      Forms::TForm* f = Forms::Screen->FindForm(form);
      auto* b = f ? static_cast<Controls::TControl*>(f->FindComponent(button)) : nullptr;
      return b && b->Visible() && b->Enabled() ? b : nullptr;
    }
    void Press(bool closed) {
      const struct {
        const char16_t* form;
        const char16_t* button;
      } cancels[] = {{u"DLG_PROGBAR", u"fBtn_Cancel"},
                     {u"DLG_PRCD_TEST", u"fB_Cancel"},
                     {u"DLG_MeasureTripleValue", u"fBtn_Cancel"}};
      for (const auto& c : cancels) {
        Controls::TControl* button = Usable(c.form, c.button);
        if (!button) continue;
        pressed = UnicodeString(c.form).ToUtf8() + (closed ? ", its window closed" : "");
        pressedAt = Platform::Clock().TickCount() / 1000.0;
        if (closed) Forms::Screen->FindForm(c.form)->Close();
        else button->Click();
        return;
      }
    }
  };
  struct Run {
    std::vector<bool> taken;
    std::vector<int> values;
    std::vector<EMU::CLogEntry> log;  // the first test's commands, from its step on
    double endedAt = 0;               // the host's end of the first test
    bool liveAtLeave = true;          // the tester held something as it took the first leave
  };
  for (const SlowLine& line : kSlowLines)
  for (const auto& group : groups) {
    // Two tests on the line; the cancel (if any) where `user.due` says in
    // the first test's step.
    auto run = [&](HostUser& user) {
      Run r;
      FreshTesterInRemoteMode();
      serialtest::KeepTimeBy(*tester, clock);
      AW::CDeviceInfo info;
      std::memcpy(info.Block3 + sizeof kPowerDown, &kPowerDown, sizeof kPowerDown);
      Driver().SetDeviceInfo(info);
      auto leaves = std::make_shared<std::vector<bool>>();
      EMU::CTester* t = tester.get();
      tester->onCommand = [t, leaves](const EMU::CLogEntry& e) {
        if (e.command == "REMOTE:LEAVE")
          leaves->push_back(t->WithState([](EMU::CTester& s) {
            return s.measuring.socketOn || !s.measuring.instances.empty();
          }));
      };
      user.nestedActions = true;
      FaultText(line.fault);
      const std::size_t base = tester->Commands().size();
      user.sent = [this, base] { return static_cast<long>(tester->Commands().size() - base); };
      user.exchanging = [this] { return Driver().Remote()->Exchanging(); };
      user.reading = [this, base](long n) {
        const std::vector<std::string> sent = tester->Commands();
        return n > 0 && Has(sent[base + static_cast<std::size_t>(n) - 1], ":RESULT:DUMP");
      };
      user.countingDown = [this] { return Driver().Progress().Visible() && Driver().Progress().fBtn_Ok->Visible(); };
      const Platform::UiGuard guard(user);
      std::size_t second = 0;
      for (int test = 0; test < 2; ++test) {
        user.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
        if (test == 1) second = tester->Commands().size();
        Driver().OpenTest(true);
        Driver().SetPCMode(true);
        AW::CResults results(0, 1);
        r.taken.push_back(Step(group.function, 0, results));
        r.values.push_back(results.GetCount());
        user.due.reset();
        user.sent = nullptr;
        testers.procedure.options.EndOfStep = 0;
        if (test == 0) r.endedAt = clock.TickCount() / 1000.0;
        Driver().EndTest();
        Driver().SetPCMode(false);
      }
      const std::vector<EMU::CLogEntry> log = tester->Log();
      r.log.assign(log.begin() + static_cast<long>(base), log.begin() + static_cast<long>(second));
      r.liveAtLeave = leaves->empty() || leaves->front();
      return r;
    };
    // The step's exchanges and the points it passed, from a run on the same
    // line without the cancel: every exchange as it reads; the later pauses
    // of its readings, the waits between exchanges and the countdowns.
    std::set<Where> points;
    {
      HostUser user;
      const Run clean = run(user);
      ASSERT_EQ(clean.taken, (std::vector<bool>{true, true})) << line.name << ", " << group.name;
      const long exchanges = std::count_if(clean.log.begin(), clean.log.end(),
                                           [&clean](const EMU::CLogEntry& e) { return e.seconds < clean.endedAt; });
      for (long n = 1; n <= exchanges; ++n) points.insert({kReads, n});
      for (const Where& w : user.seen)
        if (w.phase != kReads && (w.phase == kCountdown || w.n <= exchanges)) points.insert(w);
    }
    for (const Where& where : points) {
      HostUser user;
      user.due = where;
      const Run r = run(user);
      const long n = where.n;
      const char* const phases[] = {" while the step's exchange ", " at a later pause of the step's reading ",
                                    " in the wait after the step's exchange ", " during the step's countdown "};
      SCOPED_TRACE(std::string(line.name) + ", " + group.name + ", the host's cancel (" + user.pressed + ")" +
                   phases[where.phase] + std::to_string(n) +
                   (where.phase != kCountdown && n >= 1 && n <= static_cast<long>(r.log.size())
                        ? " (" + r.log[n - 1].command + ")" : std::string()));
      ASSERT_FALSE(user.pressed.empty());
      // No value and no pass; the next test measures.
      EXPECT_EQ(r.taken, (std::vector<bool>{false, true}));
      EXPECT_EQ(r.values, (std::vector<int>{0, 1}));
      // Nothing new goes on after the cancel.
      for (const EMU::CLogEntry& e : r.log)
        if (e.seconds > user.pressedAt + 1e-6)
          EXPECT_FALSE(StartsWith(e.command, kActivate) || Has(e.command, ":START ") || Has(e.command, ":RESULT:DUMP"))
              << e.command << " " << e.seconds - user.pressedAt << " s after the cancel";
      // The socket, switched on and not yet off at the cancel, is off within
      // the bound of it.
      const auto last = [&r](const std::string& prefix) {
        const auto i = std::find_if(r.log.rbegin(), r.log.rend(),
                                    [&prefix](const EMU::CLogEntry& e) { return StartsWith(e.command, prefix); });
        return i == r.log.rend() ? -1L : static_cast<long>(r.log.rend() - i) - 1;
      };
      bool liveAtCancel = false;
      for (const EMU::CLogEntry& e : r.log)
        if (e.seconds <= user.pressedAt && (StartsWith(e.command, kActivate) || e.command == kDeactivate))
          liveAtCancel = StartsWith(e.command, kActivate);
      if (liveAtCancel) {
        const auto off = std::find_if(r.log.begin(), r.log.end(), [&user](const EMU::CLogEntry& e) {
          return e.command == kDeactivate && e.seconds >= user.pressedAt;
        });
        EXPECT_TRUE(off != r.log.end() &&
                    off->seconds - user.pressedAt <= 6.0 + (user.countdownAfter ? kPowerDown : 0))
            << "switched off " << (off == r.log.end() ? -1 : off->seconds - user.pressedAt) << " s after the cancel";
      }
      if (last(kActivate) >= 0) EXPECT_GT(last(kDeactivate), last(kActivate));
      // The instance made is destroyed, before the leave; the tester holds
      // nothing as it takes the leave, which is its last command.
      if (last("REMOTE:ENVIRONMENT:CREATE:") >= 0)
        EXPECT_GT(last("REMOTE:ENVIRONMENT:DESTROY:"), std::max(last("REMOTE:ENVIRONMENT:CREATE:"), last(kDeactivate)));
      EXPECT_EQ(testercommands::LastCommand(r.log), "REMOTE:LEAVE");
      EXPECT_FALSE(r.liveAtLeave);
      // Nothing is told: every reply was read.
      EXPECT_EQ(Boxes(user.calls), std::vector<int>{});
    }
  }
  ExpectLeftSafe(tester->Commands());
}

// A device time without end (negative) counts until the user ends it: nobody
// pressing anything, it goes on (a minute and more: no start, no switch-off);
// "Beenden" ends it, and the test goes on.
TEST_F(SafeEnd, AnOpenEndedCountdownWaitsForBeenden) {
  const struct {
    const char* name;
    std::int16_t setup, powerDown;
    std::string waitsFor;  // the command that only "Beenden" lets go out
  } cases[] = {
      {"the setup time", -1, 0, F + ":START"},
      {"the final power-down time", 0, -1, kDeactivate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    AW::CDeviceInfo info;
    std::memcpy(info.Block3, &c.setup, sizeof c.setup);
    std::memcpy(info.Block3 + sizeof c.setup, &c.powerDown, sizeof c.powerDown);
    Driver().SetDeviceInfo(info);
    std::uint32_t counting = 0;
    long sentBefore = -1;
    ui.When([&] { return Driver().Progress().fBtn_Ok->Visible() && (counting || (counting = clock.TickCount())) &&
                         clock.TickCount() - counting > 100000; },
            u"DLG_PROGBAR", [&](Forms::TForm& f) {
              sentBefore = CountPrefix(c.waitsFor);
              static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Ok"))->Click();
            });
    AW::CResults results(0, 1);
    EXPECT_TRUE(Step(kStep, 0, results));
    testers.procedure.options.EndOfStep = 0;
    Driver().SetTestOpen(true);
    Driver().EndTest();
    Driver().SetPCMode(false);
    EXPECT_EQ(sentBefore, 0);
    EXPECT_EQ(CountPrefix(c.waitsFor), 1);
    EXPECT_EQ(testercommands::LastCommand(tester->Commands()), "REMOTE:LEAVE");
    EXPECT_EQ(ui.PendingActions(), 0u);
  }
}

// The device's power-down time before the test's final switch-off: when the
// socket's question is refused, the socket may be live, and the countdown
// runs; when its replies cannot be read while it may be live, the
// switch-off goes first and the user reads that the time was not waited
// for. Either way the socket goes off. A step that fails on a line that reads
// counts the time down in its own ending. The switch-off between two steps
// of a test keeps the same rule.
TEST_F(SafeEnd, ThePowerDownTimeRunsWhenTheSocketMayBeLiveOrTheUserIsTold) {
  const std::string kActive = "REMOTE:POWERSOCKET:ISACTIVE";
  const struct {
    const char* name;
    std::string fault;  // at the test's end
    bool counted;
    bool told;
    bool atTheStop = false;  // the fault given as the step's stop goes out instead
    bool beforeStep = false;  // the fault given before the step: the step fails
    bool afterOff = false;  // the fault given as the test's switch-off goes out instead
    bool betweenSteps = false;  // the socket switched off before a next step instead of the test's end
  } cases[] = {
      {"the socket's question answered", "", true, false},
      {"the socket's question refused", "error:500@" + kActive, true, false},
      {"two replies that cannot be read", "garble:1:2@" + kActive, false, true},
      // (noise that ends quickly is asked about once more, and the socket
      // then reads live: the countdown runs; slower noise is as above)
      {"a stream", "stream@" + kActive, true, true},
      // (the step's own ending switches off first)
      {"two replies that cannot be read right after the step's stop", "garble:1:2@" + kActive, false, true, true},
      // (a step that fails on a line that reads: its own ending counts down)
      {"every start refused", "error:500:1000@" + F + ":START*", true, false, false, true},
      // (the ending's clock goes on after the countdown: what follows the
      // switch-off on a silent line takes what is left of it)
      {"silent from the switch-off on", "mute:1000", true, false, false, false, true},
      {"between steps: the socket's question answered", "", true, false, false, false, false, true},
      {"between steps: one reply that cannot be read", "garble-once@" + kActive, false, true, false, false, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    AW::CDeviceInfo info;
    const std::int16_t powerDown = 5;
    std::memcpy(info.Block3 + sizeof powerDown, &powerDown, sizeof powerDown);
    Driver().SetDeviceInfo(info);
    bool counted = false;
    ui.When([&] { return Driver().Progress().fBtn_Ok->Visible(); }, u"DLG_PROGBAR",
            [&](Forms::TForm&) { counted = true; });
    EMU::CFault fault;
    ASSERT_TRUE(c.fault.empty() || EMU::ParseFault(c.fault, fault));
    if (c.atTheStop || c.afterOff) {
      EMU::CTester* t = tester.get();
      const std::string at = c.atTheStop ? ":STOP " : kDeactivate;
      tester->onCommand = [t, fault, at](const EMU::CLogEntry& e) {
        if (Has(e.command, at.c_str())) t->InjectFault(fault);
      };
    }
    if (c.beforeStep) tester->InjectFault(fault);
    AW::CResults results(0, 1);
    const bool taken = Step(kStep, 0, results);
    if (!c.atTheStop && !c.beforeStep) ASSERT_TRUE(taken);
    if (!c.fault.empty() && !c.atTheStop && !c.beforeStep && !c.afterOff) tester->InjectFault(fault);
    testers.procedure.options.EndOfStep = 0;
    Driver().SetTestOpen(true);
    const std::uint32_t endAt = clock.TickCount();
    if (c.betweenSteps) Driver().SwitchOffBetweenSteps(true);
    else Driver().EndTest();
    // The test's ending keeps its clock's bound, the countdown's time added.
    EXPECT_LE(clock.TickCount() - endAt, 6000u + 5000u + 500u) << (clock.TickCount() - endAt) << " ms";
    const bool told = Told().count(447) > 0;
    if (c.counted && c.told) {
      EXPECT_NE(counted, told) << testing::PrintToString(Boxes());
    } else {
      EXPECT_EQ(counted, c.counted);
      EXPECT_EQ(told, c.told) << testing::PrintToString(Boxes());
    }
    EXPECT_FALSE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
  }
}

// A tester that answers every command whole and in order, only slowly (each
// reply up to 2.4 s after its command, a fixed latency or one command at a
// time), from the first test's stop on, from the first socket question after
// it or from the second test's start: its replies are read, in the steps and
// in their endings. Both tests measure, the device's power-down countdown
// runs before each switch-off, which goes out within the ending's 6 s and the
// countdown's of the test's end and of the step's stop (what leads from the
// stop to the switch-off is on the one clock, the switch-off between two
// steps of a test too: a question that does not fit before the switch-off
// comes after it), nothing is told and the tester is let go last.
TEST_F(SafeEnd, ASlowTesterIsReadNotCalledSilent) {
  // (kBetweenSteps: the first test has a second step, and the fault is
  // given as the socket is switched off before it)
  enum EFrom { kFirstStop, kFirstSocketQuestion, kSecondStart, kDetection, kBetweenSteps };
  const struct {
    const char* name;
    std::string fault;
    EFrom from;
  } cases[] = {
      {"0.7 s late from the first test's stop on", "delay:700:1000", kFirstStop},
      {"1.2 s a command, one at a time, from the first test's stop on", "pace:1200:1000", kFirstStop},
      {"2 s late from the first socket question after the first test's stop on", "delay:2000:1000",
       kFirstSocketQuestion},
      {"2 s late from the second test's start on", "delay:2000:1000", kSecondStart},
      {"2.4 s late from the switch-off before the first test's second step on", "delay:2400:1000", kBetweenSteps},
      {"2.4 s a command, one at a time, from the second test's start on", "pace:2400:1000", kSecondStart},
      // (found at the first search: the identity's line replies are read in
      // a reading's attempts too)
      {"0.9 s late from the detection on", "delay:900:1000", kDetection},
      {"2.4 s a command, one at a time, from the detection on", "pace:2400:1000", kDetection},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.from == kDetection) {
      driver.reset();
      tester.reset();
      tester = serialtest::MakeTester("Serial0");
      FaultText(c.fault);
      tester->Start();
      StrictTester();
      ui.calls.clear();
      ASSERT_TRUE(Connect());
      ASSERT_TRUE(Driver().SetPCMode(true));
    } else {
      ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    }
    WriteSettings("Display warning for Socket=0\n");
    AW::CDeviceInfo info;
    const std::int16_t powerDown = 6;
    std::memcpy(info.Block3 + sizeof powerDown, &powerDown, sizeof powerDown);
    Driver().SetDeviceInfo(info);
    EMU::CFault fault;
    ASSERT_TRUE(EMU::ParseFault(c.fault, fault));
    EMU::CTester* t = tester.get();
    auto armed = std::make_shared<std::atomic<bool>>(false);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    tester->onCommand = [t, fault, armed, stopped, from = c.from](const EMU::CLogEntry& e) {
      if (from == kDetection || from == kBetweenSteps || *armed) return;
      if (from == kFirstSocketQuestion) {
        if (Has(e.command, ":STOP ")) *stopped = true;
        if (!*stopped || !StartsWith(e.command, "REMOTE:POWERSOCKET:IS")) return;
      } else if (!Has(e.command, from == kSecondStart ? ":START " : ":STOP ")) {
        return;
      }
      *armed = true;
      t->InjectFault(fault);
    };
    std::vector<std::uint32_t> endAt;
    for (int test = 0; test < 2; ++test) {
      Driver().OpenTest(true);
      ASSERT_TRUE(Driver().SetPCMode(true) || test == 0);
      AW::CResults results(0, 1);
      EXPECT_TRUE(Step(kStep, 0, results)) << "test " << test + 1;
      EXPECT_EQ(results.GetCount(), 1) << "test " << test + 1;
      if (c.from == kBetweenSteps && test == 0) {
        FaultText(c.fault);
        EXPECT_TRUE(Driver().SwitchOffBetweenSteps(true));
        AW::CResults next(0, 1);
        EXPECT_TRUE(Step(kStep, 0, next)) << "the next step";
      }
      testers.procedure.options.EndOfStep = 0;
      endAt.push_back(clock.TickCount());
      Driver().EndTest();
      EXPECT_TRUE(Driver().SetPCMode(false)) << "test " << test + 1;
    }
    EXPECT_EQ(Boxes(), std::vector<int>{});
    // Each switch-off after the countdown, within the ending's time and the
    // countdown's.
    const std::vector<EMU::CLogEntry> log = tester->Log();
    std::vector<double> offs, stops;
    double stop = -1;
    for (std::size_t i = 1; i < log.size(); ++i) {
      if (Has(log[i].command, ":STOP ")) stop = log[i].seconds;
      if (log[i].command == kDeactivate) {
        offs.push_back(log[i].seconds);
        stops.push_back(stop);
        EXPECT_GE(log[i].seconds - log[i - 1].seconds, 6.0 - 1e-6) << "the countdown before switch-off " << offs.size();
      }
    }
    ASSERT_EQ(offs.size(), c.from == kBetweenSteps ? 3u : 2u);
    for (std::size_t i = 0; i < offs.size(); ++i) {
      ASSERT_GE(stops[i], 0) << "switch-off " << i + 1;
      EXPECT_LE(offs[i] - stops[i], 12.0) << "from the stop, switch-off " << i + 1;
    }
    for (int test = 0; test < 2; ++test)
      EXPECT_LE(offs[offs.size() - 2 + test] - endAt[test] / 1000.0, 12.0) << "test " << test + 1;
    EXPECT_EQ(testercommands::LastCommand(log), "REMOTE:LEAVE");
    ExpectLeftSafe(tester->Commands());
  }
}

// A tester that stops reading, its line full, holds no write of the ending
// past the bound: a command's write gives up when its exchange's time is up,
// the switch-off's when the ending's is, and by then the user reads that the
// socket may be live; the bound runs from the end of the test, or, where the
// tester stops reading within the step with the socket live, from the last
// reply it sent. One that stops reading once it took the switch-off and
// the destroy holds the host no longer either: every later write (the
// questions, the leave) gives up within a line reply's time, and the port's
// close does not wait for what the tester never took.
TEST_F(SafeEnd, ATesterThatStopsReadingHoldsNoWritePastTheBound) {
  const struct {
    const char* name;
    std::string fault;
    bool offTaken;     // the tester took the switch-off before it stopped reading
    double releasedBy;  // the host is let go (test's end, leave, the driver's end) by then
    bool inStep = false;  // given before the step, which it ends
  } cases[] = {
      {"from the socket's question on", "deaf@REMOTE:POWERSOCKET:ISACTIVE", false, 20},
      {"from the destroy on", "deaf@REMOTE:ENVIRONMENT:DESTROY:*", true, 6},
      {"from the switch-off on", "deaf@" + kDeactivate, true, 6},
      {"from the start on, in the step", "deaf@" + F + ":START*", false, 20, true},
      {"from the first reading on, in the step", "deaf@" + F + ":RESULT:DUMP*", false, 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    AW::CResults results(0, 1);
    // (the socket left live for the next step)
    if (!c.inStep) ASSERT_TRUE(Step(kStep, 0, results));
    FaultText(c.fault);
    // When the tester took the command it answered last.
    auto lastAt = std::make_shared<std::atomic<std::uint32_t>>(0);
    EMU::CFault fault;
    ASSERT_TRUE(EMU::ParseFault(c.fault, fault));
    Platform::VirtualClock* ticks = &clock;
    tester->onCommand = [lastAt, fault, ticks](const EMU::CLogEntry& e) {
      if (*lastAt == 0 && fault.Matches(e.command)) *lastAt = ticks->TickCount();
    };
    BoxWatch watch;
    double toldAt = -1;
    watch.onBox = [&](const UnicodeString&) { toldAt = toldAt < 0 ? clock.TickCount() / 1000.0 : toldAt; };
    const Platform::UiGuard guard(watch);
    watch.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    if (c.inStep) EXPECT_FALSE(Step(kStep, 0, results));
    testers.procedure.options.EndOfStep = 0;
    Driver().SetTestOpen(true);
    const double endAt = c.inStep ? *lastAt / 1000.0 : clock.TickCount() / 1000.0;
    Driver().EndTest();
    if (c.offTaken) {
      EXPECT_EQ(CountPrefix(kDeactivate), 1);
      EXPECT_FALSE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
    } else {
      EXPECT_EQ(CountPrefix(kDeactivate), 0);  // never read by the tester
      EXPECT_EQ(Told(watch.calls).count(441), 1u) << testing::PrintToString(Boxes(watch.calls));
      // (by the bound, and the millisecond that each end command after it is
      // given to go out)
      ASSERT_GE(toldAt, 0);
      EXPECT_LT(toldAt - endAt, 6.01);
    }
    Driver().SetPCMode(false);
    driver.reset();
    EXPECT_LE(clock.TickCount() / 1000.0 - endAt, c.releasedBy) << "released";
  }
}

}  // namespace
