// The measured-value builder and its function rules: which host function,
// caption, unit and scale each imported value gets.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "TextTableFixture.h"
#include "VARD_FunctionRules.h"
#include "VARD_MeasuredValues.h"

namespace {

// One parameter of a step in short form. Most rows leave txt empty and are recognised by valueStr
// alone; named ones such as TS1341 carry a choice in valueStr, and TS1089 or TS1177 a number in
// value.
struct Param {
  const char* txt;
  const char* valueStr;
  const char* value = "";
};
struct Limit {
  // Side of the limit: 1 fills the lower limit, 3 and 4 fill the upper one.
  int range;
  const char* value;
};
struct Value {
  const char* name;
  // The default of 1 makes a scale visible by itself: a current reported in microamperes comes out
  // as 1e6.
  const char* value = "1";
  const char* unit = "";
  // Power of ten for the unit's prefix, with -1 for none given. With -3, 0.0035 A becomes 3.5 mA,
  // and with 3, 2000 W becomes 2 kW; without it 0.0035 A stays as it is.
  int si = -1;
  // Both -1 and 0 end in the default of two digits, while 3 is taken over as three.
  int precision = -1;
  std::vector<Limit> limits = {};
  int passed = 0;
  // Comparison sign: 1 becomes ">", 2 becomes "<" and 0 leaves the prefix empty.
  int rsign = -1;
};

class MeasuredValues : public ::testing::Test {
 protected:
  // Makes the text table answer with keys, which is why the cases expect captions such as
  // T420000010 instead of wording.
  MeasuredValues() { TextTable::UseKeyTexts(box, "AddIn"); }

  // A step of the function with the parameters and one tuple per list of values.
  const VARD::CImpMeasurementStep& Step(const char* function, const std::vector<Param>& params,
                                        const std::vector<std::vector<Value>>& tuples) {
    // Step, tuples and values point to each other by raw pointer, and every one of them is handed
    // to Keep(). The returned reference is therefore good until the fixture is destroyed, and
    // steps built earlier in a test stay valid.
    auto* step = Keep(std::make_unique<VARD::CImpMeasurementStep>(nullptr));
    step->function = function;
    for (const Param& p : params) {
      VARD::CStr_PARAMETER param;
      param.txt = p.txt;
      param.value_str = p.valueStr;
      param.value = p.value;
      step->parameters.push_back(param);
    }
    for (const auto& values : tuples) {
      auto* tuple = Keep(std::make_unique<VARD::CImpTuple>(nullptr));
      for (const Value& v : values) {
        auto* value = Keep(std::make_unique<VARD::CImpValue>(nullptr));
        value->name = v.name;
        // Converted from UTF-8 because the builder works on the imported text: "0,25" with a comma
        // has to be read as a number, and "---" has to survive as text.
        value->value = UnicodeString::FromUtf8(v.value);
        value->unit = v.unit;
        value->si = v.si;
        value->precision = v.precision;
        value->passed = v.passed;
        value->rsign = v.rsign;
        for (const Limit& l : v.limits) {
          VARD::CImpLimit limit;
          limit.range = l.range;
          limit.value = UnicodeString::FromUtf8(l.value);
          value->limits.push_back(limit);
        }
        tuple->values.push_back(value);
      }
      step->tuples.push_back(tuple);
    }
    return *step;
  }
  VARD::CMValues Build(const VARD::CImpMeasurementStep& step) { return VARD::BuildMeasuredValues(step, texts); }

  TH::Sandbox box;
  // Names of the imported data itself, separate from the text table. They supply the last part of
  // a composed caption, as "Direkt L1" in "... Direkt Direkt L1 (L/N)", or the whole caption of a
  // value that keeps its own name, as "Strom".
  VARD::CSTRMap texts{{"TS1343", "Direkt L1"},
                      {"TS1344", "N unterbr. L1"},
                      {"TS1136", "Strom"},
                      {"TS1177", "Offset"}};

