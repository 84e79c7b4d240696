// What an ending leaves and what the user reads of it: instances destroyed,
// refusals and repeats, what the tester confirms later, remote mode left,
// and the next test's start.
#include "SafeEndSupport.h"

namespace {
using namespace safeend;

// Instances the driver created and did not destroy (a destroy refused, a
// step given up) all go before remote mode is left, the oldest too.
TEST_F(SafeEnd, EveryInstanceLeftIsDestroyed) {
  VARD::CMeasureParameter defs;
  AnsiString first, second;
  PrepareRpe(defs, first);
  ASSERT_TRUE(Driver().PrepareMeasure(VARD::emClosedCircuitCheck, defs, second));
  ASSERT_TRUE(Driver().PrepareMeasure(VARD::emRPE, defs, second));
  EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.size(); }), 3u);
  Driver().SetPCMode(false);
  EXPECT_EQ(CountPrefix("REMOTE:ENVIRONMENT:DESTROY:"), 3);
  EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.empty(); }));
  EXPECT_EQ(testercommands::LastCommand(tester->Commands()), "REMOTE:LEAVE");
}

// A tester whose replies turn to noise from the first result read on (a
// faulty line): the user reads that the replies cannot be read and what may
// be left live (a switch-off it cannot confirm), never that the tester
// switched the socket off; the socket's switch-off goes out within a few
// commands, the step ends within a bounded
// number of them with no value, and remote mode is left last.
TEST_F(SafeEnd, RepliesThatCannotBeRead) {
  const struct {
    const char* name;
    const char16_t* function;
    std::string firstUnreadable;  // where the noise begins
    std::vector<int> boxes;
  } cases[] = {
      {"a socket step", kStep, F + ":RESULT:DUMP", {433, 441, 437, 444}},
      {"the PRCD prompt", kPrcd, F + ":RESULT:DUMP", {433, 441, 437, 444}},
      {"a step without the socket", kRpe, F + ":RESULT:DUMP", {433, 437, 444}},
      {"a check", kFT37, C + ":RESULT:DUMP", {433, 437, 444}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    FaultText("garble@" + c.firstUnreadable + "*");
    const std::size_t from = tester->Commands().size();
    AW::CResults results(0, 1);
    EXPECT_FALSE(Step(c.function, 0, results));
    EXPECT_EQ(results.GetCount(), 0);
    // (The question that would bring the line back in step goes before each
    // command; it is no command of the step's.)
    std::vector<std::string> step = CommandsFrom(from);
    step.erase(std::remove(step.begin(), step.end(), kResync), step.end());
    const auto first = std::find_if(step.begin(), step.end(),
                                    [&](const std::string& s) { return StartsWith(s, c.firstUnreadable); });
    ASSERT_NE(first, step.end());
    const auto off = std::find(first, step.end(), kDeactivate);
    // The switch-off is the next command.
    if (c.boxes[1] == 441) {
      ASSERT_NE(off, step.end());
      EXPECT_EQ(off - first, 1) << testing::PrintToString(step);
    }
    EXPECT_LE(step.end() - first, 16);
    EXPECT_EQ(Boxes(), c.boxes);
    testers.procedure.options.EndOfStep = 0;
    Driver().SetTestOpen(true);
    Driver().EndTest();
    // The test's end switches off a socket whose state it cannot read, and
    // cannot confirm that either; as nothing is confirmed, the tester is not
    // let out of remote mode (one more question first), and the user reads so.
    EXPECT_FALSE(Driver().SetPCMode(false));
    EXPECT_EQ(CountPrefix("REMOTE:LEAVE"), 0);
    // (A question: the socket's, or, while the replies cannot be read, the
    // line's own, which the socket's waits for.)
    const std::string last = tester->Commands().back();
    EXPECT_TRUE(last == "REMOTE:POWERSOCKET:ISACTIVE" || last == kResync) << last;
    std::vector<int> atEnd = c.boxes;
    if (std::count(atEnd.begin(), atEnd.end(), 441) == 0) atEnd.push_back(441);
    atEnd.push_back(442);
    EXPECT_EQ(Boxes(), atEnd);
  }
}

// A destroy refused in so many words keeps its instance, whatever went
// before it (its reply unreadable, late, its refusal unreadable, a copy of a
// reply on the line): the user reads that the tester keeps it, never that it
// may be gone, and the next test's step creates nothing beside it while the
// tester refuses its destroy. A stop refused after one that no readable
// reply answered may have been done all the same: no refusal is told.
TEST_F(SafeEnd, ARefusedDestroyKeepsItsInstanceWhateverWentBefore) {
  const std::string kDestroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION*";
  const std::string kCreate = "REMOTE:ENVIRONMENT:CREATE:";
  const struct {
    const char* name;
    const char16_t* function;
    std::vector<std::string> faults;
    std::vector<int> notShown;
    std::vector<int> shown;
    bool secondTest = true;  // a second test's step follows on the same tester
  } cases[] = {
      {"a destroy done, its reply unreadable, every repeat refused", kStep,
       {"error:300:50@" + kDestroy, "garble-once@" + kDestroy}, {444}, {439}},
      {"the same in a PRCD step", kPrcd, {"error:300:50@" + kDestroy, "garble-once@" + kDestroy}, {444}, {439}},
      {"a destroy not done, its refusal unreadable, every repeat refused", kPrcd,
       {"error:300:50@" + kDestroy, "garble-undone@" + kDestroy}, {444}, {439}},
      {"a destroy's reply 4 s late, every repeat refused", kStep,
       {"error:300:50@" + kDestroy, "delay:4000@" + kDestroy}, {444}, {439}},
      {"a copy of the switch-off's reply on the line, every destroy refused", kStep,
       {"twice@" + kDeactivate, "error:300:50@" + kDestroy}, {444}, {439}},
      {"a stop not done, its refusal unreadable, the repeat refused", kStep,
       {"error:500:2@" + F + ":STOP*", "garble-undone@" + F + ":STOP*"}, {431, 436}, {438}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    for (const std::string& f : c.faults) FaultText(f);
    StepAndEndTest(c.function);
    const std::size_t firstTest = tester->Commands().size();
    const std::size_t firstBoxes = ui.calls.size();
    if (c.secondTest) {
      Driver().OpenTest(true);
      StepAndEndTest(c.function);
    }
    Driver().SetPCMode(false);
    const std::set<int> told = Told();
    for (int n : c.notShown) EXPECT_EQ(told.count(n), 0u) << n;
    for (int n : c.shown) EXPECT_EQ(told.count(n), 1u) << n;
    EXPECT_EQ(testercommands::LastCommand(tester->Commands()), "REMOTE:LEAVE");
    if (!c.secondTest) continue;
    // Nothing is created beside the kept instance; the next test is told
    // that the tester keeps it.
    const std::vector<std::string> sent = tester->Commands();
    EXPECT_EQ(std::count_if(sent.begin() + static_cast<long>(firstTest), sent.end(),
                            [&](const std::string& s) { return StartsWith(s, kCreate); }),
              0)
        << testing::PrintToString(sent);
    const std::vector<Platform::UiCall> second(ui.calls.begin() + static_cast<long>(firstBoxes), ui.calls.end());
    EXPECT_EQ(Told(second).count(439), 1u);
  }
}

// A switch-off or a destroy that the tester confirms after all (a refusal,
// then a repeat it takes; its reply and the socket's answer unreadable, then
// the socket read off; a destroy's reply unreadable, then its repeat
// answered) is not told as failed or unconfirmed: what was held to be told
// of it goes once the tester has answered readably.
TEST_F(SafeEnd, WhatTheTesterConfirmsAfterAllIsNotToldAsFailed) {
  const struct {
    const char* name;
    std::string fault;
  } cases[] = {
      {"a switch-off refused once", "error:500@" + kDeactivate},
      {"a switch-off's reply and the next unreadable", "garble:1:2@" + kDeactivate},
      {"a destroy's reply unreadable", "garble-once@REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION*"},
  };
  for (const auto& c : cases)
  for (const char16_t* function : {kStep, kPrcd}) {
    SCOPED_TRACE(std::string(c.name) + ", " + UnicodeString(function).ToUtf8());
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    FaultText(c.fault);
    StepAndEndTest(function);
    EXPECT_TRUE(Driver().SetPCMode(false));
    EXPECT_FALSE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
    EXPECT_EQ(testercommands::LastCommand(tester->Commands()), "REMOTE:LEAVE");
    const std::set<int> told = Told();
    EXPECT_EQ(told.count(374), 0u) << testing::PrintToString(tester->Commands());
    EXPECT_EQ(told.count(441), 0u) << testing::PrintToString(tester->Commands());
    EXPECT_EQ(told.count(438), 0u) << testing::PrintToString(Boxes());
    EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.empty(); }));
  }
}

