// The measurement driver against the tester emulator on a pseudo-terminal:
// the add-in linked to a test host in this process, the tester registered as
// the one port the settings name, a driver that is not yet connected, and
// helpers to count the tester's commands and inject its faults.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AddInFixture.h"
#include "Clock.h"
#include "BTL_Paths.h"
#include "SerialTestSupport.h"
#include "TesterHost.h"
#include "UiDriver.h"
#include "VARD_Driver.h"
#include "VARD_Globals.h"

namespace drivertest {

// Reports nothing back; the driver only hands it to the search.
struct NullHandler : AW::ADetectionHandler {
  std::vector<std::string> probed;
  void OnProbePort(const UnicodeString& port, const UnicodeString&) override {
    probed.push_back(port.ToUtf8());
  }
  void OnTesterFound(AW::ATester*) override {}
  std::int32_t Signal() override { return 0; }
};

class DriverFixture : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    WriteSettings(std::string());
    tester = serialtest::MakeTester("Serial0");
    tester->Start();
    AW::CTesterInfo none;
    VARD::GlobalTesterInfo() = none;
    std::error_code ec;
    std::filesystem::remove(LanguageFile(), ec);
  }
  void TearDown() override {
    driver.reset();
    tester.reset();
    AddInFixture::TearDown();
  }
  // The add-in's settings: the tester's port only, no protocol log; the
  // lines of "SPECIFIC" as given.
  void WriteSettings(const std::string& specific) {
    host.Installation().WriteFile(
        "User/Ini/VARDOLIN_R8.ini",
        "[COMMUNICATION]\nUsed port=" + std::to_string(serialtest::kTesterIndex) +
            "\nLogging active=0\n[SPECIFIC]\n" + specific);
  }
  VARD::CDriver& Driver() {
    if (!driver) driver = std::make_unique<VARD::CDriver>();
    return *driver;
  }
  bool Connect() {
    NullHandler handler;
    return Driver().ConnectDevice(handler);
  }
  // Connected and in remote mode.
  void Ready() {
    // A loaded machine can delay the emulator's identity reply past the
    // search's short probe time-outs; one more search tells a slow reply from a
    // tester that is not there.
    ASSERT_TRUE(Connect() || Connect());
    ASSERT_TRUE(Driver().SetPCMode(true));
  }
  // Connected, in remote mode, with an RPE instance prepared.
  void PrepareRpe(VARD::CMeasureParameter& defs, AnsiString& id) {
    Ready();
    ASSERT_TRUE(Driver().PrepareMeasure(VARD::emRPE, defs, id));
  }
  // The tester's power socket on or off at once.
  void SetSocket(bool on) {
    tester->WithState([on](EMU::CTester& t) {
      t.measuring.socketOn = on;
      return 0;
    });
  }
  static std::string LanguageFile() {
    return (BTL::GetTempFolder() + VARD::CDriver::kLanguageFile).ToUtf8();
  }
  // The next command with this text gets the fault.
  void Fault(EMU::EFault kind, const std::string& command, int code = 200,
             const std::string& text = std::string()) {
    EMU::CFault f;
    f.kind = kind;
    f.command = command;
    f.code = code;
    if (!text.empty()) f.text = text;
    tester->InjectFault(f);
  }
  long Count(const std::string& command) const { return serialtest::CountCommand(*tester, command); }
  long CountPrefix(const std::string& prefix) const {
    const auto all = tester->Commands();
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  // The commands from the n-th on (0-based).
  std::vector<std::string> CommandsFrom(std::size_t n) const {
    const auto all = tester->Commands();
    return n >= all.size() ? std::vector<std::string>() : std::vector<std::string>(all.begin() + n, all.end());
  }

  // The driver's waits and the tester's time on one virtual clock (the
  // tester is its peer): what a case sees does not depend on the machine.
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  Platform::ScriptedUi ui;
  Platform::UiGuard uiGuard{ui};
  TH::TesterHost testers{host};  // the host's value and result lists
  std::unique_ptr<EMU::CTester> tester;
  std::unique_ptr<VARD::CDriver> driver;
};

}  // namespace drivertest
