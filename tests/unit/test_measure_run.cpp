// Running a prepared function on the emulated tester: the parameter
// transfer in its order, the read-back and dump checks with their boxes, the
// start with its retries; the offset form and the IB measuring-type keys.
#include <gtest/gtest.h>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_i18n.h"

namespace {
using namespace drivertest;
using EMU::EFault;

// Common start of the instance commands; the action, the instance id and, for parameters, name and
// value follow.
const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";

class Run : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    PrepareRpe(defs, id);
    Driver().DefinitionTexts() = Driver().Remote()->Parser().parameterIds;
    // Taken last, so that the transcript starts with the run and leaves out connection and
    // preparation.
    from = tester->Commands().size();
  }
  bool Go(const char* function = "PLR8 0101012") {
    return Driver().RunMeasure(VARD::emRPE, function, id, defs);
  }
  std::string I() const { return std::string(id.view()); }
  // Each start takes the next code from the queue; once it is empty the emulator starts normally.
  void StartCodes(std::deque<int> codes) {
    tester->WithState([&](EMU::CTester& t) {
      t.measuring.startCodes = codes;
      return 0;
    });
  }
  // Boxes of the whole test so far, not of the last run alone.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg) out.push_back(c.text.ToUtf8());
    return out;
  }
  VARD::CMeasureParameter defs;
  AnsiString id;
  std::size_t from = 0;
};

// Each parameter is asked for relevance, set and read back before the next one's turn; the dump
// then checks them together, and the start comes last. The whole list is compared, so an
// additional or moved command fails as well.
TEST_F(Run, RpeTranscript) {
  ASSERT_TRUE(Go());
  const std::vector<std::string> expected = {
      F + ":PARAMETER:ISRELEVANT " + I() + " P_RPE_CURRENT",
      F + ":PARAMETER:SET " + I() + " P_RPE_CURRENT 0",
      F + ":PARAMETER:GET " + I() + " P_RPE_CURRENT",
      F + ":PARAMETER:ISRELEVANT " + I() + " P_RPE_TYPE",
      F + ":PARAMETER:SET " + I() + " P_RPE_TYPE 0",
      F + ":PARAMETER:GET " + I() + " P_RPE_TYPE",
      F + ":PARAMETER:ISRELEVANT " + I() + " P_RPE_FREQ",
      F + ":PARAMETER:SET " + I() + " P_RPE_FREQ 50",
      F + ":PARAMETER:GET " + I() + " P_RPE_FREQ",
      F + ":PARAMETER:ISRELEVANT " + I() + " P_RPE_OFFSET",
      F + ":PARAMETER:SET " + I() + " P_RPE_OFFSET 0",
      F + ":PARAMETER:GET " + I() + " P_RPE_OFFSET",
      F + ":DUMP " + I(),
      F + ":NEEDSPOWERSOCKET " + I(),
      F + ":START " + I(),
  };
  EXPECT_EQ(CommandsFrom(from), expected);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Driver().ProtocolVersion(), u"00.00.008");
}

TEST_F(Run, NotRelevantIsNeitherSetNorChecked) {
  tester->WithState([](EMU::CTester& t) {
    t.measuring.irrelevant.insert("P_RPE_FREQ");
    return 0;
  });
  ASSERT_TRUE(Go());
  // The very command that the transcript above expects for a relevant frequency; a parameter left
  // out does not make the run fail.
  EXPECT_EQ(Count(F + ":PARAMETER:SET " + I() + " P_RPE_FREQ 50"), 0);
}

// Three refusals make four starts, with at least 300 ms of the fixture's clock passing. Twelve
// refusals outlast the limit of eleven starts, the first and ten repeats. The count runs on
// through the test, hence 4 + 11.
TEST_F(Run, StartRetries) {
  StartCodes({5, 5, 5});
  std::uint32_t t0 = clock.TickCount();
  EXPECT_TRUE(Go());
  EXPECT_EQ(Count(F + ":START " + I()), 4);
  EXPECT_GE(clock.TickCount() - t0, 300u);

  StartCodes(std::deque<int>(12, 5));
  EXPECT_FALSE(Go());
  EXPECT_EQ(Count(F + ":START " + I()), 4 + 11);
  // not started, and the tester's word for it
  EXPECT_EQ(Boxes(), std::vector<std::string>{VARD::GetIDSText(432).ToUtf8() + "\n" + VARD::GetDeviceErrorText(5).ToUtf8()});
}

