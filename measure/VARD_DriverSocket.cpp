// The tester's power socket: switching it on for a function that needs it
// (with the warning, the activation text and the device's setup time),
// switching it off (after the device's power-down time), the countdowns, and
// the end of a host test step.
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
constexpr int kSocketTests = 25;
constexpr std::uint32_t kPreStepMs = 50;
constexpr std::uint32_t kActivationPauseMs = 250;
constexpr std::uint32_t kOnPollMs = 300;
constexpr std::uint32_t kOffPollMs = 250;
constexpr std::uint32_t kCountdownPollMs = 50;

const char* const kFaultFirmwares[] = {"03.00.00", "03.01.00", "03.03.00", "03.03.01"};

// Countdowns run only for an open-ended (negative) time or more than 2 s.
bool CountsDown(int seconds) { return seconds < 0 || seconds > 2; }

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

bool CDriver::IsPowerSocketOn() { return SocketState() == ESocket::On; }

// Hot is asked only of an active socket. Mended: a query that failed or could
// not be read counted as the tester's "off".
CDriver::ESocket CDriver::SocketState() {
  if (!remote_) return ESocket::Off;
  const CRemote::EAnswer active = remote_->PowerSocketActive();
  if (active != CRemote::EAnswer::Yes) return active == CRemote::EAnswer::No ? ESocket::Off : ESocket::Unknown;
  const CRemote::EAnswer hot = remote_->PowerSocketHot();
  if (hot == CRemote::EAnswer::Unknown) return ESocket::Unknown;
  return hot == CRemote::EAnswer::Yes ? ESocket::On : ESocket::Off;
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
  if (!remote_ || !remote_->NeedsPowerSocket(GetMeasuringType(kind), instanceId)) return true;
  try {
    const bool wasOn = IsPowerSocketOn();
    // Mended: the index chose a name in the measurement table unchecked; only
    // the two polarities have one.
    const UnicodeString index(polarity);
    if (!UTL::IsInteger(index) || (polarity != "0" && polarity != "1")) {
      Warn(EWarning::SocketNotOn);
      return false;
    }
    bool limitOk = false;
    const AnsiString text = ActivationText(polarity == "1" ? 1 : 0, kind, functionId, limitOk);
    if (!limitOk) return false;

    const bool warn = settings_.DisplayWarningForSocket;
    auto preSteps = [this] {
      for (int i = 0; i < 5; ++i) {
        progress_->Step();
        Sleep(kPreStepMs);
      }
    };
    if (warn) preSteps();
    if (!wasOn && warn) {
      BTL::GAuto_FormPtr<TDLG_PS_Activ> dialog;
      if (!dialog->Execute()) return false;
    }
    progress_->BeginPowerSocketActivation(true);
    progress_->Start();
    if (!warn) preSteps();
    // A cancel pressed at any moment before keeps the socket off.
    progress_->CheckUserCancel();
    if (wasOn && UnicodeString(text) != lastSocketText_) remote_->DeactivatePowerSocket();
    const bool liveBefore = wasOn || leftovers_.SocketMayBeLive();
    bool refused = false;
    if (!ActivatePowerSocket(text, refused)) {
      // Mended: a tester that refused every activation in so many words (out
      // of remote mode, say) has not switched the socket on; it was told to
      // switch the tester off all the same.
      if (refused && !liveBefore) leftovers_.SocketSwitchedOff();
      progress_->Finish();
      Warn(EWarning::SocketNotOn, TesterReason());
      return false;
    }
    lastSocketText_ = UnicodeString(text);
    bool on = IsPowerSocketOn();
    for (int tests = 0; !on && tests < kSocketTests && !RepliesUnreadable(); ++tests) {
      on = IsPowerSocketOn();
      progress_->Step();
      Sleep(kOnPollMs);
    }
    // Mended: a cancel during the last polls was not seen, and the step
    // started the measurement and took its value.
    progress_->CheckUserCancel();
    progress_->Finish();
    // Mended: a socket that never reported live ended the run without a word.
    if (!on) {
      Warn(EWarning::SocketNotOn);
      return false;
    }
    if (!wasOn && !multimeter_ && CountsDown(SetupSeconds())) RunCountdown(1, SetupSeconds());
    return on;
  } catch (EProgressException) {
    progress_->Finish();
    throw epUserCancel;
  } catch (const System::Sysutils::Exception& e) {
    progress_->Finish();
    throw System::Sysutils::Exception(e.Message);
  }
}

