// The ending: the one way out of a step, a test and remote mode, the one way
// into the next step, and the one sender of every stop, switch-off and
// destroy. Its rule:
//
// - What may be live on the tester is kept in one record (CTesterLeftovers):
//   the socket once an activation went out, the measurements started, the
//   instances made, and each end command no readable reply answered. Only
//   the tester's own readable answer settles it.
// - Every way out of a step or test (taken, refused, cancelled, a fault, the
//   host's end of a test, remote mode's leave, the driver's end, the
//   measuring dialog's stop) comes here; nothing new is created, switched on
//   or started while what an earlier ending left stays live or unanswered.
// - While something may be live, every reply must begin within a reply's
//   time (kLiveReplyCapMs), its write included; a confirmed command (the
//   question that confirms its reply) has that time for each reply. Every
//   answer of an exchange (its command's, the question's that confirms it,
//   the question's that brings the line back in step) that has begun is
//   read on while its bytes keep coming, up to what the clock would leave
//   before the switch-off had it begun at its exchange (RunOn); a press or
//   a running clock cut it sooner. The
//   question that brings a line in doubt back in step gets no time of its
//   own until the switch-off has gone out (then the line is read at its own
//   pace, below): on a line whose replies cannot be read it would spend the
//   clock before the switch-off goes. One that comes whole within it is read,
//   however slowly the tester answers, and only one that does not (none
//   came, or none that can be read) is a reply not read.
// - An ending runs on one clock (CEndingClock): it begins at the user's press
//   (stop, close, cancel; also while an exchange reads, which then gets only
//   what the clock leaves), the host's cancel, a step that failed, the
//   host's end of a test, or the first reply not read while something may be
//   live. A step's own stop that leaves the socket on for the next step
//   hands its clock on to what leads to the switch-off (the step's end, the
//   switch-off between steps, the test's end) until something new starts,
//   the next step or test begins, or the switch-off has gone out. Every
//   exchange is planned here (Plan): it takes what is left of the clock,
//   less what the switch-off needs while that has not gone out;
//   within an ending, one whose replies may take longer than is left before
//   the switch-off must go (a reply's time for the first, the line's pace
//   for each further one) waits until it has gone; once the line is in
//   doubt or the time comes down to the switch-off's, the switch-off goes
//   next (at once and unread on a line in doubt), its write within the
//   clock. Once it and the stop of every measurement that may run have gone
//   out, a line that answers, or one known to deliver whole answers late, is
//   read at its own pace (ReplyCap), a switch-off sent again included, as
//   is a line in doubt while the clock leaves it a reply's time (the answers
//   that came late within the bound bring it back in step), and for no less
//   than the clock leaves: a reply that comes within the bound is read, and
//   nothing is told of the tester that it would take back;
//   otherwise, once the clock has run out, an end command goes out unread
//   (but the last one the bound is for, on a line in step, whose reply is
//   read within a reply's time) and no question goes: one left out so is no
//   reply not read, and the line stays as it was.
// - The order where the line answers: every measurement that may run is
//   stopped, the socket switched off (after the device's power-down
//   countdown, while which the clock stands still), the instances destroyed.
//   What no readable reply answered goes again only once a reply reads.
// - What the user is told of the tester comes once the ending has done its
//   commands; a box that a later readable answer disproves is not shown, and
//   one already shown is followed by the box that says what holds.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "UString.h"
#include "VARD_EndingClock.h"
#include "VARD_EndingPort.h"
#include "VARD_MeasureDriverPort.h"
#include "VARD_MeasureWarnings.h"
#include "VARD_Remote.h"
#include "VARD_TesterLeftovers.h"
#include "VARD_Types.h"

namespace VARD {

// It asks the driver only through its port (IEndingPort): the line's facts,
// the end commands that send and note, the waits and the boxes.
class CEnding {
 public:
  explicit CEnding(IEndingPort& driver) : d_(driver) {}
  CEnding(const CEnding&) = delete;
  CEnding& operator=(const CEnding&) = delete;