 private:
  template <class T>
  T* Keep(std::unique_ptr<T> r) {
    // The pointer is taken before the move, since r is null afterwards.
    T* raw = r.get();
    records_.push_back(std::move(r));
    return raw;
  }
  // Owns all records of a test through their common base, so the base needs a virtual destructor.
  std::vector<std::unique_ptr<VARD::CStr_DBBase>> records_;
};

// Captions contain umlauts in the code page, so they are brought to UTF-8 before being compared
// with the literals of this source.
std::string Utf8(const AnsiString& s) { return UnicodeString(s).ToUtf8(); }

// Limits pass through the same scale as the value. For RISO 250000000 becomes 250 and its lower
// limit 1000000 becomes 1; for PRCD 0.025 becomes 25 and its upper limit 0.03 becomes 30.
TEST_F(MeasuredValues, EachGroupFindsItsFunctionCaptionUnitAndScale) {
  struct Case {
    const char* what;
    const char* function;
    std::vector<Param> params;
    Value value;
    const char* funcName;  // "" : not placed
    const char* dscr;
    const char* unit;
    double number;
    // Because -1 is the marker, a real limit of -1 cannot be expressed in this table.
    double limitMin, limitMax;  // -1: no limit
  } cases[] = {
      {"RPE mO", "", {{"", "TS1172"}, {"", "TS1118"}}, {"TS1178", "0,25", "mO", -1, -1, {{4, "0.3"}}},
       "PLR8 0101008", "T410000009", "m\\W", 0.25, -1, 0.3},
      {"RPE other unit passes", "", {{"", "TS1175"}, {"", "TS1156"}}, {"TS1181", "2", "O"},
       "PLR8 0101023", "T410000024", "O", 2, -1, -1},
      {"RPE TS1277 without offset", "", {{"", "TS1172"}, {"", "TS1277"}}, {"TS1178"},
       "PLR8 0101010", "T410000011", "", 1, -1, -1},
      {"RPE offset after both", "", {{"", "TS1174"}, {"", "TS1277"}, {"TS1177", "", "0,1"}}, {"TS1178"},
       "", "", "", 0, -1, -1},
      {"RPE part of a method id", "", {{"", "TS117"}, {"", "TS1118"}}, {"TS1178"}, "", "", "", 0, -1, -1},
      {"RISO", "", {{"", "TS1156"}}, {"TS1162", "250000000", "O", -1, -1, {{1, "1000000"}}},
       "PLR8 0201009", "T420000010", "M\\W", 250, 1, -1},
      {"RISO without circuit", "", {}, {"TS1162"}, "", "", "", 0, -1, -1},
      {"IPE direct wins", "", {{"", "TS1103"}, {"", "TS1099"}, {"TS1341", "TS1343"}},
       {"TS1130", "0.0035", "A", -3}, "PLR8 0301016", "Schutzleiterstrom RMS-Anteil Direkt Direkt L1 (L/N)",
       "mA", 3.5, -1, -1},
      {"IPE", "", {{"", "TS1103"}, {"", "TS1099"}}, {"TS1130", "0.0035", "A", -3, -1, {{3, "0.0035"}}},
       "PLR8 0301000", "T430000032", "mA", 3.5, -1, 3.5},
      {"IPE without si keeps its scale", "", {{"", "TS1103"}, {"", "TS1100"}}, {"TS1130", "0.0035", "A"},
       "PLR8 0301005", "T430000037", "A", 0.0035, -1, -1},
      {"IPE superscript", "", {{"", "TS1254"}, {"", "TS1100"}}, {"TS1130", "1", "A", 0},
       "PLR8 0301003\xB9", "T430000059", "A", 1, -1, -1},
      {"IB N interrupted", "", {{"", "TS1315"}, {"", "TS1099"}, {"TS1341", "TS1344"}},
       {"TS1108", "0.00001"}, "PLR8 0401015", "Berührungsstrom AC-Anteil Direkt N unterbr. L1 (L/N)",
       "\xB5" "A", 10, -1, -1},
      {"IB other condition", "", {{"", "TS1315"}, {"", "TS1099"}, {"TS1341", "TS1343"}}, {"TS1108"},
       "PLR8 0401021", "Berührungsstrom AC-Anteil Direkt Direkt L1 (L/N)", "\xB5" "A", 1e6, -1, -1},
      {"IG", "", {{"", "TS1103"}, {"", "TS1100"}}, {"TS1117", "0.000005"}, "PLR8 0501010", "T450000112",
       "\xB5" "A", 5, -1, -1},
      {"IA no angle", "", {{"", "TS1087"}}, {"TS1092"}, "PLR8 0601001", "T460000123", "\xB5" "A", 1e6, -1, -1},
      {"IA angle 0 is another function", "", {{"", "TS1087"}, {"TS1089", "", "0"}}, {"TS1092"}, "", "", "",
       0, -1, -1},
      {"IA angle 180", "", {{"", "TS1085"}, {"", "TS1099"}, {"TS1089", "", "180"}}, {"TS1097"},
       "PLR8 0601003", "T460000125", "\xB5" "A", 1e6, -1, -1},
      {"IP direct: its own name", "", {{"", "TS1085"}, {"TS1341", "TS1343"}}, {"TS1126"}, "TS1126",
       "Patientenableitstrom AC-Anteil Direkt Direkt L1 (N/L)", "\xB5" "A", 1e6, -1, -1},
      {"U with TS1188", "", {{"", "TS1188"}}, {"TS1110", "230"}, "PLR8 0801000", "T480000152", "V", 230, -1, -1},
      {"U TS1245 with TS1188", "", {{"", "TS1188"}}, {"TS1245"}, "", "", "", 0, -1, -1},
      {"U TS1245 with TS1246", "", {{"", "TS1246"}}, {"TS1245"}, "PLR8 0801009", "T480000164", "V", 1, -1, -1},
      {"U later polarity counts", "", {{"", "TS1189"}, {"", "TS1099"}, {"", "TS1100"}}, {"TS1112"},
       "PLR8 0801005", "T480000159", "V", 1, -1, -1},
      {"PRCD", "", {}, {"TS1209", "0.025", "s", -1, -1, {{4, "0.03"}}}, "PLR8 0901001", "T490000170", "ms",
       25, -1, 30},
      {"P current without polarity", "TS1141", {}, {"TS1136", "5", "", -1, -1, {{3, "16"}}}, "TS1136",
       "Strom", "A", 5, -1, 16},
      {"P current L/N", "TS1141", {{"", "TS1099"}}, {"TS1136"}, "PLR8 1001001", "T411000171", "A", 1, -1, -1},
      {"P frequency", "TS1142", {}, {"TS1096", "50"}, "PLR8 1001005", "T411000175", "Hz", 50, -1, -1},
      {"P power with prefix", "TS1141", {}, {"TS1138", "2000", "W", 3, -1, {{4, "3000"}}}, "PLR8 1001006",
       "T411000176", "kW", 2, -1, 3},
      {"P factor", "TS1141", {}, {"TS1140", "0.9", "x"}, "PLR8 1001008", "T411000178", "", 0.9, -1, -1},
      {"no group", "TS1150", {}, {"TS1136"}, "", "", "", 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is a step with a single tuple holding a single value, so at most one record can
    // result.
    const VARD::CMValues values = Build(Step(c.function, c.params, {{c.value}}));
    // A value that finds no function must produce no record at all, not one with empty fields.
    if (!*c.funcName) {
      EXPECT_TRUE(values.empty());
      continue;
    }
    ASSERT_EQ(values.size(), 1u);
    const VARD::CMValue& v = values.front();
    EXPECT_EQ(std::string(v.FuncName.view()), c.funcName);
    EXPECT_EQ(Utf8(v.Dscr), c.dscr);
    // Compared byte by byte in the code page, so the micro sign is the single byte 0xB5. The
    // literals keep it apart from the "A", which would otherwise be read as another hex digit of
    // the escape.
    EXPECT_EQ(std::string(v.Unit.view()), c.unit);
    EXPECT_DOUBLE_EQ(v.Value, c.number);
    // The flags are checked in both directions, so a limit that appears on the wrong side fails as
    // well as a missing one.
    EXPECT_EQ(v.HasLimitMin, c.limitMin != -1);
    EXPECT_EQ(v.HasLimitMax, c.limitMax != -1);
    if (c.limitMin != -1) {
      EXPECT_DOUBLE_EQ(v.LimitMin, c.limitMin);
    }
    if (c.limitMax != -1) {
      EXPECT_DOUBLE_EQ(v.LimitMax, c.limitMax);
    }
  }
}

// Of the two upper limits 5 and 7 the later one stays. A passed of 1 gives the verdict 3, while 4
// and -1 both give 1.
TEST_F(MeasuredValues, DecimalsVerdictSignAndTheLastLimitOfASide) {
  const VARD::CMValues values =
      Build(Step("", {{"", "TS1188"}},
                 {{{"TS1110", "1", "", -1, 0, {{3, "5"}, {3, "7"}, {9, "1"}}, 1, 1},
                   {"TS1111", "1", "", -1, 3, {}, 4, 2},
                   {"TS1190", "1", "", -1, -1, {}, -1, 0}}}));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].Digits, 2);
  EXPECT_EQ(values[0].TestRslt, 3);
  EXPECT_EQ(std::string(values[0].Prefix.view()), ">");
  EXPECT_DOUBLE_EQ(values[0].LimitMax, 7);
  EXPECT_EQ(values[1].Digits, 3);
  EXPECT_EQ(values[1].TestRslt, 1);
  EXPECT_EQ(std::string(values[1].Prefix.view()), "<");
  EXPECT_EQ(values[2].Digits, 2);
  EXPECT_EQ(values[2].TestRslt, 1);
  EXPECT_TRUE(values[2].Prefix.IsEmpty());
}

