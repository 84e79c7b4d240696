// Every way out of a measuring step leaves the tester safe: on the emulated
// tester, each fault ends one step of a socket-fed current measurement, and
// the tester's command log shows the socket switched off last, a started
// measurement stopped and the instance destroyed; the host gets no value for
// a step that failed, and the user the box that says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_AddIn.h"
#include "VARD_DLG_MeasureTripleValue.h"
#include "VARD_i18n.h"
#include "TesterCommands.h"

namespace {
using namespace drivertest;

const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const std::string C = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK";
const std::string kActivate = "REMOTE:POWERSOCKET:ACTIVATE";
const std::string kDeactivate = "REMOTE:POWERSOCKET:DEACTIVATE";
// The question that brings a line in doubt back in step.
const std::string kResync = "IDN:GET:TYPE";
constexpr const char16_t* kStep = u"PLR8 0301000";  // IPE, under the safety check
constexpr const char16_t* kRpe = u"PLR8 0101012";   // without the socket
constexpr const char16_t* kPrcd = u"PLR8 0901001";
constexpr const char16_t* kU = u"PLR8 0801001";
constexpr const char16_t* kFT37 = u"VARD FT-37";  // closed-circuit check
constexpr const char16_t* kFT38 = u"VARD FT-38";  // short-circuit test: two checks
constexpr const char16_t* kFT39 = u"VARD FT-39";  // insulation check
constexpr const char16_t* kFT49 = u"VARD FT-49\u00B9";  // continuity test
constexpr int kOther = -1;                          // a box with no add-in text
constexpr int kSwitchedOff = -2;                    // the socket switched off by the tester
// What one fault may cost a test: commands beyond those of the test without
// it, and virtual time (a line that stays bad costs each command of the
// ending the wait for a reply that does not come).
constexpr long kMoreCommands = 16;
constexpr std::uint32_t kMoreMs = 30000;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The add-in texts of the measuring warnings.
constexpr int kWarningTexts[] = {374, 375, 378, 379, 419, 431, 432, 433, 434, 435,
                                 436, 437, 438, 439, 440, 441, 442, 443, 444, 447};

// A user interface that notes, at each box, what the tester has received.
class BoxWatch : public Platform::ScriptedUi {
 public:
  std::function<void(const UnicodeString&)> onBox;
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type, Platform::TMsgDlgButtons buttons) override {
    if (onBox) onBox(text);
    return ScriptedUi::MessageDlg(text, type, buttons);
  }
};

class SafeEnd : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    ui.nestedActions = true;
    savedMap = VARD::TheAddIn().GetMeasureMap();
    VARD::TheAddIn().SetMeasureMap({{AnsiString("PLR8 0301000"), VARD::emIPE},
                                    {AnsiString(kRpe), VARD::emRPE},
                                    {AnsiString(kPrcd), VARD::emPRCD},
                                    {AnsiString(kU), VARD::emU},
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
  // A new tester and driver, connected and in remote mode; no boxes yet.
  void FreshTesterInRemoteMode() {
    driver.reset();
    tester.reset();
    tester = serialtest::MakeTester("Serial0");
    tester->Start();
    StrictTester();
    ui.calls.clear();
    ASSERT_TRUE(Connect() || Connect());
    ASSERT_TRUE(Driver().SetPCMode(true));
  }
  // One host step of the function (a function test through MeasureFT).
  bool Step(const char16_t* function, int time, AW::CResults& results) {
    if (UnicodeString(function).Pos(u"VARD FT-") == 1) return Driver().MeasureFT(function, results);
    AW::CFuncElecSafety record(UnicodeString(), 0);
    record.FunctionId = function;
    record.CurrentKind = 2;
    return Driver().MeasureSingle(time, results, UnicodeString(), AW::CValues(0, 1), record);
  }
  // One step of the function in a test whose host option at the end of a
  // step is 0, then the test's end (the socket's switch-off, the instance's).
  void StepAndEndTest(const char16_t* function) {
    AW::CResults results(0, 1);
    Step(function, 0, results);
    testers.procedure.options.EndOfStep = 0;
    Driver().SetTestOpen(true);
    Driver().EndTest();
  }
  // The add-in texts that the boxes shown hold anywhere (a reason is told as
  // a box's detail, too).
  std::set<int> Told() const { return Told(ui.calls); }
  static std::set<int> Told(const std::vector<Platform::UiCall>& calls) {
    std::set<int> out;
    for (const Platform::UiCall& c : calls) {
      if (c.kind != Platform::UiCall::MessageDlg) continue;
      for (int n : kWarningTexts)
        if (c.text.Pos(VARD::GetIDSText(n)) > 0) out.insert(n);
    }
    return out;
  }
  // The add-in text of each box shown, in order (kOther for any other text).
  std::vector<int> Boxes() const { return Boxes(ui.calls); }
  static std::vector<int> Boxes(const std::vector<Platform::UiCall>& calls) {
    std::vector<int> out;
    for (const Platform::UiCall& c : calls) {
      if (c.kind != Platform::UiCall::MessageDlg) continue;
      int text = c.text == VARD::WarningText(VARD::EWarning::SwitchedOffByTester) ? kSwitchedOff : kOther;
      for (int n : kWarningTexts)
        if (c.text.Pos(VARD::GetIDSText(n)) == 1) text = n;
      out.push_back(text);
    }
    return out;
  }
  // The tester is left safe: the socket switched off after its last
  // activation (or that activation refused, or the socket switched off by
  // the tester itself: the socket off), every start that went out answered
  // by a stop, no instance left.
  void ExpectLeftSafe(const std::vector<std::string>& sent) {
    std::string lastSocket;
    for (const std::string& s : sent)
      if (StartsWith(s, kActivate) || StartsWith(s, kDeactivate)) lastSocket = s;
    if (StartsWith(lastSocket, kActivate))
      EXPECT_FALSE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
    else
      EXPECT_EQ(lastSocket.empty() ? kDeactivate : lastSocket, kDeactivate);
    const std::vector<EMU::CLogEntry> log = tester->Log();
    // (A start the tester refused in so many words started nothing.)
    const auto start = std::find_if(log.rbegin(), log.rend(),
                                    [](const EMU::CLogEntry& e) { return Has(e.command, ":START ") && e.refused == 0; });
    if (start != log.rend())
      EXPECT_TRUE(std::any_of(log.rbegin(), start, [](const EMU::CLogEntry& e) { return Has(e.command, ":STOP "); }));
    EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.empty(); }));
  }

  VARD::CStrEMMap savedMap;
};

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

