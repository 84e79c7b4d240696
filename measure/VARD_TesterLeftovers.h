// What may be live on the tester: the record (CTesterLeftovers) holds what
// the add-in may have left switched on, running or made on the tester: the
// power socket once an activation went out (until the tester reads it off),
// every measuring instance it created (several for the short-circuit test,
// or when a destroy was refused), each with whether a start went out that no
// confirmed stop has answered, the instances that creates without a readable
// reply may have made, and for each stop, switch-off and destroy whether it
// went out without a readable answer. Every readable answer of the tester
// about the socket is noted in it in one place. The ending (VARD_Ending.h)
// keeps it.
#pragma once
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UString.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_MeasureDriverPort.h"
#include "VARD_Remote.h"
#include "VARD_Types.h"

namespace VARD {

class CTesterLeftovers {
 public:
  using EReply = CRemote::EReply;
  struct SInstance {
    E_Measure kind = emNone;
    AnsiString id;
    bool startSent = false;
    // A stop, or a destroy, went out that no readable reply answered (Read:
    // none did, or one did): how the first such went.
    EReply stopUnknown = EReply::Read;
    EReply destroyUnknown = EReply::Read;
    // The tester refused its destroy in so many words: it keeps it.
    bool destroyRefused = false;
  };

  // --- the socket ---------------------------------------------------------
  // An activation went out: the socket may be live from now on, and until
  // the tester reads it live a reading "off" does not settle it (the
  // activation may still take effect).
  void ActivationSent() {
    socketMayBeLive_ = true;
    offUnknown_ = EReply::Read;
    activationPending_ = true;
  }
  // A switch-off went out: what an activation did is the switch-off's now.
  void SwitchOffSent() { activationPending_ = false; }
  // The tester's readable word about the socket, the one place where it
  // settles the record: read off (with no activation pending) it is off;
  // read live, an activation has taken effect and a switch-off has its
  // answer (the socket is live, whoever switched it on).
  void SocketRead(ESocket state) {
    if (state == ESocket::Off && !activationPending_) SocketSwitchedOff();
    if (state != ESocket::On) return;
    activationPending_ = false;
    socketMayBeLive_ = true;
    offUnknown_ = EReply::Read;
  }
  // The tester took a switch-off: it is answered (the socket's state says
  // whether it is off yet).
  void SwitchOffAccepted() {
    activationPending_ = false;
    offUnknown_ = EReply::Read;
  }
  // Switched off (the tester said so), or every activation refused in so
  // many words where nothing was live before.
  void SocketSwitchedOff() {
    socketMayBeLive_ = false;
    leftOn_ = false;
    activationPending_ = false;
    offUnknown_ = EReply::Read;
    ++offAnswers_;
  }
  // How often the tester said the socket is off (or never took the switch-on)
  // since the record began.
  int OffAnswers() const { return offAnswers_; }
  // A switch-off went out whose outcome no readable reply told.
  void SwitchOffUnknown(EReply how) {
    if (offUnknown_ == EReply::Read) offUnknown_ = how;
  }
  bool IsSwitchOffUnknown() const { return offUnknown_ != EReply::Read; }
  EReply SwitchOffReply() const { return offUnknown_; }
  // A step that ended well leaves the socket live for the next step of its
  // test; a new test takes it for the last test's.
  void LeaveOnForNextStep() { leftOn_ = socketMayBeLive_; }
  bool SocketLeftOn() const { return leftOn_ && socketMayBeLive_; }