TEST_F(MeasuredValues, TheTestVoltageBecomesTheSecondResultOfItsResistance) {
  // Before any resistance: it waits for the next placed one.
  VARD::CMValues values = Build(Step("", {{"", "TS1156"}},
                                     {{{"TS1163", "500"}}, {{"TS1165", "2000000"}}, {{"TS1166", "3000000"}}}));
  // Three tuples give two records. The 500 V from the first tuple is held across the tuple border
  // and goes to the first resistance only, so the second one has no unit and a 0 as second result.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(std::string(values[0].Unit2.view()), "V");
  EXPECT_DOUBLE_EQ(values[0].Value2, 500);
  EXPECT_EQ(Utf8(values[0].Dscr2), "T420000007");
  EXPECT_EQ(values[0].Digits2, 2);
  EXPECT_TRUE(values[1].Unit2.IsEmpty());
  EXPECT_DOUBLE_EQ(values[1].Value2, 0);

  // After a resistance: that record takes it in place.
  values = Build(Step("", {{"", "TS1156"}}, {{{"TS1162", "1000000"}, {"TS1163", "250"}}}));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(std::string(values[0].FuncName.view()), "PLR8 0201009");
  EXPECT_DOUBLE_EQ(values[0].Value2, 250);
  // The resistance is scaled to megaohm (1000000 becomes 1), while the voltage in the same record
  // stays at 250.
  EXPECT_DOUBLE_EQ(values[0].Value, 1);

  // After a record of another function the voltage is dropped; never a record of its own.
  values = Build(Step("", {{"", "TS1156"}, {"", "TS1188"}}, {{{"TS1110", "230"}, {"TS1163", "250"}}}));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(values[0].Unit2.IsEmpty());
}

