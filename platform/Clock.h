// The one clock of the system: tick counts, sleeps and the current date and
// time. Real time by default; tests install a virtual clock so that waits of
// many seconds run at once and deterministically.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "RtlDefs.h"

namespace Platform {

class RTL_API IClock {
 public:
  virtual ~IClock();
  // Milliseconds since an arbitrary start; wraps at 2^32 like GetTickCount.
  virtual std::uint32_t TickCount() = 0;
  virtual void Sleep(std::uint32_t ms) = 0;
  // Local date and time as the run-time's date-time value.
  virtual System::TDateTime Now() = 0;
};

RTL_API IClock& Clock();
// The local date and time of a moment as the run-time's date-time value, to
// the millisecond: what the real clock's Now gives at that moment.
RTL_API System::TDateTime LocalDateTime(std::chrono::system_clock::time_point moment);
// Installs a clock; null restores the real one. The caller keeps ownership.
RTL_API void SetClock(IClock* clock);

// A clock that only moves when told to. Sleep advances it. Its tick count
// may be read from another thread (an emulated peer that keeps its time by
// it) while the test's thread advances it.
class RTL_API VirtualClock : public IClock {
 public:
  explicit VirtualClock(std::uint32_t startTick = 0, System::TDateTime startNow = 46000.5)
      : tick_(startTick), now_(startNow) {}
  std::uint32_t TickCount() override { return tick_; }
  void Sleep(std::uint32_t ms) override { Advance(ms); }
  System::TDateTime Now() override { return now_; }
  void Advance(std::uint32_t ms);
  void SetNow(System::TDateTime now) { now_ = now; }
  void SetTick(std::uint32_t tick) { tick_ = tick; }
  // Called after every advance (timers hook in here).
  std::function<void()> OnAdvance;

 private:
  std::atomic<std::uint32_t> tick_;
  System::TDateTime now_;
};

// Installs a clock for the lifetime of the guard.
class RTL_API ClockGuard {
 public:
  explicit ClockGuard(IClock& c) { SetClock(&c); }
  ~ClockGuard() { SetClock(nullptr); }
};

}  // namespace Platform