  CTesterLeftovers& Record() { return record_; }
  const CTesterLeftovers& Record() const { return record_; }

  // --- what the line's state asks for ----------------------------------------
  // The step ends now rather than go on asking: mains may be on the socket
  // or a measurement may run, and the line is bad, the switch-off is due, or
  // the ending's time is up.
  bool MustEndNow() const;
  // The ending's clock has run out (not while it stands).
  bool TimeUp() const;
  // The longest one reply may take while something may be live: a tester
  // answers at once, and a line that cannot answer within it is a bad one.
  // An exchange reads each of its replies within that time: its own, and the
  // question's that confirms it.
  static constexpr std::uint32_t kLiveReplyCapMs = 2500;
  // Once what the clock bounds is done (BoundKept), a line in step, or one
  // that delivers its answers whole but late, is read at its own pace
  // (Pace): twice its pace for each reply, no less than a reply's time and
  // no more than this; the question's that brings a line in doubt back in
  // step gets this for each reply.
  static constexpr std::uint32_t kOwnPaceReplyMs = 2 * kLiveReplyCapMs;
  // What an exchange of so many replies may take while something may be
  // live, as above (0: nothing may be, the bounds of its kind alone).
  std::uint32_t ReplyCap(int replies = 1) const;
  // The cap bounds an exchange's silence: its attempts' waits and the start
  // of its reply. A reply that began within it and whose bytes keep coming
  // is read on up to this long from the exchange's start: what the clock
  // would leave before the switch-off had it begun at this exchange, or
  // what the running clock leaves, whichever is less (never less than the
  // cap). The user's press cuts it as it cuts the cap.
  std::uint32_t RunOn(std::uint32_t cap) const;

  // --- the ending's clock (CEndingClock) ------------------------------------------
  // A reply not read while something may be live begins the clock at the
  // exchange that first went bad; with nothing left to end it stops.
  void Watch();
  // The user's press (stop, close, cancel, in either dialog; the host's
  // cancel): an ending is asked for now. It ends no exchange that reads: the
  // exchange in flight reads its reply within what the plan leaves it (the
  // clock begun by the press, where the tester holds anything), and only the
  // waits between exchanges end on it.
  void Pressed() {
    Begin();
    pressPending_ = clock_.Running();
  }
  // A press asked for an ending that has not run yet: the step asks the
  // tester nothing more of its own (the rest of a reading's check of the
  // socket); what follows is the ending's.
  bool PressPending() const { return pressPending_ && scopes_ == 0; }
  // How each exchange goes (CRemote's planner): while the clock runs, the
  // switch-off goes out first within an ending where it is due or where the
  // exchange's reply may take longer than is left before it must go; each
  // exchange takes what is left of the clock (less what the switch-off needs
  // while it has not gone out); the switch-off's own reply is read within a
  // reply's time on a line that answers, and not read on a line in doubt;
  // once every end command the clock bounds has gone out (BoundKept), a line
  // that answers, or one that delivers whole answers late, is read at its
  // own pace, and for no less than the clock leaves (a switch-off that goes
  // again then is an exchange as any other); otherwise, once the clock has
  // run out, an end command goes out unread (the last one the bound is for,
  // on a line in step, is read within a reply's time: LastBounded) and no
  // question goes at all.
  CRemote::SPlan Plan(const AnsiString& command, bool ends);
  // A new step or test: no ending runs, and a clock left from one that did
  // not follow stops.
  void EndClock();

