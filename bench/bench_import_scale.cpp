// Import at scale: generated tester files of 1,000, 10,000 and 100,000
// devices (LargeTesterFile.h) imported through the test host
// (`vard-host --db FILE import FILE`), next to two plain programs on the same
// files in the same run, each writing the same customers, locations, makers,
// kinds, types, devices, reports, items and results with prepared SQLite
// inserts in one transaction into the host's tables for those classes, with
// their indexes, as many rows in each as the import, a report's items and
// results in statements of many rows as the host writes them: one reads the
// file into a Xerces-C DOM tree, the other streams it once (SAX2) and writes
// each row as its element is read (a report's items and results at its end);
// their rows are compared, row by row. Each program runs
// as a child process; its CPU time (user and system) and peak resident memory
// come from the kernel (wait4). Every figure is the median of rounds in which
// the programs take turns going first, and the rounds' times and ratios are
// listed at the end. At 10,000
// devices and more it also compares the export of the imported database (`vard-host export`:
// the host's reads, the file written and its text parsed for the dialog) with a
// plain join of the same records printed as the same file into one buffer,
// written at once and read back in one streaming pass;
// at 10,000 devices and more, the staging path (the import with "use
// importtable", which stages and matches one row per test) with a plain
// streaming read that inserts the same rows, each matched through a hash
// map of the host's devices read once. The growth of the import's time per device is taken from 10,000 to 100,000
// devices, where start-up no longer counts, and set against the plain
// programs'. Last, one import of the smallest file on a new installation and
// a new host database is run under ptrace to count its syncs (fsync and
// fdatasync) per file, next to the plain program's. The last block of its
// output gives every figure the README quotes, each the median of the rounds
// with the lowest and highest round beside it.
//
//   bench_import_scale [--rounds N] [DEVICES...]     default: 3 rounds of 1000 10000 100000
// bench/run.sh builds it in the Release build and runs it with the default;
// the README's figures come from --rounds 5 10000 100000.
#include <signal.h>
#include <sqlite3.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include "LargeTesterFile.h"

namespace {

namespace fs = std::filesystem;
using namespace xercesc;

fs::path SelfPath() {
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return fs::path(std::string(exe, n > 0 ? static_cast<std::size_t>(n) : 0));
}

struct Usage {
  double cpu = 0;     // seconds, user + system
  double peakMb = 0;  // peak resident set
  int status = -1;
};

// Starts the program as a child whose output goes to `log`; a traced one
// stops before it runs, for its tracer.
pid_t StartChild(const std::vector<std::string>& args, const std::string& log, bool traced) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::FILE* out = std::freopen(log.c_str(), "w", stdout);
  if (out) dup2(fileno(stdout), STDERR_FILENO);
  if (traced) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Runs the program as a child and waits for it; its output goes to `log`.
Usage RunChild(const std::vector<std::string>& args, const std::string& log) {
  Usage u;
  const pid_t pid = StartChild(args, log, false);
  if (pid < 0) return u;
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid) return u;
  u.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  u.cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
          static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  u.peakMb = static_cast<double>(r.ru_maxrss) / 1024.0;
  return u;
}

// The syncs (fsync, fdatasync) of a child, by the file each one synced.
struct Syncs {
  int status = -1;
  std::map<std::string, int> byFile;
  int Total() const {
    int n = 0;
    for (const auto& [file, count] : byFile) n += count;
    return n;
  }
  // The syncs of the files whose path starts with the prefix.
  int Of(const std::string& prefix) const {
    int n = 0;
    for (const auto& [file, count] : byFile)
      if (file.rfind(prefix, 0) == 0) n += count;
    return n;
  }
};

// Runs the program as a child traced at every system call (and its threads),
// counting the syncs at their entry; its output goes to `log`.
Syncs CountSyncs(const std::vector<std::string>& args, const std::string& log) {
  Syncs result;
  const pid_t pid = StartChild(args, log, true);
  if (pid < 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return result;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK);
  ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  for (pid_t t; (t = waitpid(-1, &status, __WALL)) > 0;) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (t == pid) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      continue;
    }
    int signal = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      user_regs_struct regs{};
      ptrace(PTRACE_GETREGS, t, nullptr, &regs);
#if defined(__x86_64__)
      const long number = static_cast<long>(regs.orig_rax), ret = static_cast<long>(regs.rax);
      const long fd = static_cast<long>(regs.rdi);
#else
      const long number = regs.orig_eax, ret = regs.eax, fd = regs.ebx;
#endif
      // At the entry of a call its result is not yet there.
      if (ret == -ENOSYS && (number == SYS_fsync || number == SYS_fdatasync)) {
        char path[4096] = {};
        const std::string link = "/proc/" + std::to_string(t) + "/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
        ++result.byFile[n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "?"];
      }
    } else if (status >> 16 == 0 && WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
      signal = WSTOPSIG(status);  // a signal of the program's own
    }
    ptrace(PTRACE_SYSCALL, t, nullptr, signal);
  }
  return result;
}

// --- the plain programs (run in a child of this benchmark) ---------------------------

