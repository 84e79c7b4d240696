#include "MeasureCommand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "Clock.h"
#include "CommandLine.h"
#include "CommandUser.h"
#include "DetectCommand.h"
#include "Controls.h"
#include "Forms.h"
#include "HostDatabase.h"
#include "ShownText.h"
#include "StepLimit.h"
#include "StopSignals.h"
#include "SysUtils.h"
#include "TestHost.h"
#include "TesterHost.h"

namespace TH {

namespace {

constexpr const char16_t* kDialog = u"DLG_MeasureTripleValue";
// How long the unattended user waits for a value of an unlimited measurement.
constexpr std::uint32_t kNoValueMs = 60000;

double Number(const std::string& text) {
  const std::size_t length = DecimalLength(text);
  if (length == 0 || length != text.size()) throw std::invalid_argument("measure: " + text + ": not a number");
  const std::optional<double> value = DecimalValue(text, length);
  if (!value) throw std::invalid_argument("measure: " + text + ": the number is out of range");
  return *value;
}

// The last state the measuring dialog reported since the user's call
// `mark` (its flags, "[idle finished value]"); empty when it reported none.
std::string DialogStateSince(const ConsoleUi& ui, std::size_t mark) {
  for (std::size_t i = ui.calls.size(); i > mark; --i) {
    const Platform::UiCall& c = ui.calls[i - 1];
    if (c.kind == Platform::UiCall::Status && c.subject == kDialog) return c.text.ToUtf8();
  }
  return std::string();
}

// Whether the dialog's state holds the flag.
bool StateHas(const std::string& state, const std::string& flag) {
  const auto from = state.find(" [");
  const auto to = state.find(']', from == std::string::npos ? 0 : from);
  if (from == std::string::npos || to == std::string::npos) return false;
  std::istringstream flags(state.substr(from + 2, to - from - 2));
  for (std::string word; flags >> word;)
    if (word == flag) return true;
  return false;
}

// Whether the dialog shows the value that OK hands over.
bool ShowsValue(const std::string& state) { return StateHas(state, "value"); }

// Whether the measurement has ended and the dialog waits for the user with
// a value shown.
bool EndedWithValue(const std::string& state) {
  return StateHas(state, "idle") && StateHas(state, "finished") && ShowsValue(state);
}

// The unattended user of the run's tests: which test runs, since when, and
// its actions still waiting.
struct Unattended {
  std::size_t test = 0;
  std::size_t mark = 0;  // the user's calls before the test
  std::uint32_t start = 0;
  std::size_t pending = 0;
};

// The unattended user of an unlimited measurement: OK once a value is shown,
// Cancel when none comes. An action left from a test that showed no dialog
// does nothing when the next dialog appears.
void EndUnlimitedMeasurement(ConsoleUi& ui, Unattended& u) {
  const std::size_t test = u.test;
  ++u.pending;
  ui.When(
      [&ui, &u, test] {
        return u.test != test || ShowsValue(DialogStateSince(ui, u.mark)) ||
               Platform::Clock().TickCount() - u.start > kNoValueMs;
      },
      kDialog,
      [&ui, &u, test](Forms::TForm& form) {
        --u.pending;
        if (u.test != test) return;
        const char16_t* button = ShowsValue(DialogStateSince(ui, u.mark)) ? u"fBtn_OK" : u"fBtn_Cancel";
        static_cast<Controls::TControl*>(form.FindComponent(button))->Click();
      },
      u"OK once a value is shown");
}

// The measuring dialog's state with each reading followed by its unit, as
// the dialog's unit labels show it ("cur=0,12 Ω").
UnicodeString WithUnits(Forms::TForm& form, const UnicodeString& state) {
  if (form.Name() != kDialog) return state;
  std::string line = state.ToUtf8();
  const struct {
    const char* key;
    const char16_t* unit;
  } readings[] = {{" cur=", u"fLbl_UnitCur"}, {" cur2=", u"fLbl_UnitCur2"}, {" max=", u"fLbl_UnitMax"},
                  {" min=", u"fLbl_UnitMin"}};
  // Where each reading's key stands, in the line's order; a reading runs to
  // the next key (a value may hold a blank: "> 1").
  std::vector<std::pair<std::size_t, std::size_t>> at;  // (key position, reading)
  for (std::size_t r = 0; r < std::size(readings); ++r)
    if (const std::size_t p = line.find(readings[r].key); p != std::string::npos) at.emplace_back(p, r);
  std::sort(at.begin(), at.end());
  for (std::size_t n = at.size(); n-- > 0;) {
    const auto [position, r] = at[n];
    const std::size_t end = n + 1 < at.size() ? at[n + 1].first : line.size();
    auto* label = dynamic_cast<Controls::TControl*>(form.FindComponent(readings[r].unit));
    if (!label || end == position + std::strlen(readings[r].key)) continue;
    std::string unit = ShownText(label->Caption().Trim().view());
    if (!unit.empty()) line.insert(end, " " + unit);
  }
  return UnicodeString::FromUtf8(line);
}

// Whether the measuring dialog's Start/Stop button stops now: it reads
// "Stopp" and can be pressed.
bool StopsNow(Forms::TForm& form) {
  auto* button = dynamic_cast<Controls::TControl*>(form.FindComponent(u"fBtn_StartStop"));
  return button && button->Enabled() && button->VisibleInForm() &&
         button->Caption().ToUtf8().find("Stopp") != std::string::npos;
}

// The user of the multimeter dialog, the answers done while it measures:
// he stops the measurement (Stop, once it can be pressed; Cancel when no
// value came within a minute), and then closes the dialog with Cancel (its
// default). An action left from a test whose dialog did not come does
// nothing when the next dialog appears.
void StopWhenTheAnswersAreDone(ConsoleUi& ui, Unattended& u) {
  const std::size_t test = u.test;
  auto since = std::make_shared<std::optional<std::uint32_t>>();
  ++u.pending;
  ui.When(
      [&ui, &u, test, since] {
        Forms::TForm* form = Forms::Screen ? Forms::Screen->FindForm(kDialog) : nullptr;
        if (u.test != test || !form || form->ModalResult() != 0 || StateHas(DialogStateSince(ui, u.mark), "idle") ||
            StopsNow(*form))
          return true;
        const std::uint32_t now = Platform::Clock().TickCount();
        if (!*since) *since = now;
        return now - **since > kNoValueMs;
      },
      kDialog,
      [&ui, &u, test](Forms::TForm& form) {
        --u.pending;
        if (u.test != test || form.ModalResult() != 0 || StateHas(DialogStateSince(ui, u.mark), "idle")) return;
        static_cast<Controls::TControl*>(form.FindComponent(StopsNow(form) ? u"fBtn_StartStop" : u"fBtn_Cancel"))
            ->Click();
      },
      u"Stop once the answers are done");
}

// A time of the device record: whole seconds, 16-bit; a negative time
// counts until the user ends it.
std::int16_t Seconds(const std::string& option, const std::string& text) {
  // A sign and digits, nothing around them (blanks neither).
  const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const bool whole = text.size() > digits && text.size() <= digits + 9 &&
                     text.find_first_not_of("0123456789", digits) == std::string::npos;
  const long value = whole ? std::stol(text) : 0;
  if (!whole || value < INT16_MIN || value > INT16_MAX)
    throw std::invalid_argument("measure: " + option + " " + text + ": not a whole number of seconds");
  return static_cast<std::int16_t>(value);
}

// The measuring dialog's warnings of the value it stopped the measurement
// at: the step's limit reached, the software's safety cut-off.
constexpr const char* kLimitReached = "Achtung:\nDer eingestellte Grenzwert wurde überschritten";
constexpr const char* kSafetyCutOff = "Achtung:\nSicherheitsabschaltung durch die Software";

// Whether a warning is one of the measuring dialog's about the value it
// stopped the measurement at: the value is taken and rated, the step
// measured.
bool RatesTheValue(const std::string& warning) {
  return warning.rfind(kLimitReached, 0) == 0 || warning.rfind(kSafetyCutOff, 0) == 0;
}

// One test of the command line: its options, function and values.
struct TestRequest {
  std::string limitText;
  std::optional<StepLimit> limit;  // in the function's unit once it is known
  std::int16_t setupSeconds = 0, powerDownSeconds = 0;
  bool multimeter = false;
  std::string functionId;
  std::vector<double> values;
};

// The tests of the command line, "--" between two.
std::vector<TestRequest> ParseTests(const std::vector<std::string>& arguments) {
  std::vector<TestRequest> tests;
  std::size_t i = 0;
  do {
    if (!tests.empty()) ++i;  // the "--"
    TestRequest t;
    bool limitGiven = false;
    std::map<std::string, std::string> given;
    for (; i < arguments.size() && arguments[i].rfind("--", 0) == 0 && arguments[i] != "--"; ++i) {
      const std::string& option = arguments[i];
      if (option == "--multimeter") {
        t.multimeter = true;
        continue;
      }
      if (option != "--limit" && option != "--setup-time" && option != "--power-down-time")
        throw std::invalid_argument("measure: unknown option " + option);
      if (i + 1 >= arguments.size()) throw std::invalid_argument("measure: " + option + " needs a value");
      const std::string& value = arguments[++i];
      // One value for each option of a test: a second is refused, not taken.
      if (const auto [first, fresh] = given.try_emplace(option, value); !fresh)
        throw std::invalid_argument("measure: " + GivenTwice(option, first->second, value));
      if (option == "--limit") {
        t.limitText = value;
        limitGiven = true;
      } else {
        (option == "--setup-time" ? t.setupSeconds : t.powerDownSeconds) = Seconds(option, value);
      }
    }
    if (i >= arguments.size() || arguments[i] == "--") throw std::invalid_argument("measure: no function identifier");
    try {
      if (limitGiven) t.limit = ParseStepLimit(t.limitText);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(std::string("measure: ") + e.what());
    }
    if (limitGiven && t.multimeter)
      throw std::invalid_argument("measure: --limit with --multimeter: the multimeter dialog has no limit");
    // The multimeter dialog counts neither time down: its Stop switches the
    // socket off after a pause of its own.
    for (const char* time : {"--setup-time", "--power-down-time"})
      if (t.multimeter && given.count(time))
        throw std::invalid_argument(std::string("measure: ") + time +
                                    " with --multimeter: the multimeter dialog counts no device times");
    t.functionId = arguments[i++];
    for (; i < arguments.size() && arguments[i] != "--"; ++i) t.values.push_back(Number(arguments[i]));
    tests.push_back(std::move(t));
  } while (i < arguments.size());
  return tests;
}

// How the multimeter dialog's user sets the function's parameters: per
// parameter the answer that types it into the control of its row that the
// dialog reads, as "type DLG_MeasureTripleValue fCbox_Par1Val VALUE"
// (Frequenz). The dialog offers a frequency, a supply voltage and a clamp
// factor in a list row, the others in an entry row; a function's supply and
// reference voltage share the first row (the tester's protocol shows one).
std::string MultimeterRows(const std::vector<RecordedParam>& params) {
  std::string rows;
  std::size_t row = 0;
  for (std::size_t k = 0; k < params.size(); ++k) {
    const std::string name = System::Utf16ToUtf8(params[k].name);
    const bool sharesRow = k > 0 && name == "U-Ref" && System::Utf16ToUtf8(params[k - 1].name) == "Up-Soll";
    if (!sharesRow) ++row;
    const bool list = name == "Frequenz" || name == "Up-Soll" || name == "Zangenfaktor";
    const std::string control = list ? "fCbox_Par" + std::to_string(row) + "Val"
                                     : "fCE_Par" + std::to_string(row) + "Value";
    rows += std::string(k == 0 ? "" : k + 1 == params.size() ? " and " : ", ") +
            "\"type DLG_MeasureTripleValue " + control + " VALUE\" (" + name + ")";
  }
  return rows;
}

// The step's measuring time from its value list: [timeless flag,] time,
// then the function's parameters; none given: a single reading.
int MeasuringTime(const std::vector<double>& values, std::size_t parameters) {
  if (values.size() == parameters + 1) return static_cast<int>(values[0]);
  if (values.size() >= parameters + 2) return values[0] != 0.0 ? -1 : static_cast<int>(values[1]);
  return 0;
}

}  // namespace

int MeasureCommand(Session& session, const std::vector<std::string>& arguments) {
  std::vector<TestRequest> tests = ParseTests(arguments);
  const std::size_t count = tests.size();
  TestHost& host = session.host;
  TesterHost& testers = session.Testers();
  // Names a test of several in the reasons.
  auto named = [count, &tests](std::size_t k) {
    return count == 1 ? std::string()
                      : "test " + std::to_string(k + 1) + " of " + std::to_string(count) + " (" +
                            tests[k].functionId + "): ";
  };

  // The host's start (the session's): the modules announced their functions
  // (the host's function table); then the tester is detected. A function
  // test (announced with "AddFunction") runs through the function-test
  // module's tester object; the tests of one run share one tester object.
  std::vector<void*> modules;
  for (const auto& [hostClass, module] : testers.TesterModules()) modules.push_back(module);
  std::vector<const RecordedFunction*> functions;
  for (std::size_t k = 0; k < count; ++k) {
    const std::u16string id(UnicodeString::FromUtf8(tests[k].functionId).view());
    const RecordedFunction* function = nullptr;
    for (const RecordedFunction& f : testers.functions)
      if ((f.method == "AddFunction2" || f.method == "AddFunction") && f.id == id) function = &f;
    if (!function) {
      return Failed(named(k) + tests[k].functionId +
                    ": neither a measuring function of the safety tester nor a function test");
    }
    // The step's value list is [timeless flag,] time and the parameters;
    // a function test takes none. More would be dropped unseen. The
    // multimeter dialog takes none either: it has no measuring time, and its
    // parameter rows show the tester's defaults for its user to change (the
    // host's list never reaches them), so a value would be dropped unseen.
    const std::size_t most = function->method == "AddFunction" ? 0 : function->params.size() + 2;
    if (tests[k].multimeter && most > 0 && !tests[k].values.empty()) {
      throw std::invalid_argument(
          "measure: " + named(k) + tests[k].functionId + " takes no values with --multimeter (the multimeter dialog " +
          (most == 2 ? std::string("has no measuring time")
                     : "has no measuring time, and its user sets the function's parameters in its rows: "
                       "an answers file types them, as " + MultimeterRows(function->params)) +
          "), not " + std::to_string(tests[k].values.size()));
    }
    if (tests[k].values.size() > most)
      throw std::invalid_argument("measure: " + named(k) + tests[k].functionId + " takes " +
                                  (most == 0 ? std::string("no values (a function test)")
                                             : "at most " + std::to_string(most) + " values ([timeless flag,] time and " +
                                                   std::to_string(most - 2) + " parameters)") +
                                  ", not " + std::to_string(tests[k].values.size()));
    // A function test's verdict is its rating: a limit would be dropped unseen.
    if (tests[k].limit && function->method == "AddFunction")
      throw std::invalid_argument("measure: " + named(k) + tests[k].functionId +
                                  " takes no limit (a function test): --limit \"" + tests[k].limitText + "\"");
    // A measuring function's value is rated against the limit in its unit.
    if (tests[k].limit) {
      try {
        tests[k].limit = InUnitOf(*tests[k].limit, function->unit);
      } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("measure: " + named(k) + e.what());
      }
    }
    if (k > 0 && (function->method == "AddFunction") != (functions[0]->method == "AddFunction")) {
      return Failed(named(k) + "runs on another tester object than " + tests[0].functionId +
                    ": the tests of one run share the tester object");
    }
    functions.push_back(function);
  }
  const bool functionTest = functions[0]->method == "AddFunction";
  void* const testerModule = modules.at(functionTest ? 1 : 0);
  const char* const testerClass = functionTest ? "CFunctionTester" : "CSafetyTester";

