// Stopping and ending a measurement, and the values and check results read
// from a running one, against the emulated tester.
#include <gtest/gtest.h>

#include "Clock.h"
#include "DriverTestSupport.h"

namespace {
using namespace drivertest;
using EMU::EFault;

// Full text of the stop command without its argument. StopCommand() appends the instance id, and
// the tests use the result both to count sends and to aim faults.
const char* const kStop = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION:STOP";

class Running : public DriverFixture {
 protected:
  // PrepareRpe() comes first because it supplies the id under which the instance is then looked
  // up. The running and started flags are set straight in the emulator's state, so no start
  // command passes through the driver.
  void SetUp() override {
    DriverFixture::SetUp();
    VARD::CMeasureParameter defs;
    PrepareRpe(defs, id);
    tester->WithState([this](EMU::CTester& t) {  // started, so that it has results
      EMU::CInstance& i = t.measuring.instances[std::string(id.view())];
      i.running = i.started = true;
      return 0;
    });
  }
  // Valid only after SetUp() has filled the id. The text must equal the sent command exactly,
  // otherwise Count() finds nothing and a fault set on it never applies.
  std::string StopCommand() const { return std::string(kStop) + " " + std::string(id.view()); }
  AnsiString id;
};

// The cases that look at the protocol's fixed waits (on the fixture's
// virtual clock).
class RunningTimed : public Running {};

// The first successful stop sets the driver's stopped flag. The second call answers true from that
// flag without sending, so the count stays at 1.
TEST_F(Running, SecondStopSendsNothing) {
  EXPECT_TRUE(Driver().StopMeasure(VARD::emRPE, id));
  EXPECT_TRUE(Driver().IsStopped());
  EXPECT_TRUE(Driver().StopMeasure(VARD::emRPE, id));
  EXPECT_EQ(Count(StopCommand()), 1);
}

TEST_F(RunningTimed, RefusedStopIsTriedAgainLater) {
  // Each fault covers one send, and one StopMeasure() sends at most twice. Four faults therefore
  // use up two whole calls (counts 2 and 4), and the third call succeeds with its first send, the
  // fifth in all.
  for (int i = 0; i < 4; ++i) Fault(EFault::Error, StopCommand(), 5);
  EXPECT_FALSE(Driver().StopMeasure(VARD::emRPE, id));
  EXPECT_EQ(Count(StopCommand()), 2);
  // A refused stop must leave this flag false. If it were set, the next call would return true
  // without sending and the instance would go on running.
  EXPECT_FALSE(Driver().IsStopped());
  EXPECT_FALSE(Driver().StopMeasure(VARD::emRPE, id));
  EXPECT_EQ(Count(StopCommand()), 4);
  EXPECT_TRUE(Driver().StopMeasure(VARD::emRPE, id));
  EXPECT_EQ(Count(StopCommand()), 5);
  // Refusals are reported through the return value alone; no message box may appear, even after
  // four of them.
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RunningTimed, SettlingWaitByKindAndSocket) {
  // Expected wait in virtual milliseconds after a stop. Only RPE (2500), IPE and the continuity
  // test (500 each) wait, and only with the socket on; the last row shows that RPE without the
  // socket does not wait.
  const struct {
    VARD::E_Measure kind;
    bool socket;
    std::uint32_t waited;
  } cases[] = {
      {VARD::emRPE, true, 2500},  {VARD::emIPE, true, 500}, {VARD::emContinuityTest, true, 500},
      {VARD::emRISO, true, 0},    {VARD::emIB, true, 0},    {VARD::emRPE, false, 0},
  };
  for (const auto& c : cases) {
    SetSocket(c.socket);
    // The previous pass left the driver stopped. Without this reset StopMeasure() would return at
    // once and neither the wait nor the socket commands would be seen.
    Driver().SetStopped(false);
    // Earlier passes have left socket commands in the count, so each case compares against its own
    // starting number.
    const long sockets = CountPrefix("REMOTE:POWERSOCKET:");
    const std::uint32_t t0 = clock.TickCount();
    EXPECT_TRUE(Driver().StopMeasure(c.kind, id)) << c.kind;
    // The protocol's own reads may add a little virtual time.
    EXPECT_GE(clock.TickCount() - t0, c.waited) << c.kind << " " << c.socket;
    // The upper bound catches a wait of the wrong kind. The RPE row with the socket on must land
    // in 2500 to 2899, so waiting twice would fail.
    EXPECT_LT(clock.TickCount() - t0, c.waited + 400) << c.kind << " " << c.socket;
    // The three kinds that can wait deal with the power socket, with two commands when it is on
    // and one when it is off. Other kinds must not touch it at all.
    const bool asked = c.kind == VARD::emRPE || c.kind == VARD::emIPE || c.kind == VARD::emContinuityTest;
    EXPECT_EQ(CountPrefix("REMOTE:POWERSOCKET:") - sockets, asked ? (c.socket ? 2 : 1) : 0) << c.kind;
  }
  // The wait also follows a stop the tester refused.
  SetSocket(true);
  // The last row of the table ended with a successful stop, so the flag has to be cleared again
  // before the refused one.
  Driver().SetStopped(false);
  // Two faults are needed to make one call fail, because a single one would be made good by the
  // second try.
  Fault(EFault::Error, StopCommand(), 5);
  Fault(EFault::Error, StopCommand(), 5);
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_FALSE(Driver().StopMeasure(VARD::emRPE, id));
  // A stop refused twice takes 500 ms more than the 2500 ms of the RPE row, which gives 3000 as
  // the lower and 3400 as the upper bound.
  EXPECT_GE(clock.TickCount() - t0, 500u + 2500u);
  EXPECT_LT(clock.TickCount() - t0, 500u + 2500u + 400u);
}

TEST_F(Running, EndDestroysOnlyInRemoteMode) {
  EXPECT_TRUE(Driver().EndMeasure(VARD::emRPE, id));
  EXPECT_EQ(Count("REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION " + std::string(id.view())), 1);

  ASSERT_TRUE(Driver().SetPCMode(false));
  // Taken after the mode switch, so that commands sent by the switch itself are not mistaken for a
  // destroy.
  const std::size_t n = tester->Commands().size();
  EXPECT_FALSE(Driver().EndMeasure(VARD::emRPE, id));
  EXPECT_EQ(tester->Commands().size(), n);
  EXPECT_EQ(Driver().Remote()->Log(), nullptr);  // logging off: nothing written, nothing raised
}

class RunningLogged : public Running {
 protected:
  // Calls DriverFixture::SetUp() and skips the one of Running, so no instance is prepared and id
  // stays unset; the test passes its own "1". The ini file has to exist before Connect(), or the
  // driver would come up without logging.
  void SetUp() override {
    DriverFixture::SetUp();
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini",
                                  "[COMMUNICATION]\nUsed port=" + std::to_string(serialtest::kTesterIndex) +
                                      "\nLogging active=1\n");
    ASSERT_TRUE(Connect());
  }
};

