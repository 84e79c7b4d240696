// The wire of the remote protocol against the tester emulator on a
// pseudo-terminal: retries, time-outs, the dump and a dead port. Waits run on
// a virtual clock where the tester stays silent; the bytes cross the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Clock.h"
#include "SerialTestSupport.h"
#include "VARD_Wire.h"

namespace {
using namespace serialtest;

// A reply line is taken when its status (before ";") is not empty.
bool StatusOk(AnsiString& reply) {
  const int at = reply.Pos(';');
  const bool ok = !reply.IsEmpty() && at != 1;
  if (at > 0) reply = reply.SubString(at + 1, reply.Length() - at);
  return ok;
}

// A reply line with a status of digits, as the tester gives one.
bool DigitsStatus(AnsiString& reply) {
  const std::string_view r = reply.view();
  const std::size_t at = r.find(';');
  if (at == 0 || at == std::string_view::npos || r.substr(0, at).find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  reply = AnsiString(std::string(r.substr(at + 1)));
  return true;
}

class Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    tester = MakeTester("Serial0");
    tester->Start();
    wire.Open(kTesterIndex, WIN::br115200);
    ASSERT_TRUE(wire.Port() && wire.Port()->IsReady());
  }
  void TearDown() override { tester.reset(); }
  void Fault(const std::string& text) { serialtest::InjectFault(*tester, text); }
  long Count(const std::string& command) const { return serialtest::CountCommand(*tester, command); }
  // The wire's waits and the tester's time on one virtual clock.
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  std::unique_ptr<EMU::CTester> tester;
  VARD::CWire wire{nullptr};
};

// The cases where the tester stays silent.
class SilentWire : public Wire {};

// The question whose answer brings a line back in step and confirms a reply.
constexpr const char* kQuestion = "IDN:GET:TYPE";

TEST_F(SilentWire, SendAndCheckRaisesTheSecondTimeout) {
  Fault("silence:2@IDN:GET:TYPE");
  AnsiString value = "kept";
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_THROW(wire.SendAndCheck("IDN:GET:TYPE", value, 2, StatusOk), AWU::CTimeoutException);
  const std::uint32_t waited = clock.TickCount() - t0;
  // Two silent readings (five time-outs each, the pause between them), one
  // pause and the quiet line before the second attempt; a third attempt
  // would pass 10900.
  const std::uint32_t reading = 5 * 600u + 4 * 50u;
  EXPECT_GE(waited, reading + 50u + 600u + reading);
  EXPECT_LT(waited, 10000u);
  EXPECT_EQ(Count("IDN:GET:TYPE"), 2);
  EXPECT_EQ(value, "kept");
}

TEST_F(Wire, TwoEmptyLinesGiveFalseThenTheValue) {
  Fault("reply:@IDN:GET:TYPE");
  Fault("reply:@IDN:GET:TYPE");
  AnsiString value;
  EXPECT_FALSE(wire.SendAndCheck("IDN:GET:TYPE", value, 2, StatusOk));
  EXPECT_EQ(Count("IDN:GET:TYPE"), 2);
  EXPECT_TRUE(wire.SendAndCheck("IDN:GET:TYPE", value, 2, StatusOk));
  EXPECT_EQ(value, "VARDOLIN R8");
}

// One command, one answer: an answer that comes after its command's time-out,
// or the rest of one that could not be read, is dropped before the next
// command goes out, never read as that command's answer.
class LateWire : public SilentWire {
 protected:
  void SetUp() override {
    tester = MakeTester("Serial0");
    KeepTimeBy(*tester, clock);
    tester->Start();
    wire.Open(kTesterIndex, WIN::br115200);
    ASSERT_TRUE(wire.Port() && wire.Port()->IsReady());
  }
};

