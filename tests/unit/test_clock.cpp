// The real clock's date and time, also past the end of 32-bit seconds in
// January 2038.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "Clock.h"
#include "SysUtils.h"

// The system clock as this process's calls of clock_gettime read it: the
// program's own definition comes before the C library's, for the calls of
// the run-time library too (the name is the 64-bit-time function's, which
// every part is built to call). Inert until a test sets a moment or an error.
namespace {
std::optional<struct timespec> g_realTime;
int g_clockError = 0;

#ifdef __USE_TIME_BITS64
constexpr const char* kClockGettime = "__clock_gettime64";
#else
constexpr const char* kClockGettime = "clock_gettime";
#endif
}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
  if (clock == CLOCK_REALTIME && g_clockError != 0) {
    errno = g_clockError;
    return -1;
  }
  if (clock == CLOCK_REALTIME && g_realTime) {
    *ts = *g_realTime;
    return 0;
  }
  static const auto next = reinterpret_cast<int (*)(clockid_t, struct timespec*)>(::dlsym(RTLD_NEXT, kClockGettime));
  return next(clock, ts);
}

namespace {

// The time zone of the process, set for the guard's life.
class TimeZoneGuard {
 public:
  explicit TimeZoneGuard(const char* zone) {
    if (const char* was = std::getenv("TZ")) previous_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZoneGuard() {
    if (previous_) ::setenv("TZ", previous_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  TimeZoneGuard(const TimeZoneGuard&) = delete;
  TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Moments in UTC and their local date and time in Central Europe.
struct Moment {
  std::chrono::sys_days day;
  std::chrono::milliseconds at;
  const char* local;
};
using std::chrono::hours, std::chrono::minutes, std::chrono::seconds, std::chrono::milliseconds,
    std::chrono::year;
const Moment kMoments[] = {
    {year{2026} / 12 / 15, hours{9} + minutes{30} + milliseconds{250}, "2026-12-15 10:30:00.250"},
    // The last second of 32-bit time, and the one after it.
    {year{2038} / 1 / 19, hours{3} + minutes{14} + seconds{7}, "2038-01-19 04:14:07.000"},
    {year{2038} / 1 / 19, hours{3} + minutes{14} + seconds{8}, "2038-01-19 04:14:08.000"},
    {year{2040} / 7 / 1, hours{22} + minutes{59} + seconds{59} + milliseconds{999}, "2040-07-02 00:59:59.999"},
};
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

std::string Shown(System::TDateTime v) {
  return System::Sysutils::FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", v).ToUtf8();
}

TEST(RealClock, LocalDateTimeBeforeAndAfterJanuary2038) {
  const TimeZoneGuard zone(kCentralEurope);
  for (const Moment& m : kMoments)
    EXPECT_EQ(Shown(Platform::LocalDateTime(std::chrono::system_clock::time_point(m.day) + m.at)), m.local);
}

// The real clock's Now through the system's clock: past 2038 as before it,
// and a clock that cannot be read is a failure, not some date.
TEST(RealClock, NowReadsTheSystemClockPastJanuary2038) {
  ASSERT_EQ(::dlsym(RTLD_DEFAULT, kClockGettime), reinterpret_cast<void*>(&::clock_gettime))
      << "the run-time library's calls would not reach this program's clock";
  const TimeZoneGuard zone(kCentralEurope);
  Platform::SetClock(nullptr);
  for (const Moment& m : kMoments) {
    const milliseconds since = m.day.time_since_epoch() + m.at;
    g_realTime = timespec{static_cast<std::time_t>(std::chrono::floor<seconds>(since).count()),
                          static_cast<long>((since % seconds{1}).count() * 1000000)};
    const System::TDateTime now = Platform::Clock().Now();
    g_realTime.reset();
    EXPECT_EQ(Shown(now), m.local);
  }
  g_clockError = EOVERFLOW;
  EXPECT_THROW(Platform::Clock().Now(), System::Exception);
  g_clockError = 0;
}

}  // namespace
