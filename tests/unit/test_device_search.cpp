// The search for the tester on the COM ports and the device connection of
// import and export, against emulated testers on pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AddInFixture.h"
#include "Clock.h"
#include "Controls.h"
#include "SerialTestSupport.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"
#include "VARD_Globals.h"
#include "VARD_ImportExport.h"
#include "VARD_IniFile.h"
#include "VARD_Remote.h"
#include "VARD_i18n.h"

namespace {
using namespace serialtest;

constexpr const char* kBluetoothCom = "COM232";
constexpr int kBluetoothIndex = 231;

class DeviceSearch : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    Settings("Used port=-1\n");
  }
  void Settings(const std::string& communication) {
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini",
                                  "[COMMUNICATION]\nLogging active=0\n" + communication);
  }
  std::unique_ptr<EMU::CTester> Tester(const char* com, const std::string& type) {
    auto t = std::make_unique<EMU::CTester>();
    t->RegisterAs(com, type);
    t->identity.Set("serialno", std::string("SN-") + com);
    t->Start();
    return t;
  }
  int Questions() const {
    int n = 0;
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg && c.text.Pos(u"über Bluetooth")) ++n;
    return n;
  }

  // The search's waits and the testers' time on one virtual clock.
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  Platform::ScriptedUi ui;
  Platform::UiGuard uiGuard{ui};
};

TEST_F(DeviceSearch, ASerialTesterBeforeABluetoothPortEndsTheSearchWithoutAQuestion) {
  auto serial = Tester(kTesterCom, "Serial0");
  auto bluetooth = Tester(kBluetoothCom, "BthModem0");
  VARD::CImportExport device;
  EXPECT_TRUE(device.Connect());
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(CountCommand(*serial, "IDN:GET:SERIALNO"), 1);
  EXPECT_TRUE(bluetooth->Commands().empty());
  // Found: its type and serial number are kept in the settings.
  VARD::CIniFile settings;
  EXPECT_EQ(settings.LastTestDeviceSerialNo.ToUtf8(), "SN-COM231");
  EXPECT_FALSE(settings.LastTestDeviceType.IsEmpty());
}

TEST_F(DeviceSearch, WithBluetoothAsThePortTypeSerialPortsAreNotProbed) {
  Settings("Used port=-1\nUsed port type=Bluetooth\n");
  auto serial = Tester(kTesterCom, "Serial0");
  auto bluetooth = Tester(kBluetoothCom, "BthModem0");
  ui.Answer(Platform::IDYES);
  VARD::CImportExport device;
  EXPECT_TRUE(device.Connect());
  EXPECT_TRUE(serial->Commands().empty());
  EXPECT_EQ(Questions(), 1);
}

TEST_F(DeviceSearch, TheBluetoothQuestionDecides) {
  auto bluetooth = Tester(kBluetoothCom, "BthModem0");
  {
    SCOPED_TRACE("No: refused, the search finds nothing");
    ui.Answer(Platform::IDNO);
    VARD::CImportExport device;
    EXPECT_FALSE(device.Connect());
    EXPECT_EQ(CountCommand(*bluetooth, "<XMLABORT />"), 1);
  }
  {
    SCOPED_TRACE("Cancel: the search ends as cancelled and the tester is told");
    ui.Answer(Platform::IDCANCEL);
    VARD::CImportExport device;
    EXPECT_THROW(device.Connect(), EProgressException);
    // One from the identification, one for the cancel.
    EXPECT_EQ(CountCommand(*bluetooth, "<XMLABORT />"), 3);
  }
}

TEST_F(DeviceSearch, AConfiguredPortOutsideTheListIsProbedAsSerial) {
  Settings("Used port=" + std::to_string(kTesterIndex) + "\nUsed port type=\n");
  auto unlisted = Tester(kTesterCom, "");
  VARD::CImportExport device;
  EXPECT_TRUE(device.Connect());
  EXPECT_EQ(Questions(), 0);
}

// Reports each probe; cancels or fails as told.
struct Handler : AW::ADetectionHandler {
  enum { none, cancel, fail } action = none;
  int probes = 0;
  void OnProbePort(const UnicodeString&, const UnicodeString&) override {
    ++probes;
    if (action == cancel) throw EProgressException(epUserCancel);
    if (action == fail) throw System::Exception(u"Anzeige kaputt");
  }
  void OnTesterFound(AW::ATester*) override {}
  std::int32_t Signal() override { return 0; }
};