// A socket that the tester keeps live, refusing every switch-off in so many
// words: the tester stays under remote control (out of it, a tester may take
// no switch-off at all), and the user reads that the socket is live and why
// remote mode was not left; the same at the driver's end.
TEST_F(SafeEnd, ASocketTheTesterKeepsLiveKeepsItUnderRemoteControl) {
  ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  FaultText("error:500:1000@" + kDeactivate);
  StepAndEndTest(kStep);
  EXPECT_FALSE(Driver().SetPCMode(false));
  const std::set<int> told = Told();
  EXPECT_EQ(told.count(374), 1u);
  EXPECT_EQ(told.count(442), 1u);
  driver.reset();
  EXPECT_EQ(CountPrefix("REMOTE:LEAVE"), 0);
  EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
}

// A switch-off the tester refused goes once more before the ending gives up,
// also where the tester then falls silent (the repeat's reply unread): the
// socket goes off, and the user reads that its switch-off could not be
// confirmed.
TEST_F(SafeEnd, ARefusedSwitchOffGoesOnceMoreEvenOnASilentLine) {
  ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
  serialtest::KeepTimeBy(*tester, clock);
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  AW::CResults results(0, 1);
  ASSERT_TRUE(Step(kStep, 0, results));
  EMU::CFault refused, silent;
  ASSERT_TRUE(EMU::ParseFault("error:500@" + kDeactivate, refused));
  ASSERT_TRUE(EMU::ParseFault("mute:1000", silent));
  tester->InjectFault(refused);
  EMU::CTester* t = tester.get();
  tester->onCommand = [t, silent](const EMU::CLogEntry& e) {
    if (e.command == kDeactivate && e.refused != 0) t->InjectFault(silent);
  };
  testers.procedure.options.EndOfStep = 0;
  Driver().SetTestOpen(true);
  Driver().EndTest();
  std::vector<double> offs;
  for (const EMU::CLogEntry& e : tester->Log())
    if (e.command == kDeactivate) offs.push_back(e.seconds);
  ASSERT_EQ(offs.size(), 2u);
  EXPECT_LE(offs[1] - offs[0], 6.0);
  EXPECT_FALSE(tester->WithState([](EMU::CTester& e) { return e.measuring.socketOn; }));
  EXPECT_EQ(Told().count(441), 1u);
}

