// The measuring-function catalogue and its write into the host database:
// function records and work steps, visual checks, the function map, the
// translations, repeated updates, host refusals, and the removal of obsolete
// functions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "TestHost.h"
#include "TextTableFixture.h"
#include "UiDriver.h"
#include "VARD_FunctionCatalogue.h"
#include "ZQRO_Database.h"

namespace {

namespace C = TH::HostClass;
using Rows = std::vector<std::vector<std::string>>;

// Runs the catalogue update against an in-memory SQLite database. The maps and lists are members,
// so a second Update in the same test starts from what the first one left, both in memory and in
// the tables. The order of the members matters: host comes before what is built on it, and the
// containers come before state, which is tied to them.
class FunctionCatalogue : public ::testing::Test {
 protected:
  FunctionCatalogue() {
    TH::DefineRecordClasses(hostDb);
    // Makes the text table answer with "T" and the key, such as T430000059, so a test can see
    // which key a caption was taken from.
    TextTable::UseKeyTexts(host.Installation(), "AddIns/VARDOLIN_R8");
  }
  // Runs in the destructor's body, hence before any member is destroyed: the database lets go of
  // its objects while zdb, linked and host still exist.
  ~FunctionCatalogue() override { hostDb.ReleaseObjects(); }

  // Runs one update as the add-in does; false when it stopped on an
  // exception, whose message is kept in `failure`.
  bool Update(bool definitionsRead = true) {
    // Stands for the reader of the definition file. It notes the path it was asked for and
    // supplies a single translation, or nothing together with a false result when the file counts
    // as unread.
    auto read = [&](const UnicodeString& path, VARD::CSTRMap& t) {
      readPaths.push_back(path);
      if (definitionsRead) t[AnsiString("TS1343")] = AnsiString("(N unt.)");
      return definitionsRead;
    };
    // Cleared on each run, so a message never comes from an earlier update. readPaths is not
    // cleared and grows with every update of a test.
    failure.clear();
    try {
      VARD::RunFunctionCatalogueUpdate(zdb, state, u"Data/" + UnicodeString(VARD::kFunctionDefinitionFile), read);
      return true;
    } catch (const System::Exception& e) {
      failure = e.Message.ToUtf8();
      return false;
    } catch (...) {
      // An exception of another type also counts as a stopped update, but it leaves failure empty,
      // so a comparison with an expected message still fails.
      return false;
    }
  }

  // Columns of a class's rows, in row order.
  Rows Select(std::int32_t classNo, const std::string& columns, const std::string& where = "") {
    // Ordering by rowid gives the rows as they were inserted, and the tests rely on this when they
    // compare rows by position.
    const std::string sql = "SELECT " + columns + " FROM " + hostDb.TableOf(classNo) +
                            (where.empty() ? "" : " WHERE " + where) + " ORDER BY rowid";
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hostDb.Handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    Rows out;
    // A statement that could not be prepared leaves st null. The expectation above reports it
    // without ending the function, so the loop is skipped, and sqlite3_finalize accepts null.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        // SQLite's text pointer holds only until the next step, so it is copied here. NULL becomes
        // "<null>", which keeps it apart from an empty string.
        row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }
  std::int64_t Count(std::int32_t classNo) { return hostDb.RowCount(classNo); }
  void Exec(const std::string& sql) { hostDb.Exec(sql); }
  // Everything the catalogue write touches.
  std::vector<Rows> Snapshot() {
    return {Select(C::FuncElecSafety, "*"), Select(C::WsElecSafety, "*"), Select(C::FuncVisualTest, "*"),
            Select(C::WsVisualTest, "*")};
  }
  // Turns an 8-bit literal into the UTF-8 that the database holds: the byte B9 at the end of some
  // identifiers becomes the two bytes of U+00B9.
  std::string Utf8(const char* cp1252) { return UnicodeString(cp1252).ToUtf8(); }
  // The row found is dereferenced unchecked, so id must be in the catalogue, including its
  // trailing B9 where it has one.
  std::string CaptionOf(const char* id) { return VARD::MakeDescriptor(*VARD::FindFunctionRow(id)).Caption.ToUtf8(); }

