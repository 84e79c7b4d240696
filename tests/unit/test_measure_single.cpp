// One measuring step on the emulated tester: the function is looked up,
// prepared and run in the measuring dialog on the real driver; and the
// parameters a run sends by the tester's protocol version.
#include <gtest/gtest.h>

#include <algorithm>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_AddIn.h"
#include "VARD_i18n.h"

namespace {
using namespace drivertest;
using EMU::EFault;

const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const std::string kDefine = "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION ";
constexpr const char16_t* kDialog = u"DLG_MeasureTripleValue";

class Single : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    ui.nestedActions = true;
    results = std::make_unique<AW::CResults>(0, 1);
    savedMap = VARD::TheAddIn().GetMeasureMap();
    VARD::TheAddIn().SetMeasureMap({{AnsiString("PLR8 0101000"), VARD::emRPE},
                                    {AnsiString("PLR8 0101012"), VARD::emRPE},
                                    {AnsiString("PLR8 0301011\xB9"), VARD::emIPE},
                                    {AnsiString("PLR8 0301000"), VARD::emIPE}});
    Ready();
    from = tester->Commands().size();
  }
  void TearDown() override {
    VARD::TheAddIn().SetMeasureMap(savedMap);
    results.reset();
    DriverFixture::TearDown();
  }
  bool Measure(const char16_t* id, int time, std::vector<double> values = {},
               int currentKind = 2) {
    AW::CFuncElecSafety record(UnicodeString(), 0);
    record.FunctionId = id;
    record.CurrentKind = currentKind;
    AW::CValues list(0, 1);
    for (double v : values) list.Add(v);
    return Driver().MeasureSingle(time, *results, UnicodeString(), list, record);
  }
  bool DialogShown() const {
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::ShowModal && c.subject == kDialog) return true;
    return false;
  }
  bool Seen(const std::string& state) const {
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::Status && c.text.ToUtf8().rfind(state + " [", 0) == 0)
        return true;
    return false;
  }
  std::vector<std::string> Sent() const { return CommandsFrom(from); }
  long CountSent(const std::string& prefix) const {
    const auto all = Sent();
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  // Clicks the dialog's control once the condition holds.
  void ClickWhen(std::function<bool()> condition, const char16_t* control) {
    ui.When(std::move(condition), kDialog, [control](Forms::TForm& f) {
      static_cast<Controls::TControl*>(f.FindComponent(control))->Click();
    });
  }

  std::unique_ptr<AW::CResults> results;
  VARD::CStrEMMap savedMap;
  std::size_t from = 0;
};

// A step that does not start is not a measured step: false, no dialog.
TEST_F(Single, UnknownFunctionSendsNothing) {
  for (const char16_t* id : {u"PLR8 9999999", u""}) {
    EXPECT_FALSE(Measure(id, 0));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Driver().InstanceId().IsEmpty());
    EXPECT_TRUE(Driver().DefinitionTexts().empty());
  }
  EXPECT_FALSE(DialogShown());
  EXPECT_EQ(results->GetCount(), 0);
}

TEST_F(Single, FailedPreparationShowsNoDialog) {
  Fault(EFault::Error, "REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE", 200);
  EXPECT_FALSE(Measure(u"PLR8 0101000", 0));
  EXPECT_EQ(CountSent(kDefine + "RPE"), 1);
  EXPECT_EQ(CountSent(F), 0);
  EXPECT_FALSE(DialogShown());
  EXPECT_EQ(results->GetCount(), 0);
}

// A single reading: one value taken, the instance stopped and left for the
// end of the step.
TEST_F(Single, SingleReadingOnTheDriver) {
  ASSERT_TRUE(Measure(u"PLR8 0101000", 0));
  EXPECT_EQ(Driver().CurrentKind(), VARD::emRPE);
  // (the socket is read before the step creates anything)
  EXPECT_EQ(Sent().front(), "REMOTE:POWERSOCKET:ISACTIVE");
  EXPECT_EQ(Sent()[1], kDefine + "RPE");
  EXPECT_TRUE(DialogShown());
  EXPECT_TRUE(Seen("Messung läuft..."));
  ASSERT_EQ(results->GetCount(), 1);
  EXPECT_DOUBLE_EQ((*results)[0].Value, 0.12);
  const std::string I(Driver().InstanceId().view());
  EXPECT_EQ(CountSent(F + ":START " + I), 1);
  EXPECT_EQ(CountSent(F + ":RESULT:DUMP " + I), 1);
  EXPECT_EQ(CountSent(F + ":STOP " + I), 1);
  EXPECT_EQ(CountSent("REMOTE:ENVIRONMENT:DESTROY"), 0);
  EXPECT_EQ(Sent().back(), "REMOTE:POWERSOCKET:ISACTIVE");  // the settling check after the stop
}

// The superscript one goes out as the tester's byte 0xB9; the step's values
// fill the function's "VAR" fields (frequency and reference voltage).
TEST_F(Single, SuperscriptIdentifierAndStepValues) {
  ASSERT_TRUE(Measure(u"PLR8 0301011\u00B9", 0, {207, 60}));  // reference voltage, frequency
  EXPECT_EQ(CountSent(kDefine + "IPE"), 1);
  const std::string I(Driver().InstanceId().view());
  EXPECT_EQ(CountSent(F + ":PARAMETER:SET " + I + " P_IPE_FREQ 60"), 1);
  EXPECT_EQ(CountSent(F + ":PARAMETER:SET " + I + " P_IPE_UREF 207"), 1);
  ASSERT_EQ(results->GetCount(), 1);
  EXPECT_DOUBLE_EQ((*results)[0].Value, 250);  // IPE-eff 0.25 mA in µA
}

