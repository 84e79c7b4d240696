// The two tester modules: their captions, what they announce to the host and
// what they enter into the add-in's measure map.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TesterFixture.h"
#include "TextTableFixture.h"
#include "VARD_AddIn.h"
#include "VARD_FunctionTable.h"
#include "VARD_Modules.h"

namespace {

std::string U8(const std::u16string& s) { return System::Utf16ToUtf8(s); }

// The measure map belongs to the add-in object that all tests in the process share. The
// constructor therefore keeps a copy and starts each test with an empty map, and the destructor
// puts the copy back, so entries made here do not reach later tests.
class TesterModules : public TesterFixture {
 protected:
  TesterModules() {
    TextTable::UseKeyTexts(host.Installation(), "AddIns/VARDOLIN_R8");
    saved_ = VARD::TheAddIn().GetMeasureMap();
    VARD::TheAddIn().SetMeasureMap({});
  }
  ~TesterModules() override { VARD::TheAddIn().SetMeasureMap(saved_); }

  // Searches the recorded announcements in order and returns the first match, or nullptr if the id
  // was not announced. The pointer leads into testers.functions, so it must not be used after that
  // list is cleared or grows.
  const TH::RecordedFunction* Announced(const char* id) const {
    const std::u16string wide(UnicodeString(id).view());
    for (const TH::RecordedFunction& f : testers.functions)
      if (f.id == wide) return &f;
    return nullptr;
  }