bool CDriver::ActivatePowerSocket(const AnsiString& text, bool& refused) {
  refused = false;
  if (!remote_) return false;
  // Even a refused or unanswered activation may have put mains on the socket.
  leftovers_.ActivationSent();
  // Whether the tester answered each try with a refusal of its own.
  bool everyRefused = true;
  auto attempt = [&] {
    const bool ok = remote_->ActivatePowerSocket(text);
    everyRefused = everyRefused && !ok && remote_->LastReply() == CRemote::EReply::Read;
    return ok;
  };
  if (attempt()) return true;
  Sleep(kActivationPauseMs);
  bool ok = attempt();
  for (int tries = 2; !ok && tries < kActivationTries; ++tries) {
    ok = attempt();
    if (!ok) Sleep(kActivationPauseMs);
  }
  refused = !ok && everyRefused;
  return ok;
}

// A socket whose state cannot be read is switched off all the same, at once.
bool CDriver::SwitchOffPowerSocket(bool withCountdown) {
  const ESocket state = SocketState();
  if (state == ESocket::Off) return true;
  if (state == ESocket::On && withCountdown && CountsDown(PowerDownSeconds())) RunCountdown(3, PowerDownSeconds());
  return SendSwitchOff();
}

// Mended: a line lost at the socket's query before a step reached the host as
// its exception ("PortError").
bool CDriver::SwitchOffBetweenSteps(bool withCountdown) {
  try {
    return SwitchOffPowerSocket(withCountdown);
  } catch (const System::Sysutils::Exception& e) {
    Warn(EWarning::Failure, e.Message);
  } catch (...) {
  }
  return false;
}

// Mended: a refused switch-off returned false without a word, and the socket
// stayed live.
bool CDriver::SendSwitchOff() {
  if (!remote_->DeactivatePowerSocket()) {
    Warn(EWarning::SocketNotOff);
    return false;
  }
  return WaitSocketOff();
}

// Only the tester's own "off" counts; while its answers cannot be read it is
// not asked on.
bool CDriver::WaitSocketOff() {
  ESocket state = SocketState();
  Sleep(kOffPollMs);
  for (int tests = 0; state != ESocket::Off && tests < kSocketTests && !RepliesUnreadable(); ++tests) {
    state = SocketState();
    Sleep(kOffPollMs);
  }
  if (!RepliesUnreadable()) state = SocketState();
  if (state != ESocket::Off) {
    Warn(EWarning::SocketNotOff);
    return false;
  }
  leftovers_.SocketSwitchedOff();
  return true;
}

bool CDriver::RunCountdown(int kind, int seconds) {
  switch (kind) {
    case 1: progress_->BeginSetupTime(seconds); break;
    case 2: progress_->BeginPowerDownBeforeSwitchOff(seconds); break;
    case 3: progress_->BeginPowerDownBeforeSwitchOffNoCancel(seconds); break;
    case 4: progress_->BeginPowerDownFinalSwitchOff(seconds); break;
    default: break;
  }
  CCountdownFlags& flags = DriverCountdownFlags();
  flags.Cancelled = false;
  flags.Ended = false;
  progress_->Start();
  // A negative time has no practical limit: the user ends it.
  const std::uint32_t limit = seconds < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds) * 1000u;
  const std::uint32_t start = Platform::Clock().TickCount();
  std::uint32_t tick = 1;
  while (Platform::Clock().TickCount() - start < limit && !flags.Ended) {
    if (Platform::Clock().TickCount() - start > tick * 1000u) {
      ++tick;
      progress_->CountdownTick();
    }
    Sleep(kCountdownPollMs);
    Forms::ProcessMessages();
  }
  // Taken before the last tick: a tick that fills the bar fires the dialog's
  // finish event too, which is not the user's "Beenden".
  const bool endedByUser = flags.Ended;
  progress_->CountdownTick();
  progress_->Finish();
  return !endedByUser;
}

// Mended: with the host's option other than 0 (or no open test) the end of
// the test left the socket live and the instance on the tester.
void CDriver::EndTest() {
  SetThirdFlag(false);
  try {
    if (testOpen_) {
      AW::CTestOptions options;
      TheAddIn().GetTestOptions(&options, false);
      if (options.EndOfStep == 0) {
        if (IsPowerSocketOn()) {
          if (CountsDown(PowerDownSeconds())) RunCountdown(4, PowerDownSeconds());
          SwitchOffPowerSocket(false);
        }
        // An instance the step has destroyed already is not destroyed twice.
        if (leftovers_.Has(currentKind_, instanceId_)) EndMeasure(currentKind_, instanceId_);
      }
    }
  } catch (...) {
    // A lost line or a cancelled countdown: the safe ending still runs.
  }
  EndSafely();
}

}  // namespace VARD
