// Measuring dialog: 2,000 readings of one multimeter run on the virtual
// clock, from a scripted driver. Reports the host calls and the time per
// reading for the first and the last 500 readings; their ratio stays near 1
// because a new value is compared once and the earlier ones are not shown
// again. The baseline, measured in the same run, is a plain loop over the
// same host lists: at each reading it adds the value, asks the count and
// reads the new value back to compare it with the lowest and highest so far.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "../tests/unit/MeasureDialogSupport.h"
#include "Clock.h"
#include "TestHost.h"
#include "TesterHost.h"
#include "UiDriver.h"
#include "VARD_DLG_MeasureTripleValue.h"

extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReadings = 2000;
constexpr int kBlock = 500;

// The host's result-list reads, counted on their way to the test host (the
// list changes are in its call log).
using AtFn = AW::CResultValue*(AWCALL*)(AW::TLink, std::int32_t);
using CountFn = std::int32_t(AWCALL*)(AW::TLink);
AtFn g_at = nullptr;
CountFn g_count = nullptr;
std::size_t g_reads = 0;
AW::CResultValue* AWCALL CountingAt(AW::TLink h, std::int32_t i) {
  ++g_reads;
  return g_at(h, i);
}
std::int32_t AWCALL CountingCount(AW::TLink h) {
  ++g_reads;
  return g_count(h);
}

struct Block {
  std::size_t calls = 0;
  double seconds = 0;
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
  TH::TestHost host;
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  TH::TesterHost testers(host);
  host.CallPlova();
  g_at = reinterpret_cast<AtFn>(host.FindHostFunction("CResults", "ArrayIdxOp"));
  g_count = reinterpret_cast<CountFn>(host.FindHostFunction("CResults", "GetCount"));
  host.Offer("CResults", "ArrayIdxOp", &CountingAt);
  host.Offer("CResults", "GetCount", &CountingCount);
  auto calls = [&host] { return host.callLog.size() + g_reads; };
  Platform::ScriptedUi ui;
  ui.nestedActions = true;
  Platform::UiGuard uiGuard(ui);
  Platform::VirtualClock virtualClock;
  Platform::ClockGuard clockGuard(virtualClock);

  measuretest::FakeDriver driver;
  for (int i = 0; i < 50; ++i) driver.values.push_back(measuretest::Value(1 + (i * 37 % 50) / 10.0));
  std::unique_ptr<VARD::TDLG_MeasureTripleValue> dlg(new VARD::TDLG_MeasureTripleValue(nullptr));

  // Marks at the start of each block of readings, taken inside the reading.
  Block first, last;
  std::size_t callsAt = 0;
  Clock::time_point timeAt;
  driver.duringRead = [&](int n) {
    if (n == 1 || n == kReadings - kBlock + 1) {
      callsAt = calls();
      timeAt = Clock::now();
    }
    Block* b = n == kBlock + 1 ? &first : n == kReadings + 1 ? &last : nullptr;
    if (b) {
      b->calls = calls() - callsAt;
      b->seconds = Seconds(timeAt, Clock::now());
    }
    if (n == kReadings + 1) dlg->fBtn_StartStop->Click();
  };
  ui.Click(u"DLG_MeasureTripleValue", u"fBtn_StartStop");
  ui.When([&driver] { return driver.reads > kReadings; }, u"DLG_MeasureTripleValue",
          [](Forms::TForm& f) { f.SetModalResult(Controls::mrCancel); });
  AW::CResults results(0, 1);
  AW::CFuncElecSafety record(UnicodeString(), 0);
  record.FunctionId = u"PLR8 0101001";
  dlg->Execute(&driver, VARD::emRPE, UnicodeString(), &results, true, -1, "I1",
               VARD::CMeasureParameter(), record);

  // Baseline: a plain loop of the same list reads, outside the dialog.
  AW::CResults stored(0, 1);
  Block baseFirst, baseLast;
  double low = 1e300, high = -1e300;
  for (int n = 1; n <= kReadings; ++n) {
    if (n == 1 || n == kReadings - kBlock + 1) {
      callsAt = calls();
      timeAt = Clock::now();
    }
    stored.Add(measuretest::Value(n % 7));
    const double v = stored[stored.GetCount() - 1].Value;
    low = std::min(low, v);
    high = std::max(high, v);
    Block* b = n == kBlock ? &baseFirst : n == kReadings ? &baseLast : nullptr;
    if (b) {
      b->calls = calls() - callsAt;
      b->seconds = Seconds(timeAt, Clock::now());
    }
  }
  if (low > high) std::printf("?");

  std::printf("measuring dialog, %d readings (virtual clock %.0f s)\n", driver.reads - 1,
              virtualClock.TickCount() / 1000.0);
  std::printf("  readings 1-%d:     %.1f host calls, %.1f us per reading\n", kBlock,
              double(first.calls) / kBlock, first.seconds * 1e6 / kBlock);
  std::printf("  readings %d-%d: %.1f host calls, %.1f us per reading\n", kReadings - kBlock + 1,
              kReadings, double(last.calls) / kBlock, last.seconds * 1e6 / kBlock);
  std::printf("  last/first: host calls %.2f, time %.2f\n",
              double(last.calls) / double(first.calls), last.seconds / first.seconds);
  std::printf("plain loop (add, count, read the new value, compare)\n");
  std::printf("  readings %d-%d: %.1f host calls, %.2f us per reading\n", kReadings - kBlock + 1, kReadings,
              double(baseLast.calls) / kBlock, baseLast.seconds * 1e6 / kBlock);
  std::printf("  time per reading, dialog / plain loop: %.0f (the dialog shows each value, the loop does not)\n",
              last.seconds / baseLast.seconds);
  std::printf("ratio: host calls per reading, readings %d-%d / 1-%d (constant 1) %.2f\n",
              kReadings - kBlock + 1, kReadings, kBlock, double(last.calls) / double(first.calls));
  std::printf("ratio: host calls per reading, dialog / plain loop of the same list reads %.2f\n",
              double(last.calls) / double(baseLast.calls));
  return 0;
}
