// Host database writer: devices with 5 tests of 20 measuring steps of 10
// placed values each (about 1,100 result records per device) written from
// generated import entries into a file host database in one transaction.
// Reports the time and the host calls per device count next to plain
// prepared SQLite inserts of the same report, item and result rows into a
// file in the same run, the growth from the smallest to the largest count,
// and one device with a growing number of reports (each report's date update
// must not walk all earlier reports).
//   bench_db_import [scale]   scale 1 (default): 250, 500 and 1,000 devices;
//                             a smaller scale (0.1) for a quick look
// bench/run.sh runs it at scale 1 in the Release build, where the largest run
// holds about 4 GB: the record-object layer keeps every record of a run until
// the run ends. The times mean most in a build without sanitizers.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_DBImport.h"
#include "VARD_ImportRecords.h"
#include "_AW_LinkSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Import entries of generated devices; owns the records.
class CEntries {
 public:
  CEntries(int devices, int tests, int steps, int values) {
    for (int d = 0; d < devices; ++d) {
      auto* device = Keep<VARD::CStr_TESTEDDEVICE>();
      device->id = AnsiString("INV-" + std::to_string(d));
      device->txt = "Bohrmaschine";
      device->type = AnsiString("BM " + std::to_string(d % 50));
      device->manufacturer = "Hersteller";
      for (int t = 0; t < tests; ++t) {
        auto* test = Keep<VARD::CMeasurementObject>();
        test->time = 44000 + t + d / 10000.0;
        test->tester = "Meier";
        test->passed = t % 3 == 0 ? 1 : 0;
        for (int s = 0; s < steps; ++s) {
          auto* step = Keep<VARD::CImpMeasurementStep>();
          step->measurement_type = 1;
          step->txt = "Spannung";
          step->function = "TS1190";
          step->equipment_no = "S-1";
          VARD::CStr_PARAMETER method;
          method.value_str = "TS1188";
          step->parameters.push_back(method);
          auto* tuple = Keep<VARD::CImpTuple>();
          for (int v = 0; v < values; ++v) {
            auto* value = Keep<VARD::CImpValue>();
            value->name = "TS1110";
            value->value = UnicodeString(std::to_string(230 + v).c_str());
            value->precision = 1;
            value->limits.push_back({"", "", u"253", 4});
            tuple->values.push_back(value);
          }
          step->tuples.push_back(tuple);
          test->steps.push_back(step);
        }
        device->measurements.push_back(test);
      }
      VARD::CImportDev entry;
      entry.TestedDevice = device;
      list.push_back(entry);
    }
  }
  VARD::CImportDevVec list;

 private:
  template <class T>
  T* Keep() {
    records_.push_back(std::make_unique<T>(nullptr));
    return static_cast<T*>(records_.back().get());
  }
  std::vector<std::unique_ptr<VARD::CStr_DBBase>> records_;
};

struct CRun {
  double seconds = 0;
  long long hostCalls = 0;
  long long reports = 0, items = 0, results = 0;
};

// The writer over the entries, into a fresh file host database.
CRun WriterRun(const std::string& file, CEntries& entries) {
  std::remove(file.c_str());
  TH::TestHost host;
  TH::HostDatabase hostDb(host, file);
  TH::DefineRecordClasses(hostDb);
  static AW::ExportTable exports{&KW::FindExportedFunction};
  host.Record().Exports = &exports;
  AW::HostLinkRecord* previous = AW::GetLinkRecord();
  AW::SetLinkRecord(&host.Record());
  AWU::AAddIn& addIn = VARD::TheAddIn();
  const AW::TLink savedLink = addIn.GetLink();
  addIn.SetLink(1);
  host.addInFileName = u"VARDOLIN_R8.so";
  CRun run;
  {
    hostDb.ResetCalls();
    VARD::CDBImport writer(1);
    VARD::CIniFile settings;
    settings.UseTaskKinds = false;
    const auto t0 = Clock::now();
    if (!writer.ImportDevices(entries.list, settings)) std::fprintf(stderr, "run not committed\n");
    run.seconds = Seconds(t0, Clock::now());
    run.hostCalls = hostDb.TotalCalls();
  }
  run.reports = hostDb.RowCount(TH::HostClass::TestReport);
  run.items = hostDb.RowCount(TH::HostClass::TestReportItem);
  run.results = hostDb.RowCount(TH::HostClass::TestRslt);
  hostDb.ReleaseObjects();
  addIn.SetLink(savedLink);
  AW::SetLinkRecord(previous);
  return run;
}