  TH::TestHost host;
  // Each test gets a new fixture and with it an empty database that vanishes at the end.
  TH::HostDatabase hostDb{host, ":memory:"};
  TestSupport::LinkedRecord linked{host};
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  ZQRO::AwCDatabase zdb;

  VARD::CStrEMMap functionMap;
  VARD::CSTRMap translations;
  VARD::CImpVisualCheckVec visualChecks;
  std::deque<AW::CFuncElecSafetyDscr> mainList, secondList;
  // Binds the containers above, so what an update does to the state can be read from them
  // directly. It has to be declared after them.
  VARD::SFunctionCatalogueState state{functionMap, translations, visualChecks, mainList, secondList};
  std::vector<UnicodeString> readPaths;
  std::string failure;
};

TEST_F(FunctionCatalogue, DescriptorOfARow) {
  const AW::CFuncElecSafetyDscr d = VARD::MakeDescriptor(*VARD::FindFunctionRow("PLR8 0301012"));
  EXPECT_EQ(d.Kind, 2);
  EXPECT_EQ(d.FunctionId, u"PLR8 0301012");
  EXPECT_EQ(d.Caption, u"Schutzleiterstrom AC-Anteil Direkt (N unt.) (L/N)");
  EXPECT_EQ(d.Unit, u"\u00B5" u"A");
  // The expected values below follow this order: 3006 is MeasureCode, 4 is CurrentKind and the
  // single 1 is LineOn.
  const std::vector<std::int32_t> numbers = {d.MeasureCode, d.FaultCond, d.CurrentKind, d.Phase, d.LineOn,
                                             d.Number6,     d.Number7,   d.Number8,     d.Number9};
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{3006, 0, 4, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(d.Items.Count() + d.Params.Count(), 0);
  // The trailing B9 belongs to the identifier and is widened to U+00B9 in the descriptor.
  // Identifiers with and without it name different functions.
  const AW::CFuncElecSafetyDscr p = VARD::MakeDescriptor(*VARD::FindFunctionRow("PLR8 1001005\xB9"));
  EXPECT_EQ(p.FunctionId, u"PLR8 1001005\u00B9");
  EXPECT_EQ(p.Unit, u"Hz");
  EXPECT_EQ(p.MeasureCode, -1);
  EXPECT_EQ(VARD::MakeDescriptor(*VARD::FindFunctionRow("PLR8 0101000")).Unit, u"\\W");
  // Captions from the text table: position 244 is key 430000059.
  EXPECT_EQ(VARD::MakeDescriptor(*VARD::FindFunctionRow("PLR8 0301003\xB9")).Caption, u"T430000059");
  const VARD::CImpVisualCheckVec checks = VARD::MakeVisualChecks();
  ASSERT_EQ(checks.size(), 20u);
  EXPECT_EQ(checks[0], (VARD::CImpVisualCheck{1, AnsiString("T310000021"), AnsiString("T310000001")}));
}

TEST_F(FunctionCatalogue, FirstUpdateWritesFunctionsWorkStepsAndVisualChecks) {
  // Drops the calls made while the fixture was set up, so the log holds only those of the update.
  host.callLog.clear();
  ASSERT_TRUE(Update());
  // In one transaction: every save lies between its start and its commit.
  const TH::CallLog& log = host.callLog;
  EXPECT_EQ(std::count(log.begin(), log.end(), "_CRoDatabase.StartTransaction"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "_CRoDatabase.Commit"), 1);
  const auto start = std::find(log.begin(), log.end(), "_CRoDatabase.StartTransaction");
  const auto commit = std::find(log.begin(), log.end(), "_CRoDatabase.Commit");
  // Has to stop the test when it fails: counting from start to commit below is valid only if start
  // comes first.
  ASSERT_TRUE(start < commit);
  // Finding the name at position 0 means that the line starts with it; the rest of a log line,
  // such as the class number, may differ.
  auto isSave = [](const std::string& call) { return call.rfind("_ARoObject.Save", 0) == 0; };
  const auto saves = std::count_if(log.begin(), log.end(), isSave);
  EXPECT_GT(saves, 0);
  EXPECT_EQ(std::count_if(start, commit, isSave), saves);  // none before the start or after the commit
  EXPECT_FALSE(hostDb.InTransaction());

  // Only the main list's 130 functions get records and work steps. The second list's 55 are held
  // in memory and serve to correct records that already exist.
  EXPECT_EQ(mainList.size(), 130u);
  EXPECT_EQ(secondList.size(), 55u);
  EXPECT_EQ(readPaths, (std::vector<UnicodeString>{u"Data/Def_Func_VARDOLIN_R8.xml"}));
  EXPECT_EQ(translations.at(AnsiString("TS1343")), AnsiString("(N unt.)"));

  // One function record per main-list function, with its work step.
  EXPECT_EQ(Count(C::FuncElecSafety), 130);
  EXPECT_EQ(Count(C::WsElecSafety), 130);
  // Follows one function through to its row. In the unit's literal \xB5 is split from "A", which
  // would otherwise be read as a further hex digit of the escape.
  EXPECT_EQ(Select(C::FuncElecSafety, "FUNC_NAME, DSCR, UNIT, MEASURE, CURRENT_KIND, PHASE, LINE_ON, FAULT_COND",
                   "FUNC_NAME = '" + Utf8("PLR8 0301003\xB9") + "'"),
            (Rows{{Utf8("PLR8 0301003\xB9"), CaptionOf("PLR8 0301003\xB9"), Utf8("\xB5" "A"), "3006", "2", "0", "1", "0"}}));
  // A function without a unit is stored with an empty string, not with NULL, and its missing
  // measure as -1.
  EXPECT_EQ(Select(C::FuncElecSafety, "UNIT, MEASURE", "FUNC_NAME = 'PLR8 1001008'"), (Rows{{"", "-1"}}));
  // Counts the work steps for which no function has both the same FUNC_ID and a caption equal to
  // the step's description. Zero means that every step is tied to its function and named after it.
  EXPECT_EQ(Select(C::WsElecSafety, "COUNT(*)",
                   "NOT EXISTS (SELECT 1 FROM FUNC_ELEC_SAFETY f WHERE f.FUNC_ID = WS_ELEC_SAFETY.FUNC_ID "
                   "AND f.DSCR = WS_ELEC_SAFETY.WS_DSCR)"),
            (Rows{{"0"}}));
  // The second list gets no records of its own.
  EXPECT_TRUE(Select(C::FuncElecSafety, "FUNC_ID", "FUNC_NAME = 'PLR8 0101032'").empty());

  // Twenty visual checks, each a function with its work step.
  ASSERT_EQ(visualChecks.size(), 20u);
  EXPECT_EQ(Count(C::FuncVisualTest), 20);
  EXPECT_EQ(Count(C::WsVisualTest), 20);
  const Rows checks = Select(C::FuncVisualTest, "FUNC_NAME, DSCR, QUESTION, ANSWER, FUNC_ID");
  const Rows steps = Select(C::WsVisualTest, "WS_DSCR, FUNC_ID");
  // Relies on the functions and the steps being written in the order of visualChecks, so index k
  // means the same check in all three. Column 4 is the function's FUNC_ID, which the step must
  // carry.
  for (std::size_t k = 0; k < 20; ++k) {
    EXPECT_EQ(visualChecks[k].Flag, 1);
    // All twenty functions share this name, so only the description tells one visual check from
    // another.
    EXPECT_EQ(checks[k][0], "iR8 SICHT");
    EXPECT_EQ(checks[k][1], UnicodeString(visualChecks[k].Description).ToUtf8());
    EXPECT_EQ(checks[k][2], UnicodeString(visualChecks[k].Question).ToUtf8());
    EXPECT_EQ(checks[k][3], "1");
    EXPECT_EQ(steps[k], (std::vector<std::string>{checks[k][1], checks[k][4]}));
  }

  // The main list's kinds enter the function map, keyed by the 8-bit identifier.
  EXPECT_EQ(functionMap.size(), 130u);
  EXPECT_EQ(functionMap.at(AnsiString("PLR8 0201000\xB9")), VARD::emRISO);
  EXPECT_EQ(functionMap.at(AnsiString("PLR8 0901001")), VARD::emPRCD);
  EXPECT_EQ(functionMap.at(AnsiString("PLR8 1001008\xB9")), VARD::emP);
  // The main list holds this function only with the trailing B9, so the identifier without it must
  // not turn up as a key.
  EXPECT_EQ(functionMap.count(AnsiString("PLR8 0201000")), 0u);
}

TEST_F(FunctionCatalogue, SecondUpdateCreatesAndChangesNothing) {
  ASSERT_TRUE(Update());
  const std::vector<Rows> before = Snapshot();
  // Copies, because the second update works on the same containers and a comparison with
  // themselves would show nothing.
  const VARD::CStrEMMap mapBefore = functionMap;
  const VARD::CImpVisualCheckVec checksBefore = visualChecks;
  ASSERT_TRUE(Update());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(functionMap, mapBefore);
  EXPECT_EQ(visualChecks, checksBefore);
  // The lists are filled anew by each update rather than added to; otherwise the second run would
  // leave 260 and 110.
  EXPECT_EQ(mainList.size(), 130u);
  EXPECT_EQ(secondList.size(), 55u);
  // The counter runs over both updates. Its 300 calls are just those the first one needs, so the
  // second asked the host for no record.
  EXPECT_EQ(hostDb.Calls("CreateRecord"), 130 + 130 + 20 + 20);
}

TEST_F(FunctionCatalogue, EntriesMadeByOthersSurviveTheUpdate) {
  // The first two identifiers are not in the main list and must keep their kinds. The third is, so
  // its emNone has to be overwritten with emRPE. That gives 130 + 2 = 132 entries.
  functionMap[AnsiString("VARD FT-38")] = VARD::emShortCircuitCheck;
  functionMap[AnsiString("PLR8 0101032")] = VARD::emRPE;
  functionMap[AnsiString("PLR8 0101000")] = VARD::emNone;
  ASSERT_TRUE(Update());
  EXPECT_EQ(functionMap.size(), 132u);
  EXPECT_EQ(functionMap.at(AnsiString("VARD FT-38")), VARD::emShortCircuitCheck);
  EXPECT_EQ(functionMap.at(AnsiString("PLR8 0101032")), VARD::emRPE);
  EXPECT_EQ(functionMap.at(AnsiString("PLR8 0101000")), VARD::emRPE);
}

TEST_F(FunctionCatalogue, ExistingFunctionKeepsCaptionUnitAndMeasure) {
  // Each column gets a value that differs from the catalogue's, so the result shows which ones the
  // update leaves alone. Caption, unit, measure and current kind stay; LINE_ON, FAULT_COND and
  // PHASE go from 1, 5 and 3 to 0.
  Exec("INSERT INTO FUNC_ELEC_SAFETY (FUNC_NAME, DSCR, UNIT, MEASURE, CURRENT_KIND, LINE_ON, FAULT_COND, PHASE) "
       "VALUES ('PLR8 0101000', 'eigener Text', 'Ohm', 99, 7, 1, 5, 3)");
  ASSERT_TRUE(Update());
  EXPECT_EQ(Select(C::FuncElecSafety, "DSCR, UNIT, MEASURE, CURRENT_KIND, LINE_ON, FAULT_COND, PHASE, FUNC_ID",
                   "FUNC_NAME = 'PLR8 0101000'"),
            (Rows{{"eigener Text", "Ohm", "99", "7", "0", "0", "0", "1"}}));
  // Its missing work step is made, described by the catalogue's caption.
  EXPECT_EQ(Select(C::WsElecSafety, "WS_DSCR", "FUNC_ID = 1"), (Rows{{CaptionOf("PLR8 0101000")}}));
  // Still 130: the existing record is taken as the function's own and no second one is made beside
  // it.
  EXPECT_EQ(Count(C::FuncElecSafety), 130);
}

TEST_F(FunctionCatalogue, SecondListCorrectsLineOnOfExistingRecordsOnly) {
  // Two second-list functions whose LINE_ON is wrong in opposite directions, 0 for 1 and 1 for 0.
  // Only that column may change: the caption "alt" and PHASE, whether 4 or NULL, stay.
  Exec("INSERT INTO FUNC_ELEC_SAFETY (FUNC_NAME, DSCR, LINE_ON, PHASE) VALUES ('PLR8 0101035', 'alt', 0, 4)");
  Exec("INSERT INTO FUNC_ELEC_SAFETY (FUNC_NAME, DSCR, LINE_ON) VALUES ('PLR8 0101032', 'alt', 1)");
  ASSERT_TRUE(Update());
  EXPECT_EQ(Select(C::FuncElecSafety, "FUNC_NAME, DSCR, LINE_ON, PHASE", "FUNC_NAME IN ('PLR8 0101035', 'PLR8 0101032')"),
            (Rows{{"PLR8 0101035", "alt", "1", "4"}, {"PLR8 0101032", "alt", "0", "<null>"}}));
  // The two rows inserted here come on top of the main list's 130, and neither of them is given a
  // work step.
  EXPECT_EQ(Count(C::FuncElecSafety), 132);
  EXPECT_EQ(Count(C::WsElecSafety), 130);
}

TEST_F(FunctionCatalogue, UnreadDefinitionFileLeavesTranslationsEmptyAndNothingElseDiffers) {
  ASSERT_TRUE(Update(true));
  const std::vector<Rows> withFile = Snapshot();
  const VARD::CStrEMMap mapWithFile = functionMap;
  // The first update filled the translations, so finding them empty afterwards shows that an
  // unread file clears them instead of leaving old texts behind.
  ASSERT_TRUE(Update(false));
  EXPECT_TRUE(translations.empty());
  EXPECT_EQ(Snapshot(), withFile);
  EXPECT_EQ(functionMap, mapWithFile);
  EXPECT_EQ(mainList.size() + secondList.size(), 185u);
}

// Whatever the host refuses, a save (with its reason) or a record, ends the
// update with the host's tables as they were: no catalogue is half written.
TEST_F(FunctionCatalogue, AnyRefusalEndsTheUpdateAndLeavesTheTablesAsTheyWere) {
  using Op = TH::HostDatabase::Op;
  // A second-list function the update corrects: its save comes after the
  // 130 saves of the main list's new function records.
  Exec("INSERT INTO FUNC_ELEC_SAFETY (FUNC_NAME, LINE_ON) VALUES ('PLR8 0101035', 0)");
  // Each case refuses the n-th call of one kind for one class. With null set, a refused Create
  // ends in the message that the host makes no record; without it, in the CreateRecord error. The
  // numbers reach into each stage of the update: 130 is the last work step of the main list, 20
  // the last visual one, and save 131 is the second list's correction after 130 new functions.
  const struct {
    Op op;
    std::int32_t classNo;
    int n;
    bool null;
    std::string reason;
  } cases[] = {
      {Op::Save, C::FuncElecSafety, 7, false, "Speichern abgelehnt: FUNC_ELEC_SAFETY"},
      {Op::Create, C::FuncElecSafety, 2, false, "CreateRecord 68 failed"},
      {Op::Create, C::WsElecSafety, 3, true, "Der Host legt keinen Datensatz an: Arbeitsschritt einer Messfunktion"},
      {Op::Save, C::WsElecSafety, 130, false, "Speichern abgelehnt: WS_ELEC_SAFETY"},
      {Op::Create, C::FuncVisualTest, 1, true, "Der Host legt keinen Datensatz an: Sichtprüfung"},
      {Op::Save, C::FuncVisualTest, 2, false, "Speichern abgelehnt: FUNC_VISUAL_TEST"},
      {Op::Save, C::WsVisualTest, 20, false, "Speichern abgelehnt: WS_VISUAL_TEST"},
      {Op::Save, C::FuncElecSafety, 131, false, "Speichern abgelehnt: FUNC_ELEC_SAFETY"},
  };
  // Taken after the row above was inserted, so the comparison also shows that its LINE_ON goes
  // back to 0 when the update stops after correcting other tables.
  const std::vector<Rows> before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason + " at " + std::to_string(c.n));
    // A refusal strikes once: the update after the loop succeeds without any reset.
    hostDb.FailNth(c.op, c.classNo, c.n, c.null);
    EXPECT_FALSE(Update());
    EXPECT_EQ(failure, c.reason);
    EXPECT_EQ(Snapshot(), before);
    // The stopped update must have closed its transaction, or the next case would start inside it.
    EXPECT_FALSE(hostDb.InTransaction());
  }
  // Once the host takes it, the update writes all of it.
  ASSERT_TRUE(Update());
  EXPECT_EQ(Count(C::FuncElecSafety), 131);
  EXPECT_EQ(Count(C::WsElecSafety), 130);
  EXPECT_EQ(Count(C::FuncVisualTest), 20);
  EXPECT_EQ(Count(C::WsVisualTest), 20);
  EXPECT_EQ(Select(C::FuncElecSafety, "LINE_ON", "FUNC_NAME = 'PLR8 0101035'"), (Rows{{"1"}}));
}

