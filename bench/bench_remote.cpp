// The remote connection against the tester emulator on a pseudo-terminal,
// with the protocol log on, next to plain loops over the same terminal in the
// same run:
//  - the database download of a dump of 2.5, 5 and 10 MB (CRemote::ReceiveDatabase)
//    against a plain read loop of the same bytes; the download ends with the
//    protocol's 600 ms of silence, which is reported apart. The milliseconds
//    per MB should stay flat as the dump grows (linear cost);
//  - a burst of 1,000 identity commands (CRemote::SendAndCheck) against a
//    plain loop that writes each command and reads its reply line, nothing
//    else: the protocol's overhead per command beyond the bytes on the wire.
//    Both run in alternating rounds, the median of each counts (one burst on
//    a busy machine can take several times another).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "EmuTester.h"
#include "SerialDevice.h"
#include "TestHost.h"
#include "VARD_Remote.h"

extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace {
constexpr const char* kCom = "COM251";
constexpr int kIndex = 250;
constexpr double kSilenceSeconds = 0.6;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Dump(std::size_t bytes) {
  const std::string record =
      "  <TESTEDDEVICE id=\"4711\" number=\"INV-0815\" txt=\"Bohrmaschine Halle 3\"/>\n";
  std::string s = "<VARDOLIN>\n";
  while (s.size() + record.size() < bytes) s += record;
  return s + "</VARDOLIN>\n";
}

// A plain loop: read the terminal until the end tag came.
double PlainRead(EMU::CTester& tester, const std::string& dump) {
  const int fd = ::open(tester.Path().c_str(), O_RDWR | O_NOCTTY);
  std::thread writer([&] { tester.SendRaw(dump); });
  const auto start = std::chrono::steady_clock::now();
  std::size_t got = 0;
  char buf[65536];
  while (got < dump.size()) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const double s = Seconds(start);
  writer.join();
  ::close(fd);
  return s;
}

// A plain loop of commands: write the line, read until the reply's line end.
double PlainCommands(EMU::CTester& tester, int count) {
  const int fd = ::open(tester.Path().c_str(), O_RDWR | O_NOCTTY);
  const auto start = std::chrono::steady_clock::now();
  char buf[256];
  for (int i = 0; i < count; ++i) {
    if (::write(fd, "IDN:GET:TYPE\n", 13) != 13) break;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0 || std::memchr(buf, '\n', static_cast<std::size_t>(n))) break;
    }
  }
  const double s = Seconds(start);
  ::close(fd);
  return s;
}

double RemoteCommands(int count) {
  VARD::CRemote remote;
  remote.OpenPort(kIndex, WIN::br115200);
  AnsiString value;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) remote.SendAndCheck("IDN:GET:TYPE", value, 2);
  return Seconds(start);
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  TH::TestHost host;
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  host.CallPlova();
  EMU::CTester tester;
  tester.RegisterAs(kCom, "Serial0");
  std::printf("remote connection over a pseudo-terminal, protocol log on\n");
  double lastRatio = 0;
  std::printf("%8s %12s %12s %12s %10s\n", "dump MB", "plain ms/MB", "remote ms/MB", "silence ms",
              "ratio");
  for (std::size_t mb : {2u, 5u, 10u}) {
    const std::string dump = Dump(mb * 1000 * 1000);
    const double mbs = static_cast<double>(dump.size()) / 1e6;
    const double plain = PlainRead(tester, dump);
    tester.WithState([&](EMU::CTester& t) {
      t.database.dump = dump;
      return 0;
    });
    tester.Start();
    double remoteSeconds = 0;
    {
      VARD::CRemote remote;
      remote.OpenPort(kIndex, WIN::br115200);
      remote.SetTimeoutsDownload();
      AnsiString text;
      const auto start = std::chrono::steady_clock::now();
      const bool ok = remote.ReceiveDatabase(text);
      remoteSeconds = Seconds(start) - kSilenceSeconds;
      if (!ok || static_cast<std::size_t>(text.Length()) + 1 != dump.size())
        std::fprintf(stderr, "download incomplete: %d bytes\n", text.Length());
    }
    tester.Stop();
    std::printf("%8.1f %12.1f %12.1f %12.0f %10.2f\n", mbs, plain * 1000 / mbs,
                remoteSeconds * 1000 / mbs, kSilenceSeconds * 1000, remoteSeconds / plain);
    lastRatio = remoteSeconds / plain;
  }

  constexpr int kCommands = 1000;
  tester.Start();
  constexpr int kRounds = 5;
  std::vector<double> plainBursts, remoteBursts;
  for (int round = 0; round < kRounds; ++round) {
    // Each goes first in every other round.
    if (round % 2) remoteBursts.push_back(RemoteCommands(kCommands));
    plainBursts.push_back(PlainCommands(tester, kCommands));
    if (round % 2 == 0) remoteBursts.push_back(RemoteCommands(kCommands));
  }
  tester.Stop();
  const double plainBurst = Median(plainBursts), remoteBurst = Median(remoteBursts);
  std::printf("\n%d identity commands, median of %d rounds: plain %.1f ms, remote %.1f ms; "
              "overhead per command %.1f us (ratio %.2f)\n",
              kCommands, kRounds, plainBurst * 1000, remoteBurst * 1000,
              (remoteBurst - plainBurst) * 1e6 / kCommands, remoteBurst / plainBurst);
  std::printf("ratio: download of the largest dump, remote (silence left out) / plain read loop of the "
              "same bytes %.2f\n",
              lastRatio);
  std::printf("ratio: %d identity commands, remote with protocol log / plain write-and-read-line loop %.2f\n",
              kCommands, remoteBurst / plainBurst);
  return 0;
}
