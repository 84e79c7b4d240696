/*
 * Supplies the time through one replaceable clock, real or virtual. With peers attached, the
 * virtual clock lets them all settle before it advances and learns how soon the next one has work,
 * so a long wait splits into steps that end at those moments. The peer list is guarded by a mutex,
 * but peers are called only after it is released.
 */
#include "Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "SysUtils.h"

namespace Platform {

IClock::~IClock() = default;

namespace {

// The system clock's time, asked with the call of 64-bit time that every
// part is built with (the C++ library's clocks ask the 32-bit one on a
// 32-bit system, which ends in January 2038).
std::chrono::nanoseconds ClockTime(clockid_t clock) {
  struct timespec ts {};
  if (::clock_gettime(clock, &ts) != 0)
    throw System::Exception(u"The system clock cannot be read: " + UnicodeString::FromUtf8(std::strerror(errno)));
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

class RealClock : public IClock {
 public:
  std::uint32_t TickCount() override {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count restarts at 0 after 4294967295, about 49.7
    // days. Setting the system's date does not disturb the monotonic clock.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(ClockTime(CLOCK_MONOTONIC)).count());
  }
  void Sleep(std::uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  System::TDateTime Now() override {
    using namespace std::chrono;
    return LocalDateTime(system_clock::time_point(duration_cast<system_clock::duration>(ClockTime(CLOCK_REALTIME))));
  }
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
  // The day is the whole part and the time of day the fraction: 06:00 adds 21600000 / 86400000 =
  // 0.25.
  return System::Sysutils::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         (tm.tm_hour * 3600000.0 + tm.tm_min * 60000.0 + tm.tm_sec * 1000.0 +
          static_cast<double>(ms)) / 86400000.0;
}

IVirtualPeer::~IVirtualPeer() = default;

VirtualClock::~VirtualClock() {
  std::vector<IVirtualPeer*> peers;
  {
    // The list is emptied under the lock but the peers are called outside it: a ClockGone that
    // calls Detach would otherwise wait for the mutex this thread holds.
    std::lock_guard<std::mutex> lock(peersMutex_);
    peers.swap(peers_);
  }
  for (IVirtualPeer* p : peers) p->ClockGone();
}

void VirtualClock::Attach(IVirtualPeer* peer) {
  std::lock_guard<std::mutex> lock(peersMutex_);
  if (std::find(peers_.begin(), peers_.end(), peer) == peers_.end()) peers_.push_back(peer);
}

void VirtualClock::Detach(IVirtualPeer* peer) {
  std::lock_guard<std::mutex> lock(peersMutex_);
  std::erase(peers_, peer);
}

bool VirtualClock::HasPeers() const {
  std::lock_guard<std::mutex> lock(peersMutex_);
  return !peers_.empty();
}

std::uint32_t VirtualClock::Settle() {
  std::vector<IVirtualPeer*> peers;
  {
    std::lock_guard<std::mutex> lock(peersMutex_);
    peers = peers_;
  }
  std::uint32_t next = UINT32_MAX;
  for (IVirtualPeer* p : peers) next = std::min(next, p->Settle());
  return next;
}

void VirtualClock::Step(std::uint32_t ms) {
  tick_ += ms;
  now_ += ms / 86400000.0;
  // Runs after both values have moved, so timers see the new time.
  if (OnAdvance) OnAdvance();
}

std::uint32_t VirtualClock::AdvanceTowards(std::uint32_t ms) {
  // (A peer that has something due at once after settling has it at the
  // next tick.)
  const std::uint32_t step = std::min(ms, std::max<std::uint32_t>(1, Settle()));
  if (step) Step(step);
  return step;
}

void VirtualClock::Advance(std::uint32_t ms) {
  if (!HasPeers()) {
    Step(ms);
    return;
  }
  while (ms > 0) ms -= AdvanceTowards(ms);
}

}  // namespace Platform