TEST_F(FunctionCatalogue, VisualCheckWorkStepsPointToTheirFunction) {
  ASSERT_TRUE(Update());
  // The descriptions as SQL literals.
  auto literal = [](const AnsiString& text) {
    std::string out;
    for (char c : UnicodeString(text).ToUtf8()) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
  };
  const std::string first = literal(visualChecks[0].Description);
  const std::string second = literal(visualChecks[1].Description);
  // The first check lost its work step, the second its function.
  Exec("DELETE FROM WS_VISUAL_TEST WHERE WS_DSCR = '" + first + "'");
  Exec("DELETE FROM FUNC_VISUAL_TEST WHERE DSCR = '" + second + "'");
  // Keeps the identity of the step whose function was just deleted, so the test can tell that the
  // update leaves this row as it is instead of making a new one.
  const Rows secondStep = Select(C::WsVisualTest, "WS_ID, FUNC_ID", "WS_DSCR = '" + second + "'");
  ASSERT_TRUE(Update());
  // The step that was deleted comes back and carries the FUNC_ID of the function that had stayed.
  EXPECT_EQ(Select(C::WsVisualTest, "FUNC_ID", "WS_DSCR = '" + first + "'"),
            Select(C::FuncVisualTest, "FUNC_ID", "DSCR = '" + first + "'"));
  EXPECT_EQ(Select(C::WsVisualTest, "WS_ID, FUNC_ID", "WS_DSCR = '" + second + "'"), secondStep);
  // The second check's function was made again, and none of the others was doubled.
  EXPECT_EQ(Count(C::FuncVisualTest), 20);
}

