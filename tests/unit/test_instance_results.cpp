// What a running instance reports: the parameter dump, the measured values
// with their ranged parts and signs, and the result of a check.
#include <gtest/gtest.h>

#include <string>

#include "ReplyFixtures.h"
#include "SysUtils.h"

namespace {

using System::Sysutils::FloatToStr;
using VARD::EXmlReplyError;

TEST_F(ReplyParserTest, ParameterDumpReadsTheLastListWithScaledValues) {
  for (const char16_t separator : {u'.', u','}) {
    System::Sysutils::FormatSettingsGuard guard;
    System::Sysutils::FormatSettings().DecimalSeparator = separator;
    const VARD::CParameterDumpVec dump = parser.ParseParameterDump(Reply("parameter_dump.xml"));
    ASSERT_EQ(dump.size(), 4u);
    // The table is built inside the loop because FloatToStr uses the separator that has just been
    // set.
    struct Expected {
      const char16_t* identifier;
      bool relevant;
      UnicodeString value;
    } expected[] = {
        {u"IPE.Limit", true, FloatToStr(0.002)},  // 2 with a "cm:Prefix" of -3
        {u"IPE.Duration", false, u"2"},
        {u"IPE.Method", false, u""},  // "TRUE" is not true; no "Value"
        {u"IPE.Socket", false, u"0"},  // no isRelevant; a value that is no number
    };
    for (std::size_t i = 0; i < dump.size(); ++i) {
      EXPECT_EQ(dump[i].identifier, UnicodeString(expected[i].identifier));
      EXPECT_EQ(dump[i].isRelevant, expected[i].relevant) << i;
      EXPECT_EQ(dump[i].value, expected[i].value) << i;
    }
    // The literal is checked as well: the table gets its text from FloatToStr, so a comparison
    // with it alone would not pin down how the number is spelled.
    EXPECT_EQ(dump[0].value, separator == u'.' ? UnicodeString(u"0.002") : UnicodeString(u"0,002"));
  }
}

TEST_F(ReplyParserTest, ParameterDumpScalesWithinTheRangeOfANumber) {
  // Value and power are texts, as in the reply. A result too large for a double, such as 1E309,
  // gives 0, and so does one too small, such as 1E-400. With 1e300 and -400 the factor alone would
  // underflow to zero although the result, 1E-100, is an ordinary number, so multiplying by a
  // ready-made power of ten would fail that row.
  struct Case {
    const char* value;
    const char* power;
    UnicodeString expected;
  } cases[] = {
      {"0", "400", u"0"},  // zero stays zero
      {"-0", "-400", u"0"},
      {"1", "309", u"0"},  // beyond the range: as a number that does not convert
      {"-2", "400", u"0"},
      {"1", "-400", u"0"},
      {"1,5", "308", FloatToStr(1.5e308)},
      {"1e300", "-400", FloatToStr(1e-100)},
      {"4", "-3", FloatToStr(0.004)},
  };
  for (const Case& c : cases) {
    const VARD::CParameterDumpVec dump = parser.ParseParameterDump(Envelope(
        std::string("<I><MeasuringParameters><MeasuringParameterRange identifier=\"a\">"
                    "<Value value=\"") + c.value + "\"><Prefix factorAsPowerOfTen=\"" + c.power +
        "\"/></Value></MeasuringParameterRange></MeasuringParameters></I>"));
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].value.ToUtf8(), c.expected.ToUtf8()) << c.value << " power " << c.power;
  }
}

TEST_F(ReplyParserTest, ParameterDumpFailures) {
  // A reply without a payload, or a payload without parameters, is an empty dump and no error. An
  // envelope carrying 500 does raise.
  EXPECT_TRUE(parser.ParseParameterDump(u"<reply><error>0</error></reply>").empty());
  EXPECT_TRUE(parser.ParseParameterDump(Envelope("<I/>")).empty());
  EXPECT_THROW(parser.ParseParameterDump(Envelope("<I/>", "500")), Exception);
  // The identifier is required, unlike isRelevant and "Value", whose absence the dump above
  // tolerates.
  EXPECT_THROW(parser.ParseParameterDump(Envelope(
                   "<I><MeasuringParameters><MeasuringParameterEnum isRelevant=\"true\"/>"
                   "</MeasuringParameters></I>")),
               EConvertError);
  // The power must be a whole number. A parameter value that does not convert becomes 0, but a bad
  // power raises, since the scale would otherwise be wrong without notice.
  EXPECT_THROW(parser.ParseParameterDump(Envelope(
                   "<I><MeasuringParameters><MeasuringParameterEnum identifier=\"a\">"
                   "<Value value=\"1\"><Prefix factorAsPowerOfTen=\"-3.5\"/></Value>"
                   "</MeasuringParameterEnum></MeasuringParameters></I>")),
               EConvertError);
}