  // From the tester search to the tester object's end the tester may be
  // live: Ctrl-Z cancels, and stops the host once the tester is safe, saying
  // whether the cancel cut what ran short.
  TesterLive live;
  // (who notes the add-in's warnings of the detection)
  CommandUser detecting(session.ui, std::string());
  detecting.pressDefault = false;
  const std::size_t endingsBefore = session.ui.Endings();
  void* tester = nullptr;
  {
    const Platform::UiGuard guard(detecting);
    testers.RunDetectTester(testerModule);
    for (void* t : testers.foundTesters)
      for (const auto& [handle, link] : host.links)
        if (link.live && link.object == t && link.cls == testerClass) tester = t;
    if (!tester)
      for (void* t : testers.foundTesters) testers.DeleteTester(t);
  }
  if (!tester) {
    const std::string none = std::string("no ") + (functionTest ? "function tester" : "safety tester") + " found";
    const std::string reason = DetectionFailure(session, endingsBefore, detecting, none);
    live.End(session.ui.GivenUp());
    return Failed(reason);
  }

  Unattended unattended;
  std::vector<std::unique_ptr<CommandUser>> users;
  // Whether a test did its part apart from the warnings, and whether its
  // step took a value.
  std::vector<bool> didItsPart, measuredSteps;
  // Where each test's end began among its user's warnings.
  std::vector<int> problemsBeforeEnds;
  // Whether the user's cancel (a stop signal, a held stop, a closed output)
  // was taken before a test's work was done: before its step or dialog
  // returned, which then handed over nothing.
  bool cutShort = false;
  std::vector<std::size_t> endingsBeforeSteps;
  // Once the user has stopped the host, no test begins.
  std::size_t begun = 0;
  for (std::size_t k = 0; k < count && !session.ui.Stopping(); ++k, ++begun) {
    const TestRequest& test = tests[k];
    const RecordedFunction& function = *functions[k];
    const std::u16string id(UnicodeString::FromUtf8(test.functionId).view());
    if (count > 1)
      std::printf("test %zu of %zu: %s%s\n", k + 1, count, test.multimeter ? "multimeter dialog, " : "",
                  Printable(test.functionId).c_str());
    std::fflush(stdout);
    testers.procedure.parameterCounts[id] = static_cast<std::int32_t>(function.params.size());
    StepScript step;
    step.text1 = id;
    step.unit = System::Utf8ToUtf16(test.limit ? test.limit->text : test.limitText);
    // The host's multimeter dialog runs outside the test procedure.
    testers.procedure.steps = test.multimeter ? std::vector<StepScript>() : std::vector<StepScript>{step};
    testers.procedure.currentStep = 0;
    // A countdown without a time ends only with "Beenden": unanswered, the
    // user ends it once he has waited long enough.
    if (test.setupSeconds < 0 || test.powerDownSeconds < 0) session.ui.EndOpenWait(u"DLG_PROGBAR", u"fBtn_Ok");

    // Without answers of its own, the user of a test is the unattended one.
    const bool alone = session.ui.PendingActions() == unattended.pending;
    unattended.test = k;
    unattended.mark = session.ui.calls.size();
    unattended.start = Platform::Clock().TickCount();
    if (alone && !test.multimeter && MeasuringTime(test.values, function.params.size()) < 0)
      EndUnlimitedMeasurement(session.ui, unattended);

    // Unattended, a measurement that ended before its time with a value shown
    // (a limit or the safety cut-off stopped it) is taken with OK, as a user
    // does once the value is read; without a value the dialog is cancelled.
    users.push_back(std::make_unique<CommandUser>(session.ui, std::string()));
    CommandUser& user = *users.back();
    user.pressDefault = false;
    user.describeStatus = WithUnits;
    if (alone && !test.multimeter) {
      user.beforeDefault = [&session, &unattended](Forms::TForm& form) {
        if (form.Name() != kDialog || !EndedWithValue(DialogStateSince(session.ui, unattended.mark))) return;
        static_cast<Controls::TControl*>(form.FindComponent(u"fBtn_OK"))->Click();
      };
    }
    // The multimeter dialog's user starts and stops while the dialog
    // measures (a click comes while the one before still runs, as a user's
    // clicks do) and, the answers done, closes it with Cancel: its OK stays
    // disabled.
    if (test.multimeter && !functionTest) StopWhenTheAnswersAreDone(session.ui, unattended);
    if (test.multimeter) {
      user.beforeDefault = [](Forms::TForm& form) {
        if (form.Name() == kDialog) static_cast<Controls::TControl*>(form.FindComponent(u"fBtn_Cancel"))->Click();
      };
    }
    struct NestedActions {
      ConsoleUi& ui;
      const bool before;
      ~NestedActions() { ui.nestedActions = before; }
    } nested{session.ui, session.ui.nestedActions};
    session.ui.nestedActions = nested.before || test.multimeter;

    const AW::TLink valueList = testers.NewHostValues(test.values);
    const AW::TLink resultList = testers.NewHostResults();
    void* valueProxy = host.Call<void*>("CValues", "NewObject", valueList);
    void* resultProxy = host.Call<void*>("CResults", "NewObject", resultList);
    UnicodeString functionText(id);
    bool taken = false;
    std::vector<std::string> commands;
    testers.procedure.options.EndOfStep = 0;  // the driver ends the step's measurement
    // The device under test: its record's setup and power-down times, 16-bit
    // seconds at the start of the record's third block.
    auto device = std::make_unique<AW::CDeviceInfo>();
    std::memcpy(device->Block3, &test.setupSeconds, sizeof test.setupSeconds);
    std::memcpy(device->Block3 + sizeof test.setupSeconds, &test.powerDownSeconds, sizeof test.powerDownSeconds);
    endingsBeforeSteps.push_back(session.ui.Endings());
    // What the add-in warned of once the step had given its value: the end of
    // the test (the socket's switch-off, remote mode left) may fail after it.
    int problemsBeforeEnd = 0;
    // Whether the user's cancel was taken by the time the step or the dialog
    // returned.
    bool cancelledBeforeEnd = false;
    {
      Platform::UiGuard guard(user);
      PortCommands& monitor = session.ui.Commands();
      monitor.Record(true);
      host.Call<void>("ATester", "SetDeviceInfo", tester, device.get());
      if (test.multimeter) {
        // The host's multimeter dialog, with the tester under remote control:
        // it has the tester object measure the function (the host's
        // "ExecuteMultimeterDialog", TesterHost.cpp).
        host.Call<std::int32_t>("ATester", "SetPCMode", tester, std::int32_t(1));
        testers.multimeter = {id, valueProxy, resultProxy};
        if (!session.ui.Stopping())
          taken = (host.Call<std::int32_t>("ATester", "ExecuteMultimeterDialog", tester) & 0xFF) != 0;
        testers.multimeter = {};
        problemsBeforeEnd = user.problemsShown;
        cancelledBeforeEnd = session.ui.GivenUp();
        host.Call<std::int32_t>("ATester", "SetPCMode", tester, std::int32_t(0));
      } else {
        // The host's order: the test opens, remote mode on, the step begins,
        // is measured and ends, remote mode off (with the tester still under
        // remote control at the end of the step), the test closes.
        host.Call<void>("ATester", "OnOpen", tester, std::intptr_t(0));
        host.Call<std::int32_t>("ATester", "SetPCMode", tester, std::int32_t(1));
        host.Call<void>("ATester", "OnBegin", tester);
        // Stopped meanwhile, the host measures nothing and ends the test.
        if (!session.ui.Stopping())
          taken = (host.Call<std::int32_t>("ATester", "Measure", tester, &functionText, valueProxy, resultProxy,
                                           static_cast<void*>(nullptr)) &
                   0xFF) != 0;
        problemsBeforeEnd = user.problemsShown;
        cancelledBeforeEnd = session.ui.GivenUp();
        host.Call<void>("ATester", "OnEnd", tester);
        host.Call<std::int32_t>("ATester", "SetPCMode", tester, std::int32_t(0));
        host.Call<void>("ATester", "OnClose", tester, std::intptr_t(0));
      }
      commands = monitor.Recorded();
      monitor.Record(false);
    }
    host.Call<void>("CValues", "DelObject", valueProxy);
    host.Call<void>("CResults", "DelObject", resultProxy);

    // A function test hands over its verdict (1 passed, 0 failed) as its one
    // result, also when the device failed it: a verdict is a measurement.
    const auto& results = testers.results[resultList];
    const bool measured = functionTest ? !results.empty() : taken && !results.empty();
    std::printf("measured: %s\n", measured ? "yes" : "no");
    std::printf("results: %zu\n", results.size());
    for (const AW::CResultValue& r : results) {
      const char prefix = r.Prefix > 0 && r.Prefix < 128 ? static_cast<char>(r.Prefix) : '\0';
      std::printf("  %s%s%g\n", prefix ? std::string(1, prefix).c_str() : "", prefix ? " " : "", r.Value);
    }
    if (measured && functionTest) {
      std::printf("rating: %s\n", results.front().Value != 0.0 ? "passed" : "failed");
    } else if (measured && test.limit) {
      // The step's value is its first result (an insulation step adds the test voltage).
      // A limit in another unit is shown as the step had it, then as given.
      const std::string given = Printable(ShownText(System::Utf8ToUtf16(test.limitText)));
      const std::string limit = Printable(ShownText(System::Utf8ToUtf16(test.limit->text)));
      const bool passes = Passes(*test.limit, results.front().Value);
      // The measuring dialog stops a measurement at a reading of at least a
      // "<" or "<=" limit: at a "<=" limit's own number it stopped one that
      // the host passes, and the rating says so.
      const auto stepWarned = user.problems.begin() + std::min<std::size_t>(problemsBeforeEnd, user.problems.size());
      const bool stoppedAtLimit = std::any_of(user.problems.begin(), stepWarned, [](const std::string& w) {
        return w.rfind(kLimitReached, 0) == 0;
      });
      std::printf("unit: %s\nlimit: %s%s\nrating: %s%s\n", ShownText(function.unit).c_str(), limit.c_str(),
                  limit == given ? "" : (" (" + given + ")").c_str(), passes ? "passed" : "failed",
                  passes && stoppedAtLimit ? " (the measuring dialog stopped the measurement at its limit: it "
                                             "stops at a reading of at least the limit, of \"<=\" as of \"<\")"
                                           : "");
    }
    std::printf("tester commands: %zu\n", commands.size());
    for (const std::string& c : commands) std::printf("  %s\n", c.c_str());
    std::fflush(stdout);
    // A warning anywhere in the test (the socket may be live or its
    // switch-off unconfirmed, the tester's replies unreadable, the tester
    // still under remote control), in the step, its own end after the value
    // or the test's end, fails it, whatever the step handed over; the
    // measuring dialog's warnings of the value it stopped at are the value's
    // rating, and a warning that a later box of the same test or of the
    // tester object's end takes back (the tester has since said otherwise)
    // is none. The multimeter dialog
    // is the user's to close (its OK stays disabled): it did its part when
    // the measuring dialog came and no warning did.
    problemsBeforeEnds.push_back(problemsBeforeEnd);
    // The user's cancel taken before the step or the dialog returned without
    // a value or verdict cut the test short; once it had one, only its ending
    // ran after the cancel.
    const bool cancelled = cancelledBeforeEnd && !measured;
    cutShort = cutShort || cancelled;
    didItsPart.push_back(!cancelled && (test.multimeter ? session.ui.NoAnswerSince(endingsBeforeSteps.back()).empty() &&
                                                              (functionTest || user.Showed("DLG_MeasureTripleValue"))
                                                        : measured));
    measuredSteps.push_back(measured);
  }
  // The tester object's end leaves the tester as every test's end does: what
  // it warns of fails the run.
  std::string deletionWarning;
  {
    if (users.empty()) users.push_back(std::make_unique<CommandUser>(session.ui, std::string()));
    CommandUser& last = *users.back();
    const int before = last.problemsShown;
    Platform::UiGuard guard(last);
    for (void* t : testers.foundTesters) testers.DeleteTester(t);
    deletionWarning = last.LastProblem(static_cast<std::size_t>(before));
  }
  // The warnings of each test's step and of its end, each once, in order,
  // weighed after the tester object's end: a correction it shows takes back
  // the warning of the test it corrects.
  struct Warned {
    std::vector<std::string> step, end;
  };
  std::vector<Warned> stepWarnings;
  std::vector<bool> succeeded;
  for (std::size_t k = 0; k < didItsPart.size(); ++k) {
    const CommandUser& user = *users[k];
    Warned warned;
    for (std::size_t i = 0; i < user.problems.size(); ++i) {
      std::vector<std::string>& part = static_cast<int>(i) < problemsBeforeEnds[k] ? warned.step : warned.end;
      if (!RatesTheValue(user.problems[i]) && !user.TakenBack(i) &&
          std::find(part.begin(), part.end(), user.problems[i]) == part.end())
        part.push_back(user.problems[i]);
    }
    succeeded.push_back(didItsPart[k] && warned.step.empty() && warned.end.empty());
    stepWarnings.push_back(warned);
  }
  std::string reasons;
  for (std::size_t k = 0; k < count; ++k) {
    if (k >= begun) {
      reasons += (reasons.empty() ? "" : "; ") + named(k) + "not begun: the host was stopped";
      continue;
    }
    if (succeeded[k]) continue;
    const CommandUser& user = *users[k];
    // The add-in's warning says why; without one, how the user's part ended.
    const std::size_t next = k + 1 < begun ? endingsBeforeSteps[k + 1] : session.ui.Endings();
    // The end of a multimeter dialog is remote mode left; that of a test,
    // the test's end (OnEnd, remote mode left, OnClose).
    const Warned& warned = stepWarnings[k];
    auto each = [](const std::vector<std::string>& warnings) {
      std::string all;
      for (const std::string& w : warnings) all += (all.empty() ? "" : " / ") + w;
      return all;
    };
    std::string reason =
        !warned.end.empty()
            ? (tests[k].multimeter ? "leaving remote mode warned: " : "the test's end warned: ") + each(warned.end)
        : !warned.step.empty() && measuredSteps[k] ? "the step warned: " + each(warned.step)
        : !user.LastProblem().empty() ? user.LastProblem()
        : next > endingsBeforeSteps[k] ? session.ui.EndingSince(endingsBeforeSteps[k], "the step")
                                       : std::string();
    if (reason.empty())
      reason = tests[k].multimeter && !functionTest ? "the measuring dialog did not appear"
                                                    : "the step took no measurement";
    reasons += (reasons.empty() ? "" : "; ") + named(k) + OneLine(reason);
  }
  if (!deletionWarning.empty())
    reasons += std::string(reasons.empty() ? "" : "; ") + "the tester object's end warned: " + OneLine(deletionWarning);
  // The tester is safe: a stop held meanwhile stops the host now.
  live.End(cutShort || begun < count);
  if (reasons.empty()) return 0;
  std::fflush(stdout);
  return Failed("measure failed: " + reasons);
}

}  // namespace TH
