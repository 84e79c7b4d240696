// Preparing a measuring function on the emulated tester, and a host step's
// values written into the function's catalogue record with the converters
// that check the record against the tester's definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DriverTestSupport.h"
#include "SysUtils.h"

namespace {
using namespace drivertest;
using EMU::EFault;

// Choice asks the tester for the function's definitions, creation asks it for an instance. The
// tests put faults on the two and count them apart, which shows at which of the steps
// PrepareMeasure ended.
const char* const kChooseRPE = "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION RPE";
const char* const kCreateRPE = "REMOTE:ENVIRONMENT:CREATE:MEASURINGFUNCTION RPE";

class Prepare : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    Ready();
  }
};

// Two refusals are queued, so the third choice is the first to be answered: three choices and one
// creation. The outputs, the id and the definitions, are filled on that success.
TEST_F(Prepare, ChoiceAnsweredAtTheThirdAttempt) {
  Fault(EFault::Error, kChooseRPE, 5);
  Fault(EFault::Error, kChooseRPE, 5);
  // A stop mark left over from before must not end the new preparation; PrepareMeasure clears it,
  // as IsStopped() tells below.
  Driver().SetStopped(true);
  VARD::CMeasureParameter defs;
  AnsiString id = "old";
  ASSERT_TRUE(Driver().PrepareMeasure(VARD::emRPE, defs, id));
  EXPECT_EQ(Count(kChooseRPE), 3);
  EXPECT_EQ(Count(kCreateRPE), 1);
  EXPECT_FALSE(Driver().IsStopped());
  EXPECT_NE(id, "old");
  EXPECT_FALSE(id.IsEmpty());
  EXPECT_EQ(defs.frequencyKey, "TS1096");
  EXPECT_EQ(Driver().Catalogues().RPE.size(), 66u);
  EXPECT_FALSE(Driver().Progress().Visible());
}

// Nine refusals stand against eight attempts, so a ninth try would be refused as well: the false
// result comes from giving up after eight. Until the choice is answered, the catalogues, the
// definitions and the id stay untouched.
TEST_F(Prepare, ChoiceNeverAnsweredLeavesEverythingAsItWas) {
  for (int i = 0; i < 9; ++i) Fault(EFault::Error, kChooseRPE, 5);
  VARD::FillParameterTables(Driver().Catalogues());
  // The changed record makes the catalogues differ from freshly filled tables. If the failing path
  // filled them again, the comparison with the copy below would notice.
  Driver().Catalogues().RPE[u"PLR8 0101032"].Frequency = u"60";  // an earlier step's value
  const VARD::CParameterCatalogues before = Driver().Catalogues();
  VARD::CMeasureParameter defs;
  defs.frequencyKey = "kept";
  AnsiString id = "old";
  EXPECT_FALSE(Driver().PrepareMeasure(VARD::emRPE, defs, id));
  EXPECT_EQ(Count(kChooseRPE), 8);
  EXPECT_EQ(Count(kCreateRPE), 0);
  EXPECT_TRUE(Driver().Catalogues() == before);
  EXPECT_EQ(defs.frequencyKey, "kept");
  EXPECT_EQ(id, "old");
  // The failure is told by the return value alone, without a box of either kind.
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 0);
  EXPECT_FALSE(Driver().Progress().Visible());
}

// The first reply has error code 0 but names RISO where RPE was asked for, so the code alone is
// not enough to accept an instance. The second carries an error code and no instance.
TEST_F(Prepare, CreationWithoutOurInstanceFails) {
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"foreign identifier", EMU::XmlReply(0, "<MeasuringInstance identifier=\"RISO\" instanceID=\"9\"/>")},
      {"tester error", EMU::XmlReply(17)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One changed reply is queued for each case. If the creation were asked again, the emulator's
    // own answer would come and the preparation could succeed, so false means that the first bad
    // reply ends it.
    Fault(EFault::Reply, kCreateRPE, 0, c.reply);
    VARD::CMeasureParameter defs;
    AnsiString id = "old";
    EXPECT_FALSE(Driver().PrepareMeasure(VARD::emRPE, defs, id));
    EXPECT_EQ(id, "old");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 0);
  }
}

