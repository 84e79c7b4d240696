// vard-host stopped by a signal, beside an emulated tester: SIGINT, SIGTERM
// and SIGHUP are the user's cancel at every phase of a run, so that the
// add-in's ending switches the socket off, stops and destroys what it
// started and leaves remote mode before the host exits with 128 and the
// signal's number, its temporary installation removed; a second signal ends
// it at once. A run that was killed leaves its installation to the next.
// Its output never holds the ending up, and Ctrl-Z stops it only once the
// tester is safe.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VardHostRun.h"
#include "TesterCommands.h"

namespace {

using hostrun::fs::path;
using hostrun::Outcome;
using Clock = std::chrono::steady_clock;

const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
// A countdown or measuring time that a stopped run must not wait out: far
// longer than its ending takes on a loaded machine (kPromptly), and than the
// test waits for a host that does not end.
const std::string kLong = "120";
constexpr double kPromptly = 30;

// The tester's own log, one command per line (the emulator's "--log").
std::vector<std::string> TesterLog(const path& file) {
  std::vector<std::string> commands;
  std::istringstream in(hostrun::ReadAll(file));
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find(" CMD "); at != std::string::npos) commands.push_back(line.substr(at + 5));
  return commands;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The releases of held replies the tester's log holds (its "RELEASED" lines).
std::size_t Releases(const path& file) {
  std::istringstream in(hostrun::ReadAll(file));
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(" RELEASED ") != std::string::npos;
  return n;
}

// Whether each release in the tester's log let a held reply go and came
// while the host had sent nothing since the command it held, the commands
// given in order.
bool HeldThrough(const path& file, const std::vector<std::string>& held) {
  std::istringstream in(hostrun::ReadAll(file));
  std::string last;
  std::size_t next = 0;
  for (std::string line; std::getline(in, line);) {
    if (const auto at = line.find(" CMD "); at != std::string::npos) {
      last = line.substr(at + 5);
    } else if (const auto rel = line.find(" RELEASED "); rel != std::string::npos) {
      if (next == held.size() || !StartsWith(last, held[next++]) || line.substr(rel + 10) == "0") return false;
    }
  }
  return next == held.size();
}

// What the tester's commands left live where remote mode was left, and at
// the end: empty when the socket was off, no instance was left and none ran
// at every REMOTE:LEAVE, and remote mode was left at the end.
std::string LeftLive(const std::vector<std::string>& commands) {
  bool remote = false, socket = false;
  int instances = 0;
  std::set<std::string> running;
  auto live = [&] {
    std::string what;
    if (socket) what += " the socket";
    if (instances > 0) what += " " + std::to_string(instances) + " instance(s)";
    for (const std::string& n : running) what += " measurement " + n;
    return what;
  };
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string& c = commands[i];
    if (c == "REMOTE:ENTER") remote = true;
    if (c == "REMOTE:LEAVE") {
      if (!live().empty()) return "command " + std::to_string(i + 1) + " REMOTE:LEAVE with" + live();
      remote = false;
    }
    if (StartsWith(c, "REMOTE:POWERSOCKET:ACTIVATE")) socket = true;
    if (c == "REMOTE:POWERSOCKET:DEACTIVATE") socket = false;
    if (StartsWith(c, "REMOTE:ENVIRONMENT:CREATE:")) ++instances;
    if (StartsWith(c, "REMOTE:ENVIRONMENT:DESTROY:")) {
      --instances;
      running.erase(c.substr(c.rfind(' ') + 1));
    }
    if (c.find(":START ") != std::string::npos) running.insert(c.substr(c.rfind(' ') + 1));
    if (c.find(":STOP ") != std::string::npos) running.erase(c.substr(c.rfind(' ') + 1));
  }
  if (remote || !live().empty()) return "at the end:" + live() + (remote ? " remote mode" : "");
  return std::string();
}

long Count(const std::vector<std::string>& commands, const std::string& start) {
  return std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return StartsWith(c, start); });
}

class HostStops : public hostrun::VardHostRun {
 protected:
  // A signal sent once the tester's log holds `after` (a command's start) and
  // `waitMs` more have passed.
  struct Signal {
    std::string after;
    int signal;  // 0: none
    int waitMs = 0;
    bool closeOutput = false;  // the reader of the host's piped output closes it then
    bool readNow = false;      // the reader of an output left unread begins to read it then
    // The tester holds its reply to `after` (the emulator's "hold" fault)
    // until the host has taken the signal (or the closed output): the first
    // one of a run says so on the standard error; a later one, or a
    // continue, is taken once sent. Then the reply is released.
    bool release = false;
  };
  // Which of the host's outputs go into one pipe that the test reads (as
  // "2>&1 | tee" pipes both); the others go into files. OutUnread,
  // ErrUnread: the standard output or error a pipe that nobody reads, full
  // from the start (as a pager that waits for its user fills it), until a
  // signal's readNow.
  enum class Piped { None, Out, Err, Both, OutUnread, ErrUnread };
  struct Run {
    Outcome outcome;
    std::vector<std::string> commands;
    int stops = 0;                                  // how often the host was seen stopped (and continued)
    std::vector<std::string> commandsWhenStopped;  // the tester's log when it was first seen stopped
    double seconds = 0;  // from the first signal to the host's end
    int signalled = 0;   // how many of the signals went out before the host had ended
    // Whether the host still waited on every reply the tester held when the
    // test released it (no command came in between), and how many runs it
    // took to see that.
    bool heldThrough = true;
    int runs = 1;
    // What a failed row needs to be read: the signals sent and the tester's commands.
    std::string Story() const {
      std::string story = "\nsignals sent: " + std::to_string(signalled) + "; runs: " + std::to_string(runs) +
                          (heldThrough ? "" : "; the host went on before a held reply was released") +
                          "; the tester's commands:";
      for (const std::string& c : commands) story += "\n  " + c;
      return story;
    }
  };