TEST_F(FunctionCatalogue, ARefusalInAVisualCheckEndsTheUpdateAndWritesNothing) {
  Exec("INSERT INTO FUNC_ELEC_SAFETY (FUNC_NAME, LINE_ON) VALUES ('PLR8 0101035', 0)");
  const std::vector<Rows> before = Snapshot();
  // The third visual check comes after all of the main list's functions and work steps, so there
  // is a lot to undo when it is refused.
  hostDb.FailNth(TH::HostDatabase::Op::Create, C::FuncVisualTest, 3);
  EXPECT_FALSE(Update());
  // Neither the functions written before the refusal nor the first two
  // visual checks stay: the catalogue is not half written.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(hostDb.InTransaction());
  // The checks in memory are complete although the tables were put back: the list is filled before
  // its records are written, and the rollback covers only the database.
  EXPECT_EQ(visualChecks.size(), 20u);
  // The second list was not reached.
  EXPECT_TRUE(secondList.empty());
  // The next update writes all of it.
  ASSERT_TRUE(Update());
  // The 130 functions of the main list and the second-list row inserted at the start.
  EXPECT_EQ(Count(C::FuncElecSafety), 131);
  EXPECT_EQ(Count(C::WsElecSafety), 130);
  EXPECT_EQ(Count(C::FuncVisualTest), 20);
  EXPECT_EQ(Count(C::WsVisualTest), 20);
  EXPECT_EQ(Select(C::FuncElecSafety, "LINE_ON", "FUNC_NAME = 'PLR8 0101035'"), (Rows{{"1"}}));
}