// Checks and functions differ in the word MEASURINGCHECK or MEASURINGFUNCTION, and the creation
// must use the same word as the choice before it.
TEST_F(Prepare, ChecksAndFunctions) {
  const struct {
    VARD::E_Measure kind;
    const char* command;
  } cases[] = {
      {VARD::emClosedCircuitCheck, "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGCHECK ClosedCircuitCheck"},
      {VARD::emShortCircuitCheck, "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGCHECK ShortCircuitCheck"},
      {VARD::emRPE, kChooseRPE},
      {VARD::emContinuityTest, "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGFUNCTION ContinuityTest"},
  };
  for (const auto& c : cases) {
    VARD::CMeasureParameter defs;
    AnsiString id;
    // Commands of the set-up and of the earlier kinds are already recorded; counting from here
    // leaves just those of this preparation.
    const std::size_t n = tester->Commands().size();
    EXPECT_TRUE(Driver().PrepareMeasure(c.kind, defs, id)) << c.command;
    const auto sent = CommandsFrom(n);
    // The three entries are read by index below, so a shorter list has to end the test here.
    ASSERT_EQ(sent.size(), 3u) << c.command;
    EXPECT_EQ(sent[0], c.command);
    std::string create = c.command;
    // 10 is the length of "DEFINITION". "REMOTE:ENVIRONMENT:DEFINITION:MEASURINGCHECK
    // ShortCircuitCheck" becomes "REMOTE:ENVIRONMENT:CREATE:MEASURINGCHECK ShortCircuitCheck".
    create.replace(create.find("DEFINITION"), 10, "CREATE");
    EXPECT_EQ(sent[1], create);
    EXPECT_EQ(sent[2], "IDN:GET:TYPE");  // (the instance made stands once it is answered next)
  }
}

// The user cancels the progress dialog while the tester is asked for the
// definitions: nothing more is sent.
class CancellingUi : public Platform::ScriptedUi {
 public:
  // Tells when to cancel; it is asked at each round of message processing until it first says yes.
  // While it is empty nothing is clicked.
  std::function<bool()> when;
  bool done = false;
  void ProcessMessages() override {
    ScriptedUi::ProcessMessages();
    if (done || !when || !when()) return;
    // Set before the click, so that messages processed from within the click cannot cancel a
    // second time.
    done = true;
    // This UI holds no driver of its own and takes the global one, which is null while no driver
    // lives.
    if (VARD::CDriver* d = VARD::GetGlobalDriver()) d->Progress().fBtn_CancelClick(nullptr);
  }
};

TEST_F(Prepare, CancelDuringTheChoice) {
  // Declared before the guard and so destroyed after it: the UI outlives the time in which the
  // guard has it in use.
  CancellingUi cancelling;
  Platform::UiGuard guard(cancelling);
  // True as soon as the choice has been sent, so the cancel falls into the wait for its answer or
  // later, not before the command.
  cancelling.when = [this] { return Count(kChooseRPE) > 0; };
  VARD::CMeasureParameter defs;
  AnsiString id = "old";
  EXPECT_FALSE(Driver().PrepareMeasure(VARD::emRPE, defs, id));
  EXPECT_TRUE(cancelling.done);
  // A cancel is no refusal: the choice is not tried again, although refusals alone would allow up
  // to eight attempts.
  EXPECT_EQ(Count(kChooseRPE), 1);
  EXPECT_EQ(Count(kCreateRPE), 0);
  EXPECT_EQ(id, "old");
  EXPECT_FALSE(Driver().Progress().Visible());
}

// --- host step values --------------------------------------------------------------------

