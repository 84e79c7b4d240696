// Record-object layer: 10,000 records of 20 fields written and read through
// the proxies, walked with a cursor. The add-in's share is what its proxies
// add to the host's own work: the cursor walk and the field reads through
// the proxies against the same host functions called directly, measured in
// this run (median of alternating rounds). A direct SQLite read of the same
// rows is shown beside them; the walk's distance to it is the test host's
// per-record query, not the add-in's. The times mean most in a build without
// sanitizers, for example
//   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/release --target bench_record_layer
#include <sqlite3.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "AW_RoCursor.h"
#include "HostDatabase.h"
#include "TestHost.h"
#include "UiDriver.h"

// Fills an in-memory host database with generated records through the proxies, then times cursor
// walks, field reads on records held open, and one plain SQLite statement over the same table.
// main runs it all in sequence: the host is put in process and PLOVA called before any proxy is
// used, and the class is defined before records are created. The field types taken from the schema
// choose the call for each field, both when writing and when walking. The read loops add what they
// read to one shared sum, which is printed at the end as the checksum.
extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 10000;
constexpr int kFields = 20;
constexpr std::int32_t kClass = 25;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Field 0 is the key; fields 1 to 19 repeat Integer, Float, DateTime, WString by the remainder of
// i / 4, so field 1 is Integer, field 4 WString and field 5 Integer again. The open-record loop in
// main relies on that cycle without looking at the types, so a change here must be carried over
// there.
TH::ClassSpec Schema() {
  using T = TH::FieldType;
  TH::ClassSpec c;
  c.classNo = kClass;
  c.name = "Report";
  c.fields.push_back({"REPORT_ID", T::Int64, false});
  for (int i = 1; i < kFields; ++i) {
    const T t = i % 4 == 0 ? T::WString : i % 4 == 1 ? T::Integer : i % 4 == 2 ? T::Float : T::DateTime;
    c.fields.push_back({"F" + std::to_string(i), t});
  }
  // The id field and the primary key are both given by position in fields, so REPORT_ID has to
  // stay first. The write loop also counts on it by starting at field 1.
  c.idField = 0;
  c.pk = {0};
  return c;
}

}  // namespace

