// The function identifier table: identifiers, groups, lists, captions, and
// that a function is in the second list exactly when its parameter record
// has a field the host's test step supplies.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "VARD_FunctionTable.h"
#include "VARD_ParameterCatalogues.h"

namespace {

using VARD::EFunctionGroup;
using VARD::SFunctionRow;

// The superscript one is byte B9 in Latin-1. Where char is signed that byte reads as -71, so
// without the cast it would not equal 0xB9, which is 185. The length test keeps an empty
// identifier from being indexed at -1.
bool EndsWithSuperscriptOne(const char* id) {
  const std::size_t n = std::strlen(id);
  return n > 0 && static_cast<unsigned char>(id[n - 1]) == 0xB9;
}

// An identifier is "PLR8 ", two digits of the group's number, "01" and three more digits, 12
// characters in all, with a superscript one as an optional 13th. "PLR8 0301003" thus belongs to
// the group whose enumerator has the value 3.
TEST(FunctionTable, IdentifiersAreUniqueAndWellFormed) {
  std::set<std::string> ids;
  int superscript = 0;
  for (const SFunctionRow& row : VARD::FunctionTable()) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    const std::string id = row.id;
    const bool sup = EndsWithSuperscriptOne(row.id);
    superscript += sup;
    // Fatal, unlike the checks around it, because the substr and stoi calls below throw on an
    // identifier that is too short.
    ASSERT_EQ(id.size(), sup ? 13u : 12u) << id;
    EXPECT_EQ(id.substr(0, 5), "PLR8 ");
    EXPECT_EQ(std::stoi(id.substr(5, 2)), static_cast<int>(row.group)) << id;
    EXPECT_EQ(id.substr(7, 2), "01") << id;
  }
  EXPECT_EQ(ids.size(), 185u);
  EXPECT_EQ(superscript, 16);
}

TEST(FunctionTable, CountsPerGroupAndList) {
  // Indexing a map with a group it lacks adds a zero, so groups without a row in the second list
  // still give the expected 0 below.
  std::map<EFunctionGroup, int> all, second;
  for (const SFunctionRow& row : VARD::FunctionTable()) {
    ++all[row.group];
    if (row.list == VARD::kSecondList) ++second[row.group];
  }
  using G = EFunctionGroup;
  const std::vector<G> groups = {G::RPE, G::RISO, G::IPE, G::IB, G::IG, G::IA, G::IP, G::U, G::PRCD, G::P};
  std::vector<int> allCounts, secondCounts;
  for (G g : groups) {
    allCounts.push_back(all[g]);
    secondCounts.push_back(second[g]);
  }
  // The ten counts add up to 185 and those of the second list to 55, which leaves the 130 of the
  // main list. A row moved between groups or lists has to be changed in each of these places.
  EXPECT_EQ(allCounts, (std::vector<int>{66, 12, 21, 23, 14, 9, 9, 18, 1, 12}));
  EXPECT_EQ(secondCounts, (std::vector<int>{38, 6, 3, 4, 2, 2, 0, 0, 0, 0}));
  // Hand-over order: the 55 of the second list first, then the main list.
  ASSERT_EQ(VARD::SecondListRows().size(), 55u);
  ASSERT_EQ(VARD::MainListRows().size(), 130u);
  for (const SFunctionRow& row : VARD::SecondListRows()) EXPECT_EQ(row.list, VARD::kSecondList) << row.id;
  for (const SFunctionRow& row : VARD::MainListRows()) EXPECT_EQ(row.list, VARD::kMainList) << row.id;
}

TEST(FunctionTable, CaptionsComeFromTheTextTableOrAreLiteral) {
  int literal = 0;
  for (const SFunctionRow& row : VARD::FunctionTable()) {
    // A row has one source for its caption: a literal text with position 0, or a null pointer with
    // a position from 148 to 325 in the text table.
    if (row.caption) {
      ++literal;
      EXPECT_EQ(row.captionPos, 0) << row.id;
    } else {
      EXPECT_GE(row.captionPos, 148) << row.id;
      EXPECT_LE(row.captionPos, 325) << row.id;
    }
  }
  EXPECT_EQ(literal, 13);
  EXPECT_STREQ(VARD::FindFunctionRow("PLR8 0401015")->caption,
               "Ber\xFChrungsstrom AC-Anteil Direkt (N unt.) (L/N)");
}