TEST_F(LateWire, ALateAnswerIsNoAnswerOfTheNextCommand) {
  const struct {
    const char* fault;   // on IDN:GET:FIRMWARE
    bool line;           // IDN:GET:FIRMWARE read as a line, else as an XML reply
    bool beyondDrain;    // what the drain alone cannot tell from the next answer
  } cases[] = {
      {"delay:3500", true, false},    // past the line's attempts
      {"delay:1000", false, false},   // between the attempts at an XML reply
      {"garble-once", true, false},   // the noise, whole
      {"split:1000", true, false},    // its second half after the time-out
      {"unended", true, false},       // no end, then silence
      {"stream", true, true},         // noise until the next command
      {"delay:4000", true, true},     // after the drain fell quiet
      {"delay:4000", false, true},    // after an XML reply's attempts and the drain
      {"delay:4000:2", true, true},   // a tester late in order: the question's answer too
  };
  for (const bool withQuestion : {false, true}) {
    for (const auto& c : cases) {
      if (c.beyondDrain && !withQuestion) continue;
      SCOPED_TRACE(std::string(c.fault) + (c.line ? " line" : " xml") + (withQuestion ? ", resync" : ", drain"));
      // A fresh line in step: the resync's question as the identity leaves it.
      wire.Open(kTesterIndex, WIN::br115200);
      if (withQuestion) wire.SetResyncQuestion("IDN:GET:TYPE", "0;VARDOLIN R8");
      Fault(std::string(c.fault) + "@IDN:GET:FIRMWARE");
      AnsiString value;
      try {
        if (c.line) wire.SendAndCheck("IDN:GET:FIRMWARE", value, 1, DigitsStatus);
        else if (wire.SendLine("IDN:GET:FIRMWARE")) wire.ReadReply(value);
      } catch (const AWU::CTimeoutException&) {
      }
      EXPECT_FALSE(wire.InStep());
      value = AnsiString();
      ASSERT_TRUE(wire.SendAndCheck("IDN:GET:SERIALNO", value, 1, DigitsStatus));
      EXPECT_EQ(value, "R8-0004711");
      EXPECT_TRUE(wire.InStep());
    }
  }
}

// A slow tester is read: an answer that comes whole at a later attempt of
// its reading is its command's, an XML reply's as a line reply's, and the
// line stays in step (no question before the next command, the command sent
// once); late answers that come one at a time, each after two character
// time-outs of silence, are dropped one by one before the answer that brings
// the line back in step.
TEST_F(LateWire, ASlowTestersAnswersAreRead) {
  wire.SetResyncQuestion("IDN:GET:TYPE", "0;VARDOLIN R8");
  Fault("delay:1200@REMOTE:ENTER");
  AnsiString reply;
  ASSERT_TRUE(wire.SendLine("REMOTE:ENTER"));
  EXPECT_TRUE(wire.ReadReply(reply));
  EXPECT_TRUE(wire.InStep());
  Fault("delay:2400@IDN:GET:FIRMWARE");
  AnsiString firmware;
  ASSERT_TRUE(wire.SendAndCheck("IDN:GET:FIRMWARE", firmware, 2, DigitsStatus));
  EXPECT_EQ(firmware, "03.01.00");
  EXPECT_TRUE(wire.InStep());
  EXPECT_EQ(Count("IDN:GET:FIRMWARE"), 1);
  // Two commands whose answers are not read, each answer 1.4 s after the one
  // before, and so the question's.
  Fault("pace:1400:3");
  ASSERT_TRUE(wire.SendLine("REMOTE:POWERSOCKET:DEACTIVATE", VARD::EGo::AtOnce));
  ASSERT_TRUE(wire.SendLine("REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", VARD::EGo::AtOnce));
  AnsiString value;
  ASSERT_TRUE(wire.SendAndCheck("IDN:GET:SERIALNO", value, 1, DigitsStatus));
  EXPECT_EQ(value, "R8-0004711");
  EXPECT_EQ(Count("IDN:GET:TYPE"), 1);
}

