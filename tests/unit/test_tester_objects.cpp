// The safety-tester and function-tester objects: the function record, the
// host's value list, the socket rule for the next step, the identity texts
// and the function tester's six tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "TesterHost.h"
#include "VARD_AddIn.h"
#include "VARD_FunctionCatalogue.h"
#include "VARD_FunctionTable.h"
#include "VARD_Modules.h"
#include "VARD_Testers.h"
#include "ZQRO_Database.h"
#include "TesterCommands.h"

namespace {

std::u16string W(const char* ansi) { return std::u16string(UnicodeString(ansi).view()); }

class TesterObjects : public drivertest::DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    TH::DefineRecordClasses(db);
    module = std::make_unique<VARD::CSTester_Modul>(0, 1);
    testers.owner = static_cast<AW::AM_Tester*>(module.get());
    safety.reset(static_cast<VARD::CSTester*>(VARD::CreateSTester(4711)));
    function.reset(static_cast<VARD::CFunctionTester*>(VARD::CreateFunctionTester(4712)));
  }
  void TearDown() override {
    safety.reset();  // takes the driver along
    function.reset();
    driver.release();
    db.ReleaseObjects();
    module.reset();
    DriverFixture::TearDown();
  }
  // The host's function table holds these rows of the catalogue.
  void WriteFunctionTable(std::initializer_list<const char*> ids) {
    ZQRO::AwCDatabase zdb;
    for (const char* id : ids) VARD::WriteMainFunction(zdb, VARD::MakeDescriptor(*VARD::FindFunctionRow(id)));
  }

  TestSupport::LinkedRecord linked{host};  // the record classes reach the add-in's exports
  TH::HostDatabase db{host, ":memory:"};
  TH::TesterHost testers{host};
  std::unique_ptr<VARD::CSTester_Modul> module;
  std::unique_ptr<VARD::CSTester> safety;
  std::unique_ptr<VARD::CFunctionTester> function;
};

TEST_F(TesterObjects, FunctionRecordComesFromTheTableWhenTheHostGivesNone) {
  WriteFunctionTable({"PLR8 1001002"});
  const VARD::SFunctionRow& row = *VARD::FindFunctionRow("PLR8 1001002");
  // The host describes it with identifier "0": the table's record is taken.
  testers.funcInfos[u"PLR8 1001002"] = {u"host unit", u"host", 5, u"0", 1};
  AW::CFuncElecSafety r = safety->FunctionRecord(u"PLR8 1001002");
  EXPECT_EQ(r.FunctionId, u"PLR8 1001002");
  EXPECT_EQ(r.Unit, UnicodeString(row.unit));
  EXPECT_EQ(r.Measure, row.measureCode);
  EXPECT_EQ(r.CurrentKind, row.currentKind);
  EXPECT_EQ(r.LineOn, row.lineOn);
  EXPECT_GT(r.FuncRecordId, 0);
  // A host description with its identifier stands.
  testers.funcInfos[u"PLR8 1001002"].functionId = u"PLR8 1001002";
  r = safety->FunctionRecord(u"PLR8 1001002");
  EXPECT_EQ(r.Unit, u"host unit");
  EXPECT_EQ(r.LineOn, 1);
  // Known to neither: the empty record.
  r = safety->FunctionRecord(u"PLR8 0101000");
  EXPECT_EQ(r.FunctionId, u"");
  EXPECT_EQ(r.Unit, u"0");
  EXPECT_EQ(r.LineOn, -1);
  // A host that raises on the table gives the empty record too.
  db.FailNth(TH::HostDatabase::Op::Load, 68, 1);
  testers.funcInfos.erase(u"PLR8 1001002");
  EXPECT_EQ(VARD::CSTester::LoadFuncElecSafety(u"PLR8 1001002").FunctionId, u"");
}

TEST_F(TesterObjects, ValueListGivesTimeAndParameters) {
  Driver();
  testers.procedure.parameterCounts[u"PLR8 0301011"] = 1;
  struct Case {
    std::vector<double> values;
    bool multimeter;
    int time;
  } cases[] = {
      {{2.9, 230}, false, 2},        {{0.0, 5.7, 230}, false, 5}, {{1.0, 5.0, 230}, false, -1},
      {{230}, false, 0},             {{2.9, 230}, true, -1},      {{0.0, 0.0, 3.0, 230}, false, 0},
  };
  for (const Case& c : cases) {
    driver->SetMultimeter(c.multimeter);
    AW::CValues values(0, 1), parameters(0, 1);
    for (double v : c.values) values.Add(v);
    EXPECT_EQ(safety->SplitMeasureValues(u"PLR8 0301011", values, parameters), c.time)
        << c.values.size() << " " << c.values[0];
    ASSERT_EQ(parameters.GetCount(), 1);
    EXPECT_EQ(parameters[0], 230);
  }
  driver->SetMultimeter(false);
}

