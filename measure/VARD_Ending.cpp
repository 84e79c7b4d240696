// The ending's commands and decisions (VARD_Ending.h): the plan of every
// exchange on the clock, the ways out, the stop, switch-off and destroy, and
// what the user is told of the tester.
#include "VARD_Ending.h"

#include <algorithm>
#include <string>

#include "Clock.h"
#include "SysUtils.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"
#include "VARD_ReplyForms.h"

namespace VARD {

namespace {
constexpr std::uint32_t kStopRetryPauseMs = 500;
constexpr int kSettlingSteps = 25;
constexpr std::uint32_t kOffPollMs = 250;
// The pause before the multimeter's stop switches a live socket off.
constexpr std::uint32_t kSocketOffPauseMs = 2000;

// Counts a running ending (or plan) for its lifetime.
class CRunning {
 public:
  explicit CRunning(int& count) : count_(count) { ++count_; }
  ~CRunning() { --count_; }
  CRunning(const CRunning&) = delete;
  CRunning& operator=(const CRunning&) = delete;

 private:
  int& count_;
};
}  // namespace

// --- the clock and the plan of each exchange ---------------------------------------------------

bool CEnding::MustEndNow() const {
  return record_.Live() && (d_.Line() >= ELine::Missed || SwitchOffDue() || TimeUp());
}

bool CEnding::TimeUp() const { return clock_.Running() && !clock_.Standing() && Left() == 0; }

std::uint32_t CEnding::Now() { return Platform::Clock().TickCount(); }

std::uint32_t CEnding::Left() const { return clock_.Left(Now()); }

// Every path that begins the clock comes here: the user's press, the host's
// cancel, a step that failed, the host's end of a test (at once), and the
// first reply not read while something may be live (at the exchange that
// went bad). A running clock keeps the earlier moment.
void CEnding::BeginClock(std::uint32_t at) { clock_.Begin(at); }

void CEnding::Begin() {
  if (record_.Empty()) return;
  // A run of replies not read while something may be live began the clock
  // at the exchange that went bad, also where no exchange was planned since.
  Watch();
  BeginClock(Now());
  handedOn_ = false;
  // An exchange in flight (the user pressed while it read) gets what the
  // plan gives it now, from now: the switch-off its reply's time, any other
  // what the clock leaves it (while something may be live, a reply's time at
  // most for the reply it reads), and the replies it reads at the line's
  // own pace once the line is read so. A press seen again later gives it no
  // less.
  if (!d_.Exchanging()) return;
  const int replies = Pace() == EPace::Clock ? 1 : Replies(inFlight_.command);
  const CRemote::SPlan plan = [&] {
    const CRunning planning(planning_);
    return PlanExchange(inFlight_.command, inFlight_.ends, inFlight_.bounded, replies);
  }();
  if (plan.go != EGo::Asked || plan.capMs != 0) d_.LimitExchange(plan.capMs);
}

void CEnding::EndClock() {
  if (scopes_ > 0) return;
  clock_.End();
  handedOn_ = false;
  pressPending_ = false;
  floor_ = Now();
}

void CEnding::HandOn() {
  pressPending_ = false;
  handedOn_ = clock_.Running() && SwitchOffPending();
  if (!handedOn_) clock_.End();
}

void CEnding::Watch() {
  if (!clock_.Running() && d_.Line() >= ELine::Missed && record_.Live()) {
    const std::uint32_t since = d_.BadSince();
    BeginClock(static_cast<std::int32_t>(since - floor_) < 0 ? floor_ : since);
  } else if (clock_.Running() && scopes_ == 0 && record_.Empty()) {
    clock_.End();
  }
}

CRemote::SPlan CEnding::Plan(const AnsiString& command, bool ends) {
  // (A reading at the line's own pace that read no reply: see ReplyCap.)
  if (d_.Answered()) ownPaceRead_ = EOwnPaceRead::None;
  else if (ownPaceRead_ == EOwnPaceRead::Reading) ownPaceRead_ = EOwnPaceRead::Lost;
  // The switch-off the clock bounds: any but one that goes again once what
  // the bound is for is done (the first went out since the clock began, and
  // the line is read at its own pace): that one is an exchange as any other.
  const bool bounded = command.view() == kDeactivateCommand && !(clock_.OffSent() && Pace() != EPace::Clock);
  // (A switch-off sent since the clock began, before or after, is its own.)
  if (command.view() == kDeactivateCommand) clock_.SwitchOffSent(Now());
  CRemote::SPlan plan = PlanExchange(command, ends, bounded, Replies(command));
  inFlight_ = {command, ends, bounded};
  if (plan.ownPace) ownPaceRead_ = EOwnPaceRead::Reading;
  if (plan.go == EGo::Asked && !bounded) plan.runMs = RunOn(plan.capMs);
  return plan;
}

CRemote::SPlan CEnding::PlanExchange(const AnsiString& command, bool ends, bool bounded, int replies) {
  const bool switchOff = command.view() == kDeactivateCommand;
  Watch();
  if (!clock_.Running()) return {EGo::Asked, ReplyCap(replies), 0, replies, Pace() == EPace::Own};
  if (!switchOff && planning_ == 0 && scopes_ > 0 && (SwitchOffDue() || !FitsBeforeSwitchOff(replies))) {
    // Within an ending the switch-off goes before the command: it is due, or
    // the command's reply may take longer than is left before it must go.
    // (A step's own commands end the step instead: MustEndNow.)
    const CRunning planning(planning_);
    Part([&] {
      SwitchOffNow();
      return true;
    });
  }
  const std::uint32_t left = Left();
  const bool answers = d_.Line() == ELine::InStep;
  // The switch-off goes out now, its write within what is left: on a line
  // that answers its reply is read within a reply's time (the command itself
  // went out in time); on a line in doubt it goes out at once, unread,
  // rather than wait for the line to come back in step.
  if (bounded)
    return {answers ? EGo::Asked : EGo::AtOnce, std::max<std::uint32_t>(left, answers ? kLiveReplyCapMs : 1),
            std::max<std::uint32_t>(left, 1), replies};
  // Once every end command the bound is for has gone out, a line that
  // answers, or one that delivers whole answers late, is read at its own
  // pace (ReplyCap): what the bound is for is done. A reply that comes before
  // the clock runs out is read all the same: nothing is told of the tester
  // before the bound that its answer may take back.
  if (const EPace pace = Pace(); pace != EPace::Clock) {
    const std::uint32_t cap = ReplyCap(replies);
    return {EGo::Asked, cap == 0 ? 0 : std::max(cap, left), 0, replies, pace == EPace::Own};
  }
  // The last end command the bound is for goes out within what is left, and
  // on a line in step its reply is read within a reply's time however little
  // is left: nothing the bound is for waits behind it.
  if (ends && answers && LastBounded())
    return {EGo::Asked, ReplyCap(replies), std::max<std::uint32_t>(left, 1), replies};
  if (left == 0) return {ends ? EGo::AtOnce : EGo::Not, 0, 1, replies};
  // While an end command the bound is for has yet to go, a question whose
  // replies would not come at the line's pace in what is left is left out:
  // cut, it would put the line in doubt and the end command out unread. (One
  // in flight has gone out: it reads within what is left.)
  if (!ends && !BoundKept() && !d_.Exchanging() &&
      Cap(left, replies) < static_cast<std::uint32_t>(replies) * PaceOfReply())
    return {EGo::Not, 0, 1, replies};
  return {EGo::Asked, Cap(left, replies), 0, replies};
}

int CEnding::Replies(const AnsiString& command) const {
  return 1 + (CommandForm(command).confirmed ? 1 : 0);
}

std::uint32_t CEnding::Cap(std::uint32_t left, int replies) const {
  std::uint32_t cap = left;
  if (SwitchOffPending()) cap = left > CEndingClock::kSwitchOffMs ? left - CEndingClock::kSwitchOffMs : 1;
  if (const std::uint32_t live = ReplyCap(replies); live != 0) cap = std::min(cap, live);
  return std::max<std::uint32_t>(cap, 1);
}

std::uint32_t CEnding::RunOn(std::uint32_t cap) const {
  if (cap == 0) return 0;
  // What the clock would leave before the switch-off had it begun at this
  // exchange; a running clock leaves at most what it leaves.
  std::uint32_t run = CEndingClock::kBoundMs - CEndingClock::kSwitchOffMs;
  if (clock_.Running()) {
    const std::uint32_t left = Left();
    const std::uint32_t before = !SwitchOffPending()                 ? left
                                 : left > CEndingClock::kSwitchOffMs ? left - CEndingClock::kSwitchOffMs
                                                                     : 0;
    run = std::min(run, before);
  }
  return std::max(cap, run);
}

bool CEnding::SwitchOffPending() const {
  return record_.SocketMayBeLive() && !clock_.OffSent() && !record_.IsSwitchOffUnknown();
}

std::size_t CEnding::StopsToGo() const {
  // (A stop that went out unanswered has gone out: what may follow it is
  // the tester's, not the add-in's.)
  const std::vector<CTesterLeftovers::SInstance>& all = record_.Instances();
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const CTesterLeftovers::SInstance& i) {
    return i.startSent && i.stopUnknown == CRemote::EReply::Read;
  }));
}

