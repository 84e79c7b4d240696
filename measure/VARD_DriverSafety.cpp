// The safe ending: how every step, test and the driver itself leave the
// tester, whatever way they end (taken, refused, cancelled, timed out, an
// exception, a lost line, the dialog closed, remote mode left, the driver
// deleted), how the next step comes in only once that is done, and the
// warnings that tell the user what went wrong.
#include "VARD_DriverSafety.h"

#include <charconv>
#include <string>
#include <string_view>

#include "Clock.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "UiDriver.h"
#include "VARD_DLG_MeasureShared.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {
// Runs one part of the ending; an exception (a lost line, a cancel of a
// wait) ends only that part.
template <class F>
bool Part(F&& part) {
  try {
    return part();
  } catch (...) {
    return false;
  }
}

// What the tester may still have live: told whatever else the user is told.
bool TellsWhatIsLeft(EWarning kind) {
  return kind == EWarning::SocketNotOff || kind == EWarning::SocketOffUnconfirmed || kind == EWarning::MayStillRun ||
         kind == EWarning::RemoteNotLeft || kind == EWarning::InstancesMayRemain ||
         kind == EWarning::PowerDownNotWaited;
}

// What says that the tester refused, kept or did something in so many words.
bool ClaimsTheTestersWord(EWarning kind) {
  switch (kind) {
    case EWarning::StopRefused:
    case EWarning::StopRefusedNoSocket:
    case EWarning::NotPrepared:
    case EWarning::ParameterRefused:
    case EWarning::DumpMismatch:
    case EWarning::NotStarted:
    case EWarning::NoRemoteMode:
    case EWarning::KeptInstance:
    case EWarning::SocketNotOn:
    case EWarning::SocketNotOff:
    case EWarning::SocketStateRefused:
      return true;
    default:
      return false;
  }
}

