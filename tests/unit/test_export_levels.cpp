// The location step of the export run: keys by customer and property in every
// format, the property tag, placeholder buildings, numbering and reuse across
// rows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "VARD_ExportLevels.h"

namespace {

using namespace VARD;

struct Loc {
  const char16_t* building;
  const char16_t* floor;
  const char16_t* room;
  std::vector<std::pair<int, const char16_t*>> userDefs;
};

// One row: a customer by a name of the test ("" for none) and a location.
struct Row {
  const char16_t* customer;
  Loc loc;
};

// The records of a run over the rows, each as "id txt pathKey <parent id>",
// and the last parent of every row.
struct Result {
  std::vector<std::string> records;
  std::vector<std::string> parents;
};

std::string IdOf(const CStr_DBBase* r) { return r ? std::string(r->id.view()) : "-"; }

Result RunRows(int format, const std::vector<Row>& rows) {
  CDatabaseObject db;
  CExportRecords run(db, format);
  Result out;
  // Customers come from their own step; here one per name, the host keys
  // counting from 1.
  std::map<std::u16string, CStr_DBBase*> customers;
  for (const Row& row : rows) {
    run.currentParent = nullptr;
    std::int64_t key = 0;
    if (*row.customer) {
      CStr_DBBase*& c = customers[row.customer];
      if (!c) {
        auto* n = new CStr_CUSTOMER(nullptr);
        n->txt = AnsiString(UnicodeString(row.customer));
        n->id = "C-" + n->txt;
        n->hostKey = static_cast<std::int64_t>(customers.size());
        run.Append(n);
        c = n;
      }
      run.currentParent = c;
      key = c->hostKey;
    }
    CLocationNames names;
    names.building = row.loc.building;
    names.floor = row.loc.floor;
    names.room = row.loc.room;
    for (const auto& [i, text] : row.loc.userDefs) names.userDefs[static_cast<std::size_t>(i)] = text;
    run.AddLocation(names, key);
    out.parents.push_back(IdOf(run.currentParent));
  }
  for (const CStr_DBBase* r : db.records)
    if (r->GetTypeCode() != rtCustomer)
      out.records.push_back(std::to_string(r->GetTypeCode()) + " " + IdOf(r) + " " +
                            std::string(r->txt.view()) + " " + std::string(r->pathKey.view()) + " <" +
                            IdOf(r->GetParent()));
  return out;
}

using V = std::vector<std::string>;

TEST(ExportLevels, EdgeTable) {
  const struct Case {
    const char* name;
    int format;
    std::vector<Row> rows;
    V records;
    V parents;
  } cases[] = {
      {"full chain, reused by a second device of the customer",
       0,
       {{u"ACME", {u"H1", u"EG", u"R1", {}}}, {u"ACME", {u"H1", u"EG", u"R1", {}}}},
       {"2 B-01 H1 1//NULL//H1 <C-ACME", "4 F-01 EG 1//NULL//H1//EG <B-01",
        "5 R-01 R1 1//NULL//H1//EG//R1 <F-01"},
       {"R-01", "R-01"}},
      {"new layout: a floor record, keyed as in the old layout",
       2,
       {{u"ACME", {u"H1", u"EG", u"R1", {}}}},
       {"2 B-01 H1 1//NULL//H1 <C-ACME", "17 F-01 EG 1//NULL//H1//EG <B-01",
        "5 R-01 R1 1//NULL//H1//EG//R1 <F-01"},
       {"R-01"}},
      {"the property comes from the first text holding the tag",
       1,
       {{u"ACME", {u"", u"", u"", {{1, u"Bemerkung"}, {4, u"Lage [PROPERTY]Werk Süd"}}}}},
       {"3 P-01 Werk S\xfc" "d 1//NULL <C-ACME"},
       {"P-01"}},
      {"a tag at the end of text 2 stops the search: no property",
       1,
       {{u"ACME", {u"", u"", u"R1", {{2, u"x[PROPERTY]"}, {5, u"[PROPERTY]Werk"}}}}},
       {"2 B-01 - 1//NULL//NULL <C-ACME", "5 R-01 R1 1//NULL//NULL//NULL//R1 <B-01"},
       {"R-01"}},
      {"a floor without building hangs under the placeholder building",
       0,
       {{u"ACME", {u"", u"OG", u"", {}}}},
       {"2 B-01 - 1//NULL//NULL <C-ACME", "4 F-01 OG 1//NULL//NULL//OG <B-01"},
       {"F-01"}},
      {"old layout: a room alone hangs under the customer",
       0,
       {{u"ACME", {u"", u"", u"R1", {}}}},
       {"5 R-01 R1 1//NULL//NULL//NULL//R1 <C-ACME"},
       {"R-01"}},
      {"old layout: a row without customer keys from no customer",
       0,
       {{u"", {u"H1", u"", u"", {}}}},
       {"2 B-01 H1 //NULL//H1 <-"},
       {"B-01"}},
      {"old layout: two customers, one building name, two buildings",
       0,
       {{u"A", {u"H1", u"", u"", {}}}, {u"B", {u"H1", u"", u"", {}}}},
       {"2 B-01 H1 1//NULL//H1 <C-A", "2 B-02 H1 2//NULL//H1 <C-B"},
       {"B-01", "B-02"}},
      // Shared by name, the second customer's devices sat in the first
      // customer's building of the tree and came back under its property.
      {"new layout: two customers, one building name, two buildings",
       1,
       {{u"A", {u"H1", u"", u"", {}}}, {u"B", {u"H1", u"", u"", {}}}},
       {"2 B-01 H1 1//NULL//H1 <C-A", "2 B-02 H1 2//NULL//H1 <C-B"},
       {"B-01", "B-02"}},
      // Matching the property by name alone would put the second customer's
      // building inside the first customer's element of the nested layout.
      {"old layout: one property name for two customers stays two properties",
       0,
       {{u"A", {u"H1", u"", u"", {{0, u"[PROPERTY]Werk"}}}},
        {u"B", {u"H2", u"", u"", {{0, u"[PROPERTY]Werk"}}}}},
       {"3 P-01 Werk 1//NULL <C-A", "2 B-01 H1 1//Werk//H1 <P-01", "3 P-02 Werk 2//NULL <C-B",
        "2 B-02 H2 2//Werk//H2 <P-02"},
       {"B-01", "B-02"}},
      {"new layout: one property name for two customers stays two properties",
       2,
       {{u"A", {u"H1", u"", u"", {{0, u"[PROPERTY]Werk"}}}},
        {u"B", {u"H2", u"", u"", {{0, u"[PROPERTY]Werk"}}}}},
       {"3 P-01 Werk 1//NULL <C-A", "2 B-01 H1 1//Werk//H1 <P-01", "3 P-02 Werk 2//NULL <C-B",
        "2 B-02 H2 2//Werk//H2 <P-02"},
       {"B-01", "B-02"}},
      // A building is keyed with its property: keyed without it, the second
      // property's building would be the first one's, and so would every
      // level below it.
      {"one building name under two properties of a customer: two buildings",
       0,
       {{u"A", {u"H1", u"EG", u"", {{0, u"[PROPERTY]Werk"}}}},
        {u"A", {u"H1", u"EG", u"", {{0, u"[PROPERTY]Lager"}}}}},
       {"3 P-01 Werk 1//NULL <C-A", "2 B-01 H1 1//Werk//H1 <P-01", "4 F-01 EG 1//Werk//H1//EG <B-01",
        "3 P-02 Lager 1//NULL <C-A", "2 B-02 H1 1//Lager//H1 <P-02", "4 F-02 EG 1//Lager//H1//EG <B-02"},
       {"F-01", "F-02"}},
  };
  for (const Case& c : cases) {
    const Result r = RunRows(c.format, c.rows);
    EXPECT_EQ(r.records, c.records) << c.name;
    EXPECT_EQ(r.parents, c.parents) << c.name;
  }
}

TEST(ExportLevels, TheTenthBuildingAndPlaceholdersShareTheNumbering) {
  std::vector<Row> rows;
  static const char16_t* names[] = {u"H1", u"H2", u"H3", u"H4", u"H5", u"H6", u"H7", u"H8", u"H9"};
  for (const char16_t* n : names) rows.push_back({u"A", {n, u"", u"", {}}});
  rows.push_back({u"A", {u"", u"", u"R", {}}});  // placeholder "-" is the tenth
  const Result r = RunRows(1, rows);
  EXPECT_EQ(r.parents[8], "B-09");
  EXPECT_EQ(r.records[9], "2 B-010 - 1//NULL//NULL <C-A");
}

TEST(ExportLevels, PropertyNameTakesTheRestAfterTheFirstTag) {
  CLocationNames loc;
  loc.userDefs[3] = u"a[PROPERTY]b[PROPERTY]c";
  EXPECT_EQ(CExportRecords::PropertyName(loc), u"b[PROPERTY]c");
  loc.userDefs[3] = u"[property]x";  // the tag is case-sensitive
  EXPECT_EQ(CExportRecords::PropertyName(loc), u"");
}

}  // namespace
