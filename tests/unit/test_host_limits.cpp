// The test host's limit of a step against the step's reading: a limit in
// another unit of the function's quantity is converted by the SI prefixes
// before the value is rated, and one of another quantity, without a unit or
// with a comparison that is none of the five is a wrong command line. The
// step gets a limit whose number the add-in reads as the host rates it.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "StepLimit.h"
#include "UString.h"
#include "VARD_Helpers.h"

namespace {

TEST(HostLimits, AReadingIsRatedAgainstTheLimitInTheFunctionsUnit) {
  const struct {
    std::string limit;
    std::u16string unit;  // the function's, in the host's markup
    double reading;       // in the function's unit
    std::string rated;    // "passed", "failed", or how the refusal ends
    std::string text = {};  // the limit the step gets (empty: as given)
  } cases[] = {
      {"< 3500 µA", u"\xB5" u"A", 250, "passed"},
      {"< 3500 nA", u"\xB5" u"A", 250, "failed", "< 3,5 \xC2\xB5" "A"},
      {"< 3500 nA", u"\xB5" u"A", 3, "passed", "< 3,5 \xC2\xB5" "A"},
      {"< 0,3 mA", u"\xB5" u"A", 299.9, "passed", "< 300 \xC2\xB5" "A"},
      {"< 0,3 mA", u"\xB5" u"A", 300, "failed", "< 300 \xC2\xB5" "A"},
      {"<= 0.3 mA", u"\xB5" u"A", 300, "passed", "<= 300 \xC2\xB5" "A"},
      {"= 250000 nA", u"\xB5" u"A", 250, "passed", "= 250 \xC2\xB5" "A"},
      {">= 250 uA", u"\xB5" u"A", 250, "passed"},
      {"> 1 M\\W", u"M\\W", 512, "passed"},
      {"> 1000 k\\W", u"M\\W", 0.5, "failed", "> 1 M\\W"},
      {"> 1 GOhm", u"M\\W", 512, "failed", "> 1000 M\\W"},
      {"< 300 mOhm", u"\\W", 0.12, "passed", "< 0,3 \\W"},
      {"< 300 mΩ", u"\\W", 0.3, "failed", "< 0,3 \\W"},
      {"< 0,02 s", u"ms", 25.4, "failed", "< 20 ms"},
      {"< 3 kW", u"W", 98, "passed", "< 3000 W"},
      {"< 0,2 kV", u"V", 230.4, "failed", "< 200 V"},
      {"< 1", u"", 0.5, "passed"},
      {"< 1e3 µA", u"\xB5" u"A", 250, "passed", "< 1000 \xC2\xB5" "A"},
      {"> 5E-1 M\\W", u"M\\W", 0.4, "failed", "> 0,5 M\\W"},
      {"<= 2.5e-1 mA", u"\xB5" u"A", 250, "passed", "<= 250 \xC2\xB5" "A"},
      {"< 3500 V", u"\xB5" u"A", 250, "\"V\" is no unit of the function's quantity (µA)"},
      {"< 3000 W", u"VA", 98, "\"W\" is no unit of the function's quantity (VA)"},
      {"< 5 A", u"\\W", 0.12, "\"A\" is no unit of the function's quantity (Ω)"},
      {"< 5 mµA", u"\xB5" u"A", 1, "\"mµA\" is no unit of the function's quantity (µA)"},
      {"< 1 V", u"", 0.5, "\"V\" is no unit of the function's quantity (it has no unit)"},
      {"< 3500", u"\xB5" u"A", 250, "no unit (the function measures in µA)"},
      // Micro and ohm in the Greek letters they look like.
      {"< 3500 \xCE\xBC" "A", u"\xB5" u"A", 3500, "failed"},
      {"<= 4030 \xCE\xBC" "A", u"mA", 4.03, "passed", "<= 4,03 mA"},
      {"> 1 M\xE2\x84\xA6", u"M\\W", 1, "failed"},
      {"> 2,01 k\xE2\x84\xA6", u"\\W", 2010, "failed", "> 2010 \\W"},
      {"< 5 \xCE\xBC" "V", u"\xB5" u"A", 1, "\"\xCE\xBC" "V\" is no unit of the function's quantity (µA)"},
      // A reading the add-in brought into the function's unit by its power
      // of ten (2,01 mA as 2009,9999999999995 µA) is the decimal it was.
      {"< 2010 µA", u"\xB5" u"A", 2.01 * 0.001 * 1e6, "failed"},
      {"<= 1005 µA", u"\xB5" u"A", 1.005 * 0.001 * 1e6, "passed"},
      {"> 4030 µA", u"\xB5" u"A", 4.03 * 0.001 * 1e6, "failed"},
      // As many significant digits as a double tells apart, and one more.
      {"<= 1,23456789012345 mA", u"\xB5" u"A", 1234.56789012345, "passed", "<= 1234,56789012345 \xC2\xB5" "A"},
      {"< 1,000000000000000000 mA", u"\xB5" u"A", 1000, "failed", "< 1000 \xC2\xB5" "A"},
      {"< 1,0000000000000001 mA", u"\xB5" u"A", 1000, "17 significant digits: a limit is rated exactly to at most 15"},
      {"< 1234567890123456 \xC2\xB5" "A", u"\xB5" u"A", 1,
       "16 significant digits: a limit is rated exactly to at most 15"},
      {"<> 250 µA", u"\xB5" u"A", 250, "\"<>\" is none of the comparisons <, <=, >, >=, ="},
      {"<< 300 µA", u"\xB5" u"A", 250, "\"<<\" is none of the comparisons <, <=, >, >=, ="},
      {"=> 300 µA", u"\xB5" u"A", 250, "\"=>\" is none of the comparisons <, <=, >, >=, ="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit + " against " + std::to_string(c.reading));
    try {
      const TH::StepLimit limit = TH::InUnitOf(TH::ParseStepLimit(c.limit), c.unit);
      EXPECT_EQ(TH::Passes(limit, c.reading) ? "passed" : "failed", c.rated);
      EXPECT_EQ(limit.text, c.text.empty() ? c.limit : c.text);
      // The add-in stops a measurement at a "<" limit by its own reading of it.
      if (limit.sign != "=") {
        const VARD::CLimit read = VARD::ParseLimit(UnicodeString::FromUtf8(limit.text));
        EXPECT_EQ(read.Sign.ToUtf8(), limit.sign);
        EXPECT_EQ(read.Value, limit.value);
      }
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "--limit \"" + c.limit + "\": " + c.rated);
    }
  }
}

