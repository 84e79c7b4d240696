// The definition reply of a measurement turned into its parameter record:
// the groups each measurement fills, conversions, the frequency fallback, the
// protocol-version gate, unit texts and the recorded parameter identifiers.
#include <gtest/gtest.h>

#include <string>

#include "AddInFixture.h"
#include "ReplyFixtures.h"
#include "SysUtils.h"
#include "VARD_IniFile.h"

namespace {

using VARD::CEnumValueMap;
using VARD::CMeasureParameter;

// Works on its own copy and changes only the first match. The closing quote belongs to the search
// text, so IPE does not match a longer identifier beginning with IPE. The text must contain the
// identifier; otherwise find returns npos and replace throws std::out_of_range.
std::string WithIdentifier(std::string text, const std::string& from, const std::string& to) {
  const std::string key = "identifier=\"" + from + "\"";
  text.replace(text.find(key), key.size(), "identifier=\"" + to + "\"");
  return text;
}

class ParameterDefinitionsTest : public ReplyParserTest {
 protected:
  // The default version is the one that lets the fourth enum through, so tests that do not care
  // about the version see every group.
  CMeasureParameter Parse(const UnicodeString& reply, const char16_t* version = u"00.00.008") {
    return parser.ParseParameterDefinitions(reply, version);
  }
  // Relabels the IPE reply as another measurement. The definitions stay the same, so differences
  // in the record come from the rules for that kind and version alone.
  CMeasureParameter ParseIpeAs(const std::string& kind, const char16_t* version) {
    const std::string text = WithIdentifier(ReplyBytes("definition_ipe.xml"), "IPE", kind);
    return Parse(UnicodeString(AnsiString(text)), version);
  }
};

TEST_F(ParameterDefinitionsTest, RpeFillsItsGroupsWithTheFrequencyFallback) {
  // Only one unit gets a translation. The default of the unit range uses a unit without one, which
  // is why its text stays empty below while its value 0.3 is set.
  parser.translations = {{"TS1401", "Ohm"}};
  const CMeasureParameter p = Parse(Reply("definition_rpe.xml"));
  EXPECT_EQ(p.measure, 7);
  EXPECT_EQ(p.mainEnumKey, AnsiString("TS1073"));
  EXPECT_EQ(p.mainEnumDefault, AnsiString("TS1200"));
  EXPECT_EQ(p.mainEnumValues, (CEnumValueMap{{"TS1200", 0}, {"TS1201", 1}}));
  EXPECT_EQ(p.secondEnumKey, AnsiString("TS1176"));
  EXPECT_EQ(p.secondEnumDefault, AnsiString("2"));
  // 2.5 is no integer and is skipped.
  EXPECT_EQ(p.secondEnumValues, (CEnumValueMap{{"TS1210", 2}, {"TS1212", 10}}));
  // No discrete frequencies: the fixed list and the integer parts of the range.
  EXPECT_EQ(p.frequencyKey, AnsiString("TS1096"));
  EXPECT_EQ(p.frequencyDefault, AnsiString("50"));
  // This list is the fixed fallback for RPE; the bounds after it come from the reply.
  EXPECT_EQ(p.frequencyValues, (std::vector<int>{50, 60, 110, 150, 200}));
  EXPECT_EQ(p.frequencyMin, 40);
  EXPECT_EQ(p.frequencyMax, 400);
  // Unit texts: prefix and translated unit, a "cm:" prefix found too; an
  // untranslated unit leaves the text empty but the value set.
  EXPECT_EQ(p.unitRangeKey, AnsiString("TS1177"));
  EXPECT_DOUBLE_EQ(p.unitRangeDefault, 0.3);
  EXPECT_TRUE(p.unitRangeDefaultText.IsEmpty());
  EXPECT_DOUBLE_EQ(p.unitRangeMin, 10);
  EXPECT_EQ(p.unitRangeMinText, AnsiString("mOhm"));
  EXPECT_DOUBLE_EQ(p.unitRangeMax, 20);
  EXPECT_EQ(p.unitRangeMaxText, AnsiString("kOhm"));
  EXPECT_EQ(p.thirdEnumValues, (CEnumValueMap{{"TS1220", 1}, {"TS1221", 2}}));
  // The real list: only its key for RPE.
  EXPECT_EQ(p.realEnumKey, AnsiString("TS1262"));
  // The values are skipped for RPE, and the 0.01 below is the initial default that an unfilled
  // record has too.
  EXPECT_TRUE(p.realEnumValues.empty());
  EXPECT_DOUBLE_EQ(p.realEnumDefault, 0.01);
  EXPECT_TRUE(p.firstDiskretKey.IsEmpty());
  // -1 marks a range value that was never set.
  EXPECT_DOUBLE_EQ(p.stepRangeDefault, -1.0);
  // Every definition's identifier under its caption; the range walk of the
  // unit range comes last and so names the frequency range.
  const VARD::CSTRMap ids{{"TS1073", "RPE.Mode"},   {"TS1096", "RPE.Frequency"},
                                 {"TS1101", "RPE.Probe"},  {"TS1176", "RPE.Current"},
                                 {"TS1177", "RPE.Limit"},  {"TS1262", "RPE.Resolution"}};
  EXPECT_EQ(parser.parameterIds, ids);
}

TEST_F(ParameterDefinitionsTest, IpeFillsItsGroupsAndReadsDecimalCommas) {
  // The numbers expected are the same for both separators, so the conversion must not depend on
  // the process-wide setting. The guard is created anew in each pass, before the separator is
  // changed.
  for (const char16_t separator : {u'.', u','}) {
    System::Sysutils::FormatSettingsGuard guard;
    System::Sysutils::FormatSettings().DecimalSeparator = separator;
    const CMeasureParameter p = Parse(Reply("definition_ipe.xml"));
    EXPECT_EQ(p.measure, 10);
    EXPECT_EQ(p.mainEnumDefault, AnsiString("TS1300"));
    EXPECT_EQ(p.thirdEnumValues, (CEnumValueMap{{"TS1310", 3}}));
    EXPECT_EQ(p.firstDiskretKey, AnsiString("TS1102"));
    EXPECT_DOUBLE_EQ(p.firstDiskretDefault, 5);
    EXPECT_EQ(p.firstDiskretValues, (std::vector<int>{1, 10}));
    // Discrete frequencies: taken as they are, the bounds stay unread.
    EXPECT_EQ(p.frequencyKey, AnsiString("TS1090"));
    EXPECT_EQ(p.frequencyValues, (std::vector<int>{50, 60}));
    EXPECT_EQ(p.frequencyMin, -1);
    EXPECT_EQ(p.frequencyMax, -1);
    EXPECT_EQ(p.plainRangeKey, AnsiString("TS1091"));
    EXPECT_DOUBLE_EQ(p.plainRangeDefault, 230);
    EXPECT_DOUBLE_EQ(p.plainRangeMin, 0.03);
    EXPECT_DOUBLE_EQ(p.plainRangeMax, 253.5);
    // 2.5 is kept in the real list, a text that is no number is not.
    EXPECT_EQ(p.realEnumKey, AnsiString("TS1262"));
    // Stops here on a wrong size, since the next lines index the vector.
    ASSERT_EQ(p.realEnumValues.size(), 2u);
    EXPECT_DOUBLE_EQ(p.realEnumValues[0], 0.03);
    EXPECT_DOUBLE_EQ(p.realEnumValues[1], 2.5);
    EXPECT_DOUBLE_EQ(p.realEnumDefault, 0.1);
  }
}

// The fourth enum needs both the right kind and exactly 00.00.008. The row with 00.00.0080 rules
// out a prefix comparison. The real list depends on the kind only: IPE keeps it under version 007,
// IG has it, and IB, IP and IA do not.
TEST_F(ParameterDefinitionsTest, FourthEnumOnlyForIpeAndIbOfProtocolVersion008) {
  struct Case {
    const char* kind;
    const char16_t* version;
    bool fourth;
    bool real;
  } cases[] = {
      {"IPE", u"00.00.008", true, true},  {"IPE", u"00.00.007", false, true},
      {"IPE", u"00.00.0080", false, true}, {"IB", u"00.00.008", true, false},
      {"IG", u"00.00.008", false, true},  {"IP", u"00.00.008", false, false},
      {"IA", u"00.00.008", false, false},
  };
  for (const Case& c : cases) {
    const CMeasureParameter p = ParseIpeAs(c.kind, c.version);
    EXPECT_EQ(!p.fourthEnumKey.IsEmpty(), c.fourth) << c.kind << " " << UnicodeString(c.version);
    EXPECT_EQ(p.fourthEnumValues.size(), c.fourth ? 2u : 0u) << c.kind;
    EXPECT_EQ(p.realEnumValues.size(), c.real ? 2u : 0u) << c.kind;
    // The frequency group is filled for each of these kinds, whatever the version.
    EXPECT_EQ(p.frequencyKey, AnsiString("TS1090")) << c.kind;
  }
  const CMeasureParameter ia = ParseIpeAs("IA", u"");
  EXPECT_EQ(ia.measure, 14);
  EXPECT_EQ(ia.secondDiskretKey, AnsiString("TS1089"));
}

TEST_F(ParameterDefinitionsTest, RisoRecordsEnumAndRangeIdentifiersButNoDiskret) {
  const CMeasureParameter p = Parse(Reply("definition_riso.xml"));
  EXPECT_EQ(p.measure, 6);
  EXPECT_EQ(p.mainEnumKey, AnsiString("TS1160"));
  EXPECT_EQ(p.mainEnumDefault, AnsiString("TS1400"));
  EXPECT_EQ(p.stepRangeKey, AnsiString("TS1161"));
  EXPECT_DOUBLE_EQ(p.stepRangeDefault, 500);
  EXPECT_DOUBLE_EQ(p.stepRangeMin, 50);
  EXPECT_DOUBLE_EQ(p.stepRangeMax, 1000);
  EXPECT_DOUBLE_EQ(p.stepRangeStep, 10);
  EXPECT_TRUE(p.frequencyKey.IsEmpty());
  const VARD::CSTRMap ids{
      {"TS1160", "RISO.Mode"}, {"TS1161", "RISO.Voltage"}, {"TS1999", "RISO.Probe"}};
  // The whole map is compared, so an identifier recorded for a Diskret definition would fail the
  // test. TS1999 is recorded although RISO has no group for it.
  EXPECT_EQ(parser.parameterIds, ids);
}

TEST_F(ParameterDefinitionsTest, UnknownMeasurementFillsNothingAndClearsTheIdentifiers) {
  // Planted before the first parse, so an empty map afterwards shows that parsing clears
  // identifiers left from an earlier reply.
  parser.parameterIds = {{"TS1073", "stale"}};
  // Three ways to have nothing to fill: a measurement without rules, a reply without any
  // measurement, and a known measurement without definitions. In the last case even the fixed keys
  // stay empty. The values checked below are the initial ones of the record.
  for (const UnicodeString& reply :
       {Reply("definition_prcd.xml"), UnicodeString(u"<reply><error>0</error></reply>"),
        Envelope("<M identifier=\"RPE\"/>")}) {
    const CMeasureParameter p = Parse(reply);
    EXPECT_TRUE(parser.parameterIds.empty());
    EXPECT_TRUE(p.mainEnumKey.IsEmpty() && p.mainEnumValues.empty() && p.frequencyValues.empty());
    EXPECT_TRUE(p.frequencyDefault.IsEmpty() && p.secondEnumDefault.IsEmpty());
    EXPECT_EQ(p.frequencyMin, -1);
    EXPECT_EQ(p.frequencyMax, -1);
    EXPECT_DOUBLE_EQ(p.unitRangeDefault, -1.0);
    EXPECT_DOUBLE_EQ(p.plainRangeMax, -1.0);
    EXPECT_DOUBLE_EQ(p.realEnumDefault, 0.01);
    EXPECT_DOUBLE_EQ(p.reservedValue1, 0.0);
  }
  EXPECT_EQ(Parse(Reply("definition_prcd.xml")).measure, 0);
}

TEST_F(ParameterDefinitionsTest, TwoMainEnumsMergeAndTheFirstDefaultOfTheLastWins) {
  const CMeasureParameter p = Parse(Envelope(R"(<M identifier="U"><MeasuringParameterDefinitions>
    <MeasuringParameterDefinitionEnum identifier="a" caption="TS1073">
      <Default value="A1"/><Possibility representation="A" value="1"/>
      <Possibility representation="B" value="2"/></MeasuringParameterDefinitionEnum>
    <MeasuringParameterDefinitionEnum identifier="b" caption="TS1073">
      <Default value="B1"/><Default value="B2"/><Possibility representation="B" value="5"/>
      <Possibility representation="C" value="3"/></MeasuringParameterDefinitionEnum>
  </MeasuringParameterDefinitions></M>)"));
  EXPECT_EQ(p.measure, 15);
  // Possibilities of both definitions go into one map, and a repeated name takes the later number:
  // B changes from 2 to 5, while A keeps 1 and C is added.
  EXPECT_EQ(p.mainEnumValues, (CEnumValueMap{{"A", 1}, {"B", 5}, {"C", 3}}));
  // A1 is replaced by the second definition, whose own second default B2 is ignored.
  EXPECT_EQ(p.mainEnumDefault, AnsiString("B1"));
  // The key is set although the reply has no TS1101 definition; it belongs to the measurement, not
  // to the reply.
  EXPECT_EQ(p.thirdEnumKey, AnsiString("TS1101"));
  EXPECT_EQ(parser.parameterIds.at("TS1073"), AnsiString("b"));
}

TEST_F(ParameterDefinitionsTest, ChecksFillOnlyTheirNamedValues) {
  const std::string defs = R"(<MeasuringParameterDefinitions>
    <MeasuringParameterDefinitionEnum identifier="m" caption="TS1160"><Default value="X"/>
      <Possibility representation="X" value="4"/></MeasuringParameterDefinitionEnum>
    <MeasuringParameterDefinitionEnum identifier="t" caption="TS1101">
      <Possibility representation="Y" value="1"/></MeasuringParameterDefinitionEnum>
  </MeasuringParameterDefinitions>)";
  const CMeasureParameter s =
      Parse(Envelope("<M identifier=\"ShortCircuitCheck\">" + defs + "</M>"));
  EXPECT_EQ(s.mainEnumKey, AnsiString("TS1160"));
  EXPECT_EQ(s.mainEnumValues, (CEnumValueMap{{"X", 4}}));
  // The definition does carry a default, X, but this check takes over only the key and the
  // possibilities.
  EXPECT_TRUE(s.mainEnumDefault.IsEmpty());
  EXPECT_TRUE(s.thirdEnumValues.empty());
  EXPECT_EQ(s.measure, 0);
  const CMeasureParameter c = Parse(Envelope("<M identifier=\"ContinuityTest\">" + defs + "</M>"));
  // The same definitions give another key here, because each check has its own fixed main key. The
  // reply contains no TS1073 at all.
  EXPECT_EQ(c.mainEnumKey, AnsiString("TS1073"));
  const CMeasureParameter power = Parse(Envelope("<M identifier=\"P\">" + defs + "</M>"));
  EXPECT_EQ(power.measure, 8);
  // P has no main enum, so the TS1160 definition is passed over and only the TS1101 possibilities
  // are taken.
  EXPECT_TRUE(power.mainEnumKey.IsEmpty());
  EXPECT_EQ(power.thirdEnumValues, (CEnumValueMap{{"Y", 1}}));
}

TEST_F(ParameterDefinitionsTest, MissingAttributesFailAndTheErrorCodeIsNotRead) {
  const std::string noCaption = R"(<M identifier="RISO"><MeasuringParameterDefinitions>
    <MeasuringParameterDefinitionEnum identifier="m"/></MeasuringParameterDefinitions></M>)";
  // A missing caption or value attribute raises an error to the caller instead of leaving a partly
  // filled record.
  EXPECT_THROW(Parse(Envelope(noCaption)), EConvertError);
  const std::string noValue = R"(<M identifier="RISO"><MeasuringParameterDefinitions>
    <MeasuringParameterDefinitionRange identifier="v" caption="TS1161"><Min/>
    </MeasuringParameterDefinitionRange></MeasuringParameterDefinitions></M>)";
  EXPECT_THROW(Parse(Envelope(noValue)), EConvertError);
  // The caller has checked the code already.
  EXPECT_EQ(Parse(Envelope("<M identifier=\"P\"><MeasuringParameterDefinitions/></M>", "301"))
                .measure,
            8);
}