  // --- the end commands --------------------------------------------------------
  // Each stop, switch-off and destroy goes out here; one that no readable
  // reply answered goes again only once a reply reads.
  // The stop of one measurement (once more after 500 ms when the tester does
  // not confirm it; nothing for one stopped already) and, for RPE, IPE and
  // the continuity test with the socket live, the tester's settling time
  // after it. True when it is stopped, now or before. A stop the tester
  // refuses is told (one that goes again only once a reply reads is told by
  // the ending once it is done); one the tester answers that it holds no
  // such measurement, or refuses once its destroy has gone out, is gone (see
  // EndAnswer). A cancel of the settling wait passes on.
  bool Stop(E_Measure kind, const AnsiString& id);
  // Destroys one instance; only in remote mode (or where it may be on). True
  // when the tester no longer holds it.
  bool Destroy(E_Measure kind, const AnsiString& id);
  // The end of one measurement as the measuring dialog and the function
  // tests ask for it: the stop, then, as `end` says, the destroy and the
  // socket off (after a pause when it reads live). When the
  // tester does not confirm the stop, when a reply is not read while the
  // socket may be live (the switch-off then goes next), or the socket does
  // not go off, the whole ending runs at once. What is left then is an
  // ending's: the next start ends it first. With the socket's switch-off the
  // end is the measurement's whole ending: the boxes held are shown after
  // it. True when the tester took a stop of it (maybe the ending's repeat):
  // a measurement it only destroyed, or no longer holds, was not stopped.
  bool EndMeasurement(E_Measure kind, const AnsiString& id, EMeasurementEnd end);
  // The socket off: one the tester reads off needs nothing; one read live,
  // or whose state it does not tell readably (it may be live), gets the
  // device's power-down countdown of the kind first (0: none) or, where the
  // switch-off must come first, the user reads that the countdown could not
  // run. Where the switch-off is due first (SwitchOffDue) the socket is not
  // asked. True when the tester reads it off. It runs on the clock as a way
  // to the switch-off, also between two steps (on the clock the step's stop
  // handed on): a question that does not fit before the switch-off comes
  // after it.
  bool SwitchOff(int countdownKind);
  bool SwitchOff(ESocket state, int countdownKind);
  // A reply was not read while the socket may be live, and no switch-off
  // went out since: the switch-off is the next command, before any stop,
  // destroy or question.
  bool SwitchOffDue() const;
  // Before a step creates anything: what an ending (or the last test) left
  // is ended, and the socket is found as FindSocket says (with `socketOff`,
  // a function without mains on the host's road that switches it off first,
  // a live one goes off in any case). False, with the reason told, when the
  // step must not go on.
  bool BeforeStep(bool socketOff);
  // The socket before a step creates or switches on anything: read; one
  // found live that no step of this test left on is switched off (after the
  // device's power-down countdown) and the user told; one whose state the
  // tester does not tell readably may be live: it is switched off too, and
  // the user reads why its state could not be read (one the add-in may have
  // switched on ends the step instead, with the reason: its ending switches
  // it off). `keepOurs`: a live socket the add-in may have switched on stays
  // on. The state the step goes on with; none when it must not go on.
  std::optional<ESocket> FindSocket(bool keepOurs);
  // The socket's state as the step found it, once, while no socket command
  // went out since.
  std::optional<ESocket> TakeStepSocket();