class Parameters : public DriverFixture {
 protected:
  // Connected to a tester of the protocol version, the kind prepared and its
  // definition texts taken as the single measurement does.
  void PrepareAt(const std::string& protocol, VARD::E_Measure kind) {
    // The old driver goes before the version changes, so that the connection made by Ready() meets
    // the new one. It also takes its catalogues along, and values written by an earlier case are
    // gone.
    driver.reset();
    tester->WithState([&](EMU::CTester& t) {
      t.identity.remoteVersion = protocol;
      return 0;
    });
    Ready();
    AnsiString id;
    // The fixture's definitions are filled here for the converters called afterwards. ASSERT_TRUE
    // needs a function returning void, so the helper hands nothing back.
    ASSERT_TRUE(Driver().PrepareMeasure(kind, defs, id));
    Driver().DefinitionTexts() = Driver().Remote()->Parser().parameterIds;
  }
  AW::CValues Values(std::initializer_list<double> numbers) {
    AW::CValues v(0, 1);
    for (double n : numbers) v.Add(n);
    return v;
  }
  // Puts commas between the names only: P_RPE_FREQ and P_RPE_OFFSET give
  // "P_RPE_FREQ,P_RPE_OFFSET". An empty list gives "", which the table below expects where a
  // record has no field to fill.
  static std::string Join(const VARD::CStrVec& list) {
    std::string s;
    for (const AnsiString& a : list) s += (s.empty() ? "" : ",") + std::string(a.view());
    return s;
  }
  VARD::CMeasureParameter defs;
};

// The record's fields after the host values, as one text, by kind.
std::string Fields(VARD::CDriver& d, VARD::E_Measure kind, const char* id) {
  auto u = [](const UnicodeString& s) { return s.ToUtf8(); };
  const VARD::CParameterCatalogues& c = d.Catalogues();
  switch (kind) {
    case VARD::emRPE: {
      // at() throws for an id that is not in the catalogue, so a mistyped id fails the test and
      // does not compare an empty record.
      const auto& r = c.RPE.at(UnicodeString::FromUtf8(id));
      return "f=" + u(r.Frequency) + " o=" + u(r.ROffset);
    }
    case VARD::emRISO:
      return "u=" + u(c.RISO.at(UnicodeString::FromUtf8(id)).TestVoltage);
    case VARD::emIPE: {
      // The id goes in as it stands and is not read as UTF-8: some ids in the table end in a lone
      // byte B9, which is not valid UTF-8.
      const auto& r = c.IPE.at(id);
      return "u=" + u(r.SupplyVoltage) + " f=" + u(r.Frequency) + " ref=" + u(r.RefVoltage) +
             " k=" + u(r.ClampFactor);
    }
    case VARD::emIB: {
      const auto& r = c.IB.at(id);
      return "u=" + u(r.SupplyVoltage) + " f=" + u(r.Frequency) + " ref=" + u(r.RefVoltage);
    }
    case VARD::emIG: {
      const auto& r = c.IG.at(id);
      return "u=" + u(r.SupplyVoltage) + " f=" + u(r.Frequency) + " ref=" + u(r.RefVoltage);
    }
    case VARD::emIA: {
      const auto& r = c.IA.at(id);
      return "u=" + u(r.SupplyVoltage) + " f=" + u(r.Frequency) + " ref=" + u(r.RefVoltage);
    }
    default:
      return std::string();
  }
}