// The fallback of the current measurements follows the IPE frequency settings.
class IpeFrequencyFallback : public AddInFixture {};

TEST_F(IpeFrequencyFallback, TakesTheSetFrequenciesAndTheRangeBounds) {
  {
    // The settings object is saved and destroyed before the parser exists, so the parser can see
    // these frequencies only through the stored settings.
    VARD::CIniFile settings;
    settings.SetUseExternalFrequency(true);
    settings.SetFrequencyIPE(u"[10; 20]");
    settings.Save();
  }
  VARD::TDLG_XML_Parser parser(nullptr);
  // The TS1090 definition has a default but no possibilities, which is what triggers the fallback
  // to the configured list.
  const CMeasureParameter p = parser.ParseParameterDefinitions(
      Envelope(R"(<M identifier="IG"><MeasuringParameterDefinitions>
        <MeasuringParameterDefinitionDiskret identifier="f" caption="TS1090"><Default value="60"/>
        </MeasuringParameterDefinitionDiskret>
        <MeasuringParameterDefinitionRange identifier="r" caption="TS1090"><Min value="15.9"/>
          <Max value="1000"/></MeasuringParameterDefinitionRange>
      </MeasuringParameterDefinitions></M>)"),
      u"");
  // The default comes from the reply and stays 60, although the configured list holds only 10 and
  // 20.
  EXPECT_EQ(p.frequencyDefault, AnsiString("60"));
  EXPECT_EQ(p.frequencyValues, (std::vector<int>{10, 20}));
  // The fraction of a bound is cut off, not rounded: 15.9 becomes 15.
  EXPECT_EQ(p.frequencyMin, 15);
  EXPECT_EQ(p.frequencyMax, 1000);
}

}  // namespace