TEST_F(TesterObjects, SocketRuleForTheNextStep) {
  Driver().FillParameterTables();
  const char* lN = "PLR8 0101024";   // L/N
  const char* lN2 = "PLR8 0101025";  // L/N
  const char* nL = "PLR8 0101028";   // N/L
  const char* riso = "PLR8 0201000\xB9";
  testers.funcInfos[W(lN2)] = {u"", u"", 0, W(lN2), 1};
  testers.funcInfos[W(nL)] = {u"", u"", 0, W(nL), 1};
  testers.funcInfos[W(riso)] = {u"", u"", 0, W(riso), 1};
  testers.funcInfos[u"PLR8 1001002"] = {u"", u"", 0, u"PLR8 1001002", 0};
  struct Case {
    const char* next;  // nullptr: the current step is the last
    bool off;
  } cases[] = {
      {lN2, false},           // mains on, same polarity
      {nL, true},             // the other polarity
      {riso, false},          // no polarity setting
      {"PLR8 1001002", true}, // runs without mains
      {"PLR8 0409999", true}, // unknown to the host
      {nullptr, false},
  };
  for (const Case& c : cases) {
    testers.procedure.steps = {{1, W("PLR8 0301011"), u"", {7, 8, 9}}, {2, W(lN), u"", {7, 8, 10}}};
    if (c.next) testers.procedure.steps.push_back({3, W(c.next), u"", {7, 8, 11}});
    AW::CTestStepInfo current;
    testers.procedure.currentStep = 1;
    safety->GetCurTestStepInfo(current);
    EXPECT_EQ(safety->NextStepNeedsSocketOff(current), c.off) << (c.next ? c.next : "last");
  }
  // A step the sequence does not hold switches nothing.
  AW::CTestStepInfo stranger;
  stranger.Value1 = 7;
  stranger.Value2 = 8;
  stranger.Value3 = 12;
  EXPECT_FALSE(safety->NextStepNeedsSocketOff(stranger));
}

TEST_F(TesterObjects, IdentityTextsAndPowerOff) {
  AW::CTesterInfo info;
  ASSERT_TRUE(Connect());
  const AW::CTesterInfo& t = VARD::GlobalTesterInfo();
  EXPECT_EQ(safety->GetCaption(), t.TesterType + u" (SM)");
  EXPECT_EQ(function->GetCaption(), t.TesterType + u" (FM)");
  EXPECT_EQ(safety->GetVersionText(), u"Seriennummer: R8-0004711  Firmware: 03.01.00");
  EXPECT_EQ(function->GetVersionText(), safety->GetVersionText());
  info.Firmware = u"host's";
  EXPECT_TRUE(function->GetTesterInfo(info));
  EXPECT_EQ(info.SerialNo, u"R8-0004711");
  EXPECT_EQ(info.TesterType, t.TesterType);
  EXPECT_EQ(info.Manufacturer, t.Manufacturer);
  EXPECT_EQ(info.Firmware, u"host's");
  // Switching power off is no measurement: nothing reaches the tester.
  const std::size_t commands = tester->Commands().size();
  EXPECT_FALSE(safety->Power(false));
  EXPECT_EQ(tester->Commands().size(), commands);
  safety->OnOpen(1);
  EXPECT_FALSE(driver->IsTestOpen());
  safety->OnOpen(0);
  EXPECT_TRUE(driver->IsTestOpen());
}