// Host values fill the VAR fields in order: 60 and 0.5 become frequency and offset of PLR8
// 0101065. With 60 alone both fields stay VAR, and with two values for the one RISO voltage it
// stays VAR too, though the list still names the parameters. The protocol version decides what the
// tester takes: for PLR8 0301011 the values 230 and 50 set supply voltage and frequency at
// 00.00.004, while at 00.00.006 the supply voltage becomes "-" and only P_IPE_FREQ is listed.
TEST_F(Parameters, HostValuesOverVarFields) {
  const struct Case {
    VARD::E_Measure kind;
    const char* id;
    std::initializer_list<double> values;
    const char* protocol;
    const char* fields;
    const char* list;
  } cases[] = {
      {VARD::emRPE, "PLR8 0101032", {60}, "00.00.004", "f=60 o=0", "P_RPE_FREQ"},
      {VARD::emRPE, "PLR8 0101037", {0.25}, "00.00.004", "f=- o=0.25", "P_RPE_OFFSET"},
      {VARD::emRPE, "PLR8 0101065", {60, 0.5}, "00.00.004", "f=60 o=0.5", "P_RPE_FREQ,P_RPE_OFFSET"},
      {VARD::emRPE, "PLR8 0101065", {60}, "00.00.004", "f=VAR o=VAR", "P_RPE_FREQ,P_RPE_OFFSET"},
      {VARD::emRPE, "PLR8 0101000", {60}, "00.00.004", "f=- o=0", ""},
      {VARD::emRISO, "PLR8 0201007", {500}, "00.00.004", "u=500", "P_RISO_VOLTAGE"},
      {VARD::emRISO, "PLR8 0201007", {500, 250}, "00.00.004", "u=VAR", "P_RISO_VOLTAGE"},
      {VARD::emIPE, "PLR8 0301011", {230, 50}, "00.00.004", "u=230 f=50 ref=230 k=-", "P_IPE_UTEST,P_IPE_FREQ"},
      {VARD::emIPE, "PLR8 0301011", {230, 50}, "00.00.006", "u=- f=50 ref=230 k=-", "P_IPE_FREQ"},
      {VARD::emIPE, "PLR8 0301011\xB9", {230, 50}, "00.00.006", "u=- f=50 ref=230 k=-",
       "P_IPE_UREF,P_IPE_FREQ"},
      {VARD::emIPE, "PLR8 0301011\xB9", {50}, "00.00.004", "u=- f=50 ref=VAR k=-", "P_IPE_FREQ"},
      {VARD::emIPE, "PLR8 0301018", {2}, "00.00.006", "u=- f=- ref=230 k=2", "P_IPE_CLAMP"},
      {VARD::emIB, "PLR8 0401013", {230, 50}, "00.00.004", "u=230 f=50 ref=230", "P_IB_TIME,P_IB_FREQ"},
      {VARD::emIB, "PLR8 0401013", {230, 50}, "00.00.008", "u=- f=50 ref=230", "P_IB_FREQ"},
      {VARD::emIG, "PLR8 0501012\xB9", {220, 60}, "00.00.006", "u=- f=60 ref=220", "P_IG_UREF,P_IG_FREQ"},
      {VARD::emIA, "PLR8 0601007", {230, 50}, "00.00.004", "u=230 f=50 ref=230", "P_IA_TIME,P_IA_FREQ"},
      {VARD::emIA, "PLR8 0601007", {230, 50}, "00.00.006", "u=VAR f=50 ref=-", "P_IA_FREQ"},
  };
  System::Sysutils::FormatSettingsGuard keep;
  // The expected offsets are written with a point, and the record takes the separator of these
  // global settings; the guard puts the former settings back at the end.
  System::Sysutils::FormatSettings().DecimalSeparator = u'.';
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.protocol);
    // Prepared anew for each case: PLR8 0101065 comes twice, and its second case needs the VAR
    // fields that the first one filled.
    PrepareAt(c.protocol, c.kind);
    const VARD::CStrVec list = Driver().SetMeasureParameters(c.kind, c.id, defs, Values(c.values));
    EXPECT_EQ(Fields(Driver(), c.kind, c.id), c.fields);
    EXPECT_EQ(Join(list), c.list);
  }
}

