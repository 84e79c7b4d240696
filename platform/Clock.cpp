#include "Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace Platform {

IClock::~IClock() = default;

namespace {
class RealClock : public IClock {
 public:
  std::uint32_t TickCount() override {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(std::uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  System::TDateTime Now() override {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // Days from 1899-12-30 to the civil date (proleptic Gregorian).
    auto days = [](int y, unsigned m, unsigned d) {
      y -= m <= 2;
      const int era = (y >= 0 ? y : y - 399) / 400;
      const unsigned yoe = static_cast<unsigned>(y - era * 400);
      const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
      const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
      return era * 146097 + static_cast<int>(doe) - 719468;  // days since 1970-01-01
    };
    const int d = days(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                       static_cast<unsigned>(tm.tm_mday)) + 25569;
    return d + (tm.tm_hour * 3600000.0 + tm.tm_min * 60000.0 + tm.tm_sec * 1000.0 +
                static_cast<double>(ms)) / 86400000.0;
  }
};

RealClock g_real;
IClock* g_clock = &g_real;
}  // namespace

IClock& Clock() { return *g_clock; }
void SetClock(IClock* clock) { g_clock = clock ? clock : &g_real; }

void VirtualClock::Advance(std::uint32_t ms) {
  tick_ += ms;
  now_ += ms / 86400000.0;
  if (OnAdvance) OnAdvance();
}

}  // namespace Platform