// Every pause between a reading's attempts takes at most what the answer cap
// leaves, also a cap shortened while the pause runs (the ending's clock begun
// at a press): a pause setting longer than the cap does not hold the reading
// past it.
TEST_F(SilentWire, APauseTakesAtMostWhatTheCapLeaves) {
  const struct {
    const char* name;
    std::uint32_t cap;      // the exchange's cap (0: none)
    std::uint32_t limitAt;  // when the cap is shortened to 500 ms, from the read's start (0: never)
    std::uint32_t endsBy;   // the reading ends by then
  } cases[] = {
      {"a cap of 2.5 s", 2500, 0, 2500 + VARD::CWire::kTickMs},
      {"no cap, shortened in the first pause", 0, 1000, 1000 + 500 + VARD::CWire::kTickMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wire.Open(kTesterIndex, WIN::br115200);
    wire.SetPause(10000);
    Fault("silence@REMOTE:ENTER");
    ASSERT_TRUE(wire.SendLine("REMOTE:ENTER"));
    wire.SetAnswerCap(c.cap);
    const std::uint32_t t0 = clock.TickCount();
    bool limited = false;
    wire.SetWaiter([&](std::uint32_t ms) {
      if (c.limitAt && !limited && clock.TickCount() - t0 >= c.limitAt) {
        limited = true;
        wire.LimitCap(500);
      }
      clock.Sleep(ms);
      return true;
    });
    AnsiString reply;
    EXPECT_FALSE(wire.ReadReply(reply));
    EXPECT_LE(clock.TickCount() - t0, c.endsBy);
    wire.SetWaiter(nullptr);
    wire.SetAnswerCap(0);
  }
}

// The answer cap bounds silence: an answer that begins within it is read on
// while its bytes keep coming (never a pause of the character time-out), up
// to the run bound; one still coming then, or one that begins only after the
// cap, is not read. So for every answer of an exchange: the command's reply,
// the answer to the question that brings a line in doubt back in step (the
// command then goes out), and the answer to the question that confirms a
// reply (the reply then stands).
TEST_F(SilentWire, AReplyBegunWithinTheCapRunsOnWhileItsBytesCome) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(EMU::XmlReply(0).size());
  enum EAnswer { kReply, kResync, kConfirm };
  const struct {
    const char* name;
    EAnswer which;
    std::string fault;    // on REMOTE:ENTER (kReply), else on the question
    bool read;
    std::uint32_t endsBy;  // from the command's write
    // kResync: the drip of the question asked by a resync just before,
    // which its run bound cut: its answer is still coming (empty: none)
    std::string before = "";
  } cases[] = {
      {"coming for about 4 s", kReply, "slow:" + std::to_string(4000 / bytes), true, 5000},
      {"coming for about 7 s", kReply, "slow:" + std::to_string(7000 / bytes), false, 5000 + 100},
      {"beginning after the cap", kReply, "delay:2700", false, 2500 + 100},
      // (the question's answer, a long type's: a byte each 110 ms comes for
      // about 4 s, each 190 ms for about 7 s)
      {"the resync's answer coming for about 4 s", kResync, "slow:110", true, 5000},
      {"the resync's answer coming for about 7 s", kResync, "slow:190", false, 5000 + 190},
      {"the resync's answer beginning after the cap", kResync, "delay:2700", false, 2500 + 100},
      // (the answer of the question before, led by blanks, comes whole from
      // 0.6 s to 2.0 s in, and this one's right after it for 2.1 s: read on
      // past the quiet check after the first and past the cap, the line
      // back in step)
      {"the resync's answer following one still coming", kResync, "slow:60", true, 5000, "drip:40:7000"},
      {"the confirmation coming for about 4 s", kConfirm, "slow:110", true, 5000},
      {"the confirmation coming for about 7 s", kConfirm, "slow:190", false, 5000 + 190},
      {"the confirmation beginning after the cap", kConfirm, "delay:2700", false, 2500 + 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // (a fresh tester: nothing of the last row's answers comes)
    wire.Close();
    tester.reset();
    tester = MakeTester("Serial0");
    tester->identity.type = "VARDOLIN R8 with a long type name";
    tester->Start();
    wire.Open(kTesterIndex, WIN::br115200);
    if (c.which != kReply) wire.SetResyncQuestion(kQuestion, "0;" + tester->identity.type);
    if (!c.before.empty()) {
      Fault(c.before + "@" + kQuestion);
      wire.Doubt();
      wire.SetAnswerCap(2500, 0, 5000);
      ASSERT_FALSE(wire.SendLine("REMOTE:ENTER"));
    }
    Fault(c.fault + (c.which == kReply ? "@REMOTE:ENTER" : "@" + std::string(kQuestion)));
    if (c.which == kResync) wire.Doubt();
    const std::uint32_t t0 = clock.TickCount();
    wire.SetAnswerCap(2500, 0, 5000);
    AnsiString reply;
    switch (c.which) {
      case kReply:
        ASSERT_TRUE(wire.SendLine("REMOTE:ENTER"));
        EXPECT_EQ(wire.ReadReply(reply), c.read);
        break;
      case kResync:
        // (the command goes out only on a line back in step)
        EXPECT_EQ(wire.SendLine("REMOTE:ENTER"), c.read);
        break;
      case kConfirm:
        EXPECT_EQ(wire.SendAndCheck("IDN:GET:SERIALNO", reply, 1, DigitsStatus, VARD::EGo::Asked, true), c.read);
        break;
    }
    EXPECT_EQ(wire.InStep(), c.read);
    EXPECT_LE(clock.TickCount() - t0, c.endsBy);
    wire.SetAnswerCap(0);
  }
}

// An answer whose outcome the user is told stands only once nothing of its
// own can still come: after a copy of the answer before it, with its own
// 1.5 s later, it is not taken, whether the line's question asked after it
// tells or, before the line has one, the line's staying quiet for a line
// reply's time. A clean answer is taken, at once where the question is known.
TEST_F(LateWire, AnAnswerTheUserIsToldStandsOnlyOnceNothingOfItsOwnCanCome) {
  for (const bool withQuestion : {true, false}) {
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(std::string(copy ? "a copy first" : "clean") + (withQuestion ? ", question" : ", no question"));
      wire.Open(kTesterIndex, WIN::br115200);
      if (withQuestion) wire.SetResyncQuestion("IDN:GET:TYPE", "0;VARDOLIN R8");
      if (copy) {
        Fault("twice@IDN:GET:MANUFACTURER");
        Fault("delay:1500@IDN:GET:SERIALNO");
      }
      AnsiString value;
      ASSERT_TRUE(wire.SendAndCheck("IDN:GET:MANUFACTURER", value, 1, DigitsStatus));
      const std::uint32_t t0 = clock.TickCount();
      EXPECT_EQ(wire.SendAndCheck("IDN:GET:SERIALNO", value, 1, DigitsStatus, VARD::EGo::Asked, true),
                !copy);
      if (copy) continue;
      EXPECT_EQ(value, "R8-0004711");
      if (withQuestion) EXPECT_LT(clock.TickCount() - t0, 100u);
    }
  }
}