bool CEnding::BoundKept() const { return StopsToGo() == 0 && !SwitchOffPending(); }

bool CEnding::LastBounded() const { return StopsToGo() <= 1 && !SwitchOffPending(); }

CEnding::EPace CEnding::Pace() const {
  if (!BoundKept()) return EPace::Clock;
  // (A reply read whole after more than a reply's time shows a late line as
  // well. So may a line in doubt once the switch-off has gone out: the
  // question that brings it back in step finds the answers that came late
  // within the bound, where the clock leaves it a reply's time; with less,
  // the answer of a question asked before may be taken for its own.)
  const bool inDoubtAfterOff = clock_.OffSent() && d_.Line() != ELine::InStep && d_.Line() < ELine::Closed &&
                               Left() >= kLiveReplyCapMs;
  const bool mayBeLate = d_.LateWhole() || d_.Pace() > kLiveReplyCapMs || inDoubtAfterOff;
  if (record_.Live() && ownPaceRead_ != EOwnPaceRead::Lost && mayBeLate) return EPace::Own;
  return d_.Line() == ELine::InStep ? EPace::Reply : EPace::Clock;
}

std::uint32_t CEnding::ReplyCap(int replies) const {
  if (!record_.Live()) return 0;
  const std::uint32_t n = static_cast<std::uint32_t>(replies);
  if (Pace() == EPace::Clock) return kLiveReplyCapMs * n;
  // In step, each reply twice the line's pace (within the bounds above); in
  // doubt, the question that brings it back in step comes first.
  const std::uint32_t each = std::clamp(2 * d_.Pace(), kLiveReplyCapMs, kOwnPaceReplyMs);
  return d_.Line() == ELine::InStep ? each * n : kOwnPaceReplyMs * (n + 1);
}

