// vard-host's measure command as a user meets it, beside an emulated tester:
// a step that took a value or a verdict ends with status 0 and the host's
// rating, also when the device fails; a step without one ends with status 1,
// no rating and the add-in's reason as the last line on stderr.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "VardHostRun.h"
#include "TesterCommands.h"

namespace {

using hostrun::Outcome;

const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const std::string C = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK";

class MeasureCommandOutcomes : public hostrun::VardHostRun {
 protected:
  // The step beside a tester with the options (strict about remote mode),
  // after the host's global options (its own settings; the socket warning
  // left out unless the options set it, as a setting is set once).
  Outcome Measure(const std::vector<std::string>& emulatorOptions, const std::vector<std::string>& step,
                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> tester{"--remote-only"};
    tester.insert(tester.end(), emulatorOptions.begin(), emulatorOptions.end());
    std::vector<std::string> host{"--set", "Used port=200"};
    const std::string warning = "Display warning for Socket=";
    if (std::none_of(options.begin(), options.end(), [&](const std::string& o) { return o.rfind(warning, 0) == 0; }))
      host.insert(host.end(), {"--set", warning + "0"});
    host.insert(host.end(), options.begin(), options.end());
    host.push_back("measure");
    host.insert(host.end(), step.begin(), step.end());
    return HostBesideTester(tester, host);
  }
};

TEST_F(MeasureCommandOutcomes, StatusRatingAndReason) {
  const struct {
    const char* what;
    std::vector<std::string> emulator, step;
    int status;
    std::string last;   // the last line on stderr (empty: not looked at)
    std::string shows;  // what stdout holds from "measured:" on
    std::vector<std::string> host = {};  // the host's global options
  } cases[] = {
      {"a function test whose check fails is a measurement", {"--check", "InsulationCheck=false"}, {"VARD FT-39"},
       0, "[modal form] DLG_FirstUseInfo -> cancel", "measured: yes\nresults: 1\n  0\nrating: failed\n"},
      {"a check that does not stop is no measurement", {"--fault", "error:500:1000@" + C + ":STOP*"},
       {"VARD FT-39"}, 1,
       "vard-host: measure failed: Das Prüfgerät hat das Beenden der Messung abgelehnt. Die Messung kann auf dem "
       "Prüfgerät noch laufen! Bitte schalten Sie das Prüfgerät aus.",
       "measured: no\nresults: 0\ntester commands:"},
      {"a start refused: no value, no rating", {"--start-codes", "5,5,5,5,5,5,5,5,5,5,5"},
       {"--limit", "< 0,3 \\W", "PLR8 0101012"}, 1,
       "vard-host: measure failed: Das Prüfgerät hat die Messung nicht gestartet. Die Messung wurde abgebrochen. "
       "Unbekannter Fehler ist aufgetreten!",
       "measured: no\nresults: 0\ntester commands:"},
      {"no readings", {"--fault", "error:500:1000@" + F + ":RESULT:DUMP*"}, {"PLR8 0101012"}, 1,
       "vard-host: measure failed: Das Prüfgerät liefert keine Messwerte. Die Messung wurde abgebrochen. "
       "Interner Fehler des Prüfgeräts.",
       "measured: no\nresults: 0\ntester commands:"},
      // Over its limit, a current (cut off by the dialog) and a voltage (not
      // cut off) end alike: the value taken and rated.
      {"a current over its limit", {}, {"--limit", "< 100 µA", "PLR8 0701000"}, 0, "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  250\nunit: µA\nlimit: < 100 µA\nrating: failed\n"},
      {"a voltage over its limit", {}, {"--limit", "< 200 V", "PLR8 0801001"}, 0, "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  230.4\nunit: V\nlimit: < 200 V\nrating: failed\n"},
      // At a "<=" limit's own number the dialog stops the measurement (its
      // "<" covers "<="), which the host passes: the rating says so, and only
      // where the two differ.
      {"a current at its \"<=\" limit", {}, {"--limit", "<= 0,25 mA", "PLR8 0701000"}, 0,
       "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  250\nunit: µA\nlimit: <= 250 µA (<= 0,25 mA)\nrating: passed (the measuring "
       "dialog stopped the measurement at its limit: it stops at a reading of at least the limit, of \"<=\" as of "
       "\"<\")\n"},
      {"a current at its \"<\" limit", {}, {"--limit", "< 250 µA", "PLR8 0701000"}, 0,
       "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  250\nunit: µA\nlimit: < 250 µA\nrating: failed\n"},
      // A reading in mA at the limit in µA: the dialog compares it as the
      // host rates it (2,01 mA is 2010 µA to both).
      {"a current in mA at its \"<=\" limit in µA", {"--value", "IP-eff=2.01"},
       {"--limit", "<= 2010 µA", "PLR8 0701000"}, 0, "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  2010\nunit: µA\nlimit: <= 2010 µA\nrating: passed (the measuring "
       "dialog stopped the measurement at its limit: it stops at a reading of at least the limit, of \"<=\" as of "
       "\"<\")\n"},
      {"a current in mA at its \"<=\" limit in mA", {"--value", "IP-eff=1.005"},
       {"--limit", "<= 1,005 mA", "PLR8 0701000"}, 0, "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  1005\nunit: µA\nlimit: <= 1005 µA (<= 1,005 mA)\nrating: passed (the measuring "
       "dialog stopped the measurement at its limit: it stops at a reading of at least the limit, of \"<=\" as of "
       "\"<\")\n"},
      {"a current under its \"<=\" limit", {}, {"--limit", "<= 251 µA", "PLR8 0701000"}, 0, "",
       "measured: yes\nresults: 1\n  250\nunit: µA\nlimit: <= 251 µA\nrating: passed\n"},
      // A limit in another unit of the quantity: the step gets it, and the
      // value is rated, in the function's unit.
      {"a current over its limit in nA", {}, {"--limit", "< 3500 nA", "PLR8 0701000"}, 0,
       "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  250\nunit: µA\nlimit: < 3,5 µA (< 3500 nA)\nrating: failed\n"},
      // Unanswered, the socket warning is cancelled: nobody's cancel.
      {"the socket warning without an answer", {}, {"PLR8 0701000"}, 1,
       "vard-host: measure failed: the form DLG_PS_Activ had no answer", "measured: no\nresults: 0\ntester commands:",
       {"--set", "Display warning for Socket=1"}},
      {"the socket warning answered", {}, {"PLR8 0701000"}, 0, "[modal form] DLG_MeasureTripleValue -> ok",
       "measured: yes\nresults: 1\n  250\n",
       {"--set", "Display warning for Socket=1", "--answers", Answers("click DLG_PS_Activ fB_OK\n")}},
      // The value was handed over, but the test's end could not switch the
      // socket off: the tester stays under remote control, and the run fails,
      // naming each warning of the test's end.
      {"a socket the tester keeps live after the value", {"--fault", "error:500:1000@REMOTE:POWERSOCKET:DEACTIVATE"},
       {"PLR8 0701000"}, 1,
       "vard-host: measure failed: the test's end warned: Die Prüfdose konnte nicht abgeschaltet werden! Bitte "
       "schalten Sie das Prüfgerät aus. / Das Prüfgerät wurde nicht aus dem Fernsteuermodus entlassen und kann noch "
       "unter Fernsteuerung stehen. Bitte schalten Sie das Prüfgerät aus.",
       "measured: yes\nresults: 1\n  250\n"},
      // The test's end's destroy refused, its repeat before the leave taken:
      // the box that the tester has since destroyed it takes the warning
      // back, and what holds is what the tester said last.
      {"a destroy refused, then taken", {"--fault", "error:500@REMOTE:ENVIRONMENT:DESTROY:*"}, {"PLR8 0701000"}, 0,
       "", "measured: yes\nresults: 1\n  250\n"},
      // A stop twice unanswered: no value; what the test's end then took
      // back ("Nachtrag: ...") is not the reason, what holds is.
      {"a stop unanswered, the end's repeat taken", {"--fault", "mute:2@" + F + ":STOP*"}, {"PLR8 0701000"}, 1,
       "vard-host: measure failed: Das Prüfgerät antwortet nicht.", "measured: no\nresults: 0\ntester commands:"},
      {"every destroy refused", {"--fault", "error:500:1000@REMOTE:ENVIRONMENT:DESTROY:*"}, {"PLR8 0701000"}, 1,
       "vard-host: measure failed: the test's end warned: Das Prüfgerät hat das Löschen der Messung abgelehnt; die "
       "Messung bleibt im Prüfgerät angelegt. Interner Fehler des Prüfgeräts.",
       "measured: yes\nresults: 1\n  250\n"},
      // The host's multimeter dialog of the function tester runs its test.
      {"a function test in the multimeter dialog", {}, {"--multimeter", "VARD FT-38"}, 0, "",
       "measured: yes\nresults: 1\n  1\nrating: passed\n"},
      // A tester that answered but was not found: the add-in's warning names the reply missed.
      {"a tester whose language file does not come", {"--fault", "mute:2@DATABASE:GET:TRANSLATIONFILE"},
       {"PLR8 0301000"}, 1,
       "vard-host: Das Prüfgerät wurde gefunden, aber seine Sprachdatei konnte nicht gelesen werden. "
       "DATABASE:GET:TRANSLATIONFILE: Das Prüfgerät antwortet nicht.",
       ""},
      // The unit and the limit as the user reads them, not in the host's markup.
      {"a resistance within its limit", {}, {"--limit", "< 0,3 \\W", "PLR8 0101012"}, 0, "",
       "measured: yes\nresults: 1\n  0.12\nunit: Ω\nlimit: < 0,3 Ω\nrating: passed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Measure(c.emulator, c.step, c.host);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.last.empty()) {
      EXPECT_EQ(r.LastError(), c.last) << r.err;
    }
    const auto from = r.out.find("measured: ");
    EXPECT_EQ(from == std::string::npos ? std::string() : r.out.substr(from, c.shows.size()), c.shows) << r.out;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  }
}

// A warning anywhere in a test fails it and is named, whatever its step
// handed over: in the step's own end after the value was taken (the
// socket's answers after the stop come too slowly to be read), in the
// test's end, and for the multimeter dialog when remote mode is left.
TEST_F(MeasureCommandOutcomes, AWarningAnywhereInTheTestFailsIt) {
  const std::string socket = "REMOTE:POWERSOCKET:ISACTIVE";
  const struct {
    const char* what;
    std::vector<std::string> emulator, step;
    std::string reason;  // how the last line on stderr starts
    std::string measured;
  } cases[] = {
      {"the step's end, after the value",
       {"--fault", "slow:300@" + socket, "--fault", "delay:1@" + socket, "--fault", "delay:1@" + socket, "--fault",
        "delay:1@" + socket},
       {"PLR8 0301000"}, "vard-host: measure failed: the step warned: ", "yes"},
      {"the test's end", {"--fault", "error:500:1000@REMOTE:POWERSOCKET:DEACTIVATE"}, {"PLR8 0701000"},
       "vard-host: measure failed: the test's end warned: ", "yes"},
      {"the multimeter dialog's remote mode left", {"--fault", "error:500:9@REMOTE:LEAVE"},
       {"--multimeter", "PLR8 0301000"}, "vard-host: measure failed: leaving remote mode warned: ", "no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Measure(c.emulator, c.step);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.LastError().rfind(c.reason, 0), 0u) << r.err;
    // Each warning of the part is named.
    EXPECT_GT(r.LastError().size(), c.reason.size()) << r.err;
    EXPECT_NE(r.out.find("measured: " + c.measured + "\n"), std::string::npos) << r.out;
  }
}

// The tester's own log, one command per line (the emulator's "--log").
std::vector<std::string> TesterLog(const hostrun::fs::path& file) {
  std::vector<std::string> commands;
  std::istringstream in(hostrun::ReadAll(file));
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find(" CMD "); at != std::string::npos) commands.push_back(line.substr(at + 5));
  return commands;
}

// "after N": the user's cancel in the progress dialog once the add-in has
// written N commands, counted as the tester's log counts them, where the
// driver obeys it: the step goes no further than command N, switches
// nothing on, leaves remote mode last and says that the user cancelled it.
// A cancel during the tester detection ends with that reason.
TEST_F(MeasureCommandOutcomes, ACancelAfterTheNthCommandEndsThereWithTheUsersReason) {
  const struct {
    const char* what;
    int after;
    std::string nth;      // the tester's N-th command
    std::string notNext;  // the command that comes next without the cancel
    std::string last;     // the last line on stderr
  } cases[] = {
      {"in the parameter transfer", 26, F + ":PARAMETER:GET 1 P_IP_TYPE", F + ":PARAMETER:ISRELEVANT 1 P_IP_POLARITY",
       "vard-host: measure failed: the user cancelled the step"},
      // (the socket was read before the step created anything)
      {"before the socket goes on", 34, F + ":NEEDSPOWERSOCKET 1", "REMOTE:POWERSOCKET:ACTIVATE regular false false 0.01",
       "vard-host: measure failed: the user cancelled the step"},
      {"in the tester detection", 1, "<XMLABORT />", "", "vard-host: the user cancelled the tester detection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const hostrun::fs::path log = dir / ("tester-" + std::to_string(c.after) + ".log");
    const Outcome r = Measure({"--log", log.string()}, {"PLR8 0701000"},
                              {"--answers", Answers("after " + std::to_string(c.after) +
                                                    " click DLG_PROGBAR fBtn_Cancel\n")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.LastError(), c.last) << r.err;
    const std::vector<std::string> commands = TesterLog(log);
    ASSERT_GT(commands.size(), static_cast<std::size_t>(c.after)) << r.out;
    EXPECT_EQ(commands[c.after - 1], c.nth) << r.out;
    EXPECT_NE(commands[c.after], c.notNext) << r.out;
    for (const std::string& command : commands) {
      EXPECT_EQ(command.find("ACTIVATE regular"), std::string::npos) << r.out;
      EXPECT_EQ(command.find(":START"), std::string::npos) << r.out;
    }
    // A cancelled detection begins no step.
    const bool detection = c.notNext.empty();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "REMOTE:ENTER"), detection ? 0 : 1) << r.out;
    if (!detection) {
      EXPECT_EQ(testercommands::LastCommand(commands), "REMOTE:LEAVE") << r.out;
    }
  }
  // The detect command gives the same reason.
  const Outcome detect = HostBesideTester(
      {}, {"--set", "Used port=200", "--answers", Answers("after 1 click DLG_PROGBAR fBtn_Cancel\n"), "detect"});
  EXPECT_EQ(detect.status, 1) << detect.err;
  EXPECT_EQ(detect.LastError(), "vard-host: the user cancelled the tester detection") << detect.err;
}

// A click waits until its control can be clicked: the progress dialog's
// "Beenden" shows only in a countdown, here the device's setup time without
// end, which only it ends (the same dialog shows the detection before).
// One that never can is named at the end like any answer no dialog took.
TEST_F(MeasureCommandOutcomes, AClickWaitsForItsControl) {
  const std::string end = Answers("click DLG_PROGBAR fBtn_Ok\n");
  const Outcome ended = Measure({}, {"--setup-time", "-1", "PLR8 0701000"}, {"--answers", end});
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.out.find("measured: yes\n"), std::string::npos) << ended.out;
  const Outcome left = Measure({}, {"PLR8 0701000"}, {"--answers", end});
  EXPECT_EQ(left.status, 1) << left.err;
  EXPECT_NE(left.out.find("measured: yes\n"), std::string::npos) << left.out;
  EXPECT_EQ(left.LastError(), "vard-host: no dialog took the answer " + end + ":1: click DLG_PROGBAR fBtn_Ok")
      << left.err;
}

