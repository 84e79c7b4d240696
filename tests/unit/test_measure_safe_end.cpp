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
const std::string kActivate = "REMOTE:POWERSOCKET:ACTIVATE";
const std::string kDeactivate = "REMOTE:POWERSOCKET:DEACTIVATE";
constexpr const char16_t* kStep = u"PLR8 0301000";  // IPE, under the safety check
constexpr int kOther = -1;                          // a box with no add-in text

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class SafeEnd : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    ui.nestedActions = true;
    savedMap = VARD::TheAddIn().GetMeasureMap();
    VARD::TheAddIn().SetMeasureMap({{AnsiString("PLR8 0301000"), VARD::emIPE}});
    tester->WithState([](EMU::CTester& t) {
      t.measuring.needsPowerSocket.insert("IPE");
      return 0;
    });
    ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  }
  void TearDown() override {
    VARD::TheAddIn().SetMeasureMap(savedMap);
    DriverFixture::TearDown();
  }
  void FaultText(const std::string& text) { serialtest::InjectFault(*tester, text); }
  bool Step(int time, AW::CResults& results) {
    AW::CFuncElecSafety record(UnicodeString(), 0);
    record.FunctionId = kStep;
    record.CurrentKind = 2;
    return Driver().MeasureSingle(time, results, UnicodeString(), AW::CValues(0, 1), record);
  }
  // The add-in text of each box shown, in order (kOther for any other text).
  std::vector<int> Boxes() const {
    std::vector<int> out;
    for (const Platform::UiCall& c : ui.calls) {
      if (c.kind != Platform::UiCall::MessageDlg) continue;
      int text = kOther;
      for (int n : {374, 375, 419, 431, 432, 433, 434})
        if (c.text.Pos(VARD::GetIDSText(n)) == 1) text = n;
      out.push_back(text);
    }
    return out;
  }

  Platform::VirtualClock clock;
  Platform::ClockGuard guard{clock};
  VARD::CStrEMMap savedMap;
};

class SafeEndTable;

struct Case {
  const char* name;
  std::vector<std::string> faults;                 // emulator fault texts
  std::function<void(SafeEndTable&)> arrange;      // before the step
  int time = 0;                                    // the step's measuring time
  bool taken = false;                              // what the host received
  std::vector<int> boxes;                          // what the user saw
  bool lineGone = false;                           // nothing can be sent after the fault
  // A taken step leaves the socket to the next step; the driver deleted
  // (the host ends the tester mid-test) switches it off and leaves remote mode.
  bool thenDeleteDriver = false;
  bool nothingMeasured = false;  // no command reached the measuring side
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
};

const std::string kStart = F + ":START*", kStop = F + ":STOP*", kDump = F + ":RESULT:DUMP*";

const Case kCases[] = {
    {"a single reading, then the driver deleted", {}, nullptr, 0, true, {}, false, true},
    {"start refused twice, then it starts", {"error:500:2@" + kStart}, nullptr, 0, true, {}, false, true},
    {"start refused to the last try", {"error:500:11@" + kStart}, nullptr, 0, false, {432}},
    {"stop refused twice", {"error:500:2@" + kStop}, nullptr, 0, false, {431}},
    {"switch-off refused as well", {"error:500:11@" + kStart, "error:500@" + kDeactivate}, nullptr, 0, false,
     {432, 374}},
    {"socket never reported live", {}, [](SafeEndTable& t) { t.SocketLiveAfter(1000); }, 0, false, {375}},
    {"result dumps failing without end", {"error:500:1000@" + kDump}, nullptr, -1, false, {433}},
    {"remote mode refused", {"error:500@REMOTE:ENTER"}, nullptr, 0, false, {434}, false, false, true},
    {"line cut after the activation", {"cut:1@" + kActivate + "*"}, nullptr, 0, false, {419, 374}, true},
    {"line cut during a safety-checked reading", {"cut@" + kDump}, nullptr, -1, false, {419, 374}, true},
    {"cancel while the socket comes on", {},
     [](SafeEndTable& t) {
       t.SocketLiveAfter(5);
       t.Ui().When([&t] { return t.Sent(kActivate) > 0; }, u"DLG_PROGBAR", [](Forms::TForm& f) {
         static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
       });
     },
     0, false, {}},
};

TEST_P(SafeEndTable, LeavesTheTesterSafe) {
  const Case& c = GetParam();
  for (const std::string& f : c.faults) FaultText(f);
  if (c.arrange) c.arrange(*this);
  ASSERT_TRUE(Connect() || Connect());
  Driver().SetPCMode(true);
  const std::size_t from = tester->Commands().size();
  AW::CResults results(0, 1);
  const bool taken = Step(c.time, results);
  EXPECT_EQ(taken, c.taken);
  EXPECT_EQ(results.GetCount(), c.taken ? 1 : 0);
  EXPECT_EQ(Boxes(), c.boxes);
  if (c.lineGone) return;
  if (c.thenDeleteDriver) {
    EXPECT_EQ(CountPrefix(kDeactivate), 0);  // the step itself leaves the socket on
    driver.reset();
    EXPECT_EQ(tester->Commands().back(), "REMOTE:LEAVE");
  }
  const std::vector<std::string> sent = CommandsFrom(from);
  if (c.nothingMeasured) EXPECT_EQ(sent, std::vector<std::string>());
  // The socket: switched off after its last activation.
  std::string lastSocket;
  for (const std::string& s : sent)
    if (StartsWith(s, kActivate) || StartsWith(s, kDeactivate)) lastSocket = s;
  EXPECT_EQ(lastSocket.empty() ? kDeactivate : lastSocket, kDeactivate);
  // A start that went out was answered by a stop; the instance is gone.
  const auto start = std::find_if(sent.rbegin(), sent.rend(),
                                  [](const std::string& s) { return StartsWith(s, F + ":START"); });
  if (start != sent.rend())
    EXPECT_TRUE(std::any_of(sent.rbegin(), start, [](const std::string& s) { return StartsWith(s, F + ":STOP"); }));
  EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Faults, SafeEndTable, ::testing::ValuesIn(kCases));

}  // namespace