TEST_F(TesterObjects, FunctionTesterKnowsExactlyItsSixTests) {
  struct Case {
    const char* id;
    bool available;
  } cases[] = {
      {"VARD FT-38", true},      {"VARD FT-39", true},      {"VARD FT-37", true},
      {"VARD FT-49\xB9", true},  {"VARD FT-49\xB2", true},  {"VARD FT-49\xB3", true},
      {"VARD FT-49", false},     {"vard ft-38", false},     {"PLR8 0101000", false},
      {"VARD FT-49\xB9 ", false}, {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(function->IsFunctionAvailable(UnicodeString(c.id)), c.available) << c.id;
}

}  // namespace

// --- host steps through the safety tester, the driver and the emulated tester ------------------

namespace {

const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";

class HostStep : public TesterObjects {
 protected:
  void SetUp() override {
    TesterObjects::SetUp();
    ui.nestedActions = true;
    savedMap = VARD::TheAddIn().GetMeasureMap();
  }
  void TearDown() override {
    VARD::TheAddIn().SetMeasureMap(savedMap);
    TesterObjects::TearDown();
  }
  // The host's table and the add-in's map hold the functions; the test
  // procedure is one step of the first, without parameters.
  void Functions(std::initializer_list<const char*> ids) {
    WriteFunctionTable(ids);
    VARD::CStrEMMap map;
    for (const char* id : ids) {
      const VARD::EFunctionGroup g = VARD::FindFunctionRow(id)->group;
      map[AnsiString(id)] = g == VARD::EFunctionGroup::RPE   ? VARD::emRPE
                            : g == VARD::EFunctionGroup::IPE ? VARD::emIPE
                                                             : VARD::emP;
    }
    VARD::TheAddIn().SetMeasureMap(map);
    TH::StepScript step;
    step.text1 = W(*ids.begin());
    testers.procedure.steps = {step};
  }
  std::vector<std::string> Step(bool measure, const char* id, bool expected = true) {
    const std::size_t from = tester->Commands().size();
    AW::CValues values(0, 1);
    values.Add(0);  // a single reading
    AW::CResults results(0, 1);
    const bool taken = measure ? safety->Measure(UnicodeString(id), &values, &results, nullptr)
                               : safety->ExecuteMeasureDialog(UnicodeString(id), &values, &results, nullptr);
    EXPECT_EQ(taken, expected);
    taken_ = results.GetCount();
    if (results.GetCount() > 0) value_ = results[0].Value;
    return CommandsFrom(from);
  }
  // One step of a leakage function that needs the socket, which the host's
  // options leave live after the step; the tester connected.
  void ReadyForASocketStepLeftLive() {
    Functions({"PLR8 0301012"});
    tester->WithState([](EMU::CTester& t) {
      t.measuring.needsPowerSocket.insert("IPE");
      return 0;
    });
    testers.procedure.options.EndOfStep = 0;
    Ready();
  }
  std::string I() const { return std::string(driver->InstanceId().view()); }
  static long Index(const std::vector<std::string>& all, const std::string& command) {
    const auto it = std::find(all.begin(), all.end(), command);
    return it == all.end() ? -1 : it - all.begin();
  }

  VARD::CStrEMMap savedMap;
  int taken_ = 0;
  double value_ = 0;
};

std::vector<std::string> Transfer(const std::string& id, std::initializer_list<std::pair<const char*, const char*>> params) {
  std::vector<std::string> out;
  for (const auto& [pid, value] : params) {
    out.push_back(F + ":PARAMETER:ISRELEVANT " + id + " " + pid);
    out.push_back(F + ":PARAMETER:SET " + id + " " + pid + " " + value);
    out.push_back(F + ":PARAMETER:GET " + id + " " + pid);
  }
  return out;
}

// One RPE step of a procedure, the driver's first run: the function chosen
// and created, its parameters transferred and read back, dumped, started,
// read once and stopped; the instance stays for the end of the step.
TEST_F(HostStep, RpeSingleReading) {
  Functions({"PLR8 0101012"});
  Ready();
  const std::vector<std::string> sent = Step(true, "PLR8 0101012");
  std::vector<std::string> expected = {
      "REMOTE:POWERSOCKET:ISACTIVE",  // line-on 0: the socket goes off first (it is off)
      "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION RPE",
      "REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE", "IDN:GET:TYPE"};
  for (const std::string& c : Transfer(I(), {{"P_RPE_CURRENT", "0"}, {"P_RPE_TYPE", "0"},
                                             {"P_RPE_FREQ", "50"}, {"P_RPE_OFFSET", "0"}}))
    expected.push_back(c);
  for (const std::string& c : {F + ":DUMP " + I(), F + ":NEEDSPOWERSOCKET " + I(),
                               F + ":START " + I(), F + ":RESULT:DUMP " + I(), F + ":STOP " + I(),
                               std::string("REMOTE:POWERSOCKET:ISACTIVE")})
    expected.push_back(c);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(taken_, 1);
  EXPECT_DOUBLE_EQ(value_, 0.12);
}

// One IPE step with the power socket: switched on after the warning with
// the fault condition's activation text, watched after each reading, and
// the tester left to settle after the stop.
TEST_F(HostStep, IpeWithThePowerSocket) {
  Functions({"PLR8 0301012"});
  tester->WithState([](EMU::CTester& t) {
    t.measuring.needsPowerSocket.insert("IPE");
    return 0;
  });
  Ready();
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  const std::vector<std::string> sent = Step(true, "PLR8 0301012");
  std::vector<std::string> expected = {"REMOTE:POWERSOCKET:ISACTIVE",  // read before anything is created
                                       "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION IPE",
                                       "REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION IPE", "IDN:GET:TYPE"};
  for (const std::string& c : Transfer(I(), {{"P_IPE_TYPE", "0"}, {"P_IPE_POLARITY", "0"},
                                             {"P_IPE_UREF", "230"}, {"P_IPE_FAULT", "1"}}))
    expected.push_back(c);
  for (const std::string& c :
       {F + ":DUMP " + I(), F + ":NEEDSPOWERSOCKET " + I(),
        std::string("REMOTE:POWERSOCKET:ACTIVATE regular true false 0.01"),
        std::string("REMOTE:POWERSOCKET:ISACTIVE"), std::string("REMOTE:POWERSOCKET:ISHOT"),
        F + ":START " + I(), F + ":RESULT:DUMP " + I(), std::string("REMOTE:POWERSOCKET:ISACTIVE"),
        std::string("REMOTE:POWERSOCKET:ISHOT"), F + ":STOP " + I(),
        std::string("REMOTE:POWERSOCKET:ISACTIVE"), std::string("REMOTE:POWERSOCKET:ISHOT")})
    expected.push_back(c);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(taken_, 1);
  EXPECT_DOUBLE_EQ(value_, 240);  // IPE-AC (current kind 4) in µA
}

// A function without mains (line-on 0): Measure switches a socket that the
// step before left live off before the step creates anything; the measuring
// dialog of the host does not. A live socket that no step left on goes off
// before anything is created on either road, and the user is told.
TEST_F(HostStep, MeasureSwitchesTheSocketOffFirst) {
  Functions({"PLR8 0301012", "PLR8 0101012"});
  tester->WithState([](EMU::CTester& t) {
    t.measuring.needsPowerSocket.insert("IPE");
    return 0;
  });
  Ready();
  auto foundLive = [this] {
    return std::count_if(ui.calls.begin(), ui.calls.end(), [](const Platform::UiCall& c) {
      return c.kind == Platform::UiCall::MessageDlg && c.text == VARD::GetIDSText(443);
    });
  };
  const std::string choice = "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION RPE";
  for (const bool measure : {false, true}) {
    SCOPED_TRACE(measure ? "Measure, found live" : "the host's measuring dialog, found live");
    SetSocket(true);
    const std::vector<std::string> sent = Step(measure, "PLR8 0101012");
    ASSERT_GE(Index(sent, "REMOTE:POWERSOCKET:DEACTIVATE"), 0);
    EXPECT_LT(Index(sent, "REMOTE:POWERSOCKET:DEACTIVATE"), Index(sent, choice));
    EXPECT_EQ(foundLive(), 1);
    ui.calls.clear();
  }
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  for (const bool measure : {false, true}) {
    SCOPED_TRACE(measure ? "Measure, left on" : "the host's measuring dialog, left on");
    Step(measure, "PLR8 0301012");  // leaves the socket live for the next step
    const std::vector<std::string> sent = Step(measure, "PLR8 0101012");
    const long off = Index(sent, "REMOTE:POWERSOCKET:DEACTIVATE");
    if (measure) {
      ASSERT_GE(off, 0);
      EXPECT_LT(off, Index(sent, choice));
    } else {
      EXPECT_EQ(off, -1);
    }
    EXPECT_EQ(foundLive(), 0);
  }
}

// Power on and the PE search are measurements of their own in remote mode,
// without limit: the user ends them.
TEST_F(HostStep, PowerOnAndPeSearch) {
  Functions({"PLR8 1001002", "PLR8 0101000"});
  WriteSettings("Display warning for Socket=0\n");  // the power measurement needs the socket
  ASSERT_TRUE(Connect());
  for (const char* function : {"P", "RPE"}) {
    SCOPED_TRACE(function);
    const std::size_t from = tester->Commands().size();
    auto readings = [this, from] {
      const auto sent = CommandsFrom(from);
      return std::count_if(sent.begin(), sent.end(),
                           [](const std::string& c) { return c.rfind(F + ":RESULT:DUMP", 0) == 0; });
    };
    ui.When([readings] { return readings() >= 2; }, u"DLG_MeasureTripleValue",
            [](Forms::TForm& f) { static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_OK"))->Click(); });
    EXPECT_TRUE(std::string(function) == "P" ? safety->Power(true) : safety->ExecutePESearch());
    const std::vector<std::string> sent = CommandsFrom(from);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), "REMOTE:ENTER");
    // (the socket is read before the step creates anything)
    EXPECT_EQ(sent[1], "REMOTE:POWERSOCKET:ISACTIVE");
    EXPECT_EQ(sent[2], std::string("REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION ") + function);
    EXPECT_GE(readings(), 2);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), F + ":STOP " + I()), 1);
    EXPECT_EQ(testercommands::LastCommand(sent), "REMOTE:LEAVE");
  }
}

