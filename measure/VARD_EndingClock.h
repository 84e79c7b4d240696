// The clock of an ending: once the user's stop or cancel, the host's cancel
// or a fault asks for an ending, the socket is switched off within kBoundMs
// of that moment whatever the tester's replies, plus the device's power-down
// time where that countdown runs (the clock stands still while it runs).
// Every wait and every exchange of the ending takes what is left of it; once
// what is left comes down to what a switch-off needs, the switch-off goes
// next.
#pragma once
#include <cstdint>

namespace VARD {

class CEndingClock {
 public:
  static constexpr std::uint32_t kBoundMs = 6000;
  // What the switch-off itself needs: it goes out at the latest this long
  // before the bound.
  static constexpr std::uint32_t kSwitchOffMs = 1000;

  bool Running() const { return running_; }
  // Begins at the moment given; a running clock keeps the earlier moment.
  void Begin(std::uint32_t at) {
    if (running_ && static_cast<std::int32_t>(at - start_) >= 0) return;
    if (!running_) {
      extraMs_ = 0;
      standing_ = false;
    }
    start_ = at;
    running_ = true;
  }
  // The device's power-down countdown runs within the ending: the clock
  // stands still while one of these lives, and the time it stood is added
  // to the bound when it goes, however the countdown ended.
  class CStanding {
   public:
    using Now = std::uint32_t (*)();
    CStanding(CEndingClock& clock, Now now) : clock_(clock), now_(now) { clock_.Stand(now_()); }
    ~CStanding() { clock_.Go(now_()); }
    CStanding(const CStanding&) = delete;
    CStanding& operator=(const CStanding&) = delete;

   private:
    CEndingClock& clock_;
    Now now_;
  };
  bool Standing() const { return running_ && standing_; }
  void End() { running_ = false; }
  // What is left of it at `now` (0 once it has run out; meaningless while
  // it does not run).
  std::uint32_t Left(std::uint32_t now) const {
    const std::uint32_t spent = (standing_ ? stoodAt_ : now) - start_;
    const std::uint32_t bound = kBoundMs + extraMs_;
    return spent >= bound ? 0 : bound - spent;
  }
  // A switch-off went out at `at` (the clock running or not).
  void SwitchOffSent(std::uint32_t at) {
    offSent_ = true;
    offAt_ = at;
  }
  // The last switch-off went out since the clock began.
  bool OffSent() const { return running_ && offSent_ && static_cast<std::int32_t>(offAt_ - start_) >= 0; }

 private:
  // From `at` until Go, which adds the time it stood (CStanding).
  void Stand(std::uint32_t at) {
    if (!running_ || standing_) return;
    standing_ = true;
    stoodAt_ = at;
  }
  void Go(std::uint32_t at) {
    if (!standing_) return;
    standing_ = false;
    if (running_) extraMs_ += at - stoodAt_;
  }

  bool running_ = false;
  bool standing_ = false;
  bool offSent_ = false;
  std::uint32_t offAt_ = 0;
  std::uint32_t start_ = 0;
  std::uint32_t stoodAt_ = 0;
  std::uint32_t extraMs_ = 0;
};

}  // namespace VARD