std::uint32_t CEnding::PaceOfReply() const { return std::min(kLiveReplyCapMs, 2 * d_.Pace()); }

bool CEnding::FitsBeforeSwitchOff(int replies) const {
  if (!SwitchOffPending()) return true;
  return Left() >=
         CEndingClock::kSwitchOffMs + kLiveReplyCapMs + static_cast<std::uint32_t>(replies - 1) * PaceOfReply();
}

// --- the ways out ---------------------------------------------------------------------------------

bool CEnding::EndNow() {
  Begin();
  return EndStep();
}

bool CEnding::EndStep() {
  const CRunning running(running_);
  const CClockScope clock(*this);
  stepSocket_.reset();
  if (d_.Line() == ELine::Gone) {
    // Nothing can be sent: the user learns that the line went and what it
    // may have left live.
    d_.Warn(EWarning::LinkLost);
    if (record_.SocketMayBeLive()) d_.Warn(EWarning::SocketNotOff);
    TellMayRun();
    const bool safe = record_.Empty();
    // What the boxes say holds as the line left it.
    ShowHeld();
    record_.Forget();
    return safe;
  }
  if (record_.Empty()) {
    record_.Settled();
    ShowHeld();
    return true;
  }
  bool stopUnknown = SendEnding();
  // What no readable reply answered goes once more, before the user is told
  // of it, once a reply reads: a later command's on the way, or one more
  // question's (the line may be back).
  if (d_.Line() != ELine::Gone && record_.Unanswered() && (d_.Line() < ELine::Missed || AskOnceMore())) stopUnknown = SendEnding();
  // The line went on the way: what it no longer reaches is told as above.
  if (d_.Line() == ELine::Gone) return EndStep() && false;
  TellWhatIsLeft(stopUnknown);
  record_.Ended();
  ShowHeld();
  return !record_.Blocks() && !record_.HasInstance() && !record_.HasUnnamed();
}

bool CEnding::SendEnding() {
  // On a line gone bad with the socket possibly live, the switch-off goes
  // first: every command on such a line may cost the time of a reply.
  Part([&] { return SwitchOffFirst(); });
  // A stop without the tester's readable answer: whether the measurement
  // still runs is told once the rest of the ending is known.
  bool stopUnknown = false;
  for (const CTesterLeftovers::SInstance& i : std::vector(record_.Instances())) {
    if (!i.startSent || d_.Line() >= ELine::Closed) continue;
    // The stopped flag belongs to the newest instance; each one is asked.
    d_.SetStopped(false);
    Part([&] { return Stop(i.kind, i.id); });
    // And so after a stop whose reply was not read, before the next stop.
    Part([&] { return SwitchOffFirst(); });
    if (record_.IsStarted(i.kind, i.id))
      stopUnknown = stopUnknown || record_.StopReply(i.kind, i.id) != CRemote::EReply::Read;
  }
  // The switch-off goes out whatever the socket reports: a socket that never
  // reported live may be live all the same. The tester's refusal is shown by
  // the switch-off. On the clock, one that no step left on for the next gets
  // the device's power-down countdown first, or the word that it could not
  // run.
  if (record_.SocketMayBeLive() && d_.Line() < ELine::Closed) Part([&] {
      if (clock_.Running() && !clock_.OffSent() && !record_.SocketLeftOn()) PowerDown(3);
      return SendSwitchOff();
    });
  // What creates without a readable reply may have made is destroyed by
  // number; where no number can be told, the user learns that it may be left.
  if (!record_.NameUnnamed()) d_.Warn(EWarning::InstancesMayRemain);
  for (const CTesterLeftovers::SInstance& i : std::vector(record_.Instances()))
    if (d_.Line() < ELine::Closed) Part([&] { return Destroy(i.kind, i.id); });
  return stopUnknown;
}