// Each test tells its own end: a socket that stays live at the end of one
// test is told there, and again at the end of the next, also when no step of
// that test ran; meanwhile the tester stays under remote control, where it
// takes the switch-off.
TEST_F(HostStep, EachTestWarnsOfASocketLeftLive) {
  ReadyForASocketStepLeftLive();
  ASSERT_TRUE(safety->SetPCMode(false));
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  auto warnings = [this] {
    return std::count_if(ui.calls.begin(), ui.calls.end(), [](const Platform::UiCall& c) {
      return c.kind == Platform::UiCall::MessageDlg && c.text == VARD::GetIDSText(374);
    });
  };
  for (bool step : {true, false}) {
    SCOPED_TRACE(step ? "a test with its step" : "a test without one");
    const long before = warnings();
    safety->OnOpen(0);
    ASSERT_TRUE(safety->SetPCMode(true));
    if (step) {
      Step(true, "PLR8 0301012");
      tester->WithState([](EMU::CTester& t) { return t.measuring.socketStuck = true; });
    }
    safety->OnEnd();
    EXPECT_FALSE(safety->SetPCMode(false));
    EXPECT_EQ(warnings() - before, 1);
    EXPECT_EQ(serialtest::CountCommand(*tester, "REMOTE:LEAVE"), 1);  // the one before the tests
    EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }));
  }
}

