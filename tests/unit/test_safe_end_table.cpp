// Every way out of a measuring step leaves the tester safe: on the emulated
// tester, each fault of the table ends one step of a socket-fed current
// measurement, and the tester's command log shows the socket switched off
// last, a started measurement stopped and the instance destroyed; the host
// gets no value for a step that failed, and the user the box that says why.
#include "SafeEndSupport.h"
#include "SerialDevice.h"

namespace {
using namespace safeend;

class SafeEndTable;

// How the host goes on after the step.
enum class EThen { Nothing, DeleteDriver, LeaveRemoteMode, EndTest, CancelThenLeave };

struct Case {
  const char* name;
  std::vector<std::string> faults;                 // emulator fault texts
  std::function<void(SafeEndTable&)> arrange;      // before the step
  const char16_t* function = kStep;
  int time = 0;                                    // the step's measuring time
  bool taken = false;                              // what the host received
  std::vector<int> boxes;                          // what the user saw
  bool lineGone = false;                           // nothing can be sent after the fault
  // A taken step leaves the socket and its instance to the next step; the
  // host's end of the test, remote mode left or the driver deleted (the host
  // ends the tester mid-test) switch it off and destroy the instance before
  // remote mode is left.
  EThen then = EThen::Nothing;
  bool nothingMeasured = false;  // no command reached the measuring side
  bool noActivation = false;     // the socket never went on
  bool noStart = false;          // the measurement never started
  long stops = -1;               // STOPs sent (-1: not counted)
  // The socket asked after the last switch-off within so many seconds of it
  // (0: not looked at): its reply read at the line's own pace, the line left
  // in step.
  double askedAfterOffWithin = 0;
  // The question that brings the line back in step, or confirms a reply,
  // first asked after the command that begins so (empty: not looked at):
  // the command after it came within [answeredFrom, answeredBy] seconds of
  // it, and was that question again where its answer was not taken.
  std::string questionAfter = "";
  double answeredFrom = 0, answeredBy = 0;
  bool askedAgain = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SafeEndTable : public SafeEnd, public ::testing::WithParamInterface<Case> {
 public:
  void TearDown() override {
    Platform::Serial::SetSerialWriteGate(nullptr);
    SafeEnd::TearDown();
  }
  // The part of a command that went out (WrittenInPart).
  std::string part;
  EMU::CTester& Tester() { return *tester; }
  Platform::VirtualClock& Clock() { return clock; }
  Platform::ScriptedUi& Ui() { return ui; }
  long Sent(const std::string& prefix) const { return CountPrefix(prefix); }
  void SocketLiveAfter(int polls) {
    tester->WithState([polls](EMU::CTester& t) { return t.measuring.activePolls = polls; });
  }
  bool Shown(const char16_t* form) const {
    return std::any_of(ui.calls.begin(), ui.calls.end(), [form](const Platform::UiCall& c) {
      return c.kind == Platform::UiCall::ShowModal && c.subject == form;
    });
  }
  bool Counting() { return Driver().Progress().fBtn_Ok->Visible(); }
  bool EnteringRemoteMode() { return Driver().Progress().fLabel1->Caption() == VARD::GetIDSText(390); }
  // The device's setup and power-down times.
  void DeviceTimes(std::int16_t setup, std::int16_t powerDown) {
    AW::CDeviceInfo info;
    std::memcpy(info.Block3, &setup, sizeof setup);
    std::memcpy(info.Block3 + sizeof setup, &powerDown, sizeof powerDown);
    Driver().SetDeviceInfo(info);
  }
};

// The user presses Cancel in the progress dialog once the condition holds.
std::function<void(SafeEndTable&)> CancelWhen(std::function<bool(SafeEndTable&)> condition) {
  return [condition](SafeEndTable& t) {
    t.Ui().When([&t, condition] { return condition(t); }, u"DLG_PROGBAR", [](Forms::TForm& f) {
      static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
    });
  };
}
std::function<void(SafeEndTable&)> CancelAfter(const std::string& command) {
  return CancelWhen([command](SafeEndTable& t) { return t.Sent(command) > 0; });
}
// The same in the measuring dialog.
std::function<void(SafeEndTable&)> CancelMeasuringAfter(const std::string& command) {
  return [command](SafeEndTable& t) {
    t.Ui().When([&t, command] { return t.Sent(command) > 0; }, u"DLG_MeasureTripleValue", [](Forms::TForm& f) {
      static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
    });
  };
}
// The line takes only the first bytes of the first write of the command
// (the tester stopped reading part-way through it, then read on): the rest
// never reaches the tester, which reads the part as the start of the next
// line it gets.
std::function<void(SafeEndTable&)> WrittenInPart(const std::string& command, std::uint32_t bytes) {
  return [command, bytes](SafeEndTable& t) {
    t.part = command.substr(0, bytes);
    auto done = std::make_shared<std::atomic<bool>>(false);
    Platform::Serial::SetSerialWriteGate([command, bytes, done](const char* data, std::uint32_t count) {
      if (*done || !StartsWith(std::string(data, count), command)) return count;
      *done = true;
      return bytes;
    });
  };
}
// The device's setup time, and no countdown of it may come.
std::function<void(SafeEndTable&)> NoSetupCountdown(std::function<void(SafeEndTable&)> then) {
  return [then](SafeEndTable& t) {
    t.DeviceTimes(5, 0);
    then(t);
    t.Ui().When([&t] { return t.Counting(); }, u"DLG_PROGBAR",
                [](Forms::TForm&) { ADD_FAILURE() << "a setup countdown after the user's cancel"; });
  };
}
// "Beenden" in the countdown of the device's setup or power-down time.
std::function<void(SafeEndTable&)> EndCountdown(std::int16_t setup, std::int16_t powerDown) {
  return [setup, powerDown](SafeEndTable& t) {
    t.DeviceTimes(setup, powerDown);
    t.Ui().When([&t] { return t.Counting(); }, u"DLG_PROGBAR", [](Forms::TForm& f) {
      static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Ok"))->Click();
    });
  };
}

// The fault from the first command that begins so on, the tester keeping
// its time by the test's clock.
std::function<void(SafeEndTable&)> FaultFrom(const std::string& command, const std::string& fault) {
  return [command, fault](SafeEndTable& t) {
    EMU::CFault f;
    ASSERT_TRUE(EMU::ParseFault(fault, f));
    serialtest::KeepTimeBy(t.Tester(), t.Clock());
    auto armed = std::make_shared<std::atomic<bool>>(false);
    EMU::CTester* tester = &t.Tester();
    tester->onCommand = [command, f, tester, armed](const EMU::CLogEntry& e) {
      if (!*armed && StartsWith(e.command, command)) {
        *armed = true;
        tester->InjectFault(f);
      }
    };
  };
}

const std::string kStart = F + ":START*", kStop = F + ":STOP*", kDump = F + ":RESULT:DUMP*";
const std::string kDestroyCheck = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGCHECK*";
const std::string kDestroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION";
const std::string kStopEveryTime = "error:500:1000@" + F + ":STOP*";

// Every reply 2.4 s late from the start on (read within a reply's time), and
// the socket's answer after the last switch-off 2.6 s late: within the
// reading's attempts, once nothing the clock bounds is left.
std::function<void(SafeEndTable&)> LateAnswerAfterTheSwitchOff(std::function<void(SafeEndTable&)> then) {
  return [then](SafeEndTable& t) {
    EMU::CFault late, later;
    ASSERT_TRUE(EMU::ParseFault("delay:2400:1000", late));
    ASSERT_TRUE(EMU::ParseFault("delay:2600@REMOTE:POWERSOCKET:ISACTIVE", later));
    serialtest::KeepTimeBy(t.Tester(), t.Clock());
    EMU::CTester* tester = &t.Tester();
    tester->onCommand = [tester, late, later](const EMU::CLogEntry& e) {
      if (StartsWith(e.command, F + ":START")) tester->InjectFault(late);
      if (e.command != kDeactivate) return;
      tester->ClearFaults();
      tester->InjectFault(late);
      tester->InjectFault(later);
    };
    then(t);
  };
}

const Case kCases[] = {
    {"a single reading, then the driver deleted", {}, nullptr, kStep, 0, true, {}, false, EThen::DeleteDriver},
    {"a single reading, then remote mode left", {}, nullptr, kStep, 0, true, {}, false, EThen::LeaveRemoteMode},
    {"a single reading, then the host's end of the test", {}, nullptr, kStep, 0, true, {}, false, EThen::EndTest},
    {"a single reading, then remote mode left with a cancel kept", {}, nullptr, kStep, 0, true, {}, false,
     EThen::CancelThenLeave},
    {"start refused twice, then it starts", {"error:500:2@" + kStart}, nullptr, kStep, 0, true, {}, false,
     EThen::DeleteDriver},
    {"start refused to the last try", {"error:500:11@" + kStart}, nullptr, kStep, 0, false, {432}},
    // (the ending's stop is taken: the stop is confirmed after all, the
    // value stands, and the refusals are no news; the ending switched the
    // socket off)
    {"stop refused twice", {"error:500:2@" + kStop}, nullptr, kStep, 0, true, {}, false, EThen::EndTest},
    // (the socket read off by then: the measurement may run)
    // (a command that went out in part: the next line ends the part first,
    // and the line in doubt is brought back in step; no end command is lost
    // to the part, nor is the tester's answer to the part read as another's)
    {"the stop written in part", {}, WrittenInPart(F + ":STOP", 20), kStep, 0, true, {}, false, EThen::EndTest},
    {"the switch-off written in part", {}, WrittenInPart(kDeactivate, 20), kStep, 0, true, {}, false,
     EThen::EndTest},
    {"the stop not taken at all", {}, WrittenInPart(F + ":STOP", 0), kStep, 0, true, {}, false, EThen::EndTest},
    {"the switch-off not taken at all", {}, WrittenInPart(kDeactivate, 0), kStep, 0, true, {}, false,
     EThen::EndTest},
    {"stop refused every time: told once", {kStopEveryTime}, nullptr, kStep, 0, false, {436}},
    {"stop refused without a socket", {kStopEveryTime}, nullptr, kRpe, 0, false, {436}},
    // (the tester holds no such measurement: nothing of it runs, so its stop
    // goes out once and its destroy follows)
    {"stop answered: no such measurement", {"error:303:1000@" + kStop}, nullptr, kStep, 0, false, {}, false,
     EThen::Nothing, false, false, false, 1},
    // (a refused switch-off goes once more at once)
    {"switch-off refused as well", {"error:500:11@" + kStart, "error:500:2@" + kDeactivate}, nullptr, kStep, 0, false,
     {432, 374, 448}},
    {"socket never reported live", {}, [](SafeEndTable& t) { t.SocketLiveAfter(1000); }, kStep, 0, false, {375}},
    {"result dumps failing without end", {"error:500:1000@" + kDump}, nullptr, kStep, -1, false, {433}},
    {"remote mode refused", {"error:500@REMOTE:ENTER"}, nullptr, kStep, 0, false, {434}, false, EThen::Nothing, true},
    {"line cut at remote mode's entry", {"cut@REMOTE:ENTER"}, nullptr, kStep, 0, false, {419}, true},
    {"line cut after the activation", {"cut:1@" + kActivate + "*"}, nullptr, kStep, 0, false, {419, 374}, true},
    // (a started measurement may still run where the line went, whatever is
    // told of the socket)
    {"line cut during a safety-checked reading", {"cut@" + kDump}, nullptr, kStep, -1, false, {419, 374, 437}, true},
    // The PRCD prompt gives up on reads that keep failing.
    {"PRCD: every result read refused", {"error:500:1000@" + kDump}, nullptr, kPrcd, 0, false, {433}},
    {"PRCD: the line cut after the start", {"cut@" + kDump}, nullptr, kPrcd, 0, false, {419, 374, 437}, true},
    // A cancel before the socket goes on keeps it off.
    {"cancel after the choice", {}, CancelAfter("REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION"), kStep, 0, false,
     {}, false, EThen::Nothing, false, true},
    {"cancel after the creation", {}, CancelAfter("REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION"), kStep, 0, false,
     {}, false, EThen::Nothing, false, true},
    {"cancel during the parameter transfer", {}, CancelAfter(F + ":PARAMETER:SET"), kStep, 0, false, {}, false,
     EThen::Nothing, false, true},
    {"cancel after the parameter check", {}, CancelAfter(F + ":DUMP"), kStep, 0, false, {}, false, EThen::Nothing,
     false, true},
    {"cancel after the socket warning", {}, CancelWhen([](SafeEndTable& t) { return t.Shown(u"DLG_PS_Activ"); }),
     kStep, 0, false, {}, false, EThen::Nothing, false, true},
    {"cancel while the socket comes on", {},
     [](SafeEndTable& t) {
       t.SocketLiveAfter(5);
       CancelAfter(kActivate)(t);
     },
     kStep, 0, false, {}},
    // A check or test that did not stop hands over no verdict.
    {"closed-circuit check: its stop refused", {"error:500:1000@" + C + ":STOP*"}, nullptr, kFT37, 0, false, {436}},
    {"short-circuit check 1: its stop refused", {"error:500:1000@" + C + ":STOP 1"}, nullptr, kFT38, 0, false, {436}},
    {"short-circuit check 2: its stop refused", {"error:500:1000@" + C + ":STOP 2"}, nullptr, kFT38, 0, false, {436}},
    {"insulation check: the line cut after its result", {"cut@" + C + ":STOP*"}, nullptr, kFT39, 0, false,
     {419, 437}, true},
    {"continuity test: its stop refused", {kStopEveryTime}, nullptr, kFT49, 0, false, {436}},
    {"continuity test: the line cut after its result", {"cut@" + kStop}, nullptr, kFT49, 0, false, {419, 437}, true},
    // The user's cancel, in either dialog, kept until the step reports it:
    // before the activation none goes out, after it no start.
    {"cancel after the socket question", {}, CancelAfter(F + ":NEEDSPOWERSOCKET"), kStep, 0, false, {}, false,
     EThen::Nothing, false, true, true},
    {"cancel during the activation polls", {}, NoSetupCountdown(CancelAfter(kActivate)), kStep, 0, false, {}, false,
     EThen::Nothing, false, false, true},
    {"measuring dialog: cancel before the socket question", {}, CancelMeasuringAfter(F + ":DUMP"), kStep, 0, false,
     {}, false, EThen::Nothing, false, true, true},
    {"measuring dialog: cancel after the socket question", {}, CancelMeasuringAfter(F + ":NEEDSPOWERSOCKET"), kStep,
     0, false, {}, false, EThen::Nothing, false, true, true},
    {"measuring dialog: cancel after the state read before the switch-on", {},
     CancelMeasuringAfter("REMOTE:POWERSOCKET:ISACTIVE"), kStep, 0, false, {}, false, EThen::Nothing, false, true,
     true},
    {"measuring dialog: cancel during the activation polls", {}, CancelMeasuringAfter(kActivate), kStep, 0, false,
     {}, false, EThen::Nothing, false, false, true},
    {"measuring dialog: cancel during the setup countdown", {},
     [](SafeEndTable& t) {
       t.DeviceTimes(5, 0);
       t.Ui().When([&t] { return t.Counting(); }, u"DLG_MeasureTripleValue", [](Forms::TForm& f) {
         static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
       });
     },
     kStep, 0, false, {}, false, EThen::Nothing, false, false, true},
    {"cancel while remote mode comes on", {}, CancelAfter("REMOTE:ENTER"), kStep, 0, false, {}, false,
     EThen::Nothing, true, true, true},
    {"cancel before remote mode comes on: no word of remote mode", {},
     CancelWhen([](SafeEndTable& t) { return t.EnteringRemoteMode() && t.Sent("REMOTE:ENTER") == 0; }), kStep, 0,
     false, {}, false, EThen::Nothing, true, true, true},
    {"short-circuit test: cancel during the second check", {}, CancelAfter(C + ":START 2"), kFT38, 0, false, {}},
    // "Beenden" ends a countdown early and is no cancel: the step goes on and
    // remote mode is left at the end.
    {"the setup countdown ended early", {}, EndCountdown(5, 0), kStep, 0, true, {}, false, EThen::EndTest},
    {"the final power-down countdown ended early", {}, EndCountdown(0, 5), kStep, 0, true, {}, false,
     EThen::EndTest},
    // A reading the tester took with its socket off is no value, even when
    // the user presses OK.
    {"the tester switches the socket off", {},
     [](SafeEndTable& t) {
       t.Ui().When([&t] { return t.Sent(F + ":START") > 0; }, u"DLG_MeasureTripleValue", [&t](Forms::TForm&) {
         t.Tester().WithState([](EMU::CTester& e) { return e.measuring.socketOn = false; });
       });
       t.Ui().When([&t] { return t.Sent(F + ":STOP") > 0; }, u"DLG_MeasureTripleValue", [](Forms::TForm& f) {
         auto* ok = static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_OK"));
         if (ok->Enabled()) ok->Click();
       });
     },
     kStep, 0, false, {kSwitchedOff}},
    // Stopped but kept by the tester: the verdict stands, and the user is
    // told once; the next ending's destroy is taken, and the user reads that
    // too.
    {"closed-circuit check: its destroy refused", {"error:500@" + kDestroyCheck}, nullptr, kFT37, 0, true, {439, 450}},
    {"short-circuit test: the first check's destroy refused", {"error:500@" + kDestroyCheck}, nullptr, kFT38, 0,
     true, {439, 450}},
    {"insulation check: its destroy refused", {"error:500@" + kDestroyCheck}, nullptr, kFT39, 0, true, {439, 450}},
    {"continuity test: its destroy refused", {"error:500@REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION*"}, nullptr,
     kFT49, 0, true, {439, 450}},
    {"a single reading: its destroy refused", {"error:500@REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION*"}, nullptr,
     kStep, 0, true, {439, 450}, false, EThen::EndTest},
    // Every step without a value says why.
    {"the choice refused", {"error:500:8@REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION IPE"}, nullptr, kStep, 0,
     false, {440}, false, EThen::Nothing, false, true},
    {"the creation refused", {"error:500@REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION IPE"}, nullptr, kStep, 0, false,
     {440}, false, EThen::Nothing, false, true},
    {"closed-circuit check: every reading refused", {"error:500:1000@" + C + ":RESULT:DUMP*"}, nullptr, kFT37, 0,
     false, {433}},
    {"short-circuit test: a reading refused once is read again", {"error:500@" + C + ":RESULT:DUMP*"}, nullptr,
     kFT38, 0, true, {}},
    // Refusals in their own words.
    {"continuity test: the settling read refused after the stop", {"error:500@REMOTE:POWERSOCKET:ISACTIVE"}, nullptr,
     kFT49, 0, true, {}},
    {"the settling wait cancelled after an accepted stop", {"error:500:1000@" + kDump},
     CancelWhen([](SafeEndTable& t) { return t.Sent(F + ":STOP") > 0; }), kStep, -1, false, {433}},
    // Every reply 2.5 s late: the switch-off goes out at once, unread; once
    // a reply reads, it goes again, and its reply is read at the line's own
    // pace (not cut at a reply's time, which would leave the line in doubt
    // and its socket question 8 s away).
    {"every reply 2.5 s late from the start on", {}, FaultFrom(F + ":START", "delay:2500:1000"), kStep, 0, false,
     {433, 435}, false, EThen::Nothing, false, false, false, -1, 3.0},
    // The answer to the question that brings the line back in step (here
    // after a reading's reply that could not be read) and to the one that
    // confirms the destroy, dripping: one still coming after a reply's time
    // is read while its bytes keep coming, and the command it held back goes
    // out (the line in step); one still coming at 7 s is cut at the run
    // bound, 5 s after the exchange began, and asked again.
    {.name = "the resync's answer coming for about 4 s",
     .faults = {"garble-once@" + kDump},
     .arrange = FaultFrom(F + ":RESULT:DUMP", "drip:150:4000@" + kResync),
     .boxes = {433},
     .questionAfter = F + ":RESULT:DUMP",
     .answeredFrom = 4.0,
     .answeredBy = 5.0},
    {.name = "the resync's answer still coming at 7 s",
     .faults = {"garble-once@" + kDump},
     .arrange = FaultFrom(F + ":RESULT:DUMP", "drip:150:7000@" + kResync),
     .boxes = {433, 441, 435, 437, 444},
     .questionAfter = F + ":RESULT:DUMP",
     .answeredFrom = 4.9,
     .answeredBy = 5.2,
     .askedAgain = true},
    {.name = "the confirmation of the destroy coming for about 4 s",
     .arrange = FaultFrom(kDestroy, "drip:150:4000@" + kResync),
     .taken = true,
     .then = EThen::EndTest,
     .questionAfter = kDestroy,
     .answeredFrom = 4.0,
     .answeredBy = 5.0},
    {.name = "the confirmation of the destroy still coming at 7 s",
     .arrange = FaultFrom(kDestroy, "drip:150:7000@" + kResync),
     .taken = true,
     .boxes = {438, 444, 450},
     .then = EThen::EndTest,
     .questionAfter = kDestroy,
     .answeredFrom = 4.9,
     .answeredBy = 5.2,
     .askedAgain = true},
    {.name = "every reply 2.4 s late, Cancel in the first reading, the socket's answer after the switch-off 2.6 s",
     .arrange = LateAnswerAfterTheSwitchOff(CancelMeasuringAfter(F + ":RESULT:DUMP")),
     .boxes = {}},
};

TEST_P(SafeEndTable, LeavesTheTesterSafe) {
  const Case& c = GetParam();
  for (const std::string& f : c.faults) FaultText(f);
  if (c.arrange) c.arrange(*this);
  ASSERT_TRUE(Connect() || Connect());
  Driver().SetPCMode(true);
  const std::size_t from = tester->Commands().size();
  AW::CResults results(0, 1);
  const bool taken = Step(c.function, c.time, results);
  EXPECT_EQ(taken, c.taken);
  EXPECT_EQ(results.GetCount(), c.taken ? 1 : 0);
  if (c.noActivation) EXPECT_EQ(Sent(kActivate), 0);
  if (c.noStart) EXPECT_EQ(Sent(F + ":START") + Sent(C + ":START"), 0);
  if (c.stops >= 0) EXPECT_EQ(Sent(F + ":STOP"), c.stops);
  if (c.askedAfterOffWithin > 0) {
    const std::vector<EMU::CLogEntry> log = tester->Log();
    const auto off = std::find_if(log.rbegin(), log.rend(), [](const EMU::CLogEntry& e) { return e.command == kDeactivate; });
    ASSERT_NE(off, log.rend());
    const auto asked = std::find_if(log.rbegin(), off, [](const EMU::CLogEntry& e) {
      return e.command == "REMOTE:POWERSOCKET:ISACTIVE";
    });
    ASSERT_NE(asked, off) << "no socket question after the last switch-off";
    EXPECT_LE(asked->seconds - off->seconds, c.askedAfterOffWithin);
  }
  if (c.lineGone) {
    EXPECT_EQ(Boxes(), c.boxes);
    return;
  }
  switch (c.then) {
    case EThen::Nothing: break;
    case EThen::DeleteDriver: driver.reset(); break;
    case EThen::LeaveRemoteMode: Driver().SetPCMode(false); break;
    case EThen::CancelThenLeave:  // a cancel kept from the steps is none of leaving remote mode
      Driver().UserCancel();
      Driver().SetPCMode(false);
      break;
    case EThen::EndTest:
      testers.procedure.options.EndOfStep = 0;
      Driver().SetTestOpen(true);
      Driver().EndTest();
      Driver().SetPCMode(false);
      break;
  }
  EXPECT_EQ(Boxes(), c.boxes);
  if (!c.questionAfter.empty()) {
    const std::vector<EMU::CLogEntry> log = tester->Log();
    auto at = std::find_if(log.begin(), log.end(), [&c](const EMU::CLogEntry& e) {
      return StartsWith(e.command, c.questionAfter);
    });
    at = std::find_if(at, log.end(), [](const EMU::CLogEntry& e) { return e.command == kResync; });
    ASSERT_NE(at, log.end()) << "no question after " << c.questionAfter;
    ASSERT_NE(at + 1, log.end());
    EXPECT_GE(at[1].seconds - at->seconds, c.answeredFrom) << at[1].command;
    EXPECT_LE(at[1].seconds - at->seconds, c.answeredBy) << at[1].command;
    EXPECT_EQ(at[1].command == kResync, c.askedAgain) << at[1].command;
  }
  const std::vector<std::string> sent = CommandsFrom(from);
  if (c.then != EThen::Nothing) {
    // The step itself left the socket on; it went off before remote mode was left.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kDeactivate), 1);
    EXPECT_EQ(testercommands::LastCommand(sent), "REMOTE:LEAVE");
  }
  if (c.nothingMeasured) EXPECT_EQ(sent, std::vector<std::string>());
  ExpectLeftSafe(sent);
  // Each command reaches the tester whole and on a line of its own: none
  // follows a part of another.
  for (const std::string& s : sent)
    EXPECT_TRUE(!s.empty() && s.find("REMOTE:", 1) == std::string::npos && s.find("IDN:", 1) == std::string::npos)
        << testing::PrintToString(sent);
  // While the tester may answer the part, no reply is taken as a command's:
  // the line is brought back in step first, or the switch-off goes at once,
  // unread.
  if (!part.empty()) {
    const auto at = std::find(sent.begin(), sent.end(), part);
    ASSERT_NE(at, sent.end()) << testing::PrintToString(sent);
    ASSERT_NE(at + 1, sent.end());
    EXPECT_TRUE(at[1] == kResync || at[1] == kDeactivate) << at[1];
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SafeEndTable, ::testing::ValuesIn(kCases));

}  // namespace
