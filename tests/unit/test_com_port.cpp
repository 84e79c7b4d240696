// The COM port with time-outs against a tester on a pseudo-terminal.
#include <gtest/gtest.h>

#include <thread>

#include "AWU_ComPort.h"
#include "SerialTestSupport.h"

namespace {
using namespace serialtest;

// Members are built in the order below and destroyed in reverse, so the clock is in force before
// SetUp makes the tester, and the tester is gone before the guard and the clock.
class ComPort : public ::testing::Test {
 protected:
  void SetUp() override {
    LinkedHost();
    tester = MakeTester();
  }
  // Short time-outs: a silent character costs 200 ms.
  static void FastTimeouts(WIN::CCom& port) {
    // A read of one character waits 150 ms plus 1 x 50 ms, which gives the 200 ms; the multiplier
    // counts the bytes asked for.
    const WIN::CComTimeouts t(100, 50, 150, 100, 200);
    ASSERT_TRUE(port.SetTimeouts(&t));
  }
  // Destroys the log before reading its file, so that nothing is left unwritten. The port holds
  // the same stream as a raw pointer and must be gone by then, which is why the tests close the
  // port's block first.
  std::string LogText(std::unique_ptr<AWU::CFileLogStream>& log) {
    log.reset();
    return ReadFile(dir.File("port.log"));
  }
  // The port's waits and the tester's time on one virtual clock.
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  std::unique_ptr<EMU::CTester> tester;
  ScratchDir dir;
};

TEST_F(ComPort, MissingPortRaisesPortErrorWithTheOpenCode) {
  auto log = std::make_unique<AWU::CFileLogStream>(AWU::CFileLogStream::lkPlain,
                                                   UnicodeString::FromUtf8(dir.File("port.log")));
  {
    AWU::CComPort port(kMissingIndex, log.get());
    EXPECT_FALSE(port.IsOpen());
    char c;
    // Starts at 5 so that the 0 checked below proves Read to have cleared the count although it
    // raised.
    std::int32_t n = 5;
    try {
      port.Read(c, n);
      FAIL() << "no exception";
    } catch (const AWU::CPortException& e) {
      EXPECT_EQ(e.ErrorCode, 2);
      EXPECT_EQ(e.Message, u"PortError");
      const AWU::CPortException copy(e);
      EXPECT_EQ(copy.ErrorCode, 2);
    }
    EXPECT_EQ(n, 0);
    AnsiString result = "keep";
    EXPECT_THROW(port.ReadTill(result, "\n", true), AWU::CPortException);
    EXPECT_EQ(result, "keep");
  }
  const std::string text = LogText(log);
  EXPECT_NE(text.find("   Port: COM220 () - non existent\r\n"), std::string::npos) << text;
  // One entry comes from the direct Read, the second from the Read inside ReadTill. ReadTill adds
  // no line of its own for a port error, in contrast to a time-out, so its name stays out of the
  // log.
  EXPECT_NE(text.find("###### ComError: 2 AWU::CComPort::Read( char & oData ) ######"
                      "###### ComError: 2 AWU::CComPort::Read( char & oData ) ######"),
            std::string::npos);
  EXPECT_EQ(text.find("ReadTill"), std::string::npos);
}

TEST_F(ComPort, OpensWithTheFiveDefaultTimeouts) {
  AWU::CComPort port(kTesterIndex, nullptr);
  ASSERT_TRUE(port.IsReady());
  const WIN::CComTimeouts& t = port.GetTimeouts();
  EXPECT_EQ(t.ReadIntervalTimeout, 500u);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 1000u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 200u);
}

TEST_F(ComPort, ReadTillFindsATerminatorSplitAcrossTwoWrites) {
  AWU::CComPort port(kTesterIndex, nullptr);
  ASSERT_TRUE(port.IsReady());
  // With a multiplier of 0 each character may take 600 ms, so the pause of 60 ms before the second
  // half stays well inside the limit.
  const WIN::CComTimeouts t(300, 0, 600, 100, 200);
  port.SetTimeouts(&t);
  for (bool strip : {false, true}) {
    ASSERT_TRUE(tester->SendRaw("<reply>ok</re"));
    const TimedAction rest(clock, 60, [&] { tester->SendRaw("ply>tail"); });
    AnsiString result = "old";
    EXPECT_TRUE(port.ReadTill(result, "</reply>", strip));
    EXPECT_TRUE(rest.Done());
    EXPECT_EQ(result, strip ? "<reply>ok" : "<reply>ok</reply>");
    EXPECT_EQ(port.GetInQueueCount(), 4u);  // "tail" stays in the queue
    port.ClearInput();
  }
  AnsiString untouched = "same";
  ASSERT_TRUE(tester->SendRaw("x"));
  // An empty terminator succeeds at once: no character is taken and the result is not cleared.
  EXPECT_TRUE(port.ReadTill(untouched, "", true));
  EXPECT_EQ(untouched, "same");
  EXPECT_EQ(port.GetInQueueCount(), 1u);
}

