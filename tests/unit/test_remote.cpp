// The remote connection and its commands against the tester emulator on a
// pseudo-terminal. Waits of the protocol (time-outs, pauses) run on a virtual
// clock where the tester stays silent; the bytes always cross the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "AddInFixture.h"
#include "AWU_ComPort.h"
#include "Clock.h"
#include "Forms.h"
#include "SerialTestSupport.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"
#include "VARD_Helpers.h"
#include "VARD_Remote.h"
#include "VARD_i18n.h"

namespace {
using namespace serialtest;

class Remote : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    Settings();
    tester = MakeTester("Serial0");
    tester->Start();
    remote = std::make_unique<VARD::CRemote>();
    remote->OpenPort(kTesterIndex, WIN::br115200);
    ASSERT_TRUE(remote->Port() && remote->Port()->IsReady());
  }
  // The add-in's settings file with the given lines in "COMMUNICATION".
  void Settings(const std::string& communication = std::string()) {
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini", "[COMMUNICATION]\n" + communication);
  }
  void Fault(const std::string& text) { serialtest::InjectFault(*tester, text); }
  // A tester that keeps its time by the clock goes before the add-in's
  // fixture ends.
  void TearDown() override {
    remote.reset();
    tester.reset();
    AddInFixture::TearDown();
  }
  // A fresh tester that keeps its time by the fixture's clock (set up before
  // it serves), and a fresh connection to it.
  void Restart(const std::function<void()>& setUp = nullptr) {
    remote.reset();
    tester.reset();
    tester = MakeTester("Serial0");
    KeepTimeBy(*tester, clock);
    if (setUp) setUp();
    tester->Start();
    remote = std::make_unique<VARD::CRemote>();
    remote->OpenPort(kTesterIndex, WIN::br115200);
  }
  long Count(const std::string& command) const { return serialtest::CountCommand(*tester, command); }
  // The commands the tester received, once it has answered a question sent
  // after them (so it has read everything before it), without that question
  // and the one that confirmed its answer (on a tester identified).
  std::vector<std::string> Received() {
    AnsiString value;
    EXPECT_TRUE(remote->SendAndCheck("IDN:GET:SERIALNO", value, 2));
    std::vector<std::string> all = tester->Commands();
    if (all.back() == "IDN:GET:TYPE") all.pop_back();
    all.pop_back();
    return all;
  }
  // The protocol log as written so far.
  std::string LogText() {
    if (!remote->Log()) return std::string();
    remote->Log()->Flush();
    return ReadFile(remote->Log()->FileName().ToUtf8());
  }
  // The remote's waits and the tester's time on one virtual clock.
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  Platform::ScriptedUi ui;
  Platform::UiGuard uiGuard{ui};
  std::unique_ptr<EMU::CTester> tester;
  std::unique_ptr<VARD::CRemote> remote;
};

// The cases where the tester stays silent (the protocol's waits pass on the
// fixture's virtual clock).
class SilentRemote : public Remote {};

TEST(RemoteLine, ReplyForms) {
  const struct {
    const char* reply;
    bool ok;
    const char* value;
  } cases[] = {
      {"0;VARDOLIN R8", true, "VARDOLIN R8"},
      {"0", true, ""},
      {"0;a;b", true, "a;b"},
      {";x", false, "x"},
      {"", false, ""},
      {"202;Fehler", true, "Fehler"},
      {"garbage", false, ""},  // no status: noise on the line
      {"OK;x", false, "x"},
  };
  for (const auto& c : cases) {
    AnsiString reply = c.reply;
    EXPECT_EQ(VARD::CRemote::IsLineReplyOk(reply), c.ok) << c.reply;
    EXPECT_EQ(reply, c.value) << c.reply;
  }
}

TEST_F(SilentRemote, SendAndCheckRaisesTheSecondTimeout) {
  Fault("silence:2@IDN:GET:TYPE");
  AnsiString value = "kept";
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_THROW(remote->SendAndCheck("IDN:GET:TYPE", value, 2), AWU::CTimeoutException);
  const std::uint32_t waited = clock.TickCount() - t0;
  // Two readings of five silent attempts each (600 ms, a pause between
  // them); a third reading would pass three such.
  constexpr std::uint32_t kReading = 5u * 600u + 4u * 50u;
  EXPECT_GE(waited, 2u * kReading);
  EXPECT_LT(waited, 3u * kReading);
  EXPECT_EQ(Count("IDN:GET:TYPE"), 2);
  EXPECT_EQ(value, "kept");
}

TEST_F(Remote, TwoEmptyLinesGiveFalse) {
  Fault("reply:@IDN:GET:TYPE");
  Fault("reply:@IDN:GET:TYPE");
  AnsiString value;
  EXPECT_FALSE(remote->SendAndCheck("IDN:GET:TYPE", value, 2));
  EXPECT_EQ(Count("IDN:GET:TYPE"), 2);
  EXPECT_TRUE(remote->SendAndCheck("IDN:GET:TYPE", value, 2));
  EXPECT_EQ(value, "VARDOLIN R8");
}