// The device's setup time is waited out after the socket went on, before
// the start; its power-down time before the socket goes off at the end of
// the step.
TEST_F(MeasureCommandOutcomes, TheDevicesTimesAreCountedDownWhereTheyBelong) {
  const struct {
    const char* option;
    std::string after;  // the tester's first command after the countdown
  } cases[] = {{"--setup-time", F + ":START 1"}, {"--power-down-time", "REMOTE:POWERSOCKET:DEACTIVATE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const hostrun::fs::path log = dir / (std::string(c.option + 2) + ".log");
    const Outcome r = Measure({"--log", log.string()}, {c.option, "3", "PLR8 0701000"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The longest pause between two commands, and the command after it.
    std::istringstream in(hostrun::ReadAll(log));
    double before = 0, longest = 0;
    std::size_t at = 0;
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) {
      const double seconds = std::strtod(line.c_str(), nullptr);
      if (!commands.empty() && seconds - before > longest) {
        longest = seconds - before;
        at = commands.size();
      }
      before = seconds;
      commands.push_back(line.substr(line.find(" CMD ") + 5));
    }
    EXPECT_GE(longest, 2.99) << hostrun::ReadAll(log);
    // The questions whether the socket is on may come first.
    while (at < commands.size() && commands[at].rfind("REMOTE:POWERSOCKET:IS", 0) == 0) ++at;
    ASSERT_LT(at, commands.size());
    EXPECT_EQ(commands[at], c.after) << hostrun::ReadAll(log);
  }
}

// The tester command blocks that the run printed, one per test, in order.
std::vector<std::vector<std::string>> PrintedCommands(const std::string& out) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream in(out);
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("tester commands: ", 0) == 0) {
      blocks.emplace_back();
      inBlock = true;
    } else if (inBlock && line.rfind("  ", 0) == 0) {
      blocks.back().push_back(line.substr(2));
    } else {
      inBlock = false;
    }
  }
  return blocks;
}