TEST(FunctionTable, SampleRows) {
  struct Case {
    const char* id;
    int captionPos;
    const char* unit;
    int measureCode;
    int currentKind;
    int lineOn;
  };
  // The pairs with and without the superscript differ in their caption position (235 and 244, 321
  // and 325), which shows that the lookup keeps them apart. The micro sign is a literal of its own
  // because the A after it would be read as a hex digit.
  const Case cases[] = {
      {"PLR8 0301003", 235, "\xB5" "A", 3006, 2, 1},
      {"PLR8 0301003\xB9", 244, "\xB5" "A", 3006, 2, 1},
      {"PLR8 0201000\xB9", 218, "M\\W", 1000, 0, 0},
      {"PLR8 0101000", 148, "\\W", 5, 8, 0},
      {"PLR8 0101065", 213, "\\W", 5, 4, 0},
      {"PLR8 0401014\xB9", 262, "\xB5" "A", 3005, 2, 1},
      {"PLR8 0901001", 313, "ms", -1, 0, 1},
      {"PLR8 1001001", 314, "A", 3000, 0, 1},
      {"PLR8 1001008", 321, "", -1, 0, 1},
      {"PLR8 1001008\xB9", 325, "", -1, 0, 1},
  };
  for (const Case& k : cases) {
    const SFunctionRow* row = VARD::FindFunctionRow(k.id);
    ASSERT_NE(row, nullptr) << k.id;
    EXPECT_EQ(row->captionPos, k.captionPos) << k.id;
    EXPECT_STREQ(row->unit, k.unit) << k.id;
    EXPECT_EQ(row->measureCode, k.measureCode) << k.id;
    EXPECT_EQ(row->currentKind, k.currentKind) << k.id;
    EXPECT_EQ(row->lineOn, k.lineOn) << k.id;
  }
  // The table has this identifier with the superscript, as the sample above shows, so a lookup
  // that compared prefixes would wrongly find a row here.
  EXPECT_EQ(VARD::FindFunctionRow("PLR8 0201000"), nullptr);
  for (const char* id : VARD::ObsoleteFunctionIds()) EXPECT_EQ(VARD::FindFunctionRow(id), nullptr) << id;
  EXPECT_EQ(VARD::GroupOf(EFunctionGroup::IA).measureKind, 14);
}

TEST(FunctionTable, SecondListExactlyWhenTheParameterRecordHasVar) {
  VARD::CParameterCatalogues c;
  VARD::FillParameterTables(c);
  // The identifiers whose record holds a field that is exactly "VAR".
  std::set<std::string> withVar;
  for (const CatalogueTest::Record& r : CatalogueTest::Records(c))
    for (const UnicodeString& f : r.fields)
      if (f == u"VAR") withVar.insert(r.key);
  // Comparing the two conditions for equality covers both directions: a second-list row without
  // the field fails, and so does a main-list row with it.
  for (const SFunctionRow& row : VARD::FunctionTable())
    EXPECT_EQ(row.list == VARD::kSecondList, withVar.count(row.id) == 1) << row.id;
  // The loop above looks at identifiers of the table alone. As the second list has 55 rows, a
  // higher count here would mean a record with the field whose key is no function.
  EXPECT_EQ(withVar.size(), 55u);
}

TEST(FunctionTable, EveryCatalogueKeyOfAMeasuringGroupIsAFunction) {
  VARD::CParameterCatalogues c;
  VARD::FillParameterTables(c);
  std::size_t keys = 0;
  for (const CatalogueTest::Record& r : CatalogueTest::Records(c)) {
    // The records of this map are not keyed by function identifiers, so they are neither looked up
    // nor counted.
    if (r.map == "EL1") continue;
    ++keys;
    EXPECT_NE(VARD::FindFunctionRow(r.key.c_str()), nullptr) << r.map << " " << r.key;
  }
  // 185 functions less the PRCD one.
  EXPECT_EQ(keys, 184u);
}

}  // namespace