// Replies that cannot be read confirm nothing: what may be left live, or on
// the tester, is told.
void CEnding::TellWhatIsLeft(bool stopUnknown) {
  if (d_.Line() < ELine::Missed && !stopUnknown && !record_.IsSwitchOffUnknown()) return;
  if (record_.SocketMayBeLive() && (record_.IsSwitchOffUnknown() || d_.Line() >= ELine::Missed))
    d_.Warn(EWarning::SocketOffUnconfirmed);
  TellMayRun();
  if (d_.Line() >= ELine::Missed && (record_.HasInstance() || record_.HasUnnamed())) d_.Warn(EWarning::InstancesMayRemain);
}

void CEnding::EndTest(bool endOfStep) {
  // The host's end of the test: its ending runs on the clock.
  const CClockScope clock(*this);
  Begin();
  if (endOfStep) {
    // The socket off after the device's final power-down time, and the
    // step's instance destroyed (one the step has destroyed already is not
    // destroyed twice).
    Part([&] { return SwitchOff(4); });
    const E_Measure kind = d_.CurrentKind();
    const AnsiString id = d_.CurrentInstance();
    if (record_.Has(kind, id)) Part([&] { return Destroy(kind, id); });
  }
  EndStep();
  record_.NewTest();
}

bool CEnding::SwitchOffDue() const {
  if (!record_.SocketMayBeLive() || record_.IsSwitchOffUnknown() || d_.Line() >= ELine::Closed) return false;
  if (!clock_.Running()) return d_.Line() >= ELine::Missed;
  return !clock_.OffSent() &&
         (d_.Line() >= ELine::InDoubt || (!clock_.Standing() && Left() <= CEndingClock::kSwitchOffMs));
}

bool CEnding::SwitchOffFirst() {
  if (!SwitchOffDue()) return false;
  SwitchOffNow();
  return true;
}

void CEnding::SwitchOffNow() {
  PowerDown(3);
  SendSwitchOff();
}

bool CEnding::HeldBack(CRemote::EReply before) const { return before != CRemote::EReply::Read && d_.Line() >= ELine::Missed; }

CEnding::EEndAnswer CEnding::EndAnswer(EEndCommand command, bool taken, CRemote::EReply before, E_Measure kind,
                                       const AnsiString& id) const {
  if (taken) return EEndAnswer::Taken;
  if (!d_.Answered()) return EEndAnswer::Unread;
  if (d_.NoSuchMeasurement()) return EEndAnswer::Gone;
  // A destroy refused in so many words: the tester holds the instance still,
  // whatever went before (a destroy it took would be answered as taken or as
  // no such measurement).
  if (command == EEndCommand::Destroy) return EEndAnswer::Refused;
  // A stop refused once the instance's destroy has gone out: the tester may
  // answer one it no longer holds with another code; nothing of it runs.
  if (record_.DestroyReply(kind, id) != CRemote::EReply::Read) return EEndAnswer::Gone;
  return before == CRemote::EReply::Read ? EEndAnswer::Refused : EEndAnswer::Unconfirmed;
}

bool CEnding::AskOnceMore() {
  if (d_.Line() < ELine::Missed || d_.Line() >= ELine::Closed) return d_.Line() < ELine::Missed;
  // The socket: its readable answer settles a switch-off no reply confirmed.
  Part([&] {
    d_.AskSocket();
    return true;
  });
  return d_.Line() < ELine::Missed;
}

bool CEnding::BeforeLeave() {
  const CClockScope clock(*this);
  // (The ending asks once more where the line was bad.)
  EndStep();
  if (d_.Line() == ELine::Gone) return false;
  if (!record_.Unanswered() && !record_.Live()) return true;
  // Out of remote mode the tester may refuse the switch-off for good: while
  // the socket may be live or a measurement may run, it stays under remote
  // control, and the user reads what may be live.
  // (The reason is the line's: no refusal of anything is the leave's.)
  TellWhatIsLeft(true);
  d_.Warn(EWarning::RemoteNotLeft, d_.Line() >= ELine::Missed ? d_.TesterReason() : UnicodeString());
  ShowHeld();
  return false;
}

bool CEnding::Leave() {
  bool left = d_.SendLeave();
  if (!left && d_.Line() < ELine::Closed && (d_.Answered() || AskOnceMore())) left = d_.SendLeave();
  if (left) NoteLeft();
  // A refusal is told with the tester's own error (the steps' reading of a
  // refusal, "not under remote control", is none of the leave's).
  if (!left)
    d_.Warn(EWarning::RemoteNotLeft,
            d_.Answered() ? GetDeviceErrorText(d_.LastCode()) : d_.TesterReason());
  return left;
}