// A leave the tester refuses (its repeat too) is told with the tester's own
// error, never as the steps read a refusal ("not under remote control,
// nothing measured").
TEST_F(SafeEnd, ARefusedLeaveIsToldWithTheTestersError) {
  ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
  FaultText("error:203:2@REMOTE:LEAVE");
  EXPECT_FALSE(Driver().SetPCMode(false));
  EXPECT_EQ(Boxes(), std::vector<int>{442});
  EXPECT_EQ(ui.calls.back().text,
            VARD::WarningText(VARD::EWarning::RemoteNotLeft, VARD::GetDeviceErrorText(203)));
}

// A leave the tester did not take (refused, its reply unreadable or missing)
// goes once more before the user is told anything: one it then takes is not
// told as failed, at the test's end or at the tester object's end; one it
// does not take is, after the repeat, and the tester object's end asks
// again.
TEST_F(SafeEnd, WhatTheUserReadsOfLeavingRemoteModeHoldsAtTheEnd) {
  const struct {
    const char* name;
    std::string fault;
    bool left;
  } cases[] = {
      {"refused once", "error:500@REMOTE:LEAVE", true},
      {"its reply unreadable once", "garble-once@REMOTE:LEAVE", true},
      {"its reply missing once", "mute@REMOTE:LEAVE", true},
      {"not carried out, its refusal unreadable", "garble-undone@REMOTE:LEAVE", true},
      {"refused twice", "error:500:2@REMOTE:LEAVE", false},
  };
  for (const auto& c : cases)
  for (const bool objectsEnd : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (objectsEnd ? ", the tester object's end" : ", the test's end"));
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    FaultText(c.fault);
    const long before = Count("REMOTE:LEAVE");
    if (objectsEnd) driver.reset();
    else EXPECT_EQ(Driver().SetPCMode(false), c.left);
    EXPECT_EQ(Count("REMOTE:LEAVE") - before, 2);
    EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }), !c.left);
    EXPECT_EQ(Boxes(), c.left ? std::vector<int>{} : std::vector<int>{442});
  }
}

