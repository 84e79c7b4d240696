// vard-emulator: a VARDOLIN R8 tester on a pseudo-terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "EmuTester.h"
#include "SerialDevice.h"

namespace {
// The handlers in this program just set a flag, which is about all a signal handler may do
// portably; main's loop does the work the flag asks for.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
// SIGUSR1: the replies held back (the hold fault) are to go.
volatile std::sig_atomic_t g_release = 0;
// A flag and not a count: two SIGUSR1 that arrive before the loop looks at it make one release.
void OnRelease(int) { g_release = 1; }

// Kept by hand next to the option branches in main and the set kValueOptions: a new option has to
// be entered in each of them that applies.
const char kUsage[] =
    "usage: vard-emulator [OPTION]...\n"
    "A VARDOLIN R8 tester on a pseudo-terminal. Prints \"PTY <path>\" (and \"COM <name> <path>\n"
    "<type>\" when registered), then one \"<seconds> CMD <command>\" line per command received.\n"
    "Runs until the line is cut, the time is up or a signal arrives. A command the tester\n"
    "refuses adds a \"<seconds> REFUSED <code> <command>\" line. SIGUSR1 releases the replies\n"
    "held back by the hold fault, and adds a \"<seconds> RELEASED <replies>\" line.\n"
    "\n"
    "Line and registration:\n"
    "  --com NAME             register the terminal as this COM name (COM1 to COM256)\n"
    "  --type TYPE            its driver type name (Serial0, BthModem0; default Serial0)\n"
    "  --map FILE             append the COM name of --com to a COM-map file (read through VARD_COM_MAP);\n"
    "                         refused while an emulator that still runs holds the name there\n"
    "  --seconds N            stop after N seconds\n"
    "  --log FILE             write the command log to FILE instead of the output\n"
    "Identity:\n"
    "  --set KEY=VALUE        one identity field; KEY: type manufacturer serialno firmware\n"
    "                         calib_datetime recalib_datetime remote_control remote_version\n"
    "  --identity FILE        KEY=VALUE lines as for --set ('#' starts a comment line)\n"
    "Database and language file:\n"
    "  --dump FILE            served on DATABASE:GET:DATA as it is, then silence\n"
    "  --upload FILE          each upload after DATABASE:SET:DATA is written to FILE\n"
    "  --translations FILE    the language file served after \"0;\" (default: built in)\n"
    "Measuring:\n"
    "  --data DIR             data folder: definitions/List.xml, definitions/NAME.xml,\n"
    "                         Translations.xml, results/NAME.N.xml (default: the emulator's own)\n"
    "  --start-codes C,C,...  the error codes the next STARTs answer with (e.g. 301,0)\n"
    "  --result NAME=FILE     a RESULT:DUMP data document of NAME; repeat for a sequence\n"
    "  --check-result NAME=RESULT:INDEX  the check result of NAME\n"
    "  --check NAME=REPLY,...  the answers of the next result dumps of the check NAME, one\n"
    "                         each, before --check-result answers; REPLY: RESULT[:INDEX]\n"
    "                         (a leading '=' takes a word below as text), empty (no result\n"
    "                         text), refuse[:CODE] (error 202), silence (no reply)\n"
    "  --value ID=NUMBER      the number the built-in result shows for the value ID\n"
    "                         (R, U-Ist, IPE-eff, US1-eff, ta, P-Wirk, ...), in its unit\n"
    "                         with the built-in prefix (mA for currents, MOhm for RISO)\n"
    "  --power-socket NAME    the measurement NAME needs the power socket whatever its\n"
    "                         parameters (by default: PRCD, and those given a mains polarity)\n"
    "  --irrelevant PID       the parameter PID is not relevant\n"
    "  --active-after N       ISACTIVE is true from the N+1-th poll after ACTIVATE (0)\n"
    "  --hot-after N          ISHOT likewise (0)\n"
    "  --lenient              take whatever comes: unknown parameters and values, any\n"
    "                         activation text, a start with the socket off, results before\n"
    "                         the start; an unknown line command is answered\n"
    "                         \"200;UNKNOWN COMMAND\" (default: refused as a tester does)\n"
    "  --remote-only          out of remote mode, refuse (203) the commands of instances\n"
    "                         and the socket's ACTIVATE and DEACTIVATE\n"
    "Faults (each for later commands; of those that match a command, the last given takes it,\n"
    "the others wait for their next one):\n"
    "  --fault KIND[:ARG][@COMMAND]   COMMAND whole, or a prefix ending in '*'\n"
    "    silence[:N]    no reply to N commands        late:K       answer only the K-th attempt\n"
    "    error:CODE[:N] the error code as the reply to N commands (1)\n"
    "    split:MS[:AT]  a pause of MS ms in the reply\n"
    "    garbage[:TEXT] a garbage line                junk:TEXT    TEXT after the reply\n"
    "    reply:TEXT     TEXT as the reply line        cut[:N]      hang up (after N more lines)\n"
    "    garble[:N]     every reply unreadable from the N-th command on (1), for good\n"
    "    garble:N:M     the replies unreadable from the N-th command on for M commands,\n"
    "                   then readable again\n"
    "    garble-once[:N] the reply to the N-th command (1) unreadable, once; with\n"
    "                   COMMAND the N-th such command\n"
    "    garble-undone[:N] as garble-once, but the command is not done: its refusal\n"
    "                   (error 203, logged as REFUSED) arrives unreadable\n"
    "    unended        the reply without its end (\"</reply>\", \"</LANGUAGES>\", the line\n"
    "                   feed), then silence\n"
    "    stream[:MS]    noise without end instead of the reply, until the next command or\n"
    "                   a hang-up; MS: a pause after each byte (0: as fast as the line goes)\n"
    "    mute[:N]       no reply to N commands (1), which are done\n"
    "    delay:MS[:N]   the reply held back MS ms, then sent whole, for N commands (1)\n"
    "    pace:MS[:N]    one command at a time: each reply MS ms after the one before, for N commands (1)\n"
    "    deaf           the command answered, then nothing more read: the line fills up\n"
    "    slow:MS[:N]    the reply one byte at a time, MS ms apart, for N commands (1)\n"
    "    drip:MS:FOR[:N] as slow, the reply led by blanks so that its bytes come for\n"
    "                   FOR ms, for N commands (1)\n"
    "    twice[:N]      the reply, and a copy of it after the next command, before that\n"
    "                   command's reply, for N commands (1)\n"
    "    hold[:N]       the reply held back until SIGUSR1 releases it, for N commands (1);\n"
    "                   a SIGUSR1 that finds no reply held releases none later\n"
    "    A garbled, unended, streamed, muted, held back, slow or dripping reply is lost\n"
    "    or late on the line: the command is done. Replies to commands that come\n"
    "    meanwhile follow a held back, slow or dripping reply, in order. \"<XMLABORT />\"\n"
    "    ends a held back, slow or dripping dump or language file, as a tester does:\n"
    "    the rest is not sent (a line it left open is ended with a line feed), then the\n"
    "    abort's reply follows; an abort that gets silence or an error was not taken\n"
    "    and ends nothing.\n"
    "  --help                 this text\n";

// A wrong command line: the usage line, then what is wrong.
int Usage(const std::string& why) {
  // Goes to stderr, so that a program reading the PTY, COM and CMD lines from stdout never finds
  // an error among them. The 2 is handed on as main's exit status and tells a refused start from
  // an exception, which gives 1.
  std::fprintf(stderr, "usage: vard-emulator [OPTION]... (--help tells more)\nvard-emulator: %s\n", why.c_str());
  return 2;
}

// The options that take a value.
const std::set<std::string> kValueOptions = {
    "--com", "--type", "--map", "--seconds", "--log", "--set", "--identity", "--fault", "--dump", "--upload",
    "--translations", "--data", "--start-codes", "--result", "--check-result", "--check", "--value",
    "--power-socket", "--irrelevant", "--active-after", "--hot-after"};

// Claims the COM name in the COM-map file for as long as this process runs:
// a lock on the file's byte of the COM number, which the system releases
// when the process ends however it ends. False with the reason when the
// file cannot be opened or an emulator that still runs holds the name.
bool ClaimComName(const std::string& map, const std::string& com, std::string& why) {
  // Opened for writing because a write lock needs a descriptor that can write. A missing file is
  // created empty, and the content of one that exists is left as it is.
  const int fd = ::open(map.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = "--map " + map + ": " + std::strerror(errno);
    return false;
  }
  // The braces zero the fields not set below; an open file description lock requires l_pid to be
  // 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The offset is the COM number: COM7 locks byte 7 and COM8 byte 8, so emulators with different
  // names share one map file. The byte need not exist, as a lock may lie past the end of a file.
  // The caller must pass a name IsComName has accepted, else substr or stoi may throw.
  lock.l_start = std::stoi(com.substr(3));
  lock.l_len = 1;
  // F_OFD_SETLK does not wait: a name already held fails at once. The lock belongs to this open
  // file and not to the process, so opening and closing the same map elsewhere in this process
  // does not drop it, as it would a classic record lock.
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;  // kept open: the lock lives with the process
  // Saved first, because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  // Either code can report a conflicting lock; anything else is trouble with the file itself and
  // is reported with the system's text.
  why = error == EAGAIN || error == EACCES
            ? "--com " + com + ": an emulator that still runs holds " + com + " in the COM map " + map
            : "--map " + map + ": " + std::strerror(error);
  return false;
}

// A count of 0 or more.
bool Count(const std::string& text, int& n) { return EMU::ParseInteger(text, n) && n >= 0; }

// "COM1" to "COM256".
bool IsComName(const std::string& text) {
  int n = 0;
  // The comparison with to_string leaves one spelling per port: "COM07" parses to 7, but "07" is
  // not "7", so it is refused. Otherwise the same port could be registered under two names.
  return text.rfind("COM", 0) == 0 && EMU::ParseInteger(text.substr(3), n) && n >= 1 && n <= 256 &&
         text.substr(3) == std::to_string(n);
}

bool SetIdentity(EMU::CIdentity& id, const std::string& line) {
  // Splits at the first '=', so a value may itself contain '='. A line without '=' and a key that
  // Set does not know both give false.
  const auto eq = line.find('=');
  return eq != std::string::npos && id.Set(line.substr(0, eq), line.substr(eq + 1));
}

// The whole file, or the system's reason why it cannot be read (a folder
// opens, and reading it fails: "Is a directory").
std::string ReadFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The result is the reason for a failure, and empty means success; callers test it with empty().
  if (fd < 0) return std::strerror(errno);
  int error = 0;
  std::string read;
  char buffer[65536];
  // Ends at the end of the file (0) or after an error, which is tested before the next read. An
  // interrupted read (EINTR) leaves error at 0 and is tried again.
  for (ssize_t n = 0; !error && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0) read.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) error = errno;
  }
  ::close(fd);
  if (error) return std::strerror(error);
  // Set on success alone: after a failure the caller's text is unchanged, not half a file.
  text = std::move(read);
  return std::string();
}