// Bytes that come while no answer is due and wait before the next command
// (an earlier answer sent again, a copy of one) put the line in doubt: the
// command goes out after the question that brings it back in step, and takes
// its own answer. Blanks alone are no answer.
TEST_F(LateWire, BytesWaitingBeforeACommandPutTheLineInDoubt) {
  const struct {
    std::string unasked;
    bool doubt;
  } cases[] = {
      {"0;03.01.00\n", true},
      {EMU::XmlReply(0), true},
      {"\r\n \t", false},
  };
  wire.SetResyncQuestion("IDN:GET:TYPE", "0;VARDOLIN R8");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unasked);
    AnsiString value;
    ASSERT_TRUE(wire.SendAndCheck("IDN:GET:FIRMWARE", value, 1, DigitsStatus));
    ASSERT_TRUE(tester->SendRaw(c.unasked));
    const long questions = Count("IDN:GET:TYPE");
    ASSERT_TRUE(wire.SendAndCheck("IDN:GET:SERIALNO", value, 1, DigitsStatus));
    EXPECT_EQ(value, "R8-0004711");
    EXPECT_TRUE(wire.InStep());
    EXPECT_EQ(Count("IDN:GET:TYPE") - questions, c.doubt ? 1 : 0);
  }
}

// A line that cannot be brought back in step: a command waits there (it does
// not go out) unless it ends something; then it goes out and its answer is
// not read.
TEST_F(LateWire, ALineOutOfStepHoldsWhatEndsNothing) {
  using Out = VARD::EGo;
  wire.SetResyncQuestion("IDN:GET:TYPE", "0;VARDOLIN R8");
  Fault("mute:1000");
  AnsiString value;
  EXPECT_THROW(wire.SendAndCheck("IDN:GET:FIRMWARE", value, 1, StatusOk), AWU::CTimeoutException);
  EXPECT_FALSE(wire.SendLine("REMOTE:ENTER"));
  EXPECT_TRUE(wire.OutOfStep());
  EXPECT_EQ(wire.LastFrame(), VARD::EFrame::Nothing);
  ASSERT_TRUE(wire.SendLine("REMOTE:POWERSOCKET:DEACTIVATE", Out::Ends));
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_FALSE(wire.ReadReply(value));
  EXPECT_LT(clock.TickCount() - t0, 100u);  // not waited for
  EXPECT_FALSE(wire.InStep());
  EXPECT_EQ(Count("REMOTE:ENTER"), 0);
  EXPECT_EQ(Count("REMOTE:POWERSOCKET:DEACTIVATE"), 1);
}