// How each command was answered, in a row of commands: read (a refusal with
// its code), unreadable (whole but noise, without its end, noise without
// end), or not at all. Replies not read (unreadable or none) count in a row
// until one is read; a new port starts the count afresh.
TEST_F(SilentRemote, EveryReplyIsNotedReadUnreadableOrNone) {
  using R = VARD::CRemote::EReply;
  const struct {
    bool line;  // a line command with two attempts, else an XML command
    std::vector<const char*> faults;
    R kind;
    int code;
    int inARow;
  } cases[] = {
      {false, {}, R::Read, 0, 0},
      {false, {"error:203"}, R::Read, 203, 0},
      {false, {"garble-once"}, R::Unreadable, 0, 1},
      {true, {"unended", "unended"}, R::Unreadable, 0, 2},
      {false, {"silence"}, R::None, 0, 3},
      {true, {"garbage", "garbage"}, R::Unreadable, 0, 4},
      {true, {"error:202"}, R::Read, 202, 0},
      {false, {"unended"}, R::Unreadable, 0, 1},
      {true, {"silence:2"}, R::None, 0, 2},
      {false, {"stream"}, R::Unreadable, 0, 3},
      {true, {"stream", "stream"}, R::Unreadable, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line ? "line " : "xml ") + (c.faults.empty() ? "" : c.faults[0]));
    for (const char* f : c.faults) Fault(f);
    const std::uint32_t t0 = clock.TickCount();
    if (c.line) {
      AnsiString value;
      try {
        remote->SendAndCheck("IDN:GET:TYPE", value, 2);
      } catch (const AWU::CTimeoutException&) {
      }
    } else {
      remote->RemoteON();
    }
    EXPECT_EQ(remote->LastReply(), c.kind);
    EXPECT_EQ(remote->LastCode(), c.code);
    EXPECT_EQ(remote->BadInARow(), c.inARow);
    // An XML reply without its end costs one time-out, not five attempts.
    if (!c.line && c.faults.size() && c.faults[0] == std::string("unended"))
      EXPECT_LT(clock.TickCount() - t0, 1200u);
  }
  remote->OpenPort(kTesterIndex, WIN::br115200);
  EXPECT_EQ(remote->BadInARow(), 0);
  EXPECT_EQ(remote->LastReply(), R::Read);
}

// Every reply has its command's form: the reply of another command (one that
// came late, or that a faulty line shifted) is unreadable, never this
// command's answer, and leaves the line in doubt, so that the next command
// goes out after the question that brings it back in step.
TEST_F(SilentRemote, AReplyOfAnotherFormIsUnreadable) {
  ASSERT_TRUE(remote->DoDetect());  // the line's question: the type
  using R = VARD::CRemote::EReply;
  using Send = std::function<void(VARD::CRemote&)>;
  const std::string code = EMU::XmlReply(0);
  const std::string yes = EMU::XmlReply(0, "true");
  const std::string on = EMU::XmlReply(0, "<PowerSocket value=\"ON\"/>");
  const std::string instance = EMU::XmlReply(0, "<MeasuringInstance identifier=\"RPE\" instanceID=\"1\"/>");
  const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
  const Send destroy = [](VARD::CRemote& r) { r.DestructInstance(1, "1"); };
  const Send deactivate = [](VARD::CRemote& r) { r.DeactivatePowerSocket(); };
  const Send stop = [](VARD::CRemote& r) { r.StopMeasure(1, "1"); };
  const Send isActive = [](VARD::CRemote& r) { r.PowerSocketActive(); };
  const Send isHot = [](VARD::CRemote& r) { r.PowerSocketHot(); };
  const Send needs = [](VARD::CRemote& r) { r.NeedsPowerSocket(1, "1"); };
  const Send dump = [](VARD::CRemote& r) { r.DumpParameters(1, "1"); };
  const Send result = [](VARD::CRemote& r) {
    bool ok = false;
    r.GetMeasureValue("1", ok);
  };
  const Send create = [](VARD::CRemote& r) {
    AnsiString reply;
    r.CreateInstance(1, "RPE", reply);
  };
  const Send enter = [](VARD::CRemote& r) { r.RemoteON(); };
  auto line = [](const char* command) {
    return [command](VARD::CRemote& r) {
      AnsiString value;
      r.SendAndCheck(command, value, 2);
    };
  };
  const struct {
    std::string command;  // whose reply is replaced
    std::string reply;
    Send send;
    R kind;
    int code;
    int times = 1;  // a line command tries twice
  } cases[] = {
      {"REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", yes, destroy, R::Unreadable, 0},
      {"REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", instance, destroy, R::Unreadable, 0},
      {"REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", EMU::XmlReply(303), destroy, R::Read, 303},
      {"REMOTE:POWERSOCKET:DEACTIVATE", yes, deactivate, R::Unreadable, 0},
      {"REMOTE:POWERSOCKET:DEACTIVATE", code, deactivate, R::Read, 0},
      {F + ":STOP 1", on, stop, R::Unreadable, 0},
      {"REMOTE:POWERSOCKET:ISACTIVE", code, isActive, R::Unreadable, 0},
      {"REMOTE:POWERSOCKET:ISACTIVE", yes, isActive, R::Read, 0},
      // (a switch-off's reply is no "off")
      {"REMOTE:POWERSOCKET:ISHOT", code, isHot, R::Unreadable, 0},
      {"REMOTE:POWERSOCKET:ISHOT", yes, isHot, R::Read, 0},
      {F + ":NEEDSPOWERSOCKET 1", yes, needs, R::Unreadable, 0},
      {F + ":DUMP 1", code, dump, R::Unreadable, 0},
      {F + ":RESULT:DUMP 1", code, result, R::Unreadable, 0},
      {"REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE", code, create, R::Unreadable, 0},
      {"REMOTE:ENTER", instance, enter, R::Unreadable, 0},
      {"IDN:GET:FIRMWARE", "0;21040017", line("IDN:GET:FIRMWARE"), R::Unreadable, 0, 2},
      {"IDN:GET:FIRMWARE", "0;03.01.00", line("IDN:GET:FIRMWARE"), R::Read, 0},
      {"REMOTE:VERSION", "0;1", line("REMOTE:VERSION"), R::Unreadable, 0, 2},
      {"IDN:HAS:REMOTE_CONTROL", "0;00.00.008", line("IDN:HAS:REMOTE_CONTROL"), R::Unreadable, 0, 2},
      {"IDN:GET:CALIB_DATETIME", "0;00.00.008", line("IDN:GET:CALIB_DATETIME"), R::Unreadable, 0, 2},
      {"IDN:GET:RECALIB_DATETIME", "0;ndef", line("IDN:GET:RECALIB_DATETIME"), R::Read, 0},
      {"IDN:GET:RECALIB_DATETIME", "0;03.01.00", line("IDN:GET:RECALIB_DATETIME"), R::Unreadable, 0, 2},
      {"IDN:GET:TYPE", "0;", line("IDN:GET:TYPE"), R::Unreadable, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " <- " + c.reply);
    for (int i = 0; i < c.times; ++i) Fault("reply:" + c.reply + "@" + c.command);
    c.send(*remote);
    EXPECT_EQ(remote->LastReply(), c.kind);
    EXPECT_EQ(remote->LastCode(), c.code);
    EXPECT_EQ(remote->Line(), c.kind == R::Read ? VARD::ELine::InStep : VARD::ELine::Missed);
    // The next command goes out after the type's question only on a line in
    // doubt (the question after its answer aside).
    const long questions = Count("IDN:GET:TYPE");
    Received();
    EXPECT_EQ(Count("IDN:GET:TYPE") - questions, c.kind == R::Read ? 1 : 2);
  }
}

