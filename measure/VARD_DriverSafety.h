// What the driver has left switched on or running on the tester: the power
// socket once an activation went out (until a switch-off was accepted), and
// every measuring instance it created (several for the short-circuit test, or
// when a destroy was refused), each with whether a start went out for it that
// no accepted stop has answered yet; and the instances that creates without a
// readable reply may have made, which the driver cannot name yet. The
// driver's safe ending (CDriver::EndSafely) undoes whatever this record still
// holds.
#pragma once
#include <algorithm>
#include <utility>
#include <vector>

#include "UString.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Types.h"

namespace VARD {

class CTesterLeftovers {
 public:
  struct SInstance {
    E_Measure kind = emNone;
    AnsiString id;
    bool startSent = false;
    // A stop, or a destroy, went out that no readable reply confirmed.
    bool stopUnconfirmed = false;
    bool destroyUnconfirmed = false;
  };

  void ActivationSent() {
    socketMayBeLive_ = true;
    offUnconfirmed_ = false;
  }
  // Switched off, or every activation refused in so many words where nothing
  // was live before.
  void SocketSwitchedOff() {
    socketMayBeLive_ = false;
    offUnconfirmed_ = false;
  }
  // A switch-off went out that no readable reply confirmed.
  void SwitchOffUnconfirmed() { offUnconfirmed_ = true; }
  bool IsSwitchOffUnconfirmed() const { return offUnconfirmed_; }
  void StopUnconfirmed(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) i->stopUnconfirmed = true;
  }
  bool IsStopUnconfirmed(E_Measure kind, const AnsiString& id) const {
    return Flag(kind, id, &SInstance::stopUnconfirmed);
  }
  void DestroyUnconfirmed(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) i->destroyUnconfirmed = true;
  }
  bool IsDestroyUnconfirmed(E_Measure kind, const AnsiString& id) const {
    return Flag(kind, id, &SInstance::destroyUnconfirmed);
  }
  void InstanceCreated(E_Measure kind, const AnsiString& id) {
    Destroyed(kind, id);
    instances_.push_back({kind, id, false, false, false});
  }
  void StartSent(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) i->startSent = true;
  }
  void Stopped(E_Measure kind, const AnsiString& id) {
    if (SInstance* i = Find(kind, id)) i->startSent = i->stopUnconfirmed = false;
  }
  void Destroyed(E_Measure kind, const AnsiString& id) {
    std::erase_if(instances_, [&](const SInstance& i) { return Same(i, kind, id); });
  }
  // A create whose reply could not be read, or did not come: the tester may
  // hold an instance of the kind.
  void MayHaveCreated(E_Measure kind) { unnamed_.push_back(kind); }
  bool HasUnnamed() const { return !unnamed_.empty(); }
  E_Measure FirstUnnamed() const { return unnamed_.front(); }
  // Drops the unnamed instances of the kind's measuring type; how many.
  int TakeUnnamed(E_Measure kind) {
    const int type = GetMeasuringType(kind);
    return static_cast<int>(std::erase_if(unnamed_, [type](E_Measure k) { return GetMeasuringType(k) == type; }));
  }
  // The line is gone: nothing of it can be undone from here.
  void Forget() { *this = CTesterLeftovers(); }

  bool SocketMayBeLive() const { return socketMayBeLive_; }
  bool HasInstance() const { return !instances_.empty(); }
  bool Has(E_Measure kind, const AnsiString& id) const { return Find(kind, id) != nullptr; }
  // A start went out for it that no accepted stop has answered.
  bool IsStarted(E_Measure kind, const AnsiString& id) const { return Flag(kind, id, &SInstance::startSent); }
  bool MayBeMeasuring() const {
    return std::any_of(instances_.begin(), instances_.end(), [](const SInstance& i) { return i.startSent; });
  }
  bool Empty() const { return !socketMayBeLive_ && instances_.empty() && unnamed_.empty(); }
  // Oldest first.
  const std::vector<SInstance>& Instances() const { return instances_; }

 private:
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
  bool Flag(E_Measure kind, const AnsiString& id, bool SInstance::*flag) const {
    const SInstance* i = Find(kind, id);
    return i && i->*flag;
  }

  bool socketMayBeLive_ = false;
  bool offUnconfirmed_ = false;
  std::vector<SInstance> instances_;
  std::vector<E_Measure> unnamed_;
};

}  // namespace VARD
