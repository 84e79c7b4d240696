// Serial-port enumeration: the type-name table from the serial-device list,
// existence through the COM-name table, and the error boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AWU_ComPort.h"
#include "EmuPty.h"
#include "SerialDevice.h"
#include "SerialTestSupport.h"
#include "UiDriver.h"
#include "WIN_ComEnum.h"

namespace {
namespace PS = Platform::Serial;

class ComEnum : public ::testing::Test {
 protected:
  // Provider and overrides are process-wide; left in place they would supply ports to the tests
  // that follow.
  void TearDown() override {
    PS::SetSerialCommProvider(nullptr);
    PS::ClearComOverrides();
  }
  // The list is captured by value, because the provider is called after this function has returned
  // and its parameter is gone.
  void Provide(std::vector<PS::SerialCommValue> values) {
    PS::SetSerialCommProvider([values] { return values; });
  }
  static std::string Text(const Platform::MessageBoxCall& box) { return box.text.ToUtf8(); }
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
};

TEST_F(ComEnum, TypeNamesFollowTheRegistryConvention) {
  // The result is keyed by port number minus one, so COM1 is found at 0 and COM7 at 6. The name is
  // what follows "\Device\".
  Provide({{"\\Device\\Serial0", "COM1"},
           {"\\Device\\BthModem3", "COM7"},
           {"\\Device\\Zero", "COM0"},        // port number 0: skipped
           {"\\Device\\Printer", "LPT1"},     // not a COM port: skipped
           {"Serial9", "COM9"},               // no "\Device\": skipped
           {"\\Device\\Serial12", "COM1"}});  // a later value replaces an earlier one
  WIN::CComTypeNameList list;
  WIN::GetComPortTypeNames(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], "Serial12");
  EXPECT_EQ(list[6], "BthModem3");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ComEnum, UnreadableValueShowsTheBoxAndKeepsWhatWasRead) {
  // The false marks a value whose data cannot be read. Reading ends there: COM1 before it is kept,
  // COM3 after it is never reached. The box names the number of values, 3, and the zero-based
  // position, 1.
  Provide({{"\\Device\\Serial0", "COM1"}, {"\\Device\\Odd", "", false}, {"\\Device\\Serial2", "COM3"}});
  WIN::CComTypeNameList list;
  WIN::GetComPortTypeNames(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "Serial0");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(Text(ui.boxes[0]),
            "Exception:\n----------------------\nLocation:\n\tGetPortTypeNames()::Part2::(size=3,pos=1)\n"
            "Message:\n\tInvalid data type for '\\Device\\Odd'");
  EXPECT_EQ(ui.boxes[0].flags, Platform::MB_OK | Platform::MB_ICONERROR);
}