// What may hold on the tester (the socket, a measurement or instances left,
// remote mode, the power-down time not waited for) is one fact each: the user
// reads it once, however often the ending meets it and whatever the line
// says each time, with the detail that tells most.
TEST_F(SafeEnd, EachFactIsToldOnce) {
  const int kFacts[] = {374, 437, 441, 442, 444, 447};
  // Every reply late from the step's stop on.
  auto trailingFromTheStop = [this](const std::string& fault) {
    EMU::CFault late;
    ASSERT_TRUE(EMU::ParseFault(fault, late));
    EMU::CTester* t = tester.get();
    tester->onCommand = [t, late](const EMU::CLogEntry& e) {
      if (Has(e.command, ":STOP ")) t->InjectFault(late);
    };
  };
  const struct {
    const char* name;
    std::function<void()> run;
    int fact;               // a fact the run tells
    std::u16string detail;  // its detail (empty: any)
    // The boxes, where the fact is taken back and comes to hold once more
    // (empty: each fact once).
    std::vector<int> boxes = {};
  } cases[] = {
      {"the leave refused at the test's end, unanswered at the tester object's end",
       [this] {
         FaultText("mute:2@REMOTE:LEAVE");
         FaultText("error:500:2@REMOTE:LEAVE");
         EXPECT_FALSE(Driver().SetPCMode(false));
         driver.reset();
         EXPECT_EQ(Count("REMOTE:LEAVE"), 4);
       },
       442, std::u16string(VARD::GetDeviceErrorText(500).view())},
      {"a test whose end trails 3 s, with a power-down time of 6 s",
       [&] {
         AW::CDeviceInfo info;
         const std::int16_t powerDown = 6;
         std::memcpy(info.Block3 + sizeof powerDown, &powerDown, sizeof powerDown);
         Driver().SetDeviceInfo(info);
         trailingFromTheStop("delay:3000:1000");
         Driver().OpenTest(true);
         StepAndEndTest(kStep);
         Driver().SetPCMode(false);
         driver.reset();
       },
       447, u""},
      // (3.5 s: past the reading's attempts, where a reply 3 s late is read
      // as the line's own pace)
      {"the multimeter's end trailing 3.5 s",
       [&] {
         trailingFromTheStop("delay:3500:1000");
         BoxWatch watch;
         watch.nestedActions = true;
         watch.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
         watch.Click(u"DLG_MeasureTripleValue", u"fBtn_StartStop");
         watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 2; }, u"DLG_MeasureTripleValue",
                    [](Forms::TForm& f) { static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click(); });
         MultimeterStep(watch);
         {
           const Platform::UiGuard guard(watch);
           Driver().SetPCMode(false);
           driver.reset();
         }
         ui.calls = watch.calls;
       },
       442, u""},
      {"the leave refused, taken, then refused again",
       [this] {
         FaultText("error:500:2@REMOTE:LEAVE");
         EXPECT_FALSE(Driver().SetPCMode(false));
         EXPECT_TRUE(Driver().SetPCMode(false));
         EXPECT_TRUE(Driver().SetPCMode(true));
         FaultText("error:203:2@REMOTE:LEAVE");
         EXPECT_FALSE(Driver().SetPCMode(false));
       },
       442, std::u16string(VARD::GetDeviceErrorText(203).view()), {442, 451, 442}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    c.run();
    const std::vector<int> boxes = Boxes();
    if (!c.boxes.empty()) EXPECT_EQ(boxes, c.boxes);
    else
      for (int fact : kFacts) EXPECT_LE(std::count(boxes.begin(), boxes.end(), fact), 1) << fact;
    // (the last box of the fact)
    const auto told = std::find(boxes.rbegin(), boxes.rend(), c.fact);
    ASSERT_NE(told, boxes.rend()) << testing::PrintToString(boxes);
    std::vector<UnicodeString> texts;
    for (const Platform::UiCall& call : ui.calls)
      if (call.kind == Platform::UiCall::MessageDlg) texts.push_back(call.text);
    const UnicodeString& text = texts[static_cast<std::size_t>(boxes.rend() - told - 1)];
    if (!c.detail.empty()) EXPECT_TRUE(std::u16string(text.view()).ends_with(u"\n" + c.detail)) << text.ToUtf8();
  }
}