// Works on single rows inserted by hand instead of on a catalogue update, so each test decides
// which functions exist and which of them have a work step.
class ObsoleteFunctions : public FunctionCatalogue {
 protected:
  void AddFunction(const std::string& id, bool withStep) {
    Exec("INSERT INTO FUNC_ELEC_SAFETY (FUNC_NAME) VALUES ('" + id + "')");
    // The step fetches its FUNC_ID by the function's name, so the function must be inserted first.
    // The name goes into the SQL as it is and may not contain a quote.
    if (withStep)
      Exec("INSERT INTO WS_ELEC_SAFETY (FUNC_ID, WS_DSCR) SELECT FUNC_ID, 'Schritt' FROM FUNC_ELEC_SAFETY "
           "WHERE FUNC_NAME = '" + id + "'");
  }
  Rows Names() { return Select(C::FuncElecSafety, "FUNC_NAME"); }
  Rows StepOwners() {
    // Names the function each step belongs to. A step whose function is gone would show as
    // "<null>", so leftovers become visible.
    return Select(C::WsElecSafety, "(SELECT FUNC_NAME FROM FUNC_ELEC_SAFETY f WHERE f.FUNC_ID = WS_ELEC_SAFETY.FUNC_ID)");
  }
};

TEST_F(ObsoleteFunctions, RemovesObsoleteFunctionsWorkStepFirst) {
  AddFunction("PLR8 0101002", true);
  AddFunction("PLR8 0201000", false);
  AddFunction(Utf8("PLR8 0201000\xB9"), true);
  AddFunction("PLR8 0101003", true);
  AddFunction("PLR8 0201006", true);
  host.callLog.clear();
  // Three of the five go: 0101002, 0201000 and 0201006. The identifier 0201000 with the trailing
  // B9 is a function of its own and stays, so identifiers have to be compared whole.
  VARD::RemoveObsoleteFunctions(zdb);
  EXPECT_EQ(Names(), (Rows{{Utf8("PLR8 0201000\xB9")}, {"PLR8 0101003"}}));
  EXPECT_EQ(StepOwners(), (Rows{{Utf8("PLR8 0201000\xB9")}, {"PLR8 0101003"}}));
  std::vector<std::string> deletes;
  for (const std::string& line : host.callLog)
    if (line.rfind("_ARoObject.Delete", 0) == 0) deletes.push_back(line);
  // Class 69 is the work step and 68 the function. The step goes first, so no step is left without
  // its function; the lone 68 in the middle is 0201000, which has no step.
  EXPECT_EQ(deletes, (std::vector<std::string>{"_ARoObject.Delete 69", "_ARoObject.Delete 68", "_ARoObject.Delete 68",
                                               "_ARoObject.Delete 69", "_ARoObject.Delete 68"}));
}

