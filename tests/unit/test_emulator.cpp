// The tester emulator as the COM port sees it: identity replies in the
// protocol's framing, the command log, injected faults, and the program.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <signal.h>

#include "AWU_ComPort.h"
#include "Clock.h"
#include "SerialTestSupport.h"

namespace {
using namespace serialtest;

class Emulator : public ::testing::Test {
 protected:
  void SetUp() override {
    tester = MakeTester();
    port = std::make_unique<AWU::CComPort>(kTesterIndex, nullptr);
    const WIN::CComTimeouts t(200, 100, 300, 100, 200);  // 400 ms for a silent character
    port->SetTimeouts(&t);
  }
  // A line reply without its line feed, or an XML reply up to "</reply>".
  AnsiString Ask(const std::string& command, const char* terminator = "\n") {
    port->ClearInput();
    EXPECT_TRUE(port->Write(AnsiString(command + "\n")));
    AnsiString reply;
    port->ReadTill(reply, terminator, std::string_view(terminator) == "\n");
    return reply;
  }
  AnsiString AskXml(const std::string& command) { return Ask(command, "</reply>"); }
  // The port's waits and the tester's time on one virtual clock.
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  std::unique_ptr<EMU::CTester> tester;
  std::unique_ptr<AWU::CComPort> port;
};

TEST_F(Emulator, AnswersTheIdentityCommandsAndLogsThem) {
  tester->identity.Set("serialno", "R8-42");
  tester->identity.Set("calib_datetime", "ndef");
  tester->Start();
  const std::pair<const char*, const char*> cases[] = {
      {"<XMLABORT />", "0;"},
      {"IDN:GET:TYPE", "0;VARDOLIN R8"},
      {"IDN:HAS:REMOTE_CONTROL", "0;1"},
      {"REMOTE:VERSION", "0;00.00.008"},
      {"IDN:GET:MANUFACTURER", "0;TARVEN KOLBINGER"},
      {"IDN:GET:SERIALNO", "0;R8-42"},
      {"IDN:GET:FIRMWARE", "0;03.01.00"},
      {"IDN:GET:CALIB_DATETIME", "0;ndef"},
      {"IDN:GET:RECALIB_DATETIME", "0;2027-03-02T09:15:00.000"},
      // An unknown command has no status, which the add-in takes for a failure.
      {"NO:SUCH:COMMAND", ";200"},
      // Commands match whole: junk after a command is an unknown command.
      {"IDN:GET:TYPE extra", ";200"},
      {"<XMLABORT /> ", ";200"},
  };
  std::vector<std::string> sent;
  for (auto [command, reply] : cases) {
    EXPECT_EQ(Ask(command), reply) << command;
    sent.push_back(command);
  }
  EXPECT_EQ(tester->Commands(), sent);
}

TEST_F(Emulator, InjectedFaults) {
  EMU::CFault f;
  tester->Start();

  ASSERT_TRUE(EMU::ParseFault("split:150@IDN:GET:TYPE", f));
  tester->InjectFault(f);
  EXPECT_EQ(Ask("IDN:GET:FIRMWARE"), "0;03.01.00");  // the fault waits for its command
  EXPECT_EQ(Ask("IDN:GET:TYPE"), "0;VARDOLIN R8");   // a pause shorter than the time-out

  ASSERT_TRUE(EMU::ParseFault("split:700", f));
  tester->InjectFault(f);
  EXPECT_THROW(Ask("IDN:GET:TYPE"), AWU::CTimeoutException);  // longer: the line falls silent
  AnsiString rest;
  EXPECT_TRUE(port->ReadTill(rest, "\n", true));
  EXPECT_EQ(rest, "LIN R8");  // "0;VARDO" went before the pause

  ASSERT_TRUE(EMU::ParseFault("silence", f));
  tester->InjectFault(f);
  EXPECT_THROW(Ask("IDN:GET:SERIALNO"), AWU::CTimeoutException);

  ASSERT_TRUE(EMU::ParseFault("garbage", f));
  tester->InjectFault(f);
  port->Write("IDN:GET:TYPE\n");
  AnsiString noise;
  port->ReadAll(noise);
  EXPECT_EQ(std::string(noise.view()), f.text + "\n");  // a whole garbage line

  ASSERT_TRUE(EMU::ParseFault("cut", f));
  tester->InjectFault(f);
  EXPECT_THROW(Ask("IDN:GET:TYPE"), AWU::CPortException);

  EXPECT_FALSE(EMU::ParseFault("split:soon", f));
  EXPECT_FALSE(EMU::ParseFault("error:404:0", f));
  EXPECT_FALSE(EMU::ParseFault("thunder", f));
}

// A faulty line: from the second command counted from the first TYPE query
// on, every reply arrives whole but as noise; the tester still does what it
// was asked.
TEST_F(Emulator, GarbledRepliesFromTheNthCommandOn) {
  EMU::CFault f;
  ASSERT_TRUE(EMU::ParseFault("garble:2@IDN:GET:TYPE", f));
  tester->InjectFault(f);
  tester->Start();
  EXPECT_EQ(Ask("IDN:GET:FIRMWARE"), "0;03.01.00");
  EXPECT_EQ(Ask("IDN:GET:TYPE"), "0;VARDOLIN R8");
  const AnsiString xml = AskXml("REMOTE:ENTER");
  EXPECT_EQ(xml.Length(), AnsiString("<reply><error>0</error><data></data></reply>").Length());
  EXPECT_EQ(xml.Pos("<reply>"), 0);
  EXPECT_EQ(xml.Pos("</reply>"), xml.Length() - 7);
  EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }));
  const AnsiString line = Ask("IDN:GET:FIRMWARE");
  EXPECT_EQ(line.Length(), 10);
  EXPECT_EQ(line.Pos(";"), 0);

  EXPECT_FALSE(EMU::ParseFault("garble:0", f));
  EXPECT_FALSE(EMU::ParseFault("garble:x", f));
}