  // vard-host beside an emulated tester (strict about remote mode, its log
  // kept), its temporary folder a private one; the signals go out as the
  // tester's log reaches them. A run whose host gave up on a reply the
  // tester held before the test released it, or had ended before a signal
  // could go out (a test slower than the host's patience or its work on a
  // busy machine), shows nothing of the row: it runs again, up to three runs
  // in all.
  Run Stop(const std::vector<std::string>& emulatorOptions, const std::vector<std::string>& hostArgs,
           const std::vector<Signal>& signals, Piped piped = Piped::None) {
    const int toSend = static_cast<int>(
        std::count_if(signals.begin(), signals.end(), [](const Signal& s) { return s.signal != 0; }));
    Run r;
    for (int run = 1; run <= 3; ++run) {
      r = StopOnce(emulatorOptions, hostArgs, signals, piped);
      r.runs = run;
      if (r.heldThrough && r.signalled == toSend) break;
    }
    return r;
  }

  Run StopOnce(const std::vector<std::string>& emulatorOptions, const std::vector<std::string>& hostArgs,
               const std::vector<Signal>& signals, Piped piped) {
    const path map = dir / "com.map", log = dir / ("tester" + std::to_string(++runs_) + ".log");
    std::ofstream(map) << "";
    hostrun::fs::create_directories(Temp());
    std::vector<std::string> emulator{VARD_EMULATOR_PATH, "--com", "COM201", "--map", map.string(), "--seconds", "120",
                                      "--log", log.string(), "--remote-only"};
    emulator.insert(emulator.end(), emulatorOptions.begin(), emulatorOptions.end());
    const pid_t tester = Start(emulator, "/dev/null", "/dev/null", {});
    EXPECT_TRUE(hostrun::AwaitComMap(map, tester)) << "the emulator did not start";
    std::vector<std::string> host{hostrun::kHost, "--set", "Used port=200", "--set", "Display warning for Socket=0"};
    host.insert(host.end(), hostArgs.begin(), hostArgs.end());
    int pipe[2] = {-1, -1};
    if (piped != Piped::None) {
      EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    }
    int unread = -1;
    const bool unreadPipe = piped == Piped::OutUnread || piped == Piped::ErrUnread;
    if (unreadPipe) {
      ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
      const std::string block(4096, 'x');
      while (::write(pipe[1], block.data(), block.size()) > 0) {
      }
      ::fcntl(pipe[1], F_SETFL, 0);
      unread = std::exchange(pipe[0], -1);
    }
    const path fromPipe = "/dev/fd/" + std::to_string(pipe[1]);
    const path out = piped == Piped::Out || piped == Piped::Both || piped == Piped::OutUnread ? fromPipe : dir / "out.txt";
    const path err = piped == Piped::Err || piped == Piped::Both || piped == Piped::ErrUnread ? fromPipe : dir / "err.txt";
    const pid_t pid = Start(host, out, err, {"VARD_COM_MAP=" + map.string(), "TMPDIR=" + Temp().string()});
    std::string piping;
    // What the pipe holds so far, while it is open.
    auto drain = [&pipe, &piping](bool toTheEnd) {
      if (pipe[0] < 0) return;
      char buffer[4096];
      for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) piping.append(buffer, n);
      if (toTheEnd) ::close(std::exchange(pipe[0], -1));
    };
    if (pipe[1] >= 0) {
      ::close(pipe[1]);
      ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    }
    Run r;
    Clock::time_point first{};
    int status = 0;
    bool ended = false;
    // Whether the host has ended; one seen stopped is continued.
    auto over = [&] {
      if (::waitpid(pid, &status, WNOHANG | WUNTRACED) != pid) return false;
      if (!WIFSTOPPED(status)) return true;
      if (r.stops++ == 0) r.commandsWhenStopped = TesterLog(log);
      ::kill(pid, SIGCONT);
      return false;
    };
    // A host that does not end is no outcome of ours to wait for.
    const auto limit = Clock::now() + std::chrono::seconds(90);
    // The log as the previous signal found it (none before the first: the
    // host may have sent the first signal's command before this loop runs).
    std::vector<std::string> seen;
    // The commands whose held replies were released, in order; whether a
    // signal or a close went out before.
    std::vector<std::string> released;
    bool cancelled = false;
    for (const Signal& s : signals) {
      // The command may come more than once: the signal waits for one more
      // of it than the log held when the previous signal went.
      const long before = Count(seen, s.after);
      while (!(ended = over()) && Count(TesterLog(log), s.after) <= before && Clock::now() < limit) {
        drain(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (ended) break;
      seen = TesterLog(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(s.waitMs));
      if (first == Clock::time_point{}) first = Clock::now();
      if (s.signal != 0 && !(ended = over())) {
        ::kill(pid, s.signal);
        ++r.signalled;
      }
      if (s.closeOutput) drain(true);
      if (s.readNow && unread >= 0) {
        pipe[0] = std::exchange(unread, -1);
        ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
      }
      if (s.release) {
        // (a closed standard error tells nothing the test can read)
        const bool told = !cancelled && s.signal != SIGCONT && err != fromPipe;
        const auto patience = Clock::now() + std::chrono::seconds(60);
        auto taken = [&] {
          const std::string text = hostrun::ReadAll(err);
          return text.find("[signal] ") != std::string::npos || text.find("[output] ") != std::string::npos;
        };
        while (told && !ended && !taken() && Clock::now() < patience) {
          drain(false);
          if (!(ended = over())) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(tester, SIGUSR1);
        released.push_back(s.after);
      }
      cancelled = cancelled || s.closeOutput || (s.signal != 0 && r.signalled > 0);
      if (ended) break;
    }
    for (const auto end = std::max(limit, Clock::now() + std::chrono::seconds(60)); !ended && Clock::now() < end;) {
      drain(false);
      if (!(ended = over())) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drain(true);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - first).count();
    // (the tester logs each release before it ends)
    for (const auto end = Clock::now() + std::chrono::seconds(20);
         Releases(log) < released.size() && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r.heldThrough = HeldThrough(log, released) &&
                    released.size() == static_cast<std::size_t>(std::count_if(
                                           signals.begin(), signals.end(), [](const Signal& s) { return s.release; }));
    ::kill(tester, SIGTERM);
    ::waitpid(tester, nullptr, 0);
    if (unread >= 0) ::close(unread);
    r.outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // (what filled the unread pipe is no output of the host's)
    if (unreadPipe) piping.erase(0, std::min(piping.size(), piping.find_first_not_of('x')));
    r.outcome.out = out == fromPipe ? piping : hostrun::ReadAll(out);
    r.outcome.err = err == fromPipe ? piping : hostrun::ReadAll(err);
    r.commands = TesterLog(log);
    return r;
  }

  // A stopped run ended what it began: nothing live where remote mode was
  // left or at the end; the commands `sentAfter` went out after the first
  // `trigger`; remote mode entered and measurements created as often as
  // given, REMOTE:LEAVE last; promptly (no countdown, measuring time or
  // waiting answer waited out); its temporary installation removed.
  void ExpectEndedSafe(const Run& r, const std::string& trigger, const std::vector<std::string>& sentAfter,
                       long enters, long creates) {
    EXPECT_EQ(LeftLive(r.commands), "") << r.outcome.out;
    EXPECT_TRUE(r.heldThrough) << r.Story();
    const auto from = std::find_if(r.commands.begin(), r.commands.end(),
                                   [&](const std::string& s) { return StartsWith(s, trigger); });
    for (const std::string& after : sentAfter)
      EXPECT_NE(std::find(from, r.commands.end(), after), r.commands.end()) << after << "\n" << r.outcome.out;
    EXPECT_EQ(Count(r.commands, "REMOTE:ENTER"), enters) << r.outcome.out;
    EXPECT_EQ(Count(r.commands, "REMOTE:ENVIRONMENT:CREATE:"), creates) << r.outcome.out;
    if (enters > 0) {
      EXPECT_EQ(testercommands::LastCommand(r.commands), "REMOTE:LEAVE") << r.outcome.out;
    }
    EXPECT_LT(r.seconds, kPromptly) << r.outcome.err;
    EXPECT_EQ(Installations(), std::vector<std::string>{});
    EXPECT_EQ(r.outcome.err.find("Sanitizer"), std::string::npos) << r.outcome.err;
  }

  // The cancel during the tester search ends the search at its next read:
  // nothing goes to the tester after the command it waited on.
  static void ExpectSearchEndedAtItsRead(const Run& r, const std::string& trigger) {
    if (trigger != "IDN:GET:TYPE") return;
    ASSERT_FALSE(r.commands.empty());
    EXPECT_EQ(r.commands.back(), trigger) << r.outcome.err << r.Story();
  }

  path Temp() const { return dir / "tmp"; }
  // The temporary installations in the private temporary folder.
  std::vector<std::string> Installations() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : hostrun::fs::directory_iterator(Temp(), ec))
      if (StartsWith(e.path().filename().string(), "vard-sandbox-")) found.push_back(e.path().filename().string());
    return found;
  }

 private:
  int runs_ = 0;
};

// A signal at every phase of a measuring run, of an import and of an export:
// whatever the add-in began ends before remote mode is left, nothing new
// begins, and the host ends with 128 and the signal's number and says so,
// its temporary installation removed.
TEST_F(HostStops, ASignalAtEveryPhaseEndsWhatRunsBeforeTheHostExits) {
  // The host database to send: the customers and devices of a tester file.
  ASSERT_EQ(Import(hostrun::kFiles + "/current.xml").status, 0);
  const std::vector<std::string> oneStep{"measure", "PLR8 0301000"};
  const struct {
    const char* what;
    std::vector<std::string> emulator, host;
    Signal signal;
    std::string reason;                  // what the line before the last holds (empty: not looked at)
    std::vector<std::string> sentAfter;  // commands that go out after the signal's command
    long enters;                         // REMOTE:ENTER sent (and REMOTE:LEAVE, last)
    long creates;                        // measurements created: nothing begins once stopped
    bool measured;                       // a START went out
  } cases[] = {
      // (the tester's type comes once the host has taken the signal, in
      // time: a search that missed the cancel would go on with the next
      // question)
      {"in the tester detection", {"--fault", "hold@IDN:GET:TYPE"}, oneStep,
       {"IDN:GET:TYPE", SIGINT, 0, false, false, true}, "vard-host: the user cancelled the tester detection", {}, 0, 0,
       false},
      {"while remote mode is entered", {"--fault", "hold@REMOTE:ENTER"}, oneStep,
       {"REMOTE:ENTER", SIGHUP, 0, false, false, true}, "vard-host: measure failed: the user cancelled the step",
       {"REMOTE:LEAVE"}, 1, 0, false},
      {"while the socket is on, before the start", {}, {"measure", "--setup-time", kLong, "PLR8 0301000"},
       {"REMOTE:POWERSOCKET:ACTIVATE", SIGTERM, 300}, "vard-host: measure failed: the user cancelled the step",
       {"REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", "REMOTE:LEAVE"}, 1, 1, false},
      {"while it measures", {}, {"measure", "PLR8 0301000", kLong}, {F + ":START 1", SIGTERM, 300},
       "vard-host: measure failed: the user cancelled the step",
       {F + ":STOP 1", "REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1",
        "REMOTE:LEAVE"},
       1, 1, true},
      {"in the step's end, counting the power-down time", {}, {"measure", "--power-down-time", kLong, "PLR8 0301000"},
       {F + ":STOP 1", SIGINT, 300}, "", {"REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:LEAVE"}, 1, 1, true},
      // (the leave's reply comes once the host has taken the signal, sent
      // after the leave's first read gave up: the cancel ends no read of it,
      // and the first test ends without a warning)
      {"between two tests", {"--fault", "hold@REMOTE:LEAVE"}, {"measure", "PLR8 0301000", "--", "PLR8 0301000"},
       {"REMOTE:LEAVE", SIGTERM, 700, false, false, true},
       "measure failed: test 2 of 2 (PLR8 0301000): not begun: the host was stopped", {}, 1, 1, true},
      // (the tester's database comes a byte every 20 ms, for more than
      // 100 s: the host reads it when the signal comes, however late the
      // test sends it)
      {"reading the tester's database",
       {"--fault", "slow:20@DATABASE:GET:DATA", "--dump", hostrun::kFiles + "/current.xml"}, {"read-tester"},
       {"DATABASE:GET:DATA", SIGHUP}, "", {}, 0, 0, false},
      {"sending the tester its database", {"--fault", "delay:3000@DATABASE:SET:DATA*"}, {"--db", db.string(), "send-tester"},
       {"DATABASE:SET:DATA", SIGTERM, 300}, "", {}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = Stop(c.emulator, c.host, {c.signal});
    const std::string name = c.signal.signal == SIGINT ? "SIGINT" : c.signal.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    EXPECT_EQ(r.outcome.status, 128 + c.signal.signal) << r.outcome.err;
    EXPECT_EQ(r.outcome.LastError(), "vard-host: stopped by " + name) << r.outcome.err;
    if (!c.reason.empty()) {
      const std::string err = r.outcome.err.substr(0, r.outcome.err.rfind("\nvard-host: stopped by "));
      EXPECT_NE(err.substr(err.rfind('\n') + 1).find(c.reason), std::string::npos) << r.outcome.err;
    }
    ExpectEndedSafe(r, c.signal.after, c.sentAfter, c.enters, c.creates);
    ExpectSearchEndedAtItsRead(r, c.signal.after);
    EXPECT_EQ(std::any_of(r.commands.begin(), r.commands.end(),
                          [](const std::string& s) { return s.find(":START ") != std::string::npos; }),
              c.measured)
        << r.outcome.out;
  }
}

// The host's output closed under it (its reader ended, as "| head -n 3"
// does, or as Ctrl-C ends "| tee" with the host) at every phase of a
// measuring run and of the multimeter dialog: no write ends the host; the
// closed output is the user's cancel, so that whatever the add-in began ends
// before remote mode is left, and the host exits with 141 (128 and SIGPIPE's
// number), or with the signal's status when a signal came first.
TEST_F(HostStops, AClosedOutputAtEveryPhaseEndsWhatRunsBeforeTheHostExits) {
  const std::vector<std::string> oneStep{"measure", "PLR8 0301000"};
  const std::string start = "click DLG_MeasureTripleValue fBtn_StartStop\n";
  // Started, and kept measuring by an answer that waits for far more commands.
  const std::string keepMeasuring = Answers(start + "after 100000 " + start);
  const std::vector<std::string> deactivateDestroyLeave{
      "REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", "REMOTE:LEAVE"};
  const struct {
    const char* what;
    std::vector<std::string> emulator, host;
    Signal close;
    Piped piped;
    std::vector<std::string> sentAfter;  // commands that go out after the trigger's command
    long enters, creates;
    int status;
  } cases[] = {
      // (the tester's type, and its answer to the enter, come once the host
      // has taken the close, as for the signal above, or right after it
      // where the closed standard error cannot tell)
      {"in the tester detection", {"--fault", "hold@IDN:GET:TYPE"}, oneStep, {"IDN:GET:TYPE", 0, 0, true, false, true},
       Piped::Out, {}, 0, 0, 141},
      {"while remote mode is entered", {"--fault", "hold@REMOTE:ENTER"}, oneStep,
       {"REMOTE:ENTER", 0, 0, true, false, true}, Piped::Both, {"REMOTE:LEAVE"}, 1, 0, 141},
      {"once the measurement is created, as \"| head -n 3\" closes it", {}, oneStep,
       {"REMOTE:ENVIRONMENT:CREATE:", 0, 0, true}, Piped::Both,
       {"REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1", "REMOTE:LEAVE"}, 1, 1, 141},
      {"while the socket is on, before the start", {}, {"measure", "--setup-time", kLong, "PLR8 0301000"},
       {"REMOTE:POWERSOCKET:ACTIVATE", 0, 300, true}, Piped::Out, deactivateDestroyLeave, 1, 1, 141},
      {"its standard error, while it measures", {}, {"measure", "PLR8 0301000", kLong},
       {F + ":START 1", 0, 300, true}, Piped::Err,
       {F + ":STOP 1", "REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1",
        "REMOTE:LEAVE"},
       1, 1, 141},
      {"counting the power-down time", {}, {"measure", "--power-down-time", kLong, "PLR8 0301000"},
       {F + ":STOP 1", 0, 300, true}, Piped::Out, {"REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:LEAVE"}, 1, 1, 141},
      {"while the multimeter dialog measures", {},
       {"--answers", keepMeasuring, "measure", "--multimeter", "PLR8 0301000"},
       {F + ":START 1", 0, 300, true}, Piped::Both,
       {F + ":STOP 1", "REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1",
        "REMOTE:LEAVE"},
       1, 1, 141},
      {"while the multimeter dialog stops", {},
       {"--answers", Answers(start), "measure", "--multimeter", "PLR8 0301000"},
       {F + ":STOP 1", 0, 0, true}, Piped::Out, deactivateDestroyLeave, 1, 1, 141},
      // Ctrl-C reaches the host and its "| tee" at once: the signal is first.
      {"with Ctrl-C to the whole pipeline", {}, {"measure", "PLR8 0301000", kLong}, {F + ":START 1", SIGINT, 300, true},
       Piped::Both,
       {F + ":STOP 1", "REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1",
        "REMOTE:LEAVE"},
       1, 1, 128 + SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = Stop(c.emulator, c.host, {c.close}, c.piped);
    EXPECT_EQ(r.outcome.status, c.status) << r.outcome.err;
    if (c.piped == Piped::Out) {
      EXPECT_EQ(r.outcome.LastError(), "vard-host: stopped: its standard output cannot be written") << r.outcome.err;
    }
    ExpectEndedSafe(r, c.close.after, c.sentAfter, c.enters, c.creates);
    ExpectSearchEndedAtItsRead(r, c.close.after);
  }
}

// A reader that does not read (the host's standard output a pipe full from
// the start, as a pager waiting for its user leaves it) holds up neither the
// add-in nor a signal: SIGTERM while it measures ends the test safe and the
// host promptly, and the lines that could not be written are told on the
// standard error.
TEST_F(HostStops, AReaderThatDoesNotReadHoldsUpNoSignal) {
  const Run r = Stop({}, {"measure", "PLR8 0301000", kLong}, {{F + ":START 1", SIGTERM, 300}}, Piped::OutUnread);
  EXPECT_EQ(r.outcome.status, 128 + SIGTERM) << r.outcome.err;
  ExpectEndedSafe(r, F + ":START 1",
                  {F + ":STOP 1", "REMOTE:POWERSOCKET:DEACTIVATE", "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION 1",
                   "REMOTE:LEAVE"},
                  1, 1);
  EXPECT_NE(r.outcome.err.find("[signal] SIGTERM: the user cancels what runs\n"), std::string::npos) << r.outcome.err;
  const std::string last = r.outcome.LastError();
  EXPECT_TRUE(StartsWith(last, "vard-host: stopped by SIGTERM (")) << r.outcome.err;
  EXPECT_NE(last.find(" lines of its standard output were lost: its reader did not read them)"), std::string::npos)
      << r.outcome.err;
}

// Ctrl-Z (and the terminal's stops of a background job) while the tester may
// be live is the user's cancel: the test's ending runs (the socket off, the
// measurement destroyed, remote mode left) before the host stops, and says
// why and whether what ran was cut short; continued, a command cut short
// ends as cancelled (status 1), one whose work was done ends as its results
// say. The later key wins: Ctrl-C or a continue before the host stopped
// undoes the stop.
TEST_F(HostStops, AStopHeldWhileTheTesterIsLiveComesOnceItIsSafeAndTellsWhatItCut) {
  const std::string start = "click DLG_MeasureTripleValue fBtn_StartStop\n";
  const std::string cancelled = "the tester was safe (what ran was cancelled)";
  const std::string done = "the tester was safe (the stop came once its work was done: nothing was cancelled)";
  const std::string userCancelled = "vard-host: measure failed: the user cancelled the step";
  const struct {
    const char* what;
    std::vector<std::string> emulator, host;
    std::vector<Signal> signals;
    int stops;             // how often the host stopped itself
    int status;
    std::string last;      // the last line on stderr
    std::string told;      // another line stderr holds
    const char* measured;  // "yes", "no"
  } cases[] = {
      {"Ctrl-Z while the socket is on, before the start", {}, {"measure", "--setup-time", kLong, "PLR8 0301000"},
       {{"REMOTE:POWERSOCKET:ACTIVATE", SIGTSTP, 300}}, 1, 1, userCancelled, "stopped by SIGTSTP once " + cancelled,
       "no"},
      {"Ctrl-Z while the multimeter dialog measures", {},
       {"--answers", Answers(start + "after 100000 " + start), "measure", "--multimeter", "PLR8 0301000"},
       {{F + ":START 1", SIGTSTP, 300}}, 1, 1, userCancelled, "stopped by SIGTSTP once " + cancelled, "no"},
      {"SIGTTIN while a test measures", {}, {"measure", "PLR8 0301000", kLong}, {{F + ":START 1", SIGTTIN, 300}}, 1, 1,
       userCancelled, "stopped by SIGTTIN once " + cancelled, "no"},
      // The value shown and handed over: only the step's own end, or the
      // test's, runs after the stop.
      {"Ctrl-Z in the step's switch-off after its value", {"--fault", "hold@REMOTE:POWERSOCKET:DEACTIVATE"},
       {"measure", "PLR8 0301000"}, {{"REMOTE:POWERSOCKET:DEACTIVATE", SIGTSTP, 0, false, false, true}}, 1, 0,
       "vard-host: stopped by SIGTSTP once " + done, "[signal] SIGTSTP: the user cancels what runs", "yes"},
      {"SIGTTOU while the test's end leaves remote mode", {"--fault", "hold@REMOTE:LEAVE"},
       {"measure", "PLR8 0301000"}, {{"REMOTE:LEAVE", SIGTTOU, 0, false, false, true}}, 1, 0, "vard-host: stopped by SIGTTOU once " + done,
       "[signal] SIGTTOU: the user cancels what runs", "yes"},
      // (the dialog closed before it measured: a reading's reply is waited
      // for on real time, which a busy machine may miss)
      {"Ctrl-Z while the multimeter dialog's end leaves remote mode", {"--fault", "hold@REMOTE:LEAVE"},
       {"--answers", Answers("close DLG_MeasureTripleValue cancel\n"), "measure", "--multimeter", "PLR8 0301000"},
       {{"REMOTE:LEAVE", SIGTSTP, 0, false, false, true}}, 1, 0, "vard-host: stopped by SIGTSTP once " + done,
       "[signal] SIGTSTP: the user cancels what runs", "no"},
      // The later key wins (the tester's leave comes late: the host is not
      // safe yet when the second key comes).
      {"Ctrl-C after Ctrl-Z", {"--fault", "hold@REMOTE:LEAVE"}, {"measure", "PLR8 0301000", kLong},
       {{F + ":START 1", SIGTSTP, 300}, {"REMOTE:LEAVE", SIGINT, 0, false, false, true}}, 0, 128 + SIGINT, "vard-host: stopped by SIGINT",
       userCancelled, "no"},
      {"a continue after Ctrl-Z", {"--fault", "hold@REMOTE:LEAVE"}, {"measure", "PLR8 0301000", kLong},
       {{F + ":START 1", SIGTSTP, 300}, {"REMOTE:LEAVE", SIGCONT, 0, false, false, true}}, 0, 1, userCancelled,
       "vard-host: not stopped by SIGTSTP: it was continued before the tester was safe", "no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = Stop(c.emulator, c.host, c.signals);
    EXPECT_EQ(r.stops, c.stops) << r.outcome.err << r.Story();
    if (c.stops > 0) {
      // Stopped only once the tester was safe.
      ASSERT_FALSE(r.commandsWhenStopped.empty()) << r.Story();
      EXPECT_EQ(LeftLive(r.commandsWhenStopped), "") << r.outcome.err;
      EXPECT_EQ(testercommands::LastCommand(r.commandsWhenStopped), "REMOTE:LEAVE") << r.outcome.err;
    }
    EXPECT_EQ(r.outcome.status, c.status) << r.outcome.err;
    EXPECT_EQ(r.outcome.LastError(), c.last) << r.outcome.err;
    EXPECT_NE(r.outcome.err.find(c.told), std::string::npos) << c.told << "\n" << r.outcome.err;
    EXPECT_NE(r.outcome.out.find(std::string("measured: ") + c.measured + "\n"), std::string::npos) << r.outcome.out;
    ExpectEndedSafe(r, c.signals.front().after, {"REMOTE:LEAVE"}, 1, 1);
  }
}

// Once nothing is live, nothing printed is dropped: the host waits for a
// reader that does not read its standard error (a pager left on its page, a
// terminal stopped with Ctrl-S) as long as it takes, and all it printed
// comes once the reader reads, also far more lines than wait in its queue
// while the tester is live (5,000 answers that no dialog took, named after
// the work); only a signal ends that wait, and then its status says that
// lines were lost, where no line on the held-up standard error can.
TEST_F(HostStops, AReaderThatReadsLateGetsEveryLineAndOneThatNeverReadsCostsTheStatus) {
  const std::string unused = "after 100000 click DLG_MeasureTripleValue fBtn_StartStop\n";
  std::string unusedAnswers;
  for (int i = 0; i < 5000; ++i) unusedAnswers += unused;
  const std::string answers = Answers(unusedAnswers);
  const std::string leftOver = "vard-host: no dialog took the answer ";
  const struct {
    const char* what;
    std::vector<std::string> host;
    Signal atTheEnd;  // after the tester's last command, once the host has ended its command
    int status;
    std::string last;  // the last line on stderr (empty: none came)
    long leftOver;     // the lines that name an answer that no dialog took
  } cases[] = {
      {"read late", {"measure", "PLR8 0301000"}, {"REMOTE:LEAVE", 0, 3000, false, true}, 0,
       "[modal form] DLG_MeasureTripleValue -> ok", 0},
      {"read late, 5,000 answers left over", {"--answers", answers, "measure", "PLR8 0301000"},
       {"REMOTE:LEAVE", 0, 3000, false, true}, 1, leftOver + answers + ":5000: " + unused.substr(0, unused.size() - 1),
       5000},
      {"never read, SIGTERM", {"measure", "PLR8 0301000"}, {"REMOTE:LEAVE", SIGTERM, 3000}, 128 + SIGTERM, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = Stop({}, c.host, {c.atTheEnd}, Piped::ErrUnread);
    EXPECT_EQ(r.outcome.status, c.status) << r.outcome.err.substr(0, 2000);
    EXPECT_EQ(r.outcome.LastError(), c.last) << r.outcome.err.substr(0, 2000);
    long named = 0;
    for (std::size_t at = 0; (at = r.outcome.err.find(leftOver, at)) != std::string::npos; at += leftOver.size()) ++named;
    EXPECT_EQ(named, c.leftOver);
    EXPECT_EQ(r.outcome.err.find(" were dropped"), std::string::npos) << r.outcome.err.substr(0, 2000);
    EXPECT_NE(r.outcome.out.find("measured: yes\n"), std::string::npos) << r.outcome.out;
    EXPECT_EQ(LeftLive(r.commands), "") << r.outcome.out;
  }
}

// A background job's output to its terminal, which stops the job's own
// writes (TOSTOP): the host's writer writes past it, and the host is not
// stopped (SIGTTOU) for it.
TEST_F(HostStops, ABackgroundJobsOutputToItsTerminalDoesNotStopIt) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string name = ::ptsname(terminal);
  // A session of the terminal whose leader waits in the foreground for the
  // host, a job of its own in the background: the host's status, 99 when it
  // was stopped.
  const pid_t session = ::fork();
  if (session == 0) {
    ::setsid();
    const int tty = ::open(name.c_str(), O_RDWR);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(98);
    termios modes{};
    ::tcgetattr(tty, &modes);
    modes.c_lflag |= TOSTOP;
    ::tcsetattr(tty, TCSANOW, &modes);
    const pid_t host = ::fork();
    if (host == 0) {
      ::setpgid(0, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      hostrun::Exec({hostrun::kHost, "--help"});
      ::_exit(127);
    }
    ::setpgid(host, host);
    int status = 0;
    ::waitpid(host, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      ::kill(host, SIGKILL);
      ::_exit(99);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 97);
  }
  std::string shown;
  int status = 0;
  for (const auto limit = Clock::now() + std::chrono::seconds(60); Clock::now() < limit;) {
    char buffer[4096];
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    if (::waitpid(session, &status, WNOHANG) == session) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (::waitpid(session, &status, WNOHANG) == 0) {
    ::kill(session, SIGKILL);
    ::waitpid(session, &status, 0);
  }
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("usage: vard-host"), std::string::npos) << shown;
}

// An output that cannot be written from the start (not open, a pipe whose
// reader is gone, the full device) stops the host as a closed one does:
// nothing begins (not the add-in, no tester is searched for, no file
// imported or exported), and a command that finished but could not print
// its last lines does not end with success.
TEST_F(HostStops, AnOutputThatCannotBeWrittenFromTheStartStopsTheHost) {
  enum class Out { NotOpen, NoReader, Full };
  const path exported = dir / "exported";
  const struct {
    const char* what;
    Out out;
    std::vector<std::string> args;
    std::string begun = "no safety tester found";  // what the command says once it runs
  } cases[] = {
      {"not open", Out::NotOpen, {"measure", "PLR8 0301000"}},
      {"a pipe whose reader is gone", Out::NoReader, {"measure", "PLR8 0301000"}},
      {"a full device, written at the end", Out::Full, {"--help"}},
      {"a full device, measuring", Out::Full, {"measure", "PLR8 0301000"}},
      {"a full device, importing", Out::Full, {"import", hostrun::kFiles + "/../../samples/tester-database.xml"},
       "DLG_IMPORT"},
      {"a full device, exporting", Out::Full, {"export", exported.string()}, "DLG_EXPORT"},
  };
  hostrun::fs::create_directories(Temp());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir / "com.map") << "";
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ::close(pipe[0]);
    std::vector<std::string> words{hostrun::kHost};
    words.insert(words.end(), c.args.begin(), c.args.end());
    const path err = dir / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 2);
      if (c.out == Out::NotOpen) ::close(1);
      if (c.out == Out::NoReader) ::dup2(pipe[1], 1);
      if (c.out == Out::Full) ::dup2(::open("/dev/full", O_WRONLY | O_CLOEXEC), 1);
      std::string map = "VARD_COM_MAP=" + (dir / "com.map").string(), tmp = "TMPDIR=" + Temp().string();
      ::putenv(map.data());
      ::putenv(tmp.data());
      hostrun::Exec(words);
      ::_exit(127);
    }
    ::close(pipe[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.err = hostrun::ReadAll(err);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    EXPECT_EQ(r.LastError(), "vard-host: stopped: its standard output cannot be written") << r.err;
    EXPECT_EQ(r.err.find(c.begun), std::string::npos) << r.err;
    // Not even the add-in started (its first use shows a form).
    EXPECT_EQ(r.err.find("[modal form]"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(hostrun::fs::exists(exported.string() + ".qtr"));
}

// A second signal while the add-in's ending waits on the tester ends the
// host at once, says what may be left on the tester and removes the
// temporary installation. The tester holds its answer to the switch-off
// until the second signal has gone: the ending would take it, or give up on
// it within its bound, and go on with further commands (the destroy, the
// question that brings the line back, the leave); the host ends before any
// command after the switch-off.
TEST_F(HostStops, ASecondSignalEndsAtOnce) {
  const Run r = Stop({"--fault", "hold@REMOTE:POWERSOCKET:DEACTIVATE"},
                     {"measure", "--setup-time", kLong, "PLR8 0301000"},
                     {{"REMOTE:POWERSOCKET:ACTIVATE", SIGTERM, 300},
                      {"REMOTE:POWERSOCKET:DEACTIVATE", SIGINT, 0, false, false, true}});
  EXPECT_TRUE(r.heldThrough) << r.Story();
  EXPECT_EQ(r.outcome.status, 128 + SIGINT) << r.outcome.err;
  EXPECT_EQ(StartsWith(r.outcome.LastError(), "vard-host: stopped at once by a second SIGINT, without waiting for the "
                                              "add-in's ending"),
            true)
      << r.outcome.err;
  EXPECT_NE(r.outcome.LastError().find(" was removed"), std::string::npos) << r.outcome.err;
  ASSERT_FALSE(r.commands.empty());
  EXPECT_EQ(r.commands.back(), "REMOTE:POWERSOCKET:DEACTIVATE") << r.outcome.out;
  EXPECT_EQ(Installations(), std::vector<std::string>{});
}

// A run killed before it could clean up leaves its temporary installation;
// the next start removes it, and only such: a live run's tree (its owner
// file locked), one without an owner file and one whose owner file names a
// live process that did not make it (its number taken since) are told apart;
// an empty owner file is a run's that could not write its number.
TEST_F(HostStops, TheNextStartRemovesTheInstallationsOfKilledRuns) {
  // A run killed while it counts down its setup time.
  const Run killed = Stop({}, {"measure", "--setup-time", "60", "PLR8 0301000"},
                          {{"REMOTE:POWERSOCKET:ACTIVATE", SIGKILL, 300}});
  EXPECT_EQ(killed.outcome.status, -SIGKILL);
  ASSERT_EQ(Installations().size(), 1u);
  const std::string left = Installations().front();
  const std::string self = std::to_string(::getpid()) + "\n";
  const struct {
    const char* name;
    const char* owner;  // the owner file's text (null: no file)
    bool locked;        // this live process holds the file's lock
    bool stays;
  } kept[] = {
      {"vard-sandbox-alive0", self.c_str(), true, true},
      {"vard-sandbox-nofile", nullptr, false, true},
      {"vard-sandbox-reused", self.c_str(), false, false},
      {"vard-sandbox-empty0", "", false, false},
      {"vard-sandbox-notpid", "notes\n", false, true},
      {"vard-other-name000", "999999999\n", false, true},
  };
  std::vector<int> locks;
  for (const auto& k : kept) {
    hostrun::fs::create_directories(Temp() / k.name / "User");
    if (!k.owner) continue;
    const hostrun::fs::path owner = Temp() / k.name / "vard-owner";
    std::ofstream(owner) << k.owner;
    if (!k.locked) continue;
    locks.push_back(::open(owner.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
  }
  const Outcome next = Host({"handshake"}, {"TMPDIR=" + Temp().string()});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(hostrun::fs::exists(Temp() / left));
  for (const auto& k : kept) EXPECT_EQ(hostrun::fs::exists(Temp() / k.name), k.stays) << k.name;
  for (int fd : locks) ::close(fd);
}

// A start whose temporary folder is on a full disk cannot make its
// installation: it fails with the system's reason and leaves nothing half
// made, wherever the disk ran full (the owner file, the folders, the text
// files); once there is room, the next start runs and leaves nothing.
TEST_F(HostStops, AStartOnAFullDiskLeavesNothingHalfMade) {
  const path full = dir / "full";
  const struct {
    const char* what;
    long freePages;
  } cases[] = {{"no room at all", 0}, {"room for the owner file", 1}, {"room for the first text files", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each start's status, then what is left in the temporary folder.
    const path report = dir / "report.txt", firstErr = dir / "first-err.txt";
    const int ran = hostrun::OnAFullDisk(full, c.freePages, [&] {
      std::ofstream out(report);
      auto start = [&](const char* which) {
        const Outcome r = Host({"handshake"}, {"TMPDIR=" + full.string()});
        out << which << ": " << r.status << "\n";
        for (const auto& e : hostrun::fs::directory_iterator(full))
          if (e.path().filename() != ".full") out << "  " << e.path().filename().string() << "\n";
        return r;
      };
      std::ofstream(firstErr) << start("full").err;
      hostrun::fs::remove(full / ".full");
      start("room again");
      return 0;
    });
    if (ran < 0) GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(hostrun::ReadAll(report), "full: 1\nroom again: 0\n");
    Outcome first;
    first.err = hostrun::ReadAll(firstErr);
    EXPECT_TRUE(StartsWith(first.LastError(), "vard-host: cannot create a sandbox folder in " + full.string() + ": "))
        << first.err;
    EXPECT_NE(first.LastError().find(": No space left on device"), std::string::npos) << first.err;
  }
}

}  // namespace
