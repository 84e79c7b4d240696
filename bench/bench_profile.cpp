// Reads from ini files through the kept copy against a plain program that
// reads the file once, keeps its keys and values in a hash map, and checks
// with one stat per value that the file is unchanged (the kept copy must see
// a change on disk as well). The file parsed anew for every value (what the
// system's profile functions do) is reported beside them, as is the loading
// of a whole numbered-text table.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "BTL_IDS.h"
#include "Profile.h"
#include "Sandbox.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The plain program: the file read once into a map of upper-cased keys; each
// value looked up after a stat shows the file as it was read.
class CPlainIni {
 public:
  explicit CPlainIni(const std::string& path) : path_(path) { Read(); }
  std::string Get(const std::string& key) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return std::string();
    if (st.st_size != st_.st_size || st.st_mtim.tv_sec != st_.st_mtim.tv_sec ||
        st.st_mtim.tv_nsec != st_.st_mtim.tv_nsec || st.st_ino != st_.st_ino)
      Read();
    const auto it = values_.find(Upper(key));
    return it == values_.end() ? std::string() : it->second;
  }

 private:
  void Read() {
    values_.clear();
    ::stat(path_.c_str(), &st_);
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos && line[0] != '[') values_.emplace(Upper(line.substr(0, eq)), line.substr(eq + 1));
    }
  }
  std::string path_;
  struct stat st_ {};
  std::unordered_map<std::string, std::string> values_;
};

}  // namespace

int main() {
  TH::Sandbox box;
  std::string ini = "[Settings]\n";
  for (int i = 0; i < 500; ++i) ini += "Key" + std::to_string(i) + "=Value " + std::to_string(i) + "\n";
  box.WriteFile("big.ini", ini);
  const UnicodeString file = UnicodeString::FromUtf8(box.Path("big.ini"));
  const int reads = 10000;
  std::size_t sink = 0;

  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reads; ++i) {
    Platform::FlushProfile(file);  // the file parsed for every read
    sink += Platform::GetProfileString(file, u"Settings", u"Key" + System::Sysutils::IntToStr(i % 500), u"").Length();
  }
  const double uncached = Seconds(t0);

  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reads; ++i)
    sink += Platform::GetProfileString(file, u"Settings", u"Key" + System::Sysutils::IntToStr(i % 500), u"").Length();
  const double cached = Seconds(t0);

  t0 = std::chrono::steady_clock::now();
  {
    CPlainIni plainIni(box.Path("big.ini"));
    for (int i = 0; i < reads; ++i) sink += plainIni.Get("Key" + std::to_string(i % 500)).size();
  }
  const double plain = Seconds(t0);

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

  std::printf("%d reads of a 500-key file (checksum %zu)\n", reads, sink);
  std::printf("  kept copy:                              %8.1f ms\n", cached * 1e3);
  std::printf("  plain: one read into a map, stat/value: %8.1f ms\n", plain * 1e3);
  std::printf("  file parsed anew for every value:       %8.1f ms\n", uncached * 1e3);
  std::printf("loading a table of 431 ids: %.2f ms (%.2f x one read that parses the file)\n", load * 1e3,
              load / (uncached / reads));
  std::printf("ratio: profile read from the kept copy / plain map read once, stat per value %.2f\n", cached / plain);
  return 0;
}
