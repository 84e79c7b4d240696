// Every way out of a measuring step leaves the tester safe: on the emulated
// tester, each fault ends one step of a socket-fed current measurement, and
// the tester's command log shows the socket switched off last, a started
// measurement stopped and the instance destroyed; the host gets no value for
// a step that failed, and the user the box that says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_AddIn.h"
#include "VARD_i18n.h"

namespace {
using namespace drivertest;

const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const std::string C = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK";
const std::string kActivate = "REMOTE:POWERSOCKET:ACTIVATE";
const std::string kDeactivate = "REMOTE:POWERSOCKET:DEACTIVATE";
constexpr const char16_t* kStep = u"PLR8 0301000";  // IPE, under the safety check
constexpr const char16_t* kRpe = u"PLR8 0101012";   // without the socket
constexpr const char16_t* kPrcd = u"PLR8 0901001";
constexpr const char16_t* kFT37 = u"VARD FT-37";  // closed-circuit check
constexpr const char16_t* kFT38 = u"VARD FT-38";  // short-circuit test: two checks
constexpr const char16_t* kFT39 = u"VARD FT-39";  // insulation check
constexpr const char16_t* kFT49 = u"VARD FT-49\u00B9";  // continuity test
constexpr int kOther = -1;                          // a box with no add-in text

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

class SafeEnd : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    ui.nestedActions = true;
    savedMap = VARD::TheAddIn().GetMeasureMap();
    VARD::TheAddIn().SetMeasureMap({{AnsiString("PLR8 0301000"), VARD::emIPE},
                                    {AnsiString(kRpe), VARD::emRPE},
                                    {AnsiString(kPrcd), VARD::emPRCD},
                                    {AnsiString(kFT37), VARD::emClosedCircuitCheck},
                                    {AnsiString(kFT38), VARD::emShortCircuitCheck},
                                    {AnsiString(kFT39), VARD::emInsulationCheck},
                                    {AnsiString(kFT49), VARD::emContinuityTest}});
    StrictTester();
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  }
  void TearDown() override {
    VARD::TheAddIn().SetMeasureMap(savedMap);
    DriverFixture::TearDown();
  }
  // IPE runs on the socket; instances and the socket's switching are taken
  // only in remote mode, so that what the add-in sends after leaving it is
  // refused.
  void StrictTester() {
    tester->WithState([](EMU::CTester& t) {
      t.measuring.needsPowerSocket.insert("IPE");
      t.measuring.remoteOnly = true;
      return 0;
    });
  }
  void FaultText(const std::string& text) { serialtest::InjectFault(*tester, text); }
  // One host step of the function (a function test through MeasureFT).
  bool Step(const char16_t* function, int time, AW::CResults& results) {
    if (UnicodeString(function).Pos(u"VARD FT-") == 1) return Driver().MeasureFT(function, results);
    AW::CFuncElecSafety record(UnicodeString(), 0);
    record.FunctionId = function;
    record.CurrentKind = 2;
    return Driver().MeasureSingle(time, results, UnicodeString(), AW::CValues(0, 1), record);
  }
  // The add-in text of each box shown, in order (kOther for any other text).
  std::vector<int> Boxes() const {
    std::vector<int> out;
    for (const Platform::UiCall& c : ui.calls) {
      if (c.kind != Platform::UiCall::MessageDlg) continue;
      int text = kOther;
      for (int n : {374, 375, 419, 431, 432, 433, 434, 436, 437})
        if (c.text.Pos(VARD::GetIDSText(n)) == 1) text = n;
      out.push_back(text);
    }
    return out;
  }
  // The tester is left safe: the socket switched off after its last
  // activation, every start that went out answered by a stop, no instance
  // left.
  void ExpectLeftSafe(const std::vector<std::string>& sent) {
    std::string lastSocket;
    for (const std::string& s : sent)
      if (StartsWith(s, kActivate) || StartsWith(s, kDeactivate)) lastSocket = s;
    EXPECT_EQ(lastSocket.empty() ? kDeactivate : lastSocket, kDeactivate);
    const auto start = std::find_if(sent.rbegin(), sent.rend(), [](const std::string& s) { return Has(s, ":START "); });
    if (start != sent.rend())
      EXPECT_TRUE(std::any_of(sent.rbegin(), start, [](const std::string& s) { return Has(s, ":STOP "); }));
    EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.empty(); }));
  }

  Platform::VirtualClock clock;
  Platform::ClockGuard guard{clock};
  VARD::CStrEMMap savedMap;
};

class SafeEndTable;