// The import's table covers the first result; here the test voltage and a
// number that its scale takes beyond the range of a double.
TEST_F(MeasuredValues, AVoltageOrAScaledValueThatIsNoNumberKeepsItsText) {
  VARD::CMValues values = Build(Step("", {{"", "TS1156"}}, {{{"TS1162", "1000000"}, {"TS1163", "---"}}}));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(values[0].Measured);
  // The unreadable voltage clears only its own flag; the resistance in the same record still
  // counts as measured.
  EXPECT_FALSE(values[0].Measured2);
  EXPECT_EQ(values[0].ValueText2, u"---");
  // 1e305 can be read as a double, but the factor of a million for this current would make it
  // 1e311, beyond the largest double of about 1.8e308. The value then falls back to its text, and
  // the equally large limit is dropped.
  values = Build(Step("", {{"", "TS1103"}, {"", "TS1100"}}, {{{"TS1117", "1e305", "", -1, -1, {{3, "1e305"}}}}}));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_FALSE(values[0].Measured);
  EXPECT_EQ(values[0].ValueText, u"1e305");
  EXPECT_FALSE(values[0].HasLimitMax);
}

TEST_F(MeasuredValues, TheRuleTableNamesEachIdentifierOnceAndOnlyKnownGroups) {
  std::set<std::string> seen;
  for (const VARD::CFunctionRule& r : VARD::FunctionRules()) {
    EXPECT_GE(r.group, 1);
    EXPECT_LE(r.group, 10);
    // Rules without an identifier are still checked for their group above, but they have no name
    // that could repeat and no caption to test.
    if (!r.id) continue;
    // The insertion fails for an identifier already in the set, which reports a duplicate at its
    // second appearance.
    EXPECT_TRUE(seen.insert(r.id).second) << r.id;
    // A caption from the text table or composed, never both.
    EXPECT_NE(r.text != 0, r.composed != nullptr) << r.id;
  }
}

}  // namespace