TEST_F(DeviceSearch, AProbeEndsOnPortFailuresButTheUsersCancelEndsTheSearch) {
  auto serial = Tester(kTesterCom, "Serial0");
  VARD::CRemote remote;
  Handler handler;
  EXPECT_TRUE(remote.ProbePort(kTesterIndex, handler, WIN::br115200, true));
  EXPECT_FALSE(remote.ProbePort(kMissingIndex, handler, WIN::br115200, false));
  handler.action = Handler::fail;
  EXPECT_FALSE(remote.ProbePort(kTesterIndex, handler, WIN::br115200, true));
  handler.action = Handler::cancel;
  EXPECT_THROW(remote.ProbePort(kTesterIndex, handler, WIN::br115200, true), EProgressException);
  EXPECT_EQ(handler.probes, 4);
}

// A port whose peer answers every command with noise without end: the probe
// ends, finds no tester and closes the port.
TEST_F(DeviceSearch, NoiseWithoutEndEndsTheProbe) {
  auto noisy = std::make_unique<EMU::CTester>();
  noisy->RegisterAs(kTesterCom, "Serial0");
  KeepTimeBy(*noisy, clock);
  noisy->Start();
  for (int i = 0; i < 8; ++i) InjectFault(*noisy, "stream");
  VARD::CRemote remote;
  Handler handler;
  EXPECT_FALSE(remote.ProbePort(kTesterIndex, handler, WIN::br115200, true));
  EXPECT_EQ(remote.Port(), nullptr);
  EXPECT_EQ(AwaitCount(*noisy, "IDN:GET:TYPE", 2), 2);  // two attempts, then the search goes on
}