// The faults of a faulty line that the tester's work survives: one garbled
// reply to the second TYPE query, a reply without its end, and noise without
// end until the next command.
TEST_F(Emulator, OneGarbledReplyAReplyWithoutEndAndEndlessNoise) {
  EMU::CFault f;
  for (const char* fault : {"garble-once:2@IDN:GET:TYPE", "unended@REMOTE:ENTER", "stream@IDN:GET:SERIALNO"}) {
    ASSERT_TRUE(EMU::ParseFault(fault, f)) << fault;
    tester->InjectFault(f);
  }
  tester->Start();
  EXPECT_EQ(Ask("IDN:GET:TYPE"), "0;VARDOLIN R8");
  EXPECT_EQ(Ask("IDN:GET:FIRMWARE"), "0;03.01.00");  // another command does not count
  const AnsiString garbled = Ask("IDN:GET:TYPE");
  EXPECT_EQ(garbled.Length(), 13);
  EXPECT_EQ(garbled.Pos(";"), 0);
  EXPECT_EQ(Ask("IDN:GET:TYPE"), "0;VARDOLIN R8");  // once

  ASSERT_TRUE(port->Write("REMOTE:ENTER\n"));
  AnsiString unended;
  port->ReadAll(unended);
  EXPECT_EQ(unended, "<reply><error>0</error><data></data>");
  EXPECT_TRUE(tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }));

  ASSERT_TRUE(port->Write("IDN:GET:SERIALNO\n"));
  std::string noise;
  char c = 0;
  std::int32_t n = 0;
  while (noise.size() < 200000 && port->Read(c, n)) noise += c;
  EXPECT_EQ(noise.find_first_of("\n<"), std::string::npos);
  const std::string next(Ask("IDN:GET:FIRMWARE").view());  // the noise ends with the command
  EXPECT_EQ(next.substr(next.size() - 10), "0;03.01.00");
  EXPECT_THROW(port->Read(c, n), AWU::CTimeoutException);

  for (const char* bad : {"garble-once:0", "unended:1", "stream:x", "stream:-1"})
    EXPECT_FALSE(EMU::ParseFault(bad, f)) << bad;
  ASSERT_TRUE(EMU::ParseFault("stream:5", f));
  EXPECT_EQ(f.pauseMs, 5);
}

// The faults of a line that goes bad and comes back, and of a tester that
// does not answer what it did or answers with noise what it did not do.
TEST(EmulatorFaults, ReadTheirCountsAndPauses) {
  const struct {
    const char* text;
    EMU::EFault kind;
    int count, span, pauseMs;
    const char* command;
    int forMs = 0;
  } good[] = {
      {"garble-undone", EMU::EFault::GarbleUndone, 1, 0, 700, ""},
      {"garble-undone:3@REMOTE:ENTER", EMU::EFault::GarbleUndone, 3, 0, 700, "REMOTE:ENTER"},
      {"garble:4", EMU::EFault::Garble, 4, 0, 700, ""},
      {"garble:2:3@REMOTE:*", EMU::EFault::Garble, 2, 3, 700, "REMOTE:*"},
      {"mute", EMU::EFault::Mute, 1, 0, 700, ""},
      {"mute:1000", EMU::EFault::Mute, 1000, 0, 700, ""},
      {"delay:2500@REMOTE:POWERSOCKET:DEACTIVATE", EMU::EFault::Delay, 1, 0, 2500, "REMOTE:POWERSOCKET:DEACTIVATE"},
      {"delay:1500:2@IDN:GET:SERIALNO", EMU::EFault::Delay, 2, 0, 1500, "IDN:GET:SERIALNO"},
      {"slow:300", EMU::EFault::Slow, 1, 0, 300, ""},
      {"slow:300:3", EMU::EFault::Slow, 3, 0, 300, ""},
      {"drip:150:4000@IDN:GET:TYPE", EMU::EFault::Drip, 1, 0, 150, "IDN:GET:TYPE", 4000},
      {"drip:190:7000:2", EMU::EFault::Drip, 2, 0, 190, "", 7000},
      {"pace:900:1000", EMU::EFault::Pace, 1000, 0, 900, ""},
      {"deaf@REMOTE:POWERSOCKET:ISACTIVE", EMU::EFault::Deaf, 1, 0, 700, "REMOTE:POWERSOCKET:ISACTIVE"},
      {"twice", EMU::EFault::Twice, 1, 0, 700, ""},
      {"twice:2@IDN:GET:SERIALNO", EMU::EFault::Twice, 2, 0, 700, "IDN:GET:SERIALNO"},
      {"hold@REMOTE:LEAVE", EMU::EFault::Hold, 1, 0, 700, "REMOTE:LEAVE"},
      {"hold:3", EMU::EFault::Hold, 3, 0, 700, ""},
  };
  for (const auto& c : good) {
    EMU::CFault f;
    ASSERT_TRUE(EMU::ParseFault(c.text, f)) << c.text;
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.count, c.count) << c.text;
    EXPECT_EQ(f.span, c.span) << c.text;
    EXPECT_EQ(f.pauseMs, c.pauseMs) << c.text;
    EXPECT_EQ(f.command, c.command) << c.text;
    EXPECT_EQ(f.forMs, c.forMs) << c.text;
  }
  EMU::CFault f;
  for (const char* bad : {"garble-undone:0", "garble-undone:x", "garble:2:0", "garble:0:3", "garble:2:", "garble::3",
                          "garble:2:3:4", "mute:0", "mute:-1", "mute:x", "delay", "delay:0", "delay:x", "slow", "slow:0",
                          "slow:-5", "slow:1.5", "pace:0",
                          "pace:100:0", "deaf:1", "delay:100:0", "delay:100:x", "delay:100:", "slow:100:-1", "twice:0",
                          "twice:x", "drip", "drip:150", "drip:0:4000", "drip:150:0", "drip:150:x", "drip:x:4000",
                          "drip:150:4000:0", "drip:150:4000:", "drip:150:4000:2:1", "hold:0", "hold:x", "hold:1:2"})
    EXPECT_FALSE(EMU::ParseFault(bad, f)) << bad;
}

