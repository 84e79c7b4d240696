// Staging table: the record editor's fill and match of 1,000 and 10,000
// imported tests (one row each, every device found in the host), next to
// plain prepared inserts of the same rows in one transaction, measured in
// this run. Reports the ratio to that baseline, how the cost grows from
// 1,000 to 10,000 rows (10 is linear) and how often the grid's query ran.
// The times mean most in a build without sanitizers, for example
//   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/release --target bench_staging
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BTL_Paths.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "U_VARD_EditRecord.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_ImportRecords.h"
#include "VARD_RecordTable.h"
#include "VARD_i18n.h"
#include "_AW_LinkSupport.h"

// Prepares a test host with one customer and 10,000 devices and a sandboxed add-in folder, then
// runs each size through the plain inserts and through the editor. The same in-memory records feed
// both, so the times compare equal input. The host, the add-in link, the copied data files and the
// folder settings are all set up before the first editor is created. After each size the writer
// goes first, then the host's objects are released, so that the second size does not start with
// those of the first.
extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The build's add-in data folder, beside the bench folder.
fs::path DataFolder() {
  // readlink writes no terminating zero, so the path is built from the returned length. A program
  // at build/bench/x gives build/Data: one parent_path drops the file name, the next the bench
  // folder. If the link cannot be read, the result is the relative path Data.
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return fs::path(std::string(exe, n > 0 ? static_cast<std::size_t>(n) : 0)).parent_path().parent_path() / "Data";
}

// The entries refer by plain pointer to objects held in owned, so a Records has to outlive
// everything that works on its entries. Returning it by value is fine, because the objects
// themselves stay where they are on the heap.
struct Records {
  std::vector<std::unique_ptr<VARD::CStr_DBBase>> owned;
  VARD::CImportDevVec entries;
};

// All entries share one customer. Its text Kunde and the device numbers D0, D1 and so on repeat
// what main inserts into the host, which is what lets every device be found; change them only
// together.
Records MakeEntries(int rows) {
  Records r;
  auto* customer = new VARD::CStr_CUSTOMER(nullptr);
  customer->id = "1";
  customer->txt = "Kunde";
  r.owned.emplace_back(customer);
  for (int i = 0; i < rows; ++i) {
    auto* device = new VARD::CStr_TESTEDDEVICE(nullptr);
    device->id = AnsiString(("D" + std::to_string(i)).c_str());
    device->txt = "Bohrmaschine";
    device->type = "BM 500";
    device->manufacturer = "Hersteller";
    auto* test = new VARD::CMeasurementObject(nullptr);
    // One minute per row, as a fraction of a day: row 720 lies half a day after row 0, and 10,000
    // rows span just under 7 days.
    test->time = 44260.5 + i / 1440.0;
    test->tester = "Meier";
    test->passed = i % 3 == 0;
    device->measurements.push_back(test);
    r.owned.emplace_back(device);
    r.owned.emplace_back(test);
    VARD::CImportDev e;
    e.Customer = customer;
    e.TestedDevice = device;
    r.entries.push_back(e);
  }
  return r;
}