// Answers that come late and in order, interleaved with that of a command
// that went out meanwhile on a line out of step, are dropped before the next
// command's answer: the answer to the resync's question counts only as the
// last thing before the line falls quiet.
TEST_F(LateWire, InterleavedLateAnswersAreDroppedBeforeTheNextCommandsAnswer) {
  using Out = VARD::EGo;
  wire.SetResyncQuestion("IDN:GET:TYPE", "0;VARDOLIN R8");
  // The firmware's answer 7 s late (past its line's attempts and the first
  // question's resync), the first question's in order right after it; the
  // manufacturer's a little after that.
  Fault("delay:7000@IDN:GET:FIRMWARE");
  Fault("delay:1100@IDN:GET:MANUFACTURER");
  AnsiString value;
  EXPECT_THROW(wire.SendAndCheck("IDN:GET:FIRMWARE", value, 1, StatusOk), AWU::CTimeoutException);
  ASSERT_TRUE(wire.SendLine("IDN:GET:MANUFACTURER", Out::Ends));
  EXPECT_TRUE(wire.OutOfStep());
  EXPECT_THROW(wire.ReadLine(value), AWU::CTimeoutException);  // not read
  // The first question's answer, then the manufacturer's, then the second
  // question's: the serial number's answer is its own.
  value = AnsiString();
  ASSERT_TRUE(wire.SendAndCheck("IDN:GET:SERIALNO", value, 1, StatusOk));
  EXPECT_EQ(value, "R8-0004711");
  EXPECT_EQ(Count("IDN:GET:TYPE"), 2);
}

// Bytes that make no answer: an answer without its end, then silence, and
// noise without end. Every read of an answer ends on its bounds with a broken
// answer and leaves the text as it was; an answer without its end costs one
// time-out, not the attempts that silence gets.
TEST_F(SilentWire, BytesThatMakeNoAnswerEndEveryReadBroken) {
  const AWU::CReadLimits small{16 * 1024, 5000, 1024};
  using Read = std::function<bool(VARD::CWire&, AnsiString&)>;
  const Read reply = [](VARD::CWire& w, AnsiString& t) { return w.ReadReply(t, 5); };
  const Read line = [](VARD::CWire& w, AnsiString& t) { return w.ReadLine(t); };
  const Read languages = [&](VARD::CWire& w, AnsiString& t) { return w.ReadTerminated(t, "</LANGUAGES>", small); };
  const Read dump = [&](VARD::CWire& w, AnsiString& t) { return w.ReadDump(t, "</VARDOLIN>", nullptr, nullptr, small); };
  const Read rest = [&](VARD::CWire& w, AnsiString& t) {
    AnsiString got;
    return w.ReadUntilSilent(got, small);
  };
  const struct {
    const char* fault;
    std::string command;
    const Read& read;
    std::uint32_t limitMs;
  } cases[] = {
      {"unended", "REMOTE:ENTER", reply, 0},
      {"stream", "REMOTE:ENTER", reply, VARD::kReplyLimits.ms},
      {"unended", "IDN:GET:TYPE", line, 0},
      {"stream", "IDN:GET:TYPE", line, VARD::kLineLimits.ms},
      {"unended", "DATABASE:GET:TRANSLATIONFILE", languages, 0},
      {"stream", "DATABASE:GET:TRANSLATIONFILE", languages, small.ms},
      {"stream", "DATABASE:GET:DATA", dump, small.ms},
      {"stream", "IDN:GET:SERIALNO", rest, small.ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.command);
    Fault(std::string(c.fault) + "@" + c.command);
    ASSERT_TRUE(wire.SendLine(AnsiString(c.command)));
    AnsiString text = "kept";
    const std::uint32_t t0 = clock.TickCount();
    EXPECT_FALSE(c.read(wire, text));
    EXPECT_EQ(wire.LastFrame(), VARD::EFrame::Broken);
    EXPECT_EQ(text, "kept");
    // One time-out ends an answer without its end; noise ends on the bounds.
    EXPECT_LT(clock.TickCount() - t0, c.limitMs + 600u + 50u);
    ASSERT_TRUE(wire.IsOpen());
  }
}