TEST_F(RunningLogged, EndOutsideRemoteModeLeavesAComment) {
  // After Connect() alone the driver is not in remote mode, which the logged text shows as
  // "Remote: 0". The call fails without sending a destroy, and the comment in the log is the trace
  // it leaves.
  EXPECT_FALSE(Driver().EndMeasure(VARD::emRPE, "1"));
  EXPECT_EQ(CountPrefix("REMOTE:ENVIRONMENT:DESTROY"), 0);
  ASSERT_NE(Driver().Remote()->Log(), nullptr);
  // The log is read back through its file, so buffered lines must be written out first.
  Driver().Remote()->Log()->Flush();
  const std::string log = serialtest::ReadFile(Driver().Remote()->Log()->FileName().ToUtf8());
  EXPECT_NE(log.find("<< LogComment: The instance could not be deleted. Remote: 0 [Func: CDriver::EndMeasure(...)]!"),
            std::string::npos);
}

// --- live values -------------------------------------------------------------------

struct SValue {
  const char* identifier;
  const char* priority;
  const char* value;
  // Power of ten applied to the value: 12.5 with power 6 and unit Ohm means 12500000 ohm.
  int power;
  const char* unit;
  const char* representation;  // null: the value
};

// Builds the XML that the emulated tester returns for a result dump. Only the representation is
// escaped, so identifier, priority, value and unit must be free of markup characters.
std::string ResultDocument(std::initializer_list<SValue> values) {
  std::string inner;
  for (const SValue& v : values) {
    const std::string rep = v.representation ? v.representation : v.value;
    inner += std::string("<MeasuringValue identifier=\"") + v.identifier + "\" priority=\"" + v.priority +
             "\"><Value representation=\"" + EMU::XmlEscape(rep) + "\" value=\"" + v.value +
             "\"><pureRangedValue representation=\"" + EMU::XmlEscape(rep) + "\" value=\"" + v.value +
             "\"><Prefix symbol=\"\" factorAsPowerOfTen=\"" + std::to_string(v.power) + "\"/><Unit name=\"" +
             v.unit + "\"/></pureRangedValue></Value></MeasuringValue>";
  }
  return "<MeasuringResult identifier=\"RPE\"><MeasuringValues>" + inner + "</MeasuringValues></MeasuringResult>";
}

