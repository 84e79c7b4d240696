// Reads from ini files through the kept copy against reading the file anew
// for every value (what the system's profile functions do), and the loading
// of a whole numbered-text table.
#include <chrono>
#include <cstdio>
#include <string>

#include "BTL_IDS.h"
#include "Profile.h"
#include "Sandbox.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  TH::Sandbox box;
  std::string ini = "[Settings]\n";
  for (int i = 0; i < 500; ++i) ini += "Key" + std::to_string(i) + "=Value " + std::to_string(i) + "\n";
  box.WriteFile("big.ini", ini);
  const UnicodeString file = UnicodeString::FromUtf8(box.Path("big.ini"));
  const int reads = 10000;

  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reads; ++i) {
    Platform::FlushProfile(file);  // baseline: parse the file for every read
    Platform::GetProfileString(file, u"Settings", u"Key" + System::Sysutils::IntToStr(i % 500), u"");
  }
  const double uncached = Seconds(t0);

  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reads; ++i)
    Platform::GetProfileString(file, u"Settings", u"Key" + System::Sysutils::IntToStr(i % 500), u"");
  const double cached = Seconds(t0);

  std::string ids = "[IDS]\n";
  static std::int32_t table[432];
  for (int i = 0; i < 431; ++i) {
    table[i] = 200000000 + i;
    ids += std::to_string(table[i]) + "=Text " + std::to_string(i) + "\n";
  }
  table[431] = -1;
  box.WriteFile("ProgramData/IDS/Big_German.ids", ids);
  t0 = std::chrono::steady_clock::now();
  BTL::AIDSFile texts(1, u"Big_German.ids", table);
  texts.GetText(0);
  const double load = Seconds(t0);

  std::printf("%d reads of a 500-key file: kept copy %.1f ms, parsed per read %.1f ms, ratio %.1fx\n",
              reads, cached * 1e3, uncached * 1e3, uncached / cached);
  std::printf("loading a table of 431 ids: %.2f ms (%.2f x one uncached read)\n", load * 1e3,
              load / (uncached / reads));
  std::printf("ratio: profile read parsed each time / kept copy %.1f\n", uncached / cached);
  return 0;
}
