// The parameter catalogues: the constant content, the fill, the key forms and
// the polarity lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CatalogueTestSupport.h"
#include "VARD_ParameterCatalogues.h"

namespace {

using VARD::CParameterCatalogues;

// One catalogue entry as text: map name, 8-bit key, fields joined by "|".
using Entry = std::tuple<std::string, std::string, std::string>;

// Converts wide text to the 8-bit form used in the expected table, so that a superscript one,
// U+00B9, becomes the byte 0xB9 and compares equal to the "\xB9" written there. The returned
// std::string copies the characters before the temporary AnsiString is destroyed.
std::string A(const UnicodeString& s) { return AnsiString(s).c_str(); }

// Every entry of the ten catalogues, as the driver reads them.
std::set<Entry> Entries(const CParameterCatalogues& c) {
  // A set puts the entries in an order of its own, so neither the order of the catalogues nor that
  // of the rows in the expected table affects a comparison.
  std::set<Entry> out;
  for (const CatalogueTest::Record& r : CatalogueTest::Records(c)) {
    std::string fields;
    // The bar is added only once some text has been collected, so the first field gets none in
    // front: TS1154 and 500 become "TS1154|500". Fields without a value are written as "-" in the
    // expected table, which keeps the number of bars constant within one map.
    for (const UnicodeString& f : r.fields) fields += (fields.empty() ? "" : "|") + A(f);
    out.emplace(r.map, r.key, fields);
  }
  return out;
}

// The measurement driver's catalogue tables, one line per entry, written out
// from the driver's own description (rows of keys sharing their values), so
// that the one constant table is checked against a second reading of it.
const Entry kDriverTable[] = {
    {"RPE", "PLR8 0101000", "TS1167|+200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101037", "TS1167|+200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101001", "TS1157|+200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101038", "TS1157|+200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101003", "TS1156|+200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101039", "TS1156|+200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101004", "TS1167|-200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101040", "TS1167|-200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101005", "TS1157|-200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101041", "TS1157|-200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101007", "TS1156|-200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101042", "TS1156|-200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101008", "TS1167|\xB1" "200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101043", "TS1167|\xB1" "200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101009", "TS1157|\xB1" "200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101044", "TS1157|\xB1" "200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101011", "TS1156|\xB1" "200 mA =|-|0|-|-"},
    {"RPE", "PLR8 0101045", "TS1156|\xB1" "200 mA =|-|VAR|-|-"},
    {"RPE", "PLR8 0101012", "TS1167|200 mA ~|50|0|-|-"},
    {"RPE", "PLR8 0101046", "TS1167|200 mA ~|50|VAR|-|-"},
    {"RPE", "PLR8 0101013", "TS1157|200 mA ~|50|0|-|-"},
    {"RPE", "PLR8 0101047", "TS1157|200 mA ~|50|VAR|-|-"},
    {"RPE", "PLR8 0101015", "TS1156|200 mA ~|50|0|-|-"},
    {"RPE", "PLR8 0101048", "TS1156|200 mA ~|50|VAR|-|-"},
    {"RPE", "PLR8 0101016", "TS1167|10 A ~|-|0|-|-"},
    {"RPE", "PLR8 0101049", "TS1167|10 A ~|-|VAR|-|-"},
    {"RPE", "PLR8 0101017", "TS1157|10 A ~|-|0|-|-"},
    {"RPE", "PLR8 0101050", "TS1157|10 A ~|-|VAR|-|-"},
    {"RPE", "PLR8 0101018", "TS1277|10 A ~|-|0|-|1 : 1"},
    {"RPE", "PLR8 0101051", "TS1277|10 A ~|-|VAR|-|1 : 1"},
    {"RPE", "PLR8 0101019", "TS1156|10 A ~|-|0|-|-"},
    {"RPE", "PLR8 0101052", "TS1156|10 A ~|-|VAR|-|-"},
    {"RPE", "PLR8 0101020", "TS1167|25 A ~|-|0|-|-"},
    {"RPE", "PLR8 0101053", "TS1167|25 A ~|-|VAR|-|-"},
    {"RPE", "PLR8 0101021", "TS1157|25 A ~|-|0|-|-"},
    {"RPE", "PLR8 0101054", "TS1157|25 A ~|-|VAR|-|-"},
    {"RPE", "PLR8 0101022", "TS1277|25 A ~|-|0|-|1 : 1"},
    {"RPE", "PLR8 0101055", "TS1277|25 A ~|-|VAR|-|1 : 1"},
    {"RPE", "PLR8 0101023", "TS1156|25 A ~|-|0|-|-"},
    {"RPE", "PLR8 0101056", "TS1156|25 A ~|-|VAR|-|-"},
    {"RPE", "PLR8 0101024", "TS1169|+200 mA =|-|0|L/N|-"},
    {"RPE", "PLR8 0101057", "TS1169|+200 mA =|-|VAR|L/N|-"},
    {"RPE", "PLR8 0101025", "TS1169|-200 mA =|-|0|L/N|-"},
    {"RPE", "PLR8 0101058", "TS1169|-200 mA =|-|VAR|L/N|-"},
    {"RPE", "PLR8 0101026", "TS1169|\xB1" "200 mA =|-|0|L/N|-"},
    {"RPE", "PLR8 0101059", "TS1169|\xB1" "200 mA =|-|VAR|L/N|-"},
    {"RPE", "PLR8 0101027", "TS1169|200 mA ~|50|0|L/N|-"},
    {"RPE", "PLR8 0101060", "TS1169|200 mA ~|50|VAR|L/N|-"},
    {"RPE", "PLR8 0101028", "TS1169|+200 mA =|-|0|N/L|-"},
    {"RPE", "PLR8 0101061", "TS1169|+200 mA =|-|VAR|N/L|-"},
    {"RPE", "PLR8 0101029", "TS1169|-200 mA =|-|0|N/L|-"},
    {"RPE", "PLR8 0101062", "TS1169|-200 mA =|-|VAR|N/L|-"},
    {"RPE", "PLR8 0101030", "TS1169|\xB1" "200 mA =|-|0|N/L|-"},
    {"RPE", "PLR8 0101063", "TS1169|\xB1" "200 mA =|-|VAR|N/L|-"},
    {"RPE", "PLR8 0101031", "TS1169|200 mA ~|50|0|N/L|-"},
    {"RPE", "PLR8 0101064", "TS1169|200 mA ~|50|VAR|N/L|-"},
    {"RPE", "PLR8 0101032", "TS1167|200 mA ~|VAR|0|-|-"},
    {"RPE", "PLR8 0101065", "TS1167|200 mA ~|VAR|VAR|-|-"},
    {"RPE", "PLR8 0101033", "TS1157|200 mA ~|VAR|0|-|-"},
    {"RPE", "PLR8 0101066", "TS1157|200 mA ~|VAR|VAR|-|-"},
    {"RPE", "PLR8 0101034", "TS1156|200 mA ~|VAR|0|-|-"},
    {"RPE", "PLR8 0101067", "TS1156|200 mA ~|VAR|VAR|-|-"},
    {"RPE", "PLR8 0101035", "TS1169|200 mA ~|VAR|0|L/N|-"},
    {"RPE", "PLR8 0101068", "TS1169|200 mA ~|VAR|VAR|L/N|-"},
    {"RPE", "PLR8 0101036", "TS1169|200 mA ~|VAR|0|N/L|-"},
    {"RPE", "PLR8 0101069", "TS1169|200 mA ~|VAR|VAR|N/L|-"},
    {"RISO", "PLR8 0201000\xB9", "TS1154|500"},
    {"RISO", "PLR8 0201007", "TS1154|VAR"},
    {"RISO", "PLR8 0201001\xB9", "TS1155|500"},
    {"RISO", "PLR8 0201008", "TS1155|VAR"},
    {"RISO", "PLR8 0201002\xB9", "TS1156|500"},
    {"RISO", "PLR8 0201009", "TS1156|VAR"},
    {"RISO", "PLR8 0201003\xB9", "TS1157|500"},
    {"RISO", "PLR8 0201010", "TS1157|VAR"},
    {"RISO", "PLR8 0201004\xB9", "TS1167|500"},
    {"RISO", "PLR8 0201011", "TS1167|VAR"},
    {"RISO", "PLR8 0201005\xB9", "TS1159|500"},
    {"RISO", "PLR8 0201012", "TS1159|VAR"},
    {"IPE", "PLR8 0301000", "TS1103|L/N|-|-|230|-|-"},
    {"IPE", "PLR8 0301007", "TS1103|L/N|-|-|230|-|-"},
    {"IPE", "PLR8 0301009", "TS1103|L/N|-|-|230|-|-"},
    {"IPE", "PLR8 0301001", "TS1104|L/N|-|-|230|-|-"},
    {"IPE", "PLR8 0301002", "TS1105|-|230|50|230|-|-"},
    {"IPE", "PLR8 0301003", "TS1260|L/N|-|-|230|-|-"},
    {"IPE", "PLR8 0301003\xB9", "TS1260|N/L|-|-|230|-|-"},
    {"IPE", "PLR8 0301004", "TS1261|-|-|-|230|1 : 1|-"},
    {"IPE", "PLR8 0301005", "TS1103|N/L|-|-|230|-|-"},
    {"IPE", "PLR8 0301008", "TS1103|N/L|-|-|230|-|-"},
    {"IPE", "PLR8 0301010", "TS1103|N/L|-|-|230|-|-"},
    {"IPE", "PLR8 0301006", "TS1104|N/L|-|-|230|-|-"},
    {"IPE", "PLR8 0301011", "TS1105|-|VAR|VAR|230|-|-"},
    {"IPE", "PLR8 0301011\xB9", "TS1105|-|-|VAR|VAR|-|-"},
    {"IPE", "PLR8 0301012", "TS1103|L/N|-|-|230|-|TS1343"},
    {"IPE", "PLR8 0301014", "TS1103|L/N|-|-|230|-|TS1343"},
    {"IPE", "PLR8 0301016", "TS1103|L/N|-|-|230|-|TS1343"},
    {"IPE", "PLR8 0301013", "TS1103|N/L|-|-|230|-|TS1343"},
    {"IPE", "PLR8 0301015", "TS1103|N/L|-|-|230|-|TS1343"},
    {"IPE", "PLR8 0301017", "TS1103|N/L|-|-|230|-|TS1343"},
    {"IPE", "PLR8 0301018", "TS1261|-|-|-|230|VAR|-"},
    {"IB", "PLR8 0401000", "1|L/N|-|-|230|-"},
    {"IB", "PLR8 0401005", "1|L/N|-|-|230|-"},
    {"IB", "PLR8 0401007", "1|L/N|-|-|230|-"},
    {"IB", "PLR8 0401001", "2|L/N|-|-|230|-"},
    {"IB", "PLR8 0401002", "4|-|230|50|230|-"},
    {"IB", "PLR8 0401003", "3|-|-|-|230|-"},
    {"IB", "PLR8 0401006", "3|-|-|-|230|-"},
    {"IB", "PLR8 0401008", "3|-|-|-|230|-"},
    {"IB", "PLR8 0401004", "5|-|230|50|230|-"},
    {"IB", "PLR8 0401009", "1|N/L|-|-|230|-"},
    {"IB", "PLR8 0401011", "1|N/L|-|-|230|-"},
    {"IB", "PLR8 0401012", "1|N/L|-|-|230|-"},
    {"IB", "PLR8 0401010", "2|N/L|-|-|230|-"},
    {"IB", "PLR8 0401013", "4|-|VAR|VAR|230|-"},
    {"IB", "PLR8 0401013\xB9", "4|-|-|VAR|VAR|-"},
    {"IB", "PLR8 0401014", "5|-|VAR|VAR|230|-"},
    {"IB", "PLR8 0401014\xB9", "5|-|-|VAR|VAR|-"},
    {"IB", "PLR8 0401015", "1|L/N|-|-|230|TS1343"},
    {"IB", "PLR8 0401017", "1|L/N|-|-|230|TS1343"},
    {"IB", "PLR8 0401019", "1|L/N|-|-|230|TS1343"},
    {"IB", "PLR8 0401016", "1|N/L|-|-|230|TS1343"},
    {"IB", "PLR8 0401018", "1|N/L|-|-|230|TS1343"},
    {"IB", "PLR8 0401020", "1|N/L|-|-|230|TS1343"},
    {"IG", "PLR8 0501000", "TS1103|L/N|-|-|-|230"},
    {"IG", "PLR8 0501005", "TS1103|L/N|-|-|-|230"},
    {"IG", "PLR8 0501006", "TS1103|L/N|-|-|-|230"},
    {"IG", "PLR8 0501001", "TS1104|L/N|-|-|-|230"},
    {"IG", "PLR8 0501002", "TS1105|-|230|50|-|230"},
    {"IG", "PLR8 0501003", "TS1260|L/N|-|-|1 : 1|230"},
    {"IG", "PLR8 0501004", "TS1261|-|-|-|-|230"},
    {"IG", "PLR8 0501007", "TS1103|N/L|-|-|-|230"},
    {"IG", "PLR8 0501010", "TS1103|N/L|-|-|-|230"},
    {"IG", "PLR8 0501011", "TS1103|N/L|-|-|-|230"},
    {"IG", "PLR8 0501008", "TS1104|N/L|-|-|-|230"},
    {"IG", "PLR8 0501009", "TS1260|N/L|-|-|-|230"},
    {"IG", "PLR8 0501012", "TS1105|-|VAR|VAR|-|230"},
    {"IG", "PLR8 0501012\xB9", "TS1105|-|-|VAR|-|VAR"},
    {"IA", "PLR8 0601000", "TS1085|0|-|L/N|-|230"},
    {"IA", "PLR8 0601001", "TS1087|-|50|-|230|230"},
    {"IA", "PLR8 0601002", "TS1287|0|-|-|-|230"},
    {"IA", "PLR8 0601003", "TS1085|180|-|L/N|-|230"},
    {"IA", "PLR8 0601004", "TS1287|180|-|-|-|230"},
    {"IA", "PLR8 0601005", "TS1085|0|-|N/L|-|230"},
    {"IA", "PLR8 0601006", "TS1085|180|-|N/L|-|230"},
    {"IA", "PLR8 0601007", "TS1087|-|VAR|-|VAR|230"},
    {"IA", "PLR8 0601007\xB9", "TS1087|-|VAR|-|-|VAR"},
    {"IP", "PLR8 0701000", "TS1085|-|L/N|-|230"},
    {"IP", "PLR8 0701002", "TS1085|-|L/N|-|230"},
    {"IP", "PLR8 0701004", "TS1085|-|L/N|-|230"},
    {"IP", "PLR8 0701001", "TS1287|-|-|-|230"},
    {"IP", "PLR8 0701003", "TS1287|-|-|-|230"},
    {"IP", "PLR8 0701005", "TS1287|-|-|-|230"},
    {"IP", "PLR8 0701006", "TS1085|-|N/L|-|230"},
    {"IP", "PLR8 0701007", "TS1085|-|N/L|-|230"},
    {"IP", "PLR8 0701008", "TS1085|-|N/L|-|230"},
    {"U", "PLR8 0801000", "TS1188|-"},
    {"U", "PLR8 0801003", "TS1188|-"},
    {"U", "PLR8 0801006", "TS1188|-"},
    {"U", "PLR8 0801001", "TS1189|L/N"},
    {"U", "PLR8 0801004", "TS1189|L/N"},
    {"U", "PLR8 0801007", "TS1189|L/N"},
    {"U", "PLR8 0801002", "TS1189|N/L"},
    {"U", "PLR8 0801005", "TS1189|N/L"},
    {"U", "PLR8 0801008", "TS1189|N/L"},
    {"U", "PLR8 0801009", "TS1246|-"},
    {"U", "PLR8 0801011", "TS1246|-"},
    {"U", "PLR8 0801013", "TS1246|-"},
    {"U", "PLR8 0801010", "TS1267|L/N"},
    {"U", "PLR8 0801012", "TS1267|L/N"},
    {"U", "PLR8 0801014", "TS1267|L/N"},
    {"U", "PLR8 0801015", "TS1267|N/L"},
    {"U", "PLR8 0801016", "TS1267|N/L"},
    {"U", "PLR8 0801017", "TS1267|N/L"},
    {"P", "PLR8 1001001", "L/N"},
    {"P", "PLR8 1001002", "L/N"},
    {"P", "PLR8 1001005", "L/N"},
    {"P", "PLR8 1001006", "L/N"},
    {"P", "PLR8 1001007", "L/N"},
    {"P", "PLR8 1001008", "L/N"},
    {"P", "PLR8 1001003", "N/L"},
    {"P", "PLR8 1001004", "N/L"},
    {"P", "PLR8 1001005\xB9", "N/L"},
    {"P", "PLR8 1001006\xB9", "N/L"},
    {"P", "PLR8 1001007\xB9", "N/L"},
    {"P", "PLR8 1001008\xB9", "N/L"},
    {"EL1", "VARD FT-49\xB9", "TS1072"},
    {"EL1", "VARD FT-49\xB2", "TS1239"},
    {"EL1", "VARD FT-49\xB3", "TS1240"},
};

// Starts from empty catalogues and returns them by value, so each caller gets its own copy and may
// change it without disturbing another test.
CParameterCatalogues Filled() {
  CParameterCatalogues c;
  VARD::FillParameterTables(c);
  return c;
}

TEST(ParameterCatalogues, FillGivesTheDriversTableEntryForEntry) {
  // Adjacent literals such as "\xB1" "200 mA =" in the table have to stay split: a hex escape
  // takes in every hex digit that follows, so "\xB1200" would be read as one oversized character.
  const std::set<Entry> expected(std::begin(kDriverTable), std::end(kDriverTable));
  // Identical lines collapse in the set, so a row typed twice lowers the count and stops the test
  // here, before the comparison. A new catalogue entry needs a new row in the table, this number
  // raised, and the count of its map raised in CountsPerMap.
  ASSERT_EQ(expected.size(), 187u);
  const std::set<Entry> actual = Entries(Filled());
  // The sets are compared in both directions. An entry whose key is right but whose value differs
  // shows up twice, once as missing with the expected fields and once as unexpected with the
  // actual ones.
  std::vector<Entry> missing, extra;
  for (const Entry& e : expected)
    if (!actual.count(e)) missing.push_back(e);
  for (const Entry& e : actual)
    if (!expected.count(e)) extra.push_back(e);
  // ADD_FAILURE does not end the test, so one run lists every difference with map, key and fields
  // instead of stopping at the first.
  for (const Entry& e : missing) ADD_FAILURE() << "missing " << std::get<0>(e) << " " << std::get<1>(e) << " " << std::get<2>(e);
  for (const Entry& e : extra) ADD_FAILURE() << "unexpected " << std::get<0>(e) << " " << std::get<1>(e) << " " << std::get<2>(e);
}

TEST(ParameterCatalogues, CountsPerMap) {
  const CParameterCatalogues c = Filled();
  // The sizes follow the order RPE, RISO, IPE, IB, IG, IA, IP, U, P, EL1. Comparing them as one
  // vector prints all ten when a single one is off.
  const std::vector<std::size_t> counts = {c.RPE.size(), c.RISO.size(), c.IPE.size(), c.IB.size(), c.IG.size(),
                                           c.IA.size(), c.IP.size(),   c.U.size(),   c.P.size(),  c.EL1.size()};
  // The ten numbers add up to 187, the size demanded of the expected table above, so the two have
  // to be changed together.
  EXPECT_EQ(counts, (std::vector<std::size_t>{66, 12, 21, 23, 14, 9, 9, 18, 12, 3}));
}

TEST(ParameterCatalogues, SecondFillRestoresOverwrittenValuesAndDropsAddedKeys) {
  CParameterCatalogues c = Filled();
  // An independent copy of the freshly filled state, taken before the edits, serves as the
  // reference for the second fill.
  const CParameterCatalogues first = c;
  // Three existing records are changed in three different maps, one of them by a MethodCode of 0,
  // which lies outside the range used by the catalogue. Each key must exist already, because
  // operator[] would otherwise insert a new record and test something else.
  c.RPE[u"PLR8 0101065"].Frequency = u"60";
  c.IPE[AnsiString("PLR8 0301011")].SupplyVoltage = u"110";
  c.IB[AnsiString("PLR8 0401014")].MethodCode = 0;
  // This key is not in the catalogue, whose U entries end at 0801017, so operator[] inserts it. It
  // stands for a leftover that a fill which merely overwrites known keys would not remove.
  c.U[AnsiString("PLR8 0801099")].Polarity = u"L/N";
  // Makes sure that the edits are visible to operator==. If they were not, the equality check
  // after the second fill would pass without proving anything.
  ASSERT_FALSE(c == first);
  VARD::FillParameterTables(c);
  EXPECT_TRUE(c == first);
  EXPECT_EQ(c.RPE.at(u"PLR8 0101065").Frequency, u"VAR");
  // The fill replaces the content of a map rather than merging into it, so the added key has to be
  // gone.
  EXPECT_EQ(c.U.count(AnsiString("PLR8 0801099")), 0u);
}

TEST(ParameterCatalogues, KeyLookups) {
  const CParameterCatalogues c = Filled();
  // The superscript one is part of the key: the two forms are separate functions.
  const UnicodeString riso0sup = UnicodeString(u"PLR8 0201000") + u"\u00B9";
  // Asserted rather than expected, because at() on the next line throws when the key is absent.
  ASSERT_EQ(c.RISO.count(riso0sup), 1u);
  EXPECT_EQ(c.RISO.at(riso0sup), (VARD::CRISOParameter{u"TS1154", u"500"}));
  // Function 0201000 is catalogued only with the superscript, so the bare number finds nothing. In
  // the P catalogue 1001005 exists in both forms, and they differ: L/N without the superscript,
  // N/L with it. Stripping the superscript from a key would thus lose the first and confuse the
  // second.
  EXPECT_EQ(c.RISO.count(u"PLR8 0201000"), 0u);
  EXPECT_EQ(c.RISO.at(u"PLR8 0201007"), (VARD::CRISOParameter{u"TS1154", u"VAR"}));
  EXPECT_EQ(c.P.at(AnsiString("PLR8 1001005")).Polarity, u"L/N");
  EXPECT_EQ(c.P.at(AnsiString("PLR8 1001005\xB9")).Polarity, u"N/L");
  // The braces list the fields in the order of the table rows. Functions 0101018 and 0101051 share
  // everything except the fourth field, "0" against "VAR", so a mix-up of the two key ranges shows
  // here.
  EXPECT_EQ(c.RPE.at(u"PLR8 0101018"),
            (VARD::CRPEParameter{u"TS1277", u"10 A ~", u"-", u"0", u"-", u"1 : 1"}));
  EXPECT_EQ(c.RPE.at(u"PLR8 0101051"),
            (VARD::CRPEParameter{u"TS1277", u"10 A ~", u"-", u"VAR", u"-", u"1 : 1"}));
  // The plus-minus sign must arrive as U+00B1 in the wide text. In the expected table the same
  // sign is the byte 0xB1.
  EXPECT_EQ(c.RPE.at(u"PLR8 0101008").TestCurrent, u"\u00B1" u"200 mA =");
  // IB records carry a number where the other measuring functions have a text key. Neighbouring
  // functions need not have neighbouring codes: 0401003 has 3 and 0401004 has 5.
  EXPECT_EQ(c.IB.at(AnsiString("PLR8 0401003")).MethodCode, 3);
  EXPECT_EQ(c.IB.at(AnsiString("PLR8 0401004")).MethodCode, 5);
  // A wide identifier finds an 8-bit key once converted through Windows-1252.
  const UnicodeString ipeSup = UnicodeString(u"PLR8 0301011") + u"\u00B9";
  // The map is keyed by 8-bit text, so the wide identifier has to be converted before the lookup.
  // U+00B9 turns into 0xB9 and selects the superscript form, whose reference voltage is variable,
  // while the plain form has a fixed 230.
  EXPECT_EQ(c.IPE.at(AnsiString(ipeSup)).RefVoltage, u"VAR");
  EXPECT_EQ(c.IPE.at(AnsiString("PLR8 0301011")).RefVoltage, u"230");
  EXPECT_EQ(c.EL1.at(AnsiString(UnicodeString(u"VARD FT-49\u00B3"))).TextId, u"TS1240");
  // The PRCD function has no catalogue.
  const std::string prcd = "PLR8 0901001";
  // Goes through every entry of the ten catalogues, so the identifier may not turn up under a
  // wrong map either. The map name is printed to show where it was found.
  for (const Entry& e : Entries(c)) EXPECT_NE(std::get<1>(e), prcd) << std::get<0>(e);
}

TEST(ParameterCatalogues, EveryIBMethodCodeIsOneToFive) {
  // The loop binds to a member of the temporary returned by Filled(), which keeps the whole object
  // alive until the loop ends. Changing IB into a function that returns a reference would lose
  // this, and the result would then need a named variable.
  for (const auto& [key, record] : Filled().IB) {
    EXPECT_GE(record.MethodCode, 1) << key;
    EXPECT_LE(record.MethodCode, 5) << key;
  }
}

TEST(ParameterCatalogues, PolarityText) {
  const CParameterCatalogues c = Filled();
  struct Case {
    // The identifier is always given as wide text, although several catalogues have 8-bit keys, so
    // the lookup has to do the conversion itself.
    const char16_t* id;
    bool found;
    const char16_t* polarity;
  };
  // The found rows touch each of the eight catalogues that have a polarity: RPE, IPE, IB, IG, IA,
  // IP, U and P. A record whose polarity is "-" still counts as found and delivers the dash. The
  // last three identifiers fail for different reasons: RISO and EL1 records have no polarity, and
  // 0901001 is in no catalogue.
  const Case cases[] = {
      {u"PLR8 0101024", true, u"L/N"},        {u"PLR8 0101028", true, u"N/L"},
      {u"PLR8 0101000", true, u"-"},          {u"PLR8 0301003", true, u"L/N"},
      {u"PLR8 0301003\u00B9", true, u"N/L"},  {u"PLR8 1001005", true, u"L/N"},
      {u"PLR8 1001005\u00B9", true, u"N/L"},  {u"PLR8 0601005", true, u"N/L"},
      {u"PLR8 0701006", true, u"N/L"},        {u"PLR8 0801002", true, u"N/L"},
      {u"PLR8 0501009", true, u"N/L"},        {u"PLR8 0401009", true, u"N/L"},
      {u"PLR8 0201007", false, u"kept"},      {u"PLR8 0901001", false, u"kept"},
      {u"VARD FT-49\u00B9", false, u"kept"},
  };
  for (const Case& k : cases) {
    // Set anew for each row, so that a failed lookup can be told from one that clears the text or
    // writes something into it. The caller's value must survive a failure unchanged.
    UnicodeString polarity = u"kept";
    EXPECT_EQ(VARD::GetPolarityText(c, k.id, polarity), k.found) << A(k.id);
    EXPECT_EQ(polarity, UnicodeString(k.polarity)) << A(k.id);
  }
  // Before the first fill nothing is found.
  UnicodeString polarity = u"kept";
  // Empty catalogues are a valid argument: the lookup returns false and leaves the text alone
  // instead of throwing.
  EXPECT_FALSE(VARD::GetPolarityText(CParameterCatalogues{}, u"PLR8 0101024", polarity));
  EXPECT_EQ(polarity, u"kept");
}

}  // namespace