// Plain prepared inserts of the same rows in one transaction.
double Baseline(const Records& r, const fs::path& templ, const fs::path& work) {
  // Each size starts from a fresh copy of the template, so rows of the run before are not in the
  // table. The copying is done before the clock starts; opening, committing and closing are timed.
  fs::copy_file(templ, work, fs::copy_options::overwrite_existing);
  const auto t0 = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_open(work.string().c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO RecordTable (POS, ISIMPORTED, CUST_TESTDEV, DEV_NO_TESTDEV, DEV_TYPE_TESTDEV, "
                     "DEV_KIND_TESTDEV, MAN_TESTDEV, SERIAL_NO_TESTDEV, COST_TESTDEV, LOC_TESTDEV, TESTPERSON, "
                     "RESULT, TESTDATE, HazardClass, HazardClassStr) VALUES (?,0,?,?,?,?,?,'___','','',?,?,?,0,'')",
                     -1, &st, nullptr);
  int pos = 0;
  for (const VARD::CImportDev& e : r.entries) {
    // Reads the first measurement without a check, so every device needs at least one, as
    // MakeEntries gives it.
    const VARD::CMeasurementObject& m = *e.TestedDevice->measurements[0];
    // The order must follow the placeholders after POS: customer, number, type, kind,
    // manufacturer, tester, result, date. The conversions to text are part of the timed work.
    const std::string texts[] = {e.Customer->txt.c_str(), e.TestedDevice->id.c_str(), e.TestedDevice->type.c_str(),
                                 e.TestedDevice->txt.c_str(), e.TestedDevice->manufacturer.c_str(),
                                 m.tester.c_str(), VARD::ResultText(m.passed).ToUtf8(),
                                 VARD::TestDateText(m.time).ToUtf8()};
    sqlite3_bind_int(st, 1, pos++);
    // SQLite counts parameters from 1, and 1 is POS, so texts[0] goes to 2 and texts[7] to 9.
    // SQLITE_TRANSIENT makes SQLite copy each text, as the bindings outlast the reset while texts
    // ends with each pass.
    for (int i = 0; i < 8; ++i) sqlite3_bind_text(st, i + 2, texts[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return Seconds(t0, Clock::now());
}

struct Run {
  double seconds = 0;
  int gridQueries = 0;
  int matched = 0;
};

// Only Prepare is timed; creating the dialog and counting the matches are left out.
Run Editor(const Records& r, VARD::CDBImport& writer) {
  TDLG_EditRecord editor(nullptr);
  const auto t0 = Clock::now();
  editor.Prepare(r.entries, writer);
  Run run;
  run.seconds = Seconds(t0, Clock::now());
  run.gridQueries = editor.GridQueries();
  // Counts the rows whose device number on the host side equals the imported one. A NULL on either
  // side does not compare as equal, so such a row is not counted.
  const VARD::CRecordRows rows =
      editor.Database().Query({u"SELECT COUNT (*) FROM RecordTable WHERE DEV_NO_APP = DEV_NO_TESTDEV"});
  run.matched = rows.Rows[0][0].ToIntDef(0);
  return run;
}

}  // namespace

int main() {
  TH::Sandbox box;
  TH::TestHost host;
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  host.CallPlova();
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  TH::HostDatabase hostDb(host, ":memory:");
  TH::DefineRecordClasses(hostDb);
  VARD::TheAddIn().SetLink(1);
  host.addInFileName = u"VARDOLIN_R8.so";
  host.addInPath = std::u16string(UnicodeString::FromUtf8(box.Path("AddIn/")).view());
  const fs::path data = DataFolder();
  // copy_file does not create folders, so the target has to exist first.
  fs::create_directories(box.Path("AddIn/Data"));
  fs::copy_file(data / "VARD.db", box.Path("AddIn/Data/VARD.db"));
  fs::copy_file(data / "AddIn_VARDOLIN_R8_ger.ids", box.Path("AddIn/Data/AddIn_VARDOLIN_R8_ger.ids"));
  VARD::SetIDSFolder(UnicodeString::FromUtf8(box.Path("AddIn/")), false);
  BTL::ResetFolderCaches();

  // The smaller size has to stay first: the growth is element 1 divided by element 0, the device
  // loop takes sizes[1] as the largest, and the printed texts name both numbers.
  const int sizes[] = {1000, 10000};
  hostDb.Exec("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM) VALUES ('1', 'Kunde')");
  hostDb.Exec("BEGIN");
  // All 10,000 devices exist for both sizes, so the run of 1,000 searches a table just as large
  // and the growth reflects the imported rows alone. The customer number 1 written here assumes
  // that the customer inserted above received that id.
  for (int i = 0; i < sizes[1]; ++i)
    hostDb.Exec("INSERT INTO DEVICE (DEV_NO, CUST_ID, SERIAL_NO) VALUES ('D" + std::to_string(i) + "', 1, 'S')");
  hostDb.Exec("COMMIT");
  // The host keeps its lookup keys indexed; the test host's tables have none.
  hostDb.Exec("CREATE INDEX DEVICE_NO ON DEVICE (DEV_NO, CUST_ID)");
  hostDb.Exec("CREATE INDEX CUSTOMER_ACRONYM ON CUSTOMER (F_ACRONYM)");

  const fs::path work = box.Path("baseline.db");
  double editorTimes[2] = {}, baseTimes[2] = {};
  std::printf("%8s %12s %12s %8s %12s %8s\n", "rows", "editor [s]", "inserts [s]", "ratio", "grid queries",
              "matched");
  for (int k = 0; k < 2; ++k) {
    // Lives until the end of the pass, beyond both runs and the writer, which keeps the pointers
    // in its entries valid.
    const Records records = MakeEntries(sizes[k]);
    auto writer = std::make_unique<VARD::CDBImport>(1);
    baseTimes[k] = Baseline(records, data / "VARD.db", work);
    const Run run = Editor(records, *writer);
    editorTimes[k] = run.seconds;
    writer.reset();
    hostDb.ReleaseObjects();
    std::printf("%8d %12.3f %12.4f %8.1f %12d %8d\n", sizes[k], run.seconds, baseTimes[k],
                run.seconds / baseTimes[k], run.gridQueries, run.matched);
  }
  // Ten times the rows at constant cost per row gives x10; the inserts' own growth beside it shows
  // how much fixed cost, such as opening the file, bends that figure.
  std::printf("growth from 1,000 to 10,000 rows: editor x%.1f, inserts x%.1f (linear: x10)\n",
              editorTimes[1] / editorTimes[0], baseTimes[1] / baseTimes[0]);
  std::printf("ratio: fill and match of 10,000 rows / plain prepared inserts %.1f\n",
              editorTimes[1] / baseTimes[1]);
  std::printf("ratio: growth of fill and match, 1,000 to 10,000 rows (linear 10) %.1f\n",
              editorTimes[1] / editorTimes[0]);
  VARD::TheAddIn().SetLink(0);
  return 0;
}