// Noise that comes slowly: the answer's time ends it, not the byte bound.
TEST_F(SilentWire, ATrickleOfNoiseEndsOnTheAnswersTime) {
  // Cuts a read that would never end, on the clock the read runs on: far
  // past the answer's time, so that only a read that misses it gets cut.
  const TimedAction watchdog(clock, 4 * VARD::kReplyLimits.ms, [this] { tester->CutLine(); });
  Fault("stream:10@REMOTE:ENTER");
  ASSERT_TRUE(wire.SendLine("REMOTE:ENTER"));
  AnsiString reply = "kept";
  const std::uint32_t t0 = clock.TickCount();
  bool read = true;
  EXPECT_NO_THROW(read = wire.ReadReply(reply, 5));
  EXPECT_FALSE(watchdog.Done());
  EXPECT_FALSE(read);
  EXPECT_EQ(wire.LastFrame(), VARD::EFrame::Broken);
  EXPECT_LE(clock.TickCount() - t0, VARD::kReplyLimits.ms + 600u);
  EXPECT_EQ(reply, "kept");
}

TEST_F(Wire, DumpIsCutAtTheFirstEndTag) {
  tester->WithState([](EMU::CTester& t) {
    t.database.dump = "<VARDOLIN><A/></VARDOLIN>junk</VARDOLIN>";
    return 0;
  });
  AnsiString text = "old";
  ASSERT_TRUE(wire.SendLine("DATABASE:GET:DATA"));
  EXPECT_TRUE(wire.ReadDump(text, "</VARDOLIN>", nullptr));
  EXPECT_EQ(text, "<VARDOLIN><A/></VARDOLIN>");

  tester->WithState([](EMU::CTester& t) {
    t.database.dump = "<VARDOLIN><A/>";
    return 0;
  });
  text = "old";
  ASSERT_TRUE(wire.SendLine("DATABASE:GET:DATA"));
  EXPECT_FALSE(wire.ReadDump(text, "</VARDOLIN>", nullptr));
  EXPECT_EQ(text, "old");
}

// A hang-up ends the exchange with the port error at once and closes the port.
TEST_F(Wire, DeadPortEndsTheExchangeAndIsClosed) {
  Fault("cut@IDN:GET:TYPE");
  AnsiString value;
  EXPECT_THROW(wire.SendAndCheck("IDN:GET:TYPE", value, 2, StatusOk), AWU::CPortException);
  EXPECT_EQ(Count("IDN:GET:TYPE"), 1);
  EXPECT_FALSE(wire.IsOpen());
  EXPECT_TRUE(wire.PortLost());
  EXPECT_THROW(wire.SendAndCheck("IDN:GET:TYPE", value, 2, StatusOk), AWU::CPortException);
  EXPECT_THROW(wire.ReadReply(value, 5), AWU::CPortException);
}

// A line cut while the wire waits between two read attempts: the next read
// reports the port error, not another time-out of the silent line.
TEST_F(Wire, HangUpAfterATimeoutIsAPortError) {
  Fault("silence@REMOTE:ENTER");
  ASSERT_TRUE(wire.SendLine("REMOTE:ENTER"));
  // (after the first attempt's 600 ms time-out)
  const TimedAction cut(clock, 700, [this] { tester->CutLine(); });
  AnsiString reply;
  EXPECT_THROW(wire.ReadReply(reply, 5), AWU::CPortException);
  EXPECT_TRUE(cut.Done());
  EXPECT_FALSE(wire.IsOpen());
}

}  // namespace
