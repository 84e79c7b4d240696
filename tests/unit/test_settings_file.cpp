// The add-in's settings file: defaults, first use, value ranges, sections
// kept apart, safe saving and the ports a tester search probes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AWU_AddIn.h"
#include "AWU_Driver.h"
#include "AWU_IniFile.h"
#include "EmuPty.h"
#include "FileReplacementRows.h"
#include "Sandbox.h"
#include "SerialDevice.h"
#include "Sound.h"
#include "UiDriver.h"

namespace {

namespace PS = Platform::Serial;

// Each test gets its own fixture, and so its own sandbox, scripted UI and settings object. Tests
// write raw text, load it and then check fields, file bytes or dialogs.
class SettingsFile : public ::testing::Test {
 protected:
  // The overrides are set through static calls and would outlive the fixture, so they are dropped
  // after each test. This runs before the members are destroyed, while the devices of a derived
  // fixture still exist.
  void TearDown() override { PS::ClearComOverrides(); }
  std::string Path() const { return box.Path("VARDOLIN_R8.ini"); }
  void Write(const std::string& content) const { box.WriteFile("VARDOLIN_R8.ini", content); }
  // Binary mode keeps the line ends as they are, so results can be compared byte for byte. A file
  // that can't be opened gives an empty string.
  std::string Read() const {
    std::ifstream in(Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  UnicodeString File() const { return UnicodeString::FromUtf8(Path().c_str()); }
  // A settings object on the file, loaded.
  AWU::CIniFile& Loaded(bool standardOnly = false) {
    // The previous object is destroyed here, so a reference from an earlier call must not be used
    // after the next one.
    ini_ = std::make_unique<AWU::CIniFile>(standardOnly, File());
    ini_->Load();
    return *ini_;
  }

  TH::Sandbox box;
  Platform::ScriptedUi ui;
  // Declared after ui because it refers to it: members are built in this order and destroyed in
  // reverse.
  Platform::UiGuard guard{ui};

 private:
  std::unique_ptr<AWU::CIniFile> ini_;
};

// The same number is written out in several expected texts and file contents below, so a new
// version has to be changed there too.
const std::string kVersion = "11.314.2205.18";  // the module's file version

TEST_F(SettingsFile, NewFileMakesFirstUseDueAndTakesTheModulesIdentity) {
  AWU::CIniFile& ini = Loaded();
  EXPECT_EQ(ini.ShowFirstUse, u"1");
  EXPECT_TRUE(ini.IsFirstUse());
  EXPECT_EQ(ini.StoredVersion.ToUtf8(), kVersion);
  EXPECT_EQ(ini.StoredAddInName, u"VARDOLIN_R8");
  // No setter was called: taking over the module's version and name already counts as a change, so
  // the first save has something to write.
  EXPECT_TRUE(ini.Modified);
  EXPECT_TRUE(ini.AddInActive);
  EXPECT_TRUE(ini.DetectionActive);
  EXPECT_EQ(ini.UsedPort, -1);
  EXPECT_EQ(ini.MaxPorts, 20);
  EXPECT_FALSE(ini.UseInvalidPorts);
  EXPECT_EQ(ini.SupportedPortTypes, u",Serial");
  EXPECT_TRUE(ini.UsedPortType.IsEmpty());
  EXPECT_TRUE(ini.LoggingActive);
  EXPECT_FALSE(ini.DetectionSoundOn);
  EXPECT_TRUE(ini.SupportModeOn);
  EXPECT_EQ(ini.DataFileMode, 2);
  EXPECT_EQ(ini.Section, u"NONE");

  ini.Save();
  EXPECT_FALSE(ini.Modified);
  EXPECT_TRUE(ui.calls.empty());
  const std::string text = Read();
  // The data file mode is stored as a word, so the 2 checked above appears as "via".
  for (const char* line : {"[STANDARD]", "Version=11.314.2205.18", "AddIn name=VARDOLIN_R8",
                           "Show first use dialog=1", "AddIn is active=1", "[COMMUNICATION]",
                           "Used port=-1", "Max. ports number=20", "Supported port types=,Serial",
                           "Support mode on=1", "[IMPORT]", "Data file mode=via"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Read again: nothing changed, and the dialog is still due.
  AWU::CIniFile& again = Loaded();
  // The stored version now equals the module's, so loading changes nothing, and the "1" comes from
  // the file itself.
  EXPECT_FALSE(again.Modified);
  EXPECT_TRUE(again.IsFirstUse());
}

TEST_F(SettingsFile, VersionChangeMakesFirstUseDueUnlessTheFileSaysNever) {
  // The modified column follows the version alone. With version 1.0 a stored "0" turns into "1",
  // while "never" stays but the new version still has to be saved.
  struct Case {
    const char* version;
    const char* show;
    const char* expected;
    bool modified;
  } cases[] = {
      {"1.0", "0", "1", true},             // an update
      {"1.0", "never", "never", true},     // the version is still taken over
      {"1.0", "  Never ", "Never", true},  // values are read trimmed
      {"11.314.2205.18", "0", "0", false},
      {"11.314.2205.18", "1", "1", false},
  };
  for (const Case& c : cases) {
    Write(std::string("[STANDARD]\r\nVersion=") + c.version + "\r\nAddIn name=VARDOLIN_R8\r\n" +
          "Show first use dialog=" + c.show + "\r\n");
    AWU::CIniFile& ini = Loaded();
    EXPECT_EQ(ini.ShowFirstUse.ToUtf8(), c.expected) << c.version << " " << c.show;
    // Only "1" makes the dialog due. Both spellings of never count as not due, and the spelling in
    // the file is kept.
    EXPECT_EQ(ini.IsFirstUse(), std::string(c.expected) == "1") << c.show;
    EXPECT_EQ(ini.Modified, c.modified) << c.version << " " << c.show;
    EXPECT_EQ(ini.StoredVersion.ToUtf8(), kVersion);
  }
}

TEST_F(SettingsFile, StandardOnlyReadsAndWritesNothingElse) {
  // Kept as one string so that the end of the file can be compared with it unchanged, including a
  // section and key that belong to no field checked here.
  const std::string others =
      "[COMMUNICATION]\r\nUsed port=3\r\nLogging active=0\r\n"
      "[IMPORT]\r\nData file mode=from\r\n"
      "[SPECIFIC]\r\nOwn key=own value\r\n";
  Write("[STANDARD]\r\nVersion=1.0\r\nAddIn is active=1\r\n" + others);
  AWU::CIniFile& ini = Loaded(true);
  EXPECT_EQ(ini.UsedPort, -1);  // untouched by the load
  // A full load gives 2 when the key is missing, so 0 shows that the section was not evaluated at
  // all.
  EXPECT_EQ(ini.DataFileMode, 0);
  ini.SetAddInActive(false);
  ini.Save();
  const std::string text = Read();
  EXPECT_NE(text.find("AddIn is active=0"), std::string::npos) << text;
  EXPECT_NE(text.find("Version=11.314.2205.18"), std::string::npos) << text;
  // This relies on the other sections still following [STANDARD]. If the heading were gone, find
  // would return npos and substr would throw.
  EXPECT_EQ(text.substr(text.find("[COMMUNICATION]")), others);
}

TEST_F(SettingsFile, ValuesOutOfRangeReadAsTheirDefaults) {
  // The member pointer lets one table check several fields of the same type. The rows sit on both
  // sides of each limit: port 255 is kept and 256 reads as -1, while a maximum of 256 is kept and
  // 300 reads as 20.
  struct Case {
    const char* section;
    const char* line;
    std::int32_t AWU::CIniFile::*field;
    std::int32_t expected;
  } cases[] = {
      {"COMMUNICATION", "Used port=0", &AWU::CIniFile::UsedPort, 0},
      {"COMMUNICATION", "Used port=255", &AWU::CIniFile::UsedPort, 255},
      {"COMMUNICATION", "Used port=256", &AWU::CIniFile::UsedPort, -1},
      {"COMMUNICATION", "Used port=-4", &AWU::CIniFile::UsedPort, -1},
      {"COMMUNICATION", "Used port=2a", &AWU::CIniFile::UsedPort, -1},
      {"COMMUNICATION", "Max. ports number=1", &AWU::CIniFile::MaxPorts, 1},
      {"COMMUNICATION", "Max. ports number=256", &AWU::CIniFile::MaxPorts, 256},
      {"COMMUNICATION", "Max. ports number=0", &AWU::CIniFile::MaxPorts, 20},
      {"COMMUNICATION", "Max. ports number=300", &AWU::CIniFile::MaxPorts, 20},
      {"COMMUNICATION", "Max. ports number=-2", &AWU::CIniFile::MaxPorts, 20},
      {"IMPORT", "Data file mode=FROM", &AWU::CIniFile::DataFileMode, 3},
      {"IMPORT", "Data file mode=into the log", &AWU::CIniFile::DataFileMode, 1},
      {"IMPORT", "Data file mode=Into", &AWU::CIniFile::DataFileMode, 4},
      {"IMPORT", "Data file mode=none", &AWU::CIniFile::DataFileMode, 0},
      {"IMPORT", "Data file mode=anything", &AWU::CIniFile::DataFileMode, 0},
      {"IMPORT", "Other=1", &AWU::CIniFile::DataFileMode, 2},
  };
  // Every row replaces the file with a single key, so no value of an earlier row can show through.
  for (const Case& c : cases) {
    Write(std::string("[") + c.section + "]\r\n" + c.line + "\r\n");
    EXPECT_EQ(Loaded().*c.field, c.expected) << c.line;
  }
  // Truth values: any number but 0 is true, anything else the default.
  Write("[COMMUNICATION]\r\nDetection active=0\r\nLogging active=yes\r\nDetection sound on=-7\r\n");
  // Two of the three values go against their defaults: detection is on by default and the sound is
  // off. "yes" is no number, so logging keeps its default of true.
  AWU::CIniFile& ini = Loaded();
  EXPECT_FALSE(ini.DetectionActive);
  EXPECT_TRUE(ini.LoggingActive);
  EXPECT_TRUE(ini.DetectionSoundOn);
}

TEST_F(SettingsFile, UsedPortNameCountsFromCom1) {
  AWU::CIniFile& ini = Loaded();
  // The stored number is a zero-based index, so 2 gives "COM 3", and -1, meaning no port, gives an
  // empty name. The first pair fixes the element type for the others.
  for (auto [port, name] : {std::pair{0, "COM 1"}, {2, "COM 3"}, {-1, ""}}) {
    ini.SetUsedPort(port);
    EXPECT_EQ(ini.GetUsedPortName().ToUtf8(), name);
  }
}

TEST_F(SettingsFile, SupportModeSwitchesLoggingAndDataFileModeOnce) {
  Write("[COMMUNICATION]\r\nLogging active=0\r\nSupport mode on=0\r\n[IMPORT]\r\nData file mode=none\r\n");
  AWU::CIniFile& ini = Loaded();
  // A load can set the flag by itself, as it does for a new file, so it is cleared to see only
  // what the setter does.
  ini.Modified = false;
  ini.SetSupportMode(true);
  EXPECT_TRUE(ini.SupportModeOn);
  EXPECT_TRUE(ini.LoggingActive);
  EXPECT_EQ(ini.DataFileMode, 2);
  EXPECT_TRUE(ini.Modified);
  ini.Modified = false;
  ini.SetSupportMode(true);
  // Support mode was already on, so the second call must not mark the settings as changed.
  EXPECT_FALSE(ini.Modified);
  ini.SetSupportMode(false);
  EXPECT_FALSE(ini.LoggingActive);
  // Switching off sets logging and mode to fixed values. They match the file's values here, which
  // doesn't show that earlier values are restored.
  EXPECT_EQ(ini.DataFileMode, 0);
}

TEST_F(SettingsFile, HelpersUseTheCurrentSectionAndNoneOutsideOne) {
  // The same key has opposite values in two sections, so the result tells which section was read.
  // The key without a value checks that presence doesn't depend on content.
  Write("[NONE]\r\nx=1\r\n[STANDARD]\r\nx=0\r\n[COMMUNICATION]\r\nSupport mode on=\r\n");
  AWU::CIniFile& ini = Loaded();
  EXPECT_TRUE(ini.ReadBool(u"x", false));
  EXPECT_TRUE(ini.ValueExists(u"COMMUNICATION", u"Support mode on"));
  EXPECT_FALSE(ini.ValueExists(u"COMMUNICATION", u"Used port"));
  // Never loaded, yet it reads from the file: the helper needs no Load before it, and the section
  // is NONE from construction on.
  AWU::CIniFile fresh(false, File());
  EXPECT_TRUE(fresh.ReadBool(u"x", false));
  EXPECT_EQ(fresh.Section, u"NONE");
}

TEST_F(SettingsFile, SaveWritesOnlyChangesAndMakesAReadOnlyFileWritable) {
  // Brings the file up to the module's version first. Otherwise the next load would set Modified
  // and the save below would have something to write.
  Loaded().Save();
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  const std::string before = Read();
  AWU::CIniFile& ini = Loaded();
  ASSERT_FALSE(ini.Modified);
  // With nothing changed the content must stay as it is, but the read-only mode is lifted all the
  // same.
  ini.Save();
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  // Looks at the mode bit instead of trying a write, which could succeed for a privileged user
  // even on a read-only file.
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(Read(), before);
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(SettingsFile, WriteFailureIsShownAndTheChangesStay) {
  // A plain file where the path needs a folder makes the save fail with "Not a directory",
  // whatever rights the user has.
  box.WriteFile("blocked", "a file where a folder should be");
  AWU::CIniFile ini(false, UnicodeString::FromUtf8(box.Path("blocked/VARDOLIN_R8.ini").c_str()));
  ini.Load();
  ini.SetUsedPort(4);
  ini.Save();
  EXPECT_TRUE(ini.Modified);
  EXPECT_EQ(ini.UsedPort, 4);
  // Exactly one dialog for the whole run, so loading from the unreachable path must stay silent.
  ASSERT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 1);
  // The file and the system's reason.
  EXPECT_EQ(ui.calls.back().text.ToUtf8(), "Die Einstellungsdatei '" + box.Path("blocked/VARDOLIN_R8.ini") +
                                               "' kann nicht geschrieben werden:\nNot a directory");
}

// The settings file is replaced whole, as every file the add-in puts in
// place; a failed save names the file and the system's reason, and the
// changes stay.
TEST_F(SettingsFile, ASaveReplacesTheFileWholeOrNotAtAll) {
  namespace fs = std::filesystem;
  using namespace filereplacement;
  // A read-only file is made writable first.
  RunRows(Rows("VARDOLIN_R8.ini", fs::perms(0644)), box.Root(), [&](const Row& row, const fs::path& d) {
    const std::string name = (d / row.name).string();
    // The scripted UI is shared by all rows, so dialogs of the previous row have to go first.
    ui.calls.clear();
    AWU::CIniFile ini(false, UnicodeString::FromUtf8(name));
    ini.Load();
    ini.SetUsedPort(4);
    {
      // The inner block confines the limit to the save, so loading and the checks afterwards run
      // without it.
      FileSizeLimit limit(row.fullDisk ? 64 : 0);
      ini.Save();
    }
    std::vector<std::string> boxes;
    for (const auto& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg) boxes.push_back(c.text.ToUtf8());
    std::vector<std::string> expected;
    // A row without a reason is one whose save must succeed: no dialog is expected and Modified
    // must be cleared.
    if (row.reason)
      expected.push_back("Die Einstellungsdatei '" + name + "' kann nicht geschrieben werden:\n" + row.reason);
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(ini.Modified, row.reason != nullptr);
    // Searching with the line ends on both sides matches the complete line, so a value such as 40
    // would not pass.
    ExpectAfter(row, d, [](const std::string& bytes) {
      EXPECT_NE(bytes.find("\r\nUsed port=4\r\n"), std::string::npos) << bytes;
    });
  });
}

// --- the ports a tester search probes ------------------------------------------------

class PortsToProbe : public SettingsFile {
 protected:
  void SetUp() override {
    // COM241 (index 240) is a Bluetooth port, COM243 (242) a USB port; both exist.
    PS::SetComOverride("COM241", bth.Path(), "BthModem0");
    PS::SetComOverride("COM243", usb.Path(), "USBSER000");
    // COM244 (index 243) is registered but its device path doesn't exist, so it must not count as
    // present.
    PS::SetComOverride("COM244", "/nonexistent/tty", "Serial5");
  }
  // The indexes from 240 on (the machine's own ports lie below).
  static std::vector<int> High(const WIN::CComNoList& l) {
    std::vector<int> out;
    for (std::uint32_t i = 0; i < l.Count(); ++i)
      if (l[i] >= 240) out.push_back(l[i]);
    return out;
  }
  // The complete list, for cases where the result doesn't depend on which ports the machine has.
  static std::vector<int> All(const WIN::CComNoList& l) { return {l.begin(), l.end()}; }
  // The high default maximum matters: with the usual 20, the test ports from 240 on would be cut
  // off. Modified is cleared so that a later check sees only what GetPortsToProbe changed. Each
  // call replaces the object returned by the one before.
  AWU::CIniFile& Settings(const std::string& communication, int maxPorts = 256) {
    Write("[COMMUNICATION]\r\nMax. ports number=" + std::to_string(maxPorts) + "\r\n" +
          communication);
    AWU::CIniFile& ini = Loaded();
    ini.Modified = false;
    return ini;
  }
  EMU::CPty bth, usb;
};

TEST_F(PortsToProbe, PresentPortsUnlessTheUsedPortIsPreferred) {
  AWU::CIniFile& ini = Settings("Used port=242\r\n");
  // The argument says whether the used port is preferred. Without it, both present ports are
  // returned although 242 is stored; with it, 242 stands alone.
  EXPECT_EQ(High(ini.GetPortsToProbe(false)), (std::vector<int>{240, 242}));
  EXPECT_EQ(All(ini.GetPortsToProbe(true)), (std::vector<int>{242}));
  EXPECT_FALSE(ini.Modified);
}

TEST_F(PortsToProbe, UsedPortNoLongerPresentIsForgotten) {
  AWU::CIniFile& ini = Settings("Used port=243\r\nUsed port type=Serial\r\n");
  // Index 243 has no device behind it, so the search falls back to all present ports. Port and
  // type are forgotten together and the settings count as changed.
  EXPECT_EQ(High(ini.GetPortsToProbe(true)), (std::vector<int>{240, 242}));
  EXPECT_EQ(ini.UsedPort, -1);
  EXPECT_TRUE(ini.UsedPortType.IsEmpty());
  EXPECT_TRUE(ini.Modified);
}

TEST_F(PortsToProbe, WithoutUsedPortThePortsOfTheUsedTypesComeFirst) {
  AWU::CIniFile& ini = Settings("Used port type=usb, bth\r\n");
  // Both types match despite the blank after the comma, and the ports come in index order, not in
  // the order of the types.
  EXPECT_EQ(High(ini.GetPortsToProbe(true)), (std::vector<int>{240, 242}));
  EXPECT_EQ(ini.UsedPortType, u"usb, bth");
  // This reloads the settings, so ini above is no longer valid from here on.
  AWU::CIniFile& bthOnly = Settings("Used port type=bth\r\n");
  EXPECT_EQ(High(bthOnly.GetPortsToProbe(true)), (std::vector<int>{240}));
  EXPECT_FALSE(bthOnly.Modified);
  // No present port of that type: the type is forgotten, all ports are probed.
  AWU::CIniFile& none = Settings("Used port type=irda\r\n");
  EXPECT_EQ(High(none.GetPortsToProbe(true)), (std::vector<int>{240, 242}));
  EXPECT_TRUE(none.UsedPortType.IsEmpty());
  EXPECT_TRUE(none.Modified);
}

TEST_F(PortsToProbe, InvalidPortsMeanEveryIndexBelowTheMaximum) {
  AWU::CIniFile& ini = Settings("Use invalid ports=1\r\nUsed port=1\r\n", 3);
  EXPECT_EQ(All(ini.GetPortsToProbe(false)), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(All(ini.GetPortsToProbe(true)), (std::vector<int>{1}));
  // The setter takes 5 although the maximum is 3. Only the query finds it outside 0 to 2, returns
  // the whole range and forgets the port.
  ini.SetUsedPort(5);
  EXPECT_EQ(All(ini.GetPortsToProbe(true)), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ini.UsedPort, -1);
}

// A tester search reads the switch and the preferred port from the settings
// and writes a forgotten port back.
TEST_F(PortsToProbe, DriverSearchProbesTheSettingsPortsAndSavesThem) {
  // Records each port it is asked for and finds nothing, so the search has to go through its whole
  // list.
  struct Driver : AWU::ADriver {
    std::vector<int> asked;
    bool ProbePort(int port) override {
      asked.push_back(port);
      return false;
    }
  };
  struct Handler : AW::ADetectionHandler {
    void OnProbePort(const UnicodeString&, const UnicodeString&) override {}
    void OnTesterFound(AW::ATester*) override {}
    std::int32_t Signal() override { return 0; }
  } handler;
  Platform::RecordingSoundSink sink;
  Platform::SoundGuard quiet(sink);
  AWU::CIniFile& ini = Settings("Use invalid ports=1\r\nUsed port=7\r\n", 3);
  Driver driver;
  EXPECT_FALSE(driver.Detect(u"R8", handler, ini));
  // Port 7 lies above the maximum of 3, so it is dropped and the indexes 0 to 2 are probed
  // instead.
  EXPECT_EQ(driver.asked, (std::vector<int>{0, 1, 2}));
  // The test never calls Save, so the forgotten port was written by Detect. This has to be read
  // before the next Settings call overwrites the file.
  EXPECT_NE(Read().find("Used port=-1"), std::string::npos);
  AWU::CIniFile& off = Settings("Detection active=0\r\nUse invalid ports=1\r\n", 3);
  Driver idle;
  EXPECT_FALSE(idle.Detect(u"R8", handler, off));
  // With detection switched off no port is asked at all, even though the settings would offer
  // three.
  EXPECT_TRUE(idle.asked.empty());
}

TEST_F(PortsToProbe, MaximumLimitsThePresentPorts) {
  AWU::CIniFile& ini = Settings("Used port type=usb\r\n", 241);
  // A maximum of 241 admits the indexes 0 to 240, so the port at 240 just fits and the one at 242
  // does not.
  EXPECT_EQ(High(ini.GetPortsToProbe(false)), (std::vector<int>{240}));
  // The USB port lies above the maximum: no port of the type.
  EXPECT_EQ(High(ini.GetPortsToProbe(true)), (std::vector<int>{240}));
  EXPECT_TRUE(ini.UsedPortType.IsEmpty());
}

}  // namespace
