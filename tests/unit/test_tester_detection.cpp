// Tester detection on the shared driver and the two tester objects, against
// the tester emulator: one search for both modules, the search toggle, the
// driver's life, and what the tester objects answer with and without it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "TesterHost.h"
#include "VARD_Detection.h"
#include "VARD_Driver.h"
#include "VARD_AddIn.h"
#include "VARD_Globals.h"
#include "VARD_Modules.h"
#include "VARD_Testers.h"

namespace {

// Counts the probed ports and keeps the testers found (the host's part).
struct Handler : AW::ADetectionHandler {
  int probes = 0;
  std::vector<AW::ATester*> found;
  void OnProbePort(const UnicodeString&, const UnicodeString&) override { ++probes; }
  void OnTesterFound(AW::ATester* tester) override { found.push_back(tester); }
  std::int32_t Signal() override { return 0; }
};

class TesterDetection : public drivertest::DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    if (!VARD::SearchToggle().IsSet()) VARD::SearchToggle().Invert();
    safety = std::make_unique<VARD::CSTester_Modul>(0, 1);
    function = std::make_unique<VARD::CFTModule>(0, 1);
  }
  void TearDown() override {
    // The host deletes the testers it was handed; each takes the driver along.
    for (AW::ATester* t : handler.found) delete t;
    handler.found.clear();
    delete VARD::GetGlobalDriver();
    safety.reset();
    function.reset();
    DriverFixture::TearDown();
  }
  // The tester answers as something else: no tester on the port.
  void NoTester() {
    tester->WithState([](EMU::CTester& t) {
      t.identity.type = "OTHER";
      return 0;
    });
  }
  void DetectionOff() {
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini",
                                  "[COMMUNICATION]\nUsed port=" +
                                      std::to_string(serialtest::kTesterIndex) +
                                      "\nLogging active=0\nDetection active=0\n");
  }
  VARD::CSTester& SafetyTester(std::size_t i) { return dynamic_cast<VARD::CSTester&>(*handler.found.at(i)); }

  TH::TesterHost testers{host};
  Handler handler;
  std::unique_ptr<VARD::CSTester_Modul> safety;
  std::unique_ptr<VARD::CFTModule> function;
};

TEST_F(TesterDetection, BothModulesWithoutTesterSearchOnce) {
  NoTester();
  EXPECT_FALSE(safety->DetectTester(handler));
  EXPECT_EQ(handler.probes, 1);
  EXPECT_EQ(VARD::GetGlobalDriver(), nullptr);
  EXPECT_FALSE(function->DetectTester(handler));
  EXPECT_EQ(handler.probes, 1);
  EXPECT_TRUE(handler.found.empty());
}

TEST_F(TesterDetection, BothModulesWithTesterShareOneDriver) {
  ASSERT_TRUE(function->DetectTester(handler));
  ASSERT_TRUE(safety->DetectDevices(handler));  // the device form goes the same way
  EXPECT_EQ(handler.probes, 1);
  ASSERT_EQ(handler.found.size(), 2u);
  auto* ft = dynamic_cast<VARD::CFunctionTester*>(handler.found[0]);
  ASSERT_NE(ft, nullptr);
  VARD::CDriver* driver = VARD::GetGlobalDriver();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(ft->Driver(), driver);
  EXPECT_EQ(SafetyTester(1).Driver(), driver);
  EXPECT_EQ(SafetyTester(1).GetPortName(), UnicodeString(serialtest::kTesterCom));
  // Both were added to their module's host counterpart.
  EXPECT_EQ(testers.addedTesters.size(), 2u);
  // A connected driver gives a new tester object on every call, without a search.
  EXPECT_TRUE(safety->DetectTester(handler));
  EXPECT_TRUE(function->DetectTester(handler));
  EXPECT_EQ(handler.found.size(), 4u);
  EXPECT_EQ(handler.probes, 1);
}

TEST_F(TesterDetection, OneModuleWithoutTesterSearchesEveryOtherCall) {
  NoTester();
  const int expected[] = {1, 1, 2, 2};
  for (int probes : expected) {
    EXPECT_FALSE(safety->DetectTester(handler));
    EXPECT_EQ(handler.probes, probes);
  }
}