// What each fault does to the replies and to the tester's state: a refusal
// garbled and the command not carried out, a window of garbled replies that
// ends, replies lost of commands carried out.
TEST_F(Emulator, GarbledUndoneAWindowOfGarbledRepliesAndMutedReplies) {
  const std::string ok = EMU::XmlReply(0);
  // The reply as the line delivers it garbled: noise up to its frame end.
  const auto garbled = [](const std::string& reply, const std::string& end) {
    const std::string noise = EMU::CFault().text;
    std::string out;
    for (std::size_t i = 0; i + end.size() < reply.size(); ++i) out += noise[i % noise.size()];
    return out + end;
  };
  const std::string kSilent = "(no reply)";
  struct Step {
    std::string command, reply;  // the reply as read (kSilent: none)
    bool remoteMode;             // the tester's mode afterwards
    int refused = 0;             // the log's code of the command
  };
  const struct {
    const char* fault;
    std::vector<Step> steps;
  } cases[] = {
      {"garble-undone:2@REMOTE:ENTER",
       {{"REMOTE:ENTER", ok, true},
        {"REMOTE:LEAVE", ok, false},
        {"REMOTE:ENTER", garbled(EMU::XmlReply(203), "</reply>"), false, 203},  // refused, as noise
        {"IDN:GET:TYPE", "0;VARDOLIN R8\n", false},
        {"REMOTE:ENTER", ok, true}}},
      {"garble-undone@IDN:GET:TYPE", {{"IDN:GET:TYPE", garbled("203;\n", "\n"), false, 203}}},
      {"garble:2:2@IDN:GET:TYPE",
       {{"IDN:GET:FIRMWARE", "0;03.01.00\n", false},  // before its command
        {"IDN:GET:TYPE", "0;VARDOLIN R8\n", false},
        {"REMOTE:ENTER", garbled(ok, "</reply>"), true},  // carried out
        {"IDN:GET:FIRMWARE", garbled("0;03.01.00\n", "\n"), true},
        {"IDN:GET:FIRMWARE", "0;03.01.00\n", true},  // the line is back
        {"REMOTE:LEAVE", ok, false},
        {"IDN:GET:TYPE", "0;VARDOLIN R8\n", false}}},
      {"mute:2@REMOTE:*",
       {{"IDN:GET:TYPE", "0;VARDOLIN R8\n", false},
        {"REMOTE:ENTER", kSilent, true},  // carried out
        {"IDN:GET:TYPE", "0;VARDOLIN R8\n", true},
        {"REMOTE:LEAVE", kSilent, false},
        {"REMOTE:ENTER", ok, true}}},
  };
  tester->Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode = false; });
    const std::size_t before = tester->Log().size();
    InjectFault(*tester, c.fault);
    for (const Step& step : c.steps) {
      port->ClearInput();
      ASSERT_TRUE(port->Write(AnsiString(step.command + "\n")));
      AnsiString reply;
      const std::string end = step.command.rfind("REMOTE:", 0) == 0 ? "</reply>" : "\n";
      try {
        port->ReadTill(reply, AnsiString(end), false);
      } catch (const AWU::CTimeoutException&) {
        reply = AnsiString(kSilent);
      }
      EXPECT_EQ(std::string(reply.view()), step.reply) << step.command;
      EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }), step.remoteMode)
          << step.command;
      EXPECT_EQ(tester->Log().back().refused, step.refused) << step.command;
    }
    EXPECT_EQ(tester->Log().size() - before, c.steps.size());
  }
}

// Faults that match the same command: the one added last takes it, and the
// others wait for their next matching command without counting this one
// (a standing fault of the line, a fault added over it later); a one-time
// garbling counts every matching command towards its own all the same.
TEST_F(Emulator, TheFaultAddedLastTakesTheCommand) {
  const std::string type = "IDN:GET:TYPE", firmware = "IDN:GET:FIRMWARE";
  EMU::CFault noise;
  ASSERT_TRUE(EMU::ParseFault("garble-once", noise));
  std::string garbledType;
  for (std::size_t i = 0; i < 13; ++i) garbledType += noise.text[i % noise.text.size()];
  const struct {
    const char* name;
    std::vector<std::string> faults;  // in the order added
    std::vector<std::pair<std::string, std::string>> asked;  // command, reply
  } cases[] = {
      {"a standing refusal, then a reply for one command",
       {"error:501:2", "reply:0;LATER@IDN:GET:TYPE"},
       {{type, "0;LATER"}, {firmware, "501;"}, {firmware, "501;"}, {firmware, "0;03.01.00"}}},
      {"a reply for one command, then a refusal of any",
       {"reply:0;EARLIER@IDN:GET:TYPE", "error:501"},
       {{type, "501;"}, {type, "0;EARLIER"}, {type, "0;VARDOLIN R8"}}},
      {"a refusal, then a garbling of the second such command",
       {"error:501@IDN:GET:TYPE", "garble-once:2@IDN:GET:TYPE"},
       {{type, "501;"}, {type, garbledType}, {type, "0;VARDOLIN R8"}}},
  };
  tester->Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tester->ClearFaults();
    for (const std::string& f : c.faults) InjectFault(*tester, f);
    for (const auto& [command, reply] : c.asked) EXPECT_EQ(std::string(Ask(command).view()), reply) << command;
  }
}