long Count(const std::vector<std::string>& commands, const std::string& prefix) {
  return std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// Tests in a row, as the host runs device after device: the tester is found
// once, each test runs on the same tester object in the host's order with
// remote mode of its own and a measurement of its own; the status is 0 only
// when every test measured, and the reason names the test that did not.
TEST_F(MeasureCommandOutcomes, TestsInARowShareOneTesterObject) {
  const struct {
    const char* what;
    std::vector<std::string> emulator;
    int status;
    std::vector<std::string> measured;  // per test
    std::string last;
  } cases[] = {
      {"both measured", {}, 0, {"yes", "yes"}, ""},
      {"the first without readings", {"--fault", "error:500:1000@" + F + ":RESULT:DUMP 1"}, 1, {"no", "yes"},
       "vard-host: measure failed: test 1 of 2 (PLR8 0101012): Das Prüfgerät liefert keine Messwerte. Die Messung "
       "wurde abgebrochen. Interner Fehler des Prüfgeräts."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const hostrun::fs::path log = dir / (std::to_string(&c - cases) + ".log");
    std::vector<std::string> emulator{"--log", log.string()};
    emulator.insert(emulator.end(), c.emulator.begin(), c.emulator.end());
    const Outcome r = Measure(emulator, {"PLR8 0101012", "--", "--limit", "< 0,3 \\W", "PLR8 0101012"});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.last.empty()) {
      EXPECT_EQ(r.LastError(), c.last) << r.err;
    }
    const std::size_t first = r.out.find("test 1 of 2: PLR8 0101012\n"), second = r.out.find("test 2 of 2: PLR8 0101012\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("measured: " + c.measured[0] + "\n", first), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("measured: " + c.measured[0] + "\n", first), second) << r.out;
    EXPECT_NE(r.out.find("measured: " + c.measured[1] + "\nresults: 1\n  0.12\nunit: Ω\nlimit: < 0,3 Ω\nrating: passed\n", second),
              std::string::npos)
        << r.out;
    const std::vector<std::string> all = TesterLog(log);
    EXPECT_EQ(std::count(all.begin(), all.end(), "IDN:GET:SERIALNO"), 1) << r.out;  // found once
    const auto blocks = PrintedCommands(r.out);
    ASSERT_EQ(blocks.size(), 2u) << r.out;
    for (std::size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      ASSERT_FALSE(blocks[k].empty());
      EXPECT_EQ(blocks[k].front(), "REMOTE:ENTER");
      EXPECT_EQ(testercommands::LastCommand(blocks[k]), "REMOTE:LEAVE");
      EXPECT_EQ(Count(blocks[k], "REMOTE:ENVIRONMENT:CREATE:"), 1);
      EXPECT_EQ(Count(blocks[k], "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION " + std::to_string(k + 1)), 1);
    }
  }
}

// The host's multimeter dialog on the tester object: the measuring dialog
// waits for the user's Start; each Stop stops and ends the measurement and
// switches the socket off before the next Start; the answers done, the user
// closes it. Unanswered it opens and closes without a start.
TEST_F(MeasureCommandOutcomes, TheMultimeterDialogIsStartedAndStoppedByAnswers) {
  const std::string startStop = "click DLG_MeasureTripleValue fBtn_StartStop\n";
  const struct {
    const char* what;
    std::string answers;
    long starts;
  } cases[] = {
      {"started and stopped twice", startStop + startStop + startStop + startStop, 2},
      // The answers done while it measures, the user stops it, then cancels.
      {"started and never stopped", startStop, 1},
      {"unanswered", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options;
    if (!c.answers.empty()) options = {"--answers", Answers(c.answers)};
    const Outcome r = Measure({}, {"--multimeter", "PLR8 0301000"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[DLG_MeasureTripleValue] Bereit [idle]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("measured: no\nresults: 0\n"), std::string::npos) << r.out;
    // The readings as the dialog shows them, with their unit.
    if (c.starts > 0) {
      EXPECT_NE(r.out.find(" cur= 250 µA max= 250 µA min= 250 µA\n"), std::string::npos) << r.out;
    }
    const auto blocks = PrintedCommands(r.out);
    ASSERT_EQ(blocks.size(), 1u) << r.out;
    const std::vector<std::string>& sent = blocks[0];
    EXPECT_EQ(Count(sent, F + ":START "), c.starts) << r.out;
    EXPECT_EQ(Count(sent, F + ":STOP "), c.starts) << r.out;
    // Every stop ends its instance and switches the socket off before anything else starts.
    for (long n = 1; n <= c.starts; ++n) {
      const std::string id = std::to_string(n);
      const auto stop = std::find(sent.begin(), sent.end(), F + ":STOP " + id);
      const auto destroy = std::find(stop, sent.end(), "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION " + id);
      const auto off = std::find(destroy, sent.end(), "REMOTE:POWERSOCKET:DEACTIVATE");
      ASSERT_NE(off, sent.end()) << r.out;
      EXPECT_EQ(std::count_if(stop, off, [](const std::string& s) { return s.find(":START ") != std::string::npos; }),
                0)
          << r.out;
    }
    EXPECT_EQ(testercommands::LastCommand(sent), "REMOTE:LEAVE") << r.out;
  }
}

// The function's parameter reaches the tester as the step's value list
// gives it, and in the multimeter dialog as its user types it into the
// dialog's row, an entry row or a list row (the dialog takes no values of
// the command line). A text typed into a row the dialog does not show (and
// so does not read) is no answer it took: the tester gets the default, and
// the answer is named as left over.
TEST_F(MeasureCommandOutcomes, AParameterReachesTheTesterAsGiven) {
  const std::string startStop = "click DLG_MeasureTripleValue fBtn_StartStop\n";
  const std::string hiddenRow = Answers("type DLG_MeasureTripleValue fCE_Par1Value 100\n" + startStop + startStop);
  const struct {
    const char* what;
    std::vector<std::string> step, options;
    std::string parameter, sent;  // the parameter as set, the value it is set to
    std::string left = "";        // the last line, of an answer left over (empty: none, status 0)
  } cases[] = {
      {"a step's offset", {"PLR8 0101037", "0", "1.5"}, {}, "P_RPE_OFFSET", "1.5"},
      {"the multimeter dialog's offset typed into its row", {"--multimeter", "PLR8 0101037"},
       {"--answers", Answers("type DLG_MeasureTripleValue fCE_Par1Value 1,5\n" + startStop + startStop)},
       "P_RPE_OFFSET", "1.5"},
      {"the multimeter dialog's frequency picked in its list row", {"--multimeter", "PLR8 0101032"},
       {"--answers", Answers("type DLG_MeasureTripleValue fCbox_Par1Val 60\n" + startStop + startStop)},
       "P_RPE_FREQ", "60"},
      {"the multimeter dialog's frequency typed into the entry row it does not show", {"--multimeter", "PLR8 0101032"},
       {"--answers", hiddenRow}, "P_RPE_FREQ", "50",
       "vard-host: no dialog took the answer " + hiddenRow +
           ":1: type DLG_MeasureTripleValue fCE_Par1Value 100 (its control fCE_Par1Value was not shown)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Measure({}, c.step, c.options);
    EXPECT_EQ(r.status, c.left.empty() ? 0 : 1) << r.err;
    if (!c.left.empty()) {
      EXPECT_EQ(r.LastError(), c.left) << r.err;
    }
    const auto blocks = PrintedCommands(r.out);
    ASSERT_EQ(blocks.size(), 1u) << r.out;
    EXPECT_EQ(Count(blocks[0], F + ":PARAMETER:SET 1 " + c.parameter + " "), 1) << r.out;
    EXPECT_EQ(Count(blocks[0], F + ":PARAMETER:SET 1 " + c.parameter + " " + c.sent), 1) << r.out;
  }
}

TEST_F(MeasureCommandOutcomes, AnswersLeftOverComeBeforeTheReason) {
  const Outcome r = Measure({"--start-codes", "5,5,5,5,5,5,5,5,5,5,5"}, {"PLR8 0101012"},
                            {"--answers", Answers("file /no/such/file\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.LastError(),
            "vard-host: measure failed: Das Prüfgerät hat die Messung nicht gestartet. Die Messung wurde abgebrochen. "
       "Unbekannter Fehler ist aufgetreten!")
      << r.err;
  EXPECT_NE(r.err.find("vard-host: no dialog took the answer "), std::string::npos) << r.err;
}

}  // namespace
