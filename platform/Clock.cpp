#include "Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "SysUtils.h"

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
  System::TDateTime Now() override { return LocalDateTime(std::chrono::system_clock::now()); }
};

RealClock g_real;
IClock* g_clock = &g_real;
}  // namespace

IClock& Clock() { return *g_clock; }
void SetClock(IClock* clock) { g_clock = clock ? clock : &g_real; }

System::TDateTime LocalDateTime(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const std::time_t t = system_clock::to_time_t(moment);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms = duration_cast<milliseconds>(moment.time_since_epoch()).count() % 1000;
  return System::Sysutils::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         (tm.tm_hour * 3600000.0 + tm.tm_min * 60000.0 + tm.tm_sec * 1000.0 +
          static_cast<double>(ms)) / 86400000.0;
}

void VirtualClock::Advance(std::uint32_t ms) {
  tick_ += ms;
  now_ += ms / 86400000.0;
  if (OnAdvance) OnAdvance();
}

}  // namespace Platform