TEST_F(TesterDetection, DetectionOffProbesNothingAndLeavesNoDriver) {
  DetectionOff();
  EXPECT_FALSE(safety->DetectTester(handler));
  EXPECT_EQ(handler.probes, 0);
  EXPECT_EQ(VARD::GetGlobalDriver(), nullptr);
  EXPECT_TRUE(tester->Commands().empty());
}

TEST_F(TesterDetection, DeletingOneTesterLeavesTheOtherWithoutDriver) {
  ASSERT_TRUE(safety->DetectTester(handler));
  ASSERT_TRUE(function->DetectTester(handler));
  // The host deletes the function tester: the shared driver goes with it.
  delete handler.found[1];
  handler.found.erase(handler.found.begin() + 1);
  EXPECT_EQ(VARD::GetGlobalDriver(), nullptr);
  // The safety tester works on without touching the deleted driver (the
  // sanitizers watch), answering false or empty.
  VARD::CSTester& s = SafetyTester(0);
  const std::size_t commands = tester->Commands().size();
  EXPECT_EQ(s.Driver(), nullptr);
  EXPECT_EQ(s.GetPortName(), u"");
  EXPECT_FALSE(s.SetPCMode(true));
  EXPECT_FALSE(s.IsFunctionAvailable(u"PLR8 0101000"));
  AW::CValues values(0, 1);
  AW::CResults results(0, 1);
  EXPECT_FALSE(s.Measure(u"PLR8 0101000", &values, &results, nullptr));
  EXPECT_FALSE(s.Power(true));
  s.OnOpen(0);
  s.OnEnd();
  s.Complete(0);
  s.SetDeviceInfo(AW::CDeviceInfo());
  EXPECT_EQ(tester->Commands().size(), commands);
  // Its caption and version still show the last identified tester.
  EXPECT_EQ(s.GetCaption(), VARD::GlobalTesterInfo().TesterType + u" (SM)");
  // A later detection makes a new driver; the old tester stays without one,
  // the new testers use it.
  ASSERT_TRUE(safety->DetectTester(handler));
  EXPECT_EQ(s.Driver(), nullptr);
  EXPECT_EQ(SafetyTester(1).Driver(), VARD::GetGlobalDriver());
}

TEST_F(TesterDetection, FactoryTesterUsesWhateverDriverThereIs) {
  const VARD::CStrEMMap saved = VARD::TheAddIn().GetMeasureMap();
  VARD::TheAddIn().SetMeasureMap({{AnsiString("PLR8 0101000"), VARD::emRPE}});
  std::unique_ptr<VARD::CSTester> made(static_cast<VARD::CSTester*>(VARD::CreateSTester(4711)));
  std::unique_ptr<VARD::CFunctionTester> ft(
      static_cast<VARD::CFunctionTester*>(VARD::CreateFunctionTester(4712)));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Driver(), nullptr);
  EXPECT_FALSE(made->IsFunctionAvailable(u"PLR8 0101000"));
  EXPECT_FALSE(made->SetPCMode(true));
  AW::CResults results(0, 1);
  EXPECT_FALSE(ft->Measure(u"VARD FT-38", nullptr, &results, nullptr));
  // Before any connection the identity is empty, and asked for all the same.
  AW::CTesterInfo info;
  info.Firmware = u"kept";
  EXPECT_TRUE(made->GetTesterInfo(info));
  EXPECT_EQ(info.Manufacturer, u"");
  EXPECT_EQ(info.TesterType, u"");
  EXPECT_EQ(info.SerialNo, u"");
  EXPECT_EQ(info.Firmware, u"kept");
  ASSERT_TRUE(safety->DetectTester(handler));
  EXPECT_EQ(made->Driver(), VARD::GetGlobalDriver());
  EXPECT_TRUE(made->IsFunctionAvailable(u"PLR8 0101000"));
  made.reset();  // deletes the driver
  EXPECT_EQ(VARD::GetGlobalDriver(), nullptr);
  ft.reset();
  VARD::TheAddIn().SetMeasureMap(saved);
}

}  // namespace
