// Record-object layer: 10,000 records of 20 fields written and read through
// the proxies, walked with a cursor. Reports the add-in's share of each field
// access (proxy call minus the host function called directly) next to a
// direct SQLite read of the same rows, all measured in this run. The times
// mean most in a build without sanitizers, for example
//   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/release --target bench_record_layer
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "AW_RoCursor.h"
#include "HostDatabase.h"
#include "TestHost.h"
#include "UiDriver.h"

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
  for (const TH::FieldSpec& f : schema.fields) types.push_back(f.type);
  AW::CRoDatabase db(0, 1);

  // Write.
  const auto w0 = Clock::now();
  db.StartTransaction();
  for (int r = 0; r < kRecords; ++r) {
    AW::ARoObject* rec = db.CreateRecord(kClass);
    for (int f = 1; f < kFields; ++f) {
      switch (types[static_cast<std::size_t>(f)]) {
        case TH::FieldType::WString: rec->SetWString(f, u"Text value"); break;
        case TH::FieldType::Integer: rec->SetInteger(f, r * f); break;
        case TH::FieldType::Float: rec->SetFloat(f, r / 3.0); break;
        default: rec->SetDateTime(f, 45000.5 + r); break;
      }
    }
    rec->Save(true);
  }
  db.Commit();
  const auto w1 = Clock::now();
  hostDb.ReleaseObjects();

  // Read with a cursor, through the proxies.
  long long sink = 0;
  std::vector<AW::TLink> links;
  const auto r0 = Clock::now();
  {
    AW::CRoCursor cursor(db, kClass);
    cursor.Open1(0, false);
    for (; !cursor.isEof(); cursor.Next()) {
      AW::ARoObject* rec = cursor.getCurRecord();
      for (int f = 0; f < kFields; ++f) {
        switch (types[static_cast<std::size_t>(f)]) {
          case TH::FieldType::WString: sink += rec->GetWString(f).Length(); break;
          case TH::FieldType::Integer: sink += rec->GetInteger(f); break;
          case TH::FieldType::Int64: sink += rec->GetInt64(f); break;
          case TH::FieldType::Float: sink += static_cast<long long>(rec->GetVariant(f).AsDouble()); break;
          default: sink += static_cast<long long>(rec->GetDateTime(f)); break;
        }
      }
    }
    cursor.Close();
  }
  const auto r1 = Clock::now();

  // The same field reads on records held open, through the proxies and
  // straight into the host's functions.
  std::vector<AW::ARoObject*> recs;
  for (int r = 1; r <= kRecords; r += 10)
    recs.push_back(db.LoadRecord(kClass, AW::CRoKey(std::int64_t{r}), AW::CRoFieldNos(0)));
  using GetInt = std::int32_t(AWCALL*)(AW::TLink, std::int32_t);
  using GetStr = void(AWCALL*)(UnicodeString*, AW::TLink, std::int32_t);
  auto hostGetInt = reinterpret_cast<GetInt>(host.FindHostFunction("_ARoObject", "GetInteger"));
  auto hostGetStr = reinterpret_cast<GetStr>(host.FindHostFunction("_ARoObject", "GetWString"));
  constexpr int kRepeat = 20;
  const auto p0 = Clock::now();
  for (int k = 0; k < kRepeat; ++k)
    for (AW::ARoObject* rec : recs)
      for (int f = 1; f + 3 < kFields; f += 4) {
        sink += rec->GetInteger(f);
        sink += rec->GetWString(f + 3).Length();
      }
  const auto p1 = Clock::now();
  for (int k = 0; k < kRepeat; ++k)
    for (AW::ARoObject* rec : recs)
      for (int f = 1; f + 3 < kFields; f += 4) {
        sink += hostGetInt(rec->GetLink(), f);
        UnicodeString s;
        hostGetStr(&s, rec->GetLink(), f + 3);
        sink += s.Length();
      }
  const auto p2 = Clock::now();
  const double accesses = static_cast<double>(kRepeat) * static_cast<double>(recs.size()) * 8.0;

  // Baseline: SQLite reads the same rows and columns directly.
  const auto s0 = Clock::now();
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(hostDb.Handle(), "SELECT * FROM \"Report\" ORDER BY \"REPORT_ID\"", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int f = 0; f < kFields; ++f) {
        if (types[static_cast<std::size_t>(f)] == TH::FieldType::WString)
          sink += sqlite3_column_bytes(st, f);
        else
          sink += sqlite3_column_int64(st, f);
      }
    sqlite3_finalize(st);
  }
  const auto s1 = Clock::now();

  const double fieldReads = static_cast<double>(kRecords) * kFields;
  const double sqlitePerField = Seconds(s0, s1) / fieldReads;
  const double cursorPerField = Seconds(r0, r1) / fieldReads;
  const double proxyPerAccess = Seconds(p0, p1) / accesses;
  const double hostPerAccess = Seconds(p1, p2) / accesses;
  const double addInShare = proxyPerAccess - hostPerAccess;
  std::printf("records: %d x %d fields (checksum %lld)\n", kRecords, kFields, sink);
  std::printf("write through proxies, one transaction: %.3f s (%.2f us per field set)\n",
              Seconds(w0, w1), Seconds(w0, w1) / fieldReads * 1e6);
  std::printf("cursor walk with field reads:            %.3f s (%.3f us per field)\n",
              Seconds(r0, r1), cursorPerField * 1e6);
  std::printf("direct SQLite read of the same rows:     %.3f s (%.3f us per field)\n",
              Seconds(s0, s1), sqlitePerField * 1e6);
  std::printf("field access through the proxy:         %.3f us\n", proxyPerAccess * 1e6);
  std::printf("host function called directly:          %.3f us\n", hostPerAccess * 1e6);
  std::printf("add-in share per field access:           %.3f us (%.1f%% of the access, %.1fx a direct SQLite field read)\n",
              addInShare * 1e6, proxyPerAccess > 0 ? 100.0 * addInShare / proxyPerAccess : 0.0,
              sqlitePerField > 0 ? addInShare / sqlitePerField : 0.0);
  std::printf("ratio: cursor walk / direct SQLite read, per field %.2f\n", cursorPerField / sqlitePerField);
  return 0;
}
