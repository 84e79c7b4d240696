// Shared pieces of the serial tests: an emulated tester on a pseudo-terminal
// registered under a COM name, and a scratch folder.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Clock.h"
#include "EmuTester.h"
#include "SerialDevice.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "_AW_LinkSupport.h"

extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace serialtest {

// High indexes stay clear of the machine's own serial ports.
inline constexpr int kTesterIndex = 230;  // "COM231"
inline constexpr const char* kTesterCom = "COM231";
inline constexpr int kMissingIndex = 219;  // "COM220": never registered

// The add-in linked to a test host in this process, once (the add-in hands
// its classes over only once): the log header asks the host for its title and
// version.
inline TH::TestHost& LinkedHost() {
  static TH::TestHost* host = [] {
    auto* h = new TH::TestHost();
    h->UseInProcess(&PLOVA, &PLOVA_RO);
    Platform::ScriptedUi ui;
    ui.defaultAnswer = Platform::IDNO;  // a handshake before this one: the registry is gone
    Platform::UiGuard guard(ui);
    h->CallPlova();
    return h;
  }();
  // Another test may have linked its own host since; this one lives on.
  AW::SetLinkRecord(&host->Record());
  return *host;
}

class ScratchDir {
 public:
  ScratchDir() {
    static int n = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vard_serial_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A tester registered as COM231 of the given type.
inline std::unique_ptr<EMU::CTester> MakeTester(const std::string& type = "BthModem0") {
  auto t = std::make_unique<EMU::CTester>();
  t->RegisterAs(kTesterCom, type);
  return t;
}

// The tester keeps its time by the virtual clock (its log's time stamps and
// the pauses of its faults: delay, slow, split) as the clock's peer: the
// clock moves only once the tester has answered what it was sent. Set before
// the tester serves (a tester started while a virtual clock is installed
// keeps its time by that one).
inline void KeepTimeBy(EMU::CTester& tester, Platform::VirtualClock& clock) { tester.KeepTimeBy(clock); }

// Does something once, when the virtual clock reaches a moment (ms from now),
// on the thread that moves the clock: as the clock's peer it stops the clock
// at that moment, so what the action does is there from then on, as bytes
// of a peer that keeps its time by the clock would be.
class TimedAction : public Platform::IVirtualPeer {
 public:
  TimedAction(Platform::VirtualClock& clock, std::uint32_t ms, std::function<void()> action)
      : clock_(&clock), due_(clock.TickCount() + ms), action_(std::move(action)) {
    clock_->Attach(this);
  }
  ~TimedAction() override {
    if (clock_) clock_->Detach(this);
  }
  TimedAction(const TimedAction&) = delete;
  TimedAction& operator=(const TimedAction&) = delete;
  std::uint32_t Settle() override {
    if (done_) return UINT32_MAX;
    const std::uint32_t left = due_ - clock_->TickCount();
    if (left != 0 && left < 0x80000000u) return left;
    done_ = true;
    action_();
    return UINT32_MAX;
  }
  void ClockGone() override { clock_ = nullptr; }
  bool Done() const { return done_; }

 private:
  Platform::VirtualClock* clock_;
  std::uint32_t due_;
  std::function<void()> action_;
  bool done_ = false;
};

// Gives the tester the fault an emulator fault text describes ("silence:2",
// "error:5@COMMAND"); a text the emulator does not read fails the test.
inline void InjectFault(EMU::CTester& tester, const std::string& text) {
  EMU::CFault f;
  ASSERT_TRUE(EMU::ParseFault(text, f)) << text;
  tester.InjectFault(f);
}

// How often the tester has received the command so far.
inline long CountCommand(const EMU::CTester& tester, const std::string& command) {
  const auto all = tester.Commands();
  return std::count(all.begin(), all.end(), command);
}

// How often the tester has received the command, once it has received it
// `expected` times or `ms` have passed: the tester takes a command on its own
// thread, and the add-in may stop reading before the tester has taken the
// last command sent to it.
// On a virtual clock the tester has taken everything once it has settled.
inline long AwaitCount(EMU::CTester& tester, const std::string& command, long expected, int ms = 3000) {
  if (tester.OnVirtualClock()) return CountCommand(tester, command);
  for (int waited = 0; CountCommand(tester, command) < expected && waited < ms; waited += 10) Pause(10);
  return CountCommand(tester, command);
}

}  // namespace serialtest
