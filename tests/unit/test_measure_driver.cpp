// The measurement driver against the tester emulator: the object and its
// globals, the connection with the language-file cache and the definition
// list, the availability of functions, the remote mode, and the host's
// function record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_IniFile.h"

namespace {
using namespace drivertest;
using EMU::EFault;

const char* const kTranslation = "DATABASE:GET:TRANSLATIONFILE";
const std::string kBroken = "0;<LANGUAGES><broken</LANGUAGES>";

class MeasureDriver : public DriverFixture {
 protected:
  std::string Firmware() {
    VARD::CIniFile settings;
    return settings.TesterFirmware.ToUtf8();
  }
};

// The cases where the tester stays silent (the protocol's waits pass on the
// fixture's virtual clock).
class SilentMeasureDriver : public MeasureDriver {};

TEST_F(MeasureDriver, GlobalsLiveWithTheDriver) {
  EXPECT_EQ(VARD::GetGlobalDriver(), nullptr);
  EXPECT_EQ(VARD::GetGlobalRemote(), nullptr);
  Driver();
  EXPECT_EQ(VARD::GetGlobalDriver(), driver.get());
  ASSERT_NE(VARD::GetGlobalRemote(), nullptr);
  EXPECT_EQ(VARD::GetGlobalRemote(), driver->Remote());
  EXPECT_EQ(driver->LastSocketText(), u"0");
  EXPECT_EQ(driver->GetPortName(), "");  // no port opened yet
  EXPECT_FALSE(driver->IsLinkOk());
  ASSERT_TRUE(Connect());
  EXPECT_EQ(driver->GetPortName(), serialtest::kTesterCom);
  EXPECT_TRUE(driver->IsLinkOk());
  driver.reset();  // under the sanitizers: the connection is deleted once
  EXPECT_EQ(VARD::GetGlobalDriver(), nullptr);
  EXPECT_EQ(VARD::GetGlobalRemote(), nullptr);
}

TEST_F(MeasureDriver, ConnectTakesIdentityTextsAndDefinitions) {
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(driver->IsConnected());
  EXPECT_EQ(VARD::GlobalTesterInfo().Firmware, u"03.01.00");
  EXPECT_EQ(VARD::GlobalTesterInfo().SerialNo, u"R8-0004711");
  EXPECT_FALSE(driver->GetDeviceText("TS1187").IsEmpty());
  EXPECT_EQ(driver->GetDeviceText("TS9999"), "");
  EXPECT_EQ(driver->DefinitionList().count("RPE"), 1u);
  EXPECT_EQ(Count("REMOTE:ENVIRONMENT:LIST:DEFINITIONS"), 1);
}

TEST_F(MeasureDriver, NoTesterNoConnection) {
  tester->WithState([](EMU::CTester& t) {
    t.identity.type = "OTHER";
    return 0;
  });
  EXPECT_FALSE(Connect());
  EXPECT_FALSE(driver->IsConnected());
  EXPECT_EQ(Count(kTranslation), 0);
  EXPECT_EQ(driver->GetPortName(), "");
}

TEST_F(MeasureDriver, SearchOffProbesNothing) {
  host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini",
                                "[COMMUNICATION]\nDetection active=0\nUsed port=" +
                                    std::to_string(serialtest::kTesterIndex) + "\nLogging active=0\n");
  NullHandler handler;
  EXPECT_FALSE(Driver().ConnectDevice(handler));
  EXPECT_TRUE(handler.probed.empty());
  EXPECT_TRUE(tester->Commands().empty());
}