// A reply sent twice: its copy comes once the next command has come, right
// before that command's reply, for as many commands as the fault counts.
TEST_F(Emulator, AReplySentTwiceComesAgainBeforeTheNextReply) {
  tester->Start();
  InjectFault(*tester, "twice:2@IDN:GET:SERIALNO");
  const auto exchange = [this](const std::string& command) {
    EXPECT_TRUE(port->Write(AnsiString(command + "\n")));
    AnsiString got;
    port->ReadAll(got);
    return std::string(got.view());
  };
  const std::string serial = "0;R8-0004711\n";
  EXPECT_EQ(exchange("IDN:GET:SERIALNO"), serial);
  EXPECT_EQ(exchange("IDN:GET:SERIALNO"), serial + serial);
  EXPECT_EQ(exchange("IDN:GET:FIRMWARE"), serial + "0;03.01.00\n");
  EXPECT_EQ(exchange("IDN:GET:FIRMWARE"), "0;03.01.00\n");
}

// A reply held back and a reply that drips, on the tester's clock (here the
// virtual one that the port's waits advance): the command is carried out at
// once, its reply comes late or byte by byte (led by blanks where its bytes
// are to come for longer than they take), and the reply to a command that
// came meanwhile follows it. An abort ends a dump held back or dripping: the
// rest of it is not sent (the line it left open is ended), then the abort's
// reply comes. A reply that comes byte by byte keeps its pause between two
// bytes wherever the clock stands (a pause added to the clock's time may come
// out a hair past the millisecond it ends at).
TEST(EmulatorTimedFaults, AHeldBackAndADrippingReplyComeLateAndInOrder) {
  Platform::VirtualClock clock;
  Platform::ClockGuard guard{clock};
  const std::string dump = "<VARDOLIN><A/></VARDOLIN>\n";
  const struct {
    const char* fault;
    std::string first;         // the command with the fault
    std::uint32_t firstByteMs;  // its reply's first byte not before
    std::uint32_t byteGapMs;    // between two of its bytes, at least
    bool remoteMode;            // carried out before its reply
    std::string second = "IDN:GET:TYPE";  // the command after it
    std::size_t secondAfter = 0;  // sent once this many bytes came (0: with the first)
    std::string expected = "";   // what comes (empty: the first's reply, then the second's)
    std::size_t lead = 0;        // blanks before the first's reply
    std::uint32_t clockAt = 0;   // where the clock stands at the first command
  } cases[] = {
      {"delay:3000@REMOTE:ENTER", "REMOTE:ENTER", 3000, 0, true},
      {"slow:250@REMOTE:ENTER", "REMOTE:ENTER", 0, 250, true},
      {"delay:2000@IDN:GET:FIRMWARE", "IDN:GET:FIRMWARE", 2000, 0, false},
      // (blanks lead the 11 bytes of the reply: 21 bytes come for 3 s)
      {"drip:150:3000@IDN:GET:FIRMWARE", "IDN:GET:FIRMWARE", 0, 150, false, "IDN:GET:TYPE", 0, "", 10},
      {"drip:150:100@IDN:GET:FIRMWARE", "IDN:GET:FIRMWARE", 0, 150, false},
      {"drip:2:40@IDN:GET:FIRMWARE", "IDN:GET:FIRMWARE", 0, 2, false, "IDN:GET:TYPE", 0, "", 10, 167353},
      {"slow:2@REMOTE:ENTER", "REMOTE:ENTER", 0, 2, true, "IDN:GET:TYPE", 0, "", 0, 320550},
      {"slow:250@DATABASE:GET:DATA", "DATABASE:GET:DATA", 0, 250, false, "<XMLABORT />", 3, "<VA\n0;\n"},
      {"delay:3000@DATABASE:GET:DATA", "DATABASE:GET:DATA", 0, 0, false, "<XMLABORT />", 0, "0;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    if (clock.TickCount() < c.clockAt) clock.SetTick(c.clockAt);
    auto tester = MakeTester();
    KeepTimeBy(*tester, clock);
    tester->database.dump = dump;
    InjectFault(*tester, c.fault);
    tester->Start();
    AWU::CComPort port(kTesterIndex, nullptr);
    const WIN::CComTimeouts t(200, 100, 300, 100, 200);  // 400 ms for a silent character
    port.SetTimeouts(&t);
    const std::string firstReply = c.first == "REMOTE:ENTER"        ? EMU::XmlReply(0)
                                   : c.first == "DATABASE:GET:DATA" ? dump
                                                                    : "0;03.01.00\n";
    const std::string expected =
        c.expected.empty() ? std::string(c.lead, ' ') + firstReply + "0;VARDOLIN R8\n" : c.expected;
    const std::uint32_t sent = clock.TickCount();
    ASSERT_TRUE(port.Write(AnsiString(c.first + "\n" + (c.secondAfter ? "" : c.second + "\n"))));
    // The commands are taken at once (the tester settled: it has taken all
    // that was written); the first is carried out.
    ASSERT_EQ(tester->Log().size(), c.secondAfter ? 1u : 2u);
    EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; }), c.remoteMode);
    std::string got;
    std::vector<std::uint32_t> at;
    while (got.size() < expected.size() && clock.TickCount() - sent < 60000) {
      if (c.secondAfter && got.size() == c.secondAfter && tester->Log().size() < 2) {
        ASSERT_TRUE(port.Write(AnsiString(c.second + "\n")));
        ASSERT_EQ(tester->Log().size(), 2u);
      }
      char ch = 0;
      std::int32_t n = 0;
      try {
        if (port.Read(ch, n) && n == 1) {
          got += ch;
          at.push_back(clock.TickCount() - sent);
        }
      } catch (const AWU::CTimeoutException&) {
      }
    }
    ASSERT_EQ(got, expected);
    EXPECT_GE(at.front(), c.firstByteMs);
    const std::size_t ofFirst = c.expected.empty() ? c.lead + firstReply.size() : c.secondAfter;
    for (std::size_t i = 1; i < ofFirst; ++i) {
      EXPECT_GE(at[i] - at[i - 1], c.byteGapMs) << i;
      if (c.byteGapMs) EXPECT_EQ(at[i] - at[i - 1], c.byteGapMs) << i;
    }
    tester.reset();
  }
}