class Sql {
 public:
  explicit Sql(const std::string& file) {
    std::remove(file.c_str());
    sqlite3_open(file.c_str(), &db_);
  }
  ~Sql() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt*& st = statements_[sql];
    if (!st) sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    return st;
  }
  // Binds texts and numbers in order, steps, and gives the new row's id.
  template <class... A>
  long long Insert(const char* sql, const A&... values) {
    sqlite3_stmt* st = Prepare(sql);
    int i = 0;
    (Bind(st, ++i, values), ...);
    sqlite3_step(st);
    sqlite3_reset(st);
    return sqlite3_last_insert_rowid(db_);
  }
  sqlite3* db() const { return db_; }

 private:
  static void Bind(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  static void Bind(sqlite3_stmt* st, int i, long long v) { sqlite3_bind_int64(st, i, v); }
  static void Bind(sqlite3_stmt* st, int i, double v) { sqlite3_bind_double(st, i, v); }
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

class Dom {
 public:
  Dom() { XMLPlatformUtils::Initialize(); }
  ~Dom() {
    parser_.reset();
    XMLPlatformUtils::Terminate();
  }
  DOMElement* Parse(const std::string& file) {
    parser_ = std::make_unique<XercesDOMParser>();
    parser_->setDoNamespaces(true);
    parser_->parse(file.c_str());
    DOMDocument* doc = parser_->getDocument();
    return doc ? doc->getDocumentElement() : nullptr;
  }

 private:
  std::unique_ptr<XercesDOMParser> parser_;
};

std::string Attr(const DOMElement* e, const char* name) {
  XMLCh* n = XMLString::transcode(name);
  const XMLCh* v = e->getAttribute(n);
  XMLString::release(&n);
  TranscodeToStr utf8(v, "UTF-8");
  return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

template <class F>
void Children(const DOMElement* e, F&& f) {
  for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) f(c);
}

// The test date as days since 30 Dec 1899 (as the host keeps dates).
double Date(const std::string& iso) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
  const int a = (14 - mo) / 12, yy = y + 4800 - a, mm = mo + 12 * a - 3;
  const long jdn = d + (153 * mm + 2) / 5 + 365L * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return static_cast<double>(jdn - 2415019) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// A text of the XML library (UTF-16) as UTF-8 into `out`, whose room is reused.
void Utf8Into(std::string& out, const XMLCh* text) {
  out.clear();
  for (const XMLCh* p = text; p && *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

bool Is(const XMLCh* name, const XMLCh* wanted) { return XMLString::equals(name, wanted); }
bool IsDevice(const XMLCh* name) { return Is(name, u"DEVICE") || Is(name, u"MEDEVICE") || Is(name, u"TESTDEVICE"); }

// The plain import programs' tables: the host's own for the classes an import
// writes, with the host's columns and the indexes an import leaves on them
// (as the test host's database holds them after an import).
constexpr const char* kPlainTables =
    "CREATE TABLE CUSTOMER (CUST_ID INTEGER PRIMARY KEY, F_ACRONYM TEXT, CUST_NO TEXT, FIRST_NAME TEXT,"
    " LAST_NAME TEXT, ADDRESS_LINE1 TEXT, ZIP TEXT, CITY TEXT, COUNTRY TEXT, PHONE_NO TEXT, F_MOBILE_PHONE TEXT,"
    " FAX_NO TEXT, E_MAIL TEXT, URL TEXT, MEMO BLOB);"
    "CREATE TABLE LOCATION (LOCATION_ID INTEGER PRIMARY KEY, CUST_ID INTEGER, LOCATION_NO TEXT, LOCATION_NAME TEXT,"
    " F_BUILDING TEXT, F_FLOOR TEXT, F_ROOM TEXT, F_USER_DEF_00 TEXT, F_USER_DEF_01 TEXT, F_USER_DEF_02 TEXT,"
    " F_USER_DEF_03 TEXT, F_USER_DEF_04 TEXT, F_USER_DEF_05 TEXT, F_USER_DEF_06 TEXT, F_USER_DEF_07 TEXT,"
    " F_USER_DEF_08 TEXT, F_USER_DEF_09 TEXT);"
    "CREATE TABLE MANUFACTURER (MANUFACTURER_ID INTEGER PRIMARY KEY, F_ACRONYM TEXT);"
    "CREATE TABLE DEV_KIND (DEV_KIND_ID INTEGER PRIMARY KEY, DEV_KIND_NO TEXT, F_CATEGORY TEXT, F_IS_ACTIVE INTEGER,"
    " F_MEMO BLOB, RA_INSERT_TIMESTAMP REAL, RA_UPDATE_TIMESTAMP REAL, DSCR TEXT);"
    "CREATE TABLE DEV_TYPE (TYPE_ID INTEGER PRIMARY KEY, TYPE_NO TEXT, DEV_KIND_ID INTEGER, MANUFACTURER_ID INTEGER,"
    " TYPE_NAME TEXT, F_IS_ELECTRIC_DEVICE INTEGER, F_IS_MEDICAL_DEVICE INTEGER, CLASS_EQUIP INTEGER,"
    " F_INSULATION_TYPE INTEGER, TEST_INTERVAL INTEGER, F_INTERVAL_0 INTEGER, F_INTERVAL_1 INTEGER,"
    " F_INTERVAL_2 INTEGER, F_INTERVAL_3 INTEGER, F_INTERVAL_4 INTEGER, F_INTERVAL_5 INTEGER, F_INTERVAL_6 INTEGER,"
    " F_INTERVAL_7 INTEGER, F_INTERVAL_UNIT_0 INTEGER, F_INTERVAL_UNIT_1 INTEGER, F_INTERVAL_UNIT_2 INTEGER,"
    " F_INTERVAL_UNIT_3 INTEGER, F_INTERVAL_UNIT_4 INTEGER, F_INTERVAL_UNIT_5 INTEGER, F_INTERVAL_UNIT_6 INTEGER,"
    " F_INTERVAL_UNIT_7 INTEGER);"
    "CREATE TABLE DEVICE (DEV_ID INTEGER PRIMARY KEY, TYPE_ID INTEGER, SERIAL_NO TEXT, LOCATION_ID INTEGER,"
    " CUST_ID INTEGER, F_HAZARD_CLASS INTEGER, STATUS INTEGER, F_INVENTORY_STATE INTEGER, DEV_NO TEXT,"
    " NEXT_SAFETY_TEST REAL, LAST_SAFETY_TEST REAL, F_NEXT_STANDARD_TEST REAL, F_LAST_STANDARD_TEST REAL,"
    " F_STATUS_OF_STANDARD_TEST INTEGER, COST_CENTRE_ID INTEGER, K_DEPARTMENT_ID INTEGER, CURR_REPORT_ID INTEGER,"
    " LAST_REPORT_ID INTEGER, FIRST_REPORT_ID INTEGER, MEMO BLOB, RA_INSERT_TIMESTAMP REAL,"
    " RA_UPDATE_TIMESTAMP REAL);"
    "CREATE TABLE TEST_REPORT (REPORT_ID INTEGER PRIMARY KEY, DEV_ID INTEGER, K_DUE_DATE_ID INTEGER,"
    " K_TASK_ID INTEGER, REPORT_NO TEXT, TEST_SPEC_NAME TEXT, TESTER_NAME TEXT, F_TEST_KIND TEXT, TEST_DATE REAL,"
    " F_NEXT_TEST_DATE REAL, FINAL_RSLT INTEGER, F_TE_MANUFACTURER_1 TEXT, F_TE_MANUFACTURER_2 TEXT,"
    " F_TE_MANUFACTURER_3 TEXT, F_TE_MANUFACTURER_4 TEXT, F_TE_MANUFACTURER_5 TEXT, F_TE_MANUFACTURER_6 TEXT,"
    " F_TE_MANUFACTURER_7 TEXT, F_TE_MANUFACTURER_8 TEXT, F_TE_TYPE_1 TEXT, F_TE_TYPE_2 TEXT, F_TE_TYPE_3 TEXT,"
    " F_TE_TYPE_4 TEXT, F_TE_TYPE_5 TEXT, F_TE_TYPE_6 TEXT, F_TE_TYPE_7 TEXT, F_TE_TYPE_8 TEXT,"
    " F_TE_SERIAL_NO_1 TEXT, F_TE_SERIAL_NO_2 TEXT, F_TE_SERIAL_NO_3 TEXT, F_TE_SERIAL_NO_4 TEXT,"
    " F_TE_SERIAL_NO_5 TEXT, F_TE_SERIAL_NO_6 TEXT, F_TE_SERIAL_NO_7 TEXT, F_TE_SERIAL_NO_8 TEXT,"
    " F_TE_NEXT_CALIBRATION_1 REAL, F_TE_NEXT_CALIBRATION_2 REAL, F_TE_NEXT_CALIBRATION_3 REAL,"
    " F_TE_NEXT_CALIBRATION_4 REAL, F_TE_NEXT_CALIBRATION_5 REAL, F_TE_NEXT_CALIBRATION_6 REAL,"
    " F_TE_NEXT_CALIBRATION_7 REAL, F_TE_NEXT_CALIBRATION_8 REAL, F_TE_LAST_CALIBRATION_1 REAL,"
    " F_TE_LAST_CALIBRATION_2 REAL, F_TE_LAST_CALIBRATION_3 REAL, F_TE_LAST_CALIBRATION_4 REAL,"
    " F_TE_LAST_CALIBRATION_5 REAL, F_TE_LAST_CALIBRATION_6 REAL, F_TE_LAST_CALIBRATION_7 REAL,"
    " F_TE_LAST_CALIBRATION_8 REAL, MEMO BLOB, F_PROTECTED INTEGER, F_ELECTRONIC_SIGNED INTEGER,"
    " F_SERVICE_PROVIDER_NO TEXT, F_SERVICE_PROVIDER_NAME TEXT, F_SERVICE_PROVIDER_STREET TEXT,"
    " F_SERVICE_PROVIDER_ZIP_CODE TEXT, F_SERVICE_PROVIDER_CITY TEXT, EDBL_TIMESTAMP_1 REAL);"
    "CREATE TABLE TEST_REPORT_ITEM (K_ID INTEGER PRIMARY KEY, REPORT_ID INTEGER, ITEM_NO INTEGER, FUNC_NAME TEXT,"
    " WS_DSCR TEXT);"
    "CREATE TABLE TEST_RSLT (K_ID INTEGER PRIMARY KEY, K_TEST_REPORT_ITEM_ID INTEGER, DSCR TEXT, UNIT TEXT,"
    " LIMIT_MAX REAL, LIMIT_MIN REAL, VALUE_TYPE INTEGER, RSLT_PREFIX TEXT, RSLT_DIGITS INTEGER, RSLT_VALUE REAL,"
    " RSLT_STR_VALUE TEXT, TEST_RSLT INTEGER);"
    "CREATE INDEX ix_CUSTOMER_2 ON CUSTOMER (CUST_NO);"
    "CREATE INDEX ix_CUSTOMER_2_1 ON CUSTOMER (CUST_NO, F_ACRONYM);"
    "CREATE INDEX ix_CUSTOMER_1 ON CUSTOMER (F_ACRONYM);"
    "CREATE INDEX ix_LOCATION_1_3 ON LOCATION (CUST_ID, LOCATION_NAME);"
    "CREATE INDEX ix_LOCATION_3 ON LOCATION (LOCATION_NAME);"
    "CREATE INDEX ix_MANUFACTURER_1 ON MANUFACTURER (F_ACRONYM);"
    "CREATE INDEX ix_DEV_KIND_7 ON DEV_KIND (DSCR);"
    "CREATE INDEX ix_DEV_TYPE_3_4 ON DEV_TYPE (MANUFACTURER_ID, TYPE_NAME);"
    "CREATE INDEX ix_DEV_TYPE_2 ON DEV_TYPE (DEV_KIND_ID);"
    "CREATE INDEX ix_DEV_TYPE_3 ON DEV_TYPE (MANUFACTURER_ID);"
    "CREATE INDEX ix_DEV_TYPE_4_3_2 ON DEV_TYPE (TYPE_NAME, MANUFACTURER_ID, DEV_KIND_ID);"
    "CREATE INDEX ix_DEVICE_4_8 ON DEVICE (CUST_ID, DEV_NO);"
    "CREATE INDEX ix_DEVICE_1 ON DEVICE (TYPE_ID);"
    "CREATE INDEX ix_DEVICE_3 ON DEVICE (LOCATION_ID);"
    "CREATE INDEX ix_DEVICE_16 ON DEVICE (CURR_REPORT_ID);"
    "CREATE INDEX ix_DEVICE_17 ON DEVICE (LAST_REPORT_ID);"
    "CREATE INDEX ix_DEVICE_18 ON DEVICE (FIRST_REPORT_ID);"
    "CREATE INDEX ix_DEVICE_14 ON DEVICE (COST_CENTRE_ID);"
    "CREATE INDEX ix_DEVICE_15 ON DEVICE (K_DEPARTMENT_ID);"
    "CREATE INDEX ix_TEST_REPORT_4 ON TEST_REPORT (REPORT_NO);"
    "CREATE INDEX ix_TEST_REPORT_1 ON TEST_REPORT (DEV_ID);"
    "CREATE INDEX ix_TEST_REPORT_ITEM_1 ON TEST_REPORT_ITEM (REPORT_ID);"
    "CREATE INDEX ix_TEST_RSLT_1 ON TEST_RSLT (K_TEST_REPORT_ITEM_ID)";
constexpr const char* kPlainTableNames[] = {"CUSTOMER", "LOCATION",    "MANUFACTURER",     "DEV_KIND", "DEV_TYPE",
                                            "DEVICE",   "TEST_REPORT", "TEST_REPORT_ITEM", "TEST_RSLT"};

// A number read from a tester's text, or none (NULL) where the text is no number.
struct Number {
  bool has = false;
  double value = 0;
};
Number NumberOf(const std::string& text) {
  Number n;
  if (text.empty()) return n;
  char* end = nullptr;
  n.value = std::strtod(text.c_str(), &end);
  n.has = end == text.c_str() + text.size();
  return n;
}

// The rows of both plain import programs, laid out as the host keeps them: a
// new database, its tables and rows in one transaction, each row by a
// statement prepared once. Each step and each measured value is a report
// item with a result of its own; a visual check is a result of its step's
// item; a device's report references are set once its reports are written.
// A report's items and then its results go in statements of many rows once
// the report is complete. The makers, kinds (the device's text) and types
// already written are found in maps.
class PlainRows {
 public:
  explicit PlainRows(const std::string& file) {
    std::remove(file.c_str());
    ok_ = sqlite3_open(file.c_str(), &db_) == SQLITE_OK && Exec("BEGIN") && Exec(kPlainTables);
    customer_ = Prepare("INSERT INTO CUSTOMER (CUST_NO, F_ACRONYM, ADDRESS_LINE1, ZIP, CITY) VALUES (?, ?, ?, ?, ?)");
    location_ = Prepare("INSERT INTO LOCATION (CUST_ID, LOCATION_NAME) VALUES (?, ?)");
    manufacturer_ = Prepare("INSERT INTO MANUFACTURER (F_ACRONYM) VALUES (?)");
    kind_ = Prepare("INSERT INTO DEV_KIND (DSCR) VALUES (?)");
    type_ = Prepare("INSERT INTO DEV_TYPE (TYPE_NAME, MANUFACTURER_ID, DEV_KIND_ID, CLASS_EQUIP) VALUES (?, ?, ?, ?)");
    device_ = Prepare("INSERT INTO DEVICE (DEV_NO, TYPE_ID, LOCATION_ID, CUST_ID, SERIAL_NO) VALUES (?, ?, ?, ?, ?)");
    reports_ = Prepare(
        "UPDATE DEVICE SET FIRST_REPORT_ID = ?, LAST_REPORT_ID = ?, CURR_REPORT_ID = ?, LAST_SAFETY_TEST = ?,"
        " STATUS = ? WHERE DEV_ID = ?");
    report_ = Prepare(
        "INSERT INTO TEST_REPORT (DEV_ID, REPORT_NO, TESTER_NAME, F_TEST_KIND, TEST_DATE, FINAL_RSLT)"
        " VALUES (?, ?, ?, ?, ?, ?)");
  }
  ~PlainRows() {
    for (sqlite3_stmt* st : {customer_, location_, manufacturer_, kind_, type_, device_, reports_, report_})
      sqlite3_finalize(st);
    for (sqlite3_stmt* st : items_.statements) sqlite3_finalize(st);
    for (sqlite3_stmt* st : results_.statements) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  long long Customer(const std::string& no, const std::string& name, const std::string& street,
                     const std::string& zip, const std::string& city) {
    return Insert(customer_, no, name, street, zip, city);
  }
  long long Location(long long customer, const std::string& name) { return Insert(location_, customer, name); }
  // The device's own text is its kind; a type is one of a maker and a kind.
  long long Device(const std::string& no, const std::string& name, const std::string& type,
                   const std::string& maker, long long location, long long customer, const std::string& serial,
                   long long protection) {
    long long& m = manufacturers_[maker];
    if (!m) m = Insert(manufacturer_, maker);
    long long& k = kinds_[name];
    if (!k) k = Insert(kind_, name);
    key_.assign(type).append(1, '\x01').append(maker).append(1, '\x01').append(name);
    long long& t = types_[key_];
    if (!t) t = Insert(type_, type, m, k, protection);
    first_ = last_ = 0;
    return Insert(device_, no, t, location, customer, serial);
  }
  // A report of the device begun last; its items and results follow.
  void Report(long long device, const std::string& tester, const std::string& kind, double time,
              long long result) {
    Flush();
    std::snprintf(number_, sizeof number_, "P%06lld", ++reportNo_);
    const long long report = Insert(report_, device, std::string(number_), tester, kind, time, result);
    pendingReport_ = report;
    if (!first_) first_ = report;
    if (!last_ || time >= lastTime_) {
      last_ = report;
      lastTime_ = time;
      lastResult_ = result;
    }
  }
  // The device's first and latest report, once its reports are written.
  void DeviceDone(long long device) {
    Flush();
    if (!first_) return;
    Run(reports_, first_, last_, last_, lastTime_, lastResult_, device);
  }
  // A step of the report begun last: its item and its verdict. Gives the
  // item's place among the report's items, by which its visual checks come.
  long long Item(const std::string& function, const std::string& text, long long result) {
    const std::size_t item = NewItem(function, text);
    NewResult(item).result = result;
    return static_cast<long long>(item);
  }
  void Check(long long item, const std::string& question, long long answer) {
    PendingResult& r = NewResult(static_cast<std::size_t>(item));
    r.dscr = question;
    r.result = answer;
  }
  // A measured value of the report begun last: an item of its own and its
  // result, a number where the tester's text is one.
  void Value(const std::string& name, const std::string& value, const std::string& unit,
             const std::string& limit, long long result) {
    PendingResult& r = NewResult(NewItem(name, std::string()));
    r.unit = unit;
    r.limit = NumberOf(limit);
    r.value = NumberOf(value);
    r.type = r.value.has ? 0 : 256;
    if (!r.value.has) r.text = value;
    r.result = result;
  }
  // Commits; 0 when every statement went through, else 1 with the reason.
  int Commit() {
    Flush();
    if (ok_ && Exec("COMMIT")) return 0;
    std::fprintf(stderr, "plain import: %s\n", sqlite3_errmsg(db_));
    return 1;
  }

 private:
  bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) ok_ = false;
    return st;
  }
  // The texts stay where they are until the statement has run; an empty
  // text is NULL, as the host keeps a field nothing was written to.
  static void Bind(sqlite3_stmt* st, int i, const std::string& v) {
    if (v.empty())
      sqlite3_bind_null(st, i);
    else
      sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  static void Bind(sqlite3_stmt* st, int i, long long v) { sqlite3_bind_int64(st, i, v); }
  static void Bind(sqlite3_stmt* st, int i, double v) { sqlite3_bind_double(st, i, v); }
  static void Bind(sqlite3_stmt* st, int i, const Number& v) {
    if (v.has)
      sqlite3_bind_double(st, i, v.value);
    else
      sqlite3_bind_null(st, i);
  }
  template <class... A>
  void Run(sqlite3_stmt* st, const A&... values) {
    int i = 0;
    (Bind(st, ++i, values), ...);
    Step(st);
  }
  template <class... A>
  long long Insert(sqlite3_stmt* st, const A&... values) {
    Run(st, values...);
    return sqlite3_last_insert_rowid(db_);
  }
  sqlite3* db_ = nullptr;
  bool ok_ = false;
  // The rows of the report begun last, not yet written; their room is kept.
  struct PendingItem {
    std::string function, text;
  };
  struct PendingResult {
    std::size_t item = 0;
    std::string dscr, unit, text;
    Number limit, value;
    long long type = 2, result = 0;
  };
  // Statements of 1 to kRows rows of one table, each made when first needed.
  struct Rows {
    const char* insert;
    const char* row;
    std::vector<sqlite3_stmt*> statements;
  };
  static constexpr std::size_t kRows = 64;
  std::size_t NewItem(const std::string& function, const std::string& text) {
    if (itemCount_ == pendingItems_.size()) pendingItems_.emplace_back();
    PendingItem& i = pendingItems_[itemCount_];
    i.function = function;
    i.text = text;
    return itemCount_++;
  }
  PendingResult& NewResult(std::size_t item) {
    if (resultCount_ == pendingResults_.size()) pendingResults_.emplace_back();
    PendingResult& r = pendingResults_[resultCount_++];
    r.item = item;
    r.dscr.clear();
    r.unit.clear();
    r.text.clear();
    r.limit = r.value = Number();
    r.type = 2;
    r.result = 0;
    return r;
  }
  sqlite3_stmt* Statement(Rows& rows, std::size_t n) {
    if (rows.statements.size() <= n) rows.statements.resize(n + 1, nullptr);
    sqlite3_stmt*& st = rows.statements[n];
    if (!st) {
      std::string sql = rows.insert;
      for (std::size_t i = 0; i < n; ++i) sql.append(i ? ", " : "").append(rows.row);
      st = Prepare(sql.c_str());
    }
    return st;
  }
  // Writes the pending items, then their results, kRows rows a statement.
  void Flush() {
    itemIds_.resize(itemCount_);
    for (std::size_t from = 0; from < itemCount_; from += kRows) {
      const std::size_t n = std::min(kRows, itemCount_ - from);
      sqlite3_stmt* st = Statement(items_, n);
      int p = 0;
      for (std::size_t i = from; i < from + n; ++i) {
        Bind(st, ++p, pendingReport_);
        Bind(st, ++p, pendingItems_[i].function);
        Bind(st, ++p, pendingItems_[i].text);
      }
      Step(st);
      // The rows took the ids after the table's largest, one by one.
      const long long last = sqlite3_last_insert_rowid(db_);
      for (std::size_t i = 0; i < n; ++i) itemIds_[from + i] = last - static_cast<long long>(n - 1 - i);
    }
    for (std::size_t from = 0; from < resultCount_; from += kRows) {
      const std::size_t n = std::min(kRows, resultCount_ - from);
      sqlite3_stmt* st = Statement(results_, n);
      int p = 0;
      for (std::size_t i = from; i < from + n; ++i) {
        const PendingResult& r = pendingResults_[i];
        Bind(st, ++p, itemIds_[r.item]);
        Bind(st, ++p, r.dscr);
        Bind(st, ++p, r.unit);
        Bind(st, ++p, r.limit);
        Bind(st, ++p, r.type);
        Bind(st, ++p, r.value);
        Bind(st, ++p, r.text);
        Bind(st, ++p, r.result);
      }
      Step(st);
    }
    itemCount_ = resultCount_ = 0;
  }
  void Step(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) ok_ = false;
    sqlite3_reset(st);
  }
  sqlite3_stmt *customer_, *location_, *manufacturer_, *kind_, *type_, *device_, *reports_, *report_;
  Rows items_{"INSERT INTO TEST_REPORT_ITEM (REPORT_ID, FUNC_NAME, WS_DSCR) VALUES ", "(?, ?, ?)", {}};
  Rows results_{"INSERT INTO TEST_RSLT (K_TEST_REPORT_ITEM_ID, DSCR, UNIT, LIMIT_MAX, VALUE_TYPE, RSLT_VALUE,"
                " RSLT_STR_VALUE, TEST_RSLT) VALUES ",
                "(?, ?, ?, ?, ?, ?, ?, ?)", {}};
  std::vector<PendingItem> pendingItems_;
  std::vector<PendingResult> pendingResults_;
  std::vector<long long> itemIds_;
  std::size_t itemCount_ = 0, resultCount_ = 0;
  long long pendingReport_ = 0;
  std::unordered_map<std::string, long long> manufacturers_, kinds_, types_;
  std::string key_;
  char number_[24] = {};
  long long reportNo_ = 0, first_ = 0, last_ = 0, lastResult_ = 0;
  double lastTime_ = 0;
};

// The tester file's customers, locations, types, devices, reports, items and
// results read from an element tree (Xerces-C DOM) into the plain tables.
int PlainImport(const std::string& file, const std::string& dbFile) {
  Dom dom;
  DOMElement* root = dom.Parse(file);
  if (!root) return 1;
  PlainRows db(dbFile);
  auto attr = [](const DOMElement* e, const XMLCh* name) {
    std::string v;
    Utf8Into(v, e->getAttribute(name));
    return v;
  };
  auto whole = [&](const DOMElement* e, const XMLCh* name) { return std::atoll(attr(e, name).c_str()); };
  auto named = [](const DOMElement* e, const XMLCh* name) {
    return Is(e->getLocalName() ? e->getLocalName() : e->getTagName(), name);
  };
  auto isDevice = [](const DOMElement* e) { return IsDevice(e->getLocalName() ? e->getLocalName() : e->getTagName()); };
  auto device = [&](const DOMElement* d, long long customer, long long location) {
    const long long dev = db.Device(attr(d, u"id"), attr(d, u"txt"), attr(d, u"type"), attr(d, u"manufacturer"),
                                    location, customer, attr(d, u"serialno"), whole(d, u"protection_class"));
    Children(d, [&](const DOMElement* m) {
      if (!named(m, u"MEASUREMENT")) return;
      db.Report(dev, attr(m, u"tester"), attr(m, u"sequence_name"), Date(attr(m, u"time")), whole(m, u"passed"));
      Children(m, [&](const DOMElement* s) {
        if (!named(s, u"MEASUREMENT_STEP")) return;
        const long long item = db.Item(attr(s, u"function"), attr(s, u"txt"), whole(s, u"passed"));
        Children(s, [&](const DOMElement* v) {
          if (named(v, u"SIGHT_CHECK")) {
            db.Check(item, attr(v, u"question"), whole(v, u"answer"));
          } else if (named(v, u"TUPLE")) {
            Children(v, [&](const DOMElement* mv) {
              std::string limit;
              Children(mv, [&](const DOMElement* l) {
                if (named(l, u"LIMIT")) limit = attr(l, u"value");
              });
              db.Value(attr(mv, u"name"), attr(mv, u"value"), attr(mv, u"unit"), limit, whole(mv, u"passed"));
            });
          }
        });
      });
    });
    db.DeviceDone(dev);
  };
  // Locations: the path of property, building, floor and room, a row for each
  // level that holds devices, written with its first device.
  std::function<void(const DOMElement*, long long, const std::string&)> walk =
      [&](const DOMElement* e, long long customer, const std::string& path) {
        Children(e, [&](const DOMElement* c) {
          if (isDevice(c)) return;
          const std::string name = path.empty() ? attr(c, u"txt") : path + "/" + attr(c, u"txt");
          long long location = 0;
          Children(c, [&](const DOMElement* d) {
            if (!isDevice(d)) return;
            if (!location) location = db.Location(customer, name);
            device(d, customer, location);
          });
          walk(c, customer, name);
        });
      };
  Children(root, [&](const DOMElement* database) {
    Children(database, [&](const DOMElement* list) {
      if (!named(list, u"CUSTOMERLIST")) return;
      Children(list, [&](const DOMElement* c) {
        const long long customer =
            db.Customer(attr(c, u"id"), attr(c, u"txt"), attr(c, u"street"), attr(c, u"zip"), attr(c, u"city"));
        walk(c, customer, "");
      });
    });
  });
  return db.Commit();
}

// The same rows read from the file as one stream (Xerces-C SAX2): each
// element's row is written as the element starts (a measured value's when
// its limits have been read), in the order of the file; a location's devices
// come before the locations inside it in the generated files, so the rows
// are the DOM program's.
class ImportHandler : public DefaultHandler {
 public:
  explicit ImportHandler(PlainRows& db) : db_(db) {}
  void startElement(const XMLCh* const, const XMLCh* const name, const XMLCh* const, const Attributes& a) override {
    const Kind parent = open_.empty() ? Kind::None : open_.back();
    Kind kind = Kind::Other;
    switch (parent) {
      case Kind::None: kind = Kind::Root; break;
      case Kind::Root: kind = Kind::Database; break;
      case Kind::Database: kind = Is(name, u"CUSTOMERLIST") ? Kind::List : Kind::Other; break;
      case Kind::List:
        kind = Kind::Customer;
        customer_ = db_.Customer(Get(a, u"id"), Get(a, u"txt", 1), Get(a, u"street", 2), Get(a, u"zip", 3),
                                 Get(a, u"city", 4));
        path_.clear();
        break;
      case Kind::Customer:
      case Kind::Location:
        if (IsDevice(name)) {
          // Only a location's devices are written, the location with its first.
          if (parent == Kind::Location) {
            kind = Kind::Device;
            if (!locations_.back()) locations_.back() = db_.Location(customer_, path_);
            device_ = db_.Device(Get(a, u"id"), Get(a, u"txt", 1), Get(a, u"type", 2), Get(a, u"manufacturer", 3),
                                 locations_.back(), customer_, Get(a, u"serialno", 4), Whole(a, u"protection_class"));
          }
        } else {
          kind = Kind::Location;
          levels_.push_back(path_.size());
          if (!path_.empty()) path_ += '/';
          path_ += Get(a, u"txt");
          locations_.push_back(0);
        }
        break;
      case Kind::Device:
        if (Is(name, u"MEASUREMENT")) {
          kind = Kind::Report;
          db_.Report(device_, Get(a, u"tester"), Get(a, u"sequence_name", 1), Date(Get(a, u"time", 2)),
                     Whole(a, u"passed"));
        }
        break;
      case Kind::Report:
        if (Is(name, u"MEASUREMENT_STEP")) {
          kind = Kind::Step;
          item_ = db_.Item(Get(a, u"function"), Get(a, u"txt", 1), Whole(a, u"passed"));
        }
        break;
      case Kind::Step:
        if (Is(name, u"SIGHT_CHECK"))
          db_.Check(item_, Get(a, u"question"), Whole(a, u"answer"));
        else if (Is(name, u"TUPLE"))
          kind = Kind::Tuple;
        break;
      case Kind::Tuple:
        kind = Kind::Value;
        for (int i = 0; i < 3; ++i) Utf8Into(value_[i], a.getValue(kValueNames[i]));
        passed_ = Whole(a, u"passed");
        limit_.clear();
        break;
      case Kind::Value:
        if (Is(name, u"LIMIT")) Utf8Into(limit_, a.getValue(u"value"));
        break;
      default: break;
    }
    open_.push_back(kind);
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    if (open_.back() == Kind::Value) db_.Value(value_[0], value_[1], value_[2], limit_, passed_);
    if (open_.back() == Kind::Device) db_.DeviceDone(device_);
    if (open_.back() == Kind::Location) {
      path_.resize(levels_.back());
      levels_.pop_back();
      locations_.pop_back();
    }
    open_.pop_back();
  }

 private:
  enum class Kind { None, Root, Database, List, Customer, Location, Device, Report, Step, Tuple, Value, Other };
  static constexpr const XMLCh* kValueNames[3] = {u"name", u"value", u"unit"};
  // The attribute's value (empty when it is missing) in the slot's room.
  const std::string& Get(const Attributes& a, const XMLCh* name, int slot = 0) {
    Utf8Into(texts_[slot], a.getValue(name));
    return texts_[slot];
  }
  long long Whole(const Attributes& a, const XMLCh* name) { return std::atoll(Get(a, name, 5).c_str()); }
  PlainRows& db_;
  std::vector<Kind> open_;
  std::vector<std::size_t> levels_;
  std::vector<long long> locations_;
  std::string path_, limit_;
  std::array<std::string, 6> texts_;
  std::array<std::string, 3> value_;
  long long customer_ = 0, device_ = 0, item_ = 0, passed_ = 0;
};

int PlainStreamImport(const std::string& file, const std::string& dbFile) {
  XMLPlatformUtils::Initialize();
  int status = 1;
  {
    PlainRows db(dbFile);
    ImportHandler handler(db);
    std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    try {
      reader->parse(file.c_str());
      status = db.Commit();
    } catch (const SAXParseException&) {
      std::fprintf(stderr, "plain streaming import: the file is not well formed\n");
    } catch (const XMLException&) {
      std::fprintf(stderr, "plain streaming import: the file cannot be read\n");
    }
  }
  XMLPlatformUtils::Terminate();
  return status;
}

// Whether the tables of two plain databases hold the same rows, column by
// column with their types; the first difference goes to stderr.
bool SameRows(const std::string& a, const std::string& b, long long& rows) {
  sqlite3 *da = nullptr, *dbb = nullptr;
  bool same = sqlite3_open_v2(a.c_str(), &da, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_open_v2(b.c_str(), &dbb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  rows = 0;
  for (const char* table : kPlainTableNames) {
    if (!same) break;
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
    sqlite3_stmt *sa = nullptr, *sb = nullptr;
    same = sqlite3_prepare_v2(da, sql.c_str(), -1, &sa, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(dbb, sql.c_str(), -1, &sb, nullptr) == SQLITE_OK;
    while (same) {
      const int ra = sqlite3_step(sa), rb = sqlite3_step(sb);
      if (ra != rb) {
        std::fprintf(stderr, "%s: the rows after %lld differ in number\n", table, rows);
        same = false;
      }
      if (!same || ra != SQLITE_ROW) break;
      ++rows;
      for (int i = 0; same && i < sqlite3_column_count(sa); ++i) {
        const int type = sqlite3_column_type(sa, i);
        if (type != sqlite3_column_type(sb, i)) {
          same = false;
        } else if (type == SQLITE_INTEGER) {
          same = sqlite3_column_int64(sa, i) == sqlite3_column_int64(sb, i);
        } else if (type == SQLITE_FLOAT) {
          same = sqlite3_column_double(sa, i) == sqlite3_column_double(sb, i);
        } else if (type != SQLITE_NULL) {
          const void* ta = sqlite3_column_blob(sa, i);
          const void* tb = sqlite3_column_blob(sb, i);
          const int n = sqlite3_column_bytes(sa, i);
          same = n == sqlite3_column_bytes(sb, i) && (n == 0 || std::memcmp(ta, tb, static_cast<std::size_t>(n)) == 0);
        }
      }
      if (!same) std::fprintf(stderr, "%s: row %lld differs\n", table, static_cast<long long>(sqlite3_column_int64(sa, 0)));
    }
    sqlite3_finalize(sa);
    sqlite3_finalize(sb);
  }
  sqlite3_close(da);
  sqlite3_close(dbb);
  return same;
}

// Whether the plain programs' tables are the host's as the import left them:
// the same columns (name, type, NOT NULL, key) and the same indexes (name and
// columns) in every table they write; the first difference goes to stderr.
bool SameTables(const std::string& host, const std::string& plain) {
  auto layout = [](const std::string& file) {
    std::vector<std::string> lines;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      for (const char* table : kPlainTableNames) {
        for (const char* sql :
             {"SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk FROM pragma_table_info(?1) ORDER BY cid",
              "SELECT l.name || ' ' || group_concat(i.name, ',') FROM pragma_index_list(?1) l,"
              " pragma_index_info(l.name) i GROUP BY l.name ORDER BY l.name"}) {
          sqlite3_stmt* st = nullptr;
          if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) continue;
          sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
          while (sqlite3_step(st) == SQLITE_ROW) {
            std::string& line = lines.emplace_back(table);
            line.append(": ").append(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
          }
          sqlite3_finalize(st);
        }
      }
    }
    sqlite3_close(db);
    return lines;
  };
  const std::vector<std::string> a = layout(host), b = layout(plain);
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (!a.empty() && ia == a.end() && ib == b.end()) return true;
  std::fprintf(stderr, "the host's table layout: %s; the plain programs': %s\n", ia == a.end() ? "(none)" : ia->c_str(),
               ib == b.end() ? "(none)" : ib->c_str());
  return false;
}

// The staging path's work done plainly: the host's devices, each with its
// customer, type, maker, kind, location and cost centre, read once into a
// hash map by customer name and device number; the file streamed once with
// the SAX reader (no namespace processing: the file's elements have no
// prefix), its names compared as the parser gives them (UTF-16) and only
// the values staged converted to UTF-8; one staged row per test (device,
// customer, location and test columns, and what the host holds for its
// device) inserted by one prepared statement, in one transaction.
class StageHandler : public DefaultHandler {
 public:
  // The host's answer for a device: customer name and id, device number and
  // id, type name and id, location name and id, cost centre, maker, kind,
  // serial number and hazard class.
  using Found = std::array<std::string, 13>;
  using HostDevices = std::unordered_map<std::string, Found>;

  StageHandler(const HostDevices& host, sqlite3_stmt* insert) : host_(host), insert_(insert) {}

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const name,
                    const Attributes& a) override {
    if (Same(name, u"MEASUREMENT")) {
      if (inDevice_) Stage(a);
    } else if (Same(name, u"DEVICE")) {
      inDevice_ = true;
      for (std::size_t i = 0; i < device_.size(); ++i) Value(a, kDeviceFields[i], device_[i]);
      key_.assign(customer_).push_back('\0');
      key_ += device_[0];
      const auto it = host_.find(key_);
      found_ = it == host_.end() ? &none_ : &it->second;
    } else if (!inDevice_ && IsLevel(name)) {
      levels_.push_back(path_.size());
      if (!path_.empty()) path_ += '/';
      AppendUtf8(path_, a.getValue(u"txt"));
    } else if (Same(name, u"CUSTOMER")) {
      Value(a, u"txt", customer_);
      path_.clear();
    }
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const name) override {
    if (Same(name, u"DEVICE")) {
      inDevice_ = false;
    } else if (!inDevice_ && IsLevel(name)) {
      path_.resize(levels_.back());
      levels_.pop_back();
    }
  }
  bool Failed() const { return failed_; }

 private:
  static constexpr const char16_t* kDeviceFields[] = {u"id", u"txt", u"type", u"manufacturer", u"serialno"};

  static bool Same(const XMLCh* a, const char16_t* b) {
    for (; *a == *b; ++a, ++b)
      if (!*a) return true;
    return false;
  }
  static bool IsLevel(const XMLCh* name) {
    return Same(name, u"ROOM") || Same(name, u"PLANE") || Same(name, u"BUILDING") || Same(name, u"PROPERTY");
  }
  // UTF-16 to UTF-8, appended.
  static void AppendUtf8(std::string& out, const XMLCh* s) {
    for (; s && *s; ++s) {
      char32_t c = *s;
      if (c < 0x80) {
        out += static_cast<char>(c);
        continue;
      }
      if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (*++s - 0xDC00);
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      } else if (c >= 0x800) {
        out += static_cast<char>(0xE0 | c >> 12);
      }
      if (c >= 0x800) out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      else out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  static void Value(const Attributes& a, const char16_t* name, std::string& out) {
    out.clear();
    AppendUtf8(out, a.getValue(name));
  }
  static long long Number(const XMLCh* s) {
    long long n = 0;
    bool negative = s && *s == u'-';
    for (s += negative ? 1 : 0; s && *s >= u'0' && *s <= u'9'; ++s) n = n * 10 + (*s - u'0');
    return negative ? -n : n;
  }
  void Bind(int i, const std::string& v) {
    sqlite3_bind_text(insert_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  void Stage(const Attributes& a) {
    Value(a, u"tester", tester_);
    Value(a, u"time", time_);
    Bind(1, customer_);
    Bind(2, path_);
    for (int i = 0; i < 5; ++i) Bind(3 + i, device_[static_cast<std::size_t>(i)]);
    Bind(8, tester_);
    sqlite3_bind_double(insert_, 9, Date(time_));
    sqlite3_bind_int64(insert_, 10, Number(a.getValue(u"passed")));
    for (int i = 0; i < 13; ++i) Bind(11 + i, (*found_)[static_cast<std::size_t>(i)]);
    if (sqlite3_step(insert_) != SQLITE_DONE) failed_ = true;
    sqlite3_reset(insert_);
  }

  const HostDevices& host_;
  sqlite3_stmt* insert_;
  const Found none_{};
  const Found* found_ = &none_;
  std::string customer_, path_, key_, tester_, time_;
  std::vector<std::size_t> levels_;
  bool inDevice_ = false, failed_ = false;
  std::array<std::string, 5> device_;
};

int PlainStage(const std::string& file, const std::string& dbFile, const std::string& hostDb) {
  // The host's devices, read once: of two customers of one name the first
  // (by id) counts, of two devices of one number under it the first.
  StageHandler::HostDevices host;
  {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(hostDb.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(
            db,
            "SELECT c.F_ACRONYM, c.CUST_ID, d.DEV_NO, d.DEV_ID, t.TYPE_NAME, t.TYPE_ID, l.LOCATION_NAME,"
            " l.LOCATION_ID, cc.COST_CENTRE_NAME, m.F_ACRONYM, k.DSCR, d.SERIAL_NO, d.F_HAZARD_CLASS "
            "FROM CUSTOMER c JOIN DEVICE d ON d.CUST_ID = c.CUST_ID "
            "LEFT JOIN DEV_TYPE t ON t.TYPE_ID = d.TYPE_ID LEFT JOIN MANUFACTURER m"
            " ON m.MANUFACTURER_ID = t.MANUFACTURER_ID LEFT JOIN DEV_KIND k ON k.DEV_KIND_ID = t.DEV_KIND_ID "
            "LEFT JOIN LOCATION l ON l.LOCATION_ID = d.LOCATION_ID LEFT JOIN COST_CENTRE cc"
            " ON cc.COST_CENTRE_ID = d.COST_CENTRE_ID ORDER BY c.CUST_ID, d.DEV_ID",
            -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "plain staging: %s\n", sqlite3_errmsg(db));
      sqlite3_close(db);
      return 1;
    }
    std::string key;
    auto text = [&](int i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
               : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
      key = text(0);
      key.push_back('\0');
      key += text(2);
      const auto [it, added] = host.try_emplace(key);
      if (added)
        for (int i = 0; i < 13; ++i) it->second[static_cast<std::size_t>(i)] = text(i);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  std::remove(dbFile.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 1;
  }
  sqlite3_exec(db,
               "BEGIN; CREATE TABLE staged (pos INTEGER PRIMARY KEY, customer TEXT, location TEXT, device TEXT,"
               " name TEXT, type TEXT, manufacturer TEXT, serial TEXT, tester TEXT, time REAL, result INTEGER,"
               " import INTEGER, m_customer TEXT, m_customer_id TEXT, m_device TEXT, m_device_id TEXT, m_type TEXT,"
               " m_type_id TEXT, m_location TEXT, m_location_id TEXT, m_cost_centre TEXT, m_manufacturer TEXT,"
               " m_kind TEXT, m_serial TEXT, m_hazard_class TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO staged (customer, location, device, name, type, manufacturer, serial, tester, time,"
                     " result, import, m_customer, m_customer_id, m_device, m_device_id, m_type, m_type_id,"
                     " m_location, m_location_id, m_cost_centre, m_manufacturer, m_kind, m_serial, m_hazard_class)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  int status = 1;
  XMLPlatformUtils::Initialize();
  {
    std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, false);
    StageHandler handler(host, insert);
    reader->setContentHandler(&handler);
    reader->parse(file.c_str());
    if (insert && !handler.Failed() && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
      status = 0;
  }
  XMLPlatformUtils::Terminate();
  if (status != 0) std::fprintf(stderr, "plain staging: %s\n", sqlite3_errmsg(db));
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return status;
}

// Appends a column's UTF-8 text as an attribute value, escaped as the
// export escapes it.
void AppendXml(std::string& out, const unsigned char* t) {
  if (!t) return;
  const unsigned char* run = t;
  for (const unsigned char* p = t; *p; ++p) {
    const char* escaped = nullptr;
    switch (*p) {
      case '&': escaped = "&amp;"; break;
      case '<': escaped = "&lt;"; break;
      case '"': escaped = "&quot;"; break;
      case '\t': escaped = "&#x9;"; break;
      case '\n': escaped = "&#xA;"; break;
      case '\r': escaped = "&#xD;"; break;
      default: continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out += escaped;
    run = p + 1;
  }
  out += reinterpret_cast<const char*>(run);
}

// The export file read back as the export's dialog reads it: one streaming
// pass that looks at each element's name, "id" and "txt" (compared in the
// parser's own characters, nothing converted).
class ExportReadBack : public DefaultHandler {
 public:
  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const, const Attributes& a) override {
    static const XMLCh kId[] = {chLatin_i, chLatin_d, chNull}, kTxt[] = {chLatin_t, chLatin_x, chLatin_t, chNull};
    const XMLCh* id = a.getValue(kId);
    const XMLCh* txt = a.getValue(kTxt);
    if ((id && *id) || (txt && *txt)) ++named;
  }
  std::size_t named = 0;
};

// The host database's customers, locations and devices (with kind, type and
// maker) joined in one query and written as the same nested XML with the
// same attributes as the export file into one buffer, the file written at
// once, then the text read back as the export does once it has made it.
int PlainExport(const std::string& dbFile, const std::string& out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT c.CUST_NO, c.F_ACRONYM, c.ADDRESS_LINE1, c.ZIP, c.CITY, c.COUNTRY, l.LOCATION_NAME, d.DEV_NO,"
      " k.DSCR, t.TYPE_NAME, m.F_ACRONYM, d.SERIAL_NO "
      "FROM DEVICE d LEFT JOIN CUSTOMER c ON c.CUST_ID = d.CUST_ID "
      "LEFT JOIN LOCATION l ON l.LOCATION_ID = d.LOCATION_ID LEFT JOIN DEV_TYPE t ON t.TYPE_ID = d.TYPE_ID "
      "LEFT JOIN DEV_KIND k ON k.DEV_KIND_ID = t.DEV_KIND_ID "
      "LEFT JOIN MANUFACTURER m ON m.MANUFACTURER_ID = t.MANUFACTURER_ID ORDER BY c.CUST_ID, l.LOCATION_ID, d.DEV_ID";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "plain export: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<VARDOLIN>\n\n  <DATABASE version=\"\">";
  std::string customer, location;
  bool first = true;
  int levels = 0;
  static const char* const kLevel[] = {"PROPERTY", "BUILDING", "PLANE", "ROOM"};
  auto indent = [&](int level) {
    text += '\n';
    text.append(static_cast<std::size_t>(2 * level), ' ');
  };
  auto closeLocation = [&] {
    for (int i = levels - 1; i >= 0; --i) {
      indent(3 + i);
      text += "</";
      text += kLevel[i];
      text += '>';
    }
    levels = 0;
  };
  auto column = [&](int i) { return sqlite3_column_text(st, i); };
  auto attr = [&](const char* name, const unsigned char* value) {
    text += ' ';
    text += name;
    text += "=\"";
    AppendXml(text, value);
    text += '"';
  };
  auto same = [](const std::string& held, const unsigned char* t) {
    return held == (t ? reinterpret_cast<const char*>(t) : "");
  };
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (first || !same(customer, column(0))) {
      closeLocation();
      if (!first) {
        indent(2);
        text += "</CUSTOMER>";
      }
      indent(2);
      text += "<CUSTOMER";
      attr("city", column(4));
      attr("country", column(5));
      text += " fax=\"\" firstname=\"\" guid=\"\" handy=\"\" homepage=\"\"";
      attr("id", column(0));
      text += " info=\"\" lastname=\"\" mail=\"\" notice=\"\" phone=\"\"";
      attr("street", column(2));
      attr("txt", column(1));
      attr("zip", column(3));
      text += '>';
      customer = column(0) ? reinterpret_cast<const char*>(column(0)) : "";
      first = false;
      location = "\x01";
    }
    if (!same(location, column(6))) {
      closeLocation();
      location = column(6) ? reinterpret_cast<const char*>(column(6)) : "";
      std::size_t start = 0;
      for (; levels < 4 && start <= location.size(); ++levels) {
        const std::size_t slash = location.find('/', start);
        const std::size_t end = slash == std::string::npos ? location.size() : slash;
        const std::string part = location.substr(start, end - start);
        indent(3 + levels);
        text += '<';
        text += kLevel[levels];
        text += " area=\"\" city=\"\" country=\"\" id=\"";
        text += kLevel[levels][0];
        text += "-0";
        text += static_cast<char>('1' + levels);
        text += "\" notice=\"\" street=\"\"";
        attr("txt", reinterpret_cast<const unsigned char*>(part.c_str()));
        text += " zip=\"\">";
        if (slash == std::string::npos) {
          ++levels;
          break;
        }
        start = slash + 1;
      }
    }
    indent(3 + levels);
    text += "<TESTDEVICE costcentre=\"\" department=\"\" guid=\"\"";
    attr("id", column(7));
    text += " info=\"\"";
    attr("manufacturer", column(10));
    attr("serialno", column(11));
    attr("txt", column(8));
    attr("type", column(9));
    text += "/>";
  }
  closeLocation();
  if (!first) {
    indent(2);
    text += "</CUSTOMER>";
  }
  text += "\n  </DATABASE>\n\n</VARDOLIN>\n";
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) return 1;
  // The text read back from memory as the export's dialog reads it.
  XMLPlatformUtils::Initialize();
  std::size_t named = 0;
  {
    std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    ExportReadBack handler;
    reader->setContentHandler(&handler);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "export", false);
    reader->parse(source);
    named = handler.named;
  }
  XMLPlatformUtils::Terminate();
  return named > 0 ? 0 : 1;
}

long long Count(const std::string& dbFile, const char* table) {
  sqlite3* db = nullptr;
  long long n = -1;
  if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

void Tail(const std::string& log) {
  std::FILE* f = std::fopen(log.c_str(), "r");
  if (!f) return;
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  if (text.size() > 2000) text = text.substr(text.size() - 2000);
  std::fprintf(stderr, "%s\n", text.c_str());
}

bool Check(const Usage& u, const char* what, const std::string& log) {
  if (u.status == 0) return true;
  std::fprintf(stderr, "%s failed (status %d):\n", what, u.status);
  Tail(log);
  return false;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The CPU times and peak memories of one program over the rounds.
struct Rounds {
  std::vector<double> cpu, mb;
  void Add(const Usage& u) {
    cpu.push_back(u.cpu);
    mb.push_back(u.peakMb);
  }
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  double Cpu() const { return Median(cpu); }
  double Mb() const { return Median(mb); }
  // The rounds' CPU times, for the reader to judge how busy the machine was.
  std::string Spread() const {
    std::string s;
    for (double c : cpu) {
      char t[32];
      std::snprintf(t, sizeof t, "%s%.2f", s.empty() ? "" : " ", c);
      s += t;
    }
    return s;
  }
  // Each round's CPU time over the baseline's of the same round.
  std::vector<double> Ratios(const Rounds& base) const {
    std::vector<double> r;
    for (std::size_t i = 0; i < cpu.size() && i < base.cpu.size(); ++i)
      r.push_back(base.cpu[i] > 0 ? cpu[i] / base.cpu[i] : 0.0);
    return r;
  }
  std::string RatioSpread(const Rounds& base) const { return List(Ratios(base)); }
  static std::string List(const std::vector<double>& values) {
    std::string s;
    for (double v : values) {
      char t[32];
      std::snprintf(t, sizeof t, "%s%.2f", s.empty() ? "" : " ", v);
      s += t;
    }
    return s;
  }
  // The lowest and highest of the values, as "a to b".
  static std::string Range(const std::vector<double>& values) {
    if (values.empty()) return "none";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char t[64];
    std::snprintf(t, sizeof t, "%.2f to %.2f", *low, *high);
    return t;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--plain-import") == 0) return PlainImport(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--plain-stream-import") == 0) return PlainStreamImport(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "--plain-stage") == 0) return PlainStage(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "--plain-export") == 0) return PlainExport(argv[2], argv[3]);
  int rounds = 3;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};

  const fs::path self = SelfPath();
  const std::string host = (self.parent_path().parent_path() / "vard-host").string();
  const fs::path dir = fs::temp_directory_path() / ("bench_import_scale." + std::to_string(getpid()));
  fs::create_directories(dir);
  auto at = [&](const std::string& name) { return (dir / name).string(); };
  const std::string log = at("child.log");

  std::printf("each figure is the median of %d rounds; the import and the plain programs take turns going first\n",
              rounds);
  std::printf("devices   file MB  import s  plain s  ratio  import MB  plain MB  mem ratio  ms/device  reports\n");
  struct Point {
    int devices;
    double perDevice, plainPerDevice, streamPerDevice;
    Rounds imp, plain, stream;
  };
  std::vector<Point> points;
  std::vector<std::string> spreads;
  // Every figure the README quotes, in its words: the median of the rounds
  // and, in brackets, the lowest and highest round.
  std::vector<std::string> figures;
  // The staging path at 10,000 devices and more, on copies of the database
  // of the last round's import (every device is found there), with a host
  // tree of its own that keeps its settings, against the plain staging
  // program; the two take turns going first. The record editor is closed
  // without importing: the run ends as not imported.
  auto stagingRounds = [&](int devices, const std::string& file, const std::string& hostDb) {
    const std::string stageDb = at("stage.sqlite"), plainStage = at("plain-stage.sqlite");
    Rounds stage, plainSt;
    for (int round = 0; round < rounds; ++round)
      for (int side = 0; side < 2; ++side) {
        fs::copy_file(hostDb, stageDb, fs::copy_options::overwrite_existing);
        if ((side + round) % 2 == 0) {
          Usage s = RunChild(
              {host, "--root", at("root-staging"), "--db", stageDb, "--set", "use importtable=1", "import", file},
              log);
          if (s.status == 1) s.status = 0;
          if (!Check(s, "vard-host staging", log)) return false;
          stage.Add(s);
        } else {
          const Usage s = RunChild({self.string(), "--plain-stage", file, plainStage, stageDb}, log);
          if (!Check(s, "plain staging", log)) return false;
          plainSt.Add(s);
        }
      }
    const long long plainRows = Count(plainStage, "staged"), matched = Count(plainStage, "staged WHERE m_device_id <> ''");
    spreads.push_back("staging " + std::to_string(devices) + " devices: product " + stage.Spread() + ", plain " +
                      plainSt.Spread() + "; ratio " + stage.RatioSpread(plainSt));
    std::printf("staging %d devices (%d rows): %.2f s (%.0f MB), plain streaming read, matched inserts %.2f s "
                "(%.0f MB; %lld rows, %lld matched)\n",
                devices, devices * BenchFiles::kTestsPerDevice, stage.Cpu(), stage.Mb(), plainSt.Cpu(), plainSt.Mb(),
                plainRows, matched);
    std::printf("ratio: staging fill+match CPU time / plain streaming read and inserts matched against the host "
                "database, %d devices %.2f\n",
                devices, stage.Cpu() / plainSt.Cpu());
    figures.push_back(Format("staging path's CPU time / plain program's, %d devices: %.2f (rounds %s; %s s against "
                             "%s s a round); peak memory %.0f MB against %.0f MB",
                             devices, stage.Cpu() / plainSt.Cpu(), Rounds::Range(stage.Ratios(plainSt)).c_str(),
                             Rounds::Range(stage.cpu).c_str(), Rounds::Range(plainSt.cpu).c_str(), stage.Mb(),
                             plainSt.Mb()));
    std::fflush(stdout);
    return true;
  };
  for (int devices : sizes) {
    const std::string file = at("testers-" + std::to_string(devices) + ".xml");
    const std::string hostDb = at("host-" + std::to_string(devices) + ".sqlite");
    const std::string plainDb = at("plain-" + std::to_string(devices) + ".sqlite");
    const std::string streamDb = at("stream-" + std::to_string(devices) + ".sqlite");
    if (!BenchFiles::WriteLargeTesterFile(file, devices)) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
    const double fileMb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    Rounds imp, plain, stream;
    long long reports = 0;
    // Each round the three programs start in turn one later.
    for (int round = 0; round < rounds; ++round)
      for (int side = 0; side < 3; ++side) {
        if ((side + round) % 3 == 2) {
          const Usage u = RunChild({self.string(), "--plain-stream-import", file, streamDb}, log);
          if (!Check(u, "plain streaming import", log)) return 1;
          stream.Add(u);
        } else if ((side + round) % 3 == 0) {
          std::remove(hostDb.c_str());
          const Usage u = RunChild({host, "--root", at("root"), "--db", hostDb, "import", file}, log);
          if (!Check(u, "vard-host import", log)) return 1;
          imp.Add(u);
          reports = Count(hostDb, "TEST_REPORT");
        } else {
          const Usage u = RunChild({self.string(), "--plain-import", file, plainDb}, log);
          if (!Check(u, "plain import", log)) return 1;
          plain.Add(u);
        }
      }
    if (reports != static_cast<long long>(devices) * BenchFiles::kTestsPerDevice)
      std::fprintf(stderr, "the import wrote %lld reports for %d devices\n", reports, devices);
    if (!SameTables(hostDb, streamDb)) {
      std::fprintf(stderr, "the plain programs' tables are not the host's\n");
      return 1;
    }
    long long rows = 0;
    if (!SameRows(plainDb, streamDb, rows)) {
      std::fprintf(stderr, "the plain streaming import's rows differ from the plain DOM program's\n");
      return 1;
    }
    const double perDevice = imp.Cpu() / devices * 1000.0;
    points.push_back(
        {devices, perDevice, plain.Cpu() / devices * 1000.0, stream.Cpu() / devices * 1000.0, imp, plain, stream});
    spreads.push_back(std::to_string(devices) + " devices: import " + imp.Spread() + ", plain " + plain.Spread() +
                      ", plain streaming " + stream.Spread() + "; ratio " + imp.RatioSpread(plain) +
                      ", to the streaming program " + imp.RatioSpread(stream));
    std::printf("%7d %9.1f %9.2f %8.2f %6.2f %10.0f %9.0f %10.2f %10.3f %8lld\n", devices, fileMb, imp.Cpu(),
                plain.Cpu(), imp.Cpu() / plain.Cpu(), imp.Mb(), plain.Mb(), imp.Mb() / plain.Mb(), perDevice,
                reports);
    std::printf("ratio: import CPU time / plain Xerces DOM + prepared SQLite inserts, %d devices %.2f\n", devices,
                imp.Cpu() / plain.Cpu());
    std::printf("ratio: import peak memory / plain program's peak memory, %d devices %.2f\n", devices,
                imp.Mb() / plain.Mb());
    std::printf("plain streaming program, %d devices: %.2f s, %.0f MB; its %lld rows the DOM program's\n", devices,
                stream.Cpu(), stream.Mb(), rows);
    std::printf("ratio: import CPU time / plain Xerces SAX2 stream + prepared SQLite inserts, %d devices %.2f\n",
                devices, imp.Cpu() / stream.Cpu());
    std::printf("ratio: import peak memory / plain streaming program's peak memory, %d devices %.2f\n", devices,
                imp.Mb() / stream.Mb());
    figures.push_back(Format("import CPU time / plain program's, %d devices: %.2f (rounds %s; %s s against %s s a "
                             "round); peak memory %.2f of the plain program's",
                             devices, imp.Cpu() / plain.Cpu(), Rounds::Range(imp.Ratios(plain)).c_str(),
                             Rounds::Range(imp.cpu).c_str(), Rounds::Range(plain.cpu).c_str(),
                             imp.Mb() / plain.Mb()));
    figures.push_back(Format("import CPU time / plain streaming program's, %d devices: %.2f (rounds %s; %s s against "
                             "%s s a round); peak memory %.0f MB against %.0f MB, %.2f of the streaming program's",
                             devices, imp.Cpu() / stream.Cpu(), Rounds::Range(imp.Ratios(stream)).c_str(),
                             Rounds::Range(imp.cpu).c_str(), Rounds::Range(stream.cpu).c_str(), imp.Mb(),
                             stream.Mb(), imp.Mb() / stream.Mb()));
    std::fflush(stdout);

    if (devices >= 10000) {
      // The database of the last round's import: the export reads it.
      const std::string out = at("export.qtr"), plainOut = at("plain-export.xml");
      Rounds exp, plainExp;
      for (int round = 0; round < rounds; ++round)
        for (int side = 0; side < 2; ++side) {
          if ((side + round) % 2 == 0) {
            const Usage u = RunChild({host, "--root", at("root"), "--db", hostDb, "export", out}, log);
            if (!Check(u, "vard-host export", log)) return 1;
            exp.Add(u);
          } else {
            const Usage u = RunChild({self.string(), "--plain-export", hostDb, plainOut}, log);
            if (!Check(u, "plain export", log)) return 1;
            plainExp.Add(u);
          }
        }
      spreads.push_back("export: product " + exp.Spread() + ", plain " + plainExp.Spread() + "; ratio " +
                        exp.RatioSpread(plainExp));
      std::printf("export  %d devices: %.2f s (%.0f MB), plain join, write and read-back %.2f s (%.0f MB)\n", devices,
                  exp.Cpu(), exp.Mb(), plainExp.Cpu(), plainExp.Mb());
      std::printf("ratio: export CPU time (host reads, file written, its text parsed) / plain join, write and read-back "
                  "of the same records, %d devices %.2f\n",
                  devices, exp.Cpu() / plainExp.Cpu());
      figures.push_back(Format("export CPU time / plain counterpart's, %d devices: %.2f (rounds %s)", devices,
                               exp.Cpu() / plainExp.Cpu(), Rounds::Range(exp.Ratios(plainExp)).c_str()));
    }
    if (devices >= 10000 && !stagingRounds(devices, file, hostDb)) return 1;
    std::remove(file.c_str());
    std::remove(plainDb.c_str());
    std::remove(streamDb.c_str());
    std::remove(hostDb.c_str());
  }
  // The last two counts: at 10,000 devices and more the start-up's share is
  // gone. Each side's growth is its median time per device at the larger
  // count over that at the smaller; the product's is then set against the
  // plain program's, which grows by the same file and database sizes.
  if (points.size() >= 2) {
    const Point& from = points[points.size() - 2];
    const Point& to = points.back();
    const double growth = to.perDevice / from.perDevice, plainGrowth = to.plainPerDevice / from.plainPerDevice;
    const double streamGrowth = to.streamPerDevice / from.streamPerDevice;
    std::printf("growth of the CPU time per device, %d / %d devices: import %.2f, plain program %.2f\n", to.devices,
                from.devices, growth, plainGrowth);
    std::printf("ratio: import CPU time per device, %d / %d devices (linear 1) %.2f\n", to.devices, from.devices,
                growth);
    std::printf("ratio: import's growth of the CPU time per device / plain program's, %d / %d devices %.2f\n",
                to.devices, from.devices, growth / plainGrowth);
    std::printf("ratio: import's growth of the CPU time per device / plain streaming program's, %d / %d devices "
                "%.2f\n",
                to.devices, from.devices, growth / streamGrowth);
    // Each round's growth: its time per device at the larger count over the
    // same round's at the smaller.
    std::vector<double> grew, plainGrew, streamGrew, relative, streamRelative;
    for (std::size_t i = 0; i < to.imp.cpu.size() && i < from.imp.cpu.size(); ++i) {
      grew.push_back(to.imp.cpu[i] / to.devices / (from.imp.cpu[i] / from.devices));
      plainGrew.push_back(to.plain.cpu[i] / to.devices / (from.plain.cpu[i] / from.devices));
      streamGrew.push_back(to.stream.cpu[i] / to.devices / (from.stream.cpu[i] / from.devices));
      relative.push_back(grew.back() / plainGrew.back());
      streamRelative.push_back(grew.back() / streamGrew.back());
    }
    spreads.push_back(Format("growth %d / %d devices: import %s, plain %s, plain streaming %s; import / plain %s, "
                             "import / plain streaming %s",
                             to.devices, from.devices, Rounds::List(grew).c_str(), Rounds::List(plainGrew).c_str(),
                             Rounds::List(streamGrew).c_str(), Rounds::List(relative).c_str(),
                             Rounds::List(streamRelative).c_str()));
    figures.push_back(Format("CPU time per device from %d to %d devices: import %.2f (rounds %s), plain program "
                             "%.2f (rounds %s); %.2f of the plain program's growth (rounds %s)",
                             from.devices, to.devices, growth, Rounds::Range(grew).c_str(), plainGrowth,
                             Rounds::Range(plainGrew).c_str(), growth / plainGrowth,
                             Rounds::Range(relative).c_str()));
    figures.push_back(Format("CPU time per device from %d to %d devices: plain streaming program %.2f (rounds %s); "
                             "the import's growth %.2f of the streaming program's (rounds %s)",
                             from.devices, to.devices, streamGrowth, Rounds::Range(streamGrew).c_str(),
                             growth / streamGrowth, Rounds::Range(streamRelative).c_str()));
  }
  std::printf("CPU seconds of each round and its ratio (how much a busy machine scattered them):\n");
  for (const std::string& s : spreads) std::printf("  %s\n", s.c_str());

  // The syncs of one import on a new installation (settings file) and a new
  // host database: the first use writes the catalogue too.
  {
    const int devices = sizes.front();
    const std::string file = at("testers-syncs.xml"), root = at("root-syncs"), hostDb = at("host-syncs.sqlite");
    const std::string plainDb = at("plain-syncs.sqlite");
    if (!BenchFiles::WriteLargeTesterFile(file, devices)) return 1;
    const Syncs imp = CountSyncs({host, "--root", root, "--db", hostDb, "import", file}, log);
    const Syncs plain = CountSyncs({self.string(), "--plain-import", file, plainDb}, log);
    if (imp.status != 0 || plain.status != 0) {
      std::fprintf(stderr, "counted runs failed (status %d and %d)\n", imp.status, plain.status);
      Tail(log);
      return 1;
    }
    const int settings = imp.Of(root + "/User/Ini/"), database = imp.Of(hostDb);
    std::printf("syncs of one import of %d devices, new installation and host database: %d in all; settings file "
                "%d, host database and its journal %d, other files and folders %d; plain program %d\n",
                devices, imp.Total(), settings, database, imp.Total() - settings - database, plain.Total());
    std::printf("ratio: syncs of one import on a new installation and host database / plain program's, %d devices "
                "%.2f\n",
                devices, static_cast<double>(imp.Total()) / std::max(1, plain.Total()));
    figures.push_back(Format("syncs of one import of %d devices on a new installation and host database: %d, the "
                             "plain program's %d",
                             devices, imp.Total(), plain.Total()));
    std::remove(file.c_str());
  }
  std::printf("the figures of this run (CPU time, user and system, of each child; the median of %d rounds and in "
              "brackets the lowest and highest round):\n",
              rounds);
  for (const std::string& f : figures) std::printf("  %s\n", f.c_str());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