// A timed run counts its seconds on the clock, then stops and ends the
// instance and hands over the maximum. (A function under the safety
// cut-off: it runs with the power socket live.)
TEST_F(Single, TimedRunStopsAndEnds) {
  tester->WithState([](EMU::CTester& t) {
    t.measuring.needsPowerSocket.insert("IPE");
    return 0;
  });
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  ASSERT_TRUE(Measure(u"PLR8 0301000", 3, {}, 4));
  EXPECT_TRUE(Seen("Messzeit: 1 von 3 sec"));
  EXPECT_TRUE(Seen("Messzeit: 3 von 3 sec"));
  const std::string I(Driver().InstanceId().view());
  EXPECT_GE(CountSent(F + ":RESULT:DUMP " + I), 2);
  EXPECT_EQ(CountSent(F + ":STOP " + I), 1);
  EXPECT_EQ(CountSent("REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION " + I), 1);
  ASSERT_EQ(results->GetCount(), 1);
  EXPECT_DOUBLE_EQ((*results)[0].Value, 240);  // IPE-AC under current kind 4
}

// An unlimited run (time -1) goes on until the user ends it; Cancel hands
// nothing over and stops the instance once.
TEST_F(Single, UnlimitedRunCancelled) {
  ClickWhen([&] { return Seen("Bisherige Messdauer: 2 sec (unbegrenzt)..."); }, u"fBtn_Cancel");
  EXPECT_FALSE(Measure(u"PLR8 0101000", -1));
  EXPECT_TRUE(Seen("Bisherige Messdauer: 2 sec (unbegrenzt)..."));
  EXPECT_FALSE(Seen("Bisherige Messdauer: 3 sec (unbegrenzt)..."));
  EXPECT_EQ(results->GetCount(), 0);
  const std::string I(Driver().InstanceId().view());
  EXPECT_GE(CountSent(F + ":RESULT:DUMP " + I), 2);
  EXPECT_EQ(CountSent(F + ":STOP " + I), 1);
}

// The line cut while the instance runs: the step ends without a value,
// the lost link is reported once, and nothing keeps writing to the dead port.
TEST_F(Single, LostLinkEndsTheStep) {
  const std::string dump = F + ":RESULT:DUMP ";
  Fault(EFault::CutLine, dump + "1");
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_FALSE(Measure(u"PLR8 0101000", -1));
  EXPECT_EQ(results->GetCount(), 0);
  EXPECT_EQ(CountSent(dump), 1);
  int lost = 0;
  for (const Platform::UiCall& c : ui.calls)
    if (c.kind == Platform::UiCall::MessageDlg && c.text == VARD::GetIDSText(419)) ++lost;
  EXPECT_EQ(lost, 1);
  EXPECT_LT(clock.TickCount() - t0, 60000u);
}

// What a run sends by the tester's protocol version: the test voltage only
// under "00.00.004", the clamp factor from "00.00.006" ("1 : 1" as 1, for IPE
// and IG alike), the fault condition only under "00.00.008".
TEST_F(Single, ParametersByProtocolVersion) {
  const struct {
    const char* version;
    const char* function;
    std::vector<std::string> sets;
    VARD::E_Measure kind = VARD::emIPE;
  } cases[] = {
      {"00.00.004", "PLR8 0301002", {"P_IPE_TYPE 2", "P_IPE_FREQ 50", "P_IPE_UTEST 230", "P_IPE_UREF 230"}},
      {"00.00.005", "PLR8 0301002", {"P_IPE_TYPE 2", "P_IPE_FREQ 50", "P_IPE_UREF 230"}},
      {"00.00.005", "PLR8 0301004", {"P_IPE_TYPE 4", "P_IPE_UREF 230"}},
      {"00.00.006", "PLR8 0301004", {"P_IPE_TYPE 4", "P_IPE_CLAMP 1", "P_IPE_UREF 230"}},
      {"00.00.006", "PLR8 0301012", {"P_IPE_TYPE 0", "P_IPE_POLARITY 0", "P_IPE_UREF 230"}},
      {"00.00.008", "PLR8 0301012",
       {"P_IPE_TYPE 0", "P_IPE_POLARITY 0", "P_IPE_UREF 230", "P_IPE_FAULT 1"}},
      {"00.00.008", "PLR8 0301000", {"P_IPE_TYPE 0", "P_IPE_POLARITY 0", "P_IPE_UREF 230"}},
      {"00.00.006", "PLR8 0501003",
       {"P_IG_TYPE 3", "P_IG_CLAMP 1", "P_IG_POLARITY 0", "P_IG_UREF 230"}, VARD::emIG},
      {"00.00.005", "PLR8 0501003", {"P_IG_TYPE 3", "P_IG_POLARITY 0", "P_IG_UREF 230"}, VARD::emIG},
  };
  WriteSettings("Display warning for Socket=0\n");  // the functions with a polarity need the socket
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.function);
    driver.reset();  // the protocol version is the one of the driver's first run
    tester->WithState([&c](EMU::CTester& t) {
      t.identity.remoteVersion = c.version;
      return 0;
    });
    Ready();
    VARD::CMeasureParameter defs;
    AnsiString id;
    ASSERT_TRUE(Driver().PrepareMeasure(c.kind, defs, id));
    Driver().DefinitionTexts() = Driver().Remote()->Parser().parameterIds;
    const std::size_t before = tester->Commands().size();
    EXPECT_TRUE(Driver().RunMeasure(c.kind, c.function, id, defs));
    std::vector<std::string> sets;
    const std::string set = F + ":PARAMETER:SET " + std::string(id.view()) + " ";
    for (const std::string& command : CommandsFrom(before))
      if (command.rfind(set, 0) == 0) sets.push_back(command.substr(set.size()));
    EXPECT_EQ(sets, c.sets);
    EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 0);
  }
}

}  // namespace
