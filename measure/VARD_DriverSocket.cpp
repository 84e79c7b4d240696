// The tester's power socket: switching it on for a function that needs it
// (with the warning, the activation text and the device's setup time),
// the countdowns, and the end of a host test step (the switch-off is the
// ending's: VARD_Ending.cpp).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "AWU_AddIn.h"
#include "Clock.h"
#include "Forms.h"
#include "SysUtils.h"
#include "UTL_STR_Utilities.h"
#include "VARD_AddIn.h"
#include "VARD_DLG_PS_Activ.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {
constexpr int kActivationTries = 6;
constexpr std::uint32_t kPreStepMs = 50;
constexpr std::uint32_t kActivationPauseMs = 250;
constexpr std::uint32_t kOnPollMs = 300;
constexpr std::uint32_t kCountdownPollMs = 50;
constexpr std::uint32_t kWaitSliceMs = 50;
// A reply that could not be read and took no longer than this is noise on a
// line that answers.
constexpr std::uint32_t kNoisyReplyMs = 1000;

const char* const kFaultFirmwares[] = {"03.00.00", "03.01.00", "03.03.00", "03.03.01"};

void Sleep(std::uint32_t ms) { Platform::Clock().Sleep(ms); }
}  // namespace

std::int16_t CDriver::SetupSeconds() const {
  std::int16_t s;
  std::memcpy(&s, deviceInfo_.Block3, sizeof s);
  return s;
}

std::int16_t CDriver::PowerDownSeconds() const {
  std::int16_t s;
  std::memcpy(&s, deviceInfo_.Block3 + sizeof s, sizeof s);
  return s;
}

// Hot is asked only of an active socket, and not once the user's press asked
// for an ending (PressPending): the ending asks what it needs. A query that
// failed or could not be read, or was not asked, gives Unknown, never the
// tester's "off".
// Every readable answer settles the record here.
ESocket CDriver::AskSocket() {
  if (!remote_) return ESocket::Off;
  ESocket state = ESocket::Unknown;
  const CRemote::EAnswer active = remote_->PowerSocketActive();
  if (active != CRemote::EAnswer::Yes) {
    if (active == CRemote::EAnswer::No) state = ESocket::Off;
  } else if (!ending_.PressPending()) {
    const CRemote::EAnswer hot = remote_->PowerSocketHot();
    if (hot != CRemote::EAnswer::Unknown) state = hot == CRemote::EAnswer::Yes ? ESocket::On : ESocket::Off;
  }
  if (state != ESocket::Unknown) Left().SocketRead(state);
  return state;
}

// After one noisy reply (quick, but not to be read) on a line whose last reply
// read, the socket is asked once more, so that a single noisy reply neither
// skips the device's power-down countdown nor has the next step send its
// activation to a live socket as to a dead one. A reply that does not come,
// or comes too slowly, is a line gone bad: the socket may be live, and the
// switch-off must not wait for a second one. A refusal is the tester's word.
ESocket CDriver::SocketState() {
  const bool lineBad = Line() >= ELine::Missed;
  const std::uint32_t start = Platform::Clock().TickCount();
  const ESocket state = AskSocket();
  if (state != ESocket::Unknown || lineBad || remote_->LastReply() != CRemote::EReply::Unreadable || Line() >= ELine::Closed ||
      Platform::Clock().TickCount() - start >= kNoisyReplyMs)
    return state;
  return AskSocket();
}

EWaitEnd CDriver::Wait(std::uint32_t ms, bool cancellable) { return WaitFor(ms, cancellable, true); }

EWaitEnd CDriver::WaitFor(std::uint32_t ms, bool cancellable, bool endsNow) {
  const std::uint32_t start = Platform::Clock().TickCount();
  for (;;) {
    if (Line() == ELine::Gone) return EWaitEnd::LineGone;
    ending_.Watch();
    if (endsNow && MustEndNow()) return EWaitEnd::EndNow;
    if (CancelPending() && cancellable) return EWaitEnd::Cancelled;
    const std::uint32_t elapsed = Platform::Clock().TickCount() - start;
    if (elapsed >= ms) return EWaitEnd::Elapsed;
    Sleep(std::min(kWaitSliceMs, ms - elapsed));
    Forms::ProcessMessages();
  }
}

bool CDriver::HasFaultCondition(E_Measure kind, const AnsiString& functionId) const {
  if (kind != emIPE && kind != emIB) return false;
  const UnicodeString& firmware = GlobalTesterInfo().Firmware;
  if (std::none_of(std::begin(kFaultFirmwares), std::end(kFaultFirmwares),
                   [&firmware](const char* f) { return firmware == UnicodeString(AnsiString(f)); }))
    return false;
  UnicodeString key;
  if (kind == emIPE) {
    auto it = catalogues_.IPE.find(functionId);
    if (it != catalogues_.IPE.end()) key = it->second.Condition;
  } else {
    auto it = catalogues_.IB.find(functionId);
    if (it != catalogues_.IB.end()) key = it->second.Condition;
  }
  return key.Length() > 1 && key == u"TS1343";
}