// How the host goes on after the step.
enum class EThen { Nothing, DeleteDriver, LeaveRemoteMode, EndTest };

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
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SafeEndTable : public SafeEnd, public ::testing::WithParamInterface<Case> {
 public:
  EMU::CTester& Tester() { return *tester; }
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

const std::string kStart = F + ":START*", kStop = F + ":STOP*", kDump = F + ":RESULT:DUMP*";
const std::string kStopEveryTime = "error:500:1000@" + F + ":STOP*";

const Case kCases[] = {
    {"a single reading, then the driver deleted", {}, nullptr, kStep, 0, true, {}, false, EThen::DeleteDriver},
    {"a single reading, then remote mode left", {}, nullptr, kStep, 0, true, {}, false, EThen::LeaveRemoteMode},
    {"a single reading, then the host's end of the test", {}, nullptr, kStep, 0, true, {}, false, EThen::EndTest},
    {"start refused twice, then it starts", {"error:500:2@" + kStart}, nullptr, kStep, 0, true, {}, false,
     EThen::DeleteDriver},
    {"start refused to the last try", {"error:500:11@" + kStart}, nullptr, kStep, 0, false, {432}},
    {"stop refused twice", {"error:500:2@" + kStop}, nullptr, kStep, 0, false, {431}},
    {"stop refused every time: told once", {kStopEveryTime}, nullptr, kStep, 0, false, {431}},
    {"stop refused without a socket", {kStopEveryTime}, nullptr, kRpe, 0, false, {436}},
    {"switch-off refused as well", {"error:500:11@" + kStart, "error:500@" + kDeactivate}, nullptr, kStep, 0, false,
     {432, 374}},
    {"socket never reported live", {}, [](SafeEndTable& t) { t.SocketLiveAfter(1000); }, kStep, 0, false, {375}},
    {"result dumps failing without end", {"error:500:1000@" + kDump}, nullptr, kStep, -1, false, {433}},
    {"remote mode refused", {"error:500@REMOTE:ENTER"}, nullptr, kStep, 0, false, {434}, false, EThen::Nothing, true},
    {"line cut at remote mode's entry", {"cut@REMOTE:ENTER"}, nullptr, kStep, 0, false, {419}, true},
    {"line cut after the activation", {"cut:1@" + kActivate + "*"}, nullptr, kStep, 0, false, {419, 374}, true},
    {"line cut during a safety-checked reading", {"cut@" + kDump}, nullptr, kStep, -1, false, {419, 374}, true},
    // The PRCD prompt gives up on reads that keep failing.
    {"PRCD: every result read refused", {"error:500:1000@" + kDump}, nullptr, kPrcd, 0, false, {433}},
    {"PRCD: the line cut after the start", {"cut@" + kDump}, nullptr, kPrcd, 0, false, {419, 374}, true},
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
  if (c.lineGone) {
    EXPECT_EQ(Boxes(), c.boxes);
    return;
  }
  switch (c.then) {
    case EThen::Nothing: break;
    case EThen::DeleteDriver: driver.reset(); break;
    case EThen::LeaveRemoteMode: Driver().SetPCMode(false); break;
    case EThen::EndTest:
      testers.procedure.options.EndOfStep = 0;
      Driver().SetTestOpen(true);
      Driver().EndTest();
      Driver().SetPCMode(false);
      break;
  }
  EXPECT_EQ(Boxes(), c.boxes);
  const std::vector<std::string> sent = CommandsFrom(from);
  if (c.then != EThen::Nothing) {
    // The step itself left the socket on; it went off before remote mode was left.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kDeactivate), 1);
    EXPECT_EQ(sent.back(), "REMOTE:LEAVE");
  }
  if (c.nothingMeasured) EXPECT_EQ(sent, std::vector<std::string>());
  ExpectLeftSafe(sent);
}

INSTANTIATE_TEST_SUITE_P(Faults, SafeEndTable, ::testing::ValuesIn(kCases));

// The line cut at every command of a socket step and of the short-circuit
// test, and of the host's remote-mode switch-off after it: the user reads
// the lost-connection text once, first, and then at most what the line left
// live; the host gets no value or verdict, unless the line went after the
// measurement had stopped.
TEST_F(SafeEnd, LineCutAtEveryCommand) {
  WriteSettings("Display warning for Socket=0\n");
  for (const char16_t* function : {kStep, kFT38}) {
    long commands = 0;  // counted by a first run without a fault
    for (long at = -1; at < commands; ++at) {
      SCOPED_TRACE(UnicodeString(function).ToUtf8() + ", cut at command " + std::to_string(at));
      driver.reset();
      tester.reset();
      tester = serialtest::MakeTester("Serial0");
      tester->Start();
      StrictTester();
      ui.calls.clear();
      ASSERT_TRUE(Connect() || Connect());
      ASSERT_TRUE(Driver().SetPCMode(true));
      const std::size_t from = tester->Commands().size();
      if (at >= 0) FaultText("cut:" + std::to_string(at));
      AW::CResults results(0, 1);
      const bool taken = Step(function, 0, results);
      Driver().SetPCMode(false);
      const std::vector<std::string> sent = CommandsFrom(from);
      if (at < 0) {
        ASSERT_TRUE(taken);
        commands = static_cast<long>(sent.size()) - 1;  // the last is REMOTE:LEAVE
        continue;
      }
      EXPECT_EQ(results.GetCount(), taken ? 1 : 0);
      // Taken only when the line went after the stop was answered (the last
      // command sent is the one the tester hung up at).
      if (taken)
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end() - 1, [](const std::string& s) { return Has(s, ":STOP "); }));
      const std::vector<int> boxes = Boxes();
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.front(), 419);
      EXPECT_EQ(std::count(boxes.begin(), boxes.end(), 419), 1);
      for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_TRUE(boxes[i] == 374 || boxes[i] == 437) << boxes[i];
    }
  }
}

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
  EXPECT_EQ(tester->Commands().back(), "REMOTE:LEAVE");
}

}  // namespace
