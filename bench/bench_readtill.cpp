// ReadTill over a long reply on a pseudo-terminal with the RTF protocol log
// on, against a plain read loop over the same terminal in the same run. The
// reply is printable text with a line feed every 80 characters, ended by
// "</reply>". Reports milliseconds per MB for 1 MB and 5 MB: the ReadTill
// figures should stay flat (linear cost) and keep a steady ratio to the loop.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "AWU_ComPort.h"
#include "EmuPty.h"
#include "SerialDevice.h"
#include "TestHost.h"

extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace {
constexpr const char* kCom = "COM250";
// Index of the same port as kCom: 249 goes with COM250, so the two change together.
constexpr int kIndex = 249;
const std::string kTerminator = "</reply>";

// Builds a body of exactly `bytes` characters and appends the terminator. The sample text has no
// "r", "p" or "y", so "</reply>" cannot turn up early and end a read before the last byte.
std::string Reply(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + kTerminator.size());
  const char* text = "<value id=\"RPE\" unit=\"Ohm\">0.123</value> ";
  while (s.size() < bytes) {
    const std::size_t line = std::min<std::size_t>(79, bytes - s.size());
    for (std::size_t i = 0; i < line; ++i) s += text[(s.size() + i) % std::strlen(text)];
    s += '\n';
  }
  // The line feed after a shortened last line can overshoot by one. For 1 MB, 13107 full lines
  // make 1048560 bytes, then 16 characters and a line feed give 1048577, cut here to 1048576.
  s.resize(bytes);
  return s + kTerminator;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double TimeReadTill(EMU::CPty& pty, const std::string& reply, const std::string& logPath) {
  AWU::CFileLogStream log(AWU::CFileLogStream::lkRtf, UnicodeString::FromUtf8(logPath));
  AWU::CComPort port(kIndex, &log);
  // Sent from a second thread because a terminal buffers far less than a megabyte: a send on this
  // thread would block before the reading began.
  std::thread writer([&] { pty.Send(reply); });
  const auto start = std::chrono::steady_clock::now();
  AnsiString result;
  port.ReadTill(result, AnsiString(kTerminator), false);
  const double s = Seconds(start);
  writer.join();
  // The reply's size includes the terminator, so the result must hold it too. A mismatch is only
  // reported on stderr; the time is still returned.
  if (static_cast<std::size_t>(result.Length()) != reply.size()) std::fprintf(stderr, "short read\n");
  return s;
}

double TimeReadLoop(EMU::CPty& pty, const std::string& reply) {
  const int fd = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
  std::thread writer([&] { pty.Send(reply); });
  const auto start = std::chrono::steady_clock::now();
  std::string got;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    // Searches only the new bytes and the eight before them, which finds a terminator split
    // between two reads and keeps the cost linear. With 100 bytes held and 50 more read, the
    // search starts at 150 - 50 - 8 = 92. The size test keeps the unsigned subtraction from
    // wrapping on the first read.
    const std::size_t from = got.size() >= static_cast<std::size_t>(n) + kTerminator.size()
                                 ? got.size() - n - kTerminator.size()
                                 : 0;
    if (got.find(kTerminator, from) != std::string::npos) break;
  }
  const double s = Seconds(start);
  writer.join();
  ::close(fd);
  return s;
}
}  // namespace

int main() {
  TH::TestHost host;
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  host.CallPlova();
  EMU::CPty pty;
  // Must precede TimeReadTill, which opens the port by its index; the plain loop opens the
  // terminal by path.
  Platform::Serial::SetComOverride(kCom, pty.Path(), "Serial0");
  const std::string logPath =
      (std::filesystem::temp_directory_path() / ("bench_readtill_" + std::to_string(::getpid()) + ".rtf"))
          .string();

  std::printf("%-8s %18s %18s %8s %12s\n", "reply", "ReadTill+RTF ms/MB", "read loop ms/MB",
              "ratio", "log MB");
  double perMb1 = 0;
  double lastRatio = 0;
  // The order matters: the 1 MB pass sets perMb1, which the 5 MB pass divides by.
  for (std::size_t mb : {1, 5}) {
    const std::string reply = Reply(mb * 1024 * 1024);
    const double loop = TimeReadLoop(pty, reply) * 1000 / mb;
    const double till = TimeReadTill(pty, reply, logPath) * 1000 / mb;
    // Read once TimeReadTill has returned, when its log stream has been destroyed.
    const double logMb = std::filesystem::file_size(logPath) / 1048576.0;
    std::printf("%-8s %18.1f %18.1f %8.1f %12.2f\n", (std::to_string(mb) + " MB").c_str(), till, loop,
                till / loop, logMb);
    lastRatio = till / loop;
    if (mb == 1) perMb1 = till;
    else std::printf("ReadTill cost per MB, 5 MB against 1 MB: %.2f (1.00 is linear)\n", till / perMb1);
  }
  std::printf("ratio: ReadTill with RTF log / plain read loop, per MB %.2f\n", lastRatio);
  std::filesystem::remove(logPath);
  return 0;
}