const std::string kStart = F + ":START*", kStop = F + ":STOP*", kDump = F + ":RESULT:DUMP*";
const std::string kDestroyCheck = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGCHECK*";
const std::string kStopEveryTime = "error:500:1000@" + F + ":STOP*";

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
    {"stop refused every time: told once", {kStopEveryTime}, nullptr, kStep, 0, false, {436}},
    {"stop refused without a socket", {kStopEveryTime}, nullptr, kRpe, 0, false, {436}},
    // (the tester holds no such measurement: nothing of it runs, so its stop
    // goes out once and its destroy follows)
    {"stop answered: no such measurement", {"error:303:1000@" + kStop}, nullptr, kStep, 0, false, {}, false,
     EThen::Nothing, false, false, false, 1},
    // (a refused switch-off goes once more at once)
    {"switch-off refused as well", {"error:500:11@" + kStart, "error:500:2@" + kDeactivate}, nullptr, kStep, 0, false,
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
    // told once.
    {"closed-circuit check: its destroy refused", {"error:500@" + kDestroyCheck}, nullptr, kFT37, 0, true, {439}},
    {"short-circuit test: the first check's destroy refused", {"error:500@" + kDestroyCheck}, nullptr, kFT38, 0,
     true, {439}},
    {"insulation check: its destroy refused", {"error:500@" + kDestroyCheck}, nullptr, kFT39, 0, true, {439}},
    {"continuity test: its destroy refused", {"error:500@REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION*"}, nullptr,
     kFT49, 0, true, {439}},
    {"a single reading: its destroy refused", {"error:500@REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION*"}, nullptr,
     kStep, 0, true, {439}, false, EThen::EndTest},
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
  const std::vector<std::string> sent = CommandsFrom(from);
  if (c.then != EThen::Nothing) {
    // The step itself left the socket on; it went off before remote mode was left.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kDeactivate), 1);
    EXPECT_EQ(testercommands::LastCommand(sent), "REMOTE:LEAVE");
  }
  if (c.nothingMeasured) EXPECT_EQ(sent, std::vector<std::string>());
  ExpectLeftSafe(sent);
}

INSTANTIATE_TEST_SUITE_P(Faults, SafeEndTable, ::testing::ValuesIn(kCases));

// How the tester answers from the command of a sweep run that goes wrong on.
struct ReplyKind {
  const char* name;
  std::string fault;       // the emulator's fault for that command
  bool said = false;       // the tester answered in words of its own (a refusal)
  bool cut = false;        // the line is gone from then on
  int badFor = 1;          // replies the add-in cannot read from then on (0: for good)
  bool eachLater = false;  // every later command gets the fault as well
  bool sure = true;        // which replies the add-in reads follows from the fault
  bool goneBad = false;    // the line goes bad for a while or for good
  std::string then;        // the fault for the test's command after it
  bool undone = false;     // commands with a fault are not carried out
  // The fault lasts to the end of the first test, and the next test has a
  // good line (two tests only).
  bool toTheTestsEnd = false;
};

// What the tester held after a command: the socket, and its instances with
// whether each one runs.
struct TesterState {
  bool socketOn = false;
  bool remoteMode = false;
  std::map<std::string, bool> instances;  // "FUNCTION 1" -> running
  bool Running() const {
    return std::any_of(instances.begin(), instances.end(), [](const auto& i) { return i.second; });
  }
};

// The boxes whose words say the tester refused, switched the socket off or is
// out of remote mode: only the tester's own answer may say so.
const int kTesterSaidSo[] = {379, 431, 432, 434, 436, 439, 440, kSwitchedOff};
// The boxes that tell the user what may be left live, or on the tester.
const int kLeftLive[] = {374, 431, 436, 437, 441};
const int kLeft[] = {374, 431, 436, 437, 441, 444};