// The tester holds one instance at a time, whatever its replies to the
// creates: a create whose reply read and whose type question the tester
// refused (a refusal comes in order as the type's answer does) named the
// create's own instance, in a single step as at the multimeter's second
// Start; one whose reply could not be read, or came late, is destroyed by
// the number after the highest the tester has given, never named by another
// create, and the next test measures; where the tester has given no number
// yet, nothing is created beside it and each test tells the user that it
// may be left.
TEST_F(SafeEnd, TheTesterHoldsOneInstanceAtATime) {
  const std::string kCreate = "REMOTE:ENVIRONMENT:CREATE:";
  const struct {
    const char* name;
    std::string fault;  // from the command after each create of these numbers
    std::vector<int> after;
    int tests;          // tests of one step each; 0: the multimeter, Start, Stop, Start
    int creates;        // the creates the tester takes
    bool measures;      // the last test hands the host a value
    std::vector<int> told;
    bool left = false;  // an instance is left on the tester (and told in each test)
    // After this many tests, remote mode is left and the driver connects to
    // a tester started anew (numbering from 1 again).
    int newLineAfter = 0;
  } cases[] = {
      {"the type question after the create refused", "error:500@" + kResync, {1}, 1, 1, true, {}},
      {"the type question after the second Start's create refused", "error:500@" + kResync, {2}, 0, 2, true, {}},
      {"the second test's create done, its reply unreadable", "garble-once@" + kCreate + "*", {1}, 3, 3, true, {438}},
      {"the second and third tests' creates done, their replies unreadable", "garble-once@" + kCreate + "*", {1, 2}, 4,
       4, true, {438}},
      {"the second test's create answered 3.5 s late", "delay:3500@" + kCreate + "*", {1}, 3, 3, true, {435}},
      {"a copy of the second test's choice's reply before its create's", "twice@REMOTE:ENVIRONMENT:DEFINITION:*", {1},
       3, 3, true, {438}},
      {"the first create done, its reply unreadable", "garble-once@" + kCreate + "*", {0}, 2, 1, false, {438, 444}, true},
      {"the first create on a new line done, its reply unreadable", "garble-once@" + kCreate + "*", {1}, 3, 2, false,
       {438, 444}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    serialtest::KeepTimeBy(*tester, clock);
    EMU::CFault fault;
    ASSERT_TRUE(EMU::ParseFault(c.fault, fault));
    if (c.after.front() == 0) tester->InjectFault(fault);
    auto creates = std::make_shared<int>(0);
    auto most = std::make_shared<std::size_t>(0);
    const std::vector<int> after = c.after;
    auto watchCreates = [&] {
      EMU::CTester* t = tester.get();
      tester->onCommand = [t, fault, creates, most, after, kCreate](const EMU::CLogEntry& e) {
        if (StartsWith(e.command, kCreate) && std::count(after.begin(), after.end(), ++*creates) > 0)
          t->InjectFault(fault);
        *most = std::max(*most, t->WithState([](EMU::CTester& s) { return s.measuring.instances.size(); }));
      };
    };
    watchCreates();
    std::vector<std::size_t> testStarts;
    bool measured = false;
    if (c.tests == 0) {
      BoxWatch watch;
      watch.nestedActions = true;
      watch.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning, at each Start
      watch.AnswerModal(Controls::mrOk);
      const std::function<bool()> idle = StartStopStart(watch);
      watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 4; }, u"DLG_MeasureTripleValue",
                 Press(u"fBtn_StartStop"));
      watch.When([&] { return idle() && CountPrefix("REMOTE:ENVIRONMENT:DESTROY:") >= 2; },
                 u"DLG_MeasureTripleValue", Press(u"fBtn_Cancel"));
      MultimeterStep(watch);
      EXPECT_EQ(watch.PendingActions(), 0u);
      EXPECT_EQ(Boxes(watch.calls), std::vector<int>{});
      // (each Start read values)
      measured = CountPrefix(F + ":RESULT:DUMP") >= 2;
    }
    for (int n = 0; n < c.tests; ++n) {
      if (c.newLineAfter != 0 && n == c.newLineAfter) {
        ASSERT_TRUE(Driver().SetPCMode(false));
        tester->onCommand = nullptr;
        tester.reset();
        tester = serialtest::MakeTester("Serial0");
        serialtest::KeepTimeBy(*tester, clock);
        tester->Start();
        StrictTester();
        watchCreates();
        // (the fault meant for the next create goes with the line)
        if (std::count(after.begin(), after.end(), *creates) > 0) tester->InjectFault(fault);
        ASSERT_TRUE(Connect() || Connect());
        ASSERT_TRUE(Driver().SetPCMode(true));
      }
      testStarts.push_back(ui.calls.size());
      ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
      Driver().OpenTest(true);
      AW::CResults results(0, 1);
      Step(kStep, 0, results);
      measured = results.GetCount() == 1;
      testers.procedure.options.EndOfStep = 0;
      Driver().SetTestOpen(true);
      Driver().EndTest();
    }
    testStarts.push_back(ui.calls.size());
    Driver().SetPCMode(false);
    tester->onCommand = nullptr;
    EXPECT_EQ(*creates, c.creates);
    EXPECT_EQ(*most, 1u);
    EXPECT_EQ(measured, c.measures);
    EXPECT_EQ(tester->WithState([](EMU::CTester& s) { return s.measuring.instances.size(); }), c.left ? 1u : 0u);
    const std::set<int> told = Told();
    EXPECT_EQ(told, std::set<int>(c.told.begin(), c.told.end()));
    // What may be left is told in each test.
    for (std::size_t n = static_cast<std::size_t>(c.newLineAfter); c.left && n + 1 < testStarts.size(); ++n)
      EXPECT_EQ(Told(std::vector<Platform::UiCall>(ui.calls.begin() + static_cast<long>(testStarts[n]),
                                                   ui.calls.begin() + static_cast<long>(testStarts[n + 1])))
                    .count(444),
                1u)
          << "test " << n + 1;
    EXPECT_EQ(testercommands::LastCommand(tester->Commands()), "REMOTE:LEAVE");
  }
}

// Replies that could not be read in one test do not end the next test's
// steps at once: with nothing left live, the next test measures as usual,
// and its first reply that reads ends the run of bad ones.
TEST_F(SafeEnd, ANewTestIsNotEndedByTheLastOnesUnreadableReplies) {
  ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
  const std::string noise("\xFF\x02#~</reply>");
  for (int i = 0; i < 2; ++i) Fault(EMU::EFault::Reply, "REMOTE:POWERSOCKET:ISACTIVE", 0, noise);
  EXPECT_EQ(Driver().SocketState(), VARD::ESocket::Unknown);
  EXPECT_EQ(Driver().Line(), VARD::ELine::Failing);
  Driver().OpenTest(true);
  AW::CResults results(0, 1);
  EXPECT_TRUE(Step(kRpe, 0, results));
  EXPECT_EQ(Driver().Line(), VARD::ELine::InStep);
  EXPECT_EQ(Boxes(), std::vector<int>{});
}

