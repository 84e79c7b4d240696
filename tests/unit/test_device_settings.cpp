// The device add-in's settings: its keys of "COMMUNICATION", "IMPORT" and
// "SPECIFIC", their defaults, bad values, the task-kind keys and stable saves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "AddInFixture.h"
#include "UiDriver.h"
#include "VARD_IniFile.h"

namespace {

// Checks the settings object against real ini text: a test puts bytes into the user's settings
// file, builds a VARD::CIniFile on that path, then looks at its fields or at the bytes Save()
// leaves behind. The values are there as soon as the object is constructed, so the file content
// and the host's task-kind flag must be set before that; a later change needs a new object. File
// text is compared byte for byte, with CRLF line ends and Windows-1252 characters.
class DeviceSettings : public AddInFixture {
 protected:
  std::string Path() { return host.Installation().Path("User/Ini/VARDOLIN_R8.ini"); }
  void Write(const std::string& content) {
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini", content);
  }
  std::string Read() {
    // Binary mode keeps the "\r\n" pairs as they are on disk; the expectations search for them.
    std::ifstream in(Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The lines of one section, as written.
  std::string Section(const std::string& name) {
    const std::string text = Read();
    const std::size_t start = text.find("[" + name + "]");
    if (start == std::string::npos) return std::string();
    // The section ends at the next line that starts with a bracket, so the one inside
    // "Frequency-IPE=[48; ..." does not cut it short. The "\n" before the next header is left out:
    // a last line directly followed by a header comes back ending in "\r" only.
    const std::size_t end = text.find("\n[", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  UnicodeString File() { return UnicodeString::FromUtf8(Path()); }
  void OfferTaskKinds(bool on) { host.appVersionInfo.Flags[12] = on ? 1 : 0; }

  Platform::ScriptedUi ui;
  // Declared after ui because it is built from a reference to it; members are destroyed in reverse
  // order, so the guard goes first.
  Platform::UiGuard guard{ui};
};

// Every key of "SPECIFIC" with its default, in the order a new file holds them.
const char* const kSpecificDefaults[] = {
    "Use task kinds=1",
    "Last task kind=",
    "Referesh import data=1",
    "Last test device type=",
    "Last test device serial no=",
    "filter data by customer=1",
    "detailed visual check=1",
    "BaudRate=28800",
    "use importtable=0",
    "Read extern definition of measure=1",
    "imported data color=255",
    "selected data color=15780518",
    "selected and imported data color=16711935",
    "SendSleepTimeBetweenLines=50",
    "display adjusted parameter=0",
    "Tester Firmware=",
    "update memo=1",
    "CUST_TESTDEV is visible=1",
    "DEV_NO_TESTDEV is visible=1",
    "DEV_TYPE_TESTDEV is visible=1",
    "DEV_KIND_TESTDEV is visible=1",
    "MAN_TESTDEV is visible=1",
    "SERIAL_NO_TESTDEV is visible=1",
    "COST_TESTDEV is visible=1",
    "LOC_TESTDEV is visible=1",
    "CUST_APP is visible=1",
    "DEV_NO_APP is visible=1",
    "DEV_TYPE_APP is visible=1",
    "DEV_KIND_APP is visible=1",
    "SERIAL_NO_APP is visible=1",
    "LOC_APP is visible=1",
    "MANUFACTURER_APP is visible=1",
    "COST_APP is visible=1",
    "TESTPERSON is visible=1",
    "RESULT is visible=1",
    "TESTDATE is visible=1",
    "hazardclass is visible=1",
    "use external frequency=0",
    "Frequency-IPE=[48; 50; 58; 60; 108; 148; 198; 200; 398; 400]",
    "P_CURRENT-P_VOLTAGE-P_FREQUNECY[MAX|MIN|CURRENT]=CURRENT",
    "P-P_FACTOR[MAX|MIN|CURRENT]=CURRENT",
    "change offset during measure=0",
    "Display warning for Socket=1",
    "differential current control limit=10",
    "FWVersionForExport=0",
    "ELECTRONIC_SIGNED=1",
    "Show Firmware Warning=1",
    "ClipFactorDefault_IPE=100mV:1mA",
};

TEST_F(DeviceSettings, SaveAddsEveryMissingKeyInWriteOrderAndKeepsWhatWasThere) {
  // The table begins with the two task-kind keys, and a save leaves those alone unless the host
  // offers task kinds.
  OfferTaskKinds(true);
  Write("[SPECIFIC]\r\nuse importtable=1\r\nkept by others=x\r\n");
  VARD::CIniFile ini(File());
  EXPECT_TRUE(ini.UseImportTable);
  ini.Save();
  const std::string specific = Section("SPECIFIC");
  std::size_t at = 0;
  for (const char* line : kSpecificDefaults) {
    const std::string expected =
        std::string(line) == "use importtable=0" ? "use importtable=1" : std::string(line);
    // The line breaks on both sides force a whole-line match. Without the trailing one, "Last task
    // kind=" would also be found in a line that carries a value.
    const std::size_t found = specific.find("\n" + expected + "\r\n");
    ASSERT_NE(found, std::string::npos) << expected << "\n" << specific;
    // A new key goes after the ones before it in the write order; the file's
    // own first key stays first.
    if (expected != "use importtable=1") EXPECT_GT(found, at) << expected;
    // The key that was already in the file sits near the top, so its position must not become the
    // new mark: the next key, "Read extern definition of measure=1", is still compared with the
    // position of "BaudRate=28800".
    if (expected != "use importtable=1") at = found;
  }
  EXPECT_NE(specific.find("kept by others=x"), std::string::npos);
  EXPECT_NE(Section("IMPORT").find("Last import file path=*.qtr"), std::string::npos);
  EXPECT_NE(Section("COMMUNICATION").find("Support mode on="), std::string::npos);
  EXPECT_EQ(Read().find("[NONE]"), std::string::npos);
}

TEST_F(DeviceSettings, BadAndOutOfRangeValues) {
  struct Case {
    const char* line;
    std::function<void(const VARD::CIniFile&)> check;
  };
  // A number that cannot be read gives the default, and for a switch any number but 0 counts as
  // on. The firmware version is held in 16 signed bits: 70000 - 65536 = 4464, and 40000 - 65536 =
  // -25536. Column 18 is TESTDATE, counting the "is visible" keys from 0 in the order of the table
  // above.
  const Case cases[] = {
      {"BaudRate=abc", [](const auto& i) { EXPECT_EQ(i.BaudRate, 28800); }},
      {"BaudRate=9600", [](const auto& i) { EXPECT_EQ(i.BaudRate, 9600); }},
      {"FWVersionForExport=70000", [](const auto& i) { EXPECT_EQ(i.FWVersionForExport, 4464); }},
      {"FWVersionForExport=40000", [](const auto& i) { EXPECT_EQ(i.FWVersionForExport, -25536); }},
      {"use importtable=yes", [](const auto& i) { EXPECT_FALSE(i.UseImportTable); }},
      {"use importtable=2", [](const auto& i) { EXPECT_TRUE(i.UseImportTable); }},
      {"Display warning for Socket=0", [](const auto& i) { EXPECT_FALSE(i.DisplayWarningForSocket); }},
      {"selected data color=", [](const auto& i) { EXPECT_EQ(i.SelectedDataColor, 15780518); }},
      {"TESTDATE is visible=0", [](const auto& i) { EXPECT_FALSE(i.ColumnVisible[18]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Write(std::string("[SPECIFIC]\r\n") + c.line + "\r\n");
    VARD::CIniFile ini(File());
    c.check(ini);
  }
  // The save writes the value as held, so the wrapped number replaces the 40000 in the file.
  Write("[SPECIFIC]\r\nFWVersionForExport=40000\r\n");
  VARD::CIniFile(File()).Save();
  EXPECT_NE(Section("SPECIFIC").find("FWVersionForExport=-25536\r\n"), std::string::npos);
}

TEST_F(DeviceSettings, TaskKindKeysAreLeftAloneWhenTheHostOffersNone) {
  OfferTaskKinds(false);
  Write("[SPECIFIC]\r\nUse task kinds=0\r\nLast task kind=Wiederholungsprüfung\r\n");
  VARD::CIniFile ini(File());
  // The file says 0, yet the default holds: without the host's offer the keys are not even read.
  EXPECT_TRUE(ini.UseTaskKinds);
  EXPECT_TRUE(ini.LastTaskKind.IsEmpty());
  ini.Save();
  EXPECT_NE(Section("SPECIFIC").find("Use task kinds=0\r\n"), std::string::npos);
  EXPECT_NE(Section("SPECIFIC").find("Last task kind=Wiederholungsprüfung\r\n"), std::string::npos);

  // The same file read again after the save, now with the offer: the stored values come through,
  // so the save above did not put the defaults over them.
  OfferTaskKinds(true);
  VARD::CIniFile offered(File());
  EXPECT_FALSE(offered.UseTaskKinds);
  EXPECT_EQ(offered.LastTaskKind, u"Wiederholungsprüfung");
}

TEST_F(DeviceSettings, SupportModeDefaultsToOffForTheDeviceThenTheFrameworkReads) {
  // No "Support mode on": the device hands false first, the framework's own
  // reading then applies its defaults (support mode and logging on).
  Write("[COMMUNICATION]\r\nDetection active=0\r\n");
  VARD::CIniFile ini(File());
  EXPECT_FALSE(ini.DetectionActive);
  EXPECT_TRUE(ini.SupportModeOn);
  EXPECT_TRUE(ini.LoggingActive);
  // Keys present in the file win over the framework's defaults; support mode shows it, as its
  // default is on.
  Write("[COMMUNICATION]\r\nSupport mode on=0\r\nLogging active=1\r\n");
  VARD::CIniFile off(File());
  EXPECT_FALSE(off.SupportModeOn);
  EXPECT_TRUE(off.LoggingActive);
}

TEST_F(DeviceSettings, SavingTwiceWritesTheSameFileAndSettersMarkOnlyChanges) {
  VARD::CIniFile first(File());
  first.Save();
  const std::string once = Read();
  VARD::CIniFile second(File());
  second.Save();
  EXPECT_EQ(Read(), once);

  VARD::CIniFile ini(File());
  // Cleared by hand, so that the checks below see only what the setters do.
  ini.Modified = false;
  // Both calls pass the value already held, the default in each case, and so must not mark the
  // settings as changed.
  ini.SetBaudRate(28800);
  ini.SetColumnVisible(VARD::CIniFile::ColumnIndex(u"RESULT"), true);
  EXPECT_FALSE(ini.Modified);
  ini.SetColumnVisible(VARD::CIniFile::ColumnIndex(u"RESULT"), false);
  EXPECT_TRUE(ini.Modified);
  // Nothing is saved on destruction.
  EXPECT_EQ(Read(), once);
}

TEST_F(DeviceSettings, GarbageAndForeignBytesAreKeptThroughASave) {
  // Windows-1252 text, a line that is no key and a value that is no number.
  const std::string garbage = "\x01\xFE\xFF kein Schl\xFCssel";
  // The literal is split after \xFC because the "f" that follows is a hex digit and would be taken
  // into the escape.
  Write("[SPECIFIC]\r\nTester Firmware=Pr\xFC" "fger\xE4t\r\n" + garbage +
        "\r\nBaudRate=\xFC\xFC\r\nfremd=\xE4\r\n");
  VARD::CIniFile ini(File());
  EXPECT_EQ(ini.TesterFirmware, u"Prüfgerät");
  EXPECT_EQ(ini.BaudRate, 28800);
  ini.Save();
  const std::string text = Read();
  EXPECT_NE(text.find("Tester Firmware=Pr\xFC" "fger\xE4t\r\n"), std::string::npos);
  EXPECT_NE(text.find(garbage), std::string::npos);
  EXPECT_NE(text.find("fremd=\xE4\r\n"), std::string::npos);
  // Only the unreadable number is replaced, by the default in use; the unknown key and the line
  // without "=" stay byte for byte.
  EXPECT_NE(text.find("BaudRate=28800\r\n"), std::string::npos);
}

}  // namespace