TEST_F(ComPort, TimeoutInReadTillWritesBothLinesThenRaises) {
  auto log = std::make_unique<AWU::CFileLogStream>(AWU::CFileLogStream::lkPlain,
                                                   UnicodeString::FromUtf8(dir.File("port.log")));
  {
    AWU::CComPort port(kTesterIndex, log.get());
    FastTimeouts(port);
    ASSERT_TRUE(tester->SendRaw("0;VARD"));
    AnsiString result = "keep";
    try {
      port.ReadTill(result, "\n", true);
      FAIL() << "no time-out";
    } catch (const AWU::CTimeoutException& e) {
      EXPECT_EQ(e.Message, u"Setted kind of timeout: CommTimeout\rTimeout sublocation: reading Char");
    }
    EXPECT_EQ(result, "keep");
  }
  const std::string text = LogText(log);
  // The characters read are echoed as they come, so the first message follows them on the same
  // line. The second one repeats what was read and shows the line feed as x0A.
  const std::string tail =
      "0;VARD###### Timeout: CommTimeout -- Timeout: reading CHAR ######\r\n"
      "###### Timeout: Com-Func = ReadTill ( to read till: 'x0A', read: '0;VARD') ######\r\n";
  // Keeps the unsigned subtraction below from wrapping when the log is too short.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(ComPort, ReadAllAfterSilenceAndAfterAPartialReply) {
  AWU::CComPort port(kTesterIndex, nullptr);
  FastTimeouts(port);
  AnsiString text = "X";
  EXPECT_THROW(port.ReadAll(text), AWU::CTimeoutException);
  EXPECT_EQ(text, "X");
  ASSERT_TRUE(tester->SendRaw("abc"));
  // Silence after at least one character counts as the end of the reply, where silence from the
  // start raises. The text is appended to, giving Xabc, whereas ReadTill replaces its result.
  EXPECT_TRUE(port.ReadAll(text));
  EXPECT_EQ(text, "Xabc");
}

TEST_F(ComPort, CutLineFailsReadsAndWritesAndTheLogTellsWhatWentOut) {
  auto log = std::make_unique<AWU::CFileLogStream>(AWU::CFileLogStream::lkPlain,
                                                   UnicodeString::FromUtf8(dir.File("port.log")));
  std::int32_t readCode = 0;
  {
    AWU::CComPort port(kTesterIndex, log.get());
    FastTimeouts(port);
    EMU::CFault cut;
    cut.kind = EMU::EFault::CutLine;
    tester->InjectFault(cut);
    tester->Start();
    EXPECT_TRUE(port.Write("IDN:GET:TYPE\n"));
    AnsiString line;
    try {
      port.ReadTill(line, "\n", true);
      FAIL() << "no port error";
    } catch (const AWU::CPortException& e) {
      readCode = e.ErrorCode;
    }
    EXPECT_NE(readCode, 0);
    // On the cut line Write reports false where ReadTill raised. Its text does not reach the log,
    // but its ComError line does.
    EXPECT_FALSE(port.Write("IDN:GET:SERIALNO\n"));
  }
  const std::string text = LogText(log);
  EXPECT_NE(text.find("PC->TD: IDN:GET:TYPEx0A"), std::string::npos) << text;
  EXPECT_EQ(text.find("SERIALNO"), std::string::npos) << text;
  EXPECT_NE(text.find("###### ComError: " + std::to_string(readCode) +
                      " AWU::CComPort::Read( char & oData ) ######"),
            std::string::npos);
  EXPECT_NE(text.find(" AWU::CComPort::Write( AnsiString iData ) ######\r\n"), std::string::npos);
}

}  // namespace
