// vard-host's measure command as a user meets it, beside an emulated tester:
// a step that took a value or a verdict ends with status 0 and the host's
// rating, also when the device fails; a step without one ends with status 1,
// no rating and the add-in's reason as the last line on stderr.
#include <string>
#include <vector>

#include "VardHostRun.h"

namespace {

using hostrun::Outcome;

const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const std::string C = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK";

class MeasureCommandOutcomes : public hostrun::VardHostRun {
 protected:
  // The step beside a tester with the options (strict about remote mode),
  // after the host's global options.
  Outcome Measure(const std::vector<std::string>& emulatorOptions, const std::vector<std::string>& step,
                  std::vector<std::string> options = {}) {
    std::vector<std::string> tester{"--remote-only"};
    tester.insert(tester.end(), emulatorOptions.begin(), emulatorOptions.end());
    options.insert(options.end(), {"--set", "Used port=200", "--set", "Display warning for Socket=0", "measure"});
    options.insert(options.end(), step.begin(), step.end());
    return HostBesideTester(tester, options);
  }
};

TEST_F(MeasureCommandOutcomes, StatusRatingAndReason) {
  const struct {
    const char* what;
    std::vector<std::string> emulator, step;
    int status;
    std::string last;   // the last line on stderr (empty: not looked at)
    std::string shows;  // what stdout holds from "measured:" on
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Measure(c.emulator, c.step);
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