 private:
  VARD::CStrEMMap saved_;
};

TEST_F(TesterModules, CaptionsJoinCompanyProductAndTheModulesText) {
  VARD::CSTester_Modul safety(0, 1);
  VARD::CFTModule function(0, 1);
  const UnicodeString company = VARD::TheAddIn().GetCompanyName();
  // The comparisons below are built from this same value and would also hold for an empty name, so
  // emptiness is ruled out first.
  EXPECT_FALSE(company.IsEmpty());
  EXPECT_EQ(safety.GetCaption(), company + u" - VARDOLIN R8 - T100000012");
  EXPECT_EQ(function.GetCaption(), company + u" - VARDOLIN R8 - T100000011");
  EXPECT_TRUE(safety.HasOptionsDialog());
  EXPECT_TRUE(function.HasOptionsDialog());
  EXPECT_FALSE(function.IsResultDrawable(0));
}

TEST_F(TesterModules, SafetyModuleAnnouncesAllFunctionsInTableOrderEveryTime) {
  VARD::CSTester_Modul module(0, 1);
  module.BuildModuleFunctions();
  const auto table = VARD::FunctionTable();
  // 55 variable plus 130 fixed functions. The assertion ends the test on a shorter list, before
  // the loops below index into it.
  ASSERT_EQ(testers.functions.size(), 185u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TH::RecordedFunction& f = testers.functions[i];
    EXPECT_EQ(f.method, "AddFunction2");
    EXPECT_EQ(f.module, module.GetLink());
    // The narrow table id is widened the same way as in Announced, so ids ending in a byte above
    // 0x7F compare correctly too.
    EXPECT_EQ(f.id, std::u16string(UnicodeString(table[i].id).view())) << i;
    // measure code, 0, current kind, 0, line on, 0, 0, 0, and the last 0
    EXPECT_EQ(f.numbers, (std::vector<std::int32_t>{2, table[i].measureCode, 0, table[i].currentKind,
                                                    0, table[i].lineOn, 0, 0, 0, 0}))
        << i;
  }
  // The fixed group carries neither parameters nor items.
  for (std::size_t i = 55; i < 185; ++i) {
    EXPECT_TRUE(testers.functions[i].params.empty()) << i;
    EXPECT_TRUE(testers.functions[i].items.empty()) << i;
  }
  // The module's own lists keep the bare descriptors.
  ASSERT_EQ(module.fVariableDescriptors.size(), 55u);
  ASSERT_EQ(module.fFixedDescriptors.size(), 130u);
  // Parameters and items belong to the announcement only. If they gathered in these lists, the
  // second build below would announce more of them than the first.
  for (const auto& d : module.fVariableDescriptors) {
    EXPECT_EQ(d.Items.Count(), 0);
    EXPECT_EQ(d.Params.Count(), 0);
  }

  // A copy, because the recorder is emptied next. Without emptying it, the second round would not
  // start at index 0 and the pairwise comparison would fail.
  const std::vector<TH::RecordedFunction> first = testers.functions;
  testers.functions.clear();
  module.BuildModuleFunctions();
  ASSERT_EQ(testers.functions.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(testers.functions[i].id, first[i].id);
    EXPECT_EQ(testers.functions[i].caption, first[i].caption);
    EXPECT_EQ(testers.functions[i].params.size(), first[i].params.size());
    EXPECT_EQ(testers.functions[i].items.size(), first[i].items.size());
  }
}

TEST_F(TesterModules, VariableGroupEntersTheMeasureMapWithItsKinds) {
  VARD::CSTester_Modul module(0, 1);
  module.BuildModuleFunctions();
  const VARD::CStrEMMap map = VARD::TheAddIn().GetMeasureMap();
  // The fixture emptied the map, so the 55 entries come from this build alone: one for each
  // variable function, none for the 130 fixed ones.
  ASSERT_EQ(map.size(), 55u);
  std::map<int, int> perKind;
  for (const auto& [id, kind] : map) ++perKind[kind];
  // Kind to number of functions. The counts add up to the whole map: 38 + 6 + 3 + 4 + 2 + 2 = 55.
  EXPECT_EQ(perKind, (std::map<int, int>{{7, 38}, {6, 6}, {10, 3}, {11, 4}, {12, 2}, {14, 2}}));
  EXPECT_EQ(map.count(AnsiString("PLR8 0301011")), 1u);
  // Differs from the id above only by the trailing byte 0xB9, and must remain a key of its own.
  EXPECT_EQ(map.count(AnsiString("PLR8 0301011\xB9")), 1u);
}

TEST_F(TesterModules, EntriesOfOthersSurviveAndTheGroupsKindWins) {
  VARD::TheAddIn().SetMeasureMap(
      {{AnsiString("VARD FT-38"), VARD::emShortCircuitCheck}, {AnsiString("PLR8 0101065"), VARD::emU}});
  VARD::CSTester_Modul module(0, 1);
  module.BuildModuleFunctions();
  VARD::CStrEMMap map = VARD::TheAddIn().GetMeasureMap();
  // 55 functions of the group plus the foreign VARD FT-38; PLR8 0101065 was there already and is
  // overwritten, not added. The size is checked before the lookups because operator[] would insert
  // a missing key.
  EXPECT_EQ(map.size(), 56u);
  EXPECT_EQ(map[AnsiString("VARD FT-38")], VARD::emShortCircuitCheck);
  EXPECT_EQ(map[AnsiString("PLR8 0101065")], VARD::emRPE);
}

TEST_F(TesterModules, ParameterDescriptionsFollowTheCataloguesVarSettings) {
  VARD::CSTester_Modul module(0, 1);
  module.BuildModuleFunctions();
  struct Case {
    const char* id;
    std::vector<std::string> params;  // "name [unit] default lower upper type"
    // Written as "name [unit] number". Whole lists are compared, so an empty one demands that
    // nothing is announced, and the order counts.
    std::vector<std::string> items;
  } cases[] = {
      {"PLR8 0101065", {"Frequenz [Hz] 50 50 200 1", "R-Offset [\\W] 0 0 2 0"}, {}},
      {"PLR8 0101032", {"Frequenz [Hz] 50 50 200 1"}, {}},
      {"PLR8 0101037", {"R-Offset [\\W] 0 0 2 0"}, {}},
      {"PLR8 0201007", {"U-Soll [V] 500 50 500 1"}, {"T420000014 [M\\W] 0", "T420000007 [V] 0"}},
      {"PLR8 0301018", {"Zangenfaktor [mV:1mA] 100 0 0 0"}, {}},
      {"PLR8 0301011", {"Up-Soll [V] 230 110 240 1", "Frequenz [Hz] 48 48 400 1"}, {}},
      {"PLR8 0301011\xB9", {"U-Ref [V] 230 90 264 1", "Frequenz [Hz] 48 48 400 1"}, {}},
  };
  // %g drops trailing zeros, so 50.0 becomes "50" and the expected texts can be written as whole
  // numbers.
  auto num = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return std::string(b);
  };
  for (const Case& c : cases) {
    const TH::RecordedFunction* f = Announced(c.id);
    // Ends the test on an id that was not announced, before f is dereferenced.
    ASSERT_NE(f, nullptr) << c.id;
    std::vector<std::string> params, items;
    for (const auto& p : f->params) {
      params.push_back(U8(p.name) + " [" + U8(p.unit) + "] " + num(p.defaultValue) + " " +
                       num(p.lower) + " " + num(p.upper) + " " + std::to_string(p.number));
      EXPECT_EQ(p.number2, 0);
    }
    for (const auto& i : f->items)
      items.push_back(U8(i.name) + " [" + U8(i.unit) + "] " + std::to_string(i.number));
    EXPECT_EQ(params, c.params) << c.id;
    EXPECT_EQ(items, c.items) << c.id;
  }
}

