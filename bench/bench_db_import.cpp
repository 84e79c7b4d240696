// Host database writer: devices with 5 tests of 20 measuring steps of 10
// placed values each (about 1,100 result records per device) written from
// generated import entries into a file host database in one transaction.
// The entries carry what a tester file holds besides the tests: a customer
// for every 25 devices, a location (property, building, floor, room) for
// every 5, and master data (50 device types of 7 manufacturers and 5 device
// kinds, 20 cost centres, 8 departments, serial numbers). The add-in's text
// file comes from the build's installation folder, so no step shows a box for
// a missing text.
// Reports the wall and processor time and the host calls per device count
// next to a plain program in the same run: prepared SQLite statements into a file, in one
// transaction, that look up each customer, location, manufacturer, device
// kind, device type, cost centre, department and device by its key (indexed)
// and insert it when absent, insert the same report, item and result rows and
// update each device's test dates once. Then the growth of the processor
// time from the smallest to the largest count, and one device with a growing number of reports (each
// report's date update must not walk all earlier reports), each count in rounds and its median taken.
//   bench_db_import [scale]   scale 1 (default): 250, 500 and 1,000 devices;
//                             a smaller scale (0.1) for a quick look
// bench/run.sh runs it at scale 1 in the Release build, where the largest run
// holds about 4 GB: the record-object layer keeps every record of a run until
// the run ends. The times mean most in a build without sanitizers.
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_DBImport.h"
#include "VARD_ImportRecords.h"
#include "VARD_i18n.h"
#include "_AW_LinkSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
// Wall time from a to b; the steady clock does not jump when the system time is set.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
// The process's processor time: on a busy machine it scatters far less than
// the wall clock.
double CpuSeconds() {
  timespec t{};
  // Sums user and system time over all threads of the process. Waiting for the disk is not in it,
  // which is why the wall time is reported as well. Only differences of two readings mean
  // anything.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

namespace fs = std::filesystem;

// The build's add-in data folder, beside the bench folder.
fs::path DataFolder() {
  char exe[4096] = {};
  // readlink writes no terminating zero, so the length comes from its result. A failure gives an
  // empty path and with it the relative folder "Data". Otherwise /b/bench/bench_db_import leads to
  // /b/Data.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return fs::path(std::string(exe, n > 0 ? static_cast<std::size_t>(n) : 0)).parent_path().parent_path() / "Data";
}

// Answers every box unattended and counts them.
class CCountingUi : public Platform::UnattendedUi {
 public:
  int MessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) override {
    // Both kinds of box share one counter, and the unattended base class still supplies the
    // answer.
    ++boxes;
    return UnattendedUi::MessageBox(text, caption, flags);
  }
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type, Platform::TMsgDlgButtons buttons) override {
    ++boxes;
    return UnattendedUi::MessageDlg(text, type, buttons);
  }
  int boxes = 0;
};

// Keep this a multiple of kDevicesPerLocation: a new customer then also starts a new location, and
// no building, floor or room is carried over from the customer before.
constexpr int kDevicesPerCustomer = 25;
constexpr int kDevicesPerLocation = 5;
constexpr int kTypes = 50, kManufacturers = 7, kKinds = 5, kCostCentres = 20, kDepartments = 8;
const char* const kKindNames[kKinds] = {"Bohrmaschine", "Kabeltrommel", "Wasserkocher", "Monitor", "Leuchte"};

std::string N(const char* prefix, int n) { return prefix + std::to_string(n); }

