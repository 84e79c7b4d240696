// What the driver has left switched on or running on the tester: the power
// socket once an activation went out (until a switch-off was accepted), and
// the last measuring instance it created, with whether a start went out for
// it that no accepted stop has answered yet. The driver's safe ending
// (CDriver::EndSafely) undoes whatever this record still holds.
#pragma once
#include "UString.h"
#include "VARD_Types.h"

namespace VARD {

class CTesterLeftovers {
 public:
  void ActivationSent() { socketMayBeLive_ = true; }
  void SocketSwitchedOff() { socketMayBeLive_ = false; }
  void InstanceCreated(E_Measure kind, const AnsiString& id) {
    kind_ = kind;
    id_ = id;
    created_ = true;
    startSent_ = false;
  }
  void StartSent() { startSent_ = created_; }
  void Stopped(const AnsiString& id) {
    if (id == id_) startSent_ = false;
  }
  void Destroyed(const AnsiString& id) {
    if (id != id_) return;
    created_ = false;
    startSent_ = false;
  }
  // The line is gone: nothing of it can be undone from here.
  void Forget() { *this = CTesterLeftovers(); }

  bool SocketMayBeLive() const { return socketMayBeLive_; }
  bool HasInstance() const { return created_; }
  bool MayBeMeasuring() const { return created_ && startSent_; }
  bool Empty() const { return !socketMayBeLive_ && !created_; }
  E_Measure Kind() const { return kind_; }
  const AnsiString& InstanceId() const { return id_; }

 private:
  bool socketMayBeLive_ = false;
  bool created_ = false;
  bool startSent_ = false;
  E_Measure kind_ = emNone;
  AnsiString id_;
};

}  // namespace VARD