// A pause setting longer than an ending can honour is told once the tester
// is found, with the setting and the pause that holds; one within it is not.
TEST_F(MeasureDriver, APauseSettingPastTheBoundIsToldWithTheTester) {
  const struct {
    int setting;
    const char16_t* told;
  } cases[] = {{50, nullptr}, {1000, nullptr}, {10000, u"(10000 ms)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    driver.reset();
    ui.calls.clear();
    WriteSettings("SendSleepTimeBetweenLines=" + std::to_string(c.setting) + "\n");
    ASSERT_TRUE(Connect());
    std::vector<UnicodeString> told;
    for (const Platform::UiCall& call : ui.calls)
      if (call.kind == Platform::UiCall::MessageDlg || call.kind == Platform::UiCall::MessageBox)
        told.push_back(call.text);
    if (!c.told) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_GT(told[0].Pos(u"SendSleepTimeBetweenLines"), 0) << told[0].ToUtf8();
    EXPECT_GT(told[0].Pos(c.told), 0) << told[0].ToUtf8();
    EXPECT_GT(told[0].Pos(u"es gelten 1000 ms"), 0) << told[0].ToUtf8();
  }
}

// The language-file cache: where the texts come from, how often the tester
// is asked, what is left in the file and the settings.
TEST_F(MeasureDriver, LanguageFileCache) {
  std::string good = tester->WithState([](EMU::CTester& t) { return t.database.translations; });
  good.erase(good.find("</LANGUAGES>") + 12);  // what the tester's reply holds
  enum EFile { none, empty, valid, broken };
  const struct Case {
    const char* name;
    const char* recorded;  // "Tester Firmware" before
    EFile file;
    int brokenReplies;     // fetches answered with an unparsable text
    bool result;
    long fetches;
    EFile after;
    const char* recordedAfter;
  } cases[] = {
      {"first connection", "", none, 0, true, 1, valid, "03.01.00"},
      {"cached", "03.01.00", valid, 0, true, 0, valid, "03.01.00"},
      {"other firmware", "02.05.00", valid, 0, true, 1, valid, "03.01.00"},
      {"file deleted", "03.01.00", none, 0, true, 1, valid, "03.01.00"},
      {"empty file counts as missing", "03.01.00", empty, 0, true, 1, valid, "03.01.00"},
      {"cached file broken: one refetch", "03.01.00", broken, 0, true, 1, valid, "03.01.00"},
      {"fetched text broken: one refetch", "", none, 1, true, 2, valid, "03.01.00"},
      {"broken twice: false, nothing kept", "", none, 2, false, 2, none, ""},
      {"cached broken, refetch broken", "03.01.00", broken, 1, false, 1, broken, "03.01.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.reset();
    WriteSettings(std::string("Tester Firmware=") + c.recorded + "\n");
    std::error_code ec;
    std::filesystem::remove(LanguageFile(), ec);
    if (c.file != none) {
      std::ofstream out(LanguageFile(), std::ios::binary);
      out << (c.file == valid ? good : c.file == broken ? std::string("<LANGUAGES><broken") : "");
    }
    for (int i = 0; i < c.brokenReplies; ++i) Fault(EFault::Reply, kTranslation, 0, kBroken);
    const long before = Count(kTranslation);
    EXPECT_EQ(Connect(), c.result);
    EXPECT_EQ(Count(kTranslation) - before, c.fetches);
    const bool exists = std::filesystem::exists(LanguageFile());
    EXPECT_EQ(exists, c.after != none);
    if (exists && c.after == valid) EXPECT_EQ(serialtest::ReadFile(LanguageFile()), good);
    if (exists && c.after == broken) EXPECT_EQ(serialtest::ReadFile(LanguageFile()), "<LANGUAGES><broken");
    EXPECT_EQ(Firmware(), c.recordedAfter);
    EXPECT_EQ(driver->DeviceTexts().empty(), !c.result);
  }
}

// A refused language file leaves no empty file and no recorded firmware
// behind: the next connection fetches it and has the tester's texts.
TEST_F(SilentMeasureDriver, RefusedLanguageFileHealsOnTheNextConnection) {
  Fault(EFault::Silence, kTranslation);
  Fault(EFault::Silence, kTranslation);  // and its second ask
  EXPECT_FALSE(Connect());
  EXPECT_FALSE(std::filesystem::exists(LanguageFile()));
  EXPECT_EQ(Firmware(), "");
  EXPECT_EQ(Count("REMOTE:ENVIRONMENT:LIST:DEFINITIONS"), 0);

  ASSERT_TRUE(Connect());
  EXPECT_EQ(Count(kTranslation), 3);
  EXPECT_EQ(Firmware(), "03.01.00");
  ASSERT_TRUE(driver->SetPCMode(true));
  VARD::CMeasureParameter defs;
  AnsiString id;
  ASSERT_TRUE(driver->PrepareMeasure(VARD::emRPE, defs, id));
  AnsiString number;
  EXPECT_TRUE(driver->GetPolarityValue(defs, "N/L", number));
  EXPECT_EQ(number, "1");
}

// A tester found whose language file or definition list does not come, or
// cannot be read, is asked once more; when that fails too the connection
// fails and the user reads why (not "no tester found").
TEST_F(SilentMeasureDriver, TextsOrDefinitionsThatDoNotComeAreAskedAgainThenTold) {
  const char* const kList = "REMOTE:ENVIRONMENT:LIST:DEFINITIONS";
  // A whole reply whose contents are no definition list.
  const std::string unreadable = EMU::XmlReply(0, "<DEFINITIONS><broken");
  const struct {
    EFault fault;
    const char* command;
    int times;
    int box;  // the add-in text of the box; 0: connected
  } cases[] = {
      {EFault::Silence, kList, 1, 0},
      {EFault::Silence, kList, 2, 446},
      {EFault::GarbleOnce, kList, 2, 446},
      {EFault::Reply, kList, 1, 0},
      {EFault::Reply, kList, 2, 446},
      {EFault::GarbleOnce, kTranslation, 1, 0},
      {EFault::Stream, kTranslation, 2, 445},
      {EFault::Silence, kTranslation, 1, 0},
      {EFault::Silence, kTranslation, 2, 445},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " x" + std::to_string(c.times));
    driver.reset();
    std::filesystem::remove(LanguageFile());
    ui.calls.clear();
    for (int i = 0; i < c.times; ++i)
      if (c.fault == EFault::Reply) Fault(c.fault, c.command, 0, unreadable);
      else Fault(c.fault, c.command);
    EXPECT_EQ(Connect(), c.box == 0);
    EXPECT_EQ(driver->IsConnected(), c.box == 0);
    std::vector<std::u16string> boxes;
    for (const Platform::UiCall& call : ui.calls)
      if (call.kind == Platform::UiCall::MessageDlg) boxes.emplace_back(call.text.view());
    if (c.box == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind(VARD::GetIDSText(c.box).view(), 0), 0u);
    }
  }
}

