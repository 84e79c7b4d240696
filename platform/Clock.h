// The one clock of the system: tick counts, sleeps and the current date and
// time. Real time by default; tests install a virtual clock so that waits of
// many seconds run at once and deterministically.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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

// A peer that keeps its time by a virtual clock on a thread of its own (an
// emulated tester at the other end of a line). The clock moves only once its
// peers have done everything due at the current time, so that what happens
// at a virtual moment does not depend on how fast the machine runs the
// peer's thread.
class RTL_API IVirtualPeer {
 public:
  virtual ~IVirtualPeer();
  // Called on the thread that moves the clock: returns once the peer has
  // taken everything written to it so far and done everything due at the
  // clock's current tick; the milliseconds until it next has something to do
  // on its own (UINT32_MAX: nothing).
  virtual std::uint32_t Settle() = 0;
  // The clock goes away: the peer stops keeping its time by it.
  virtual void ClockGone() = 0;
};

// A clock that only moves when told to. Sleep advances it. Its tick count
// may be read from another thread (an emulated peer that keeps its time by
// it) while the test's thread advances it.
class RTL_API VirtualClock : public IClock {
 public:
  explicit VirtualClock(std::uint32_t startTick = 0, System::TDateTime startNow = 46000.5)
      : tick_(startTick), now_(startNow) {}
  ~VirtualClock() override;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  std::uint32_t TickCount() override { return tick_; }
  void Sleep(std::uint32_t ms) override { Advance(ms); }
  System::TDateTime Now() override { return now_; }
  // Moves the clock on by ms, in steps that end where a peer has something
  // to do, each step once the peers have settled.
  void Advance(std::uint32_t ms);
  // Moves the clock on by at most ms, and only up to the moment a peer next
  // has something to do; the milliseconds it moved.
  std::uint32_t AdvanceTowards(std::uint32_t ms);
  void SetNow(System::TDateTime now) { now_ = now; }
  void SetTick(std::uint32_t tick) { tick_ = tick; }
  // Called after every advance (timers hook in here).
  std::function<void()> OnAdvance;

  // The peers that keep their time by this clock.
  void Attach(IVirtualPeer* peer);
  void Detach(IVirtualPeer* peer);
  bool HasPeers() const;
  // Lets every peer do what is due now; the milliseconds until the first of
  // them has more to do (UINT32_MAX: none).
  std::uint32_t Settle();

 private:
  void Step(std::uint32_t ms);

  std::atomic<std::uint32_t> tick_;
  System::TDateTime now_;
  mutable std::mutex peersMutex_;
  std::vector<IVirtualPeer*> peers_;
};

// Installs a clock for the lifetime of the guard; the clock before it comes
// back after it.
class RTL_API ClockGuard {
 public:
  explicit ClockGuard(IClock& c) : before_(&Clock()) { SetClock(&c); }
  ~ClockGuard() { SetClock(before_); }
  ClockGuard(const ClockGuard&) = delete;
  ClockGuard& operator=(const ClockGuard&) = delete;

 private:
  IClock* before_;
};

}  // namespace Platform
