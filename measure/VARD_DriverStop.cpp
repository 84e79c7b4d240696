// Stopping a running measurement (with the settling time of the functions
// that run on the power socket) and destroying its instance.
#include "SysUtils.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {
constexpr std::uint32_t kStopRetryPauseMs = 500;
constexpr int kSettlingSteps = 25;
// The tester's error code of a measurement it does not hold.
constexpr int kNoSuchMeasurement = 303;
}  // namespace

bool CDriver::StopMeasure(E_Measure kind, const AnsiString& instanceId) {
  if (stopped_) return true;
  const int type = GetMeasuringType(kind);
  try {
    // A lost line was reported where it was found; there is nothing to send.
    // A stop that the tester's replies could not confirm goes again only
    // once they can be read.
    if (!LineUp() || (leftovers_.IsStopUnconfirmed(kind, instanceId) && RepliesUnreadable())) return false;
    stopped_ = remote_->StopMeasure(type, instanceId);
    // Not asked again once its replies cannot be read while it may run: the
    // switch-off comes first.
    if (!stopped_ && Wait(kStopRetryPauseMs, false) == EWaitEnd::Elapsed)
      stopped_ = remote_->StopMeasure(type, instanceId);
    stopReply_ = remote_->LastReply();
    if (stopped_) leftovers_.Stopped(kind, instanceId);
    else if (stopReply_ != CRemote::EReply::Read) leftovers_.StopUnconfirmed(kind, instanceId);
    // The stop's outcome is settled above: a settling query the tester refuses
    // after an accepted stop does not make it a refused one. A tester whose
    // replies cannot be read is not asked.
    if ((kind == emRPE || kind == emIPE || kind == emContinuityTest) && !RepliesUnreadable() &&
        SocketState() == ESocket::On) {
      // The tester settles with the socket on before it takes the next command.
      const std::uint32_t pause = kind == emRPE ? 100 : 20;
      BTL::GAuto_FormPtr<TDLG_PROGBAR> settling;
      settling->BeginStopMeasure(kSettlingSteps);
      settling->Start();
      try {
        for (int i = 0; i < kSettlingSteps && Wait(pause, false) == EWaitEnd::Elapsed; ++i) settling->Step();
      } catch (EProgressException) {
        settling->Finish();
        throw;
      }
      settling->Finish();
    }
  } catch (EProgressException) {
    throw epUserCancel;
  } catch (const System::Sysutils::Exception& e) {
    Warn(EWarning::Failure, e.Message);
    return false;
  }
  return stopped_;
}

bool CDriver::EndMeasure(E_Measure kind, const AnsiString& instanceId) {
  try {
    if (remoteMode_ && remote_) {
      // A destroy that the tester's replies could not confirm goes again
      // only once they can be read.
      if (!LineUp() || (leftovers_.IsDestroyUnconfirmed(kind, instanceId) && RepliesUnreadable())) return false;
      // An instance the tester does not hold is gone as well.
      const bool destroyed = remote_->DestructInstance(GetMeasuringType(kind), instanceId) ||
                             (remote_->Answered() && remote_->LastCode() == kNoSuchMeasurement);
      if (destroyed) {
        leftovers_.Destroyed(kind, instanceId);
        return true;
      }
      // An instance the tester keeps is told to the user; what was measured
      // stands. A destroy whose reply could not be read (or did not come) may
      // have been done: it is no refusal, and the instance is destroyed again
      // at the end.
      if (!remote_->Answered()) leftovers_.DestroyUnconfirmed(kind, instanceId);
      WarnFailed(EWarning::KeptInstance);
      return false;
    }
    if (remote_ && remote_->Log())
      remote_->Log()->WriteComment(AnsiString("<< LogComment: The instance could not be deleted. Remote: ") +
                                   (remoteMode_ ? "-1" : "0") + " [Func: CDriver::EndMeasure(...)]!");
    return false;
  } catch (EProgressException) {
    throw epUserCancel;
  } catch (const System::Sysutils::Exception& e) {
    Warn(EWarning::Failure, e.Message);
    return false;
  }
}

}  // namespace VARD