int main() {
  TH::TestHost host;
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  host.CallPlova();
  TH::HostDatabase hostDb(host, ":memory:");
  const TH::ClassSpec schema = Schema();
  hostDb.DefineClass(schema);
  std::vector<TH::FieldType> types;
  // Indexed by field number, in the order of schema.fields; every switch below depends on the two
  // agreeing.
  for (const TH::FieldSpec& f : schema.fields) types.push_back(f.type);
  AW::CRoDatabase db(0, 1);

  // Write.
  const auto w0 = Clock::now();
  // One transaction spans all the saves, so the write time holds a single commit instead of
  // 10,000.
  db.StartTransaction();
  for (int r = 0; r < kRecords; ++r) {
    AW::ARoObject* rec = db.CreateRecord(kClass);
    // The key is not set here. The loads further down ask for the keys 1, 11, 21 and so on, so
    // they depend on the saved records being numbered from 1.
    for (int f = 1; f < kFields; ++f) {
      switch (types[static_cast<std::size_t>(f)]) {
        case TH::FieldType::WString: rec->SetWString(f, u"Text value"); break;
        // The largest product is 9999 * 17 = 169,983, well inside 32 bits.
        case TH::FieldType::Integer: rec->SetInteger(f, r * f); break;
        case TH::FieldType::Float: rec->SetFloat(f, r / 3.0); break;
        default: rec->SetDateTime(f, 45000.5 + r); break;
      }
    }
    rec->Save(true);
  }
  db.Commit();
  const auto w1 = Clock::now();
  // Runs after w1 is taken, so the release is not part of the write time. The rec pointers of the
  // loop are not used again.
  hostDb.ReleaseObjects();

  // The host's own functions, called straight from here.
  using GetInt = std::int32_t(AWCALL*)(AW::TLink, std::int32_t);
  using GetInt64 = std::int64_t(AWCALL*)(AW::TLink, std::int32_t);
  using GetStr = void(AWCALL*)(UnicodeString*, AW::TLink, std::int32_t);
  using GetVar = void(AWCALL*)(System::Variant*, AW::TLink, std::int32_t);
  using GetDate = double(AWCALL*)(AW::TLink, std::int32_t, std::int32_t);
  using CursorStep = void(AWCALL*)(AW::TLink);
  using CursorEof = bool(AWCALL*)(AW::TLink);
  using CursorRecord = AW::ARoObject*(AWCALL*)(AW::TLink);
  auto fn = [&host](const char* cls, const char* name) { return host.FindHostFunction(cls, name); };
  // The casts are unchecked: each alias has to match the host function's real signature and
  // calling convention, as a mismatch would still compile. Strings and variants come back through
  // a pointer passed as the first argument, numbers and dates as the return value.
  auto hostGetInt = reinterpret_cast<GetInt>(fn("_ARoObject", "GetInteger"));
  auto hostGetInt64 = reinterpret_cast<GetInt64>(fn("_ARoObject", "GetInt64"));
  auto hostGetStr = reinterpret_cast<GetStr>(fn("_ARoObject", "GetWString"));
  auto hostGetVar = reinterpret_cast<GetVar>(fn("_ARoObject", "GetVariant"));
  auto hostGetDate = reinterpret_cast<GetDate>(fn("_ARoObject", "GetDateTime"));
  auto hostNext = reinterpret_cast<CursorStep>(fn("_CRoCursor", "Next"));
  auto hostEof = reinterpret_cast<CursorEof>(fn("_CRoCursor", "isEof"));
  auto hostRecord = reinterpret_cast<CursorRecord>(fn("_CRoCursor", "getCurRecord"));
  constexpr std::int32_t kDateTimeMode = 2;

  // The cursor walk with every field read, through the proxies or with the
  // host's functions called directly (the cursor opened the same way).
  long long sink = 0;
  // Returns the seconds of one complete walk. The inner block makes the cursor's construction,
  // opening, closing and destruction part of the time, for both ways alike. The test of direct is
  // also made in both ways, so it does not favour one of them.
  auto walk = [&](bool direct) {
    const auto t0 = Clock::now();
    {
      AW::CRoCursor cursor(db, kClass);
      cursor.Open1(0, false);
      // The direct calls work on the link of the same cursor object, so the two ways differ in how
      // the functions are reached and not in what is walked.
      const AW::TLink c = cursor.GetLink();
      while (direct ? !hostEof(c) : !cursor.isEof()) {
        AW::ARoObject* rec = direct ? hostRecord(c) : cursor.getCurRecord();
        // Taken in both ways, though only the direct reads use it, so its cost is on both sides of
        // the ratio.
        const AW::TLink r = rec->GetLink();
        for (int f = 0; f < kFields; ++f) {
          switch (types[static_cast<std::size_t>(f)]) {
            case TH::FieldType::WString:
              if (direct) {
                // The string is constructed and destroyed for each read, as the temporary returned
                // by the proxy call is, so both ways pay for one string object per read.
                UnicodeString s;
                hostGetStr(&s, r, f);
                sink += s.Length();
              } else {
                sink += rec->GetWString(f).Length();
              }
              break;
            case TH::FieldType::Integer: sink += direct ? hostGetInt(r, f) : rec->GetInteger(f); break;
            case TH::FieldType::Int64: sink += direct ? hostGetInt64(r, f) : rec->GetInt64(f); break;
            case TH::FieldType::Float:
              if (direct) {
                System::Variant v;
                hostGetVar(&v, r, f);
                // The cast drops the fraction: record 10 was written with 10 / 3.0 and adds 3.
                sink += static_cast<long long>(v.AsDouble());
              } else {
                sink += static_cast<long long>(rec->GetVariant(f).AsDouble());
              }
              break;
            default:
              // The sum needs more than 32 bits: the five date fields alone add 5 * 499,995,000 =
              // 2,499,975,000 in a single walk.
              sink += static_cast<long long>(direct ? hostGetDate(r, f, kDateTimeMode) : rec->GetDateTime(f));
              break;
          }
        }
        if (direct)
          hostNext(c);
        else
          cursor.Next();
      }
      cursor.Close();
    }
    const double seconds = Seconds(t0, Clock::now());
    // Called after the clock was read, so that releasing the walk's records is not counted and the
    // next walk does not start with them.
    hostDb.ReleaseObjects();
    return seconds;
  };

  // The same field reads on records held open, through the proxies and
  // straight into the host's functions.
  std::vector<AW::ARoObject*> recs;
  // Takes every tenth key from 1 to 9991, which makes 1,000 records. They are loaded before any
  // timing, so access measures field reads without the loading.
  for (int r = 1; r <= kRecords; r += 10)
    recs.push_back(db.LoadRecord(kClass, AW::CRoKey(std::int64_t{r}), AW::CRoFieldNos(0)));
  constexpr int kRepeat = 20;
  auto access = [&](bool direct) {
    const auto t0 = Clock::now();
    for (int k = 0; k < kRepeat; ++k)
      for (AW::ARoObject* rec : recs)
        for (int f = 1; f + 3 < kFields; f += 4) {
          if (direct) {
            sink += hostGetInt(rec->GetLink(), f);
            UnicodeString s;
            hostGetStr(&s, rec->GetLink(), f + 3);
            sink += s.Length();
          } else {
            sink += rec->GetInteger(f);
            sink += rec->GetWString(f + 3).Length();
          }
        }
    return Seconds(t0, Clock::now());
  };
  // Four pairs make 8 reads per record, so 20 * 1,000 * 8 = 160,000 reads per call of access. The
  // 8 has to follow any change to the step or bound of that loop.
  const double accesses = static_cast<double>(kRepeat) * static_cast<double>(recs.size()) * 8.0;

  // Alternating rounds, each way first in every other round; the median of each.
  constexpr int kRounds = 7;
  std::vector<double> walkProxy, walkDirect, accessProxy, accessDirect;
  // These rounds come before the walks because walk calls ReleaseObjects, while recs still holds
  // pointers to loaded records that access reads.
  for (int round = 0; round < kRounds; ++round) {
    const bool directFirst = round % 2 != 0;
    (directFirst ? accessDirect : accessProxy).push_back(access(directFirst));
    (directFirst ? accessProxy : accessDirect).push_back(access(!directFirst));
  }
  for (int round = 0; round < kRounds; ++round) {
    const bool directFirst = round % 2 != 0;
    (directFirst ? walkDirect : walkProxy).push_back(walk(directFirst));
    (directFirst ? walkProxy : walkDirect).push_back(walk(!directFirst));
  }
  // Takes a copy because nth_element reorders its range. With 7 rounds index 3 is the fourth
  // smallest time; the vector must not be empty.
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };

  // SQLite reads the same rows and columns directly.
  const auto s0 = Clock::now();
  {
    sqlite3_stmt* st = nullptr;
    // SELECT * is read by column index against types, so the table's columns have to come in the
    // schema's field order.
    sqlite3_prepare_v2(hostDb.Handle(), "SELECT * FROM \"Report\" ORDER BY \"REPORT_ID\"", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int f = 0; f < kFields; ++f) {
        // The byte count is that of the UTF-8 text. The stored text is plain ASCII, so it equals
        // the 10 characters that Length gives in the walks.
        if (types[static_cast<std::size_t>(f)] == TH::FieldType::WString)
          sink += sqlite3_column_bytes(st, f);
        else
          sink += sqlite3_column_int64(st, f);
      }
    sqlite3_finalize(st);
  }
  const auto s1 = Clock::now();

  // Counts the key as well, since the walks and the SQLite loop read all 20 fields: 10,000 * 20 =
  // 200,000.
  const double fieldReads = static_cast<double>(kRecords) * kFields;
  const double sqlitePerField = Seconds(s0, s1) / fieldReads;
  const double walkProxyPerField = median(walkProxy) / fieldReads;
  const double walkDirectPerField = median(walkDirect) / fieldReads;
  const double proxyPerAccess = median(accessProxy) / accesses;
  const double hostPerAccess = median(accessDirect) / accesses;
  // Printing the sum makes the values read part of the program's output, so the reads cannot be
  // dropped as unused.
  std::printf("records: %d x %d fields (checksum %lld)\n", kRecords, kFields, sink);
  std::printf("write through proxies, one transaction: %.3f s (%.2f us per field set)\n", Seconds(w0, w1),
              Seconds(w0, w1) / fieldReads * 1e6);
  std::printf("cursor walk with field reads, through the proxies:  %.3f us per field\n", walkProxyPerField * 1e6);
  std::printf("the same walk, host functions called directly:      %.3f us per field\n", walkDirectPerField * 1e6);
  std::printf("direct SQLite read of the same rows:                %.3f us per field\n", sqlitePerField * 1e6);
  std::printf("  (the walk's distance to SQLite is the test host's query per record)\n");
  std::printf("field access through the proxy:                     %.3f us\n", proxyPerAccess * 1e6);
  std::printf("the host function called directly:                  %.3f us\n", hostPerAccess * 1e6);
  // A ratio of 1.00 would mean that the proxies add no measurable time to the walk.
  std::printf("ratio: cursor walk with field reads, through the add-in's proxies / host functions called "
              "directly %.2f\n",
              walkProxyPerField / walkDirectPerField);
  std::printf("ratio: field access on an open record, through the add-in's proxy / host function called "
              "directly %.2f\n",
              proxyPerAccess / hostPerAccess);
  return 0;
}