  // --- instances ----------------------------------------------------------
  void InstanceCreated(E_Measure kind, const AnsiString& id) {
    Destroyed(kind, id);
    instances_.push_back({kind, id});
  }
  void StartSent(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) i->startSent = true;
  }
  void Stopped(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) {
      i->startSent = false;
      i->stopUnknown = EReply::Read;
    }
    confirmedStops_.push_back({kind, id});
  }
  // The tester holds no such measurement: nothing of it runs, though no stop
  // was taken (its destroy still tells that it is gone).
  void NotRunning(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) {
      i->startSent = false;
      i->stopUnknown = EReply::Read;
    }
  }
  // The tester took a stop of it (in this test), whether or not it is held
  // still.
  bool StopConfirmed(E_Measure kind, const AnsiString& id) const {
    return std::any_of(confirmedStops_.begin(), confirmedStops_.end(),
                       [&](const SInstance& i) { return Same(i, kind, id); });
  }
  void StopUnknown(E_Measure kind, const AnsiString& id, EReply how) {
    if (SInstance* i = Find(kind, id); i && i->stopUnknown == EReply::Read) i->stopUnknown = how;
  }
  void DestroyUnknown(E_Measure kind, const AnsiString& id, EReply how) {
    if (SInstance* i = Find(kind, id); i && i->destroyUnknown == EReply::Read) i->destroyUnknown = how;
  }
  // How the first stop (destroy) that no readable reply answered went; Read
  // when there is none.
  EReply StopReply(E_Measure kind, const AnsiString& id) const {
    const SInstance* i = Find(kind, id);
    return i ? i->stopUnknown : EReply::Read;
  }
  EReply DestroyReply(E_Measure kind, const AnsiString& id) const {
    const SInstance* i = Find(kind, id);
    return i ? i->destroyUnknown : EReply::Read;
  }
  // The tester refused its destroy in so many words: it keeps it, and the
  // destroy is answered.
  void DestroyRefused(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) {
      i->destroyRefused = true;
      i->destroyUnknown = EReply::Read;
    }
  }
  void Destroyed(E_Measure kind, const AnsiString& id) {
    std::erase_if(instances_, [&](const SInstance& i) { return Same(i, kind, id); });
  }
  // The tester said it no longer holds it: destroyed on its word.
  void SaidGone(E_Measure kind, const AnsiString& id) {
    Destroyed(kind, id);
    saidGone_.push_back({kind, id});
  }
  bool WasSaidGone(E_Measure kind, const AnsiString& id) const {
    return std::any_of(saidGone_.begin(), saidGone_.end(), [&](const SInstance& i) { return Same(i, kind, id); });
  }
  // An instance whose destroy the tester refused in so many words: it keeps
  // it.
  bool Keeps() const {
    return std::any_of(instances_.begin(), instances_.end(), [](const SInstance& i) { return i.destroyRefused; });
  }
  // Held, and its destroy went out without the tester's readable answer
  // since.
  bool DestroyUnanswered(E_Measure kind, const AnsiString& id) const { return DestroyReply(kind, id) != EReply::Read; }
  // A create the tester answered: the instance it named. Its number is one
  // the tester has given on this line.
  void Named(E_Measure kind, const AnsiString& id) {
    InstanceCreated(kind, id);
    NumberHeld(id);
  }
  // The tester took the destroy of an instance of this number (it held it).
  void NumberHeld(const AnsiString& id) {
    if (int number = 0; ParseNumber(id, number)) highest_ = std::max(highest_, number);
  }
  // A new line: the numbers the tester gave on the last one are its own.
  void NewLine() { highest_ = 0; }
  // A create whose reply could not be read, or did not come: the tester may
  // hold an instance of the kind.
  void MayHaveCreated(E_Measure kind) { unnamed_.push_back(kind); }
  bool HasUnnamed() const { return !unnamed_.empty(); }
  // The tester numbers its instances as it creates them, one number after
  // the other: the instances that creates without a readable reply may have
  // made can only have the numbers that follow the highest one it has given
  // on this line. Each becomes an instance of that number (a number it does
  // not hold, it answers as no such measurement), unless no number has been
  // given yet: then they cannot be named, and nothing is created beside
  // them (no create could tell which number they have without making one
  // more). Whether they are named now.
  bool NameUnnamed() {
    if (unnamed_.empty() || highest_ == 0) return unnamed_.empty();
    int number = highest_;
    for (E_Measure kind : unnamed_) {
      const AnsiString id(std::to_string(++number));
      if (!Has(kind, id)) InstanceCreated(kind, id);
    }
    unnamed_.clear();
    return true;
  }

  // --- the borders of steps and tests ---------------------------------------
  // An ending ran: what it left is the leftovers of an ending.
  void Ended() { fromBefore_ = !Empty(); }
  // A test ends, or the next one opens: whatever is still held is the last
  // test's.
  void NewTest() {
    leftOn_ = false;
    confirmedStops_.clear();
    fromBefore_ = !Empty();
  }
  // The next test opens: what the last one heard gone is its own.
  void ForgetTest() { saidGone_.clear(); }
  // The leftovers of an ending (or of the last test) are settled.
  void Settled() { fromBefore_ = false; }
  bool FromBefore() const { return fromBefore_; }

  // The line is gone: nothing of it can be undone from here.
  void Forget() { *this = CTesterLeftovers(); }

  bool SocketMayBeLive() const { return socketMayBeLive_; }
  bool HasInstance() const { return !instances_.empty(); }
  bool Has(E_Measure kind, const AnsiString& id) const { return Find(kind, id) != nullptr; }
  // A start went out for it that no accepted stop has answered.
  bool IsStarted(E_Measure kind, const AnsiString& id) const {
    const SInstance* i = Find(kind, id);
    return i && i->startSent;
  }
  bool MayBeMeasuring() const {
    return std::any_of(instances_.begin(), instances_.end(), [](const SInstance& i) { return i.startSent; });
  }
  // Mains may be on the socket or a measurement may run.
  bool Live() const { return socketMayBeLive_ || MayBeMeasuring(); }
  // Something whose last command no readable reply answered: the socket's
  // switch-off, a stop, a destroy, or a create whose instance can still be
  // named.
  // The add-in does not know what is still live or on the tester.
  bool Unanswered() const {
    return (socketMayBeLive_ && IsSwitchOffUnknown()) || (HasUnnamed() && highest_ != 0) ||
           std::any_of(instances_.begin(), instances_.end(), [](const SInstance& i) {
             return (i.startSent && i.stopUnknown != EReply::Read) || i.destroyUnknown != EReply::Read;
           });
  }
  // What keeps anything new from starting after an ending: something that
  // may be live (the socket a step left on for the next one aside), a command
  // no readable reply answered, or instances that creates without a readable
  // reply may have made.
  bool Blocks() const {
    return (socketMayBeLive_ && !leftOn_) || MayBeMeasuring() || IsSwitchOffUnknown() ||
           std::any_of(instances_.begin(), instances_.end(),
                       [](const SInstance& i) { return i.destroyUnknown != EReply::Read; }) ||
           HasUnnamed();
  }
  bool Empty() const { return !socketMayBeLive_ && instances_.empty() && unnamed_.empty(); }
  // Oldest first.
  const std::vector<SInstance>& Instances() const { return instances_; }

 private:
  // An instance identifier that is a decimal number above 0.
  static bool ParseNumber(const AnsiString& id, int& number) {
    const std::string_view text = id.view();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number > 0;
  }
  // Checks and functions number their instances apart.
  static bool Same(const SInstance& i, E_Measure kind, const AnsiString& id) {
    return i.id == id && GetMeasuringType(i.kind) == GetMeasuringType(kind);
  }
  // An instance is held once: a new one of its type and identifier replaces it.
  const SInstance* Find(E_Measure kind, const AnsiString& id) const {
    for (const SInstance& i : instances_)
      if (Same(i, kind, id)) return &i;
    return nullptr;
  }
  SInstance* Find(E_Measure kind, const AnsiString& id) {
    return const_cast<SInstance*>(std::as_const(*this).Find(kind, id));
  }

  bool socketMayBeLive_ = false;
  bool leftOn_ = false;
  bool activationPending_ = false;
  EReply offUnknown_ = EReply::Read;
  std::vector<SInstance> instances_;
  std::vector<SInstance> confirmedStops_;
  std::vector<SInstance> saidGone_;
  std::vector<E_Measure> unnamed_;
  // The highest instance number the tester has given on this line (0: none).
  int highest_ = 0;
  bool fromBefore_ = false;
  int offAnswers_ = 0;
};

}  // namespace VARD