// Why a file cannot be written (empty when it can): a file there must be
// writable and no folder; a new one needs its folder there and writable.
std::string CannotWrite(const std::string& path) {
  // Only looks and creates nothing, so an upload file that does not exist yet is still absent
  // until an upload is written.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return ::access(path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
  }
  // Only a missing file leads on to the folder check; other failures, such as a path through a
  // folder that may not be searched, are the answer themselves.
  if (errno != ENOENT) return std::strerror(errno);
  const std::size_t slash = path.find_last_of('/');
  // "up.txt" gives ".", "/up.txt" gives "/" and "/tmp/up.txt" gives "/tmp". Without the middle
  // case the root folder would come out as an empty path.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  // Making a new entry in a folder takes both write and search permission on it.
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
}

bool SplitPair(const std::string& text, char sep, std::string& a, std::string& b) {
  // Splits at the first separator. An empty first part is refused, an empty second one is allowed:
  // "RPE=" gives "RPE" and "". The outputs must be other strings than the input, which is read
  // again after a is set.
  const auto at = text.find(sep);
  if (at == std::string::npos || at == 0) return false;
  a = text.substr(0, at);
  b = text.substr(at + 1);
  return true;
}
}  // namespace

// Applies the options to the tester from left to right, checks what depends on several of them,
// claims the COM name, announces the terminal and then serves in this thread. Exit status: 0 after
// serving or --help, 2 for a refused command line or set-up, 1 for an exception.
int main(int argc, char** argv) {
  std::string com, type = "Serial0", map, logFile;
  double seconds = 0;
  try {
    EMU::CTester tester;
    EMU::CMeasuring& m = tester.measuring;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      // Takes effect when it is reached, so a wrong argument before it is reported instead.
      if (a == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      // Options without a value are dealt with before the checks below, which would refuse them as
      // unknown.
      if (a == "--lenient") {
        m.strict = false;
        continue;
      }
      if (a == "--remote-only") {
        m.remoteOnly = true;
        continue;
      }
      if (a.empty() || a[0] != '-') return Usage("unexpected argument " + a);
      // Tested before the value is fetched, so that an unknown option at the end of the line is
      // called unknown and not short of a value.
      if (!kValueOptions.count(a)) return Usage("unknown option " + a);
      if (i + 1 >= argc) return Usage("missing value of " + a);
      // Taken whatever it looks like: in "--type --map" the type becomes "--map".
      const std::string v = argv[++i];
      std::string k, w;
      if (a == "--com") {
        if (!IsComName(v)) return Usage("--com " + v + ": not a COM name from COM1 to COM256");
        com = v;
      } else if (a == "--type") {
        type = v;
      } else if (a == "--map") {
        map = v;
      } else if (a == "--log") {
        logFile = v;
      } else if (a == "--seconds") {
        // 0, also the default, means no time limit: the serving loop compares the time only when
        // seconds is above 0.
        if (!EMU::ParseDecimal(v, seconds) || seconds < 0) return Usage("--seconds " + v + ": not a number of seconds");
      } else if (a == "--set") {
        if (!SetIdentity(tester.identity, v)) return Usage("bad --set " + v);
      } else if (a == "--identity") {
        std::string text;
        if (const std::string why = ReadFile(v, text); !why.empty()) return Usage("--identity " + v + ": " + why);
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
          if (!line.empty() && line[0] != '#' && !SetIdentity(tester.identity, line))
            return Usage("bad identity line: " + line);
      } else if (a == "--fault") {
        EMU::CFault f;
        if (!EMU::ParseFault(v, f)) return Usage("bad --fault " + v);
        tester.InjectFault(f);
      } else if (a == "--dump" || a == "--translations") {
        // A reference to the field chosen, so both options share the reading below; a repeated
        // option replaces the text read before.
        std::string& text = a == "--dump" ? tester.database.dump : tester.database.translations;
        if (const std::string why = ReadFile(v, text); !why.empty()) return Usage(a + " " + v + ": " + why);
      } else if (a == "--upload") {
        // The upload is written when it comes: a file that cannot be is refused now.
        if (const std::string why = CannotWrite(v); !why.empty()) return Usage("--upload " + v + ": " + why);
        tester.database.uploadFile = v;
      } else if (a == "--data") {
        std::string why;
        if (!tester.LoadData(v, why)) return Usage(why);
      } else if (a == "--start-codes") {
        // The added comma makes getline return an empty last item too: "301," becomes "301,," and
        // yields "301" and "", and the empty one is refused. Without it the trailing comma would
        // pass unnoticed. "301,0" yields 301 and 0.
        std::istringstream codes(v + ",");
        for (std::string c; std::getline(codes, c, ',');) {
          int code = 0;
          if (!Count(c, code)) return Usage("--start-codes " + v + ": \"" + c + "\" is not an error code");
          m.startCodes.push_back(code);
        }
      } else if (a == "--result") {
        std::string text;
        if (!SplitPair(v, '=', k, w)) return Usage("bad --result " + v);
        if (const std::string why = ReadFile(w, text); !why.empty()) return Usage("--result " + v + ": " + why);
        // Repeating the option for one name appends, so the documents keep the order of the
        // command line.
        m.results[k].push_back(text);
      } else if (a == "--check-result") {
        std::string result, index;
        // Two splits: "ShortCircuitCheck=false:0" gives the name and "false:0", then "false" and
        // "0". The index has to be written, as a missing ':' is refused.
        if (!SplitPair(v, '=', k, w) || !SplitPair(w, ':', result, index))
          return Usage("bad --check-result " + v);
        // Replaces the entry, also one CMeasuring starts with, whereas --result and --check add to
        // theirs.
        m.checkResults[k] = {result, index};
      } else if (a == "--check") {
        std::vector<EMU::CCheckReply> replies;
        if (!SplitPair(v, '=', k, w) || !EMU::ParseCheckReplies(w, replies)) return Usage("bad --check " + v);
        // Added at the end, so several --check options for one name are answered one after the
        // other.
        m.checkReplies[k].insert(m.checkReplies[k].end(), replies.begin(), replies.end());
      } else if (a == "--value") {
        double number = 0;
        if (!SplitPair(v, '=', k, w) || !EMU::ParseDecimal(w, number))
          return Usage("--value " + v + ": not ID=NUMBER with a decimal number");
        // The number was parsed as a check; the text is what is kept, so "0.50" stays as typed.
        m.values[k] = w;
      } else if (a == "--power-socket") {
        m.needsPowerSocket.insert(v);
      } else if (a == "--irrelevant") {
        m.irrelevant.insert(v);
      } else if (a == "--active-after" || a == "--hot-after") {
        // The conditional yields the field itself, and Count writes the number straight into it.
        if (!Count(v, a == "--active-after" ? m.activePolls : m.hotPolls))
          return Usage(a + " " + v + ": not a number of polls");
      } else {
        // Catches an option that was entered in kValueOptions but has no branch here.
        return Usage("unknown option " + a);
      }
    }
    // The data folder may come after the values it shows.
    for (const auto& [id, number] : m.values)
      if (!EMU::ShowsBuiltInValue(m, id))
        return Usage("--value " + id + "=" + number + ": no built-in result shows a value " + id);
    // The reverse is allowed: --com without --map registers the name for this process alone.
    if (!map.empty() && com.empty()) return Usage("--map " + map + ": needs --com, the COM name to register");
    std::string why;
    // Claimed before anything is announced or registered, so a start refused here has added no
    // line to the map.
    if (!com.empty() && !map.empty() && !ClaimComName(map, com, why)) return Usage(why);
    std::ofstream log;
    if (!logFile.empty()) {
      // Appends, so the log of an earlier run is kept.
      log.open(logFile, std::ios::app);
      if (!log) return Usage("--log " + logFile + ": " + std::strerror(errno));
    }
    // Takes the CMD, REFUSED and RELEASED lines. The PTY and COM lines go to stdout even with
    // --log, since whoever started the emulator needs them to find the terminal.
    std::ostream& out = logFile.empty() ? std::cout : log;
    tester.onCommand = [&](const EMU::CLogEntry& e) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.3f", e.seconds);
      // endl flushes each line, so a reader on a pipe or of the log file sees a command when it is
      // reported and not when a buffer fills.
      out << stamp << " CMD " << e.command << std::endl;
      if (e.refused) out << stamp << " REFUSED " << e.refused << ' ' << e.command << std::endl;
    };
    // This seconds is the time of the release and hides the time limit of the same name.
    tester.onRelease = [&](double seconds, int released) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.3f", seconds);
      out << stamp << " RELEASED " << released << std::endl;
    };

    // (before the terminal is told: a release may come from then on)
    std::signal(SIGUSR1, OnRelease);
    // The SIGUSR1 handler has to be in place by now because the signal's default action ends the
    // process. The flush lets a waiting parent read the path at once.
    std::cout << "PTY " << tester.Path() << std::endl;
    if (!com.empty()) {
      tester.RegisterAs(com, type);
      if (!map.empty() && !Platform::Serial::AppendComMapLine(map, {com, tester.Path(), type}))
        return Usage("--map " + map + ": " + std::strerror(errno));
      // Printed after the map line is written, so whoever waits for it finds the name in the map.
      std::cout << "COM " << com << ' ' << tester.Path() << ' ' << type << std::endl;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The limit of --seconds counts from here and not from the program's start; the steady clock
    // ignores changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
      if (g_release) {
        // Cleared before the call: a SIGUSR1 that comes while Release runs sets it again and is
        // served in the next round. Clearing it afterwards would lose that one.
        g_release = 0;
        tester.Release();
      }
      // The short slice bounds how late a signal or the end of the time is noticed: with --seconds
      // 1 the loop ends at the first check after 1 s, about 50 ms late at most when little is
      // going on. False means the line was cut, which is a normal end.
      if (!tester.Serve(50)) break;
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