  // --- the ways out ------------------------------------------------------------
  // Ends whatever the record holds: on a bad line the switch-off first, else
  // every measurement that may run is stopped, then the socket switched off;
  // then unnamed instances are named, and every instance is destroyed. What
  // no readable reply answered is sent again only once a reply reads again:
  // when something stays so, it goes again once a later command's reply has
  // read, or the tester is asked once more (the line may be back) and its
  // reply reads. With the line gone nothing is sent. The user learns what
  // may be left live, after the commands. True when nothing is left live or
  // unanswered. Never raises.
  bool EndStep();
  // A step's safe end asked for now (it failed, or ends without its value):
  // EndStep on the clock, which begins now.
  bool EndNow();
  // The host's end of a test; with `endOfStep` (the host's option asks for
  // it) the socket off after the final power-down countdown and the step's
  // instance destroyed first. Then EndStep, and what is left is the last
  // test's. Never raises.
  void EndTest(bool endOfStep);
  // Before remote mode is left: EndStep. False when something may still be
  // live (the socket, a measurement) or stays unanswered: the leave does not
  // go out, so that the tester still takes the switch-off, and the user is
  // told why.
  bool BeforeLeave();
  // REMOTE:LEAVE, once BeforeLeave lets it go; one the tester did not take
  // goes once more at once: after its refusal, or, after a reply not read,
  // once a question's reply reads again. That the tester was not let out of
  // remote mode is told only after the last. True when it took one. No
  // cancel ends its waits.
  bool Leave();
  // Whether a step may create, switch on or start anything: what an ending
  // (or the last test) left live or unanswered is ended first; while it
  // stays so, nothing new starts and the user reads why.
  bool ClearForNew();
  // Whether the ending is running (its waits do not end on the user's cancel,
  // which asked for it).
  bool Running() const { return running_ > 0; }
  // Runs one part of the ending; an exception (a lost line, a cancel of a
  // wait) ends only that part.
  template <class F>
  static bool Part(F&& part) {
    try {
      return part();
    } catch (...) {
      return false;
    }
  }

  // --- what the user is told -----------------------------------------------------
  // Boxes wait while mains may be on the socket or a measurement may run, so
  // that no box holds the tester live; they are shown once the ending has
  // done its commands, and at the end of each step.
  bool Holds(EWarning kind) const;
  // What a held box says of the tester is checked against the record when it
  // is shown: one that a later readable answer disproves (the socket read
  // off, the measurement stopped, the instances destroyed) is not shown.
  // `about` names the claim (a box that the replies cannot be read, held for
  // a socket that may be live, is about the socket); `stillTrue`, when given,
  // is a claim of its own.
  using StillTrue = std::function<bool(const CTesterLeftovers&)>;
  void Hold(EWarning kind, const UnicodeString& detail, EWarning about, StillTrue stillTrue = nullptr);
  // Shows the boxes held, then what a later readable answer has since
  // disproved of a box shown in this test (the last word is what holds).
  void ShowHeld();
  // A box was shown: what it claims of the tester is kept for the test.
  void NoteShown(EWarning kind);
  // The tester took the leave: a box that said it may not have is taken
  // back.
  void NoteLeft();
  // A fact about the tester (IsFact) is told once a test, whatever its
  // detail, unless a correction has taken it back since (NoteShown records
  // it, TellCorrections takes it back, ForgetClaims begins a new test):
  // whether the box may be shown now.
  bool MayTell(EWarning kind) const { return !IsFact(kind) || !ToldThisTest(kind); }
  // A new test: the claims of the last one are its own.
  void ForgetClaims() {
    claims_.clear();
    told_.clear();
    leftRemote_ = false;
    record_.ForgetTest();
  }