// Whole tests on a fresh tester, once without a fault and then once for each
// of their commands and each way the tester may answer it from then on
// (refused; unreadable, its command done or not; no answer, its command done
// or not; late; sent twice, the copy after the next command; a reply without
// its end; an endless stream; the line cut; a bad patch that ends; silent to the end of the first of two tests;
// unreadable, silent or slow from then on), with the
// host's two end-of-step options in turn: remote mode on, one step of a
// socket function, of a function without the socket or the short-circuit
// test, the host's end of the test, remote mode off (and, as the host goes on
// to the next device, a second test on the same tester object), the tester
// object gone.
// Whatever the fault:
// - a value or verdict reaches the host only as the tester measured it, from
//   a start and a stop it answered;
// - no REMOTE:LEAVE goes out while the socket may be live or a measurement
//   may run, unless the switch-off (the stop) went out on a line whose reply
//   had just read and the user was told what may be left;
// - while the socket may be live, the switch-off goes out within 10 s of the
//   line going bad, and what no reply confirms (a start, a stop, a switch-off,
//   a destroy) goes out once;
// - the next test chooses, creates, switches on or starts nothing while
//   anything of the last one is live or still on the tester, and with a good
//   line it measures;
// - a test that hands the host nothing tells the user why;
// - a line that recovers leaves the tester safe and out of remote mode, with
//   REMOTE:LEAVE last; one that stays bad leaves it told what may be live
//   and that it may still be under remote control; a lost line is told
//   first, once;
// - no box claims a refusal, a switch-off or remote mode off that the tester
//   did not answer, and every box is one of the add-in's texts;
// - with the socket live at the fault, it is off within 6 s of it (on the
//   tester's clock), or the switch-off went out by then and the user is
//   told that it may be live;
// - no box says the socket may be live that a readable "off" disproves later
//   in the same test (with no activation between);
// - the test ends within a bound of commands and of time.
class ReplySweep : public SafeEnd {
 protected:
  // Which faults a run sweeps: a reply refused or not read (its command
  // carried out or not), a reply that comes late, broken or not at all for a
  // command carried out (or the line cut), a line that goes bad for a while,
  // or for good (unread, or nothing carried out; silent or slow).
  enum EFaults { kNotRead, kLateOrLost, kForAWhile, kForGood, kSilentOrSlowForGood };
  // `twice`: a second, clean test follows the first on the same tester object.
  // `goneCode`: the tester's error code for a command of an instance it does
  // not hold (never made, or destroyed).
  void Sweep(const char16_t* function, EFaults faults, bool twice = false, int goneCode = kNoSuchMeasurement);
  static constexpr int kNoSuchMeasurement = 303;
};

