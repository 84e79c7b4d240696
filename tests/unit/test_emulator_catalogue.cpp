// The emulated tester serves the whole catalogue: every measuring function
// the safety tester announces (and the continuity function tests) goes
// through the driver's preparation, parameter transfer, power socket and
// start against the emulator as it is by default, strict as a tester is, with
// the host values the modules declare (their defaults and the ends of their
// ranges), under a new and an old protocol; each value of a variable
// parameter reaches the tester as the step gave it. A failure names the
// function and the commands the tester refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_FunctionTable.h"
#include "VARD_Modules.h"

namespace {
using namespace drivertest;

struct SFunction {
  std::string id;  // 8-bit, as the catalogues key it
  VARD::E_Measure kind;
};

// The safety tester's 185 functions and the three continuity tests.
std::vector<SFunction> AllFunctions() {
  std::vector<SFunction> out;
  for (const VARD::SFunctionRow& row : VARD::FunctionTable())
    out.push_back({row.id, static_cast<VARD::E_Measure>(VARD::GroupOf(row.group).measureKind)});
  for (const char* id : {"VARD FT-49\xB9", "VARD FT-49\xB2", "VARD FT-49\xB3"})
    out.push_back({id, VARD::emContinuityTest});
  return out;
}

// The host value lists a step may bring: the declared defaults, the lower
// and the upper ends of the declared ranges, each different list once; one
// empty list for a function without host parameters.
std::vector<std::vector<double>> HostValueLists(const VARD::CParameterCatalogues& catalogues,
                                                const SFunction& f) {
  std::deque<AW::CParamDscrItem> params;
  VARD::AddParamDescriptions(catalogues, f.kind, AnsiString(f.id.c_str()), params);
  std::vector<double> defaults, lower, upper;
  for (const AW::CParamDscrItem& p : params) {
    const bool ranged = p.Lower < p.Upper;
    defaults.push_back(p.Default);
    lower.push_back(ranged ? p.Lower : p.Default);
    upper.push_back(ranged ? p.Upper : p.Default);
  }
  std::vector<std::vector<double>> lists{defaults};
  for (std::vector<double>* end : {&lower, &upper})
    if (std::find(lists.begin(), lists.end(), *end) == lists.end()) lists.push_back(*end);
  return lists;
}

// The identifier with its superscript digit readable.
std::string Printable(const std::string& id) {
  std::string out;
  for (char c : id) out += c == '\xB9' ? "\u00B9" : c == '\xB2' ? "\u00B2" : c == '\xB3' ? "\u00B3" : std::string(1, c);
  return out;
}

class CatalogueOnEmulator : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    WriteSettings("Display warning for Socket=0\n");
    // The tester hands each command over before its answer goes out.
    tester->onCommand = [this](const EMU::CLogEntry& e) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.push_back(e);
    };
  }
  // The tester's commands from the `from`-th on. The fixture keeps its own
  // log: a copy of the tester's whole log for each look would cost the test
  // more than its thousand measurements.
  std::vector<EMU::CLogEntry> LogFrom(std::size_t from) const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return from < log_.size() ? std::vector<EMU::CLogEntry>(log_.begin() + from, log_.end())
                              : std::vector<EMU::CLogEntry>();
  }
  std::size_t LogSize() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_.size();
  }
  // What the tester refused since the log entry `from`.
  std::vector<std::string> RefusedSince(std::size_t from) const {
    std::vector<std::string> out;
    for (const EMU::CLogEntry& e : LogFrom(from))
      if (e.refused) out.push_back(e.command + " -> " + std::to_string(e.refused));
    return out;
  }
  // One function measured as the single measurement does, up to a live value,
  // then stopped and ended with the socket off. Empty when all went well,
  // else what went wrong.
  std::string Measure(const SFunction& f, const std::vector<double>& values) {
    const std::size_t from = LogSize();
    std::string wrong;
    try {
      wrong = Run(f, values);
    } catch (const System::Exception& e) {
      wrong = "raised " + e.Message.ToUtf8();
    }
    for (const std::string& r : RefusedSince(from)) wrong += "; refused " + r;
    if (!wrong.empty() && std::getenv("CATALOGUE_TRACE"))
      for (const EMU::CLogEntry& e : LogFrom(from)) wrong += "\n  " + e.command;
    for (std::size_t i = calls_; i < ui.calls.size(); ++i)
      if (ui.calls[i].kind == Platform::UiCall::MessageBox || ui.calls[i].kind == Platform::UiCall::MessageDlg)
        wrong += "; box: " + ui.calls[i].text.ToUtf8();
    calls_ = ui.calls.size();
    return wrong;
  }
  std::string Run(const SFunction& f, const std::vector<double>& values) {
    std::string wrong;
    VARD::CMeasureParameter defs;
    AnsiString id;
    const AnsiString fid(f.id.c_str());
    if (!Driver().PrepareMeasure(f.kind, defs, id)) {
      wrong = "not prepared";
    } else {
      Driver().DefinitionTexts() = Driver().Remote()->Parser().parameterIds;
      AW::CValues host(0, 1);
      for (double v : values) host.Add(v);
      const std::size_t sent = LogSize();
      const VARD::CStrVec variables = Driver().SetMeasureParameters(f.kind, fid, defs, host);
      if (!Driver().RunMeasure(f.kind, fid, id, defs)) {
        wrong = "not started";
      } else if (const std::string lost = ValuesNotReceived(variables, values, id, sent); !lost.empty()) {
        wrong = lost;
      } else if (f.kind != VARD::emContinuityTest) {
        AW::CFuncElecSafety function(UnicodeString(fid), 0);
        const VARD::SFunctionRow* row = VARD::FindFunctionRow(f.id.c_str());
        function.CurrentKind = row ? row->currentKind : 0;
        AW::CResultValue value(u"0");
        bool found = false;
        Driver().GetLiveValues(f.kind, id, function, value, found);
        if (!found) wrong = "no value shown";
      }
      Driver().StopMeasure(f.kind, id);
      Driver().EndMeasure(f.kind, id);
      Driver().SwitchOffPowerSocket(false);
    }
    return wrong;
  }
  // The step's values as the tester received them: the last values go to
  // the last variable parameters, in order (a function with a voltage and a
  // frequency whose voltage the newer protocol does not take lists the
  // frequency alone). Empty when each variable parameter the driver asked
  // the tester about (one the protocol does not take it leaves out) was
  // sent the step's value; else which was not.
  std::string ValuesNotReceived(const VARD::CStrVec& variables, const std::vector<double>& values,
                                const AnsiString& instance, std::size_t from) const {
    std::string wrong;
    const std::vector<EMU::CLogEntry> log = LogFrom(from);
    for (std::size_t i = 0; i < variables.size() && i < values.size(); ++i) {
      const std::string parameter = variables[variables.size() - 1 - i].c_str();
      const double value = values[values.size() - 1 - i];
      const std::string query = " " + std::string(instance.c_str()) + " " + parameter;
      const std::string set = ":PARAMETER:SET" + query + " ";
      bool asked = false, seen = false;
      for (const EMU::CLogEntry& e : log) {
        const std::string& c = e.command;
        if (c.size() > query.size() && c.compare(c.size() - query.size(), query.size(), query) == 0 &&
            c.find(":PARAMETER:ISRELEVANT") != std::string::npos)
          asked = true;
        const std::size_t at = c.find(set);
        if (at == std::string::npos) continue;
        seen = true;
        const double received = std::strtod(c.c_str() + at + set.size(), nullptr);
        if (std::fabs(received - value) > 1e-9 * std::max(1.0, std::fabs(value)))
          wrong += "; " + parameter + " received " + c.substr(at + set.size()) + ", not " + std::to_string(value);
      }
      if (asked && !seen) wrong += "; " + parameter + " not sent";
    }
    return wrong;
  }
  std::size_t calls_ = 0;
  mutable std::mutex logMutex_;
  std::vector<EMU::CLogEntry> log_;
};

TEST_F(CatalogueOnEmulator, EveryFunctionIsAcceptedAsTheDriverSendsIt) {
  const struct {
    const char* protocol;
    const char* firmware;
  } testers[] = {{"00.00.008", "03.01.00"}, {"00.00.004", "01.08.01"}};
  VARD::CParameterCatalogues catalogues;
  VARD::FillParameterTables(catalogues);
  for (const auto& t : testers) {
    driver.reset();
    tester->WithState([&](EMU::CTester& e) {
      e.identity.remoteVersion = t.protocol;
      e.identity.firmware = t.firmware;
      return 0;
    });
    Ready();
    for (const SFunction& f : AllFunctions()) {
      for (const std::vector<double>& values : HostValueLists(catalogues, f)) {
        std::string list;
        for (double v : values) list += " " + std::to_string(v);
        const std::string wrong = Measure(f, values);
        EXPECT_EQ(wrong, "") << Printable(f.id) << " with protocol " << t.protocol << " and host values"
                             << list;
      }
    }
  }
}

}  // namespace