 private:
  struct SHeld {
    EWarning kind;
    UnicodeString detail;
    EWarning about;
    int offAnswers;  // the record's count when it was held
    StillTrue stillTrue;
    // The measurements that may have run when it was held.
    std::vector<std::pair<E_Measure, AnsiString>> running;
  };
  // One more question to the tester when the line was bad: true when its
  // reply read (the line is back).
  bool AskOnceMore();
  // What the tester's answer to the stop or destroy of an instance just
  // sent says, the one reading of such answers: taken; gone (it holds no
  // such measurement, or it refuses a stop of an instance whose destroy has
  // gone out: a tester may answer one it no longer holds with another code);
  // refused in so many words (a destroy refused so keeps its instance,
  // whatever went before); a stop refused after one sent before that no
  // readable reply answered, which may have been done (unconfirmed); or no
  // readable reply.
  enum class EEndAnswer { Taken, Gone, Refused, Unconfirmed, Unread };
  enum class EEndCommand { Stop, Destroy };
  EEndAnswer EndAnswer(EEndCommand command, bool taken, CRemote::EReply before, E_Measure kind,
                       const AnsiString& id) const;
  // An end command that no readable reply answered (`before`) goes again
  // only once a reply reads.
  bool HeldBack(CRemote::EReply before) const;
  // The switch-off where it is due first (SwitchOffDue), after the word that
  // the device's power-down time is not waited for. True when it went.
  bool SwitchOffFirst();
  // The switch-off now, after the device's power-down countdown where the
  // line answers (else the word that it could not run).
  void SwitchOffNow();
  // The socket may be live and no switch-off has gone out since the clock
  // began (nor one whose outcome no reply told).
  bool SwitchOffPending() const;
  // The measurements that may run whose stop has not gone out.
  std::size_t StopsToGo() const;
  // What the clock's bound is for is done: every end command it bounds has
  // gone out (the socket is off or its switch-off has gone out, and every
  // measurement that may run is stopped or its stop has gone out).
  bool BoundKept() const;
  // While the bound is not kept: the end command planned now is the last one
  // it is for (no switch-off pending, at most one measurement whose stop has
  // not gone out).
  bool LastBounded() const;
  // How the line is read now. Clock: the clock bounds each exchange (what
  // it bounds is not done, or the line is in doubt and does not deliver
  // whole answers late). Once what the clock bounds is done (BoundKept) it
  // no longer bounds an exchange, whose replies are read within ReplyCap:
  // Own, the line's own pace, where something may be live and the line
  // delivers whole answers late (CWire::LateWhole, or a reply of the last
  // exchanges read whole after more than a reply's time) or is in doubt
  // after the switch-off with a reply's time or more left on the clock,
  // unless a reading at that pace read no reply (until one reads); else
  // Reply on a line in step: each reply twice the line's pace, within a
  // reply's time and kOwnPaceReplyMs, so a fast line keeps a reply's time
  // and one whose pace nears it is not cut. A silent, deaf, dripping or
  // garbled line keeps a reply's time once a reading at its pace read none.
  enum class EPace { Clock, Reply, Own };
  EPace Pace() const;
  // The replies of the command that its exchange waits for: its own and,
  // for a confirmed command, the confirmation.
  int Replies(const AnsiString& command) const;
  // An exchange of so many replies fits before the switch-off must go (or
  // none is pending): a reply's time for its first reply, and the line's
  // pace for each further one.
  bool FitsBeforeSwitchOff(int replies) const;
  // The time a reply of the line takes at its pace: twice its pace, at most
  // a reply's time.
  std::uint32_t PaceOfReply() const;
  // What an exchange of so many replies may take with `left` of the clock:
  // what is left, less the switch-off's time while one is pending, and at
  // most a reply's time for each reply while something may be live.
  std::uint32_t Cap(std::uint32_t left, int replies = 1) const;
  // Plan, less what Plan notes of the exchange (the switch-off sent, whether
  // it reads at the line's own pace); `bounded`: a switch-off the clock
  // bounds (see Plan); `replies`: the replies it has yet to read.
  CRemote::SPlan PlanExchange(const AnsiString& command, bool ends, bool bounded, int replies);
  // The commands of the ending, once; whether a stop went without the
  // tester's readable answer.
  bool SendEnding();
  void TellWhatIsLeft(bool stopUnknown);
  // What keeps a step from starting, told.
  void TellWhyNotStarted();
  // That a measurement may still run, where it may (the one rule of every way
  // the ending tells what is left).
  void TellMayRun();
  // The switch-off whatever the socket reports, until the tester reads it
  // off: one it refused or did not answer readably asks the socket, and a
  // socket still live, or one refused, gets it once more (a refused one also
  // where the socket's state could not be read: its repeat's reply may go
  // unread); the warning when it stays live or its state cannot be read.
  bool SendSwitchOff();
  bool WaitSocketOff();
  // The warning and the record of a switch-off after which the socket reads
  // live or its state is unknown.
  void NoteSwitchOffFailed(ESocket state);
  // The device's power-down countdown before a switch-off, or the word that
  // it could not run.
  void PowerDown(int countdownKind);
  // Whether a held box's claim still holds (a refused stop's claim of a live
  // socket becomes the measurement's where the socket is off now).
  bool StillHolds(SHeld& held) const;