// A test whose end the tester does not answer (its line silent from the
// step's stop to the test's end) leaves its stop and destroy, and for a
// socket step its switch-off, to the next test, whose line reads again: the
// next test ends them before it creates anything, and then measures, with or
// without the socket.
TEST_F(SafeEnd, TheNextTestEndsWhatASilentEndLeftAndMeasures) {
  for (const char16_t* function : {kRpe, kStep}) {
    SCOPED_TRACE(UnicodeString(function).ToUtf8());
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    // (The tester outlives the loop's turn: what its hook holds is its own.)
    // The silence begins at the first test's stop and ends with its end.
    auto silent = std::make_shared<std::atomic<int>>(0);  // 1 silent, 2 over
    EMU::CFault mute;
    ASSERT_TRUE(EMU::ParseFault("mute", mute));
    EMU::CTester* t = tester.get();
    tester->onCommand = [silent, mute, t](const EMU::CLogEntry& e) {
      if (*silent == 0 && Has(e.command, ":STOP ")) *silent = 1;
      if (*silent == 1) t->InjectFault(mute);  // the next command's reply
    };
    FaultText("mute@" + F + ":STOP*");
    AW::CResults first(0, 1);
    Step(function, 0, first);
    testers.procedure.options.EndOfStep = 0;
    Driver().SetTestOpen(true);
    Driver().EndTest();
    Driver().SetPCMode(false);
    *silent = 2;
    tester->ClearFaults();
    const std::size_t second = tester->Commands().size();
    ui.calls.clear();
    Driver().OpenTest(true);
    Driver().SetPCMode(true);
    AW::CResults results(0, 1);
    EXPECT_TRUE(Step(function, 0, results));
    EXPECT_EQ(results.GetCount(), 1);
    const std::vector<std::string> sent = CommandsFrom(second);
    const auto create = std::find_if(sent.begin(), sent.end(), [](const std::string& c) {
      return StartsWith(c, "REMOTE:ENVIRONMENT:CREATE:");
    });
    ASSERT_NE(create, sent.end());
    // The first test's measurement is asked to stop before the second
    // creates its own (the tester had done what the silent replies asked,
    // and holds none).
    EXPECT_TRUE(std::any_of(sent.begin(), create, [](const std::string& c) { return Has(c, ":STOP "); }))
        << testing::PrintToString(sent);
    testers.procedure.options.EndOfStep = 0;
    Driver().EndTest();
    EXPECT_TRUE(Driver().SetPCMode(false));
    EXPECT_EQ(testercommands::LastCommand(tester->Commands()), "REMOTE:LEAVE");
    ExpectLeftSafe(CommandsFrom(second));
    EXPECT_EQ(Boxes(), std::vector<int>{}) << testing::PrintToString(sent);
  }
}

// A socket live before a step that no step of the test left on is switched
// off before the step creates anything, the user is told, and the step
// measures: for a function with the socket and for one without; and where
// the switch-on reads the socket (no step's reading serves: the multimeter's
// next Start, a function test), before it switches on. So too when the
// socket's question is not answered readably (the socket may be live): the
// user reads why its state could not be read.
TEST_F(SafeEnd, ALiveSocketThatNoStepLeftOnGoesOffBeforeAnythingIsCreated) {
  const std::string kActive = "REMOTE:POWERSOCKET:ISACTIVE";
  const struct {
    const char* name;
    std::string fault;
    int told;
  } cases[] = {
      {"read live", "", 443},
      {"its question answered with noise twice", "garble:1:2@" + kActive, 438},
      {"its question answered 4 s late", "delay:4000@" + kActive, 435},
      {"its question refused", "error:300@" + kActive, 452},
  };
  for (const auto& c : cases)
  // (none: the switch-on of a prepared function alone)
  for (const char16_t* function : {kRpe, kStep, kU, kPrcd, static_cast<const char16_t*>(nullptr)}) {
    SCOPED_TRACE(std::string(c.name) + ", " + (function ? UnicodeString(function).ToUtf8() : "the switch-on"));
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    serialtest::KeepTimeBy(*tester, clock);
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    VARD::CMeasureParameter defs;
    AnsiString id;
    if (!function) ASSERT_TRUE(Driver().PrepareMeasure(VARD::emIPE, defs, id));
    SetSocket(true);
    if (!c.fault.empty()) FaultText(c.fault);
    const std::size_t from = tester->Commands().size();
    AW::CResults results(0, 1);
    EXPECT_TRUE(function ? Step(function, 0, results)
                         : Driver().HandlePowerSocket(VARD::emIPE, id, "0", AnsiString(kStep)));
    const std::vector<std::string> sent = CommandsFrom(from);
    const auto off = std::find(sent.begin(), sent.end(), kDeactivate);
    const auto next = std::find_if(sent.begin(), sent.end(), [function](const std::string& c) {
      return StartsWith(c, function ? "REMOTE:ENVIRONMENT:DEFINITION:" : kActivate);
    });
    ASSERT_NE(off, sent.end());
    EXPECT_LT(off - sent.begin(), next - sent.begin()) << testing::PrintToString(sent);
    EXPECT_EQ(Boxes(), std::vector<int>{c.told});
  }
}

