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
#include <memory>
#include <sstream>
#include <stdexcept>

#include "Clock.h"
#include "CommandLine.h"
#include "CommandUser.h"
#include "Controls.h"
#include "Forms.h"
#include "HostDatabase.h"
#include "ShownText.h"
#include "SysUtils.h"
#include "TestHost.h"
#include "TesterHost.h"

namespace TH {

namespace {

constexpr const char16_t* kDialog = u"DLG_MeasureTripleValue";
// How long the unattended user waits for a value of an unlimited measurement.
constexpr std::uint32_t kNoValueMs = 60000;

// The length of the decimal number that starts the text: an optional sign,
// digits with at most one point, an optional exponent; 0 when none does
// ("nan", "inf" and "0x1" are none).
std::size_t DecimalLength(const std::string& text) {
  auto digits = [&text](std::size_t at) {
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    return at;
  };
  std::size_t at = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::size_t start = at;
  at = digits(at);
  std::size_t figures = at - start;
  if (at < text.size() && text[at] == '.') {
    const std::size_t point = at;
    at = digits(at + 1);
    figures += at - point - 1;
  }
  if (figures == 0) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (const std::size_t end = digits(exponent); end > exponent) at = end;
  }
  return at;
}

// A decimal number of `length` characters at the start of the text, which
// a double holds (neither too large nor too small).
std::optional<double> DecimalValue(const std::string& text, std::size_t length) {
  errno = 0;
  const double value = std::strtod(text.substr(0, length).c_str(), nullptr);
  if (errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

double Number(const std::string& text) {
  const std::size_t length = DecimalLength(text);
  if (length == 0 || length != text.size()) throw std::invalid_argument("measure: " + text + ": not a number");
  const std::optional<double> value = DecimalValue(text, length);
  if (!value) throw std::invalid_argument("measure: " + text + ": the number is out of range");
  return *value;
}

// Whether the dialog's last reported state (its flags, "[idle finished
// value]") holds the flag.
bool StateHas(const ConsoleUi& ui, const std::string& flag) {
  const std::string state = ui.LastStatus(kDialog).ToUtf8();
  const auto from = state.find(" [");
  const auto to = state.find(']', from == std::string::npos ? 0 : from);
  if (from == std::string::npos || to == std::string::npos) return false;
  std::istringstream flags(state.substr(from + 2, to - from - 2));
  for (std::string word; flags >> word;)
    if (word == flag) return true;
  return false;
}

// Whether the dialog shows the value that OK hands over.
bool ShowsValue(const ConsoleUi& ui) { return StateHas(ui, "value"); }

// Whether the measurement has ended and the dialog waits for the user with
// a value shown.
bool EndedWithValue(const ConsoleUi& ui) {
  return StateHas(ui, "idle") && StateHas(ui, "finished") && ShowsValue(ui);
}

// The unattended user of an unlimited measurement: OK once a value is shown,
// Cancel when none comes.
void EndUnlimitedMeasurement(ConsoleUi& ui) {
  const std::uint32_t start = Platform::Clock().TickCount();
  ui.When(
      [&ui, start] { return ShowsValue(ui) || Platform::Clock().TickCount() - start > kNoValueMs; },
      kDialog,
      [&ui](Forms::TForm& form) {
        const char16_t* button = ShowsValue(ui) ? u"fBtn_OK" : u"fBtn_Cancel";
        static_cast<Controls::TControl*>(form.FindComponent(button))->Click();
      },
      u"OK once a value is shown");
}

// A time of the device record: whole seconds, 16-bit; a negative time
// counts until the user ends it.
std::int16_t Seconds(const std::string& option, const std::string& text) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || value < INT16_MIN || value > INT16_MAX)
    throw std::invalid_argument("measure: " + option + " " + text + ": not a whole number of seconds");
  return static_cast<std::int16_t>(value);
}

// The host's limit of a step ("< 0,3 \W", ">= 1 M\W"): a comparison, a
// number with a decimal point or comma, a unit.
struct Limit {
  std::string sign;
  double value = 0;
};
Limit ParseLimit(const std::string& text) {
  Limit limit;
  std::size_t i = std::min(text.find_first_not_of(' '), text.size());
  while (i < text.size() && (text[i] == '<' || text[i] == '>' || text[i] == '=')) limit.sign += text[i++];
  std::string number = text.substr(i);
  number.erase(0, std::min(number.find_first_not_of(' '), number.size()));
  std::replace(number.begin(), number.end(), ',', '.');
  const std::size_t length = DecimalLength(number);
  const std::string named = "measure: --limit \"" + text + "\": ";
  if (limit.sign.empty() || length == 0) throw std::invalid_argument(named + "not a comparison with a number");
  const std::optional<double> value = DecimalValue(number, length);
  if (!value) throw std::invalid_argument(named + "the number is out of range");
  limit.value = *value;
  return limit;
}
// The host's rating of a value against the step's limit.
bool Passes(const Limit& limit, double value) {
  if (limit.sign == "<") return value < limit.value;
  if (limit.sign == "<=" || limit.sign == "=<") return value <= limit.value;
  if (limit.sign == ">") return value > limit.value;
  if (limit.sign == ">=" || limit.sign == "=>") return value >= limit.value;
  return value == limit.value;
}

}  // namespace

