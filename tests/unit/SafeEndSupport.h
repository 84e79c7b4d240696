// The fixture of the safe-ending cases: the emulated tester, strict about
// remote mode and with IPE on the socket, the functions of the cases, and
// what the user was told, as the add-in's text numbers of the boxes.
#pragma once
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

namespace safeend {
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

inline bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
inline bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The add-in texts of the measuring warnings.
constexpr int kWarningTexts[] = {374, 375, 378, 379, 419, 431, 432, 433, 434, 435,
                                 436, 437, 438, 439, 440, 441, 442, 443, 444, 447,
                                 448, 449, 450, 451, 452};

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
  // A step of the multimeter dialog on kStep, with the interface given.
  void MultimeterStep(Platform::ScriptedUi& with) {
    const Platform::UiGuard guard(with);
    Driver().SetMultimeter(true);
    AW::CResults results(0, 1);
    Step(kStep, -1, results);
    Driver().SetMultimeter(false);
  }
  // A button of a form, as a scripted action presses it.
  static std::function<void(Forms::TForm&)> Press(const char16_t* control) {
    return [control](Forms::TForm& f) { static_cast<Controls::TControl*>(f.FindComponent(control))->Click(); };
  }
  // The multimeter dialog scripted as a user drives it: Start, Stop once two
  // readings came, Start again once the stop's ending has sent its destroy
  // and the dialog waits. The test it returns tells when the dialog waits for
  // the user.
  std::function<bool()> StartStopStart(BoxWatch& watch) {
    auto dialog = std::make_shared<VARD::TDLG_MeasureTripleValue*>(nullptr);
    std::function<bool()> idle = [dialog] { return *dialog && (*dialog)->Idle() && !(*dialog)->Exchanging(); };
    watch.WhenShown(u"DLG_MeasureTripleValue",
                    [dialog](Forms::TForm& f) { *dialog = static_cast<VARD::TDLG_MeasureTripleValue*>(&f); });
    watch.Click(u"DLG_MeasureTripleValue", u"fBtn_StartStop");
    watch.When([this] { return CountPrefix(F + ":RESULT:DUMP") >= 2; }, u"DLG_MeasureTripleValue",
               Press(u"fBtn_StartStop"));
    watch.When([this, idle] { return idle() && CountPrefix("REMOTE:ENVIRONMENT:DESTROY:") == 1; },
               u"DLG_MeasureTripleValue", Press(u"fBtn_StartStop"));
    return idle;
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

}  // namespace safeend