// The user's cancel while the identity's replies come is taken at once,
// whether a reply drips, they come quickly or every one comes late: the
// search ends as cancelled, nothing of the identity goes out after it, and
// the tester is told to end its transfer, at once (no question before the
// abort, also while a late reply is still owed); "could not be aborted" is
// told only where the tester does not answer the abort.
TEST_F(DeviceSearch, ACancelWhileIdentityRepliesComeIsTaken) {
  const std::string kAbort = "<XMLABORT />";
  const std::string kType = "IDN:GET:TYPE";
  const struct {
    const char* name;
    std::vector<std::string> faults;  // from the serial number's question on
    std::vector<std::string> after;   // the commands after it
    bool answered = true;             // the tester answers the abort
  } cases[] = {
      {"a reply that drips", {"slow:100@IDN:GET:SERIALNO"}, {kAbort}},
      // (the cancel taken once the serial number's question is answered)
      {"quick replies", {}, {kType, kAbort}},
      // (its reply still owed at the cancel: it comes before the abort's)
      {"every reply 1.2 s late", {"delay:1200:1000"}, {kAbort}},
      {"every reply 1.2 s late, the abort's lost", {"delay:1200:1000", "mute:3@" + kAbort}, {kAbort, kType, kAbort},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto serial = std::make_unique<EMU::CTester>();
    serial->RegisterAs(kTesterCom, "Serial0");
    KeepTimeBy(*serial, clock);
    serial->Start();
    ui.When([&] { return CountCommand(*serial, "IDN:GET:SERIALNO") >= 1; }, u"DLG_PROGBAR",
            [](Forms::TForm& f) { static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click(); });
    // (a fault takes effect from the command after the one it comes with)
    EMU::CTester* t = serial.get();
    serial->onCommand = [t, &c](const EMU::CLogEntry& e) {
      if (e.command != "IDN:GET:MANUFACTURER") return;
      for (const std::string& f : c.faults) {
        EMU::CFault fault;
        if (EMU::ParseFault(f, fault)) t->InjectFault(fault);
      }
    };
    ui.calls.clear();
    {
      VARD::CImportExport device;
      EXPECT_THROW(device.Connect(), EProgressException);
    }
    EXPECT_EQ(ui.PendingActions(), 0u);
    const std::vector<EMU::CLogEntry> log = serial->Log();
    const auto asked = std::find_if(log.rbegin(), log.rend(),
                                    [](const EMU::CLogEntry& e) { return e.command == "IDN:GET:SERIALNO"; });
    ASSERT_NE(asked, log.rend());
    std::vector<std::string> after;
    for (auto e = asked.base(); e != log.end(); ++e) after.push_back(e->command);
    EXPECT_EQ(after, c.after);
    // The abort goes out within a second of the command before it.
    const auto abort = std::find_if(asked.base(), log.end(), [&](const EMU::CLogEntry& e) { return e.command == kAbort; });
    ASSERT_NE(abort, log.end());
    EXPECT_LT(abort->seconds - (abort - 1)->seconds, 1.0);
    std::vector<UnicodeString> boxes;
    for (const Platform::UiCall& call : ui.calls)
      if (call.kind == Platform::UiCall::MessageDlg || call.kind == Platform::UiCall::MessageBox)
        boxes.push_back(call.text);
    EXPECT_EQ(boxes, c.answered ? std::vector<UnicodeString>{} : std::vector<UnicodeString>{VARD::GetIDSText(50)});
    serial->onCommand = nullptr;
  }
}

// A tester that answers and cannot be identified (its serial number late, and
// its repeat late too, as a tester answering in order): the user reads that
// it was found and which of its replies did not come; the same for a dump that does not come when asked once
// more. A dump that starts late, or whose first answer is noise, is read.
TEST_F(DeviceSearch, AFailedSearchOrDownloadNamesTheReplyThatDidNotCome) {
  Platform::VirtualClock clock;
  Platform::ClockGuard guard{clock};
  auto tester = std::make_unique<EMU::CTester>();
  tester->RegisterAs(kTesterCom, "Serial0");
  serialtest::KeepTimeBy(*tester, clock);
  tester->identity.Set("serialno", "21040017");
  tester->database.dump = "<VARDOLIN><A/></VARDOLIN>";
  InjectFault(*tester, "delay:5000:2@IDN:GET:SERIALNO");
  tester->Start();
  auto boxes = [this] {
    std::vector<std::u16string> out;
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg) out.emplace_back(c.text.view());
    ui.calls.clear();
    return out;
  };
  auto missed = [](const char* command, int text) {
    return std::u16string(UnicodeString(AnsiString(command)).view()) + u": " +
           std::u16string(VARD::GetIDSText(text).view());
  };
  VARD::CImportExport device;
  EXPECT_FALSE(device.Connect());
  EXPECT_EQ(boxes(), std::vector<std::u16string>{std::u16string(VARD::GetIDSText(454).view()) + u"\n" +
                                                 missed("IDN:GET:SERIALNO", 435)});
  EXPECT_EQ(CountCommand(*tester, "IDN:GET:FIRMWARE"), 0);

  ASSERT_TRUE(device.Connect());
  const struct {
    const char* fault;
    bool read;
    long asks;
  } cases[] = {
      {"delay:1000", true, 1},
      {"garble-once", true, 2},
      {"silence:2", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    InjectFault(*tester, std::string(c.fault) + "@DATABASE:GET:DATA");
    const long before = CountCommand(*tester, "DATABASE:GET:DATA");
    AnsiString text;
    EXPECT_EQ(device.ReadDeviceDatabase(text), c.read);
    EXPECT_EQ(CountCommand(*tester, "DATABASE:GET:DATA") - before, c.asks);
    if (c.read) {
      EXPECT_EQ(text, "<VARDOLIN><A/></VARDOLIN>");
      EXPECT_TRUE(boxes().empty());
    } else {
      EXPECT_EQ(boxes(), std::vector<std::u16string>{missed("DATABASE:GET:DATA", 435)});
    }
  }
}

// The user's cancel at any read of the download ends that read at once and
// the download with it: nothing is asked after it, the tester is told to end
// its transfer at once (the abort is the next command it gets, with no
// question before it, also while a dump still drips) and the cancel passes
// on (the reading command tells it), with no box of a reply missed. The
// reads: the wait for the dump's start, the dump as it comes, a dump that
// came before any tick of the dialog, and bringing the line back in step
// before the second ask. Everything after the cancel takes a few seconds,
// not the dump's time; "could not be aborted" is told only when the tester
// did not confirm the abort (its reply lost, or a tester that keeps sending).
TEST_F(DeviceSearch, ACancelAtEveryReadOfTheDownloadEndsIt) {
  const std::string kAbort = "<XMLABORT />";
  // (dripping at 20 ms a byte, the dump takes 100 s)
  const std::string dump = "<VARDOLIN>\n" + std::string(5000, ' ') + "\n</VARDOLIN>\n";
  const struct {
    const char* read;
    std::vector<std::string> faults;
    std::string cancelAfter;  // the command after whose send the user cancels
    long cancelAt;            // how often it went out since the connection then
    long asks;                // DATABASE:GET:DATA sent in all
    bool confirmed;           // the tester answers the abort readably
    std::vector<std::string> after;  // the commands after the cancel
  } cases[] = {
      {"the dump's start", {"silence@DATABASE:GET:DATA"}, "DATABASE:GET:DATA", 1, 1, true, {kAbort}},
      {"the dump as it comes", {"slow:20@DATABASE:GET:DATA"}, "DATABASE:GET:DATA", 1, 1, true, {kAbort}},
      {"a dump quicker than a tick", {}, "DATABASE:GET:DATA", 1, 1, true, {kAbort}},
      // (the first abort's reply waits behind the late answer to the question)
      {"the line brought back in step before the second ask",
       {"garble-once@DATABASE:GET:DATA", "delay:3000@IDN:GET:TYPE"}, "IDN:GET:TYPE", 1, 1, true,
       {kAbort, "IDN:GET:TYPE", kAbort}},
      {"the dump as it comes, the abort's reply lost",
       {"slow:20@DATABASE:GET:DATA", "mute:2@<XMLABORT />"}, "DATABASE:GET:DATA", 1, 1, false,
       {kAbort, "IDN:GET:TYPE", kAbort}},
      {"the dump as it comes, a tester that ignores the abort",
       {"slow:20@DATABASE:GET:DATA", "silence:2@<XMLABORT />"}, "DATABASE:GET:DATA", 1, 1, false,
       {kAbort, "IDN:GET:TYPE", kAbort}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    Platform::VirtualClock clock;
    Platform::ClockGuard guard{clock};
    auto tester = std::make_unique<EMU::CTester>();
    tester->RegisterAs(kTesterCom, "Serial0");
    serialtest::KeepTimeBy(*tester, clock);
    tester->database.dump = dump;
    tester->Start();
    VARD::CImportExport device;
    ASSERT_TRUE(device.Connect());
    for (const std::string& f : c.faults) InjectFault(*tester, f);
    const long connected = CountCommand(*tester, c.cancelAfter);
    std::size_t sentAtCancel = 0;
    std::uint32_t cancelledAt = 0;
    ui.When([&] { return CountCommand(*tester, c.cancelAfter) - connected >= c.cancelAt; }, u"DLG_PROGBAR",
            [&](Forms::TForm& f) {
              sentAtCancel = tester->Commands().size();
              cancelledAt = clock.TickCount();
              static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click();
            });
    ui.calls.clear();
    AnsiString text;
    EXPECT_THROW(device.ReadDeviceDatabase(text), EProgressException);
    EXPECT_LT(clock.TickCount() - cancelledAt, 12000u);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(ui.PendingActions(), 0u);
    // (on the virtual clock the tester has taken every command sent)
    const std::vector<std::string> sent = tester->Commands();
    ASSERT_GT(sent.size(), sentAtCancel);
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<long>(sentAtCancel), sent.end()), c.after);
    // The read under way takes the cancel at its next tick or attempt: the
    // abort goes out within a second of the command after which the user
    // cancelled.
    const std::vector<EMU::CLogEntry> log = tester->Log();
    ASSERT_GT(log.size(), sentAtCancel);
    EXPECT_LT(log[sentAtCancel].seconds - log[sentAtCancel - 1].seconds, 1.0);
    EXPECT_EQ(CountCommand(*tester, "DATABASE:GET:DATA"), c.asks);
    std::vector<UnicodeString> boxes;
    for (const Platform::UiCall& call : ui.calls)
      if (call.kind == Platform::UiCall::MessageDlg || call.kind == Platform::UiCall::MessageBox)
        boxes.push_back(call.text);
    EXPECT_EQ(boxes, c.confirmed ? std::vector<UnicodeString>{} : std::vector<UnicodeString>{VARD::GetIDSText(50)});
  }
}

TEST_F(DeviceSearch, WithoutTheFunctionDefinitionsNoPortIsOpened) {
  auto serial = Tester(kTesterCom, "Serial0");
  VARD::CImportExport device;
  VARD::CIniFile settings;
  EXPECT_FALSE(device.Import(settings));
  EXPECT_TRUE(serial->Commands().empty());
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 0);
}

TEST_F(DeviceSearch, PortClassesFollowTheTypeNames) {
  for (const auto& [name, expected] : std::vector<std::pair<const char*, const char*>>{
           {"BthModem3", "Bluetooth"}, {"Device000", "Bluetooth"}, {"Serial0", "Serial"},
           {"VCP0", "Serial"}, {"", "Serial"}})
    EXPECT_EQ(VARD::CRemote::PortClass(name).c_str(), std::string(expected)) << name;
}

}  // namespace
