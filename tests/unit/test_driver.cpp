// The driver base: tester search over the serial ports and its signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "AWU_Driver.h"
#include "Sound.h"

namespace {

struct Settings : AWU::ADetectionSettings {
  bool active = true;
  std::vector<int> ports;
  int saved = 0;
  bool IsDetectionActive() override { return active; }
  std::vector<int> PortsToProbe() override { return ports; }
  void SaveSettings() override { ++saved; }
};

// Each probe is logged as "port|model", so one string comparison checks both texts and their
// order. The port text counts from one: index 0 appears as "COM 1".
struct Handler : AW::ADetectionHandler {
  std::vector<std::string> probed;
  void OnProbePort(const UnicodeString& port, const UnicodeString& model) override {
    probed.push_back(port.ToUtf8() + "|" + model.ToUtf8());
  }
  // Detect tells its outcome through its return value alone here, so a call to this fails the
  // running test.
  void OnTesterFound(AW::ATester*) override { ADD_FAILURE() << "the base reports no tester"; }
  std::int32_t Signal() override { return 0; }
};

// Answers on the ports of `answering`.
struct Driver : AWU::ADriver {
  std::vector<int> answering;
  std::vector<int> asked;
  bool ProbePort(int port) override {
    // Logged before the answer is worked out, so the port that ends the search is in the list too.
    // With ports 0, 2, 5 and answers on 2 and 5, asked ends as 0, 2.
    asked.push_back(port);
    return std::find(answering.begin(), answering.end(), port) != answering.end();
  }
};

const std::vector<unsigned> kRising{440, 660, 880}, kFalling{880, 660, 440},
    kNone{660, 440, 660, 440};

// The first list is taken by value, so appending leaves the shared constants unchanged.
std::vector<unsigned> Join(std::vector<unsigned> a, const std::vector<unsigned>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DriverBase, Detect) {
  struct Case {
    const char* name;
    bool active;
    std::vector<int> ports, answering;
    bool found;
    std::vector<std::string> probed;
    std::vector<int> asked;
    std::vector<unsigned> tones;
  } cases[] = {
      {"detection off", false, {0, 1}, {0}, false, {}, {}, {}},
      {"no ports", true, {}, {}, false, {}, {}, Join(kRising, kNone)},
      {"first answer wins", true, {0, 2, 5}, {2, 5}, true,
       {"COM 1|R8", "COM 3|R8"}, {0, 2}, Join(kRising, kFalling)},
      {"none answers", true, {3}, {}, false, {"COM 4|R8"}, {3}, Join(kRising, kNone)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Platform::RecordingSoundSink sink;
    // Declared after the sink, so it is destroyed first and the sink outlives it.
    Platform::SoundGuard guard(sink);
    Settings settings;
    settings.active = c.active;
    settings.ports = c.ports;
    Driver driver;
    driver.answering = c.answering;
    Handler handler;
    EXPECT_EQ(driver.Detect(u"R8", handler, settings), c.found);
    EXPECT_EQ(handler.probed, c.probed);
    EXPECT_EQ(driver.asked, c.asked);
    EXPECT_EQ(sink.Frequencies(), c.tones);
    // An active search saves once whatever its outcome, even with no ports to probe; a
    // switched-off one saves nothing.
    EXPECT_EQ(settings.saved, c.active ? 1 : 0);
    for (const auto& p : sink.played) EXPECT_EQ(p.durationMs, 100u);
  }
}

// Without an override no port answers, so the search goes on to the last one. The empty model
// leaves nothing after the bar.
TEST(DriverBase, BaseFindsNothingButProbesEveryPort) {
  Platform::RecordingSoundSink sink;
  Platform::SoundGuard guard(sink);
  AWU::ADriver driver;
  Settings settings;
  settings.ports = {0, 1};
  Handler handler;
  EXPECT_FALSE(driver.Detect(u"", handler, settings));
  EXPECT_EQ(handler.probed, (std::vector<std::string>{"COM 1|", "COM 2|"}));
}

TEST(DriverBase, SignalsNeverRaise) {
  struct Broken : Platform::ISoundSink {
    int calls = 0;
    void Tone(unsigned, unsigned) override {
      ++calls;
      throw std::runtime_error("no sound device");
    }
  } broken;
  Platform::SoundGuard guard(broken);
  AWU::ADriver driver;
  EXPECT_NO_THROW(driver.PlaySignal(AWU::ADriver::sigNoTester));
  EXPECT_EQ(broken.calls, 1);  // the signal ends at the failing tone
  Platform::RecordingSoundSink sink;
  // Replaces the throwing sink for the rest of the test: a tone sent there would be swallowed
  // unseen, while this one records it.
  Platform::SoundGuard recording(sink);
  // Numbers without a signal, above and below the range, play no tone.
  driver.PlaySignal(3);
  driver.PlaySignal(-1);
  EXPECT_TRUE(sink.played.empty());
}

}  // namespace