// Noise without end that begins as a reply may: the log keeps the start of
// the reply and says how much was left out.
TEST_F(SilentRemote, TheLogKeepsTheStartOfNoiseWithoutEnd) {
  EMU::CFault stream;
  ASSERT_TRUE(EMU::ParseFault("stream@REMOTE:ENTER", stream));
  stream.text = "<\x02#~\x1B\x7F?";
  tester->InjectFault(stream);
  EXPECT_FALSE(remote->RemoteON());
  EXPECT_EQ(remote->LastReply(), VARD::CRemote::EReply::Unreadable);
  const std::string log = LogText();
  std::size_t noise = 0;
  for (std::size_t at = log.find("#~"); at != std::string::npos; at = log.find("#~", at + 2)) ++noise;
  EXPECT_LE(noise, VARD::kReplyLimits.logged / 7 + 1);  // "#~" once in 7 bytes of noise
  EXPECT_GT(noise, 0u);
  const std::string left = std::to_string(VARD::kReplyLimits.bytes - VARD::kReplyLimits.logged);
  EXPECT_NE(log.find("###### " + left + " more bytes read, not logged ######"), std::string::npos);
  EXPECT_NE(log.find("###### Read ended after " + std::to_string(VARD::kReplyLimits.bytes) + " bytes in "),
            std::string::npos);
}

TEST_F(Remote, DumpIsCutAtTheFirstEndTag) {
  tester->WithState([](EMU::CTester& t) {
    t.database.dump = "<VARDOLIN><A/></VARDOLIN>junk</VARDOLIN>";
    return 0;
  });
  AnsiString text = "old";
  EXPECT_TRUE(remote->ReceiveDatabase(text));
  EXPECT_EQ(text, "<VARDOLIN><A/></VARDOLIN>");

  tester->WithState([](EMU::CTester& t) {
    t.database.dump = "<VARDOLIN><A/>";
    return 0;
  });
  text = "old";
  EXPECT_TRUE(remote->SendCommand("DATABASE:GET:DATA"));
  EXPECT_FALSE(remote->ReceiveDatabaseText(text));
  EXPECT_EQ(text, "old");
}

// A hang-up ends the exchange with the port error at once and closes the port.
TEST_F(Remote, DeadPortEndsTheExchangeAndIsClosed) {
  Fault("cut@IDN:GET:TYPE");
  EXPECT_THROW(remote->DoDetect(), AWU::CPortException);
  EXPECT_EQ(Count("IDN:GET:TYPE"), 1);
  EXPECT_EQ(remote->Port(), nullptr);
  EXPECT_THROW(remote->RemoteON(), AWU::CPortException);
  AnsiString value;
  EXPECT_THROW(remote->SendAndCheck("IDN:GET:TYPE", value, 2), AWU::CPortException);
}

TEST_F(Remote, IdentityFillsTheTesterInfo) {
  remote->SetFullIdentification(true);
  tester->identity.Set("type", "vardolin r8 plus");
  tester->identity.Set("manufacturer", "");
  tester->identity.Set("serialno", "");
  tester->identity.Set("remote_version", "00.00.006");
  tester->identity.Set("calib_datetime", "ndef");
  tester->identity.Set("recalib_datetime", "2027-03-02T09:15:00.000");
  ASSERT_TRUE(remote->DoDetect());
  const AW::CTesterInfo info = remote->GetTesterInfo();
  EXPECT_EQ(info.TesterType, u"VARDOLIN R8 PLUS");
  EXPECT_EQ(info.Manufacturer, u"TARVEN KOLBINGER");
  EXPECT_EQ(info.SerialNo, u"?");
  EXPECT_EQ(info.Firmware, u"03.01.00");
  EXPECT_EQ(info.LastCalibration, 0.0);  // "ndef" leaves it
  EXPECT_NE(info.NextCalibration, 0.0);
  EXPECT_EQ(remote->RemoteVersion(), u"00.00.006");
  EXPECT_EQ(LogText().find("calibration date could not"), std::string::npos);
  // Each field after the type stands once the type's question asked after it
  // is answered next.
  const std::string type = "IDN:GET:TYPE";
  EXPECT_EQ(tester->Commands(),
            (std::vector<std::string>{"<XMLABORT />", type, "IDN:HAS:REMOTE_CONTROL", type, "REMOTE:VERSION", type,
                                      "IDN:GET:MANUFACTURER", type, "IDN:GET:SERIALNO", type, "IDN:GET:FIRMWARE",
                                      type, "IDN:GET:CALIB_DATETIME", type, "IDN:GET:RECALIB_DATETIME", type}));
}