// The kind decides, not the id: PLR8 0101032 has a frequency to fill when asked for as RPE, but
// under these kinds the list is empty and the record unchanged.
TEST_F(Parameters, KindsWithoutHostValues) {
  PrepareAt("00.00.008", VARD::emU);
  const VARD::CParameterCatalogues before = Driver().Catalogues();
  for (VARD::E_Measure kind : {VARD::emU, VARD::emP, VARD::emPRCD, VARD::emContinuityTest,
                               VARD::emClosedCircuitCheck, VARD::emShortCircuitCheck}) {
    EXPECT_TRUE(Driver().SetMeasureParameters(kind, "PLR8 0101032", defs, Values({50, 60})).empty());
  }
  // An RPE id without a record gives an empty list too, and must not add a record; the comparison
  // below would find an additional one.
  EXPECT_TRUE(Driver().SetMeasureParameters(VARD::emRPE, "PLR8 9999999", defs, Values({50})).empty());
  EXPECT_TRUE(Driver().Catalogues() == before);
}

// Values go into the record with the decimal separator of the format settings.
TEST_F(Parameters, DecimalSeparatorOfTheSettings) {
  System::Sysutils::FormatSettingsGuard keep;
  for (char16_t separator : {u',', u'.'}) {
    System::Sysutils::FormatSettings().DecimalSeparator = separator;
    // Needed in each round, since the first one replaces the field that the host value goes into;
    // the second would find "0,25" there.
    PrepareAt("00.00.004", VARD::emRPE);
    Driver().SetMeasureParameters(VARD::emRPE, "PLR8 0101037", defs, Values({0.25}));
    EXPECT_EQ(Driver().Catalogues().RPE.at(u"PLR8 0101037").ROffset,
              UnicodeString(u"0") + separator + u"25");
    // and the range check reads either
    EXPECT_TRUE(Driver().CheckOffsetRange(defs, "0,25"));
    EXPECT_TRUE(Driver().CheckOffsetRange(defs, "0.25"));
  }
}

// The converters look for the record's text among the choices of the definitions and hand back the
// number belonging to it. "-" is accepted but sets no number, and a text not found is refused with
// the number left alone.
TEST_F(Parameters, ChoiceConverters) {
  PrepareAt("00.00.008", VARD::emRPE);
  const VARD::CDriver& d = Driver();
  AnsiString number = "kept";
  EXPECT_TRUE(d.GetPolarityValue(defs, "L/N", number));  // "normal" reads as L/N
  EXPECT_EQ(number, "0");
  EXPECT_TRUE(d.GetPolarityValue(defs, "N/L", number));
  EXPECT_EQ(number, "1");
  // Reset, so that the "-" case shows an untouched number and not the "1" of the call before.
  number = "kept";
  EXPECT_TRUE(d.GetPolarityValue(defs, "-", number));
  EXPECT_EQ(number, "kept");
  // The tester's word is turned into L/N before the comparison, so the word itself matches no
  // choice.
  EXPECT_FALSE(d.GetPolarityValue(defs, "normal", number));
  EXPECT_EQ(number, "kept");
  // The measuring type and the test current by their device texts.
  const AnsiString type = d.GetDeviceText("TS1157");
  // An unknown key gives an empty text, with which the conversion below would prove nothing.
  ASSERT_FALSE(type.IsEmpty());
  EXPECT_TRUE(d.GetMeasuringTypeValue(defs, type, number));
  EXPECT_EQ(number, "1");
  const AnsiString current = d.GetDeviceText("TS1186");
  ASSERT_FALSE(current.IsEmpty());
  EXPECT_TRUE(d.GetTestCurrentValue(defs, current, number));
  EXPECT_EQ(number, "2");
  EXPECT_FALSE(d.GetTestCurrentValue(defs, "kein Strom", number));
  // A choice whose key has no device text is passed over.
  VARD::CMeasureParameter unknown = defs;
  // N/L must get past the first entry to reach the second and its number 1. The empty text must
  // not match the missing text of TS0000, or it would yield 5.
  unknown.thirdEnumValues = {{"TS0000", 5}, {"TS1190", 1}};
  EXPECT_TRUE(d.GetPolarityValue(unknown, "N/L", number));
  EXPECT_EQ(number, "1");
  EXPECT_FALSE(d.GetPolarityValue(unknown, "", number));
}