// An exception of any kind in a function test ends it through the safe
// ending, as in a measuring step: the check is stopped, the instance
// destroyed, the user told, and the host gets nothing.
TEST_F(SafeEnd, AnyExceptionInAStepEndsItSafely) {
  for (const char16_t* function : {kFT37, kFT38}) {
    SCOPED_TRACE(UnicodeString(function).ToUtf8());
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    // The check's first result is empty: it is read again after a pause, in
    // which the exception comes (the progress dialog is up meanwhile).
    tester->WithState([](EMU::CTester& t) {
      EMU::CCheckReply empty;
      empty.kind = EMU::CCheckReply::Empty;
      for (const char* check : {"ClosedCircuitCheck", "ShortCircuitCheck"}) t.measuring.checkReplies[check] = {empty};
      return 0;
    });
    bool thrown = false;
    const std::size_t from = tester->Commands().size();
    std::uint32_t dumped = 0;
    ui.When([&] { return CountPrefix(C + ":RESULT:DUMP") > 0 && (dumped || (dumped = clock.TickCount())) &&
                         clock.TickCount() - dumped > 200; },
            u"DLG_PROGBAR", [&](Forms::TForm&) {
      thrown = true;
      throw std::length_error("a failure of another kind");
    });
    AW::CResults results(0, 1);
    bool taken = true;
    EXPECT_NO_THROW(taken = Step(function, 0, results));
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(taken);
    EXPECT_EQ(results.GetCount(), 0);
    EXPECT_EQ(Boxes(), std::vector<int>{kOther});
    ExpectLeftSafe(CommandsFrom(from));
  }
}

// A tester that has left remote mode on its own refuses the commands of a
// measurement as "not allowed now": the user reads that it is not in remote
// mode; an activation it refused put nothing on the socket, so nothing is
// said of switching the tester off and no switch-off goes out.
TEST_F(SafeEnd, ATesterOutOfRemoteModeSaysSo) {
  const std::u16string outOfRemoteMode = u"\n" + std::u16string(VARD::GetIDSText(434).view());
  auto leaveRemoteModeAfter = [this](const std::string& command) {
    ui.When([this, command] { return CountPrefix(command) > 0; }, u"DLG_MeasureTripleValue", [this](Forms::TForm&) {
      tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode = false; });
    });
  };
  const struct {
    const char* name;
    std::string leaveAfter;
    int time;
    std::vector<int> boxes;  // the first and the last followed by the words of remote mode
  } cases[] = {
      {"before the activation", F + ":NEEDSPOWERSOCKET", 0, {375, 439}},
      // (the socket is live: the stop and the switch-off refused say so)
      {"during the reading", F + ":START", -1, {433, 431, 374, 439}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    leaveRemoteModeAfter(c.leaveAfter);
    const std::size_t from = tester->Commands().size();
    AW::CResults results(0, 1);
    EXPECT_FALSE(Step(kStep, c.time, results));
    EXPECT_EQ(results.GetCount(), 0);
    EXPECT_EQ(Boxes(), c.boxes);
    std::vector<std::u16string> texts;
    for (const Platform::UiCall& call : ui.calls)
      if (call.kind == Platform::UiCall::MessageDlg) texts.emplace_back(call.text.view());
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.front().ends_with(outOfRemoteMode));
    EXPECT_TRUE(texts.back().ends_with(outOfRemoteMode));
    const std::vector<std::string> sent = CommandsFrom(from);
    if (c.boxes.front() == 375) EXPECT_EQ(std::count(sent.begin(), sent.end(), kDeactivate), 0);
  }
}