TEST_F(ObsoleteFunctions, AFunctionWhoseWorkStepStaysIsKept) {
  AddFunction("PLR8 0101002", true);
  AddFunction("PLR8 0101006", true);
  AddFunction("PLR8 0101010", false);
  // The step of 0101002 cannot be deleted, so its function must stay too. Neither this refusal nor
  // the next one ends the run: 0101010, the last of the three, is still removed.
  hostDb.FailNth(TH::HostDatabase::Op::Delete, C::WsElecSafety, 1);
  hostDb.FailNth(TH::HostDatabase::Op::Load, C::FuncElecSafety, 2);  // raises: that identifier is skipped
  VARD::RemoveObsoleteFunctions(zdb);
  EXPECT_EQ(Names(), (Rows{{"PLR8 0101002"}, {"PLR8 0101006"}}));
  EXPECT_EQ(StepOwners(), (Rows{{"PLR8 0101002"}, {"PLR8 0101006"}}));
  // Nothing to remove changes nothing.
  Exec("DELETE FROM FUNC_ELEC_SAFETY");
  Exec("DELETE FROM WS_ELEC_SAFETY");
  AddFunction("PLR8 0101003", true);
  VARD::RemoveObsoleteFunctions(zdb);
  EXPECT_EQ(Names(), (Rows{{"PLR8 0101003"}}));
  EXPECT_EQ(StepOwners(), (Rows{{"PLR8 0101003"}}));
}

}  // namespace