// Import entries of generated devices with their customers, locations and
// master data; owns the records.
class CEntries {
 public:
  CEntries(int devices, int tests, int steps, int values) {
    // These pointers outlive a loop pass on purpose: consecutive devices share the customer and
    // location records made last. Device 0 meets both conditions below, so all five are set before
    // their first use.
    VARD::CStr_CUSTOMER* customer = nullptr;
    VARD::CStr_PROPERTY* property = nullptr;
    VARD::CStr_BUILDING* building = nullptr;
    VARD::CStr_PLANE* plane = nullptr;
    VARD::CStr_ROOM* room = nullptr;
    for (int d = 0; d < devices; ++d) {
      if (d % kDevicesPerCustomer == 0) {
        const int c = d / kDevicesPerCustomer;
        customer = Keep<VARD::CStr_CUSTOMER>();
        customer->id = AnsiString(N("K", c));
        customer->txt = AnsiString(N("Kunde ", c));
        customer->street = AnsiString(N("Hauptstr. ", c));
        customer->zip = "70173";
        customer->city = "Stuttgart";
        customer->phone = AnsiString(N("0711 ", 1000 + c));
        property = Keep<VARD::CStr_PROPERTY>();
        property->txt = AnsiString(N("Werk ", c));
      }
      // The room number runs on over all customers, so no two locations get the same name. Device
      // 37 belongs to customer 1 and location 7, that is Werk 1, Halle 1, Ebene 1, Raum 7.
      if (d % kDevicesPerLocation == 0) {
        const int l = d / kDevicesPerLocation;
        building = Keep<VARD::CStr_BUILDING>();
        building->txt = AnsiString(N("Halle ", l % 3));
        plane = Keep<VARD::CStr_PLANE>();
        plane->txt = AnsiString(N("Ebene ", l % 2));
        room = Keep<VARD::CStr_ROOM>();
        room->txt = AnsiString(N("Raum ", l));
      }
      // Manufacturer and kind are derived from the type number, not from the device number, so one
      // type name goes with one manufacturer and one kind. The types therefore stay at 50 records
      // instead of multiplying with the other two.
      const int type = d % kTypes;
      auto* device = Keep<VARD::CStr_TESTEDDEVICE>();
      device->id = AnsiString(N("INV-", d));
      device->txt = kKindNames[type % kKinds];
      device->type = AnsiString(N("Typ ", type));
      device->manufacturer = AnsiString(N("Hersteller ", type % kManufacturers));
      device->serialno = AnsiString(N("SN", 100000 + d));
      device->costcentre = AnsiString(N("KST ", d % kCostCentres));
      device->department = AnsiString(N("Abteilung ", d % kDepartments));
      for (int t = 0; t < tests; ++t) {
        auto* test = Keep<VARD::CMeasurementObject>();
        // Times are day numbers: a device's tests follow one another by one day in ascending
        // order, and the fraction sets devices apart, 0.0999 of a day for device 999. The plain
        // program's date tracking relies on this order.
        test->time = 44000 + t + d / 10000.0;
        test->tester = "Meier";
        // Of five tests, numbers 0 and 3 get the 1.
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
            // With ten values the numbers run from 230 to 239 and stay below the limit value of
            // 253 given two lines further on.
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
      // The entry only refers to the records; they belong to this object, so the list may be used
      // only as long as the CEntries lives.
      VARD::CImportDev entry;
      entry.Customer = customer;
      entry.Property = property;
      entry.Building = building;
      entry.Plane = plane;
      entry.Room = room;
      entry.TestedDevice = device;
      list.push_back(entry);
    }
  }
  VARD::CImportDevVec list;

 private:
  template <class T>
  T* Keep() {
    // Each record has its own heap allocation. When the vector grows, only the owning pointers
    // move, and the raw pointers already stored in entries, tests and tuples stay valid.
    records_.push_back(std::make_unique<T>(nullptr));
    return static_cast<T*>(records_.back().get());
  }
  std::vector<std::unique_ptr<VARD::CStr_DBBase>> records_;
};

// Rows of a run, in the order of the table's columns.
struct CRows {
  // Filled in two ways: for the writer from the host database's row counts after the run, for the
  // plain program by counting its inserts.
  long long customers = 0, locations = 0, manufacturers = 0, kinds = 0, types = 0, costCentres = 0,
            departments = 0, devices = 0, reports = 0, items = 0, results = 0;
  // The eight master data counts in the order of the printed heading; the report, item and result
  // counts have table columns of their own. Eight numbers of at most 20 characters and seven
  // slashes fit the buffer.
  std::string Text() const {
    char t[200];
    std::snprintf(t, sizeof t, "%lld/%lld/%lld/%lld/%lld/%lld/%lld/%lld", customers, locations, manufacturers, kinds,
                  types, costCentres, departments, devices);
    return t;
  }
};

// The times cover the import call alone. The host calls are counted from just before the writer is
// constructed.
struct CRun {
  double seconds = 0, cpuSeconds = 0;
  long long hostCalls = 0;
  CRows rows;
};

// The writer over the entries, into a fresh file host database.
CRun WriterRun(const std::string& file, CEntries& entries) {
  // Each run starts from an empty database; rows left by an earlier run would change the look-ups
  // and the counts.
  std::remove(file.c_str());
  TH::TestHost host;
  TH::HostDatabase hostDb(host, file);
  TH::DefineRecordClasses(hostDb);
  // Static because the host record keeps its address; it is filled once and serves all runs.
  static AW::ExportTable exports{&KW::FindExportedFunction};
  host.Record().Exports = &exports;
  // The current link record and the add-in's link are shared by the whole process, and main calls
  // this function many times. Both are saved here and put back at the end.
  AW::HostLinkRecord* previous = AW::GetLinkRecord();
  AW::SetLinkRecord(&host.Record());
  AWU::AAddIn& addIn = VARD::TheAddIn();
  const AW::TLink savedLink = addIn.GetLink();
  addIn.SetLink(1);
  host.addInFileName = u"VARDOLIN_R8.so";
  CRun run;
  {
    // The block destroys the writer before the rows are counted. The call counter is reset ahead
    // of the writer's construction, while the clocks start only at the import.
    hostDb.ResetCalls();
    VARD::CDBImport writer(1);
    VARD::CIniFile settings;
    settings.UseTaskKinds = false;
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    if (!writer.ImportDevices(entries.list, settings)) std::fprintf(stderr, "run not committed\n");
    // The processor time is read first at the end and last at the start, so its interval lies
    // inside the wall time's.
    run.cpuSeconds = CpuSeconds() - c0;
    run.seconds = Seconds(t0, Clock::now());
    // Taken before the row counts, which therefore cannot add to it.
    run.hostCalls = hostDb.TotalCalls();
  }
  namespace C = TH::HostClass;
  CRows& r = run.rows;
  r.customers = hostDb.RowCount(C::Customer);
  r.locations = hostDb.RowCount(C::Location);
  r.manufacturers = hostDb.RowCount(C::Manufacturer);
  r.kinds = hostDb.RowCount(C::DevKind);
  r.types = hostDb.RowCount(C::DevType);
  r.costCentres = hostDb.RowCount(C::CostCentre);
  r.departments = hostDb.RowCount(C::Department);
  r.devices = hostDb.RowCount(C::Device);
  r.reports = hostDb.RowCount(C::TestReport);
  r.items = hostDb.RowCount(C::TestReportItem);
  r.results = hostDb.RowCount(C::TestRslt);
  hostDb.ReleaseObjects();
  // Must happen before returning: the installed record belongs to the local host and would be left
  // dangling when that is destroyed.
  addIn.SetLink(savedLink);
  AW::SetLinkRecord(previous);
  return run;
}

// The plain program: prepared statements, one transaction, every record
// looked up by its key before it is inserted.
class CPlain {
 public:
  explicit CPlain(const std::string& file) : file_(file) {
    std::remove(file.c_str());
    sqlite3_open(file.c_str(), &db_);
    // Each table that is searched by key has an index on the columns its query compares. The
    // report, item and value tables (r, i, v) are only inserted into and have none, so no index
    // upkeep slows their inserts.
    Exec("CREATE TABLE customer (id INTEGER PRIMARY KEY, no TEXT, name TEXT, street TEXT, zip TEXT, city TEXT,"
         " phone TEXT);"
         "CREATE INDEX customer_key ON customer (no, name);"
         "CREATE TABLE location (id INTEGER PRIMARY KEY, cust INTEGER, name TEXT, building TEXT, floor TEXT,"
         " room TEXT, property TEXT);"
         "CREATE INDEX location_key ON location (name, cust);"
         "CREATE TABLE manufacturer (id INTEGER PRIMARY KEY, name TEXT);"
         "CREATE INDEX manufacturer_key ON manufacturer (name);"
         "CREATE TABLE kind (id INTEGER PRIMARY KEY, name TEXT);"
         "CREATE INDEX kind_key ON kind (name);"
         "CREATE TABLE type (id INTEGER PRIMARY KEY, name TEXT, man INTEGER, kind INTEGER, interval INTEGER);"
         "CREATE INDEX type_key ON type (name, man, kind);"
         "CREATE TABLE costcentre (id INTEGER PRIMARY KEY, name TEXT);"
         "CREATE INDEX costcentre_key ON costcentre (name);"
         "CREATE TABLE department (id INTEGER PRIMARY KEY, name TEXT);"
         "CREATE INDEX department_key ON department (name);"
         "CREATE TABLE device (id INTEGER PRIMARY KEY, no TEXT, cust INTEGER, type INTEGER, location INTEGER,"
         " costcentre INTEGER, department INTEGER, serial TEXT, status INTEGER, inserted REAL, first INTEGER,"
         " previous INTEGER, latest INTEGER, tested REAL, due REAL);"
         "CREATE INDEX device_key ON device (no, cust);"
         "CREATE TABLE r (id INTEGER PRIMARY KEY, dev INTEGER, no TEXT, tester TEXT, t REAL, rslt INTEGER,"
         " due REAL);"
         "CREATE TABLE i (id INTEGER PRIMARY KEY, r INTEGER, fn TEXT, dscr TEXT);"
         "CREATE TABLE v (id INTEGER PRIMARY KEY, i INTEGER, unit TEXT, val REAL, lmax REAL, digits INTEGER,"
         " rslt INTEGER, vt INTEGER, str TEXT)");
  }
  ~CPlain() {
    // All statements must be finalized first, since sqlite3_close refuses to close a connection
    // that still has open ones. A null entry from a failed Prepare does no harm here.
    for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
    std::remove(file_.c_str());
  }