bool CEnding::ClearForNew() {
  // What a step's stop left on for the next is no ending's: nothing new
  // starts on its clock.
  if (handedOn_) EndClock();
  if (!record_.FromBefore()) return true;
  if (!record_.Blocks()) {
    // An instance the tester refused to destroy is asked once more before
    // anything new is created beside it; refused again, nothing new is
    // created while the tester keeps it.
    bool kept = false;
    for (const CTesterLeftovers::SInstance& i : std::vector(record_.Instances()))
      if (i.destroyRefused && d_.Line() < ELine::Closed && !Part([&] { return Destroy(i.kind, i.id); }))
        kept = kept || record_.Has(i.kind, i.id);
    if (!kept) {
      record_.Settled();
      // (what the tester has since destroyed is told before anything new)
      TellCorrections();
      return true;
    }
    ShowHeld();
    return false;
  }
  {
    const CRunning running(running_);
    EndStep();
  }
  // Nor beside an instance the tester refused to destroy in this ending.
  if (!record_.Blocks() && !record_.Keeps()) {
    record_.Settled();
    return true;
  }
  // Nothing new while the last one may be live or unanswered: the user reads
  // why.
  TellWhyNotStarted();
  ShowHeld();
  return false;
}

// Each thing that keeps the step from starting, in the user's words: the
// socket that may be live, the measurement that may run, the instances that
// may be left, and the line's reason.
void CEnding::TellWhyNotStarted() {
  if (d_.Line() >= ELine::Missed) d_.Warn(d_.Unanswered());
  if (record_.SocketMayBeLive() && (record_.IsSwitchOffUnknown() || d_.Line() >= ELine::Missed))
    d_.Warn(EWarning::SocketOffUnconfirmed);
  else if (record_.SocketMayBeLive() && !record_.SocketLeftOn())
    d_.Warn(EWarning::SocketNotOff);
  TellMayRun();
  if (record_.Unanswered() || record_.HasUnnamed()) d_.Warn(EWarning::InstancesMayRemain);
}

// A measurement whose stop no readable reply answered may run: the user reads
// it wherever it may, whatever is told of the socket.
void CEnding::TellMayRun() {
  if (record_.MayBeMeasuring()) d_.Warn(EWarning::MayStillRun);
}

bool CEnding::BeforeStep(bool socketOff) {
  stepSocket_.reset();
  if (!ClearForNew()) return false;
  stepSocket_ = FindSocket(!socketOff);
  return stepSocket_.has_value();
}

std::optional<ESocket> CEnding::FindSocket(bool keepOurs) {
  const bool ours = record_.SocketMayBeLive();
  const ESocket state = d_.SocketState();
  if (state == ESocket::Off || (state == ESocket::On && ours && keepOurs)) return state;
  // One the add-in may have switched on, whose state is not told: the step
  // ends with the reason, and its ending switches it off.
  if (state == ESocket::Unknown && ours) {
    d_.WarnFailed(EWarning::SocketNotOn);
    return std::nullopt;
  }
  // Why the tester did not tell its state, as it was then: its reply was not
  // read, or it refused the question.
  const bool unread = state == ESocket::Unknown && !d_.Answered();
  const EWarning why = d_.Unanswered();
  const UnicodeString refusal = d_.TesterReason();
  if (!SwitchOff(state, 3)) return std::nullopt;
  // Live without an activation of this test's steps: not this step's to use.
  if (state == ESocket::On && !ours) d_.Warn(EWarning::SocketFoundLive);
  else if (unread) d_.Warn(why);
  else if (state == ESocket::Unknown) d_.Warn(EWarning::SocketStateRefused, refusal);
  return ESocket::Off;
}

std::optional<ESocket> CEnding::TakeStepSocket() {
  std::optional<ESocket> state;
  state.swap(stepSocket_);
  return state;
}

// --- what the user is told -------------------------------------------------------------------------

bool CEnding::Holds(EWarning kind) const {
  // The measurement's own outcomes are shown while it runs.
  if (kind == EWarning::SafetyCutOff || kind == EWarning::LimitExceeded) return false;
  return running_ > 0 || record_.Live();
}

void CEnding::Hold(EWarning kind, const UnicodeString& detail, EWarning about, StillTrue stillTrue) {
  SHeld held{kind, detail, about, record_.OffAnswers(), std::move(stillTrue), {}};
  for (const CTesterLeftovers::SInstance& i : record_.Instances())
    if (i.startSent) held.running.push_back({i.kind, i.id});
  held_.push_back(std::move(held));
}

