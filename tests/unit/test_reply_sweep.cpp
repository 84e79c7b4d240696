// Whole tests swept over every command and every way the tester may answer
// it: what the host, the user and the tester are left with.
#include <cstdio>
#include <cstring>
#include <random>

#include "SafeEndSupport.h"

namespace {
using namespace safeend;

// How the tester answers from the command of a sweep run that goes wrong on.
struct ReplyKind {
  const char* name;
  std::string fault;       // the emulator's fault for that command
  bool said = false;       // the tester answered in words of its own (a refusal)
  bool cut = false;        // the line is gone from then on
  int badFor = 1;          // replies the add-in cannot read from then on (0: for good)
  bool eachLater = false;  // every later command gets the fault as well
  bool sure = true;        // which replies the add-in reads follows from the fault
  bool goneBad = false;    // the line goes bad for a while or for good
  std::string then;        // the fault for the test's command after it
  bool undone = false;     // commands with a fault are not carried out
  // The fault lasts to the end of the first test, and the next test has a
  // good line (two tests only).
  bool toTheTestsEnd = false;
  // Every reply still comes whole within a reply's time: all are read.
  bool read = false;
  // Every reply comes whole and in order, past a reply's time: once the
  // switch-off has gone out and nothing may measure, the tester's answers
  // are read, and nothing it carried out is told as left.
  bool whole = false;
  // As whole, each reply past the reading's attempts: where the tester's
  // answer to the switch-off comes past the ending's bound (6 s from the
  // fault), what the user reads of the tester's state while a reply is still
  // due is taken back by the box that says what holds, once its answer is
  // read; where it comes within the bound, nothing is told that a later box
  // takes back, and where every stop, switch-off and destroy that went out
  // within the bound was answered within it, the line comes back in step
  // and the user does not read that the tester did not answer.
  bool takenBack = false;
};

// What the tester held after a command: the socket, and its instances with
// whether each one runs.
struct TesterState {
  bool socketOn = false;
  bool remoteMode = false;
  std::map<std::string, bool> instances;  // "FUNCTION 1" -> running
  bool Running() const {
    return std::any_of(instances.begin(), instances.end(), [](const auto& i) { return i.second; });
  }
};

// The boxes whose words say the tester refused, switched the socket off or is
// out of remote mode: only the tester's own answer may say so.
const int kTesterSaidSo[] = {379, 431, 432, 434, 436, 439, 440, 452, kSwitchedOff};
// The boxes that tell the user what may be left live, or on the tester.
const int kLeftLive[] = {374, 431, 436, 437, 441};
const int kLeft[] = {374, 431, 436, 437, 441, 444};

// Whole tests on a fresh tester, once without a fault and then once for each
// of their commands and each way the tester may answer it from then on
// (refused; unreadable, its command done or not; no answer, its command done
// or not; late; sent twice, the copy after the next command; a reply without
// its end; an endless stream; the line cut; a bad patch that ends; silent to the end of the first of two tests;
// unreadable, silent or slow from then on; every reply late, within a
// reply's time or past it), with the
// host's two end-of-step options in turn: remote mode on, one step of a
// socket function, of a function without the socket or the short-circuit
// test, the host's end of the test, remote mode off (and, as the host goes on
// to the next device, a second test on the same tester object), the tester
// object gone.
// Whatever the fault:
// - a value or verdict reaches the host only as the tester measured it, from
//   a start and a stop it answered;
// - no REMOTE:LEAVE goes out while the socket may be live or a measurement
//   may run, unless the switch-off (the stop) went out on a line whose reply
//   had just read and the user was told what may be left;
// - while the socket may be live, the switch-off goes out within 10 s of the
//   line going bad, and what no reply confirms (a start, a stop, a switch-off,
//   a destroy) goes out once;
// - the next test chooses, creates, switches on or starts nothing while
//   anything of the last one is live or still on the tester, and with a good
//   line it measures;
// - a test that hands the host nothing tells the user why;
// - a line that recovers leaves the tester safe and out of remote mode, with
//   REMOTE:LEAVE last; one that stays bad leaves it told what may be live
//   and that it may still be under remote control; a lost line is told
//   first, once;
// - no box claims a refusal, a switch-off or remote mode off that the tester
//   did not answer, and every box is one of the add-in's texts;
// - with the socket live at the fault, it is off within 6 s of it (on the
//   tester's clock), or the switch-off went out by then and the user is
//   told that it may be live;
// - no box says the socket may be live that a readable "off" disproves later
//   in the same test (with no activation between);
// - the test ends within a bound of commands and of time;
// - replies that come late but whole within a reply's time are read: every
//   test measures, nothing is told, and each test's switch-off goes out
//   within 6 s of the host's end of the test.
class ReplySweep : public SafeEnd {
 protected:
  // Which faults a run sweeps: a reply refused or not read (its command
  // carried out or not), a reply that comes late, broken or not at all for a
  // command carried out (or the line cut), a line that goes bad for a while,
  // or for good (unread, or nothing carried out; silent or slow), or every
  // reply late from then on.
  enum EFaults { kNotRead, kLateOrLost, kForAWhile, kForGood, kSilentOrSlowForGood, kEveryReplyLate };
  // `twice`: a second, clean test follows the first on the same tester object.
  // `goneCode`: the tester's error code for a command of an instance it does
  // not hold (never made, or destroyed).
  // `powerDown`: the device's power-down time (s), counted down before a
  // switch-off where the line answers.
  void Sweep(const char16_t* function, EFaults faults, bool twice = false, int goneCode = kNoSuchMeasurement,
             std::int16_t powerDown = 0);
  static constexpr int kNoSuchMeasurement = 303;
};

void ReplySweep::Sweep(const char16_t* function, EFaults faults, bool twice, int goneCode, std::int16_t powerDown) {
  const ReplyKind all[] = {
      {"refused", "error:500", true},
      {"unreadable", "garble-once"},
      {"not carried out, its refusal unreadable", "garble-undone"},
      {"no answer, not carried out", "silence"},
      {"no answer, carried out", "mute"},
      {"late", "delay:2800", false, false, 1, false, false},
      // (past the reply's wait, and past what a drain after it would wait for;
      // with the next command refused, what takes the late reply for its own
      // takes a refused command for done)
      {"late beyond the wait", "delay:3600", false, false, 1, false, false},
      {"late beyond the wait, the next command refused", "delay:3600", true, false, 1, false, false, false, "error:500"},
      // (a reply sent twice, its copy coming after the next command went
      // out: no command takes it for its own reply, a refusal included)
      {"a copy after the next command", "twice", false, false, 1, false, false},
      {"a copy after the next command, that one refused", "twice", true, false, 1, false, false, false, "error:500"},
      {"a reply without its end", "unended"},
      // (the noise ends as the next command comes, which has some of it for a reply)
      {"an endless stream", "stream", false, false, 2},
      {"cut", "cut", false, true},
      {"a bad patch of two replies", "garble:1:2", false, false, 2, false, true, true},
      // (the tester left with what it was told to end: the line comes back at the next command)
      {"not carried out, then a bad patch", "garble-undone", false, false, 2, false, true, true, "garble-once", true},
      // (what the first test's end did not get answered is the next test's
      // to end before it creates anything)
      {"silent to the end of the test, then a good line", "mute", false, false, 1, true, true, true, "", false, true},
      {"silent from then on, nothing carried out", "silence:1000", false, false, 0, false, true, true, "", true},
      {"unreadable from then on", "garble", false, false, 0, false, true, true},
      {"silent from then on", "mute:1000", false, false, 0, false, true, true},
      {"slow from then on", "slow:300", false, false, 0, true, true, true},
      // (each reply whole and in order: with a fixed latency, or one command
      // at a time; past a reply's time, the line does not answer while
      // something may be live, and only the replies while nothing is are
      // read)
      {"every reply 0.7 s late from then on", "delay:700:1000", false, false, 1, false, true, false, "", false, false,
       true},
      {"every reply 1.8 s late from then on", "delay:1800:1000", false, false, 1, false, true, false, "", false, false,
       true},
      {"every command 2.4 s, one at a time, from then on", "pace:2400:1000", false, false, 1, false, true, false, "",
       false, false, true},
      {"every reply 2.5 s late from then on", "delay:2500:1000", false, false, 1, false, false, false, "", false, false,
       false, true},
      {"every reply 3 s late from then on", "delay:3000:1000", false, false, 1, false, false, false, "", false, false,
       false, false, true},
  };
  // Two tests in a row: the faults whose line comes back.
  std::vector<ReplyKind> kinds;
  for (std::size_t i = 0; i < std::size(all); ++i) {
    const ReplyKind& k = all[i];
    const std::string name = k.name;
    const EFaults group = StartsWith(name, "every ") ? kEveryReplyLate
                          : !k.goneBad               ? (i < 4 ? kNotRead : kLateOrLost)
                          : k.badFor != 0            ? kForAWhile
                          : name != "silent from then on" && name != "slow from then on" ? kForGood
                                                                                           : kSilentOrSlowForGood;
    if (group != faults || (k.toTheTestsEnd && !twice)) continue;
    if (!twice || (k.badFor != 0 && !k.cut && !k.said && k.sure)) kinds.push_back(k);
  }
  const std::string only = std::getenv("VARD_SWEEP_ONLY") ? std::getenv("VARD_SWEEP_ONLY") : "";
  // VARD_SWEEP_STRIDE=N runs one row of N (a fault at a command) where the
  // whole sweep takes too long (under qemu-i386): the rows n, n+N, ... of
  // the sweep, n a number from 0 to N-1 that changes with each run and is
  // printed, VARD_SWEEP_STRIDE=N:n runs those rows again.
  long stride = 1, offset = 0;
  if (const char* s = std::getenv("VARD_SWEEP_STRIDE"); s && only.empty()) {
    char* end = nullptr;
    stride = std::max(1L, std::strtol(s, &end, 10));
    offset = *end == ':' ? std::strtol(end + 1, nullptr, 10) % stride
                         : static_cast<long>(std::random_device{}() % static_cast<unsigned long>(stride));
    std::printf("reply sweep: the rows %ld, %ld, ... of one in %ld (VARD_SWEEP_STRIDE=%ld:%ld)\n", offset,
                offset + stride, stride, stride, offset);
  }
  long row = -1;
  WriteSettings("Display warning for Socket=0\n");
  // How many commands the tester had taken when each box came.
  BoxWatch boxUi;
  boxUi.nestedActions = true;
  const Platform::UiGuard boxGuard(boxUi);
  std::vector<std::size_t> boxAt;
  boxUi.onBox = [&](const UnicodeString&) { boxAt.push_back(tester->Commands().size()); };
  // The command count after which the armed fault goes to the next command.
  std::atomic<long> seen{0}, armAt{-1};
  std::atomic<bool> eachLater{false};
  EMU::CFault armed, armedThen;
  bool withThen = false;
  std::mutex statesMutex;
  std::vector<TesterState> states;  // after each command
  auto newTester = [&] {
    driver.reset();
    tester.reset();
    tester = serialtest::MakeTester("Serial0");
    serialtest::KeepTimeBy(*tester, clock);
    tester->onCommand = [&](const EMU::CLogEntry&) {
      TesterState s;
      tester->WithState([&s](EMU::CTester& t) {
        s.socketOn = t.measuring.socketOn;
        s.remoteMode = t.measuring.remoteMode;
        for (const auto& [id, i] : t.measuring.instances) s.instances[id] = i.running;
        return 0;
      });
      {
        const std::lock_guard<std::mutex> lock(statesMutex);
        states.push_back(s);
      }
      const long n = ++seen;
      if (n == armAt || (eachLater && armAt >= 0 && n > armAt)) tester->InjectFault(armed);
      if (withThen && armAt >= 0 && n == armAt + 1) tester->InjectFault(armedThen);
    };
    seen = 0;
    armAt = -1;
    states.clear();
    tester->Start();
    StrictTester();
    tester->WithState([goneCode](EMU::CTester& t) { return t.measuring.unknownInstanceCode = goneCode; });
    boxUi.calls.clear();
    boxAt.clear();
  };
  struct Run {
    std::vector<bool> taken;                 // each test's step
    std::vector<std::vector<double>> results;
    std::vector<EMU::CLogEntry> log;         // the commands as the tester took them
    std::vector<TesterState> states;         // the tester after each of them
    std::vector<std::size_t> testStarts;     // where each test begins in the log
    std::vector<double> endsAt;              // when the host ended each test (s)
    std::vector<long> boxesAt;               // the boxes shown before each test and at the end
    std::uint32_t ms = 0;                    // virtual time
    std::vector<int> boxes;
    std::vector<std::size_t> boxAt;          // the commands before each box (from the run's first)
    std::set<int> told;
    std::string otherText;  // the boxes of no add-in text
  };
  // The tests, with the fault (if any) from their n-th command on (1:
  // REMOTE:ENTER); the end-of-step option by n.
  auto test = [&](const ReplyKind* kind, long n) {
    newTester();
    EXPECT_TRUE(Connect() || Connect());
    if (powerDown != 0) {
      AW::CDeviceInfo info;
      std::memcpy(info.Block3 + sizeof powerDown, &powerDown, sizeof powerDown);
      Driver().SetDeviceInfo(info);
    }
    const std::size_t from = tester->Commands().size();
    if (kind) {
      EXPECT_TRUE(EMU::ParseFault(kind->fault, armed)) << kind->fault;
      withThen = !kind->then.empty();
      if (withThen) EXPECT_TRUE(EMU::ParseFault(kind->then, armedThen)) << kind->then;
      // (for the test's next command: not the question that may go before it
      // to bring the line back in step)
      if (withThen && armedThen.command.empty()) armedThen.command = "REMOTE:*";
      eachLater = kind->eachLater;
      if (n == 1) tester->InjectFault(armed);
      armAt = static_cast<long>(from) + n - 1;
    }
    const std::uint32_t t0 = clock.TickCount();
    Run run;
    auto boxes = [&boxUi] { return boxUi.CountCalls(Platform::UiCall::MessageDlg); };
    for (int t = 0; t < (twice ? 2 : 1); ++t) {
      if (t == 1 && kind && kind->toTheTestsEnd) {
        // The line is good again from the next test's first command on.
        eachLater = false;
        armAt = -1;
        tester->ClearFaults();
      }
      run.testStarts.push_back(tester->Commands().size() - from);
      run.boxesAt.push_back(boxes());
      Driver().OpenTest(true);
      Driver().SetPCMode(true);
      AW::CResults results(0, 1);
      run.taken.push_back(Step(function, 0, results));
      run.results.emplace_back();
      for (int i = 0; i < results.GetCount(); ++i) run.results.back().push_back(results[i].Value);
      testers.procedure.options.EndOfStep = n % 2 == 0 ? -2 : 0;
      run.endsAt.push_back(clock.TickCount() / 1000.0);
      Driver().EndTest();
      Driver().SetPCMode(false);
    }
    run.boxesAt.push_back(boxes());
    driver.reset();  // the host deletes the tester object
    run.ms = clock.TickCount() - t0;
    const std::vector<EMU::CLogEntry> log = tester->Log();
    run.log.assign(log.begin() + static_cast<long>(from), log.end());
    {
      const std::lock_guard<std::mutex> lock(statesMutex);
      run.states.assign(states.begin() + static_cast<long>(from), states.end());
    }
    run.boxes = Boxes(boxUi.calls);
    for (std::size_t commands : boxAt) run.boxAt.push_back(commands - from);
    run.told = Told(boxUi.calls);
    for (const Platform::UiCall& c : boxUi.calls)
      if (c.kind == Platform::UiCall::MessageDlg && Boxes({c}) == std::vector<int>{kOther})
        run.otherText += c.text.ToUtf8() + "\n";
    return run;
  };

  // The tests without a fault, with either end-of-step option.
  const Run cleanRuns[2] = {test(nullptr, 0), test(nullptr, 1)};
  long commands = 0;
  for (const Run& clean : cleanRuns) {
    for (std::size_t t = 0; t < clean.taken.size(); ++t) {
      ASSERT_TRUE(clean.taken[t]);
      ASSERT_EQ(clean.results[t].size(), 1u);
    }
    ASSERT_EQ(testercommands::LastCommand(clean.log), "REMOTE:LEAVE");
    ASSERT_EQ(clean.boxes, std::vector<int>{});
    // The sweep runs over the commands of the first test.
    commands = std::max(commands, static_cast<long>(twice ? clean.testStarts[1] : clean.log.size()));
  }
  for (const ReplyKind& kind : kinds) {
    for (long n = 1; n <= commands; ++n) {
      const Run& clean = cleanRuns[n % 2];
      if (n > static_cast<long>(twice ? clean.testStarts[1] : clean.log.size())) continue;
      const std::string where = std::string(kind.name) + " at command " + std::to_string(n);
      if (!only.empty() && only != where) continue;
      // A slow line is swept where the tester is live (elsewhere it is only
      // slow).
      const bool live = n <= static_cast<long>(clean.states.size()) &&
                        (clean.states[n - 1].socketOn || clean.states[n - 1].Running() ||
                         (n > 1 && (clean.states[n - 2].socketOn || clean.states[n - 2].Running())));
      if (kind.eachLater && !kind.toTheTestsEnd && !live) continue;
      if (++row % stride != offset) continue;
      SCOPED_TRACE(UnicodeString(function).ToUtf8() + (twice ? ", two tests, " : ", ") + where + " (" +
                   clean.log[n - 1].command + ")");
      const Run run = test(&kind, n);
      if (!only.empty()) {
        for (std::size_t i = 0; i < run.log.size(); ++i)
          std::printf("%3zu %7.2f %s [%d]%s%s\n", i + 1, run.log[i].seconds, run.log[i].command.c_str(),
                      run.log[i].refused, i < run.states.size() && run.states[i].socketOn ? " socket" : "",
                      i < run.states.size() && run.states[i].Running() ? " running" : "");
        for (int b : run.boxes) std::printf("box %d\n", b);
      }
      const std::vector<int>& boxes = run.boxes;
      auto shown = [&boxes](int text) { return std::count(boxes.begin(), boxes.end(), text) > 0; };
      const long logged = static_cast<long>(run.log.size());
      const bool lineGone = kind.cut && logged >= n;
      // A tester that refuses the destroy of an instance it no longer holds
      // (another code than "no such measurement") says that it keeps it: its
      // word is taken, the user reads it, and nothing is created beside it.
      const bool kept = goneCode != kNoSuchMeasurement && shown(439);
      // The line's first create whose reply the add-in did not read (no
      // command after it names an instance, not even a destroy): the tester
      // has given no number yet by which what it may have made could be
      // named, so nothing is created after it, and the user reads that it
      // may be left.
      const auto firstCreate = std::find_if(run.log.begin(), run.log.end(), [](const EMU::CLogEntry& e) {
        return StartsWith(e.command, "REMOTE:ENVIRONMENT:CREATE:");
      });
      const bool unnamed =
          shown(444) && firstCreate != run.log.end() && std::none_of(firstCreate, run.log.end(), [](const EMU::CLogEntry& e) {
            return StartsWith(e.command, "REMOTE:ENVIRONMENT:INSTANCE:") || StartsWith(e.command, "REMOTE:ENVIRONMENT:DESTROY:");
          });
      // Whether the add-in read the reply to command i (1-based): the fault
      // covers it, or it went out after the question that brings the line
      // back in step and the fault covered that question's answer (its reply
      // cannot be told from those before it).
      std::function<bool(long)> bad = [&kind, n, &run, &bad](long i) {
        if (kind.read || kind.said || i < n) return false;
        if (kind.toTheTestsEnd) return run.testStarts.size() < 2 || i <= static_cast<long>(run.testStarts[1]);
        if (kind.cut || kind.badFor == 0 || i < n + kind.badFor) return true;
        return i >= 2 && i <= static_cast<long>(run.log.size()) && run.log[i - 2].command == kResync && bad(i - 1);
      };
      ASSERT_LE(run.states.size(), run.log.size());
      ASSERT_GE(run.states.size() + 1, run.log.size());
      // The bound within which the socket goes off: 6 s, plus the device's
      // power-down time where its countdown ran before the switch-off (the
      // i-th command, 0-based: no exchange takes that long). (The tester's
      // times are seconds in floating point: 129.70 - 122.70 is less than 7.)
      auto countedDown = [&run, powerDown](std::size_t i) {
        return powerDown != 0 && i > 0 && i < run.log.size() &&
               run.log[i].seconds - run.log[i - 1].seconds >= powerDown - 1e-6;
      };
      auto boundBefore = [&countedDown, powerDown](std::size_t i) { return 6.0 + (countedDown(i) ? powerDown : 0); };

      // A value or verdict only as the tester measured it, from a start
      // and a stop that it answered (and that it carried out).
      for (std::size_t t = 0; t < run.taken.size(); ++t) {
        EXPECT_EQ(run.results[t].size(), run.taken[t] ? 1u : 0u);
        if (!run.taken[t]) continue;
        EXPECT_EQ(run.results[t], clean.results[t]);
        const std::size_t to = t + 1 < run.testStarts.size() ? run.testStarts[t + 1] : run.log.size();
        long start = 0;
        for (std::size_t i = run.testStarts[t]; i < to; ++i) {
          const EMU::CLogEntry& e = run.log[i];
          const long number = static_cast<long>(i) + 1;
          if (e.refused != 0 || (kind.sure && bad(number))) continue;
          if (Has(e.command, ":START ")) start = number;
          if (Has(e.command, ":STOP ") && start != 0) start = -1;
        }
        EXPECT_EQ(start, -1) << "test " << t + 1 << ": no start and stop it answered";
      }

      // A start whose reply was not read may have started the measurement:
      // it does not go out again.
      if (kind.sure)
        for (std::size_t i = 0; i < run.log.size(); ++i)
          if (Has(run.log[i].command, ":START ") && bad(static_cast<long>(i) + 1))
            for (std::size_t j = i + 1; j < run.log.size(); ++j)
              EXPECT_NE(run.log[j].command, run.log[i].command)
                  << "at command " << j + 1 << ", after the unread start at command " << i + 1;

      // No REMOTE:LEAVE while something may be live, unless the switch-off
      // or the stop went out on a line that read and the user was told.
      if (kind.sure) {
        for (std::size_t i = 1; i < run.log.size() && i <= run.states.size(); ++i) {
          if (run.log[i].command != "REMOTE:LEAVE") continue;
          const TesterState& before = run.states[i - 1];
          if (!before.socketOn && !before.Running()) continue;
          SCOPED_TRACE("REMOTE:LEAVE at command " + std::to_string(i + 1) + " with the tester live");
          EXPECT_TRUE(std::any_of(std::begin(kLeftLive), std::end(kLeftLive), shown));
          long last = -1;  // the last switch-off or stop before the leave
          for (std::size_t j = 0; j < i; ++j)
            if ((before.socketOn && run.log[j].command == kDeactivate) ||
                (!before.socketOn && Has(run.log[j].command, ":STOP ")))
              last = static_cast<long>(j) + 1;
          ASSERT_GT(last, 1);
          EXPECT_FALSE(bad(last - 1)) << "no reply read before command " << last;
        }
      }

      // The next test chooses, creates, switches on and starts nothing while
      // anything of the last one is live or still on the tester.
      if (twice && run.testStarts.size() == 2 && run.testStarts[1] > 0 && run.testStarts[1] <= run.states.size()) {
        const std::size_t second = run.testStarts[1];
        const TesterState& atStart = run.states[second - 1];
        bool activated = false;
        for (std::size_t i = second; i < run.log.size() && i <= run.states.size(); ++i) {
          const std::string& c = run.log[i].command;
          const TesterState& before = run.states[i - 1];
          if (StartsWith(c, kActivate)) {
            EXPECT_TRUE(activated || !before.socketOn) << c << " at command " << i + 1 << ": the socket live";
            activated = true;
          }
          // (The step's create follows its choice; a create of the ending's,
          // which names what creates without an answer left, does not.)
          const bool stepsCreate =
              StartsWith(c, "REMOTE:ENVIRONMENT:CREATE:") && StartsWith(run.log[i - 1].command, "REMOTE:ENVIRONMENT:DEFINITION:");
          if (StartsWith(c, "REMOTE:ENVIRONMENT:DEFINITION:") || stepsCreate || StartsWith(c, kActivate) ||
              Has(c, ":START ")) {
            EXPECT_FALSE(before.Running()) << c << " at command " << i + 1 << ": a measurement runs";
            for (const auto& [id, running] : atStart.instances)
              EXPECT_EQ(before.instances.count(id), 0u) << c << " at command " << i + 1 << ": " << id << " left";
          }
        }
        // The line came back before the second test: it measures, unless
        // the tester keeps an instance: then it creates nothing.
        if (kind.toTheTestsEnd || n + kind.badFor - 1 <= static_cast<long>(second))
          EXPECT_TRUE(run.taken[1] || kept || unnamed);
        if (kept || unnamed)
          EXPECT_EQ(std::count_if(run.log.begin() + static_cast<long>(second), run.log.end(),
                                  [](const EMU::CLogEntry& e) { return StartsWith(e.command, "REMOTE:ENVIRONMENT:CREATE:"); }),
                    0);
      }

      // A test that hands the host nothing tells the user why (a line gone
      // in an earlier test has been told there).
      for (std::size_t t = 0; t < run.taken.size(); ++t)
        if (!run.taken[t] && !(lineGone && t > 0))
          EXPECT_GT(run.boxesAt[t + 1], run.boxesAt[t]) << "test " << t + 1 << " took no value and told nothing";

      if (lineGone) {
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), 419);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), 419), 1);
        for (std::size_t i = 1; i < boxes.size(); ++i)
          EXPECT_TRUE(boxes[i] == 374 || boxes[i] == 437 || boxes[i] == 442) << boxes[i];
      } else {
        // The socket goes off, unless nothing the tester is told is carried
        // out any more: then the user reads that it may be live.
        const bool socket = tester->WithState([](EMU::CTester& t) { return t.measuring.socketOn; });
        if (kind.undone && kind.badFor == 0) EXPECT_TRUE(!socket || shown(441) || shown(374));
        else EXPECT_FALSE(socket);
        const bool remote = tester->WithState([](EMU::CTester& t) { return t.measuring.remoteMode; });
        if (kind.badFor != 0) {
          // The line came back: nothing is left (but what the line's first
          // create may have made, told), and the tester is let go last.
          EXPECT_LE(tester->WithState([](EMU::CTester& t) { return t.measuring.instances.size(); }),
                    unnamed ? 1u : 0u);
          EXPECT_FALSE(remote);
          if (!(n == 1 && kind.said)) EXPECT_EQ(testercommands::LastCommand(run.log), "REMOTE:LEAVE");
        } else {
          // The line stays bad: the user reads that the tester may still be
          // under remote control, and what may be left live or on it.
          if (remote) EXPECT_TRUE(shown(442));
          const bool left = tester->WithState(
              [](EMU::CTester& t) { return t.measuring.socketOn || !t.measuring.instances.empty(); });
          if (left) EXPECT_TRUE(std::any_of(std::begin(kLeft), std::end(kLeft), shown));
        }
      }
      if (!kind.said)
        for (int said : kTesterSaidSo)
          if (!(said == 439 && goneCode != kNoSuchMeasurement))
            EXPECT_EQ(std::count(boxes.begin(), boxes.end(), said), 0) << said;
      // The tester switches off when told: the switch-off is told as failed
      // only where the line is gone or the tester did not do it.
      if (!kind.said && !kind.cut && !kind.undone && kind.fault != "garble-undone" && kind.fault != "silence")
        EXPECT_FALSE(shown(374));
      if (kind.whole)
        for (int left : kLeft) EXPECT_FALSE(shown(left)) << left;
      // That the power-down time was not waited for, only where a switch-off
      // went out with no countdown before it while the socket was live, or
      // may have been (an activation went out since the last switch-off).
      bool offUncounted = false, activated = false;
      for (std::size_t i = 1; i < run.log.size() && i <= run.states.size(); ++i) {
        if (StartsWith(run.log[i].command, kActivate)) activated = true;
        if (run.log[i].command != kDeactivate) continue;
        offUncounted = offUncounted || ((activated || run.states[i - 1].socketOn) && !countedDown(i));
        activated = false;
      }
      if (shown(447)) EXPECT_TRUE(powerDown != 0 && offUncounted) << "447 in " << testing::PrintToString(boxes);
      // A switch-off the power-down time was counted down before, whose
      // answer the add-in could read, is the last until the next activation.
      // (Read: not one the fault covers, nor, on a late line, one answered
      // past a reply's time.)
      for (std::size_t i = 1; i < run.log.size(); ++i) {
        const long number = static_cast<long>(i) + 1;
        const bool unread = kind.sure ? bad(number) : number >= n && armed.pauseMs >= 2500;
        if (run.log[i].command != kDeactivate || !countedDown(i) || unread) continue;
        for (std::size_t j = i + 1; j < run.log.size() && !StartsWith(run.log[j].command, kActivate); ++j)
          EXPECT_NE(run.log[j].command, kDeactivate)
              << "at command " << j + 1 << ", after the switch-off counted down at command " << number;
      }
      // A late line's boxes: that a reply did not come in time or could not
      // be read (a reading's, too); what may hold on the tester only where
      // the switch-off's answer came past the bound and a later box of the
      // test takes it back; that the power-down time was not waited for
      // only where it was not.
      if (kind.whole || kind.takenBack) {
        // When the tester answered the first switch-off (each reply from the
        // fault on held back by the fault's delay), and whether that came
        // past the bound.
        const auto off = std::find_if(run.log.begin(), run.log.end(),
                                      [](const EMU::CLogEntry& e) { return e.command == kDeactivate; });
        const double bound =
            n <= logged ? run.log[n - 1].seconds + boundBefore(static_cast<std::size_t>(off - run.log.begin())) : 0.0;
        const bool offPastBound = off != run.log.end() && n <= logged &&
                                  off->seconds + (off - run.log.begin() + 1 >= n ? armed.pauseMs / 1000.0 : 0.0) > bound;
        // Whether the first late reply is a stop's, a switch-off's or a
        // destroy's, and the tester answered every one of them that went out
        // within the bound within it.
        auto ends = [](const std::string& c) { return Has(c, ":STOP ") || c == kDeactivate || Has(c, ":DESTROY:"); };
        bool endsAnswered = n <= logged && ends(run.log[n - 1].command);
        for (long i = n - 1; endsAnswered && i < logged; ++i) {
          const EMU::CLogEntry& e = run.log[static_cast<std::size_t>(i)];
          if (ends(e.command) && e.seconds <= bound) endsAnswered = e.seconds + armed.pauseMs / 1000.0 <= bound;
        }
        if (kind.takenBack && endsAnswered) EXPECT_FALSE(shown(435)) << "every end command answered by " << bound << " s";
        for (std::size_t b = 0; b < boxes.size(); ++b) {
          const int text = boxes[b];
          const int since = text == 374 || text == 441 ? 448
                            : text == 437              ? 449
                            : text == 444              ? 450
                            : text == 442              ? 451
                                                       : 0;
          const bool takenBackLater = kind.takenBack && offPastBound && since != 0 &&
                                      std::find(boxes.begin() + static_cast<long>(b), boxes.end(), since) != boxes.end();
          EXPECT_TRUE(text == 433 || text == 435 || text == 438 || (since == 0 && text >= 448 && text <= 451) ||
                      takenBackLater || (text == 447 && powerDown != 0 && offUncounted))
              << text << " in " << testing::PrintToString(boxes);
        }
      }
      // Every box is one of the add-in's words (never a parser's or a port's message).
      EXPECT_FALSE(shown(kOther)) << run.otherText;

      if (kind.badFor == 0 && n < logged && n <= static_cast<long>(run.states.size())) {
        const auto at = run.log.begin() + n - 1;
        // The user learns it (where the replies went bad).
        if (kind.sure) EXPECT_TRUE(run.told.count(438) || run.told.count(435));
        // With the socket live as the line goes bad, the switch-off goes out
        // within 10 s and a few commands.
        if (run.states[n - 1].socketOn || (n > 1 && run.states[n - 2].socketOn)) {
          const auto off = std::find_if(at, run.log.end(), [](const EMU::CLogEntry& e) { return e.command == kDeactivate; });
          ASSERT_NE(off, run.log.end());
          EXPECT_LE(off - at, 5);
          EXPECT_LE(off->seconds - at->seconds, 10.0);
        }
        // What no reply can confirm is not sent again and again: each start,
        // stop, switch-off and destroy goes out once (unless replies read
        // again, as a late line's do once nothing may be live).
        for (auto i = at; kind.sure && i < run.log.end(); ++i)
          if (Has(i->command, ":START ") || Has(i->command, ":STOP ") || i->command == kDeactivate ||
              Has(i->command, ":DESTROY:"))
            EXPECT_EQ(std::count_if(at, run.log.end(),
                                    [i](const EMU::CLogEntry& e) { return e.command == i->command; }),
                      1)
                << i->command;
      }
      if (kind.read) {
        // Read, every reply: the tests measure, nothing is told, and each
        // test's switch-off goes out within 6 s of the host's end of it (or
        // before it, the step's own stop having found no time for its
        // questions first).
        EXPECT_EQ(boxes, std::vector<int>{});
        for (std::size_t t = 0; t < run.taken.size(); ++t) {
          EXPECT_TRUE(run.taken[t]) << "test " << t + 1;
          const double end = run.endsAt[t];
          const auto after = std::find_if(run.log.begin(), run.log.end(),
                                          [end](const EMU::CLogEntry& e) { return e.seconds >= end; });
          const auto off = std::find_if(after, run.log.end(),
                                        [](const EMU::CLogEntry& e) { return e.command == kDeactivate; });
          const bool liveAtEnd = after != run.log.begin() && run.states[after - run.log.begin() - 1].socketOn;
          if (liveAtEnd) {
            ASSERT_NE(off, run.log.end()) << "test " << t + 1;
            EXPECT_LE(off->seconds - end, boundBefore(static_cast<std::size_t>(off - run.log.begin())))
                << "test " << t + 1;
          }
        }
      }
      if (!kind.read && !lineGone && n <= logged && n <= static_cast<long>(run.states.size())) {
        // With the socket live at the fault, it is off within 6 s of it, or
        // the switch-off has gone out by then and the user reads that it may
        // be live.
        const double at = run.log[n - 1].seconds;
        if (run.states[n - 1].socketOn || (n > 1 && run.states[n - 2].socketOn)) {
          const auto off = std::find_if(run.states.begin() + n - 1, run.states.end(),
                                        [](const TesterState& s) { return !s.socketOn; });
          const double liveFor = off == run.states.end() ? -1.0 : run.log[off - run.states.begin()].seconds - at;
          const bool offIn6 =
              off != run.states.end() && liveFor <= boundBefore(static_cast<std::size_t>(off - run.states.begin()));
          const bool sentIn6 = std::any_of(run.log.begin() + n - 1, run.log.end(), [at](const EMU::CLogEntry& e) {
            return e.command == kDeactivate && e.seconds - at <= 6.0;
          });
          // (A tester that takes every command switches the socket off when
          // told, whatever its replies: within 6 s.)
          EXPECT_TRUE(offIn6 || (sentIn6 && !kind.whole && !kind.takenBack && (shown(441) || shown(374))))
              << "the socket live " << liveFor << " s after the fault (-1: to the end)";
        }
      }
      // No box says that the socket may be live where a readable "off" later
      // in the same test (no activation between) disproves it.
      for (std::size_t b = 0; kind.sure && b < boxes.size(); ++b) {
        if (boxes[b] != 441 && boxes[b] != 374) continue;
        const std::size_t from = run.boxAt[b];
        std::size_t to = run.log.size();
        for (std::size_t start : run.testStarts)
          if (start > from) to = std::min(to, start);
        for (std::size_t j = from; j < to && j < run.states.size(); ++j) {
          if (StartsWith(run.log[j].command, kActivate)) break;
          if (run.log[j].command == "REMOTE:POWERSOCKET:ISACTIVE" && run.log[j].refused == 0 &&
              !bad(static_cast<long>(j) + 1) && !run.states[j].socketOn)
            ADD_FAILURE() << boxes[b] << " shown after command " << from << ", the socket read off at command "
                          << j + 1;
        }
      }
      // A box that takes a warning back says what holds on the tester when it
      // is shown.
      for (std::size_t b = 0; b < boxes.size(); ++b) {
        const std::size_t at = run.boxAt[b];
        if (at == 0 || at > run.states.size()) continue;
        const TesterState& now = run.states[at - 1];
        const bool holds = boxes[b] == 448   ? !now.socketOn
                           : boxes[b] == 449 ? !now.Running()
                           : boxes[b] == 450 ? now.instances.empty()
                           : boxes[b] == 451 ? !now.remoteMode
                                             : true;
        EXPECT_TRUE(holds) << boxes[b] << " shown after command " << at;
      }
      // What may hold on the tester is told once a test (the tester object's
      // end counts as the last test's), unless a box has taken it back since.
      for (std::size_t t = 0; t < run.taken.size(); ++t) {
        const auto from = boxes.begin() + run.boxesAt[t];
        const auto to = t + 1 < run.taken.size() ? boxes.begin() + run.boxesAt[t + 1] : boxes.end();
        const long corrections = std::count_if(from, to, [](int b) { return b >= 448 && b <= 451; });
        for (int fact : {374, 437, 439, 441, 442, 444, 447})
          EXPECT_LE(std::count(from, to, fact), 1 + corrections) << fact << " in test " << t + 1;
      }
      // An end within bounds: the fault costs a few more commands and the
      // waits of a line that does not answer (a late one, each reply's).
      EXPECT_LE(logged, static_cast<long>(clean.log.size()) + kMoreCommands);
      if (!StartsWith(kind.name, "every ")) EXPECT_LE(run.ms, clean.ms + kMoreMs);
    }
  }
}