// A tester that answers an identity command late and in order (inside the
// drain window, beyond it, that command's retry late as well, or less late),
// with a serial number of digits alone, in the full identification and in the
// search's short one (the type followed by the manufacturer), or that answers
// one with noise twice: each field of the identity is its own command's
// answer, or the identity fails naming the command whose answer did not come
// or could not be read.
TEST_F(SilentRemote, EachIdentityFieldIsItsOwnAnswerOrTheIdentityFailsNamingIt) {
  const char* const commands[] = {"<XMLABORT />",         "IDN:GET:TYPE",     "IDN:HAS:REMOTE_CONTROL",
                                  "REMOTE:VERSION",       "IDN:GET:MANUFACTURER", "IDN:GET:SERIALNO",
                                  "IDN:GET:FIRMWARE",     "IDN:GET:CALIB_DATETIME", "IDN:GET:RECALIB_DATETIME"};
  const EMU::CIdentity own;
  const double lastCalibration = VARD::ParseDeviceDateTime(UnicodeString(AnsiString(own.calibDateTime)));
  const double nextCalibration = VARD::ParseDeviceDateTime(UnicodeString(AnsiString(own.recalibDateTime)));
  int identified = 0, failed = 0;
  const struct {
    bool full;
    const char* serial;
  } identities[] = {{true, "21040017"}, {false, "21040017"}};
  // (a reply sent twice, the copy after the next command: the tester is
  // found, every field its own)
  const std::vector<std::vector<const char*>> lates = {
      {"delay:1500"}, {"delay:4000"}, {"delay:1500:2"}, {"delay:700", "delay:1500"}, {"twice"}, {"garble:2"}};
  for (const auto& [full, serial] : identities) {
    for (const auto& late : lates) {
      for (const char* command : commands) {
        const bool asked = full || std::string(command).find("REMOTE") == std::string::npos;
        if (!asked) continue;
        SCOPED_TRACE(std::string(late[0]) + (late.size() > 1 ? " after " + std::string(late.back()) : "") + "@" +
                     command + ", serial " + serial + (full ? "" : ", short"));
        Restart([&] {
          tester->identity.Set("serialno", serial);
          for (const char* fault : late) Fault(std::string(fault) + "@" + command);
        });
        remote->SetFullIdentification(full);
        bool ok = false;
        try {
          ok = remote->DoDetect();
        } catch (const System::Sysutils::Exception&) {
        }
        if (late[0] == std::string("twice")) {
          EXPECT_TRUE(ok) << remote->IdentityFailure().ToUtf8();
        }
        if (!ok) {
          ++failed;
          const std::string why = remote->IdentityFailure().ToUtf8();
          EXPECT_TRUE(why.rfind("IDN:", 0) == 0 || why.rfind("REMOTE:VERSION:", 0) == 0 ||
                      why.rfind("<XMLABORT />:", 0) == 0)
              << why;
          // Once the tester has answered its type, the user reads that it was
          // found and then which of its replies failed.
          const bool typeKnown = why.rfind("<XMLABORT />:", 0) != 0 && why.rfind("IDN:GET:TYPE:", 0) != 0;
          EXPECT_EQ(remote->NoTesterText(),
                    VARD::GetIDSText(typeKnown ? 454 : 55) + u"\n" + remote->IdentityFailure());
          continue;
        }
        ++identified;
        const AW::CTesterInfo info = remote->GetTesterInfo();
        EXPECT_EQ(info.TesterType.ToUtf8(), own.type);
        if (full) EXPECT_EQ(remote->RemoteVersion().ToUtf8(), own.remoteVersion);
        EXPECT_EQ(info.Manufacturer.ToUtf8(), own.manufacturer);
        EXPECT_EQ(info.SerialNo.ToUtf8(), serial);
        EXPECT_EQ(info.Firmware.ToUtf8(), own.firmware);
        EXPECT_EQ(info.LastCalibration, lastCalibration);
        EXPECT_EQ(info.NextCalibration, nextCalibration);
        EXPECT_TRUE(remote->IdentityFailure().IsEmpty());
      }
    }
  }
  // Both ends are reached: a late answer is waited for where it can be.
  EXPECT_GT(identified, 0);
  EXPECT_GT(failed, 0);
}