TEST_F(ReplyParserTest, MeasuredValuesWithTheirRangedParts) {
  const VARD::CMeasureValueVec values = parser.ParseMeasuringValues(Reply("measuring_values.xml"));
  // The indexing below needs both entries, so a wrong count ends the test here.
  ASSERT_EQ(values.size(), 2u);
  const VARD::CMeasureValue& ipe = values[0];
  EXPECT_EQ(ipe.identifier, UnicodeString(u"IPE-eff"));
  EXPECT_EQ(ipe.priority, UnicodeString(u"HIGHEST"));
  EXPECT_EQ(ipe.representation, UnicodeString(u"TS1500"));
  EXPECT_EQ(ipe.value, UnicodeString(u"0.25"));
  // Namespaced parts are found by their names.
  EXPECT_EQ(ipe.lower.sign, UnicodeString(u">"));
  // Measured values are not scaled, unlike those of the parameter dump: the text stays 0.1 and the
  // power of -3 is handed over beside it.
  EXPECT_EQ(ipe.lower.value, UnicodeString(u"0.1"));
  EXPECT_EQ(ipe.lower.prefixSymbol, UnicodeString(u"m"));
  EXPECT_EQ(ipe.lower.powerOfTen, -3);
  EXPECT_EQ(ipe.lower.unit, UnicodeString(u"TS1601"));
  // Of two pure ranged values the second is kept.
  EXPECT_EQ(ipe.pure.sign, u' ');
  EXPECT_EQ(ipe.pure.value, UnicodeString(u"0.25"));
  EXPECT_EQ(ipe.pure.unit, UnicodeString(u"TS1601"));
  EXPECT_EQ(ipe.pure.powerOfTen, -3);
  EXPECT_EQ(ipe.upper.value, UnicodeString(u"3.5"));
  EXPECT_EQ(ipe.upper.sign, UnicodeString(u" "));
  // A value without "value" and without parts keeps the defaults.
  const VARD::CMeasureValue& result = values[1];
  EXPECT_EQ(result.identifier, UnicodeString(u"Result"));
  EXPECT_EQ(result.representation, UnicodeString(u"TS1700"));
  EXPECT_TRUE(result.value.IsEmpty());
  // The defaults differ between the parts: empty for lower, the digit 0 for upper, and the null
  // character for pure. The null character tells a missing pure part from one without a sign,
  // which has a blank.
  EXPECT_TRUE(result.lower.sign.IsEmpty());
  EXPECT_EQ(result.upper.sign, UnicodeString(u"0"));
  EXPECT_EQ(result.pure.sign, u'\0');
  EXPECT_EQ(result.pure.powerOfTen, 0);
}

TEST_F(ReplyParserTest, SignOfARangedValue) {
  // The sign comes from the start of the representation, which the XML parser has already
  // unescaped. "><value" gives > and "<value>" gives <, so a later character does not change the
  // result. "<=value" counts as having no sign and gives a blank, as does an empty text.
  struct Case {
    const char* representation;
    char16_t sign;
  } cases[] = {
      {"&gt;&lt;value", u'>'}, {"&lt;value&gt;", u'<'}, {"&lt;=value", u' '},
      {"value", u' '},         {"", u' '},
  };
  for (const Case& c : cases) {
    const VARD::CMeasureValueVec values = parser.ParseMeasuringValues(Envelope(
        std::string("<R><MeasuringValues><V identifier=\"x\" priority=\"p\"><Value representation=\"r\">"
                    "<pureRangedValue representation=\"") +
        c.representation + "\" value=\"1\"/></Value></V></MeasuringValues></R>"));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].pure.sign, c.sign) << c.representation;
  }
}

TEST_F(ReplyParserTest, MeasuredValueFailures) {
  // An empty list of values and a missing one both give an empty result.
  EXPECT_TRUE(parser.ParseMeasuringValues(Envelope("<R><MeasuringValues/></R>")).empty());
  EXPECT_TRUE(parser.ParseMeasuringValues(Envelope("<R/>")).empty());
  // The type of the exception depends on what is missing: an entry without its Value element
  // raises EXmlReplyError, whereas a missing attribute, here the priority in the next case, raises
  // EConvertError.
  EXPECT_THROW(parser.ParseMeasuringValues(Envelope(
                   "<R><MeasuringValues><V identifier=\"x\" priority=\"p\"/></MeasuringValues></R>")),
               EXmlReplyError);
  EXPECT_THROW(parser.ParseMeasuringValues(Envelope(
                   "<R><MeasuringValues><V identifier=\"x\"><Value representation=\"r\"/></V>"
                   "</MeasuringValues></R>")),
               EConvertError);
  // The parts themselves are optional, but one that is present must be complete: a Unit without
  // attributes fails the whole parse and is not skipped.
  EXPECT_THROW(parser.ParseMeasuringValues(Envelope(
                   "<R><MeasuringValues><V identifier=\"x\" priority=\"p\"><Value representation=\"r\">"
                   "<pureRangedValue representation=\"v\" value=\"1\"><Unit/></pureRangedValue>"
                   "</Value></V></MeasuringValues></R>")),
               EConvertError);
}

TEST_F(ReplyParserTest, CheckResultTakesTheAttributesThatAreThere) {
  const VARD::CCheckResult partial = parser.ParseCheckResult(Reply("check_result.xml"));
  EXPECT_EQ(partial.result, UnicodeString(u"PASSED"));
  // The reply has no index, and the field stays empty instead of raising, unlike the required
  // attributes of measured values.
  EXPECT_TRUE(partial.index.IsEmpty());
  const VARD::CCheckResult both =
      parser.ParseCheckResult(Envelope("<C index=\"3\" result=\"FAILED\"/>"));
  EXPECT_EQ(both.result, UnicodeString(u"FAILED"));
  EXPECT_EQ(both.index, UnicodeString(u"3"));
  // Without a payload the result is empty too, so a caller has to tell an empty result from a
  // failed check.
  EXPECT_TRUE(parser.ParseCheckResult(u"<reply><error>0</error></reply>").result.IsEmpty());
}

}  // namespace
