// Stopping a running measurement (with the settling time of the functions
// that run on the power socket) and destroying its instance: the driver's
// commands only send and note what the tester said; the ending decides what
// goes and what goes again.
#include "SysUtils.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {
constexpr std::uint32_t kStopRetryPauseMs = 500;
constexpr int kSettlingSteps = 25;
// The tester's error code of a measurement it does not hold.
constexpr int kNoSuchMeasurement = 303;
// The pause before the multimeter's stop switches a live socket off.
constexpr std::uint32_t kSocketOffPauseMs = 2000;
}  // namespace

bool CDriver::StopMeasure(E_Measure kind, const AnsiString& instanceId) { return ending_.Stop(kind, instanceId); }

bool CDriver::EndMeasure(E_Measure kind, const AnsiString& instanceId) { return ending_.Destroy(kind, instanceId); }

bool CDriver::SendStop(E_Measure kind, const AnsiString& instanceId) {
  stopped_ = remote_->StopMeasure(GetMeasuringType(kind), instanceId);
  if (stopped_) Left().Stopped(kind, instanceId);
  else if (!remote_->Answered()) Left().StopUnknown(kind, instanceId, remote_->LastReply());
  return stopped_;
}

bool CDriver::NoSuchMeasurement() const {
  return remote_->Answered() && remote_->LastCode() == kNoSuchMeasurement;
}

bool CDriver::SendDestroy(E_Measure kind, const AnsiString& instanceId) {
  // An instance the tester does not hold is gone as well.
  const bool destroyed = remote_->DestructInstance(GetMeasuringType(kind), instanceId) || NoSuchMeasurement();
  if (destroyed) Left().Destroyed(kind, instanceId);
  else if (!remote_->Answered()) Left().DestroyUnknown(kind, instanceId, remote_->LastReply());
  return destroyed;
}

// A stop the tester answers with a refusal after one that no readable reply
// answered may have stopped it all the same: it is no refusal but a stop that
// could not be confirmed.
bool CEnding::Stop(E_Measure kind, const AnsiString& id) {
  if (d_.stopped_) return true;
  try {
    // A lost line was reported where it was found; there is nothing to send.
    // A stop that no readable reply answered goes again only once a reply
    // reads (what it may have left running is told when the ending is done).
    const CRemote::EReply before = record_.StopReply(kind, id);
    if (!d_.LineUp() || HeldBack(before)) return false;
    bool stopped = d_.SendStop(kind, id);
    EEndAnswer answer = EndAnswer(stopped, before, kind, id);
    // A refusal is asked once more. Not one whose reply was not read while
    // it may run (the switch-off comes first), nor one the tester no longer
    // holds: it is no stop the tester took, but nothing runs, and its
    // destroy tells whether it is gone.
    if ((answer == EEndAnswer::Refused || answer == EEndAnswer::Unconfirmed) &&
        d_.Wait(kStopRetryPauseMs, false) == EWaitEnd::Elapsed) {
      stopped = d_.SendStop(kind, id);
      answer = EndAnswer(stopped, before, kind, id);
    }
    const CRemote::EReply reply = d_.remote_->LastReply();
    if (answer == EEndAnswer::Gone) record_.NotRunning(kind, id);
    // The stop's outcome is settled above: a settling query the tester refuses
    // after an accepted stop does not make it a refused one. A tester whose
    // last reply was not read is not asked.
    if ((kind == emRPE || kind == emIPE || kind == emContinuityTest) && !LineBad() &&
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
    if (!d_.stopped_ && answer != EEndAnswer::Gone && d_.LineUp()) {
      if (answer == EEndAnswer::Refused) d_.Warn(EWarning::StopRefused);
      else d_.WarnAbout(CDriver::MissingReply(answer == EEndAnswer::Unread ? reply : before), EWarning::StopRefused);
    }
  } catch (EProgressException) {
    throw epUserCancel;
  } catch (const System::Sysutils::Exception& e) {
    d_.Warn(EWarning::Failure, e.Message);
    return false;
  }
  return d_.stopped_;
}

// Only in remote mode, or where it may be on (an entry that was not answered
// readably): out of it the tester takes no destroy.
bool CEnding::Destroy(E_Measure kind, const AnsiString& id) {
  try {
    if ((d_.remoteMode_ || d_.remoteModeMayBeOn_) && d_.remote_) {
      // A destroy that no readable reply answered goes again only once a
      // reply reads.
      const CRemote::EReply before = record_.DestroyReply(kind, id);
      if (!d_.LineUp() || HeldBack(before)) return false;
      switch (EndAnswer(d_.SendDestroy(kind, id), before, kind, id)) {
        case EEndAnswer::Taken:
          return true;
        case EEndAnswer::Unread:
          // One that no readable reply answered may have been done: it is no
          // refusal, and it goes again at the next ending, which tells the
          // user unless its repeat settles it.
          Hold(d_.Unanswered(), UnicodeString(), EWarning::Failure,
               [kind, id](const CTesterLeftovers& r) { return r.Unsettled(kind, id); });
          break;
        case EEndAnswer::Gone:
          // Refused after one that may have been done: the tester may no
          // longer hold it, or may still. Its refusal is told with what may
          // be left; a stopped one is inert and not asked again.
          d_.Warn(EWarning::InstancesMayRemain, d_.TesterReason());
          if (!record_.IsStarted(kind, id)) record_.GiveUp(kind, id);
          break;
        case EEndAnswer::Refused:
        case EEndAnswer::Unconfirmed: {
          // An instance the tester keeps is told to the user; what was
          // measured stands, and its destroy is asked once more before
          // anything new is created beside it, where a refusal is told again.
          const UnicodeString reason = d_.TesterReason();
          record_.DestroyRefused(kind, id);
          if (askingAgain_) d_.ForgetShown(EWarning::KeptInstance, reason);
          d_.Warn(EWarning::KeptInstance, reason);
          break;
        }
      }
      return false;
    }
    if (d_.remote_ && d_.remote_->Log())
      d_.remote_->Log()->WriteComment(AnsiString("<< LogComment: The instance could not be deleted. Remote: ") +
                                      (d_.remoteMode_ ? "-1" : "0") + " [Func: CDriver::EndMeasure(...)]!");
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
    return !d_.LineGone() && record_.StopConfirmed(kind, id);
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