// A tester that sends a reply twice, the copy coming after the next command
// went out, that command's own reply right behind the copy or a little later:
// no command takes the copy for its reply. Its reply counts as unread (never
// as the copy's "done" or "yes") and the line is brought back in step before
// the next command. Where the outcome is what the user is told (remote mode
// left, an instance made, the identity's fields), an own reply that comes
// seconds after the copy is seen as well.
TEST_F(SilentRemote, AReplyIsUsedOnlyForItsOwnCommandACopyIncluded) {
  using Send = std::function<void(VARD::CRemote&)>;
  const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
  const std::string destroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1";
  const std::string off = "REMOTE:POWERSOCKET:DEACTIVATE";
  const std::string choose = "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION RPE";
  const std::string create = "REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE";
  AnsiString reply;
  const Send made = [&reply](VARD::CRemote& r) {
    r.RemoteON();
    r.CreateInstance(1, "RPE", reply);
  };
  const Send nothing = [](VARD::CRemote&) {};
  // An instance made, and the tester refuses to leave remote mode.
  const Send madeAndStays = [this, &made](VARD::CRemote& r) {
    made(r);
    tester->WithState([](EMU::CTester& t) {
      t.On("REMOTE:LEAVE", 0, [](EMU::CTester&, const std::string&, const std::vector<std::string>&) {
        return EMU::XmlReply(203);
      });
      return 0;
    });
  };
  // An instance made, and the tester refuses to destroy it.
  const Send madeAndKept = [this, &made](VARD::CRemote& r) {
    made(r);
    tester->WithState([](EMU::CTester& t) {
      t.On("REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION", 1,
           [](EMU::CTester&, const std::string&, const std::vector<std::string>&) { return EMU::XmlReply(500); });
      return 0;
    });
  };
  const EMU::CIdentity own;
  const auto ownSerial = [&own](VARD::CRemote& r) {
    return !r.DoDetect() || r.GetTesterInfo().SerialNo.ToUtf8() != own.serialNo;
  };
  const struct {
    std::vector<std::string> faults;
    Send before;  // what the tester holds first
    Send first;   // whose reply is sent twice
    // The next command: true when it took the copy for its reply.
    std::function<bool(VARD::CRemote&)> tookCopy;
  } cases[] = {
      {{"twice@" + off, "error:203@REMOTE:LEAVE"}, made,
       [](VARD::CRemote& r) { r.DeactivatePowerSocket(); },
       [](VARD::CRemote& r) { return r.RemoteOFF() || r.Answered(); }},
      {{"twice@" + off, "delay:300@REMOTE:LEAVE"}, madeAndStays,
       [](VARD::CRemote& r) { r.DeactivatePowerSocket(); },
       [](VARD::CRemote& r) { return r.RemoteOFF() || r.Answered(); }},
      {{"twice@" + off, "delay:1500@REMOTE:LEAVE"}, madeAndStays,
       [](VARD::CRemote& r) { r.DeactivatePowerSocket(); },
       [](VARD::CRemote& r) { return r.RemoteOFF() || r.Answered(); }},
      {{"twice@" + off, "delay:2500@REMOTE:LEAVE"}, madeAndStays,
       [](VARD::CRemote& r) { r.DeactivatePowerSocket(); },
       [](VARD::CRemote& r) { return r.RemoteOFF() || r.Answered(); }},
      // (the switch-off's "done" twice, the destroy's own refusal a little
      // later: the destroy is not taken)
      {{"twice@" + off, "delay:300@" + destroy}, madeAndKept,
       [](VARD::CRemote& r) { r.DeactivatePowerSocket(); },
       [](VARD::CRemote& r) { return r.DestructInstance(1, "1") || r.Answered(); }},
      {{"twice@" + off, "delay:1500@" + destroy}, madeAndKept,
       [](VARD::CRemote& r) { r.DeactivatePowerSocket(); },
       [](VARD::CRemote& r) { return r.DestructInstance(1, "1") || r.Answered(); }},
      {{"twice@" + choose}, nothing, [&reply](VARD::CRemote& r) { r.ChooseMeasure(1, "RPE", reply); },
       [&reply](VARD::CRemote& r) { return r.CreateInstance(1, "RPE", reply) || r.Answered(); }},
      {{"twice@" + choose, "delay:300@" + create}, nothing,
       [&reply](VARD::CRemote& r) { r.ChooseMeasure(1, "RPE", reply); },
       [&reply](VARD::CRemote& r) { return r.CreateInstance(1, "RPE", reply) || r.Answered(); }},
      {{"twice@" + choose, "delay:1500@" + create}, nothing,
       [&reply](VARD::CRemote& r) { r.ChooseMeasure(1, "RPE", reply); },
       [&reply](VARD::CRemote& r) { return r.CreateInstance(1, "RPE", reply) || r.Answered(); }},
      {{"twice@REMOTE:POWERSOCKET:ISACTIVE",
        "reply:" + EMU::XmlReply(0, "false") + "@REMOTE:POWERSOCKET:ISHOT"},
       [](VARD::CRemote& r) {
         r.RemoteON();
         r.ActivatePowerSocket("regular false false 0.01");
       },
       [](VARD::CRemote& r) { r.PowerSocketActive(); },
       [](VARD::CRemote& r) { return r.PowerSocketHot() != VARD::CRemote::EAnswer::Unknown; }},
      {{"twice@" + F + ":PARAMETER:SET 1 P_RPE_CURRENT 2"}, made,
       [](VARD::CRemote& r) { r.SetParameter(1, "1 P_RPE_CURRENT 2"); },
       [](VARD::CRemote& r) {
         r.GetParameter(1, "1 P_RPE_CURRENT");
         return r.Answered();
       }},
      // (the identity's calibration dates: its last answer a little later)
      {{"twice@IDN:GET:CALIB_DATETIME", "delay:1500@IDN:GET:RECALIB_DATETIME"}, nothing, nothing,
       [&own](VARD::CRemote& r) {
         return !r.DoDetect() || r.GetTesterInfo().NextCalibration !=
                                     VARD::ParseDeviceDateTime(UnicodeString(AnsiString(own.recalibDateTime)));
       }},
      // (the maker's reply twice, the serial number's own after its copy;
      // the type's twice, the maker's own after its copy)
      {{"twice@IDN:GET:MANUFACTURER", "delay:300@IDN:GET:SERIALNO"}, nothing, nothing, ownSerial},
      {{"twice@IDN:GET:TYPE", "delay:300@IDN:GET:MANUFACTURER"}, nothing, nothing,
       [&own](VARD::CRemote& r) {
         return !r.DoDetect() || r.GetTesterInfo().Manufacturer.ToUtf8() != own.manufacturer;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.back());
    Restart();
    ASSERT_TRUE(remote->DoDetect());  // the line's question: the type
    c.before(*remote);
    for (const std::string& f : c.faults) Fault(f);
    c.first(*remote);
    EXPECT_FALSE(c.tookCopy(*remote));
    // The next command's reply is its own, at the first attempt.
    AnsiString value;
    EXPECT_TRUE(remote->SendAndCheck("IDN:GET:SERIALNO", value, 1));
    EXPECT_EQ(std::string(value.view()), own.serialNo);
  }
}

// An instance made and remote mode left stand once the line's question,
// asked after the reply, is answered next: on a clean line a question's
// round trip, far less than a character time-out of quiet. A reply the
// tester sends twice stands too: its copy says what its own says.
TEST_F(SilentRemote, WhatTheUserIsToldStandsAtTheCostOfOneQuestion) {
  const std::string create = "REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE";
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "each reply twice" : "clean");
    Restart();
    ASSERT_TRUE(remote->DoDetect());
    ASSERT_TRUE(remote->RemoteON());
    AnsiString reply;
    ASSERT_TRUE(remote->ChooseMeasure(1, "RPE", reply));
    if (twice) Fault("twice@" + create);
    std::uint32_t t0 = clock.TickCount();
    ASSERT_TRUE(remote->CreateInstance(1, "RPE", reply));
    EXPECT_LT(clock.TickCount() - t0, 100u);
    EXPECT_EQ(remote->ParseInstanceId(reply, "RPE"), "1");
    if (twice) Fault("twice@REMOTE:LEAVE");
    t0 = clock.TickCount();
    EXPECT_TRUE(remote->RemoteOFF());
    EXPECT_LT(clock.TickCount() - t0, 100u);
    EXPECT_EQ(remote->Line(), VARD::ELine::InStep);
  }
}