// A delay for several commands: each of their replies comes late, also one
// asked after the late one came (a tester that answers late and in order, its
// retry late too); the next reply comes at once.
TEST(EmulatorTimedFaults, ADelayForTwoCommandsHoldsBackBoth) {
  Platform::VirtualClock clock;
  Platform::ClockGuard guard{clock};
  auto tester = MakeTester();
  KeepTimeBy(*tester, clock);
  InjectFault(*tester, "delay:1500:2@IDN:GET:SERIALNO");
  tester->Start();
  AWU::CComPort port(kTesterIndex, nullptr);
  // How long the reply to the command takes, in virtual ms.
  auto replyMs = [&](const std::string& command) {
    EXPECT_TRUE(port.Write(AnsiString(command + "\n")));
    const std::uint32_t sent = clock.TickCount();
    AnsiString reply;
    for (;;) {
      try {
        port.ReadTill(reply, "\n", false);
        break;
      } catch (const AWU::CTimeoutException&) {
        if (clock.TickCount() - sent > 60000) break;
      }
    }
    EXPECT_EQ(std::string(reply.view()), "0;R8-0004711\n");
    return clock.TickCount() - sent;
  };
  EXPECT_GE(replyMs("IDN:GET:SERIALNO"), 1500u);
  EXPECT_GE(replyMs("IDN:GET:SERIALNO"), 1500u);
  EXPECT_LT(replyMs("IDN:GET:SERIALNO"), 1500u);
  tester.reset();
}

// A reply held until the tester is released, on the virtual clock: nothing
// comes while it is held, however long, the reply to a command after it
// waits behind it, and both come at the release, in order; a release that
// found none held lets none go later.
TEST_F(Emulator, AHeldReplyComesOnlyOnceReleased) {
  InjectFault(*tester, "hold:2@IDN:GET:FIRMWARE");
  tester->Start();
  // What comes within so many virtual ms.
  auto readFor = [&](std::uint32_t ms) {
    std::string got;
    for (const std::uint32_t from = clock.TickCount(); clock.TickCount() - from < ms;) {
      char ch = 0;
      std::int32_t n = 0;
      try {
        if (port->Read(ch, n) && n == 1) got += ch;
      } catch (const AWU::CTimeoutException&) {
      }
    }
    return got;
  };
  const std::string firmware = "0;03.01.00\n";
  tester->Release();
  tester->Log();  // (the release taken before the command comes)
  ASSERT_TRUE(port->Write("IDN:GET:FIRMWARE\nIDN:GET:TYPE\n"));
  EXPECT_EQ(readFor(30000), "");
  tester->Release();
  EXPECT_EQ(readFor(1000), firmware + "0;VARDOLIN R8\n");
  ASSERT_TRUE(port->Write("IDN:GET:FIRMWARE\n"));
  EXPECT_EQ(readFor(30000), "");
  tester->Release();
  EXPECT_EQ(readFor(1000), firmware);
  // (held for two commands)
  ASSERT_TRUE(port->Write("IDN:GET:FIRMWARE\n"));
  EXPECT_EQ(readFor(1000), firmware);
}

// Three commands sent at once to a tester that holds each reply back 1 s: a
// fixed latency answers each 1 s after its command, one that takes one
// command at a time each 1 s after the reply before it.
TEST(EmulatorTimedFaults, APacedTesterAnswersOneCommandAtATime) {
  for (const char* fault : {"delay:1000:3", "pace:1000:3"}) {
    SCOPED_TRACE(fault);
    Platform::VirtualClock clock;
    Platform::ClockGuard guard{clock};
    auto tester = MakeTester();
    KeepTimeBy(*tester, clock);
    InjectFault(*tester, fault);
    tester->Start();
    AWU::CComPort port(kTesterIndex, nullptr);
    const std::uint32_t sent = clock.TickCount();
    ASSERT_TRUE(port.Write("IDN:GET:TYPE\nIDN:GET:TYPE\nIDN:GET:TYPE\n"));
    std::vector<std::uint32_t> at;
    while (at.size() < 3 && clock.TickCount() - sent < 10000) {
      AnsiString reply;
      try {
        port.ReadTill(reply, "\n", false);
        at.push_back(clock.TickCount() - sent);
      } catch (const AWU::CTimeoutException&) {
      }
    }
    const bool paced = fault[0] == 'p';
    ASSERT_EQ(at.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::uint32_t due = paced ? 1000u * static_cast<std::uint32_t>(i + 1) : 1000u;
      EXPECT_GE(at[i], due) << i;
      EXPECT_LT(at[i], due + 100) << i;
    }
    tester.reset();
  }
}