  // The ways out hold the clock while they run; the outermost one stops it,
  // or hands it on where the socket stays on with its switch-off still ahead
  // (HandOn).
  class CClockScope {
   public:
    explicit CClockScope(CEnding& e) : e_(e) {
      if (e_.scopes_++ == 0 && !e_.clock_.Running()) e_.floor_ = e_.Now();
    }
    ~CClockScope() {
      if (--e_.scopes_ == 0) e_.HandOn();
    }
    CClockScope(const CClockScope&) = delete;
    CClockScope& operator=(const CClockScope&) = delete;

   private:
    CEnding& e_;
  };
  // The user's press, the host's cancel, a step that failed or the host's
  // end of a test asks for an ending now: its clock begins unless it runs
  // already, and an exchange in flight gets only what it leaves.
  void Begin();
  // The one place the clock begins (Begin, Watch), at `at`.
  void BeginClock(std::uint32_t at);
  // The outermost way out is done: the clock stops, unless the socket may be
  // live with no switch-off gone out since it began (a step's own stop): then
  // it runs on for what leads to the switch-off, until something new starts
  // (ClearForNew), a new step or test begins (EndClock) or an ending takes it
  // (Begin).
  void HandOn();
  // What is left of the clock now.
  std::uint32_t Left() const;
  static std::uint32_t Now();

  // What a shown box claimed of the tester, with the record's count of
  // "off" answers then; of instances, the ones it was about (held, or given
  // up on) and whether creates no reply named were among them.
  struct SClaim {
    EWarning kind;
    int offAnswers;
    std::vector<std::pair<E_Measure, AnsiString>> instances;
    bool unnamed = false;
  };
  bool ToldThisTest(EWarning kind) const { return std::find(told_.begin(), told_.end(), kind) != told_.end(); }
  // Whether the tester has since said of every instance the claim was about
  // that it no longer holds it.
  bool AllSaidGone(const SClaim& claim) const;
  // The boxes that take back a claim that no longer holds.
  void TellCorrections();

  // The driver, as the ending asks of it.
  IEndingPort& d_;
  CEndingClock clock_;
  std::vector<SClaim> claims_;
  // The facts told in this test.
  std::vector<EWarning> told_;
  bool leftRemote_ = false;
  int scopes_ = 0;
  // A run of replies not read that began before the host's present call (a
  // new step, test or ending) begins the clock at that call: an earlier
  // ending had its own clock.
  std::uint32_t floor_ = 0;
  // While the planner plans (an exchange in flight planned again, a
  // switch-off it sends before a command), what it plans meanwhile sends no
  // switch-off of its own first: how many plans are under way.
  int planning_ = 0;
  // The exchange planned last (the one in flight while one is), as Plan
  // planned it.
  struct SInFlight {
    AnsiString command;
    bool ends = false;
    bool bounded = false;
  };
  SInFlight inFlight_;
  // Reading: the exchange planned last reads at the line's own pace; Lost:
  // one such read no reply (the line keeps a reply's time until one reads).
  enum class EOwnPaceRead { None, Reading, Lost };
  EOwnPaceRead ownPaceRead_ = EOwnPaceRead::None;
  // The clock runs on from a way out that left the socket on (HandOn).
  bool handedOn_ = false;
  // (PressPending; until the outermost way out is done)
  bool pressPending_ = false;
  CTesterLeftovers record_;
  std::vector<SHeld> held_;
  std::optional<ESocket> stepSocket_;
  int running_ = 0;
};

}  // namespace VARD