// An instance identifier that is a decimal number.
bool ParseInstanceNumber(const AnsiString& id, int& number) {
  const std::string_view text = id.view();
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// Counts a running ending for its lifetime.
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

// --- the ending -------------------------------------------------------------------------------

bool CEnding::LineBad() const { return d_.remote_ && d_.remote_->BadInARow() > 0; }

// (While an exchange reads, a silent attempt leaves the wire in doubt until
// the answer comes: only its cap ends it.)
bool CEnding::InDoubt() const {
  return LineBad() || (d_.remote_ && !d_.remote_->Exchanging() && !d_.remote_->InStep());
}

bool CEnding::MustEndNow() const {
  return record_.Live() && (LineBad() || SwitchOffDue() || (clock_.Running() && Left() == 0));
}

std::uint32_t CEnding::Now() { return Platform::Clock().TickCount(); }

std::uint32_t CEnding::Left() const { return clock_.Left(Now()); }

void CEnding::Begin() {
  if (!record_.Empty()) clock_.Begin(Now());
}

void CEnding::EndClock() {
  if (scopes_ > 0) return;
  clock_.End();
  floor_ = Now();
}

void CEnding::Watch() {
  if (!clock_.Running() && LineBad() && record_.Live()) {
    const std::uint32_t since = d_.remote_->BadSince();
    clock_.Begin(static_cast<std::int32_t>(since - floor_) < 0 ? floor_ : since);
  } else if (clock_.Running() && scopes_ == 0 && record_.Empty()) {
    clock_.End();
  }
}

CRemote::SPlan CEnding::Plan(const AnsiString& command, bool ends) {
  using EGo = CRemote::EGo;
  const bool switchOff = command.view() == kDeactivateCommand;
  // (A switch-off sent since the clock began, before or after, is its own.)
  if (switchOff) clock_.SwitchOffSent(Now());
  Watch();
  if (!clock_.Running()) return {EGo::Asked, ReplyCap()};
  if (!switchOff && !planning_ && scopes_ > 0 && SwitchOffDue()) {
    // Within an ending the switch-off goes before the command: it is due.
    // (A step's own commands end the step instead: MustEndNow.)
    planning_ = true;
    Part([&] { return SwitchOffFirst(); });
    planning_ = false;
  }
  const std::uint32_t left = Left();
  // The switch-off takes what is left; on a line in doubt it goes out at
  // once, unread, rather than wait for the line to come back in step.
  if (switchOff) return {InDoubt() || left == 0 ? EGo::AtOnce : EGo::Asked, std::max<std::uint32_t>(left, 1)};
  if (left == 0) return {ends ? EGo::AtOnce : EGo::Not, 0};
  std::uint32_t cap = left;
  if (record_.SocketMayBeLive() && !clock_.OffSent() && !record_.IsSwitchOffUnknown())
    cap = left > CEndingClock::kSwitchOffMs ? left - CEndingClock::kSwitchOffMs : 1;
  if (const std::uint32_t live = ReplyCap(); live != 0) cap = std::min(cap, live);
  return {EGo::Asked, cap};
}

bool CEnding::EndStep() {
  const CRunning running(running_);
  const CClockScope clock(*this);
  stepSocket_.reset();
  if (d_.LineGone()) {
    // Nothing can be sent: the user learns that the line went and what it
    // may have left live.
    d_.Warn(EWarning::LinkLost);
    if (record_.SocketMayBeLive()) d_.Warn(EWarning::SocketNotOff);
    else if (record_.MayBeMeasuring()) d_.Warn(EWarning::MayStillRun);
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
  if (!d_.LineGone() && record_.Unanswered() && (!LineBad() || AskOnceMore())) stopUnknown = SendEnding();
  // The line went on the way: what it no longer reaches is told as above.
  if (d_.LineGone()) return EndStep() && false;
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
    if (!i.startSent || !d_.LineUp()) continue;
    // The stopped flag belongs to the newest instance; each one is asked.
    d_.stopped_ = false;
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
  if (record_.SocketMayBeLive() && d_.LineUp()) Part([&] {
      if (clock_.Running() && !clock_.OffSent() && !record_.SocketLeftOn()) PowerDown(3);
      return SendSwitchOff();
    });
  if (d_.LineUp()) Part([&] {
      d_.DestroyUnnamed();
      return true;
    });
  for (const CTesterLeftovers::SInstance& i : std::vector(record_.Instances()))
    if (d_.LineUp()) Part([&] { return Destroy(i.kind, i.id); });
  return stopUnknown;
}

// Replies that cannot be read confirm nothing: what may be left live, or on
// the tester, is told.
void CEnding::TellWhatIsLeft(bool stopUnknown) {
  if (!LineBad() && !stopUnknown && !record_.IsSwitchOffUnknown()) return;
  if (record_.SocketMayBeLive()) {
    if (record_.IsSwitchOffUnknown() || LineBad()) d_.Warn(EWarning::SocketOffUnconfirmed);
  } else if (record_.MayBeMeasuring()) {
    d_.Warn(EWarning::MayStillRun);
  }
  if (LineBad() && (record_.HasInstance() || record_.HasUnnamed())) d_.Warn(EWarning::InstancesMayRemain);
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
    const E_Measure kind = d_.currentKind_;
    const AnsiString id = d_.instanceId_;
    if (record_.Has(kind, id)) Part([&] { return Destroy(kind, id); });
  }
  EndStep();
  record_.NewTest();
}

bool CEnding::SwitchOffDue() const {
  if (!record_.SocketMayBeLive() || record_.IsSwitchOffUnknown() || !d_.LineUp()) return false;
  if (!clock_.Running()) return LineBad();
  return !clock_.OffSent() && (InDoubt() || Left() <= CEndingClock::kSwitchOffMs);
}

bool CEnding::SwitchOffFirst() {
  if (!SwitchOffDue()) return false;
  PowerDown(3);
  SendSwitchOff();
  return true;
}

bool CEnding::HeldBack(CRemote::EReply before) const { return before != CRemote::EReply::Read && LineBad(); }

CEnding::EEndAnswer CEnding::EndAnswer(bool taken, CRemote::EReply before, E_Measure kind,
                                       const AnsiString& id) const {
  if (taken) return EEndAnswer::Taken;
  if (!d_.remote_->Answered()) return EEndAnswer::Unread;
  if (d_.NoSuchMeasurement() || record_.DestroyReply(kind, id) != CRemote::EReply::Read) return EEndAnswer::Gone;
  return before == CRemote::EReply::Read ? EEndAnswer::Refused : EEndAnswer::Unconfirmed;
}

bool CEnding::AskOnceMore() {
  if (!LineBad() || !d_.LineUp()) return !LineBad();
  // The socket: its readable answer settles a switch-off no reply confirmed.
  Part([&] {
    d_.AskSocket();
    return true;
  });
  return !LineBad();
}

bool CEnding::BeforeLeave() {
  const CClockScope clock(*this);
  // (The ending asks once more where the line was bad.)
  EndStep();
  if (d_.LineGone()) return false;
  if (!record_.Unanswered() && !record_.Live()) return true;
  // Out of remote mode the tester may refuse the switch-off for good: while
  // the socket may be live or a measurement may run, it stays under remote
  // control, and the user reads what may be live.
  // (The reason is the line's: no refusal of anything is the leave's.)
  TellWhatIsLeft(true);
  d_.Warn(EWarning::RemoteNotLeft, LineBad() ? d_.TesterReason() : UnicodeString());
  ShowHeld();
  return false;
}

bool CEnding::Leave() {
  struct Leaving {
    bool& flag;
    ~Leaving() { flag = false; }
  } leaving{d_.leaving_ = true};
  bool left = d_.SendLeave();
  if (!left && d_.LineUp() && (d_.remote_->Answered() || AskOnceMore())) left = d_.SendLeave();
  if (left) NoteLeft();
  // A refusal is told with the tester's own error (the steps' reading of a
  // refusal, "not under remote control", is none of the leave's).
  if (!left)
    d_.Warn(EWarning::RemoteNotLeft,
            d_.remote_->Answered() ? GetDeviceErrorText(d_.remote_->LastCode()) : d_.TesterReason());
  return left;
}

bool CEnding::ClearForNew() {
  if (!record_.FromBefore()) return true;
  if (!record_.Blocks()) {
    // An instance the tester refused to destroy is asked once more before
    // anything new is created beside it; refused again, nothing new is
    // created while the tester keeps it.
    bool kept = false;
    askingAgain_ = true;
    for (const CTesterLeftovers::SInstance& i : std::vector(record_.Instances()))
      if (i.destroyRefused && d_.LineUp() && !Part([&] { return Destroy(i.kind, i.id); }))
        kept = kept || record_.Has(i.kind, i.id);
    askingAgain_ = false;
    if (!kept) {
      record_.Settled();
      return true;
    }
    ShowHeld();
    return false;
  }
  {
    const CRunning running(running_);
    EndStep();
  }
  if (!record_.Blocks()) {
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
  if (LineBad()) d_.Warn(d_.Unanswered());
  if (record_.IsSwitchOffUnknown() || (record_.SocketMayBeLive() && LineBad()))
    d_.Warn(EWarning::SocketOffUnconfirmed);
  else if (record_.SocketMayBeLive() && !record_.SocketLeftOn())
    d_.Warn(EWarning::SocketNotOff);
  if (record_.MayBeMeasuring()) d_.Warn(EWarning::MayStillRun);
  if (record_.Unanswered() || (record_.HasUnnamed() && !record_.NamingGivenUp()))
    d_.Warn(EWarning::InstancesMayRemain);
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
  const bool unread = state == ESocket::Unknown && d_.remote_ && !d_.remote_->Answered();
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
  switch (kind) {
    case EWarning::SocketNotOff:
    case EWarning::SocketOffUnconfirmed:
    case EWarning::MayStillRun:
    case EWarning::InstancesMayRemain:
    case EWarning::RemoteNotLeft:
      if (kind == EWarning::RemoteNotLeft) leftRemote_ = false;
      claims_.push_back({kind, record_.OffAnswers()});
      break;
    default:
      break;
  }
}

void CEnding::NoteLeft() {
  leftRemote_ = true;
  TellCorrections();
}

// A claim is taken back only on the tester's readable word: the socket read
// off since, no measurement that may run, no instance left or given up, the
// leave taken. Not while something may be live (the boxes wait until then).
void CEnding::TellCorrections() {
  if (record_.Live() && !leftRemote_) return;
  std::vector<SClaim> claims;
  claims.swap(claims_);
  for (const SClaim& c : claims) {
    EWarning since = c.kind;
    switch (c.kind) {
      case EWarning::SocketNotOff:
      case EWarning::SocketOffUnconfirmed:
        if (!record_.SocketMayBeLive() && !record_.IsSwitchOffUnknown() && record_.OffAnswers() > c.offAnswers)
          since = EWarning::SocketOffSince;
        break;
      case EWarning::MayStillRun:
        if (!record_.MayBeMeasuring() && !LineBad()) since = EWarning::StoppedSince;
        break;
      case EWarning::InstancesMayRemain:
        if (!record_.HasInstance() && !record_.HasUnnamed() && !record_.GaveUpAny() && !LineBad())
          since = EWarning::DestroyedSince;
        break;
      case EWarning::RemoteNotLeft:
        if (leftRemote_) since = EWarning::RemoteLeftSince;
        break;
      default:
        break;
    }
    if (since == c.kind) claims_.push_back(c);
    else d_.Show(since, UnicodeString());
  }
}

// --- the driver's side --------------------------------------------------------------------------

void CDriver::BeginStep() {
  ending_.EndClock();
  ending_.ShowHeld();
  warned_.clear();
  // A reading of the socket is the step's that made it.
  ending_.TakeStepSocket();
}

void CDriver::FinishStep(bool taken) {
  CTesterLeftovers& left = Left();
  if (taken && !LineGone()) left.LeaveOnForNextStep();
  if (!taken || LineGone() || left.Blocks() || MustEndNow()) EndSafely();
  left.Ended();
  ending_.ShowHeld();
}

bool CDriver::RunStep(const std::function<bool()>& step, const std::function<bool(bool)>& finishedWell) {
  bool taken = false;
  try {
    BeginStep();
    // A cancel the user gave before the step (while remote mode came on):
    // nothing is switched on.
    CheckCancel();
    taken = step();
  } catch (EProgressException) {
  } catch (const std::exception& e) {
    Warn(EWarning::Failure, measure_dialog::ExceptionText(e));
  } catch (...) {
  }
  FinishStep(finishedWell(taken));
  return taken;
}

void CDriver::OpenTest(bool open) {
  ending_.EndClock();
  ending_.ShowHeld();
  ending_.ForgetClaims();
  warned_.clear();
  progress_->ForgetCancel();
  // Whatever is still held belongs to the last test: it is ended before the
  // new test creates, switches on or starts anything.
  ending_.Record().NewTest();
  if (open) testOpen_ = true;
}

void CDriver::UserCancel() {
  progress_->MarkCancelled();
  ending_.Begin();
}

void CDriver::CheckCancel() { progress_->CheckPendingCancel(); }

bool CDriver::RepliesUnreadable() const { return remote_ && remote_->BadInARow() >= 2; }

bool CDriver::LineBad() const { return ending_.LineBad(); }

bool CDriver::MustEndNow() const { return ending_.MustEndNow(); }

EWarning CDriver::MissingReply(CRemote::EReply reply) {
  return reply == CRemote::EReply::Unreadable ? EWarning::RepliesUnreadable : EWarning::NoReply;
}

EWarning CDriver::Unanswered() const { return MissingReply(remote_ ? remote_->LastReply() : CRemote::EReply::None); }

// A reply that could not be read, or none, is told as such and not as the
// tester's refusal ("abgelehnt", "nicht angelegt", "nicht übernommen").
void CDriver::WarnFailed(EWarning refusal) {
  if (remote_ && remote_->Answered()) Warn(refusal, TesterReason());
  else Warn(Unanswered());
}

UnicodeString CDriver::TesterReason() const {
  if (!remote_) return UnicodeString();
  switch (remote_->LastReply()) {
    case CRemote::EReply::Read: return remote_->LastCode() != 0 ? RefusalText(remote_->LastCode()) : UnicodeString();
    case CRemote::EReply::Unreadable: return UnreadableText();
    case CRemote::EReply::None: return NoReplyText();
  }
  return UnicodeString();
}

void CDriver::ForgetShown(EWarning kind, const UnicodeString& detail) {
  warned_.erase(std::u16string(WarningText(kind, detail).view()));
}

void CDriver::Show(EWarning kind, const UnicodeString& detail) {
  const UnicodeString text = WarningText(kind, detail);
  if (!warned_.insert(std::u16string(text.view())).second) return;
  // A reason told as the detail of a box is not told again on its own.
  if (!detail.IsEmpty()) warned_.insert(std::u16string(detail.view()));
  ending_.NoteShown(kind);
  const bool correction = IsCorrection(kind);
  Part([&] {
    Dialogs::MessageDlg(text, correction ? Platform::mtInformation : Platform::mtWarning,
                        Platform::MsgDlgButton(Platform::mbOK));
    return true;
  });
}

void CDriver::Warn(EWarning kind, const UnicodeString& detail) { WarnAbout(kind, kind, detail); }

void CDriver::WarnAbout(EWarning kind, EWarning about, const UnicodeString& detail) {
  auto show = [this, about](EWarning k, const UnicodeString& d) {
    if (ending_.Holds(k)) ending_.Hold(k, d, about);
    else Show(k, d);
  };
  if (LineGone()) {
    // The line first (once until the next connection); any other failure is
    // the line's.
    if (!lostLineShown_) {
      lostLineShown_ = true;
      show(EWarning::LinkLost, UnicodeString());
    }
    if (TellsWhatIsLeft(kind)) show(kind, detail);
    return;
  }
  if (RepliesUnreadable() || (LineBad() && ClaimsTheTestersWord(kind))) {
    // Likewise replies that cannot be read, or none: the failure is the
    // line's, and nothing is told as the tester's word that it did not say.
    show(Unanswered(), UnicodeString());
    if (TellsWhatIsLeft(kind)) show(kind, detail);
    return;
  }
  if (kind == EWarning::StopRefused && !Left().SocketMayBeLive()) kind = EWarning::StopRefusedNoSocket;
  show(kind, detail);
}

// A step's safe end is asked for now: it runs on the ending's clock.
bool CDriver::EndSafely() {
  ending_.Begin();
  return ending_.EndStep();
}

AnsiString CDriver::NamedInstance(const AnsiString& reply, const AnsiString& name) {
  if (!remote_ || !remote_->Accepted()) return AnsiString();
  try {
    return remote_->ParseInstanceId(reply, name);
  } catch (const System::Sysutils::Exception&) {
    return AnsiString();
  }
}

// The tester numbers its instances as it creates them, so a create it answers
// names the number after those that the creates without a readable reply may
// have made: these are destroyed like any other (a number it does not hold
// it answers as unknown). Asked only on a line whose last reply read; a
// create to name them that is not answered readably (which may have made one
// more) or is refused ends the naming: the user learns that measurements may
// be left on the tester.
void CDriver::DestroyUnnamed() {
  CTesterLeftovers& left = Left();
  while (left.HasUnnamed() && !left.NamingGivenUp() && LineUp() && !LineBad()) {
    const E_Measure kind = left.FirstUnnamed();
    const AnsiString name = MeasureName(kind);
    AnsiString reply;
    remote_->CreateInstance(GetMeasuringType(kind), name, reply);
    const AnsiString id = NamedInstance(reply, name);
    if (id.IsEmpty()) {
      if (!remote_->Answered()) left.MayHaveCreated(kind);
      left.GiveUpNaming();
      Warn(EWarning::InstancesMayRemain, TesterReason());
      return;
    }
    left.InstanceCreated(kind, id);
    int unnamed = left.TakeUnnamed(kind);
    int number = 0;
    if (!ParseInstanceNumber(id, number)) continue;
    for (int n = number - 1; unnamed > 0 && n > 0; --n) {
      const AnsiString before(std::to_string(n));
      if (left.Has(kind, before)) continue;
      left.InstanceCreated(kind, before);
      --unnamed;
    }
  }
}

}  // namespace VARD