// The catalogue text must equal "VAR" in case and length: a blank before or after it, or small
// letters, make it an ordinary value. Frequency and offset are judged separately, so "50" with
// "VAR" gives one parameter.
TEST_F(TesterModules, OnlyAnExactVarAsksForAParameter) {
  struct Case {
    const char* frequency;
    const char* offset;
    std::size_t expected;
  } cases[] = {{"VAR", "VAR", 2}, {"VAR ", "var", 0}, {" VAR", "Var", 0}, {"50", "VAR", 1}};
  for (const Case& c : cases) {
    // Fresh for each case, so no setting of the case before can add a parameter.
    VARD::CParameterCatalogues catalogues;
    catalogues.RPE[u"PLR8 0101065"].Frequency = c.frequency;
    catalogues.RPE[u"PLR8 0101065"].ROffset = c.offset;
    catalogues.RISO[u"PLR8 0201007"].TestVoltage = c.offset;
    std::deque<AW::CParamDscrItem> out;
    // The result does not tell whether parameters were added: for RPE it is false even when out
    // receives two. For RISO it is true just when the test voltage is "VAR".
    EXPECT_FALSE(VARD::AddParamDescriptions(catalogues, VARD::emRPE, AnsiString("PLR8 0101065"), out));
    EXPECT_EQ(out.size(), c.expected) << c.frequency << "|" << c.offset;
    out.clear();
    EXPECT_EQ(VARD::AddParamDescriptions(catalogues, VARD::emRISO, AnsiString("PLR8 0201007"), out),
              std::string(c.offset) == "VAR");
    // An identifier missing from its catalogue, or a kind without parameters, asks nothing.
    out.clear();
    // Both calls append to the same list, so the one check after them covers the two.
    VARD::AddParamDescriptions(catalogues, VARD::emRPE, AnsiString("PLR8 0101066"), out);
    VARD::AddParamDescriptions(catalogues, VARD::emU, AnsiString("PLR8 0101065"), out);
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(TesterModules, FunctionTestModuleAnnouncesSixTestsAndMergesTheirKinds) {
  const AnsiString ft38("VARD FT-38");
  // One entry is foreign to this module and must survive; the other is one of its own tests under
  // a wrong kind, which the module must replace with 5.
  VARD::TheAddIn().SetMeasureMap({{AnsiString("PLR8 0101065"), VARD::emRPE}, {ft38, VARD::emU}});
  VARD::CFTModule module(0, 1);
  module.ReAddFunctions();
  const std::vector<std::pair<std::string, int>> expected = {
      {"VARD FT-38", 5}, {"VARD FT-39", 2}, {"VARD FT-37", 1},
      {"VARD FT-49\xB9", 17}, {"VARD FT-49\xB2", 17}, {"VARD FT-49\xB3", 17}};
  const char* captions[] = {"T500000001", "T500000002", "T500000003",
                            "T500000500", "T500000501", "T500000502"};
  const char* items[] = {"T500000005", "T500000007", "T500000007",
                         "T500000504", "T500000504", "T500000504"};
  VARD::CStrEMMap map = VARD::TheAddIn().GetMeasureMap();
  // The six tests plus the foreign entry; VARD FT-38 was present already and adds nothing.
  EXPECT_EQ(map.size(), 7u);
  EXPECT_EQ(map[AnsiString("PLR8 0101065")], VARD::emRPE);
  ASSERT_EQ(testers.functions.size(), 6u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(map[AnsiString(expected[i].first)], expected[i].second) << i;
    const TH::RecordedFunction& f = testers.functions[i];
    EXPECT_EQ(f.method, "AddFunction");
    EXPECT_EQ(f.id, std::u16string(UnicodeString(AnsiString(expected[i].first)).view())) << i;
    EXPECT_EQ(U8(f.caption), captions[i]);
    ASSERT_EQ(f.items.size(), 1u);
    EXPECT_EQ(f.items[0].number, 2);
    EXPECT_EQ(U8(f.items[0].name), items[i]);
    EXPECT_TRUE(f.items[0].unit.empty());
    EXPECT_TRUE(f.params.empty());
  }
  // The continuity tests differ only in their last byte.
  EXPECT_EQ(testers.functions[3].id.substr(0, 10), testers.functions[5].id.substr(0, 10));
  // The ten characters compared above are "VARD FT-49", so the eleventh alone tells these tests
  // apart.
  EXPECT_NE(testers.functions[3].id, testers.functions[4].id);

  // Again: the same six in the same order, the map unchanged.
  module.ReAddFunctions();
  // The recorder was not cleared, so the second round is appended: entry 6 + i must repeat entry
  // i.
  ASSERT_EQ(testers.functions.size(), 12u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(testers.functions[6 + i].id, testers.functions[i].id);
  EXPECT_EQ(VARD::TheAddIn().GetMeasureMap(), map);
}

}  // namespace