// The same rows with prepared SQLite inserts into a file, in one transaction.
double PlainInserts(const std::string& file, const CRun& rows) {
  std::remove(file.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE r (id INTEGER PRIMARY KEY, dev INTEGER, no TEXT, tester TEXT, t REAL, rslt INTEGER);"
               "CREATE TABLE i (id INTEGER PRIMARY KEY, r INTEGER, fn TEXT, dscr TEXT);"
               "CREATE TABLE v (id INTEGER PRIMARY KEY, i INTEGER, unit TEXT, val REAL, lmax REAL, digits INTEGER,"
               " rslt INTEGER, vt INTEGER)",
               nullptr, nullptr, nullptr);
  const auto t0 = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *r = nullptr, *i = nullptr, *v = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO r (dev, no, tester, t, rslt) VALUES (?, ?, 'Meier', ?, 0)", -1, &r, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO i (r, fn, dscr) VALUES (?, 'PLR8 0801000', 'Spannung')", -1, &i, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO v (i, unit, val, lmax, digits, rslt, vt) VALUES (?, 'V', ?, 253, 1, 2, 0)", -1,
                     &v, nullptr);
  const long long resultsPerItem = rows.items ? (rows.results + rows.items - 1) / rows.items : 1;
  long long items = 0, results = 0;
  for (long long k = 0; k < rows.reports; ++k) {
    sqlite3_bind_int64(r, 1, k / 5);
    sqlite3_bind_text(r, 2, std::to_string(k).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(r, 3, 44000.0 + k);
    sqlite3_step(r);
    sqlite3_reset(r);
    const long long report = sqlite3_last_insert_rowid(db);
    for (; items < rows.items * (k + 1) / rows.reports; ++items) {
      sqlite3_bind_int64(i, 1, report);
      sqlite3_step(i);
      sqlite3_reset(i);
      const long long item = sqlite3_last_insert_rowid(db);
      for (long long n = 0; n < resultsPerItem && results < rows.results; ++n, ++results) {
        sqlite3_bind_int64(v, 1, item);
        sqlite3_bind_double(v, 2, 230.0 + n);
        sqlite3_step(v);
        sqlite3_reset(v);
      }
    }
  }
  sqlite3_finalize(r);
  sqlite3_finalize(i);
  sqlite3_finalize(v);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double s = Seconds(t0, Clock::now());
  sqlite3_close(db);
  std::remove(file.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  TH::Sandbox box;
  Platform::UnattendedUi ui;
  Platform::UiGuard guard(ui);
  const std::string file = box.Path("bench_host.sqlite");
  const std::string plain = box.Path("bench_plain.sqlite");

  std::printf("devices  reports    items  results  writer s  host calls  plain SQLite s  ratio  s/device  calls/device\n");
  double firstPerDevice = 0, lastPerDevice = 0, firstCalls = 0, lastCalls = 0, lastRatio = 0;
  int lastDevices = 0;
  for (int base : {250, 500, 1000}) {
    const int devices = std::max(1, static_cast<int>(base * scale));
    CEntries entries(devices, 5, 20, 10);
    const CRun run = WriterRun(file, entries);
    const double baseline = PlainInserts(plain, run);
    const double perDevice = run.seconds / devices;
    const double callsPerDevice = static_cast<double>(run.hostCalls) / devices;
    if (firstPerDevice == 0) {
      firstPerDevice = perDevice;
      firstCalls = callsPerDevice;
    }
    lastPerDevice = perDevice;
    lastCalls = callsPerDevice;
    lastRatio = run.seconds / baseline;
    lastDevices = devices;
    std::printf("%7d %8lld %8lld %8lld %9.2f %11lld %15.3f %6.0f %9.5f %13.0f\n", devices, run.reports, run.items,
                run.results, run.seconds, run.hostCalls, baseline, run.seconds / baseline, perDevice,
                callsPerDevice);
  }
  std::printf("ratio: writer / plain prepared inserts, %d devices %.1f\n", lastDevices, lastRatio);
  std::printf("ratio: time per device, largest / smallest count (linear 1) %.2f\n", lastPerDevice / firstPerDevice);
  std::printf("ratio: host calls per device, largest / smallest count (linear 1) %.2f\n", lastCalls / firstCalls);

  std::printf("\none device, reports  writer s  s/report  calls/report\n");
  double firstPerReport = 0, lastPerReport = 0, firstReportCalls = 0, lastReportCalls = 0;
  for (int reports : {125, 250, 500}) {
    CEntries entries(1, reports, 1, 1);
    const CRun run = WriterRun(file, entries);
    const double perReport = run.seconds / reports;
    const double callsPerReport = static_cast<double>(run.hostCalls) / reports;
    if (firstPerReport == 0) {
      firstPerReport = perReport;
      firstReportCalls = callsPerReport;
    }
    lastPerReport = perReport;
    lastReportCalls = callsPerReport;
    std::printf("%19d %9.3f %9.5f %13.0f\n", reports, run.seconds, perReport, callsPerReport);
  }
  std::printf("ratio: one device, time per report, 500 / 125 reports (linear 1, quadratic 4) %.2f\n",
              lastPerReport / firstPerReport);
  std::printf("ratio: one device, host calls per report, 500 / 125 reports (linear 1) %.2f\n",
              lastReportCalls / firstReportCalls);
  std::remove(file.c_str());
  return 0;
}