void ReplySweep::Sweep(const char16_t* function, EFaults faults, bool twice, int goneCode) {
  const ReplyKind all[] = {
      {"refused", "error:500", true},
      {"unreadable", "garble-once"},
      {"not carried out, its refusal unreadable", "garble-undone"},
      {"no answer, not carried out", "silence"},
      {"no answer, carried out", "mute"},
      {"late", "delay:2800", false, false, 1, false, false},
      // (past the reply's wait, and past what a drain after it would wait for;
      // with the next command refused, what takes the late reply for its own
      // takes a refused command for done)
      {"late beyond the wait", "delay:3600", false, false, 1, false, false},
      {"late beyond the wait, the next command refused", "delay:3600", true, false, 1, false, false, false, "error:500"},
      // (a reply sent twice, its copy coming after the next command went
      // out: no command takes it for its own reply, a refusal included)
      {"a copy after the next command", "twice", false, false, 1, false, false},
      {"a copy after the next command, that one refused", "twice", true, false, 1, false, false, false, "error:500"},
      {"a reply without its end", "unended"},
      // (the noise ends as the next command comes, which has some of it for a reply)
      {"an endless stream", "stream", false, false, 2},
      {"cut", "cut", false, true},
      {"a bad patch of two replies", "garble:1:2", false, false, 2, false, true, true},
      // (the tester left with what it was told to end: the line comes back at the next command)
      {"not carried out, then a bad patch", "garble-undone", false, false, 2, false, true, true, "garble-once", true},
      // (what the first test's end did not get answered is the next test's
      // to end before it creates anything)
      {"silent to the end of the test, then a good line", "mute", false, false, 1, true, true, true, "", false, true},
      {"silent from then on, nothing carried out", "silence:1000", false, false, 0, false, true, true, "", true},
      {"unreadable from then on", "garble", false, false, 0, false, true, true},
      {"silent from then on", "mute:1000", false, false, 0, false, true, true},
      {"slow from then on", "slow:300", false, false, 0, true, true, true},
  };
  // Two tests in a row: the faults whose line comes back.
  std::vector<ReplyKind> kinds;
  for (std::size_t i = 0; i < std::size(all); ++i) {
    const ReplyKind& k = all[i];
    const EFaults group = !k.goneBad      ? (i < 4 ? kNotRead : kLateOrLost)
                          : k.badFor != 0 ? kForAWhile
                          : i + 2 < std::size(all) ? kForGood
                                                   : kSilentOrSlowForGood;
    if (group != faults || (k.toTheTestsEnd && !twice)) continue;
    if (!twice || (k.badFor != 0 && !k.cut && !k.said && k.sure)) kinds.push_back(k);
  }
  const std::string only = std::getenv("VARD_SWEEP_ONLY") ? std::getenv("VARD_SWEEP_ONLY") : "";
  WriteSettings("Display warning for Socket=0\n");
  // How many commands the tester had taken when each box came.
  BoxWatch boxUi;
  boxUi.nestedActions = true;
  const Platform::UiGuard boxGuard(boxUi);
  std::vector<std::size_t> boxAt;
  boxUi.onBox = [&](const UnicodeString&) { boxAt.push_back(tester->Commands().size()); };
  // The command count after which the armed fault goes to the next command.
  std::atomic<long> seen{0}, armAt{-1};
  std::atomic<bool> eachLater{false};
  EMU::CFault armed, armedThen;
  bool withThen = false;
  std::mutex statesMutex;
  std::vector<TesterState> states;  // after each command
  auto newTester = [&] {
    driver.reset();
    tester.reset();
    tester = serialtest::MakeTester("Serial0");
    serialtest::KeepTimeBy(*tester, clock);
    tester->onCommand = [&](const EMU::CLogEntry&) {
      TesterState s;
      tester->WithState([&s](EMU::CTester& t) {
        s.socketOn = t.measuring.socketOn;
        s.remoteMode = t.measuring.remoteMode;
        for (const auto& [id, i] : t.measuring.instances) s.instances[id] = i.running;
        return 0;
      });
      {
        const std::lock_guard<std::mutex> lock(statesMutex);
        states.push_back(s);
      }
      const long n = ++seen;
      if (n == armAt || (eachLater && armAt >= 0 && n > armAt)) tester->InjectFault(armed);
      if (withThen && armAt >= 0 && n == armAt + 1) tester->InjectFault(armedThen);
    };
    seen = 0;
    armAt = -1;
    states.clear();
    tester->Start();
    StrictTester();
    tester->WithState([goneCode](EMU::CTester& t) { return t.measuring.unknownInstanceCode = goneCode; });
    boxUi.calls.clear();
    boxAt.clear();
  };
  struct Run {
    std::vector<bool> taken;                 // each test's step
    std::vector<std::vector<double>> results;
    std::vector<EMU::CLogEntry> log;         // the commands as the tester took them
    std::vector<TesterState> states;         // the tester after each of them
    std::vector<std::size_t> testStarts;     // where each test begins in the log
    std::vector<long> boxesAt;               // the boxes shown before each test and at the end
    std::uint32_t ms = 0;                    // virtual time
    std::vector<int> boxes;
    std::vector<std::size_t> boxAt;          // the commands before each box (from the run's first)
    std::set<int> told;
    std::string otherText;  // the boxes of no add-in text
  };
  // The tests, with the fault (if any) from their n-th command on (1:
  // REMOTE:ENTER); the end-of-step option by n.
  auto test = [&](const ReplyKind* kind, long n) {
    newTester();
    EXPECT_TRUE(Connect() || Connect());
    const std::size_t from = tester->Commands().size();
    if (kind) {
      EXPECT_TRUE(EMU::ParseFault(kind->fault, armed)) << kind->fault;
      withThen = !kind->then.empty();
      if (withThen) EXPECT_TRUE(EMU::ParseFault(kind->then, armedThen)) << kind->then;
      // (for the test's next command: not the question that may go before it
      // to bring the line back in step)
      if (withThen && armedThen.command.empty()) armedThen.command = "REMOTE:*";
      eachLater = kind->eachLater;
      if (n == 1) tester->InjectFault(armed);
      armAt = static_cast<long>(from) + n - 1;
    }
    const std::uint32_t t0 = clock.TickCount();
    Run run;
    auto boxes = [&boxUi] { return boxUi.CountCalls(Platform::UiCall::MessageDlg); };
    for (int t = 0; t < (twice ? 2 : 1); ++t) {
      if (t == 1 && kind && kind->toTheTestsEnd) {
        // The line is good again from the next test's first command on.
        eachLater = false;
        armAt = -1;
        tester->ClearFaults();
      }
      run.testStarts.push_back(tester->Commands().size() - from);
      run.boxesAt.push_back(boxes());
      Driver().OpenTest(true);
      Driver().SetPCMode(true);
      AW::CResults results(0, 1);
      run.taken.push_back(Step(function, 0, results));
      run.results.emplace_back();
      for (int i = 0; i < results.GetCount(); ++i) run.results.back().push_back(results[i].Value);
      testers.procedure.options.EndOfStep = n % 2 == 0 ? -2 : 0;
      Driver().EndTest();
      Driver().SetPCMode(false);
    }
    run.boxesAt.push_back(boxes());
    driver.reset();  // the host deletes the tester object
    run.ms = clock.TickCount() - t0;
    const std::vector<EMU::CLogEntry> log = tester->Log();
    run.log.assign(log.begin() + static_cast<long>(from), log.end());
    {
      const std::lock_guard<std::mutex> lock(statesMutex);
      run.states.assign(states.begin() + static_cast<long>(from), states.end());
    }
    run.boxes = Boxes(boxUi.calls);
    for (std::size_t commands : boxAt) run.boxAt.push_back(commands - from);
    run.told = Told(boxUi.calls);
    for (const Platform::UiCall& c : boxUi.calls)
      if (c.kind == Platform::UiCall::MessageDlg && Boxes({c}) == std::vector<int>{kOther})
        run.otherText += c.text.ToUtf8() + "\n";
    return run;
  };

  // The tests without a fault, with either end-of-step option.
  const Run cleanRuns[2] = {test(nullptr, 0), test(nullptr, 1)};
  long commands = 0;
  for (const Run& clean : cleanRuns) {
    for (std::size_t t = 0; t < clean.taken.size(); ++t) {
      ASSERT_TRUE(clean.taken[t]);
      ASSERT_EQ(clean.results[t].size(), 1u);
    }
    ASSERT_EQ(testercommands::LastCommand(clean.log), "REMOTE:LEAVE");
    ASSERT_EQ(clean.boxes, std::vector<int>{});
    // The sweep runs over the commands of the first test.
    commands = std::max(commands, static_cast<long>(twice ? clean.testStarts[1] : clean.log.size()));
  }
  for (const ReplyKind& kind : kinds) {
    for (long n = 1; n <= commands; ++n) {
      const Run& clean = cleanRuns[n % 2];
      if (n > static_cast<long>(twice ? clean.testStarts[1] : clean.log.size())) continue;
      const std::string where = std::string(kind.name) + " at command " + std::to_string(n);
      if (!only.empty() && only != where) continue;
      // A slow line is swept where the tester is live (elsewhere it is only
      // slow).
      const bool live = n <= static_cast<long>(clean.states.size()) &&
                        (clean.states[n - 1].socketOn || clean.states[n - 1].Running() ||
                         (n > 1 && (clean.states[n - 2].socketOn || clean.states[n - 2].Running())));
      if (kind.eachLater && !kind.toTheTestsEnd && !live) continue;
      SCOPED_TRACE(UnicodeString(function).ToUtf8() + (twice ? ", two tests, " : ", ") + where + " (" +
                   clean.log[n - 1].command + ")");
      const Run run = test(&kind, n);
      if (!only.empty()) {
        for (std::size_t i = 0; i < run.log.size(); ++i)
          std::printf("%3zu %7.2f %s [%d]%s%s\n", i + 1, run.log[i].seconds, run.log[i].command.c_str(),
                      run.log[i].refused, i < run.states.size() && run.states[i].socketOn ? " socket" : "",
                      i < run.states.size() && run.states[i].Running() ? " running" : "");
        for (int b : run.boxes) std::printf("box %d\n", b);
      }
      const std::vector<int>& boxes = run.boxes;
      auto shown = [&boxes](int text) { return std::count(boxes.begin(), boxes.end(), text) > 0; };
      const long logged = static_cast<long>(run.log.size());
      const bool lineGone = kind.cut && logged >= n;
      // Whether the add-in read the reply to command i (1-based): the fault
      // covers it, or it went out after the question that brings the line
      // back in step and the fault covered that question's answer (its reply
      // cannot be told from those before it).
      std::function<bool(long)> bad = [&kind, n, &run, &bad](long i) {
        if (kind.said || i < n) return false;
        if (kind.toTheTestsEnd) return run.testStarts.size() < 2 || i <= static_cast<long>(run.testStarts[1]);
        if (kind.cut || kind.badFor == 0 || i < n + kind.badFor) return true;
        return i >= 2 && i <= static_cast<long>(run.log.size()) && run.log[i - 2].command == kResync && bad(i - 1);
      };
      ASSERT_LE(run.states.size(), run.log.size());
      ASSERT_GE(run.states.size() + 1, run.log.size());

      // A value or verdict only as the tester measured it, from a start
      // and a stop that it answered (and that it carried out).
      for (std::size_t t = 0; t < run.taken.size(); ++t) {
        EXPECT_EQ(run.results[t].size(), run.taken[t] ? 1u : 0u);
        if (!run.taken[t]) continue;
        EXPECT_EQ(run.results[t], clean.results[t]);
        const std::size_t to = t + 1 < run.testStarts.size() ? run.testStarts[t + 1] : run.log.size();
        long start = 0;
        for (std::size_t i = run.testStarts[t]; i < to; ++i) {
          const EMU::CLogEntry& e = run.log[i];
          const long number = static_cast<long>(i) + 1;
          if (e.refused != 0 || (kind.sure && bad(number))) continue;
          if (Has(e.command, ":START ")) start = number;
          if (Has(e.command, ":STOP ") && start != 0) start = -1;
        }
        EXPECT_EQ(start, -1) << "test " << t + 1 << ": no start and stop it answered";
      }

      // A start whose reply was not read may have started the measurement:
      // it does not go out again.
      if (kind.sure)
        for (std::size_t i = 0; i < run.log.size(); ++i)
          if (Has(run.log[i].command, ":START ") && bad(static_cast<long>(i) + 1))
            for (std::size_t j = i + 1; j < run.log.size(); ++j)
              EXPECT_NE(run.log[j].command, run.log[i].command)
                  << "at command " << j + 1 << ", after the unread start at command " << i + 1;

      // No REMOTE:LEAVE while something may be live, unless the switch-off
      // or the stop went out on a line that read and the user was told.
      if (kind.sure) {
        for (std::size_t i = 1; i < run.log.size() && i <= run.states.size(); ++i) {
          if (run.log[i].command != "REMOTE:LEAVE") continue;
          const TesterState& before = run.states[i - 1];
          if (!before.socketOn && !before.Running()) continue;
          SCOPED_TRACE("REMOTE:LEAVE at command " + std::to_string(i + 1) + " with the tester live");
          EXPECT_TRUE(std::any_of(std::begin(kLeftLive), std::end(kLeftLive), shown));
          long last = -1;  // the last switch-off or stop before the leave
          for (std::size_t j = 0; j < i; ++j)
            if ((before.socketOn && run.log[j].command == kDeactivate) ||
                (!before.socketOn && Has(run.log[j].command, ":STOP ")))
              last = static_cast<long>(j) + 1;
          ASSERT_GT(last, 1);
          EXPECT_FALSE(bad(last - 1)) << "no reply read before command " << last;
        }
      }

      // The next test chooses, creates, switches on and starts nothing while
      // anything of the last one is live or still on the tester.
      if (twice && run.testStarts.size() == 2 && run.testStarts[1] > 0 && run.testStarts[1] <= run.states.size()) {
        const std::size_t second = run.testStarts[1];
        const TesterState& atStart = run.states[second - 1];
        bool activated = false;
        for (std::size_t i = second; i < run.log.size() && i <= run.states.size(); ++i) {
          const std::string& c = run.log[i].command;
          const TesterState& before = run.states[i - 1];
          if (StartsWith(c, kActivate)) {
            EXPECT_TRUE(activated || !before.socketOn) << c << " at command " << i + 1 << ": the socket live";
            activated = true;
          }
          // (The step's create follows its choice; a create of the ending's,
          // which names what creates without an answer left, does not.)
          const bool stepsCreate =
              StartsWith(c, "REMOTE:ENVIRONMENT:CREATE:") && StartsWith(run.log[i - 1].command, "REMOTE:ENVIRONMENT:DEFINITION:");
          if (StartsWith(c, "REMOTE:ENVIRONMENT:DEFINITION:") || stepsCreate || StartsWith(c, kActivate) ||
              Has(c, ":START ")) {
            EXPECT_FALSE(before.Running()) << c << " at command " << i + 1 << ": a measurement runs";
            for (const auto& [id, running] : atStart.instances)
              EXPECT_EQ(before.instances.count(id), 0u) << c << " at command " << i + 1 << ": " << id << " left";
          }
        }
        // The line came back before the second test: it measures.
        if (kind.toTheTestsEnd || n + kind.badFor - 1 <= static_cast<long>(second)) EXPECT_TRUE(run.taken[1]);
      }

      // A test that hands the host nothing tells the user why (a line gone
      // in an earlier test has been told there).
      for (std::size_t t = 0; t < run.taken.size(); ++t)
        if (!run.taken[t] && !(lineGone && t > 0))
          EXPECT_GT(run.boxesAt[t + 1], run.boxesAt[t]) << "test " << t + 1 << " took no value and told nothing";

      if (lineGone) {
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), 419);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), 419), 1);
        for (std::size_t i = 1; i < boxes.size(); ++i)
          EXPECT_TRUE(boxes[i] == 374 || boxes[i] == 437 || boxes[i] == 442) << boxes[i];
      } else {
        // The socket goes off, unless nothing the tester is told is carried
        // out any more: then the user reads that it may be live.
        const bool socket = tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; });
        if (kind.undone && kind.badFor == 0) EXPECT_TRUE(!socket || shown(441) || shown(374));
        else EXPECT_FALSE(socket);
        const bool remote = tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; });
        if (kind.badFor != 0) {
          // The line came back: nothing is left, and the tester is let go last.
          EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.empty(); }));
          EXPECT_FALSE(remote);
          if (!(n == 1 && kind.said)) EXPECT_EQ(testercommands::LastCommand(run.log), "REMOTE:LEAVE");
        } else {
          // The line stays bad: the user reads that the tester may still be
          // under remote control, and what may be left live or on it.
          if (remote) EXPECT_TRUE(shown(442));
          const bool left = tester->WithState(
              [](EMU::CTester& t) { return t.measuring.socketOn || !t.measuring.instances.empty(); });
          if (left) EXPECT_TRUE(std::any_of(std::begin(kLeft), std::end(kLeft), shown));
        }
      }
      if (!kind.said)
        for (int said : kTesterSaidSo) EXPECT_EQ(std::count(boxes.begin(), boxes.end(), said), 0) << said;
      // The tester switches off when told: the switch-off is told as failed
      // only where the line is gone or the tester did not do it.
      if (!kind.said && !kind.cut && !kind.undone && kind.fault != "garble-undone" && kind.fault != "silence")
        EXPECT_FALSE(shown(374));
      // Every box is one of the add-in's words (never a parser's or a port's message).
      EXPECT_FALSE(shown(kOther)) << run.otherText;

      if (kind.badFor == 0 && n < logged && n <= static_cast<long>(run.states.size())) {
        const auto at = run.log.begin() + n - 1;
        // The user learns it.
        EXPECT_TRUE(run.told.count(438) || run.told.count(435));
        // With the socket live as the line goes bad, the switch-off goes out
        // within 10 s and a few commands.
        if (run.states[n - 1].socketOn || (n > 1 && run.states[n - 2].socketOn)) {
          const auto off = std::find_if(at, run.log.end(), [](const EMU::CLogEntry& e) { return e.command == kDeactivate; });
          ASSERT_NE(off, run.log.end());
          EXPECT_LE(off - at, 5);
          EXPECT_LE(off->seconds - at->seconds, 10.0);
        }
        // What no reply can confirm is not sent again and again: each start,
        // stop, switch-off and destroy goes out once.
        for (auto i = at; i < run.log.end(); ++i)
          if (Has(i->command, ":START ") || Has(i->command, ":STOP ") || i->command == kDeactivate ||
              Has(i->command, ":DESTROY:"))
            EXPECT_EQ(std::count_if(at, run.log.end(),
                                    [i](const EMU::CLogEntry& e) { return e.command == i->command; }),
                      1)
                << i->command;
      }
      if (!lineGone && n <= logged && n <= static_cast<long>(run.states.size())) {
        // With the socket live at the fault, it is off within 6 s of it, or
        // the switch-off has gone out by then and the user reads that it may
        // be live.
        const double at = run.log[n - 1].seconds;
        if (run.states[n - 1].socketOn || (n > 1 && run.states[n - 2].socketOn)) {
          const auto off = std::find_if(run.states.begin() + n - 1, run.states.end(),
                                        [](const TesterState& s) { return !s.socketOn; });
          const double liveFor = off == run.states.end() ? -1.0 : run.log[off - run.states.begin()].seconds - at;
          const bool offIn6 = off != run.states.end() && liveFor <= 6.0;
          const bool sentIn6 = std::any_of(run.log.begin() + n - 1, run.log.end(), [at](const EMU::CLogEntry& e) {
            return e.command == kDeactivate && e.seconds - at <= 6.0;
          });
          EXPECT_TRUE(offIn6 || (sentIn6 && (shown(441) || shown(374))))
              << "the socket live " << liveFor << " s after the fault (-1: to the end)";
        }
      }
      // No box says that the socket may be live where a readable "off" later
      // in the same test (no activation between) disproves it.
      for (std::size_t b = 0; kind.sure && b < boxes.size(); ++b) {
        if (boxes[b] != 441 && boxes[b] != 374) continue;
        const std::size_t from = run.boxAt[b];
        std::size_t to = run.log.size();
        for (std::size_t start : run.testStarts)
          if (start > from) to = std::min(to, start);
        for (std::size_t j = from; j < to && j < run.states.size(); ++j) {
          if (StartsWith(run.log[j].command, kActivate)) break;
          if (run.log[j].command == "REMOTE:POWERSOCKET:ISACTIVE" && run.log[j].refused == 0 &&
              !bad(static_cast<long>(j) + 1) && !run.states[j].socketOn)
            ADD_FAILURE() << boxes[b] << " shown after command " << from << ", the socket read off at command "
                          << j + 1;
        }
      }
      // An end within bounds: the fault costs a few more commands and the
      // waits of a line that does not answer.
      EXPECT_LE(logged, static_cast<long>(clean.log.size()) + kMoreCommands);
      EXPECT_LE(run.ms, clean.ms + kMoreMs);
    }
  }
}