// A language file that starts later than a character's time-out is waited
// for as an XML reply is (a tester may take its time to prepare it), and
// read: asked once.
TEST_F(MeasureDriver, ALanguageFileThatStartsLateIsRead) {
  Platform::VirtualClock clock;
  Platform::ClockGuard guard{clock};
  struct CGoesFirst {  // the tester keeps its time by this clock
    std::unique_ptr<EMU::CTester>& tester;
    ~CGoesFirst() { tester.reset(); }
  } goesFirst{tester};
  tester.reset();
  tester = serialtest::MakeTester("Serial0");
  serialtest::KeepTimeBy(*tester, clock);
  serialtest::InjectFault(*tester, std::string("delay:2000@") + kTranslation);
  tester->Start();
  ASSERT_TRUE(Connect());
  EXPECT_EQ(Count(kTranslation), 1);
  EXPECT_FALSE(driver->GetDeviceText("TS1187").IsEmpty());
}

// The user's cancel while the search drops the noise that a broken reply
// left on the line ends the connection there: the language file is not asked
// again, and no box says that it could not be read.
TEST_F(MeasureDriver, ACancelWhileTheLineIsDrainedIsTakenThere) {
  Driver();
  std::filesystem::remove(LanguageFile());
  for (int i = 0; i < 2; ++i) serialtest::InjectFault(*tester, std::string("stream:50@") + kTranslation);
  ui.When([&] { return Count(kTranslation) >= 1; }, u"DLG_PROGBAR",
          [](Forms::TForm& f) { static_cast<Controls::TControl*>(f.FindComponent(u"fBtn_Cancel"))->Click(); });
  EXPECT_FALSE(Connect());
  EXPECT_EQ(serialtest::AwaitCount(*tester, kTranslation, 2, 500), 1);
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 0);
}