class LiveValues : public Running {
 protected:
  // The document is filed under "RPE" whatever kind a test asks for, because the instance was
  // prepared as RPE. Kind and function passed to GetLiveValues() thus steer only the selection
  // among the values.
  void Serve(const std::string& document) {
    tester->WithState([&](EMU::CTester& t) {
      t.measuring.results["RPE"] = {document};
      return 0;
    });
  }
};

// Results are scaled by kind: currents come out a million times the number sent (0.00025 gives
// 250, and 0.5 with power -3 gives 500), and the trip time a thousand times (0.0254 gives 25.4).
// The same R of 12.5 with power 6 stays 12.5 under RISO but becomes 12500000 under RPE.
TEST_F(LiveValues, SelectionRules) {
  const struct Case {
    const char* name;
    VARD::E_Measure kind;
    const char* function;
    int currentKind;
    std::initializer_list<SValue> values;
    bool found;
    // Zero stands for no comparison sign; a found value is then expected to carry a blank, and one
    // not found to carry 0.
    char16_t prefix;
    double value;
  } cases[] = {
      {"AC passed over for eff", VARD::emIPE, "PLR8 0301000", 2,
       {{"IPE-AC", "HIGHEST", "0.5", 0, "mA", nullptr}, {"IPE-eff", "HIGHEST", "0.00025", 0, "mA", nullptr}},
       true, 0, 250},
      {"AC by current kind 4", VARD::emIPE, "PLR8 0301000", 4,
       {{"IPE-eff", "HIGHEST", "0.3", 0, "mA", nullptr}, {"IPE-AC", "HIGHEST", "0.5", -3, "mA", nullptr}},
       true, 0, 500},
      {"R under RISO in megaohm", VARD::emRISO, "PLR8 0201000", 0,
       {{"R", "HIGHEST", "12.5", 6, "Ohm", nullptr}}, true, 0, 12.5},
      {"R under RPE in ohm", VARD::emRPE, "PLR8 0101000", 0,
       {{"R", "HIGHEST", "12.5", 6, "Ohm", nullptr}}, true, 0, 12500000},
      {"R of lower priority", VARD::emRPE, "PLR8 0101000", 0,
       {{"R", "LOWER", "1", 0, "Ohm", nullptr}}, false, 0, 0},
      {"unknown unit passed over", VARD::emRPE, "PLR8 0101000", 0,
       {{"R", "HIGHEST", "1", 0, "Parsec", nullptr}, {"R", "HIGHEST", "2", 0, "Ohm", nullptr}}, true, 0, 2},
      {"no number ends the search", VARD::emRPE, "PLR8 0101000", 0,
       {{"R", "HIGHEST", "abc", 0, "Ohm", nullptr}, {"R", "HIGHEST", "2", 0, "Ohm", nullptr}}, false, 0, 0},
      {"trip time in ms", VARD::emPRCD, "PLR8 0901001", 8,
       {{"ta", "LOWER", "0.0254", 0, "ms", nullptr}}, true, 0, 25.4},
      {"greater sign kept", VARD::emRPE, "PLR8 0101000", 0,
       {{"R", "HIGHEST", "19.99", 0, "Ohm", "><value"}}, true, u'>', 19.99},
      {"power factor without unit", VARD::emP, "PLR8 1001008\xB9", 0,
       {{"Leistungsfaktor", "HIGHEST", "0.93", 0, "", nullptr}}, true, 0, 0.93},
      {"power factor of another function", VARD::emP, "PLR8 1001002", 0,
       {{"Leistungsfaktor", "HIGHEST", "0.93", 0, "", nullptr}}, false, 0, 0},
      {"mains voltage by function", VARD::emP, "PLR8 1001004", 0,
       {{"I-Netz-AC", "HIGHEST", "1.2", 0, "mA", nullptr}, {"ULN-eff", "HIGHEST", "229.5", 0, "V", nullptr}},
       true, 0, 229.5},
      {"voltage DC", VARD::emU, "PLR8 0801000", 8,
       {{"US1-AC", "HIGHEST", "3", 0, "V", nullptr}, {"DMM-VDC", "HIGHEST", "12", 0, "V", nullptr}}, true, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(ResultDocument(c.values));
    AW::CFuncElecSafety f(UnicodeString(), 0);
    // Goes through AnsiString because one function id contains the single byte 0xB9, which has to
    // be converted as a character of the code page.
    f.FunctionId = UnicodeString(AnsiString(c.function));
    f.CurrentKind = c.currentKind;
    // Seeded with 7, a number no row expects, so a call that left the caller's record alone would
    // be noticed. Rows without a match expect 0.
    AW::CResultValue value(u"7");
    bool found = false;
    const AW::CResultValue r = Driver().GetLiveValues(c.kind, id, f, value, found);
    EXPECT_EQ(found, c.found);
    // A value without a comparison sign carries the blank the tester shows.
    EXPECT_EQ(r.Prefix, static_cast<std::uint32_t>(c.found && !c.prefix ? u' ' : c.prefix));
    EXPECT_DOUBLE_EQ(r.Value, c.value);
    // Four digits and two decimals hold for the rows without a match too.
    EXPECT_EQ(r.Digits, 4);
    EXPECT_EQ(r.Decimals, 2);
    EXPECT_DOUBLE_EQ(value.Value, c.value);  // the caller's record is written in every case
  }
}

// Two of the five values drop out: the U-Ist of priority HIGHEST and the R whose text is no
// number. Unlike in GetLiveValues(), the bad number does not end the search, so the last R still
// arrives as third entry.
TEST_F(LiveValues, InsulationValuesInDumpOrder) {
  Serve(ResultDocument({{"R", "HIGHEST", "150", 6, "Ohm", "><value"},
                        {"U-Ist", "LOWER", "512", 0, "V", nullptr},
                        {"U-Ist", "HIGHEST", "1", 0, "V", nullptr},
                        {"R", "HIGHEST", "x", 6, "Ohm", nullptr},
                        {"R", "HIGHEST", "2", 6, "Ohm", nullptr}}));
  bool found = false;
  AW::CResults list = Driver().GetLiveVoltage(VARD::emRISO, id, found);
  EXPECT_TRUE(found);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list[0].Prefix, static_cast<std::uint32_t>(u'>'));
  EXPECT_DOUBLE_EQ(list[0].Value, 150);
  EXPECT_DOUBLE_EQ(list[1].Value, 512);
  EXPECT_DOUBLE_EQ(list[2].Value, 2);
}

class SilentLiveValues : public RunningTimed {};

TEST_F(SilentLiveValues, NoReplyGivesNothing) {
  // The tester swallows the dump request, so the driver has to give up by itself. The record
  // seeded with 7 must come back as 0, with its digits still set to 4.
  Fault(EFault::Silence, "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION:RESULT:DUMP " + std::string(id.view()));
  AW::CFuncElecSafety f(u"PLR8 0101000", 0);
  AW::CResultValue value(u"7");
  bool found = false;
  Driver().GetLiveValues(VARD::emRPE, id, f, value, found);
  EXPECT_FALSE(found);
  EXPECT_DOUBLE_EQ(value.Value, 0);
  EXPECT_EQ(value.Digits, 4);

  Fault(EFault::Silence, "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK:RESULT:DUMP 42");
  // Starts as true so that the false checked below can only come from GetCheckResult().
  bool read = true;
  const VARD::CCheckResult check = Driver().GetCheckResult("42", read);
  EXPECT_FALSE(read);
  EXPECT_TRUE(check.result.IsEmpty());
  EXPECT_TRUE(check.index.IsEmpty());
}

}  // namespace