// (Each function and kind of fault apart: the sweep is long, and its parts
// run side by side.)
TEST_F(ReplySweep, SocketStepNotRead) { Sweep(kStep, kNotRead); }
TEST_F(ReplySweep, SocketStepLateOrLost) { Sweep(kStep, kLateOrLost); }
TEST_F(ReplySweep, SocketStepBadForAWhile) { Sweep(kStep, kForAWhile); }
TEST_F(ReplySweep, SocketStepBadForGood) { Sweep(kStep, kForGood); }
TEST_F(ReplySweep, SocketStepSilentOrSlowForGood) { Sweep(kStep, kSilentOrSlowForGood); }
TEST_F(ReplySweep, StepWithoutTheSocketNotRead) { Sweep(kRpe, kNotRead); }
TEST_F(ReplySweep, StepWithoutTheSocketLateOrLost) { Sweep(kRpe, kLateOrLost); }
TEST_F(ReplySweep, StepWithoutTheSocketBadForAWhile) { Sweep(kRpe, kForAWhile); }
TEST_F(ReplySweep, StepWithoutTheSocketBadForGood) { Sweep(kRpe, kForGood); }
TEST_F(ReplySweep, StepWithoutTheSocketSilentOrSlowForGood) { Sweep(kRpe, kSilentOrSlowForGood); }
TEST_F(ReplySweep, ShortCircuitTestNotRead) { Sweep(kFT38, kNotRead); }
TEST_F(ReplySweep, ShortCircuitTestLateOrLost) { Sweep(kFT38, kLateOrLost); }
TEST_F(ReplySweep, ShortCircuitTestBadForAWhile) { Sweep(kFT38, kForAWhile); }
TEST_F(ReplySweep, ShortCircuitTestBadForGood) { Sweep(kFT38, kForGood); }
TEST_F(ReplySweep, ShortCircuitTestSilentOrSlowForGood) { Sweep(kFT38, kSilentOrSlowForGood); }
TEST_F(ReplySweep, TwoSocketTestsInARowNotRead) { Sweep(kStep, kNotRead, true); }
TEST_F(ReplySweep, TwoSocketTestsInARowLateOrLost) { Sweep(kStep, kLateOrLost, true); }
TEST_F(ReplySweep, TwoSocketTestsInARowBadForAWhile) { Sweep(kStep, kForAWhile, true); }
// A tester that refuses a command of an instance it no longer holds with
// another code than "no such measurement".
TEST_F(ReplySweep, GoneInstanceRefusedTwoTestsNotRead) { Sweep(kStep, kNotRead, true, 500); }
TEST_F(ReplySweep, GoneInstanceRefusedTwoTestsLateOrLost) { Sweep(kStep, kLateOrLost, true, 500); }
TEST_F(ReplySweep, GoneInstanceRefusedTwoTestsBadForAWhile) { Sweep(kStep, kForAWhile, true, 500); }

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
      {"a socket step", kStep, F + ":RESULT:DUMP", {433, 441, 444}},
      {"the PRCD prompt", kPrcd, F + ":RESULT:DUMP", {433, 441, 444}},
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