// One measuring instance through its whole life, and the power socket.
TEST_F(Emulator, SpeaksTheRemoteCommandTable) {
  const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
  tester->WithState([](EMU::CTester& t) {
    t.measuring.startCodes = {301};
    t.measuring.needsPowerSocket.insert("RPE");
    t.measuring.hotPolls = 1;
    return 0;
  });
  tester->Start();
  const std::pair<std::string, std::string> cases[] = {
      {"REMOTE:ENTER", "<reply><error>0</error><data></data></reply>"},
      {"REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE",
       "<reply><error>0</error><data>&lt;MeasuringInstance identifier=&quot;RPE&quot; "
       "instanceID=&quot;1&quot;/&gt;</data></reply>"},
      {F + ":PARAMETER:ISRELEVANT 1 P_RPE_CURRENT", "<reply><error>0</error><data>true</data></reply>"},
      {F + ":PARAMETER:SET 1 P_RPE_CURRENT 2", "<reply><error>0</error><data></data></reply>"},
      {F + ":PARAMETER:GET 1 P_RPE_CURRENT", "<reply><error>0</error><data>2</data></reply>"},
      {F + ":PARAMETER:GET 1", "<reply><error>200</error><data></data></reply>"},  // a word short
      {F + ":NEEDSPOWERSOCKET 1",
       "<reply><error>0</error><data>&lt;PowerSocket value=&quot;ON&quot;/&gt;</data></reply>"},
      {"REMOTE:POWERSOCKET:ACTIVATE regular false false 0.01", "<reply><error>0</error><data></data></reply>"},
      {"REMOTE:POWERSOCKET:ISACTIVE", "<reply><error>0</error><data>true</data></reply>"},
      {"REMOTE:POWERSOCKET:ISHOT", "<reply><error>0</error><data>false</data></reply>"},  // the first poll
      {"REMOTE:POWERSOCKET:ISHOT", "<reply><error>0</error><data>true</data></reply>"},
      {F + ":START 1", "<reply><error>301</error><data></data></reply>"},
      {F + ":START 1", "<reply><error>0</error><data></data></reply>"},
      // An instance of the other kind is no measurement of this one.
      {"REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK:START 1", "<reply><error>303</error><data></data></reply>"},
      {F + ":STOP 1", "<reply><error>0</error><data></data></reply>"},
      {"REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", "<reply><error>0</error><data></data></reply>"},
      {F + ":STOP 1", "<reply><error>303</error><data></data></reply>"},  // gone
      {F + ":RESULT:DUMP 7", "<reply><error>303</error><data></data></reply>"},  // never made
      {"REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION NOSUCH", "<reply><error>201</error><data></data></reply>"},
      {"REMOTE:POWERSOCKET:DEACTIVATE", "<reply><error>0</error><data></data></reply>"},
      {"REMOTE:POWERSOCKET:ISACTIVE", "<reply><error>0</error><data>false</data></reply>"},
      {"REMOTE:NO:SUCH", "<reply><error>200</error><data></data></reply>"},
  };
  for (const auto& [command, reply] : cases) EXPECT_EQ(AskXml(command), reply.c_str()) << command;
  EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return t.measuring.activations; }),
            std::vector<std::string>{"regular false false 0.01"});
  // The definitions come from the emulator's data files.
  const AnsiString def = AskXml("REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION RPE");
  EXPECT_NE(def.Pos("caption=&quot;TS1176&quot;"), 0) << def.c_str();
  const AnsiString list = AskXml("REMOTE:ENVIRONMENT:LIST:DEFINITIONS");
  EXPECT_NE(list.Pos("identifier=&quot;ClosedCircuitCheck&quot;"), 0) << list.c_str();
}

// What a tester refuses, with its error code, and what the lenient emulator
// takes instead; the refusal is logged with the command.
TEST_F(Emulator, RefusesWhatATesterRefuses) {
  const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
  const struct {
    std::string command;
    int strict, lenient;  // the error code; -1: a line reply
  } cases[] = {
      {"REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RISO", 0, 0},   // instance 1
      {"REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION PRCD", 0, 0},   // instance 2
      {"REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION IPE", 0, 0},    // instance 3
      {F + ":RESULT:DUMP 1", 203, 0},                    // results before the start
      {F + ":PARAMETER:SET 1 P_RISO_NOSUCH 1", 201, 0},  // an unknown parameter
      {F + ":PARAMETER:GET 1 P_RISO_NOSUCH", 201, 0},
      {F + ":PARAMETER:ISRELEVANT 1 P_RISO_NOSUCH", 201, 0},
      {F + ":PARAMETER:SET 1 P_RISO_TYPE 6", 202, 0},     // not one of the enumeration
      {F + ":PARAMETER:SET 1 P_RISO_TYPE 5", 0, 0},
      {F + ":PARAMETER:SET 1 P_RISO_VOLTAGE 1001", 202, 0},  // outside the range
      {F + ":PARAMETER:SET 1 P_RISO_VOLTAGE 50", 0, 0},
      {F + ":PARAMETER:SET 3 P_IPE_FREQ 55", 202, 0},     // not one of the list
      {F + ":PARAMETER:SET 3 P_IPE_CLAMP 100.0", 0, 0},   // compared as numbers
      {F + ":START 2", 203, 0},                           // PRCD needs the socket, which is off
      {F + ":START 1", 0, 0},
      {F + ":RESULT:DUMP 1", 0, 0},
      {"REMOTE:POWERSOCKET:ACTIVATE on", 201, 0},
      {"REMOTE:POWERSOCKET:ACTIVATE regular false false", 201, 0},
      {"REMOTE:POWERSOCKET:ACTIVATE regular false false 0x1p-4", 201, 0},  // a limit is a decimal number
      {"REMOTE:POWERSOCKET:ACTIVATE regular false false \t0.01", 201, 0},
      // A command is its exact text: a blank that ends the line makes it unknown.
      {"REMOTE:ENTER ", 200, 200},
      {F + ":RESULT:DUMP 1 ", 200, 200},
      {"REMOTE:POWERSOCKET:ACTIVATE regular false false 0.01 ", 200, 200},
      {"REMOTE:POWERSOCKET:ACTIVATE reversed true false 0.03", 0, 0},
      {F + ":START 2", 0, 0},
      {F + ":PARAMETER:SET 9 P_IPE_FREQ 50", 303, 303},  // no such instance, whatever the mode
      {"NO:SUCH:COMMAND", -200, 200},
  };
  tester->Start();
  for (bool strict : {true, false}) {
    tester->WithState([strict](EMU::CTester& t) {
      t.measuring.strict = strict;
      t.measuring.instances.clear();
      t.measuring.nextInstance = 1;
      t.measuring.socketOn = false;
      return 0;
    });
    for (const auto& c : cases) {
      const int code = strict ? c.strict : c.lenient;
      const AnsiString reply = c.command.rfind("REMOTE:", 0) == 0 ? AskXml(c.command) : Ask(c.command);
      const std::string expected = code < 0 ? ";" + std::to_string(-code)
                                   : c.command.rfind("REMOTE:", 0) == 0
                                       ? "<reply><error>" + std::to_string(code) + "</error>"
                                       : std::to_string(code) + ";UNKNOWN COMMAND";
      EXPECT_EQ(std::string(reply.view()).substr(0, expected.size()), expected) << c.command << " strict " << strict;
      EXPECT_EQ(tester->Log().back().refused, std::abs(code)) << c.command << " strict " << strict;
    }
  }
}