bool CEnding::StillHolds(SHeld& held) const {
  if (held.stillTrue && !held.stillTrue(record_)) return false;
  switch (held.about) {
    case EWarning::SocketNotOff:
    case EWarning::SocketOffUnconfirmed:
      // Not once the tester has read the socket off.
      return record_.OffAnswers() == held.offAnswers;
    case EWarning::StopRefused:
    case EWarning::StopRefusedNoSocket: {
      // Not once the tester has taken a stop of the measurements that ran;
      // of a socket the tester has read off since, it says nothing.
      const auto& ran = held.running;
      if (!ran.empty() && std::all_of(ran.begin(), ran.end(), [this](const auto& i) {
            return record_.StopConfirmed(i.first, i.second);
          }))
        return false;
      if (held.kind == EWarning::StopRefused && !record_.SocketMayBeLive()) held.kind = EWarning::StopRefusedNoSocket;
      return true;
    }
    case EWarning::MayStillRun:
      return record_.MayBeMeasuring();
    case EWarning::KeptInstance:
      // Not once a later destroy has been taken.
      return record_.HasInstance();
    default:
      return true;
  }
}

void CEnding::ShowHeld() {
  std::vector<SHeld> held;
  held.swap(held_);
  for (SHeld& h : held)
    if (StillHolds(h)) d_.Show(h.kind, h.detail);
  TellCorrections();
}

void CEnding::NoteShown(EWarning kind) {
  if (IsFact(kind) && !ToldThisTest(kind)) told_.push_back(kind);
  SClaim claim{kind, record_.OffAnswers(), {}, false};
  switch (kind) {
    case EWarning::RemoteNotLeft:
      leftRemote_ = false;
      break;
    case EWarning::SocketNotOff:
    case EWarning::SocketOffUnconfirmed:
    case EWarning::MayStillRun:
      break;
    case EWarning::InstancesMayRemain:
      // Every instance that may be left, and the creates no reply named.
      for (const CTesterLeftovers::SInstance& i : record_.Instances()) claim.instances.push_back({i.kind, i.id});
      claim.unnamed = record_.HasUnnamed();
      break;
    case EWarning::KeptInstance:
      // The instances whose destroy the tester refused.
      for (const CTesterLeftovers::SInstance& i : record_.Instances())
        if (i.destroyRefused) claim.instances.push_back({i.kind, i.id});
      break;
    default:
      return;
  }
  claims_.push_back(std::move(claim));
}

bool CEnding::AllSaidGone(const SClaim& claim) const {
  if (!std::all_of(claim.instances.begin(), claim.instances.end(),
                   [this](const auto& i) { return record_.WasSaidGone(i.first, i.second); }))
    return false;
  // Creates no reply named are gone once they are named and destroyed.
  return !claim.unnamed || (!record_.HasUnnamed() && !record_.HasInstance());
}

void CEnding::NoteLeft() {
  leftRemote_ = true;
  TellCorrections();
}

// A claim is taken back only on the tester's readable word: the socket read
// off since, no measurement that may run, every instance it was about said
// gone by the tester, the leave taken. Not while something may be live (the
// boxes wait until then). Each correction is told once, for all the claims
// it takes back.
void CEnding::TellCorrections() {
  if (record_.Live() && !leftRemote_) return;
  std::vector<SClaim> claims;
  claims.swap(claims_);
  std::vector<EWarning> told;
  for (SClaim& c : claims) {
    EWarning since = c.kind;
    switch (c.kind) {
      case EWarning::SocketNotOff:
      case EWarning::SocketOffUnconfirmed:
        if (!record_.SocketMayBeLive() && !record_.IsSwitchOffUnknown() && record_.OffAnswers() > c.offAnswers)
          since = EWarning::SocketOffSince;
        break;
      case EWarning::MayStillRun:
        if (!record_.MayBeMeasuring() && d_.Line() < ELine::Missed) since = EWarning::StoppedSince;
        break;
      case EWarning::InstancesMayRemain:
      case EWarning::KeptInstance:
        if (AllSaidGone(c) && d_.Line() < ELine::Missed) since = EWarning::DestroyedSince;
        break;
      case EWarning::RemoteNotLeft:
        if (leftRemote_) since = EWarning::RemoteLeftSince;
        break;
      default:
        break;
    }
    if (since == c.kind) {
      claims_.push_back(std::move(c));
      continue;
    }
    // (taken back: told again should it come to hold once more)
    std::erase(told_, c.kind);
    d_.ForgetShown(c.kind, UnicodeString());
    if (std::find(told.begin(), told.end(), since) == told.end()) told.push_back(since);
  }
  for (EWarning since : told) d_.Show(since, UnicodeString());
}

// --- the socket's switch-off ------------------------------------------------------------------

bool CEnding::SwitchOff(int countdownKind) {
  const CClockScope clock(*this);
  return SwitchOff(SwitchOffDue() ? ESocket::Unknown : d_.SocketState(), countdownKind);
}

// A socket whose state cannot be read may be live: it gets the countdown
// too, and is switched off all the same.
bool CEnding::SwitchOff(ESocket state, int countdownKind) {
  if (state == ESocket::Off) return true;
  PowerDown(countdownKind);
  return SendSwitchOff();
}