TEST_F(MeasureDriver, FunctionAvailabilityByFirmware) {
  VARD::CStrEMMap map{{"PLR8 0301012", VARD::emIPE}, {"PLR8 0401026", VARD::emIB},
                      {"PLR8 0101000", VARD::emRPE}};
  const VARD::CStrEMMap saved = VARD::TheAddIn().GetMeasureMap();
  VARD::TheAddIn().SetMeasureMap(map);
  const struct {
    const char* firmware;
    const char16_t* id;
    bool available;
  } cases[] = {
      {"", u"PLR8 0301012", false},         {"", u"PLR8 0101000", true},
      {"02.05.00", u"PLR8 0301012", false}, {"02.05.00", u"PLR8 0401026", false},
      {"02.10.00", u"PLR8 0301012", false}, {"03.00.00", u"PLR8 0301012", true},
      {"03.00.00", u"PLR8 0401026", true},  {"03.00.00", u"PLR8 0101001", false},
      {"02.05.00", u"PLR8 0101000", true},
  };
  Driver();
  for (const auto& c : cases) {
    VARD::GlobalTesterInfo().Firmware = UnicodeString::FromUtf8(c.firmware);
    EXPECT_EQ(driver->IsFunctionAvailable(c.id), c.available) << c.firmware << " " << UnicodeString(c.id).ToUtf8();
  }
  VARD::TheAddIn().SetMeasureMap(saved);
}

TEST_F(MeasureDriver, RemoteModeIsSwitchedOnce) {
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(driver->SetPCMode(true));
  EXPECT_TRUE(driver->SetPCMode(true));
  EXPECT_EQ(Count("REMOTE:ENTER"), 1);
  EXPECT_TRUE(driver->IsRemoteMode());

  // (A refused leave is asked once more at once.)
  for (int i = 0; i < 2; ++i) Fault(EFault::Error, "REMOTE:LEAVE", 7);
  EXPECT_FALSE(driver->SetPCMode(false));
  EXPECT_TRUE(driver->IsRemoteMode());  // a later switch-off tries again
  EXPECT_TRUE(driver->SetPCMode(false));
  EXPECT_FALSE(driver->IsRemoteMode());
  EXPECT_EQ(Count("REMOTE:LEAVE"), 3);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MeasureDriver, RemoteModeOnALostLinkWarns) {
  ASSERT_TRUE(Connect());
  Fault(EFault::CutLine, "REMOTE:ENTER");
  EXPECT_FALSE(driver->SetPCMode(true));
  EXPECT_FALSE(driver->IsRemoteMode());
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 1);
}

TEST(FuncElecSafety, DefaultsAndIndependentCopies) {
  AW::CFuncElecSafety r(UnicodeString(), 0);
  EXPECT_EQ(r.RecordVersion, 2);
  EXPECT_EQ(r.FunctionId, u"");
  EXPECT_EQ(r.FuncRecordId, 0);
  EXPECT_EQ(r.FunctionNo, 0);
  EXPECT_EQ(r.FurtherNumber, 0);
  EXPECT_EQ(r.Unit, u"0");
  EXPECT_EQ(r.Dscr, u"0");
  EXPECT_EQ(r.Measure, -1);
  EXPECT_EQ(r.FaultCond, 0);
  EXPECT_EQ(r.CurrentKind, 0);
  EXPECT_EQ(r.Phase, 0);
  EXPECT_EQ(r.LineOn, -1);
  EXPECT_EQ(r.DoSetup, -1);
  EXPECT_EQ(r.AppPart, 0);
  EXPECT_FALSE(r.IsDescribed());

  AW::CFuncElecSafety numbered(u"PLR8 0101000", 7);
  EXPECT_EQ(numbered.FuncRecordId, 7);
  EXPECT_EQ(numbered.FunctionNo, 7);

  numbered.Unit = u"Ohm";
  numbered.Dscr = u"Schutzleiter";
  numbered.CurrentKind = 4;
  AW::CFuncElecSafety copy = numbered;
  EXPECT_EQ(copy.FunctionId, u"PLR8 0101000");
  EXPECT_EQ(copy.Unit, u"Ohm");
  EXPECT_EQ(copy.CurrentKind, 4);
  copy.FunctionId = u"PLR8 0201000";
  copy.Unit = u"MOhm";
  copy.Dscr = u"Isolation";
  EXPECT_EQ(numbered.FunctionId, u"PLR8 0101000");
  EXPECT_EQ(numbered.Unit, u"Ohm");
  EXPECT_EQ(numbered.Dscr, u"Schutzleiter");
}

}  // namespace