int MeasureCommand(Session& session, const std::vector<std::string>& arguments) {
  std::vector<std::string> rest = arguments;
  std::string limitText;
  bool limitGiven = false;
  std::int16_t setupSeconds = 0, powerDownSeconds = 0;
  while (!rest.empty() && (rest[0] == "--limit" || rest[0] == "--setup-time" || rest[0] == "--power-down-time")) {
    if (rest.size() < 2) throw std::invalid_argument("measure: " + rest[0] + " needs a value");
    if (rest[0] == "--limit") {
      limitText = rest[1];
      limitGiven = true;
    } else {
      (rest[0] == "--setup-time" ? setupSeconds : powerDownSeconds) = Seconds(rest[0], rest[1]);
    }
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  if (rest.empty()) throw std::invalid_argument("measure: no function identifier");
  const std::optional<Limit> limit = limitGiven ? std::optional<Limit>(ParseLimit(limitText)) : std::nullopt;
  const std::string functionId = rest[0];
  const std::vector<std::string> texts(rest.begin() + 1, rest.end());
  std::vector<double> values;
  for (const std::string& t : texts) values.push_back(Number(t));
  TestHost& host = session.host;
  TesterHost& testers = session.Testers();
  const std::u16string id(UnicodeString::FromUtf8(functionId).view());

  // The host's start (the session's): the modules announced their functions
  // (the host's function table); then the tester is detected.
  // A function test (announced with "AddFunction") runs through the
  // function-test module's tester object.
  std::vector<void*> modules;
  for (const auto& [hostClass, module] : testers.TesterModules()) modules.push_back(module);
  const RecordedFunction* function = nullptr;
  bool functionTest = false;
  for (const RecordedFunction& f : testers.functions) {
    if ((f.method == "AddFunction2" || f.method == "AddFunction") && f.id == id) {
      function = &f;
      functionTest = f.method == "AddFunction";
    }
  }
  if (!function) {
    return Failed(functionId + ": neither a measuring function of the safety tester nor a function test");
  }
  void* const testerModule = modules.at(functionTest ? 1 : 0);
  const char* const testerClass = functionTest ? "CFunctionTester" : "CSafetyTester";
  testers.procedure.parameterCounts[id] = static_cast<std::int32_t>(function->params.size());
  StepScript step;
  step.text1 = id;
  step.unit = std::u16string(UnicodeString::FromUtf8(limitText).view());
  testers.procedure.steps = {step};
  testers.procedure.currentStep = 0;

  const std::size_t endingsBefore = session.ui.Endings();
  testers.RunDetectTester(testerModule);
  void* tester = nullptr;
  for (void* t : testers.foundTesters)
    for (const auto& [handle, link] : host.links)
      if (link.live && link.object == t && link.cls == testerClass) tester = t;
  if (!tester) {
    for (void* t : testers.foundTesters) testers.DeleteTester(t);
    const std::string ended = session.ui.EndingSince(endingsBefore, "the tester detection");
    return Failed(!ended.empty() ? ended
                                 : std::string("no ") + (functionTest ? "function tester" : "safety tester") + " found");
  }

  // A countdown without a time ends only with "Beenden": unanswered, the
  // user ends it once he has waited long enough.
  if (setupSeconds < 0 || powerDownSeconds < 0) session.ui.EndOpenWait(u"DLG_PROGBAR", u"fBtn_Ok");
  if (session.ui.PendingActions() == 0) {
    const int time = values.size() == static_cast<std::size_t>(function->params.size()) + 1
                         ? static_cast<int>(values[0])
                     : values.size() >= function->params.size() + 2
                         ? (values[0] != 0.0 ? -1 : static_cast<int>(values[1]))
                         : 0;
    if (time < 0) EndUnlimitedMeasurement(session.ui);
  }

  // Unattended, a measurement that ended before its time with a value shown
  // (a limit or the safety cut-off stopped it) is taken with OK, as a user
  // does once the value is read; without a value the dialog is cancelled.
  CommandUser user(session.ui, std::string());
  user.pressDefault = false;
  if (session.ui.PendingActions() == 0) {
    user.beforeDefault = [&session](Forms::TForm& form) {
      if (form.Name() != kDialog || !EndedWithValue(session.ui)) return;
      static_cast<Controls::TControl*>(form.FindComponent(u"fBtn_OK"))->Click();
    };
  }

  const AW::TLink valueList = testers.NewHostValues(values);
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
  std::memcpy(device->Block3, &setupSeconds, sizeof setupSeconds);
  std::memcpy(device->Block3 + sizeof setupSeconds, &powerDownSeconds, sizeof powerDownSeconds);
  const std::size_t endingsBeforeStep = session.ui.Endings();
  {
    Platform::UiGuard guard(user);
    PortCommands& monitor = session.ui.Commands();
    monitor.Record(true);
    host.Call<void>("ATester", "SetDeviceInfo", tester, device.get());
    // The host's order: the test opens, remote mode on, the step begins, is
    // measured and ends, remote mode off (with the tester still under remote
    // control at the end of the step), the test closes.
    host.Call<void>("ATester", "OnOpen", tester, std::intptr_t(0));
    host.Call<std::int32_t>("ATester", "SetPCMode", tester, std::int32_t(1));
    host.Call<void>("ATester", "OnBegin", tester);
    taken = (host.Call<std::int32_t>("ATester", "Measure", tester, &functionText, valueProxy,
                                     resultProxy, static_cast<void*>(nullptr)) & 0xFF) != 0;
    host.Call<void>("ATester", "OnEnd", tester);
    host.Call<std::int32_t>("ATester", "SetPCMode", tester, std::int32_t(0));
    host.Call<void>("ATester", "OnClose", tester, std::intptr_t(0));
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
    std::printf("  %s%s%g\n", prefix ? std::string(1, prefix).c_str() : "", prefix ? " " : "",
                r.Value);
  }
  if (measured && functionTest) {
    std::printf("rating: %s\n", results.front().Value != 0.0 ? "passed" : "failed");
  } else if (measured && limit) {
    // The step's value is its first result (an insulation step adds the test voltage).
    std::printf("unit: %s\nlimit: %s\nrating: %s\n", ShownText(function->unit).c_str(),
                ShownText(System::Utf8ToUtf16(limitText)).c_str(),
                Passes(*limit, results.front().Value) ? "passed" : "failed");
  }
  std::printf("tester commands: %zu\n", commands.size());
  for (const std::string& c : commands) std::printf("  %s\n", c.c_str());
  {
    Platform::UiGuard guard(user);
    for (void* t : testers.foundTesters) testers.DeleteTester(t);
  }
  if (measured) return 0;
  std::fflush(stdout);
  // The add-in's warning says why; without one, how the user's part ended.
  std::string reason = !user.lastProblem.empty() ? user.lastProblem : session.ui.EndingSince(endingsBeforeStep, "the step");
  if (reason.empty()) reason = "the step took no measurement";
  return Failed("measure failed: " + OneLine(reason));
}

}  // namespace TH
