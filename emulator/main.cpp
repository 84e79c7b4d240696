// vard-emulator: a VARDOLIN R8 tester on a pseudo-terminal.
//
//   vard-emulator [--com COM3 [--type BthModem0] [--map FILE]] [--identity FILE]
//                 [--set KEY=VALUE]... [--fault FAULT]... [--log FILE] [--seconds N]
//
// Prints "PTY <path>" (and "COM <name> <path> <type>" when registered), then
// one "CMD <command>" line per command received. --map appends the COM name to
// a file that the test host reads through VARD_COM_MAP. --identity reads
// KEY=VALUE lines (type, manufacturer, serialno, firmware, calib_datetime,
// recalib_datetime, remote_control, remote_version). Each --fault applies to
// one later command: silence, split:MS, garbage[:BYTES], cut, each optionally
// followed by @COMMAND. Runs until the line is cut, N seconds pass or a signal.
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "EmuTester.h"
#include "SerialDevice.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

const char kUsage[] =
    "usage: vard-emulator [--com COM3 [--type BthModem0] [--map FILE]] [--identity FILE]\n"
    "                     [--set KEY=VALUE]... [--fault FAULT]... [--log FILE] [--seconds N]\n"
    "  KEY: type manufacturer serialno firmware calib_datetime recalib_datetime\n"
    "       remote_control remote_version\n"
    "  FAULT: silence | split:MS | garbage[:BYTES] | cut, optionally followed by @COMMAND\n";

int Usage(const char* why) {
  std::fprintf(stderr, "vard-emulator: %s\n%s", why, kUsage);
  return 2;
}

bool SetIdentity(EMU::CIdentity& id, const std::string& line) {
  const auto eq = line.find('=');
  return eq != std::string::npos && id.Set(line.substr(0, eq), line.substr(eq + 1));
}
}  // namespace

int main(int argc, char** argv) {
  std::string com, type = "Serial0", map, logFile;
  double seconds = 0;
  try {
    EMU::CTester tester;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
      if (a == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
      } else if (a == "--com") {
        com = next();
      } else if (a == "--type") {
        type = next();
      } else if (a == "--map") {
        map = next();
      } else if (a == "--log") {
        logFile = next();
      } else if (a == "--seconds") {
        seconds = std::atof(next().c_str());
      } else if (a == "--set") {
        if (!SetIdentity(tester.identity, next())) return Usage("bad --set");
      } else if (a == "--identity") {
        std::ifstream in(next());
        if (!in) return Usage("cannot read the identity file");
        for (std::string line; std::getline(in, line);)
          if (!line.empty() && line[0] != '#' && !SetIdentity(tester.identity, line))
            return Usage(("bad identity line: " + line).c_str());
      } else if (a == "--fault") {
        EMU::CFault f;
        if (!EMU::ParseFault(next(), f)) return Usage("bad --fault");
        tester.InjectFault(f);
      } else {
        return Usage(("unknown option " + a).c_str());
      }
    }
    std::ofstream log;
    if (!logFile.empty()) log.open(logFile, std::ios::app);
    std::ostream& out = logFile.empty() ? std::cout : log;
    tester.onCommand = [&](const std::string& c) { out << "CMD " << c << std::endl; };

    std::cout << "PTY " << tester.Path() << std::endl;
    if (!com.empty()) {
      tester.RegisterAs(com, type);
      if (!map.empty() && !Platform::Serial::AppendComMapLine(map, {com, tester.Path(), type}))
        return Usage("cannot write the COM map");
      std::cout << "COM " << com << ' ' << tester.Path() << ' ' << type << std::endl;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const auto start = std::chrono::steady_clock::now();
    while (!g_stop && tester.Serve(50)) {
      if (seconds > 0 &&
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
        break;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vard-emulator: %s\n", e.what());
    return 1;
  }
  return 0;
}