// An instance the tester refuses to destroy is asked once more at the next
// Start, before that Start creates anything: refused again, that Start
// creates nothing beside it, and the refusal is told once in the test;
// taken, the user reads that the tester has since destroyed it, and the
// Start measures.
TEST_F(SafeEnd, AnInstanceTheTesterKeptIsAskedAgainAtTheNextStart) {
  const std::string kDestroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION";
  const std::string kCreate = "REMOTE:ENVIRONMENT:CREATE:";
  const struct {
    const char* name;
    int refusals;
    std::vector<int> boxes;
  } cases[] = {
      // (the leave's ending destroys it)
      {"refused again", 2, {439, 450}},
      {"taken then", 1, {439, 450}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    const bool kept = c.refusals > 1;
    BoxWatch watch;
    watch.nestedActions = true;
    // "Weiter" in the socket warning, at each Start that switches it on
    for (int start = 0; start < (kept ? 1 : 2); ++start) watch.AnswerModal(Controls::mrOk);
    // The creates the tester had taken when each box came.
    std::vector<long> createsAt;
    watch.onBox = [&](const UnicodeString&) { createsAt.push_back(CountPrefix(kCreate)); };
    const std::function<bool()> idle = StartStopStart(watch);
    // (the second Start, where it measures, is stopped once it has values)
    if (!kept)
      watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 4; }, u"DLG_MeasureTripleValue",
                 Press(u"fBtn_StartStop"));
    watch.When([&] { return idle() && CountPrefix(kDestroy) >= 3 - (kept ? 1 : 0); }, u"DLG_MeasureTripleValue",
               Press(u"fBtn_Cancel"));
    FaultText("error:500:" + std::to_string(c.refusals) + "@" + kDestroy + "*");
    MultimeterStep(watch);
    EXPECT_EQ(watch.PendingActions(), 0u);
    const std::vector<std::string> sent = tester->Commands();
    const auto first =
        std::find_if(sent.begin(), sent.end(), [&](const std::string& s) { return StartsWith(s, kDestroy); });
    ASSERT_NE(first, sent.end());
    // Its destroy goes once more before anything is created after the
    // refusal; while the tester keeps it, nothing is.
    const auto again = std::find(first + 1, sent.end(), *first);
    ASSERT_NE(again, sent.end()) << testing::PrintToString(sent);
    EXPECT_EQ(std::count_if(first, again, [&](const std::string& s) { return StartsWith(s, kCreate); }), 0)
        << testing::PrintToString(sent);
    EXPECT_EQ(std::count_if(first, sent.end(), [&](const std::string& s) { return StartsWith(s, kCreate); }),
              kept ? 0 : 1)
        << testing::PrintToString(sent);
    EXPECT_EQ(Boxes(watch.calls), c.boxes);
    // What holds is told before the next Start creates anything.
    ASSERT_EQ(createsAt.size(), c.boxes.size());
    EXPECT_EQ(createsAt.back(), 1);
    EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.empty(); }));
  }
}

// A box that said the socket may be live, that the tester may still be under
// remote control or keeps a measurement, and that a later readable answer of
// the same test disproves, is followed by the box that says what holds: the
// last word is the tester's. A box that no readable answer disproves stands:
// no correction follows it.
TEST_F(SafeEnd, TheLastWordIsWhatTheTesterSaidLast) {
  const std::string kDestroy = "REMOTE:ENVIRONMENT:DESTROY:*";
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> runs;  // the faults of each run
    int claim;       // the box that the later answer disproves
    int correction;  // the box that says so
    bool follows = true;  // false: nothing disproves the claim, and no run shows the correction
  } cases[] = {
      // (the switch-off's reply and the replies after it unreadable for a
      // while: long enough, the step's end tells that the switch-off is not
      // confirmed, and the end of remote mode reads the socket off)
      {"the switch-off's reply and the next ones unreadable",
       {{"garble:1:3@" + kDeactivate}, {"garble:1:4@" + kDeactivate}, {"garble:1:5@" + kDeactivate}}, 441, 448},
      // (longer: the end of remote mode does not read the line back within
      // its time, and the claim stands)
      {"the switch-off's reply and the next ones unreadable past the leave", {{"garble:1:6@" + kDeactivate}}, 441,
       448, false},
      {"the leave refused twice, then taken", {{"error:500:2@REMOTE:LEAVE"}}, 442, 451},
      // (the step's destroy refused, the test's ending's taken)
      {"the destroy refused, then taken", {{"error:500@" + kDestroy}}, 439, 450},
      // (the tester keeps the measurement to the end; also where every reply
      // comes 0.7 s after its command)
      {"every destroy refused", {{"error:500:50@" + kDestroy}, {"delay:700:1000", "error:500:50@" + kDestroy}},
       439, 450, false},
      // (its repeats refused at the test's end and at the leave: the tester
      // keeps it)
      {"the destroy's refusal unreadable, its repeats refused",
       {{"error:500:50@" + kDestroy, "garble-undone@" + kDestroy}}, 439, 450, false},
  };
  for (const auto& c : cases) {
    int claimed = 0;
    for (const std::vector<std::string>& faults : c.runs) {
      SCOPED_TRACE(std::string(c.name) + ": " + testing::PrintToString(faults));
      ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
      ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
      for (const std::string& fault : faults) FaultText(fault);
      Driver().OpenTest(true);  // the host's order: the test opens first
      StepAndEndTest(kStep);
      Driver().SetPCMode(false);
      driver.reset();  // the host deletes the tester object: it asks again
      const std::vector<int> boxes = Boxes();
      EXPECT_FALSE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
      // (let out of remote mode, or the user reads that it was not)
      if (tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }))
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), 442), boxes.end()) << testing::PrintToString(boxes);
      if (c.claim == 439 || c.claim == 444)
        EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return !t.measuring.instances.empty(); }), !c.follows);
      if (!c.follows)
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), c.correction), 0) << testing::PrintToString(boxes);
      const auto claim = std::find(boxes.begin(), boxes.end(), c.claim);
      if (claim == boxes.end()) continue;
      ++claimed;
      if (c.follows)
        EXPECT_NE(std::find(claim, boxes.end(), c.correction), boxes.end()) << testing::PrintToString(boxes);
    }
    EXPECT_GT(claimed, 0) << c.name << ": no run showed the claim";
  }
}

}  // namespace
