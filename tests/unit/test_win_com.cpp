// The raw serial port on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "EmuPty.h"
#include "Clock.h"
#include "SerialDevice.h"
#include "SerialTestSupport.h"
#include "WIN_Com.h"

namespace {
using namespace serialtest;
namespace PS = Platform::Serial;

// A bare pseudo-terminal registered as the tester's COM name.
class RawPort : public ::testing::Test {
 protected:
  void SetUp() override { PS::SetComOverride(kTesterCom, pty.Path(), "Serial7"); }
  void TearDown() override { PS::RemoveComOverride(kTesterCom); }
  // The first n bytes the master receives (fewer only past a hang guard of
  // a minute).
  std::string ReceiveAtMaster(std::size_t n) {
    std::string got;
    const auto guard = std::chrono::steady_clock::now() + kHangGuard;
    while (got.size() < n && std::chrono::steady_clock::now() < guard) pty.Receive(got, 20);
    return got;
  }
  // How many bytes the port's input queue holds once it holds at least n
  // (the terminal hands what the master sent on to the port's side on a
  // thread of the kernel's own).
  static std::uint32_t AwaitInQueue(WIN::CCom& port, std::uint32_t n) {
    const auto guard = std::chrono::steady_clock::now() + kHangGuard;
    while (port.GetInQueueCount() < n && std::chrono::steady_clock::now() < guard) Pause(5);
    return port.GetInQueueCount();
  }
  static constexpr std::chrono::minutes kHangGuard{1};
  EMU::CPty pty;
};

TEST(WinCom, MissingComNameLeavesThePortClosed) {
  WIN::CCom port(kMissingIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.IsReady());
  EXPECT_FALSE(port.Exists());
  EXPECT_EQ(port.GetLastErrorCode(), 2u);
  char buf[4];
  std::uint32_t n = 4;
  EXPECT_FALSE(port.Read(buf, n));
  EXPECT_EQ(n, 0u);
  n = 4;
  EXPECT_FALSE(port.Write("abcd", n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(port.GetLastErrorCode(), 2u);  // a closed port records nothing new
  port.ClearInput();                        // returns at once
  EXPECT_STREQ(port.GetPortName(), "COM220");
}

TEST(WinCom, BaudTablesFallBackTo9600) {
  EXPECT_EQ(WIN::GetEBaud(9600), WIN::br9600);
  EXPECT_EQ(WIN::GetEBaud(12345), WIN::br9600);
  EXPECT_EQ(WIN::GetEBaud(256000), WIN::br256000);
  EXPECT_EQ(WIN::GetBaudRate(WIN::br28800), 28800u);
  EXPECT_EQ(WIN::GetBaudRate(static_cast<WIN::EBaud>(16)), 9600u);
  EXPECT_EQ(WIN::GetParityCode(WIN::parEven), WIN::EVENPARITY);
  EXPECT_EQ(WIN::GetParityCode(WIN::parOdd), WIN::ODDPARITY);
  EXPECT_EQ(WIN::GetComName(255), std::string("COM256"));
  EXPECT_EQ(WIN::GetComName(256), nullptr);
}

TEST_F(RawPort, EveryByteValueMakesTheRoundTripUnchanged) {
  WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(port.IsReady());
  EXPECT_TRUE(port.Exists());
  const WIN::CComTimeouts t(0, 0, 1000, 0, 1000);
  ASSERT_TRUE(port.SetTimeouts(&t));
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);

  ASSERT_TRUE(port.WriteString(AnsiString(all)));
  EXPECT_EQ(ReceiveAtMaster(all.size()), all);

  ASSERT_TRUE(pty.Send(all));
  std::string back(256, '\0');
  std::uint32_t n = 256;
  ASSERT_TRUE(port.Read(back.data(), n));
  EXPECT_EQ(n, 256u);
  EXPECT_FALSE(port.IsIncomplete());
  EXPECT_EQ(back, all);
}

// The read's total time-out (20 ms for the byte and 80 more) on the platform
// clock: a virtual one, so that a busy machine cannot stretch it.
TEST_F(RawPort, OneByteReadThatTimesOutSucceedsIncomplete) {
  WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  const WIN::CComTimeouts t(0, 20, 80, 0, 0);
  ASSERT_TRUE(port.SetTimeouts(&t));
  Platform::VirtualClock clock;
  Platform::ClockGuard guard(clock);
  char c = 0;
  std::uint32_t n = 1;
  EXPECT_TRUE(port.Read(&c, n)) << port.GetLastErrorCode();
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(port.IsIncomplete());
  EXPECT_TRUE(port.IsReady());
  EXPECT_GE(clock.TickCount(), 100u);
  EXPECT_LT(clock.TickCount(), 150u);
}

TEST_F(RawPort, TimeOutsRunOnThePlatformClock) {
  WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  const WIN::CComTimeouts t(0, 100, 5000, 0, 0);
  ASSERT_TRUE(port.SetTimeouts(&t));
  Platform::VirtualClock clock(0xFFFFF000u);  // the tick count wraps during the wait
  Platform::ClockGuard guard(clock);
  char c = 0;
  std::uint32_t n = 1;
  EXPECT_TRUE(port.Read(&c, n));
  EXPECT_TRUE(port.IsIncomplete());
  EXPECT_GE(clock.TickCount() - 0xFFFFF000u, 5100u);
  EXPECT_LT(clock.TickCount() - 0xFFFFF000u, 5200u);
}

TEST_F(RawPort, OpenTakesTheDriverTimeoutsAndNullTimeoutsChangeNothing) {
  WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(port.GetTimeouts().ReadTotalTimeoutConstant, 0u);
  EXPECT_FALSE(port.SetTimeouts(nullptr));
  EXPECT_EQ(port.GetSettings().baud, WIN::br9600);
  EXPECT_EQ(port.GetDcb().BaudRate, 9600u);
}

TEST_F(RawPort, LineSettingsReachTheTerminal) {
  struct Case {
    WIN::CComSettings settings;
    std::uint32_t baud;
    std::uint8_t byteSize, parity, stopBits;
  } cases[] = {
      {{WIN::br9600, WIN::bits8, WIN::parOdd, WIN::stop1}, 9600, 8, WIN::ODDPARITY, 0},
      {{WIN::br28800, WIN::bits7, WIN::parEven, WIN::stop2}, 28800, 7, WIN::EVENPARITY, 2},
      {{WIN::br115200, WIN::bits8, WIN::parMark, WIN::stop1}, 115200, 8, WIN::MARKPARITY, 0},
      {{WIN::br256000, WIN::bits5, WIN::parNone, WIN::stop1}, 256000, 5, WIN::NOPARITY, 0},
  };
  for (const Case& c : cases) {
    {
      WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
      ASSERT_TRUE(port.SetSettings(c.settings));
      EXPECT_EQ(port.GetDcb().Parity, c.parity);
      EXPECT_EQ(port.GetDcb().Flags & PS::kDcbParityFlag, 0u);
    }
    // What the terminal holds, read back through a fresh handle.
    const int fd = PS::OpenComDevice(kTesterCom);
    ASSERT_GE(fd, 0);
    PS::Dcb dcb;
    ASSERT_TRUE(PS::GetCommState(fd, dcb));
    PS::CloseDevice(fd);
    EXPECT_EQ(dcb.BaudRate, c.baud);
    EXPECT_EQ(dcb.ByteSize, c.byteSize);
    EXPECT_EQ(dcb.Parity, c.parity);
    EXPECT_EQ(dcb.StopBits, c.stopBits);
  }
}

TEST_F(RawPort, SecondOpenIsRefusedAsAccessDenied) {
  WIN::CCom first(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(first.IsOpen());
  WIN::CCom second(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(second.Exists());
  EXPECT_EQ(second.GetLastErrorCode(), 5u);
}

TEST_F(RawPort, InputQueueCountAndClearInput) {
  WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(pty.Send("hello"));
  EXPECT_EQ(AwaitInQueue(port, 5), 5u);
  char c;
  std::uint32_t n = 1;
  const WIN::CComTimeouts t(0, 0, 100, 0, 0);
  port.SetTimeouts(&t);
  ASSERT_TRUE(port.Read(&c, n));
  EXPECT_EQ(c, 'h');
  EXPECT_EQ(port.GetInQueueCount(), 4u);
  port.ClearInput();
  EXPECT_EQ(port.GetInQueueCount(), 0u);
  EXPECT_TRUE(port.IsCTS());  // a pseudo-terminal's peer is always ready
}

// A peer that keeps sending (noise without end) cannot hold the clearing of
// the input, and thus the next command, back for good.
TEST_F(RawPort, ClearInputEndsWhileBytesKeepComing) {
  WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  const WIN::CComTimeouts t(0, 0, 100, 0, 0);
  port.SetTimeouts(&t);
  std::atomic<bool> stop{false};
  std::thread noise([&] {
    const std::string block(4096, '#');
    while (!stop) {
      pty.Offer(block.data(), block.size());
      std::this_thread::yield();
    }
  });
  Pause(30);
  auto cleared = std::async(std::launch::async, [&] { port.ClearInput(); });
  const bool ended = cleared.wait_for(kHangGuard) == std::future_status::ready;
  stop = true;
  noise.join();
  cleared.wait();
  EXPECT_TRUE(ended);
}

TEST_F(RawPort, CutLineFailsTheRead) {
  WIN::CCom port(kTesterIndex, WIN::CCom::FILE_ATTRIBUTE_NORMAL);
  const WIN::CComTimeouts t(0, 0, 500, 0, 0);
  port.SetTimeouts(&t);
  pty.Close();
  char c;
  std::uint32_t n = 1;
  EXPECT_FALSE(port.Read(&c, n));
  EXPECT_EQ(n, 0u);
  EXPECT_NE(port.GetLastErrorCode(), 0u);
  EXPECT_FALSE(port.IsReady());
}

}  // namespace