// A long answer (the language file, the definitions list, the dump) that
// comes 8 s late, after its read gave up: the next ask goes out once the line
// is back in step (the late answer dropped on the way), and takes its own.
TEST_F(SilentRemote, ALateLongAnswerIsAskedAgainOnceTheLineIsBackInStep) {
  const std::string dump = "<VARDOLIN><A/></VARDOLIN>";
  const struct {
    std::string command;
    std::function<bool(VARD::CRemote&)> ask;  // true: its answer read whole
  } cases[] = {
      {"DATABASE:GET:TRANSLATIONFILE",
       [](VARD::CRemote& r) {
         AnsiString text;
         VARD::CSTRMap map;
         return r.ReceiveTranslationFile(text) && r.ParseTranslationFile(text, map);
       }},
      {"REMOTE:ENVIRONMENT:LIST:DEFINITIONS",
       [](VARD::CRemote& r) {
         AnsiString list;
         return r.ListDefinitions(list) && r.ParseDefinitionList(list).count("RPE") == 1;
       }},
      {"DATABASE:GET:DATA",
       [&dump](VARD::CRemote& r) {
         AnsiString text;
         return r.ReceiveDatabase(text) && std::string(text.view()) == dump;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Restart([&] { tester->database.dump = dump; });
    ASSERT_TRUE(remote->DoDetect());
    Fault("delay:8000@" + c.command);
    EXPECT_FALSE(c.ask(*remote));
    EXPECT_EQ(remote->LastReply(), VARD::CRemote::EReply::None);
    EXPECT_TRUE(c.ask(*remote));
    EXPECT_EQ(Count(c.command), 2);
    EXPECT_EQ(remote->Line(), VARD::ELine::InStep);
  }
}

TEST_F(Remote, AnotherModelFailsAfterTwoCommands) {
  tester->identity.Set("type", "VARDOLIN R7");
  EXPECT_FALSE(remote->DoDetect());
  EXPECT_EQ(tester->Commands(), (std::vector<std::string>{"<XMLABORT />", "IDN:GET:TYPE"}));
}

TEST_F(Remote, UnreadableCalibrationDateWritesTheComment) {
  tester->identity.Set("calib_datetime", "2026-13-45T99:00:00.000");
  ASSERT_TRUE(remote->DoDetect());
  EXPECT_EQ(remote->GetTesterInfo().LastCalibration, 0.0);
  EXPECT_NE(LogText().find("Last calibration date could not be converted!"), std::string::npos);
}

TEST_F(Remote, TranslationFileLosesItsStatus) {
  AnsiString text;
  ASSERT_TRUE(remote->ReceiveTranslationFile(text));
  EXPECT_EQ(text.Pos("<LANGUAGES>"), 1);
  EXPECT_EQ(text.SubString(text.Length() - 11, 12), "</LANGUAGES>");
  VARD::CSTRMap map;
  EXPECT_TRUE(remote->ParseTranslationFile(text, map));
  EXPECT_EQ(map["TS1187"], "normal");

  Fault("reply:<LANGUAGES/></LANGUAGES>@DATABASE:GET:TRANSLATIONFILE");
  ASSERT_TRUE(remote->ReceiveTranslationFile(text));
  EXPECT_EQ(text, "<LANGUAGES/></LANGUAGES>");  // no status: taken whole
  EXPECT_FALSE(remote->ParseTranslationFile(text, map));  // no German file
  EXPECT_TRUE(map.empty());
}

TEST_F(Remote, UploadSendsEveryLineAndReportsRefusalAndHangUp) {
  const AnsiString file = "<VARDOLIN>\n<A/>\n</VARDOLIN>\n";
  int maximum = -1;
  ui.WhenShown(u"TDLG_PROGBAR", [&](Forms::TForm& f) {
    if (auto* p = dynamic_cast<TProgressDLG*>(&f)) maximum = p->GetMax();
  });
  EXPECT_TRUE(remote->SendDatabase(file));
  EXPECT_EQ(maximum, 3);
  EXPECT_EQ(tester->WithState([](EMU::CTester& t) { return t.database.uploads; }),
            std::vector<std::string>{std::string(file.view())});

  // The tester refuses the abort twice: nothing goes out after it, not even
  // the announcement (which would leave the tester empty), and that is no success.
  Fault("reply:@<XMLABORT />");
  Fault("reply:@<XMLABORT />");
  const long aborts = Count("<XMLABORT />");
  EXPECT_FALSE(remote->SendDatabase(file));
  EXPECT_EQ(Received().back(), "<XMLABORT />");
  EXPECT_EQ(Count("<XMLABORT />"), aborts + 2);
  EXPECT_EQ(Count("DATABASE:SET:DATA"), 1);

  // The tester hangs up after the first line.
  Fault("cut:2@DATABASE:SET:DATA");
  EXPECT_FALSE(remote->SendDatabase(file));
  EXPECT_EQ(remote->Port(), nullptr);
}

TEST_F(Remote, AnUploadIsDoneOnlyWhenTheTesterAnsweredWithAStatus) {
  const AnsiString file = "<VARDOLIN>\n<A/>\n</VARDOLIN>\n";
  const struct {
    std::vector<std::string> faults;
    bool done;
    bool sent;  // the file went to the tester
  } cases[] = {
      {{"garbage@<XMLABORT />", "garbage@<XMLABORT />"}, false, false},  // no status, twice
      {{"garbage@<XMLABORT />"}, true, true},                             // the second attempt has one
      {{"reply:OK@<XMLABORT />", "reply:OK@<XMLABORT />"}, false, false},
      {{"garbage@DATABASE:SET:DATA"}, true, true},            // noise after a whole upload: no objection
      {{"reply:202;Fehler@DATABASE:SET:DATA"}, false, true},  // the tester objects
      {{"reply:0;@DATABASE:SET:DATA"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.front());
    for (const std::string& f : c.faults) Fault(f);
    const long announced = Count("DATABASE:SET:DATA");
    const std::size_t uploads = tester->WithState([](EMU::CTester& t) { return t.database.uploads.size(); });
    EXPECT_EQ(remote->SendDatabase(file), c.done);
    EXPECT_EQ(Received().back(), c.sent ? "DATABASE:SET:DATA" : "<XMLABORT />");
    EXPECT_EQ(Count("DATABASE:SET:DATA"), announced + (c.sent ? 1 : 0));
    const auto got = tester->WithState([](EMU::CTester& t) { return t.database.uploads; });
    ASSERT_EQ(got.size(), uploads + (c.sent ? 1 : 0));
    if (c.sent) EXPECT_EQ(got.back(), std::string(file.view()));
  }
  // A text without a whole line is no upload: nothing goes out.
  const long aborts = Count("<XMLABORT />");
  EXPECT_FALSE(remote->SendDatabase("<VARDOLIN/>"));
  EXPECT_EQ(Received().back(), "IDN:GET:SERIALNO");  // the last question before
  EXPECT_EQ(Count("<XMLABORT />"), aborts);
}

TEST_F(Remote, StartRetriesBusyOnce) {
  tester->WithState([](EMU::CTester& t) {
    t.measuring.startCodes = {301, 0, 301, 301};
    return 0;
  });
  AnsiString reply;
  ASSERT_TRUE(remote->CreateInstance(1, "RPE", reply));
  const AnsiString id = remote->ParseInstanceId(reply, "RPE");
  ASSERT_EQ(id, "1");
  EXPECT_TRUE(remote->StartMeasure(1, id));
  EXPECT_FALSE(remote->StartMeasure(1, id));
  const std::string log = LogText();
  const std::string comment = "Measurement could not be started! Error: 301!";
  EXPECT_NE(log.find(comment), std::string::npos);
  EXPECT_EQ(log.find(comment, log.find(comment) + 1), std::string::npos);  // one comment
  EXPECT_EQ(Count("REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION:START 1"), 4);
}

TEST_F(Remote, CreateWithAnErrorCodeIsOkButTheIdRaises) {
  Fault("error:303@REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE");
  AnsiString reply;
  EXPECT_TRUE(remote->CreateInstance(1, "RPE", reply));
  EXPECT_THROW(remote->ParseInstanceId(reply, "RPE"), System::Sysutils::Exception);
}

TEST_F(SilentRemote, AbortTransferWarnsOnlyWithAPort) {
  Fault("silence:2@<XMLABORT />");
  remote->AbortTransfer();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, VARD::GetIDSText(50));
  remote->ClosePort();
  remote->AbortTransfer();
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(Remote, LoggingOffWritesNoFile) {
  const std::string path = AWU::CFileLogStream::DefaultFileName().ToUtf8();
  remote.reset();
  std::filesystem::remove(path);
  Settings("Logging active=0\n");
  remote = std::make_unique<VARD::CRemote>();
  remote->OpenPort(kTesterIndex, WIN::br115200);
  tester->identity.Set("calib_datetime", "2026-13-45T99:00:00.000");
  EXPECT_TRUE(remote->DoDetect());  // a comment it would write
  EXPECT_FALSE(remote->StartMeasure(1, "9"));  // unknown instance: false, and no comment
  remote.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << path << "\n" << ReadFile(path);
}

// One measuring function and one check through their whole life, on a
// tester found by its identity: each command goes out once and takes its own
// reply, with no question to bring the line back in step.
TEST_F(Remote, MeasuringInstanceLifeCycle) {
  tester->WithState([](EMU::CTester& t) {
    t.measuring.needsPowerSocket.insert("RPE");
    t.measuring.checkResults["ClosedCircuitCheck"] = {"PASSED", "3"};
    return 0;
  });
  ASSERT_TRUE(remote->DoDetect());
  const std::size_t identity = tester->Commands().size();
  const long questions = Count("IDN:GET:TYPE");
  ASSERT_TRUE(remote->RemoteON());
  AnsiString reply;
  ASSERT_TRUE(remote->ListDefinitions(reply));
  EXPECT_EQ(remote->ParseDefinitionList(reply).count("RPE"), 1u);
  ASSERT_TRUE(remote->ChooseMeasure(1, "RPE", reply));
  remote->ParseParameterDefinitions(reply);
  const AnsiString current = remote->Parser().parameterIds["TS1176"];
  EXPECT_EQ(current, "P_RPE_CURRENT");
  ASSERT_TRUE(remote->CreateInstance(1, "RPE", reply));
  const AnsiString id = remote->ParseInstanceId(reply, "RPE");
  ASSERT_FALSE(id.IsEmpty());
  EXPECT_EQ(remote->IsParameterRelevant(1, id + " " + current), VARD::CRemote::EAnswer::Yes);
  EXPECT_TRUE(remote->SetParameter(1, id + " " + current + " 2"));
  EXPECT_EQ(remote->GetParameter(1, id + " " + current), "2");
  // The dump holds every parameter of the measurement, the one set with its value.
  const auto dump = remote->DumpParameters(1, id);
  ASSERT_EQ(dump.size(), 6u);
  const auto set = std::find_if(dump.begin(), dump.end(), [](const auto& p) { return p.identifier == u"P_RPE_CURRENT"; });
  ASSERT_NE(set, dump.end());
  EXPECT_EQ(set->value, u"2");
  EXPECT_EQ(remote->NeedsPowerSocket(1, id), VARD::CRemote::EAnswer::Yes);
  EXPECT_TRUE(remote->ActivatePowerSocket("regular false false 0.01"));
  EXPECT_EQ(remote->PowerSocketActive(), VARD::CRemote::EAnswer::Yes);
  EXPECT_EQ(remote->PowerSocketHot(), VARD::CRemote::EAnswer::Yes);
  EXPECT_TRUE(remote->StartMeasure(1, id));
  bool ok = false;
  const auto values = remote->GetMeasureValue(id, ok);
  EXPECT_TRUE(ok);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values[0].pure.value, u"0.12");
  EXPECT_TRUE(remote->StopMeasure(1, id));
  EXPECT_TRUE(remote->DeactivatePowerSocket());
  EXPECT_EQ(remote->PowerSocketActive(), VARD::CRemote::EAnswer::No);
  EXPECT_TRUE(remote->DestructInstance(1, id));
  EXPECT_FALSE(remote->DestructInstance(1, id));  // gone: an error code

  ASSERT_TRUE(remote->CreateInstance(0, "ClosedCircuitCheck", reply));
  const AnsiString check = remote->ParseInstanceId(reply, "ClosedCircuitCheck");
  EXPECT_TRUE(remote->StartMeasure(0, check));
  const VARD::CCheckResult result = remote->GetCheckMResult(check, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(result.result, u"PASSED");
  EXPECT_EQ(result.index, u"3");
  EXPECT_TRUE(remote->RemoteOFF());
  // (and one question after each instance made, each destroy and remote
  // mode left)
  EXPECT_EQ(tester->Commands().size(), identity + 23 + 5);
  EXPECT_EQ(Count("IDN:GET:TYPE"), questions + 5);
}

}  // namespace

namespace {
// A handler that runs while an exchange waits and sends a command of its own.
VARD::CRemote* g_nestedRemote = nullptr;
int g_nestedTries = 0;
std::string g_nestedError;
void SendFromThePump() {
  if (!g_nestedRemote || !g_nestedRemote->Exchanging() || g_nestedTries) return;
  ++g_nestedTries;
  try {
    g_nestedRemote->RemoteON();
  } catch (const System::Sysutils::Exception& e) {
    g_nestedError = e.Message.ToUtf8();
  }
}
}  // namespace

TEST_F(Remote, RefusesACommandWhileAReplyIsPending) {
  tester->WithState([](EMU::CTester& t) {
    t.measuring.socketOn = true;
    return 0;
  });
  g_nestedRemote = remote.get();
  AWU::SetMessagePump(&SendFromThePump);
  const bool active = remote->PowerSocketActive() == VARD::CRemote::EAnswer::Yes;
  AWU::SetMessagePump(&Forms::ProcessMessages);
  g_nestedRemote = nullptr;
  EXPECT_EQ(g_nestedTries, 1);
  EXPECT_NE(g_nestedError.find("busy"), std::string::npos);
  EXPECT_TRUE(active);  // the pending exchange got its own reply
  EXPECT_EQ(Count("REMOTE:ENTER"), 0);
  EXPECT_FALSE(remote->Exchanging());
}