// While the socket may be live and a reply was not read, the switch-off
// goes first: the user learns that the device's power-down time was not
// waited for. "Beenden" or the user's cancel end it as the user chose.
void CEnding::PowerDown(int countdownKind) {
  const int seconds = d_.PowerDownSeconds();
  if (countdownKind == 0 || !CDriver::CountsDown(seconds) || d_.Line() == ELine::Gone) return;
  // It runs where the line answers in step, and the ending's clock stands
  // still meanwhile: the countdown's time is added to the bound.
  const bool cut = record_.Live() && d_.Line() >= ELine::InDoubt;
  const EWaitEnd end = cut ? EWaitEnd::EndNow : [&] {
    const CEndingClock::CStanding standing(clock_, &CEnding::Now);
    return d_.CountDown(countdownKind, seconds);
  }();
  if (end == EWaitEnd::EndNow) d_.Warn(EWarning::PowerDownNotWaited, d_.TesterReason());
}

// Whatever the switch-off's answer, the socket's state decides: off is done,
// live is told as not switched off, unknown as not confirmed. One that got no
// answer at all may not have reached the tester: it goes once more while the
// socket reads live.
bool CEnding::SendSwitchOff() {
  stepSocket_.reset();
  // One whose outcome no readable reply told goes again only once a reply
  // reads.
  if (record_.IsSwitchOffUnknown() && d_.Line() >= ELine::Missed) {
    d_.Warn(EWarning::SocketOffUnconfirmed);
    return false;
  }
  if (!d_.SendDeactivate()) {
    // Refused in so many words, or not answered readably: the socket, asked
    // once, says whether it is off all the same.
    const bool refused = d_.Answered();
    const ESocket state = d_.SocketState();
    if (state == ESocket::Off) return true;
    if (!refused && state == ESocket::Unknown) {
      NoteSwitchOffFailed(state);
      return false;
    }
    // Refused, or not carried out as the socket tells: once more, also on a
    // line in doubt (its reply then unread); refused again, the socket's
    // state is what is left.
    if (!d_.SendDeactivate() && d_.Answered()) {
      const ESocket now = state == ESocket::Unknown ? d_.SocketState() : state;
      if (now == ESocket::Off) return true;
      NoteSwitchOffFailed(now);
      return false;
    }
  }
  return WaitSocketOff();
}

// A socket that reads live after the switch-off is told as not switched off;
// one whose state the tester did not tell readably as not confirmed.
void CEnding::NoteSwitchOffFailed(ESocket state) {
  if (state == ESocket::Unknown) {
    const CRemote::EReply reply = d_.LastReply();
    record_.SwitchOffUnknown(reply == CRemote::EReply::Read ? CRemote::EReply::None : reply);
    d_.Warn(EWarning::SocketOffUnconfirmed);
  } else {
    d_.Warn(EWarning::SocketNotOff);
  }
}

// Only the tester's own "off" counts, and one such answer is enough; while
// it reports the socket live it is asked on, a state it does not tell
// readably ends the asking, and the switch-off counts as not confirmed.
bool CEnding::WaitSocketOff() {
  ESocket state = d_.SocketState();
  for (int tests = 0; state == ESocket::On && tests <= CDriver::kSocketTests; ++tests) {
    // The switch-off's own waits: the user's cancel asked for it.
    if (d_.Wait(kOffPollMs, false) != EWaitEnd::Elapsed) break;
    state = d_.SocketState();
  }
  if (state == ESocket::Off) return true;
  NoteSwitchOffFailed(state);
  return false;
}

// --- stops and destroys ------------------------------------------------------------------------