TEST_F(ComEnum, LookupStripsTrailingDigitsOnRequest) {
  WIN::CComTypeNameList list;
  list[11] = "Serial12";
  list[2] = "BthModem0";
  list[4] = "123";
  struct Case {
    WIN::ECom index;
    bool keepDigits;
    const char* expected;
  } cases[] = {{11, false, "Serial"}, {11, true, "Serial12"}, {2, false, "BthModem"},
               {3, false, ""},        {3, true, ""}};
  for (const Case& c : cases) {
    // Starts with a value of its own, so that the rows for index 3, which is not in the list,
    // prove that the result is emptied and not just left alone.
    AnsiString out = "x";
    WIN::LookupComTypeName(list, c.index, c.keepDigits, out);
    EXPECT_EQ(out, c.expected) << c.index << " " << c.keepDigits;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// Stripping the digits of "123" leaves no name at all. That case counts as an error with a box and
// the result "0"; with the digits kept the same entry is an ordinary name.
TEST_F(ComEnum, NameOfDigitsOnlyGivesZeroAndOneBox) {
  WIN::CComTypeNameList list;
  list[4] = "123";
  AnsiString out;
  WIN::LookupComTypeName(list, 4, false, out);
  EXPECT_EQ(out, "0");
  ASSERT_EQ(ui.boxes.size(), 1u);
  // rfind with position 0 tests for a prefix, so the message after the last tab is left open.
  EXPECT_EQ(Text(ui.boxes[0]).rfind("Exception:\n----------------------\nLocation:\n"
                                    "GetPortTypeName()::Part3::(name=,tmp=123)\nMessage:\n\t", 0),
            0u);
  out = "x";
  WIN::LookupComTypeName(list, 4, true, out);
  EXPECT_EQ(out, "123");
}

TEST_F(ComEnum, PortsOfTypesTakeMatchingExistingPortsOnly) {
  // Pseudo-terminals stand behind three of the ports, so these really exist and can be found by
  // path.
  EMU::CPty bth, plain, usb;
  PS::SetComOverride("COM241", bth.Path(), "BthModem0");
  PS::SetComOverride("COM242", plain.Path(), "");  // exists, not in the list
  PS::SetComOverride("COM243", usb.Path(), "USBSER000");
  PS::SetComOverride("COM244", "/nonexistent/tty", "Serial5");  // listed, does not exist

  // Drops indexes below 240, so that ports of the machine running the test cannot disturb the
  // comparison. COM241 has index 240.
  const auto test = [](const WIN::CComNoList& l) {
    std::vector<int> out;
    for (std::uint32_t i = 0; i < l.Count(); ++i)
      if (l[i] >= 240) out.push_back(l[i]);
    return out;
  };
  WIN::CComNoList typed;
  // "bth" finds "BthModem0", so case does not matter and a part of the name is enough.
  WIN::GetComPortsOfTypes({u"bth"}, 255, typed);
  EXPECT_EQ(test(typed), (std::vector<int>{240}));
  WIN::CComNoList either;
  // The result follows the port numbers, not the order of the types asked for: "usb" comes first
  // here, yet 240 stands before 242.
  WIN::GetComPortsOfTypes({u"usb", u"bth"}, 255, either);
  EXPECT_EQ(test(either), (std::vector<int>{240, 242}));
  WIN::CComNoList any;
  // No types means no filter, so COM242 with its empty type name is taken too. COM244 stays out
  // because its path does not exist.
  WIN::GetComPortsOfTypes({}, 255, any);
  EXPECT_EQ(test(any), (std::vector<int>{240, 241, 242}));
  WIN::CComNoList existing;
  // -1 becomes 255 in eight bits, the same upper limit as in the calls above.
  WIN::GetExistingComPorts(static_cast<std::uint8_t>(-1), existing);
  EXPECT_EQ(test(existing), (std::vector<int>{240, 241, 242}));
  WIN::CComNoList low;
  WIN::GetExistingComPorts(239, low);
  EXPECT_TRUE(test(low).empty());

  AnsiString type;
  WIN::GetComTypeName(240, false, type);
  EXPECT_EQ(type, "BthModem");
  // An override also shows up among the raw values, with "\Device\" put before its type name.
  const auto values = PS::SerialCommValues();
  EXPECT_NE(std::find_if(values.begin(), values.end(),
                         [](auto& v) { return v.name == "\\Device\\BthModem0" && v.data == "COM241"; }),
            values.end());
}

// The COM map read as another process writes it: a number that overflows, a
// path with a blank, a line with one field too many, a character device that
// is no terminal.
TEST_F(ComEnum, MapLinesAreParsedStrictlyAndOnlyTerminalsExist) {
  serialtest::ScratchDir dir;
  EMU::CPty pty;
  const std::string link = dir.File("my pty");
  // A link whose name contains a blank, so that the map line needs quotes to be read back as three
  // fields.
  std::filesystem::create_symlink(pty.Path(), link);
  const std::string map = dir.File("com.map");
  ASSERT_TRUE(PS::AppendComMapLine(map, {"COM232", link, "BthModem0"}));  // written quoted
  {
    std::ofstream out(map, std::ios::app);
    out << "COM2147483648 /dev/null X\n"
        << "COM233 my pty BthModem0\n"
        << "\n# a comment\n"
        << "COM234 /dev/null Serial9\n";
  }
  ::setenv("VARD_COM_MAP", map.c_str(), 1);
  testing::internal::CaptureStderr();
  std::vector<PS::ComEntry> table;
  EXPECT_NO_THROW(table = PS::ComTable());
  WIN::CComTypeNameList types;
  EXPECT_NO_THROW(WIN::GetComPortTypeNames(types));
  const std::string reported = testing::internal::GetCapturedStderr();
  ::unsetenv("VARD_COM_MAP");
  const auto entry = [&](const std::string& name) {
    auto it = std::find_if(table.begin(), table.end(), [&](auto& e) { return e.name == name; });
    return it == table.end() ? PS::ComEntry{} : *it;
  };
  EXPECT_EQ(entry("COM232").path, link);
  EXPECT_EQ(entry("COM232").typeName, "BthModem0");
  EXPECT_TRUE(entry("COM233").name.empty());
  EXPECT_EQ(types[231], "BthModem0");
  EXPECT_NE(reported.find(map + ":2: "), std::string::npos) << reported;
  EXPECT_NE(reported.find(map + ":3: "), std::string::npos) << reported;
  EXPECT_EQ(reported.find(map + ":6: "), std::string::npos) << reported;

  ::setenv("VARD_COM_MAP", map.c_str(), 1);
  // Captured again only to keep repeated reports about the map out of the test output; the text is
  // thrown away below.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(WIN::ComPortExists(231));
  EXPECT_FALSE(WIN::ComPortExists(233));  // /dev/null is no serial port
  {
    // The port has to open through the link with the blank in its name, not just be listed.
    AWU::CComPort port(231, nullptr);
    EXPECT_TRUE(port.IsReady());
  }
  testing::internal::GetCapturedStderr();
  ::unsetenv("VARD_COM_MAP");
}

TEST(ComIndex, FromName) {
  // Indexes start at 0 for COM1, so -1 is free to mean "no COM port": another prefix, no number,
  // or a null pointer.
  EXPECT_EQ(WIN::GetComIndexFromName("COM10"), 9);
  EXPECT_EQ(WIN::GetComIndexFromName("COM1"), 0);
  EXPECT_EQ(WIN::GetComIndexFromName("LPT1"), -1);
  EXPECT_EQ(WIN::GetComIndexFromName("COMX"), -1);
  EXPECT_EQ(WIN::GetComIndexFromName("COM"), -1);
  EXPECT_EQ(WIN::GetComIndexFromName(nullptr), -1);
}

}  // namespace