// (Each function and kind of fault apart: the sweep is long, and its parts
// run side by side.)
TEST_F(ReplySweep, SocketStepNotRead) { Sweep(kStep, kNotRead); }
TEST_F(ReplySweep, SocketStepLateOrLost) { Sweep(kStep, kLateOrLost); }
TEST_F(ReplySweep, SocketStepBadForAWhile) { Sweep(kStep, kForAWhile); }
TEST_F(ReplySweep, SocketStepBadForGood) { Sweep(kStep, kForGood); }
TEST_F(ReplySweep, SocketStepSilentOrSlowForGood) { Sweep(kStep, kSilentOrSlowForGood); }
TEST_F(ReplySweep, StepWithoutTheSocketNotRead) { Sweep(kRpe, kNotRead); }
TEST_F(ReplySweep, StepWithoutTheSocketLateOrLost) { Sweep(kRpe, kLateOrLost); }
TEST_F(ReplySweep, StepWithoutTheSocketBadForAWhile) { Sweep(kRpe, kForAWhile); }
TEST_F(ReplySweep, StepWithoutTheSocketBadForGood) { Sweep(kRpe, kForGood); }
TEST_F(ReplySweep, StepWithoutTheSocketSilentOrSlowForGood) { Sweep(kRpe, kSilentOrSlowForGood); }
TEST_F(ReplySweep, ShortCircuitTestNotRead) { Sweep(kFT38, kNotRead); }
TEST_F(ReplySweep, ShortCircuitTestLateOrLost) { Sweep(kFT38, kLateOrLost); }
TEST_F(ReplySweep, ShortCircuitTestBadForAWhile) { Sweep(kFT38, kForAWhile); }
TEST_F(ReplySweep, ShortCircuitTestBadForGood) { Sweep(kFT38, kForGood); }
TEST_F(ReplySweep, ShortCircuitTestSilentOrSlowForGood) { Sweep(kFT38, kSilentOrSlowForGood); }
TEST_F(ReplySweep, TwoSocketTestsInARowNotRead) { Sweep(kStep, kNotRead, true); }
TEST_F(ReplySweep, TwoSocketTestsInARowLateOrLost) { Sweep(kStep, kLateOrLost, true); }
TEST_F(ReplySweep, TwoSocketTestsInARowBadForAWhile) { Sweep(kStep, kForAWhile, true); }
TEST_F(ReplySweep, SocketStepEveryReplyLate) { Sweep(kStep, kEveryReplyLate); }
TEST_F(ReplySweep, TwoSocketTestsInARowEveryReplyLate) { Sweep(kStep, kEveryReplyLate, true); }
// (A step whose ending destroys before the switch-off.)
TEST_F(ReplySweep, PrcdStepEveryReplyLate) { Sweep(kPrcd, kEveryReplyLate); }
TEST_F(ReplySweep, TwoPrcdTestsInARowEveryReplyLate) { Sweep(kPrcd, kEveryReplyLate, true); }
// The late lines with the device's power-down time: a countdown that the
// line let run before the switch-off lengthens the bound by its time; one it
// cut is told, and only then.
TEST_F(ReplySweep, PrcdStepEveryReplyLateWithThePowerDownTime) { Sweep(kPrcd, kEveryReplyLate, false, kNoSuchMeasurement, 7); }
TEST_F(ReplySweep, SocketStepEveryReplyLateWithThePowerDownTime) { Sweep(kStep, kEveryReplyLate, false, kNoSuchMeasurement, 7); }
// (A line that was in doubt before the socket went on, and is back in step
// when the countdown runs.)
TEST_F(ReplySweep, SocketStepBadForAWhileWithThePowerDownTime) { Sweep(kStep, kForAWhile, false, kNoSuchMeasurement, 7); }
// A tester that refuses a command of an instance it no longer holds with
// another code than "no such measurement".
TEST_F(ReplySweep, GoneInstanceRefusedTwoTestsNotRead) { Sweep(kStep, kNotRead, true, 500); }
TEST_F(ReplySweep, GoneInstanceRefusedTwoTestsLateOrLost) { Sweep(kStep, kLateOrLost, true, 500); }
TEST_F(ReplySweep, GoneInstanceRefusedTwoTestsBadForAWhile) { Sweep(kStep, kForAWhile, true, 500); }

}  // namespace