// A limit converted from another prefix is the decimal its text says, so a
// reading of exactly that decimal is at the boundary of every comparison.
TEST(HostLimits, AReadingAtTheLimitIsRatedExactlyInEveryPrefix) {
  const struct {
    std::string number, unit;  // as given, without the comparison
    std::u16string functionUnit;
    std::string converted;  // the number in the function's unit
  } cases[] = {
      {"4,03", "mA", u"\xB5" u"A", "4030"},
      {"2,01", "mA", u"\xB5" u"A", "2010"},
      {"1,005", "mA", u"\xB5" u"A", "1005"},
      {"4,03", "nA", u"\xB5" u"A", "0,00403"},
      {"3,3", "nA", u"mA", "0,0000033"},
      {"2,01", "uA", u"nA", "2010"},
      {"0,069", "m\\W", u"\\W", "0,000069"},
      {"4,03", "kV", u"V", "4030"},
      {"4,1", "M\\W", u"\\W", "4100000"},
      {"2,01", "G\\W", u"M\\W", "2010"},
      {"2,01", "GOhm", u"k\\W", "2010000"},
      {"2,01", "s", u"ms", "2010"},
      {"1,005", "kHz", u"Hz", "1005"},
      {"2,01e6", "W", u"MW", "2,01"},
      {"-4,03", "mA", u"\xB5" u"A", "-4030"},
  };
  const struct {
    const char* sign;
    const char* rated;  // a reading at the limit
  } comparisons[] = {{"<", "failed"}, {"<=", "passed"}, {"=", "passed"}, {">=", "passed"}, {">", "failed"}};
  for (const auto& c : cases) {
    std::string point = c.converted;
    std::replace(point.begin(), point.end(), ',', '.');
    const double reading = std::stod(point);
    for (const auto& comparison : comparisons) {
      const std::string given = std::string(comparison.sign) + " " + c.number + " " + c.unit;
      SCOPED_TRACE(given);
      const TH::StepLimit limit = TH::InUnitOf(TH::ParseStepLimit(given), c.functionUnit);
      EXPECT_EQ(limit.text, std::string(comparison.sign) + " " + c.converted + " " +
                                System::Utf16ToUtf8(c.functionUnit));
      EXPECT_EQ(TH::Passes(limit, reading) ? "passed" : "failed", std::string(comparison.rated));
      // The add-in stops a measurement at a "<" or ">" limit by its own reading of it.
      if (limit.sign != "=") {
        EXPECT_EQ(VARD::ParseLimit(UnicodeString::FromUtf8(limit.text)).Value, limit.value);
      }
    }
  }
}

}  // namespace