// A mains polarity is one number for the tester: the value it takes is the
// value that switches the power socket on, and only decimals are numbers.
TEST_F(Emulator, PolarityIsOneDecimalNumberForTheValueAndTheSocket) {
  const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
  const struct {
    const char* value;
    int strict;          // the error code of the SET (the lenient tester takes every value)
    const char* socket;  // NEEDSPOWERSOCKET afterwards, in both modes
  } cases[] = {
      {"1", 0, "ON"},     {"1.0", 0, "ON"},    {"0.00", 0, "ON"},  {"+1", 0, "ON"}, {"10E-1", 0, "ON"},
      {"0x1", 202, "OFF"}, {"1.5", 202, "OFF"}, {"inf", 202, "OFF"}, {"1.", 0, "ON"}, {".", 202, "OFF"},
  };
  tester->Start();
  for (bool strict : {true, false}) {
    tester->WithState([strict](EMU::CTester& t) {
      t.measuring.strict = strict;
      return 0;
    });
    for (const auto& c : cases) {
      const std::string id = std::to_string(tester->WithState([](EMU::CTester& t) { return t.measuring.nextInstance; }));
      AskXml("REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION IPE");
      const std::string code = std::to_string(strict ? c.strict : 0);
      EXPECT_EQ(AskXml(F + ":PARAMETER:SET " + id + " P_IPE_POLARITY " + c.value),
                ("<reply><error>" + code + "</error><data></data></reply>").c_str())
          << c.value << " strict " << strict;
      EXPECT_EQ(AskXml(F + ":NEEDSPOWERSOCKET " + id),
                (std::string("<reply><error>0</error><data>&lt;PowerSocket value=&quot;") + c.socket +
                 "&quot;/&gt;</data></reply>")
                    .c_str())
          << c.value << " strict " << strict;
    }
  }
}

// The values a built-in result shows: the unit a key of the language file,
// the prefix with its power of ten, a value given on the command line.
TEST_F(Emulator, BuiltInResultsCarryUnitKeys) {
  const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
  tester->WithState([](EMU::CTester& t) {
    t.measuring.values["IPE-eff"] = "0.4";
    return 0;
  });
  tester->Start();
  AskXml("REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION IPE");
  AskXml(F + ":START 1");
  const std::string dump(AskXml(F + ":RESULT:DUMP 1").view());
  const std::size_t from = dump.find("identifier=&quot;IPE-eff&quot;");
  ASSERT_NE(from, std::string::npos) << dump;
  const std::string value = dump.substr(from, dump.find("/MeasuringValue", from) - from);
  for (const char* part : {"representation=&quot;TS1072&quot; value=&quot;0.4&quot;",
                           "symbol=&quot;m&quot; factorAsPowerOfTen=&quot;-3&quot;", "Unit name=&quot;A&quot;"})
    EXPECT_NE(value.find(part), std::string::npos) << part << "\n" << value;
  const std::string language(Ask("DATABASE:GET:TRANSLATIONFILE", "</LANGUAGES>").view());
  for (const char* key : {"Key=\"A\"", "Key=\"TS1072\""}) EXPECT_NE(language.find(key), std::string::npos) << key;
}

// Faults by count: silence for two commands, an answer at the third attempt,
// an error code for two commands, junk after the reply, a hang-up after two
// upload lines.
TEST_F(Emulator, CountedFaultsAndTheUpload) {
  ScratchDir dir;
  tester->database.uploadFile = dir.File("upload.xml");
  EMU::CFault f;
  for (const char* fault : {"silence:2@IDN:GET:TYPE", "late:3@IDN:GET:SERIALNO", "error:404:2@REMOTE:ENTER",
                           "junk:XYZ@REMOTE:LEAVE"}) {
    ASSERT_TRUE(EMU::ParseFault(fault, f)) << fault;
    tester->InjectFault(f);
  }
  tester->Start();
  EXPECT_THROW(Ask("IDN:GET:TYPE"), AWU::CTimeoutException);
  EXPECT_THROW(Ask("IDN:GET:TYPE"), AWU::CTimeoutException);
  EXPECT_EQ(Ask("IDN:GET:TYPE"), "0;VARDOLIN R8");
  EXPECT_THROW(Ask("IDN:GET:SERIALNO"), AWU::CTimeoutException);
  EXPECT_THROW(Ask("IDN:GET:SERIALNO"), AWU::CTimeoutException);
  EXPECT_EQ(Ask("IDN:GET:SERIALNO"), "0;R8-0004711");
  EXPECT_EQ(AskXml("REMOTE:ENTER"), "<reply><error>404</error><data></data></reply>");
  EXPECT_EQ(AskXml("REMOTE:ENTER"), "<reply><error>404</error><data></data></reply>");
  EXPECT_EQ(AskXml("REMOTE:ENTER"), "<reply><error>0</error><data></data></reply>");
  EXPECT_EQ(AskXml("REMOTE:LEAVE"), "<reply><error>0</error><data></data></reply>");
  AnsiString junk;
  port->ReadAll(junk);
  EXPECT_EQ(junk, "XYZ");

  // A complete upload is captured up to the end tag.
  EXPECT_TRUE(port->Write("DATABASE:SET:DATA\n<VARDOLIN>\n<A/>\n</VARDOLIN>\n"));
  tester->Settle();
  EXPECT_EQ(ReadFile(dir.File("upload.xml")), "<VARDOLIN>\n<A/>\n</VARDOLIN>\n");
  // The next one is cut after two lines.
  ASSERT_TRUE(EMU::ParseFault("cut:2@DATABASE:SET:DATA", f));
  tester->InjectFault(f);
  EXPECT_TRUE(port->Write("DATABASE:SET:DATA\n<VARDOLIN>\n"));
  tester->Settle();
  EXPECT_TRUE(port->Write("<B/>\n"));
  tester->Settle();
  char c;
  std::int32_t n;
  EXPECT_THROW(port->Read(c, n), AWU::CPortException);
  EXPECT_FALSE(EMU::ParseFault("late:1", f));
  EXPECT_FALSE(EMU::ParseFault("error:x", f));
}

