// Tester detection on the shared driver and the two tester objects, against
// the tester emulator: one search for both modules, the search toggle, the
// driver's life, and what the tester objects answer with and without it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "TesterHost.h"
#include "VardHostRun.h"
#include "VARD_DeviceHelpers.h"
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

// The user who cancels while the driver searches (it shows no dialog) does
// so through the host, which calls the module's UserCancel at the add-in's
// next message pump once the tester has taken the given command.
struct CancellingHost : Platform::ScriptedUi {
  std::function<bool()> when;
  std::function<void()> cancel;
  bool cancelled = false;
  void ProcessMessages() override {
    ScriptedUi::ProcessMessages();
    if (!cancelled && when && when()) {
      cancelled = true;
      cancel();
    }
  }
};

// The host's cancel at every read of the search, a reply that comes late or
// at once, is taken there: no further command goes out, the search ends as
// cancelled (no tester, no box) within a second of the command.
TEST_F(TesterDetection, TheHostsCancelEndsTheSearchAtItsNextRead) {
  tester.reset();
  const char* const identity[] = {"<XMLABORT />",         "IDN:GET:TYPE",       "IDN:HAS:REMOTE_CONTROL",
                                  "REMOTE:VERSION",       "IDN:GET:MANUFACTURER", "IDN:GET:SERIALNO",
                                  "IDN:GET:FIRMWARE",     "IDN:GET:CALIB_DATETIME", "IDN:GET:RECALIB_DATETIME"};
  for (const char* command : identity) {
    for (const bool late : {true, false}) {
      SCOPED_TRACE(std::string(command) + (late ? ", its reply late" : ", its reply at once"));
      Platform::VirtualClock clock;
      Platform::ClockGuard guard{clock};
      auto peer = serialtest::MakeTester("Serial0");
      serialtest::KeepTimeBy(*peer, clock);
      if (late) serialtest::InjectFault(*peer, std::string("delay:1500@") + command);
      peer->Start();
      CancellingHost user;
      user.when = [&] { return serialtest::CountCommand(*peer, command) > 0; };
      user.cancel = [&] { safety->UserCancel(); };
      const Platform::UiGuard ui{user};
      EXPECT_FALSE(safety->DetectTester(handler));
      const std::uint32_t ended = clock.TickCount();
      EXPECT_TRUE(user.cancelled);
      EXPECT_TRUE(handler.found.empty());
      EXPECT_EQ(VARD::GetGlobalDriver(), nullptr);
      EXPECT_EQ(user.CountCalls(Platform::UiCall::MessageDlg), 0);
      const std::vector<EMU::CLogEntry> log = peer->Log();
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back().command, command);
      EXPECT_LT(ended - log.back().seconds * 1000, 1000);
      // (the toggle that a failed search flips is flipped back for the next)
      if (!VARD::SearchToggle().IsSet()) VARD::SearchToggle().Invert();
    }
  }
  // Probing every port: a cancel while the next port is reported is taken
  // before anything goes to it.
  host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini", "[COMMUNICATION]\nUsed port=-1\nLogging active=0\n");
  Platform::VirtualClock clock;
  Platform::ClockGuard guard{clock};
  auto other = serialtest::MakeTester("Serial0");
  serialtest::KeepTimeBy(*other, clock);
  other->identity.type = "OTHER";
  other->Start();
  auto next = std::make_unique<EMU::CTester>();
  next->RegisterAs("COM232", "Serial0");
  serialtest::KeepTimeBy(*next, clock);
  next->Start();
  drivertest::NullHandler probing;
  CancellingHost user;
  user.when = [&] { return !probing.probed.empty() && probing.probed.back() == "COM 232"; };
  user.cancel = [&] { safety->UserCancel(); };
  const Platform::UiGuard ui{user};
  EXPECT_FALSE(safety->DetectTester(probing));
  EXPECT_TRUE(user.cancelled);
  EXPECT_EQ(serialtest::CountCommand(*other, "IDN:GET:TYPE"), 1);
  EXPECT_TRUE(next->Commands().empty());
}

// A tester found whose language file or list of measurements cannot be read
// (asked twice, or refused) gives no tester object, and the one box the user
// reads says it was found and names the command whose reply was missed.
TEST_F(TesterDetection, ATesterFoundButNotUsableIsToldWithTheReplyMissed) {
  const struct {
    const char* fault;
    const char* command;
    int text;
    UnicodeString how;
  } cases[] = {
      {"silence:2", "DATABASE:GET:TRANSLATIONFILE", 445, VARD::GetIDSText(435)},
      {"silence:2", "REMOTE:ENVIRONMENT:LIST:DEFINITIONS", 446, VARD::GetIDSText(435)},
      {"error:202", "REMOTE:ENVIRONMENT:LIST:DEFINITIONS", 446, VARD::GetDeviceErrorText(202)},
  };
  tester.reset();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + "@" + c.command);
    std::filesystem::remove(LanguageFile());
    Platform::VirtualClock clock;
    Platform::ClockGuard guard{clock};
    auto peer = serialtest::MakeTester("Serial0");
    serialtest::KeepTimeBy(*peer, clock);
    serialtest::InjectFault(*peer, std::string(c.fault) + "@" + c.command);
    peer->Start();
    Platform::ScriptedUi user;
    const Platform::UiGuard ui{user};
    EXPECT_FALSE(safety->DetectTester(handler));
    EXPECT_TRUE(handler.found.empty());
    std::vector<UnicodeString> boxes;
    for (const Platform::UiCall& call : user.calls)
      if (call.kind == Platform::UiCall::MessageDlg) boxes.push_back(call.text);
    EXPECT_EQ(boxes, std::vector<UnicodeString>{VARD::GetIDSText(c.text) + u"\n" + UnicodeString(AnsiString(c.command)) +
                                                u": " + c.how});
    if (!VARD::SearchToggle().IsSet()) VARD::SearchToggle().Invert();
  }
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

// vard-host detect ends with what the add-in told: a tester found whose
// list of measurements could not be read is not "no tester found".
class DetectCommandWords : public hostrun::VardHostRun {};

TEST_F(DetectCommandWords, TheReasonIsTheWarningTheDetectionShowed) {
  const hostrun::Outcome r = HostBesideTester({"--fault", "error:202@REMOTE:ENVIRONMENT:LIST:DEFINITIONS"},
                                              {"--set", "Used port=200", "detect"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.LastError(),
            "vard-host: Das Prüfgerät wurde gefunden, aber seine Liste der Messungen konnte nicht gelesen werden. "
            "REMOTE:ENVIRONMENT:LIST:DEFINITIONS: Ein Parameter liegt außerhalb des erlaubten Bereichs.")
      << r.err;
}

// The maker's reply sent twice, its copy after the next command went out and
// the serial number's own reply a little later: the tester found shows its
// own serial number, never the maker's.
TEST_F(DetectCommandWords, NoIdentityFieldTakesTheCopyOfAnother) {
  const hostrun::Outcome r =
      HostBesideTester({"--fault", "twice@IDN:GET:MANUFACTURER", "--fault", "delay:300@IDN:GET:SERIALNO"},
                       {"--set", "Used port=200", "detect"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Seriennummer: " + EMU::CIdentity().serialNo + " "), std::string::npos) << r.out;
}

}  // namespace