  // Wall and processor seconds.
  std::pair<double, double> Run(const VARD::CImportDevVec& entries, CRows& rows) {
    // The clocks start before the statements are prepared and stop after the commit, so both are
    // part of the baseline. Creating the tables in the constructor is not.
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    // Without the explicit transaction SQLite would commit each insert on its own, and the disk
    // waits would swamp the comparison.
    Exec("BEGIN");
    sqlite3_stmt* findCustomer = Prepare("SELECT id FROM customer WHERE no = ? AND name = ?");
    sqlite3_stmt* addCustomer =
        Prepare("INSERT INTO customer (no, name, street, zip, city, phone) VALUES (?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* findLocation = Prepare("SELECT id FROM location WHERE name = ? AND cust = ?");
    sqlite3_stmt* addLocation =
        Prepare("INSERT INTO location (cust, name, building, floor, room, property) VALUES (?, ?, ?, ?, ?, ?)");
    Named manufacturer(*this, "manufacturer"), kind(*this, "kind"), costCentre(*this, "costcentre"),
        department(*this, "department");
    sqlite3_stmt* findType = Prepare("SELECT id FROM type WHERE name = ? AND man = ? AND kind = ?");
    sqlite3_stmt* addType = Prepare("INSERT INTO type (name, man, kind, interval) VALUES (?, ?, ?, 12)");
    sqlite3_stmt* findDevice = Prepare("SELECT id FROM device WHERE no = ? AND cust = ?");
    sqlite3_stmt* addDevice =
        Prepare("INSERT INTO device (no, cust, type, location, costcentre, department, serial, status, inserted)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, 10, 46000)");
    sqlite3_stmt* addReport =
        Prepare("INSERT INTO r (dev, no, tester, t, rslt, due) VALUES (?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* addItem = Prepare("INSERT INTO i (r, fn, dscr) VALUES (?, ?, ?)");
    sqlite3_stmt* addStepResult = Prepare("INSERT INTO v (i, str, rslt, vt) VALUES (?, ?, ?, 256)");
    sqlite3_stmt* addValue =
        Prepare("INSERT INTO v (i, unit, val, lmax, digits, rslt, vt) VALUES (?, 'V', ?, ?, ?, 2, 0)");
    sqlite3_stmt* dates = Prepare(
        "UPDATE device SET first = ?, previous = ?, latest = ?, tested = ?, due = ? WHERE id = ?");
    for (const VARD::CImportDev& e : entries) {
      const VARD::CStr_TESTEDDEVICE& d = *e.TestedDevice;
      const VARD::CStr_CUSTOMER& c = *e.Customer;
      // An id of 0 means not found; SQLite numbers the rows of these tables from 1, so no real
      // record has it. The other look-ups below use the same convention.
      std::int64_t cust = Find(findCustomer, {c.id.c_str(), c.txt.c_str()});
      if (!cust) {
        cust = Insert(addCustomer, {c.id.c_str(), c.txt.c_str(), c.street.c_str(), c.zip.c_str(), c.city.c_str(),
                                    c.phone.c_str()});
        ++rows.customers;
      }
      const std::string locationName = std::string(e.Property->txt.c_str()) + "/" + e.Building->txt.c_str() + "/" +
                                       e.Plane->txt.c_str() + "/" + e.Room->txt.c_str();
      // Find binds only texts, from parameter 1 on, so number parameters are bound beforehand.
      // This works because neither binding nor sqlite3_reset clears the other parameters.
      sqlite3_bind_int64(findLocation, 2, cust);
      std::int64_t location = Find(findLocation, {locationName});
      if (!location) {
        sqlite3_bind_int64(addLocation, 1, cust);
        // The texts start at parameter 2 because the customer id takes the first: name, building,
        // floor, room and property fill 2 to 6.
        location = Insert(addLocation, {locationName, e.Building->txt.c_str(), e.Plane->txt.c_str(),
                                        e.Room->txt.c_str(), std::string("[PROPERTY]") + e.Property->txt.c_str()},
                          2);
        ++rows.locations;
      }
      const std::int64_t man = manufacturer.Get(d.manufacturer.c_str(), rows.manufacturers);
      const std::int64_t kindId = kind.Get(d.txt.c_str(), rows.kinds);
      // A type counts as the same only if name, manufacturer and kind agree, so both ids have to
      // be known before the search.
      sqlite3_bind_int64(findType, 2, man);
      sqlite3_bind_int64(findType, 3, kindId);
      std::int64_t type = Find(findType, {d.type.c_str()});
      if (!type) {
        sqlite3_bind_int64(addType, 2, man);
        sqlite3_bind_int64(addType, 3, kindId);
        type = Insert(addType, {d.type.c_str()});
        ++rows.types;
      }
      const std::int64_t centre = costCentre.Get(d.costcentre.c_str(), rows.costCentres);
      const std::int64_t dept = department.Get(d.department.c_str(), rows.departments);
      sqlite3_bind_int64(findDevice, 2, cust);
      // The generated numbers are all different, so each search here misses and the device is
      // inserted; the cost of looking first is still paid, as for the other records.
      std::int64_t device = Find(findDevice, {d.id.c_str()});
      if (!device) {
        sqlite3_bind_int64(addDevice, 2, cust);
        sqlite3_bind_int64(addDevice, 3, type);
        sqlite3_bind_int64(addDevice, 4, location);
        sqlite3_bind_int64(addDevice, 5, centre);
        sqlite3_bind_int64(addDevice, 6, dept);
        // The serial number is parameter 7, behind the numbers, and so out of reach of Insert,
        // which fills consecutive parameters from 1.
        sqlite3_bind_text(addDevice, 7, d.serialno.c_str(), -1, SQLITE_TRANSIENT);
        device = Insert(addDevice, {d.id.c_str()});
        ++rows.devices;
      }
      // Report ids and times gathered over the device's tests, so that the device row is updated
      // once after the loop instead of once per report.
      std::int64_t first = 0, previous = 0, latest = 0;
      double firstTime = 0, latestTime = 0;
      for (const VARD::CMeasurementObject* test : d.measurements) {
        sqlite3_bind_int64(addReport, 1, device);
        // The count is raised only after the insert, hence the + 1. SQLite has to copy the text,
        // because the temporary string is gone before the statement runs.
        sqlite3_bind_text(addReport, 2, std::to_string(rows.reports + 1).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(addReport, 3, test->tester.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(addReport, 4, test->time);
        sqlite3_bind_int(addReport, 5, test->passed);
        sqlite3_bind_double(addReport, 6, test->time + 365);
        const std::int64_t report = Step(addReport);
        ++rows.reports;
        // The id 0 marks that no report has been seen yet, so the first test sets both ends
        // whatever its time.
        if (!first || test->time < firstTime) {
          first = report;
          firstTime = test->time;
        }
        // The replaced latest report becomes the previous one, which is the second newest because
        // the tests come in ascending time. Reports 1, 2 and 3 end as first 1, previous 2, latest
        // 3. At equal times the later entry wins.
        if (!latest || test->time >= latestTime) {
          previous = latest;
          latest = report;
          latestTime = test->time;
        }
        // Each step an item with its verdict, each value an item with its result.
        for (const VARD::CImpMeasurementStep* step : test->steps) {
          sqlite3_bind_int64(addItem, 1, report);
          sqlite3_bind_text(addItem, 2, step->function.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(addItem, 3, step->txt.c_str(), -1, SQLITE_TRANSIENT);
          // The item is inserted while the argument is evaluated, and its new row id links the
          // result to it. The item's own parameters must therefore be bound before this line.
          sqlite3_bind_int64(addStepResult, 1, Step(addItem));
          // The literals live as long as the program, so SQLite need not copy them.
          sqlite3_bind_text(addStepResult, 2, test->passed ? "bestanden" : "nicht bestanden", -1, SQLITE_STATIC);
          sqlite3_bind_int(addStepResult, 3, test->passed);
          Step(addStepResult);
          ++rows.items;
          ++rows.results;
          for (const VARD::CImpTuple* tuple : step->tuples)
            for (const VARD::CImpValue* value : tuple->values) {
              sqlite3_bind_int64(addItem, 1, report);
              sqlite3_bind_text(addItem, 2, value->name.c_str(), -1, SQLITE_TRANSIENT);
              // The item statement is shared with the step row above, and bindings survive a
              // reset; without the empty text each value's item would repeat the step's
              // description.
              sqlite3_bind_text(addItem, 3, "", -1, SQLITE_STATIC);
              sqlite3_bind_int64(addValue, 1, Step(addItem));
              // The entries hold values and limits as text, so the conversion to a number belongs
              // to the timed work. A value without limits gets 0 as its maximum.
              sqlite3_bind_double(addValue, 2, std::atof(value->value.ToUtf8().c_str()));
              sqlite3_bind_double(addValue, 3,
                                  value->limits.empty() ? 0 : std::atof(value->limits[0].value.ToUtf8().c_str()));
              sqlite3_bind_int(addValue, 4, value->precision);
              Step(addValue);
              ++rows.items;
              ++rows.results;
            }
        }
      }
      // One update by primary key, whatever the number of reports. A device without tests would
      // get zeros here, and 365 as its due date.
      sqlite3_bind_int64(dates, 1, first);
      sqlite3_bind_int64(dates, 2, previous);
      sqlite3_bind_int64(dates, 3, latest);
      sqlite3_bind_double(dates, 4, latestTime);
      sqlite3_bind_double(dates, 5, latestTime + 365);
      sqlite3_bind_int64(dates, 6, device);
      Step(dates);
    }
    Exec("COMMIT");
    return {Seconds(t0, Clock::now()), CpuSeconds() - c0};
  }

 private:
  // A name-only master record: looked up, inserted when absent.
  class Named {
   public:
    // A table name cannot be a bound parameter, so it is put into the SQL text. Both statements
    // are registered with the plain program, whose destructor finalizes them; this class has
    // nothing to clean up.
    Named(CPlain& plain, const std::string& table)
        : plain_(plain),
          find_(plain.Prepare("SELECT id FROM " + table + " WHERE name = ?")),
          add_(plain.Prepare("INSERT INTO " + table + " (name) VALUES (?)")) {}
    std::int64_t Get(const std::string& name, long long& created) {
      // The counter goes up only on a miss, so it ends as the number of rows created and not of
      // look-ups made.
      if (const std::int64_t id = plain_.Find(find_, {name})) return id;
      ++created;
      return plain_.Insert(add_, {name});
    }

   private:
    CPlain& plain_;
    sqlite3_stmt* find_;
    sqlite3_stmt* add_;
  };

  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    // A failure is only printed, and the null statement is still registered.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      std::fprintf(stderr, "plain program: %s\n", sqlite3_errmsg(db_));
    statements_.push_back(st);
    return st;
  }
  // Binds the texts from the first parameter on (or from `from`).
  static void Bind(sqlite3_stmt* st, const std::vector<std::string>& texts, int from) {
    // SQLite numbers parameters from 1, so text k goes to parameter from + k. The texts are
    // copied, because the vector is usually a temporary of the call.
    for (std::size_t k = 0; k < texts.size(); ++k)
      sqlite3_bind_text(st, from + static_cast<int>(k), texts[k].c_str(), -1, SQLITE_TRANSIENT);
  }
  std::int64_t Find(sqlite3_stmt* st, const std::vector<std::string>& texts) {
    Bind(st, texts, 1);
    // The id has to be read before the reset, which ends the row. The reset also makes the
    // statement ready for the next search.
    const std::int64_t id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    return id;
  }
  std::int64_t Insert(sqlite3_stmt* st, const std::vector<std::string>& texts, int from = 1) {
    Bind(st, texts, from);
    return Step(st);
  }
  std::int64_t Step(sqlite3_stmt* st) {
    // Inserts and updates return no rows, so anything but SQLITE_DONE is an error. The row id
    // returned has a meaning only after an insert; the caller ignores it after the update of the
    // dates.
    if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "plain program: %s\n", sqlite3_errmsg(db_));
    sqlite3_reset(st);
    return sqlite3_last_insert_rowid(db_);
  }

  std::string file_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  TH::Sandbox box;
  CCountingUi ui;
  Platform::UiGuard guard(ui);
  // The add-in's text file of the installation.
  fs::create_directories(box.Path("AddIn/Data"));
  // The target folder must exist by now, and copy_file throws when the text file is missing, so
  // the run ends here instead of measuring with missing texts. That is why the folder is set below
  // without a check.
  fs::copy_file(DataFolder() / "AddIn_VARDOLIN_R8_ger.ids", box.Path("AddIn/Data/AddIn_VARDOLIN_R8_ger.ids"));
  VARD::SetIDSFolder(UnicodeString::FromUtf8(box.Path("AddIn/")), false);
  const std::string file = box.Path("bench_host.sqlite");
  const std::string plain = box.Path("bench_plain.sqlite");

  std::printf("devices: customers/locations/manufacturers/kinds/types/cost centres/departments/devices, then the\n"
              "test rows, as the writer made them; the plain program made the same (its counts follow \"plain\")\n");
  std::printf("devices  reports    items  results  writer s (cpu)  host calls  plain s (cpu)  ratio (cpu)"
              "  cpu s/device  calls/device\n");
  // The first figures are set at the smallest count only, with 0 meaning not yet set; the last
  // ones are overwritten by each count and end with the largest. Their quotient shows the growth.
  double firstPerDevice = 0, lastPerDevice = 0, firstCalls = 0, lastCalls = 0, lastRatio = 0, lastCpuRatio = 0;
  int lastDevices = 0;
  for (int base : {250, 500, 1000}) {
    // A scale of 0.1 gives 25, 50 and 100 devices. The lower bound of 1 covers tiny scales and
    // text that atof reads as 0, and keeps the divisions per device away from zero.
    const int devices = std::max(1, static_cast<int>(base * scale));
    // Five tests of 20 steps, each step with one verdict and ten values, make 5 * 20 * 11 = 1,100
    // items and as many results per device.
    CEntries entries(devices, 5, 20, 10);
    const CRun run = WriterRun(file, entries);
    CRows plainRows;
    // The plain program gets the same entries. The temporary object lives to the end of this
    // statement, so closing and deleting its database happens after the times were taken.
    const auto [baseline, baselineCpu] = CPlain(plain).Run(entries.list, plainRows);
    const double perDevice = run.cpuSeconds / devices;
    const double callsPerDevice = static_cast<double>(run.hostCalls) / devices;
    if (firstPerDevice == 0) {
      firstPerDevice = perDevice;
      firstCalls = callsPerDevice;
    }
    lastPerDevice = perDevice;
    lastCalls = callsPerDevice;
    lastRatio = run.seconds / baseline;
    lastCpuRatio = run.cpuSeconds / baselineCpu;
    lastDevices = devices;
    const CRows& r = run.rows;
    std::printf("%7d %8lld %8lld %8lld %7.2f (%5.2f) %11lld %6.2f (%5.2f) %5.1f (%5.1f) %12.5f %13.0f\n", devices,
                r.reports, r.items, r.results, run.seconds, run.cpuSeconds, run.hostCalls, baseline, baselineCpu,
                lastRatio, lastCpuRatio, perDevice, callsPerDevice);
    // Both sets of counts are printed side by side, because the ratios mean something only if both
    // programs created the same rows.
    std::printf("         writer %s, plain %s; plain test rows %lld/%lld/%lld\n", r.Text().c_str(),
                plainRows.Text().c_str(), plainRows.reports, plainRows.items, plainRows.results);
  }
  // Covers the runs up to here; boxes in the single-device rounds below are no longer reported.
  std::printf("message boxes shown: %d\n", ui.boxes);
  std::printf("ratio: writer / plain program (keyed look-ups, prepared inserts, one transaction), %d devices, "
              "processor time %.1f\n",
              lastDevices, lastCpuRatio);
  std::printf("ratio: writer / plain program (keyed look-ups, prepared inserts, one transaction), %d devices, "
              "wall time %.1f\n",
              lastDevices, lastRatio);
  // Costs per device are compared, not totals, so linear growth gives 1 although the largest run
  // has about four times the devices.
  std::printf("ratio: writer's processor time per device, largest / smallest count (linear 1) %.2f\n",
              lastPerDevice / firstPerDevice);
  std::printf("ratio: writer's host calls per device, largest / smallest count (linear 1) %.2f\n",
              lastCalls / firstCalls);

  // One device with a growing number of reports: each count runs in rounds
  // (the counts take turns going first) and its median processor time counts,
  // since one run of a few milliseconds scatters widely on a busy machine.
  constexpr int kRounds = 7;
  const int reportCounts[] = {125, 250, 500};
  std::printf("\none device, reports  writer cpu s (median of %d)  cpu s/report  calls/report  cpu s of the rounds\n",
              kRounds);
  std::vector<std::unique_ptr<CEntries>> oneDevice;
  // One step with one value per report keeps the test content small, so the work per report itself
  // stands out. The entries are built once and reused in all rounds.
  for (int reports : reportCounts) oneDevice.push_back(std::make_unique<CEntries>(1, reports, 1, 1));
  std::vector<std::vector<double>> cpu(std::size(reportCounts));
  std::vector<long long> calls(std::size(reportCounts));
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t k = 0; k < std::size(reportCounts); ++k) {
      // Shifts the starting count by one per round: round 0 runs 125, 250, 500, round 1 runs 250,
      // 500, 125, and round 2 runs 500, 125, 250.
      const std::size_t i = (k + static_cast<std::size_t>(round)) % std::size(reportCounts);
      const CRun run = WriterRun(file, *oneDevice[i]);
      cpu[i].push_back(run.cpuSeconds);
      // Only the last round's call count is kept; unlike the times, it is not turned into a
      // median.
      calls[i] = run.hostCalls;
    }
  double firstPerReport = 0, lastPerReport = 0, firstReportCalls = 0, lastReportCalls = 0;
  for (std::size_t i = 0; i < std::size(reportCounts); ++i) {
    const int reports = reportCounts[i];
    // A copy is sorted, so that cpu[i] keeps the order of the rounds for the printout below.
    std::vector<double> sorted = cpu[i];
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double perReport = median / reports;
    const double callsPerReport = static_cast<double>(calls[i]) / reports;
    if (firstPerReport == 0) {
      firstPerReport = perReport;
      firstReportCalls = callsPerReport;
    }
    lastPerReport = perReport;
    lastReportCalls = callsPerReport;
    std::string rounds;
    for (double c : cpu[i]) {
      char t[32];
      std::snprintf(t, sizeof t, " %.3f", c);
      rounds += t;
    }
    std::printf("%19d %27.3f %13.5f %13.0f %s\n", reports, median, perReport, callsPerReport, rounds.c_str());
  }
  // If each report walked all earlier ones, four times the reports would cost about 16 times the
  // time in total, and so 4 times per report.
  std::printf("ratio: one device, writer's processor time per report, 500 / 125 reports (linear 1, quadratic 4) %.2f\n",
              lastPerReport / firstPerReport);
  std::printf("ratio: one device, writer's host calls per report, 500 / 125 reports (linear 1) %.2f\n",
              lastReportCalls / firstReportCalls);
  // Only the writer's database is left to delete; the plain program's destructor removes its own.
  std::remove(file.c_str());
  return 0;
}