TEST_F(Parameters, ListedValuesAndRanges) {
  PrepareAt("00.00.008", VARD::emRPE);
  VARD::CDriver& d = Driver();
  VARD::CMeasureParameter p;
  p.frequencyValues = {50, 60};
  p.firstDiskretValues = {230};
  p.secondDiskretValues = {0, 90};
  // The kind picks the list: 90 passes with 9 but not with 2. Texts are compared, not numbers, so
  // "050" is refused although 50 is listed, and "-" passes without being listed.
  const struct {
    const char16_t* value;
    int kind;
    bool ok;
  } listed[] = {
      {u"50", 2, true},  {u"050", 2, false}, {u"55", 2, false}, {u"-", 2, true},
      {u"-", 4, true},   {u"230", 7, true},  {u"90", 9, true},  {u"90", 2, false},
      {u"5x", 2, false}, {u"50", 4, false},  {u"x50", 2, false},
  };
  for (const auto& c : listed) {
    // The check takes the value by reference and may rewrite it, so it works on a copy that is
    // then compared with the input.
    UnicodeString value = c.value;
    EXPECT_EQ(d.CheckListedValue(p, value, c.kind), c.ok) << UnicodeString(c.value).ToUtf8() << " " << c.kind;
    EXPECT_EQ(value, UnicodeString(c.value));
  }
  // No listed frequencies: refused, but while the multimeter runs the value
  // becomes "-".
  VARD::CMeasureParameter empty;
  UnicodeString value = u"50";
  EXPECT_FALSE(d.CheckListedValue(empty, value, 2));
  EXPECT_EQ(value, u"50");
  d.SetMultimeter(true);
  EXPECT_TRUE(d.CheckListedValue(empty, value, 2));
  EXPECT_EQ(value, u"-");
  d.SetMultimeter(false);

  // Three ranges with different bounds show which check reads which: the offset takes 0 to 2, the
  // reference voltage 100 to 253, the RISO voltage 50 to 1000. The bounds belong to the range: 253
  // passes as a reference voltage, 253.01 does not. "-" passes everywhere; an empty text, "abc"
  // and "NAN" nowhere.
  VARD::CMeasureParameter r;
  r.unitRangeMin = 0, r.unitRangeMax = 2;
  r.stepRangeMin = 50, r.stepRangeMax = 1000;
  r.plainRangeMin = 100, r.plainRangeMax = 253;
  const struct {
    const char* value;
    bool offset, riso, ref;
  } ranges[] = {
      {"-", true, true, true},      {"0", true, false, false},   {"2", true, false, false},
      {"2.0001", false, false, false}, {"-0.1", false, false, false}, {"abc", false, false, false},
      {"50", false, true, false},   {"1000", false, true, false}, {"1000.5", false, false, false},
      {"100", false, true, true},   {"253", false, true, true},  {"253.01", false, true, false},
      {"NAN", false, false, false}, {"", false, false, false},   {" 1 ", true, false, false},
  };
  for (const auto& c : ranges) {
    EXPECT_EQ(d.CheckOffsetRange(r, c.value), c.offset) << c.value;
    EXPECT_EQ(d.CheckRisoTestVoltageRange(r, c.value), c.riso) << c.value;
    EXPECT_EQ(d.CheckReferenceVoltageRange(r, c.value), c.ref) << c.value;
  }
  VARD::CMeasureParameter unordered;
  // Comparisons with NaN are false, so a check asking whether the value lies outside would let 1
  // through. It has to ask whether the value lies inside.
  unordered.unitRangeMin = std::numeric_limits<double>::quiet_NaN();
  unordered.unitRangeMax = 2;
  EXPECT_FALSE(d.CheckOffsetRange(unordered, "1"));
}

}  // namespace