AnsiString CDriver::ActivationText(int polarity, E_Measure kind, const AnsiString& functionId,
                                   bool& ok) const {
  ok = false;
  const int limit = settings_.DifferentialCurrentControlLimit;
  if (limit != 10 && limit != 30) return AnsiString();
  ok = true;
  return AnsiString(MeasureName(emRegular + polarity)) +
         (HasFaultCondition(kind, functionId) ? " true false " : " false false ") + (limit == 30 ? "0.03" : "0.01");
}

bool CDriver::HandlePowerSocket(E_Measure kind, const AnsiString& instanceId, const AnsiString& polarity,
                                const AnsiString& functionId) {
  if (!remote_) return true;
  const CRemote::EAnswer needs = remote_->NeedsPowerSocket(GetMeasuringType(kind), instanceId);
  if (needs == CRemote::EAnswer::No) return true;
  // A question the tester did not answer in so many words is no "no": the step
  // ends with the reason, and a function that needs mains never starts without
  // the socket.
  if (needs == CRemote::EAnswer::Unknown) {
    WarnFailed(EWarning::SocketNotOn);
    return false;
  }
  try {
    // The state as the step found it, where the step read it before it
    // created anything and nothing switched the socket since; else found
    // now. One live that no step of this test left on is not this step's to
    // use, and one whose state cannot be read may be live: either goes off
    // first, and the step goes on as with the socket off.
    std::optional<ESocket> before = ending_.TakeStepSocket();
    if (!before) before = ending_.FindSocket(true);
    if (!before) return false;
    const bool wasOn = *before == ESocket::On;
    // Only the two polarities name an entry in the measurement table; any other
    // index ends the step with the warning.
    const UnicodeString index(polarity);
    if (!UTL::IsInteger(index) || (polarity != "0" && polarity != "1")) {
      Warn(EWarning::SocketNotOn);
      return false;
    }
    bool limitOk = false;
    const AnsiString text = ActivationText(polarity == "1" ? 1 : 0, kind, functionId, limitOk);
    if (!limitOk) return false;

    // A wait ended by the user's cancel raises it; one ended otherwise ends
    // the switch-on.
    auto waited = [this](std::uint32_t ms) {
      const EWaitEnd end = Wait(ms);
      if (end == EWaitEnd::Cancelled) CheckCancel();
      return end == EWaitEnd::Elapsed;
    };
    const bool warn = settings_.DisplayWarningForSocket;
    auto preSteps = [&] {
      for (int i = 0; i < 5; ++i) {
        progress_->Step();
        if (!waited(kPreStepMs)) return false;
      }
      return true;
    };
    if (warn && !preSteps()) {
      Warn(EWarning::SocketNotOn);
      return false;
    }
    if (!wasOn && warn) {
      BTL::GAuto_FormPtr<TDLG_PS_Activ> dialog;
      if (!dialog->Execute()) return false;
    }
    progress_->BeginPowerSocketActivation(true);
    progress_->Start();
    if (!warn && !preSteps()) {
      progress_->Finish();
      Warn(EWarning::SocketNotOn);
      return false;
    }
    // A cancel pressed at any moment before keeps the socket off.
    CheckCancel();
    // Another polarity: the socket goes off first, confirmed as any switch-off.
    if (wasOn && UnicodeString(text) != lastSocketText_ && !ending_.SwitchOff(ESocket::On, 0)) {
      progress_->Finish();
      return false;
    }
    const bool liveBefore = wasOn || Left().SocketMayBeLive();
    bool refused = false;
    if (!ActivatePowerSocket(text, refused)) {
      // A tester that refused every activation in so many words (out of remote
      // mode, say) has not switched the socket on: unless it was live before,
      // it counts as off and is not switched off again.
      if (refused && !liveBefore) Left().SocketSwitchedOff();
      progress_->Finish();
      WarnFailed(EWarning::SocketNotOn);
      return false;
    }
    lastSocketText_ = UnicodeString(text);
    ESocket state = SocketState();
    for (int tests = 0; state != ESocket::On && tests < kSocketTests; ++tests) {
      if (!waited(kOnPollMs)) break;
      state = SocketState();
      progress_->Step();
    }
    // A cancel during the last polls ends the step before the measurement
    // starts.
    CheckCancel();
    progress_->Finish();
    // A socket that never reports live ends the step with the warning; one
    // whose state the tester did not tell readably ends it with that reason
    // (it may be live: the ending switches it off).
    if (state != ESocket::On) {
      if (state == ESocket::Unknown) Warn(Unanswered());
      else Warn(EWarning::SocketNotOn);
      return false;
    }
    if (!wasOn && !multimeter_ && CountsDown(SetupSeconds())) {
      RunCountdown(1, SetupSeconds());
      // The measuring dialog's cancel ends the countdown and the step, so
      // that the socket does not stay live for the rest of it.
      CheckCancel();
    }
    return true;
  } catch (EProgressException) {
    progress_->Finish();
    throw epUserCancel;
  } catch (const System::Sysutils::Exception& e) {
    progress_->Finish();
    throw System::Sysutils::Exception(e.Message);
  }
}