// A command sent again after one that no readable reply answered, and then
// refused: the first may have been done (a tester may answer an instance it
// no longer holds with another code than 303), so the user reads that it
// could not be confirmed, never that the tester refused it or keeps the
// instance.
TEST_F(SafeEnd, ARefusalOfARepeatIsNoRefusal) {
  const std::string kDestroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION*";
  const struct {
    const char* name;
    const char16_t* function;
    std::vector<std::string> faults;
    std::vector<int> notShown;
    std::vector<int> shown;
  } cases[] = {
      {"a destroy done, its reply unreadable, the repeat refused", kStep,
       {"garble-once@" + kDestroy, "error:202@" + kDestroy}, {439}, {444}},
      {"the same in a PRCD step", kPrcd, {"garble-once@" + kDestroy, "error:202@" + kDestroy}, {439}, {444}},
      {"a destroy not done, its refusal unreadable, the repeat refused", kPrcd,
       {"garble-undone@" + kDestroy, "error:202@" + kDestroy}, {439}, {444}},
      {"a stop not done, its refusal unreadable, the repeat refused", kStep,
       {"garble-undone@" + F + ":STOP*", "error:500:2@" + F + ":STOP*"}, {431, 436}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
    for (const std::string& f : c.faults) FaultText(f);
    StepAndEndTest(c.function);
    Driver().SetPCMode(false);
    const std::set<int> told = Told();
    for (int n : c.notShown) EXPECT_EQ(told.count(n), 0u) << n;
    // An instance the tester may still hold is told.
    for (int n : c.shown) EXPECT_EQ(told.count(n), 1u) << n;
    EXPECT_TRUE(told.count(438));
    EXPECT_EQ(testercommands::LastCommand(tester->Commands()), "REMOTE:LEAVE");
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
    {
      const Platform::UiGuard guard(watch);
      Driver().SetMultimeter(true);
      AW::CResults results(0, 1);
      Step(kStep, -1, results);
      Driver().SetMultimeter(false);
    }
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
// be): the socket is off within 6 s of the stop of the multimeter's Stop or
// Cancel, or of a step's own end, whatever the replies (on the tester's
// clock), or the user is told by then that it may be live.
TEST_F(SafeEnd, TheSocketGoesOffWithinSixSecondsOfAFaultOrTheUserIsTold) {
  const std::string kActive = "REMOTE:POWERSOCKET:ISACTIVE";
  enum EBy { kStopClicked = 1, kCancelClicked = 2, kStepsEnd = 4 };
  const struct {
    const char* name;
    std::string fault;
    std::string armedAt;  // the command after which the fault is given
    int by;               // the ends it applies to
  } cases[] = {
      {"the socket's reply after the stop dripping", "slow:300:2@" + kActive, F + ":STOP", 7},
      {"the socket's reply after the stop late", "delay:4000@" + kActive, F + ":STOP", 7},
      {"the stop's reply dripping", "slow:300@" + F + ":STOP*", F + ":START", 7},
      {"the destroy's reply dripping", "slow:300@REMOTE:ENVIRONMENT:DESTROY:*", F + ":STOP", 3},
  };
  for (const auto& c : cases)
  for (const EBy by : {kStopClicked, kCancelClicked, kStepsEnd}) {
    if (!(c.by & by)) continue;
    SCOPED_TRACE(std::string(c.name) + (by == kStopClicked    ? ", the multimeter's Stop"
                                        : by == kCancelClicked ? ", the multimeter's Cancel"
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
    tester->onCommand = [fault, t, armed, at = c.armedAt](const EMU::CLogEntry& e) {
      if (!*armed && StartsWith(e.command, at)) {
        *armed = true;
        t->InjectFault(fault);
      }
    };
    // When a box first said that the socket may be live.
    double toldAt = -1;
    watch.onBox = [&](const UnicodeString&) { toldAt = toldAt < 0 ? clock.TickCount() / 1000.0 : toldAt; };
    if (by != kStepsEnd) {
      watch.Click(u"DLG_MeasureTripleValue", u"fBtn_StartStop");
      watch.When([&] { return CountPrefix(F + ":RESULT:DUMP") >= 2; }, u"DLG_MeasureTripleValue",
                 [by](Forms::TForm& f) {
                   static_cast<Controls::TControl*>(
                       f.FindComponent(by == kCancelClicked ? u"fBtn_Cancel" : u"fBtn_StartStop"))
                       ->Click();
                 });
      if (by == kStopClicked)
        watch.When([&] { return CountPrefix(kDeactivate) > 0; }, u"DLG_MeasureTripleValue", [](Forms::TForm& f) {
          static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
        });
    }
    {
      const Platform::UiGuard guard(watch);
      Driver().SetMultimeter(by != kStepsEnd);
      AW::CResults results(0, 1);
      Step(kStep, by == kStepsEnd ? 0 : -1, results);
      Driver().SetMultimeter(false);
    }
    const std::vector<EMU::CLogEntry> log = tester->Log();
    const auto stop = std::find_if(log.begin(), log.end(), [](const EMU::CLogEntry& e) { return Has(e.command, ":STOP "); });
    ASSERT_NE(stop, log.end());
    const auto off = std::find_if(stop, log.end(), [](const EMU::CLogEntry& e) { return e.command == kDeactivate; });
    ASSERT_NE(off, log.end());
    const bool off6 = off->seconds - stop->seconds <= 6.0 &&
                      !tester->WithState([](EMU::CTester& e) { return e.measuring.socketOn; });
    const bool told6 = toldAt >= 0 && toldAt - stop->seconds <= 6.0 && (Told().count(441) || Told().count(374));
    EXPECT_TRUE(off6 || told6) << "switched off " << off->seconds - stop->seconds << " s after the stop";
    // After the reply that went bad, nothing but the line's own question
    // goes before the switch-off.
    const auto bad = std::find_if(stop, log.end(),
                                  [&](const EMU::CLogEntry& e) { return fault.Matches(e.command); });
    ASSERT_LT(bad, off);
    for (auto i = bad + 1; i < off; ++i)
      EXPECT_EQ(i->command, kResync) << "at " << i->seconds - stop->seconds << " s after the stop";
  }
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

// Replies that could not be read in one test do not end the next test's
// steps at once: with nothing left live, the next test measures as usual,
// and its first reply that reads ends the run of bad ones.
TEST_F(SafeEnd, ANewTestIsNotEndedByTheLastOnesUnreadableReplies) {
  ASSERT_NO_FATAL_FAILURE(FreshTesterInRemoteMode());
  const std::string noise("\xFF\x02#~</reply>");
  for (int i = 0; i < 2; ++i) Fault(EMU::EFault::Reply, "REMOTE:POWERSOCKET:ISACTIVE", 0, noise);
  EXPECT_EQ(Driver().SocketState(), VARD::ESocket::Unknown);
  EXPECT_TRUE(Driver().RepliesUnreadable());
  Driver().OpenTest(true);
  AW::CResults results(0, 1);
  EXPECT_TRUE(Step(kRpe, 0, results));
  EXPECT_FALSE(Driver().RepliesUnreadable());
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

// The device's power-down time before the test's final switch-off: when the
// socket's question is refused, the socket may be live, and the countdown
// runs; when its replies cannot be read while it may be live, the
// switch-off goes first and the user reads that the time was not waited
// for. Either way the socket goes off.
TEST_F(SafeEnd, ThePowerDownTimeRunsWhenTheSocketMayBeLiveOrTheUserIsTold) {
  const std::string kActive = "REMOTE:POWERSOCKET:ISACTIVE";
  const struct {
    const char* name;
    std::string fault;  // at the test's end
    bool counted;
    bool told;
    bool atTheStop = false;  // the fault given as the step's stop goes out instead
  } cases[] = {
      {"the socket's question answered", "", true, false},
      {"the socket's question refused", "error:500@" + kActive, true, false},
      {"two replies that cannot be read", "garble:1:2@" + kActive, false, true},
      // (noise that ends quickly is asked about once more, and the socket
      // then reads live: the countdown runs; slower noise is as above)
      {"a stream", "stream@" + kActive, true, true},
      // (the step's own ending switches off first)
      {"two replies that cannot be read right after the step's stop", "garble:1:2@" + kActive, false, true, true},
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
    if (c.atTheStop) {
      EMU::CTester* t = tester.get();
      tester->onCommand = [t, fault](const EMU::CLogEntry& e) {
        if (Has(e.command, ":STOP ")) t->InjectFault(fault);
      };
    }
    AW::CResults results(0, 1);
    const bool taken = Step(kStep, 0, results);
    if (!c.atTheStop) ASSERT_TRUE(taken);
    if (!c.fault.empty() && !c.atTheStop) tester->InjectFault(fault);
    testers.procedure.options.EndOfStep = 0;
    Driver().SetTestOpen(true);
    Driver().EndTest();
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

}  // namespace
