// What may be live on the tester, and the one way out of a step, a test and
// remote mode, which is also the one way into the next step.
//
// The record (CTesterLeftovers) holds what the add-in may have left switched
// on, running or made on the tester: the power socket once an activation went
// out (until a switch-off is confirmed), every measuring instance it created
// (several for the short-circuit test, or when a destroy was refused), each
// with whether a start went out that no confirmed stop has answered, the
// instances that creates without a readable reply may have made, and for
// each stop, switch-off and destroy whether it went out without a readable
// answer. The ending (CEnding) undoes what the record holds; every exit of a
// step or test, remote mode's leave and the driver's end go through it, and
// nothing new is created, switched on or started while what an earlier
// ending left stays live or unanswered.
#pragma once
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "UString.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_MeasureWarnings.h"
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
  };

  // --- the socket ---------------------------------------------------------
  void ActivationSent() {
    socketMayBeLive_ = true;
    offUnknown_ = EReply::Read;
  }
  // Switched off (the tester said so), or every activation refused in so
  // many words where nothing was live before.
  void SocketSwitchedOff() {
    socketMayBeLive_ = false;
    leftOn_ = false;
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
  // The tester told the socket's state after the switch-off (still live).
  void SwitchOffAnswered() { offUnknown_ = EReply::Read; }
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
  // The unnamed instances cannot be named (a create to name them went
  // unanswered or was refused): they are told and no further create goes out
  // for them.
  void GiveUpNaming() { namingGivenUp_ = true; }
  bool NamingGivenUp() const { return namingGivenUp_; }

  // --- the borders of steps and tests ---------------------------------------
  // An ending ran: what it left is the leftovers of an ending.
  void Ended() { fromBefore_ = !Empty(); }
  // A test opens: whatever is still held is the last test's.
  void NewTest() {
    leftOn_ = false;
    fromBefore_ = !Empty();
  }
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
  // switch-off, a stop, a destroy, or the creates no create has named yet.
  // The add-in does not know what is still live or on the tester.
  bool Unanswered() const {
    return (socketMayBeLive_ && IsSwitchOffUnknown()) || (HasUnnamed() && !namingGivenUp_) ||
           std::any_of(instances_.begin(), instances_.end(), [](const SInstance& i) {
             return (i.startSent && i.stopUnknown != EReply::Read) || i.destroyUnknown != EReply::Read;
           });
  }
  // What keeps anything new from starting after an ending: something that
  // may be live (the socket a step left on for the next one aside), a command
  // no readable reply answered, or instances no create has named yet.
  bool Blocks() const {
    return (socketMayBeLive_ && !leftOn_) || MayBeMeasuring() || IsSwitchOffUnknown() ||
           std::any_of(instances_.begin(), instances_.end(),
                       [](const SInstance& i) { return i.destroyUnknown != EReply::Read; }) ||
           (HasUnnamed() && !namingGivenUp_);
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

  bool socketMayBeLive_ = false;
  bool leftOn_ = false;
  EReply offUnknown_ = EReply::Read;
  std::vector<SInstance> instances_;
  std::vector<E_Measure> unnamed_;
  bool namingGivenUp_ = false;
  bool fromBefore_ = false;
  int offAnswers_ = 0;
};

class CDriver;

// The one way out of a step, a test and remote mode, and the one way into
// the next step. It holds the record of what may be live and the warnings
// that wait until the tester is left safe.
class CEnding {
 public:
  explicit CEnding(CDriver& driver) : d_(driver) {}
  CEnding(const CEnding&) = delete;
  CEnding& operator=(const CEnding&) = delete;

  CTesterLeftovers& Record() { return record_; }
  const CTesterLeftovers& Record() const { return record_; }

  // --- the line -------------------------------------------------------------
  // The last command's reply was not read (it could not be, or none came).
  bool LineBad() const;
  // And mains may be on the socket or a measurement may run: the step ends
  // now rather than go on asking.
  bool MustEndNow() const { return LineBad() && record_.Live(); }
  // The longest one reply may take while something may be live: a tester
  // answers at once, and a line that cannot answer within it is a bad one.
  static constexpr std::uint32_t kLiveReplyCapMs = 2500;
  std::uint32_t ReplyCap() const { return record_.Live() ? kLiveReplyCapMs : 0; }

  // --- the ways out ------------------------------------------------------------
  // Ends whatever the record holds: on a bad line the switch-off first, else
  // every measurement that may run is stopped, then the socket switched off;
  // then unnamed instances are named, and every instance is destroyed. What
  // no readable reply answered is sent again only once a reply reads again:
  // when something stays so, the tester is asked once more (the line may be
  // back) and, when its reply reads, it goes again. With the line gone
  // nothing is sent. The user learns what may be left live, after the
  // commands. True when nothing is left live or unanswered. Never raises.
  bool EndStep();
  // The host's end of a test: EndStep, and what is left is the last test's.
  void EndTest();
  // Before remote mode is left: EndStep. False when something may still be
  // live (the socket, a measurement) or stays unanswered: the leave does not
  // go out, so that the tester still takes the switch-off, and the user is
  // told why.
  bool BeforeLeave();
  // Whether a step may create, switch on or start anything: what an ending
  // (or the last test) left live or unanswered is ended first; while it
  // stays so, nothing new starts and the user reads why.
  bool ClearForNew();
  // Whether the ending is running (its waits do not end on the user's cancel,
  // which asked for it).
  bool Running() const { return running_ > 0; }

  // --- what the user is told -----------------------------------------------------
  // Boxes wait while mains may be on the socket or a measurement may run, so
  // that no box holds the tester live; they are shown once the ending has
  // done its commands, and at the end of each step.
  bool Holds(EWarning kind) const;
  // Whether what a held box says still holds when it is to be shown (a
  // switch-off or a destroy without a readable answer that a later readable
  // answer confirmed is no news to the user); none: always.
  using StillTrue = std::function<bool(const CTesterLeftovers&)>;
  void Hold(EWarning kind, const UnicodeString& detail, StillTrue stillTrue = nullptr) {
    held_.push_back({kind, detail, std::move(stillTrue)});
  }
  void ShowHeld();

 private:
  // One more question to the tester when the line was bad: true when its
  // reply read (the line is back).
  bool AskOnceMore();
  // The commands of the ending, once; whether a stop went without the
  // tester's readable answer.
  bool SendEnding();
  void TellWhatIsLeft(bool stopUnknown);

  CDriver& d_;
  CTesterLeftovers record_;
  struct SHeld {
    EWarning kind;
    UnicodeString detail;
    StillTrue stillTrue;
  };
  std::vector<SHeld> held_;
  int running_ = 0;
};

}  // namespace VARD