// The test completed with the socket left live by its step and the
// tester's replies turned to noise: a state that cannot be read is no "off",
// so the switch-off goes out all the same (the tester does what it is told);
// as nothing confirms it, the tester is not let out of remote mode, and the
// user reads that the switch-off is not confirmed and that it stays under
// remote control.
TEST_F(HostStep, AnUnreadableSocketIsSwitchedOffWhenTheTestCompletes) {
  ReadyForASocketStepLeftLive();
  ui.AnswerModal(Controls::mrOk);  // "Weiter" in the socket warning
  Step(true, "PLR8 0301012");
  ASSERT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
  serialtest::InjectFault(*tester, "garble@REMOTE:POWERSOCKET:ISACTIVE");
  const std::size_t from = tester->Commands().size();
  safety->Complete(0);
  const std::vector<std::string> sent = CommandsFrom(from);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "REMOTE:POWERSOCKET:DEACTIVATE"), sent.end());
  EXPECT_FALSE(tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; }));
  EXPECT_FALSE(safety->SetPCMode(false));
  EXPECT_EQ(serialtest::CountCommand(*tester, "REMOTE:LEAVE"), 0);
  EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }));
  std::vector<std::u16string> boxes;
  for (const Platform::UiCall& call : ui.calls)
    if (call.kind == Platform::UiCall::MessageDlg) boxes.emplace_back(call.text.view());
  auto shown = [&boxes](int text) {
    return std::any_of(boxes.begin(), boxes.end(), [text](const std::u16string& b) {
      return b.find(VARD::GetIDSText(text).view()) != std::u16string::npos;
    });
  };
  EXPECT_TRUE(shown(441));
  EXPECT_TRUE(shown(442));
}

// A line cut before a step of a function without mains (the socket's query
// first): the user reads that the line is gone, and nothing is raised to the
// host.
TEST_F(HostStep, ALineCutBeforeTheStepIsTold) {
  Functions({"PLR8 0101012"});
  Ready();
  serialtest::InjectFault(*tester, "cut@REMOTE:POWERSOCKET:ISACTIVE");
  EXPECT_NO_THROW(Step(true, "PLR8 0101012", false));
  std::vector<UnicodeString> boxes;
  for (const Platform::UiCall& c : ui.calls)
    if (c.kind == Platform::UiCall::MessageDlg) boxes.push_back(c.text);
  EXPECT_EQ(boxes, std::vector<UnicodeString>{VARD::GetIDSText(419)});
}

}  // namespace
