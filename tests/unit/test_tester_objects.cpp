// The safety-tester and function-tester objects: the function record, the
// host's value list, the socket rule for the next step, the identity texts
// and the function tester's six tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "TesterHost.h"
#include "VARD_FunctionCatalogue.h"
#include "VARD_FunctionTable.h"
#include "VARD_Modules.h"
#include "VARD_Testers.h"
#include "ZQRO_Database.h"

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