TEST_F(Run, ConversionRefused) {
  // Changed after the preparation: the run converts the record as it now stands. A value that the
  // tester does not offer is refused before any parameter is set.
  Driver().Catalogues().RPE[u"PLR8 0101012"].TestCurrent = u"+300 mA =";  // not offered
  EXPECT_FALSE(Go());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Prüfstrom: +300 mA =\n"), std::string::npos) << Boxes()[0];
  EXPECT_EQ(CountPrefix(F + ":PARAMETER:SET"), 0);
}

// 50 is set but 60 read back. The box names the value that was wanted, and the run ends before
// dump and start.
TEST_F(Run, ReadBackMismatch) {
  Fault(EFault::Reply, F + ":PARAMETER:GET " + I() + " P_RPE_FREQ", 0, EMU::XmlReply(0, "60"));
  EXPECT_FALSE(Go());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("P_RPE_FREQ: 50\n"), std::string::npos) << Boxes()[0];
  EXPECT_EQ(CountPrefix(F + ":DUMP"), 0);
  EXPECT_EQ(CountPrefix(F + ":START"), 0);
}

// Read-back went well with 0, but the dump reports 1 for the current. The box gives the current in
// words, not as the bare number, and nothing is started.
TEST_F(Run, DumpMismatchShowsCurrentKinds) {
  Fault(EFault::Reply, F + ":DUMP " + I(), 0,
        EMU::XmlReply(0, "<MeasuringInstance identifier=\"RPE\"><MeasuringParameters>"
                         "<MeasuringParameterEnum identifier=\"P_RPE_CURRENT\" isRelevant=\"true\">"
                         "<Value value=\"1\"><Prefix factorAsPowerOfTen=\"0\"/></Value>"
                         "</MeasuringParameterEnum></MeasuringParameters></MeasuringInstance>"));
  EXPECT_FALSE(Go());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("P_RPE_CURRENT: 200 mA AC\n"), std::string::npos) << Boxes()[0];
  EXPECT_EQ(CountPrefix(F + ":START"), 0);
}

// Without a catalogue record there is nothing to transfer: the run returns false before the first
// command.
TEST_F(Run, UnknownFunctionEndsQuietly) {
  EXPECT_FALSE(Go("PLR8 0101999"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(CommandsFrom(from).size(), 0u);
}

// The return value goes to the tester, and the text passed in is rewritten for display. 0,123456
// is cut to three decimals, shown as 0.123 with the separator set here and sent as 123E-3; 0,05
// keeps its text and is sent as 50E-3. 1,5 and 0 are sent without an exponent.
TEST(RunForms, OffsetForm) {
  System::Sysutils::FormatSettingsGuard keep;
  System::Sysutils::FormatSettings().DecimalSeparator = u'.';
  const struct {
    const char16_t* text;
    const char16_t* shown;
    const char* sent;
  } cases[] = {
      {u"0,05", u"0,05", "50E-3"}, {u"0,123456", u"0.123", "123E-3"},
      {u"1,5", u"1,5", "1.5"},     {u"0", u"0", "0"},
  };
  for (const auto& c : cases) {
    UnicodeString shown = c.text;
    EXPECT_EQ(VARD::CDriver::OffsetForm(shown), c.sent) << UnicodeString(c.text).ToUtf8();
    EXPECT_EQ(shown, UnicodeString(c.shown));
  }
}

// For methods 1 to 3 the key changes between firmware 01.08.01 and 01.08.02, and an empty firmware
// counts as older. Method 6 has no key and gives an empty text.
TEST_F(Run, IbMeasuringTypeKeyByFirmware) {
  const struct {
    const char* firmware;
    int method;
    const char16_t* key;
  } cases[] = {
      {"01.08.02", 1, u"TS1315"}, {"03.01.00", 2, u"TS1316"}, {"01.08.02", 3, u"TS1287"},
      {"01.08.01", 1, u"TS1103"}, {"", 2, u"TS1104"},         {"01.07.00", 3, u"TS1106"},
      {"", 4, u"TS1087"},         {"03.01.00", 5, u"TS1234"}, {"03.01.00", 6, u""},
  };
  for (const auto& c : cases) {
    // Overwrites what the connection in the set-up recorded; the key is looked up by this global
    // at each call.
    VARD::GlobalTesterInfo().Firmware = UnicodeString::FromUtf8(c.firmware);
    EXPECT_EQ(Driver().GetTextIdByFirmware(c.method), UnicodeString(c.key)) << c.firmware << " " << c.method;
  }
}

}  // namespace