// The tries end as soon as the replies cannot be read, the line is gone or the
// user cancels.
bool CDriver::ActivatePowerSocket(const AnsiString& text, bool& refused) {
  refused = false;
  if (!remote_ || !ending_.ClearForNew()) return false;
  // Even a refused or unanswered activation may have put mains on the socket.
  Left().ActivationSent();
  // Whether the tester answered each try with a refusal of its own.
  bool everyRefused = true;
  auto attempt = [&] {
    const bool ok = remote_->ActivatePowerSocket(text);
    everyRefused = everyRefused && !ok && remote_->Answered();
    return ok;
  };
  bool ok = attempt();
  EWaitEnd end = EWaitEnd::Elapsed;
  for (int tries = 1; !ok && tries < kActivationTries; ++tries) {
    // No pause between the second try and the third.
    end = Wait(tries == 2 ? 0 : kActivationPauseMs);
    if (end != EWaitEnd::Elapsed) break;
    ok = attempt();
  }
  if (end == EWaitEnd::Cancelled) CheckCancel();
  refused = !ok && everyRefused;
  return ok;
}

// Between steps: what the switch-off has to tell is told once its commands
// are done.
bool CDriver::SwitchOffPowerSocket(bool withCountdown) {
  const bool off = ending_.SwitchOff(withCountdown ? 3 : 0);
  ending_.ShowHeld();
  return off;
}

// A line lost at the socket's query before a step is a warning to the user,
// never an exception ("PortError") that reaches the host.
bool CDriver::SwitchOffBetweenSteps(bool withCountdown) {
  try {
    return SwitchOffPowerSocket(withCountdown);
  } catch (const System::Sysutils::Exception& e) {
    Warn(EWarning::Failure, e.Message);
  } catch (...) {
  }
  return false;
}

bool CDriver::SendDeactivate() {
  Left().SwitchOffSent();
  const bool taken = remote_->DeactivatePowerSocket();
  if (taken) Left().SwitchOffAccepted();
  return taken;
}

bool CDriver::RunCountdown(int kind, int seconds) {
  return CountDown(kind, seconds) == EWaitEnd::Elapsed && !DriverCountdownFlags().Ended;
}

EWaitEnd CDriver::CountDown(int kind, int seconds) {
  switch (kind) {
    case 1: progress_->BeginSetupTime(seconds); break;
    case 2: progress_->BeginPowerDownBeforeSwitchOff(seconds); break;
    case 3: progress_->BeginPowerDownBeforeSwitchOffNoCancel(seconds); break;
    case 4: progress_->BeginPowerDownFinalSwitchOff(seconds); break;
    default: break;
  }
  CCountdownFlags& flags = DriverCountdownFlags();
  flags.Ended = false;
  progress_->Start();
  // A negative time has no practical limit: the user ends it.
  const std::uint32_t limit = seconds < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds) * 1000u;
  const std::uint32_t start = Platform::Clock().TickCount();
  std::uint32_t tick = 1;
  EWaitEnd end = EWaitEnd::Elapsed;
  while (Platform::Clock().TickCount() - start < limit && !flags.Ended) {
    if (Platform::Clock().TickCount() - start > tick * 1000u) {
      ++tick;
      progress_->CountdownTick();
    }
    if ((end = Wait(kCountdownPollMs)) != EWaitEnd::Elapsed) break;
  }
  progress_->CountdownTick();
  progress_->Finish();
  return end;
}

// With the host's option 0 and a test open, the end of the test switches the
// socket off (after the device's power-down time) and destroys the step's
// instance; the ending then runs whatever the option, so that no test ends
// with the socket live or an instance on the tester, and what it cannot end
// is the last test's for the next one.
void CDriver::EndTest() {
  SetThirdFlag(false);
  bool endOfStep = false;
  try {
    if (testOpen_) {
      AW::CTestOptions options;
      TheAddIn().GetTestOptions(&options, false);
      endOfStep = options.EndOfStep == 0;
    }
  } catch (...) {
    // The host's options not read: the ending still runs.
  }
  ending_.EndTest(endOfStep);
}

}  // namespace VARD
