// The real clock's date and time, also past the end of 32-bit seconds in
// January 2038.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "Clock.h"
#include "SysUtils.h"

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

TEST(RealClock, LocalDateTimeBeforeAndAfterJanuary2038) {
  using namespace std::chrono;
  const TimeZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    sys_days day;
    milliseconds at;  // UTC
    const char* local;
  } cases[] = {
      {sys_days{year{2026} / 12 / 15}, hours{9} + minutes{30} + milliseconds{250}, "2026-12-15 10:30:00.250"},
      // The last second of 32-bit time, and the one after it.
      {sys_days{year{2038} / 1 / 19}, hours{3} + minutes{14} + seconds{7}, "2038-01-19 04:14:07.000"},
      {sys_days{year{2038} / 1 / 19}, hours{3} + minutes{14} + seconds{8}, "2038-01-19 04:14:08.000"},
      {sys_days{year{2040} / 7 / 1}, hours{22} + minutes{59} + seconds{59} + milliseconds{999},
       "2040-07-02 00:59:59.999"},
  };
  for (const auto& c : cases) {
    const System::TDateTime v = Platform::LocalDateTime(system_clock::time_point(c.day) + c.at);
    EXPECT_EQ(System::Sysutils::FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", v).ToUtf8(), c.local);
  }
}

}  // namespace
