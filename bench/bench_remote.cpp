// The remote connection against the tester emulator on a pseudo-terminal,
// with the protocol log on, next to plain loops over the same terminal in the
// same run:
//  - the database download of a dump of 2.5, 5 and 10 MB (CRemote::ReceiveDatabase)
//    against a plain read loop of the same bytes; the download ends with the
//    protocol's 600 ms of silence, which is reported apart. The milliseconds
//    per MB should stay flat as the dump grows (linear cost);
//  - a burst of 1,000 identity commands (CRemote::SendAndCheck) against the
//    faster of two plain loops that write each command and read its reply
//    line, nothing else: one with blocking reads, one that drops what is
//    waiting before each command and waits for the reply by polling, as the
//    connection does (which of the two is faster depends on the machine): the
//    protocol's overhead per command beyond the bytes on the wire. All run in
//    rounds that take turns in going first, the median of each counts (one
//    burst on a busy machine can take several times another).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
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

// A plain loop of commands: write the line, read until the reply's line end;
// polled: drop what is waiting first, and wait for each read by polling.
double PlainCommands(EMU::CTester& tester, int count, bool polled) {
  const int fd = ::open(tester.Path().c_str(), O_RDWR | O_NOCTTY | (polled ? O_NONBLOCK : 0));
  const auto start = std::chrono::steady_clock::now();
  char buf[256];
  for (int i = 0; i < count; ++i) {
    if (polled) ::tcflush(fd, TCIFLUSH);
    if (::write(fd, "IDN:GET:TYPE\n", 13) != 13) break;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (polled && ::poll(&p, 1, -1) < 0) break;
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
  constexpr int kRounds = 9;
  const std::function<double()> bursts[] = {
      [&] { return RemoteCommands(kCommands); },
      [&] { return PlainCommands(tester, kCommands, false); },
      [&] { return PlainCommands(tester, kCommands, true); },
  };
  std::vector<double> times[3];
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < 3; ++k) {
      const int i = (k + round) % 3;
      times[i].push_back(bursts[i]());
    }
  tester.Stop();
  const double remoteBurst = Median(times[0]), blocking = Median(times[1]), polled = Median(times[2]);
  const double plainBurst = std::min(blocking, polled);
  std::printf("\n%d identity commands, median of %d rounds: plain %.1f ms with blocking reads, %.1f ms polled, "
              "remote %.1f ms; overhead per command over the faster plain loop %.1f us (ratio %.2f)\n",
              kCommands, kRounds, blocking * 1000, polled * 1000, remoteBurst * 1000,
              (remoteBurst - plainBurst) * 1e6 / kCommands, remoteBurst / plainBurst);
  std::printf("ratio: download of the largest dump, remote (silence left out) / plain read loop of the "
              "same bytes %.2f\n",
              lastRatio);
  std::printf("ratio: %d identity commands, remote with protocol log / the faster plain write-and-read-line loop "
              "(blocking reads or polled) %.2f\n",
              kCommands, remoteBurst / plainBurst);
  return 0;
}