// A stop the tester answers with a refusal after one that no readable reply
// answered may have stopped it all the same: it is no refusal but a stop that
// could not be confirmed.
bool CEnding::Stop(E_Measure kind, const AnsiString& id) {
  if (d_.IsStopped()) return true;
  try {
    // A lost line was reported where it was found; there is nothing to send.
    // A stop that no readable reply answered goes again only once a reply
    // reads (what it may have left running is told when the ending is done).
    const CRemote::EReply before = record_.StopReply(kind, id);
    if (d_.Line() >= ELine::Closed || HeldBack(before)) return false;
    bool stopped = d_.SendStop(kind, id);
    EEndAnswer answer = EndAnswer(EEndCommand::Stop, stopped, before, kind, id);
    // A refusal is asked once more. Not one whose reply was not read while
    // it may run (the switch-off comes first), nor one the tester no longer
    // holds: it is no stop the tester took, but nothing runs, and its
    // destroy tells whether it is gone.
    if ((answer == EEndAnswer::Refused || answer == EEndAnswer::Unconfirmed) &&
        d_.Wait(kStopRetryPauseMs, false) == EWaitEnd::Elapsed) {
      stopped = d_.SendStop(kind, id);
      answer = EndAnswer(EEndCommand::Stop, stopped, before, kind, id);
    }
    const CRemote::EReply reply = d_.LastReply();
    if (answer == EEndAnswer::Gone) record_.NotRunning(kind, id);
    // The stop's outcome is settled above: a settling query the tester refuses
    // after an accepted stop does not make it a refused one. A tester whose
    // last reply was not read is not asked.
    if ((kind == emRPE || kind == emIPE || kind == emContinuityTest) && d_.Line() < ELine::Missed &&
        d_.SocketState() == ESocket::On) {
      // The tester settles with the socket on before it takes the next command.
      const std::uint32_t pause = kind == emRPE ? 100 : 20;
      BTL::GAuto_FormPtr<TDLG_PROGBAR> settling;
      settling->BeginStopMeasure(kSettlingSteps);
      settling->Start();
      try {
        for (int i = 0; i < kSettlingSteps && d_.Wait(pause, false) == EWaitEnd::Elapsed; ++i) settling->Step();
      } catch (EProgressException) {
        settling->Finish();
        throw;
      }
      settling->Finish();
    }
    // What a stop not confirmed may have left running is told (a refusal as
    // such, else that the reply, or the one before the refusal, could not be
    // read); the box is checked again against the tester's later answers
    // when it is shown.
    if (!d_.IsStopped() && answer != EEndAnswer::Gone && d_.Line() < ELine::Closed) {
      if (answer == EEndAnswer::Refused) d_.Warn(EWarning::StopRefused);
      else d_.WarnAbout(CDriver::MissingReply(answer == EEndAnswer::Unread ? reply : before), EWarning::StopRefused);
    }
  } catch (EProgressException) {
    throw epUserCancel;
  } catch (const System::Sysutils::Exception& e) {
    d_.Warn(EWarning::Failure, e.Message);
    return false;
  }
  return d_.IsStopped();
}

// Only in remote mode, or where it may be on (an entry that was not answered
// readably): out of it the tester takes no destroy.
bool CEnding::Destroy(E_Measure kind, const AnsiString& id) {
  try {
    if (d_.MayBeInRemoteMode()) {
      // A destroy that no readable reply answered goes again only once a
      // reply reads.
      const CRemote::EReply before = record_.DestroyReply(kind, id);
      if (d_.Line() >= ELine::Closed || HeldBack(before)) return false;
      switch (EndAnswer(EEndCommand::Destroy, d_.SendDestroy(kind, id), before, kind, id)) {
        case EEndAnswer::Taken:
        case EEndAnswer::Gone:
          return true;
        case EEndAnswer::Unread:
          // One that no readable reply answered may have been done: it is no
          // refusal, and it goes again at the next ending, which tells the
          // user unless its repeat's readable answer settles it.
          Hold(d_.Unanswered(), UnicodeString(), EWarning::Failure,
               [kind, id](const CTesterLeftovers& r) { return r.DestroyUnanswered(kind, id); });
          break;
        case EEndAnswer::Refused:
        case EEndAnswer::Unconfirmed: {
          // An instance the tester keeps is told to the user; what was
          // measured stands, and its destroy is asked once more before
          // anything new is created beside it, where a refusal is told again.
          const UnicodeString reason = d_.TesterReason();
          record_.DestroyRefused(kind, id);
          d_.Warn(EWarning::KeptInstance, reason);
          break;
        }
      }
      return false;
    }
    d_.LogComment(AnsiString("<< LogComment: The instance could not be deleted. Remote: ") +
                  (d_.IsRemoteMode() ? "-1" : "0") + " [Func: CDriver::EndMeasure(...)]!");
    return false;
  } catch (EProgressException) {
    throw epUserCancel;
  } catch (const System::Sysutils::Exception& e) {
    d_.Warn(EWarning::Failure, e.Message);
    return false;
  }
}

// The stop, then what the end takes with it, in the order of the measuring
// dialog's stop; a stop the tester did not confirm ends everything at once
// (the switch-off before any box), as does a reply not read while the socket
// may be live, and a socket that does not go off.
bool CEnding::EndMeasurement(E_Measure kind, const AnsiString& id, EMeasurementEnd end) {
  // The user's stop: the ending's clock begins.
  const CClockScope clock(*this);
  Begin();
  auto allAtOnce = [&] {
    EndStep();
    return d_.Line() != ELine::Gone && record_.StopConfirmed(kind, id);
  };
  if (!Stop(kind, id) || SwitchOffDue()) return allAtOnce();
  if (end == EMeasurementEnd::Stop) return true;
  Destroy(kind, id);
  if (SwitchOffDue()) return allAtOnce();
  if (end != EMeasurementEnd::StopDestroyAndSwitchOff) return true;
  // A socket whose state cannot be read is switched off at once, one the
  // tester reports live after a pause.
  const ESocket socket = d_.SocketState();
  if (socket != ESocket::Off) {
    if (socket == ESocket::On) d_.Wait(kSocketOffPauseMs, false);
    if (!SwitchOff(0)) EndStep();
  }
  // What is left (a destroy not answered, an instance kept) is ended before
  // the next start creates anything; what the user reads comes now.
  record_.Ended();
  ShowHeld();
  return true;
}

}  // namespace VARD