// The program registers its terminal through a COM-map file that another
// process reads. It runs until it is told to end (its own time is a hang
// guard only), and its log of what it was sent follows.
TEST(EmulatorProgram, RegistersItsTerminalAndAnswers) {
  ScratchDir dir;
  const std::string map = dir.File("com.map");
  // The shell prints its process id, then becomes the emulator.
  const std::string cmd = "echo $$; exec " + std::string(VARD_EMULATOR_PATH) +
                          " --com COM232 --type Serial0 --map '" + map +
                          "' --set type='VARDOLIN R8 X' --seconds 300";
  FILE* out = ::popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[512];
  const pid_t pid = std::fgets(line, sizeof line, out) ? std::atoi(line) : 0;
  ASSERT_GT(pid, 0);
  std::string pty, com;
  if (std::fgets(line, sizeof line, out)) pty = line;
  if (std::fgets(line, sizeof line, out)) com = line;
  ASSERT_EQ(pty.rfind("PTY /dev/", 0), 0u) << pty;
  const std::string path = pty.substr(4, pty.size() - 5);
  EXPECT_EQ(com, "COM COM232 " + path + " Serial0\n");
  EXPECT_EQ(ReadFile(map), "COM232 " + path + " Serial0\n");

  ::setenv("VARD_COM_MAP", map.c_str(), 1);
  AnsiString type;
  {
    AWU::CComPort port(231, nullptr);
    EXPECT_TRUE(port.IsReady());
    port.GetTypeName(true, type);
    EXPECT_TRUE(port.Write("IDN:GET:TYPE\n"));
    AnsiString reply;
    EXPECT_TRUE(port.ReadTill(reply, "\n", true));
    EXPECT_EQ(reply, "0;VARDOLIN R8 X");
  }
  ::unsetenv("VARD_COM_MAP");
  EXPECT_EQ(type, "Serial0");
  ::kill(pid, SIGTERM);
  std::string rest;
  while (std::fgets(line, sizeof line, out)) rest += line;
  EXPECT_EQ(::pclose(out), 0);
  EXPECT_NE(rest.find(" CMD IDN:GET:TYPE\n"), std::string::npos) << rest;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rest[0]))) << rest;  // the time stamp
}

}  // namespace

namespace {
// A check's result dumps answer from the script, one per call, then the
// fixed result: results, a result without text, refusals and silence.
TEST(EmulatorChecks, RepliesScriptedPerCall) {
  std::vector<EMU::CCheckReply> script;
  ASSERT_TRUE(EMU::ParseCheckReplies("false:3,FALSE,empty,refuse:17,refuse,silence,=silence", script));
  EMU::CMeasuring m;
  m.checkReplies["ClosedCircuitCheck"].assign(script.begin(), script.end());
  EMU::CInstance check;
  check.name = "ClosedCircuitCheck";
  check.check = true;
  auto result = [](const std::string& attributes) { return EMU::XmlReply(0, "<CheckResult " + attributes + "/>"); };
  const std::string expected[] = {
      result("result=\"false\" index=\"3\""), result("result=\"FALSE\" index=\"0\""), result("index=\"0\""),
      EMU::XmlReply(17), EMU::XmlReply(202), "", result("result=\"silence\" index=\"0\""),
      result("result=\"OK\" index=\"0\""),  // the script is used up
  };
  for (const std::string& reply : expected) EXPECT_EQ(EMU::CheckResultReply(m, check), reply);
  check.name = "ShortCircuitCheck";  // finds no short circuit unless told
  EXPECT_EQ(EMU::CheckResultReply(m, check), result("result=\"false\" index=\"0\""));

  for (const char* bad : {"", "true,,false", "refuse:x", "refuse:0", "true:1,"})
    EXPECT_FALSE(EMU::ParseCheckReplies(bad, script)) << bad;
}
}  // namespace

namespace {
// Whole numbers of the options and of the codes: a sign and digits, nothing else.
TEST(EmulatorNumbers, AWholeNumberIsASignAndDigits) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"7", true, 7},     {"+7", true, 7},   {"-7", true, -7}, {"+-7", false, 0}, {"-+7", false, 0},
               {"+", false, 0},    {"", false, 0},    {" 7", false, 0}, {"7 ", false, 0},  {"0x7", false, 0},
               {"7.0", false, 0}};
  for (const auto& c : cases) {
    int n = -99;
    EXPECT_EQ(EMU::ParseInteger(c.text, n), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.value) << c.text;
    }
  }
}
}  // namespace
