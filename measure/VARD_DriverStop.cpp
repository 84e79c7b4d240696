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

// A stop the tester answers with a refusal after one that no readable reply
// answered may have stopped it all the same: it is no refusal but a stop that
// could not be confirmed.
bool CDriver::StopMeasure(E_Measure kind, const AnsiString& instanceId) {
  if (stopped_) return true;
  const int type = GetMeasuringType(kind);
  try {
    // A lost line was reported where it was found; there is nothing to send.
    // A stop that no readable reply answered goes again only once a reply
    // reads.
    const CRemote::EReply before = Left().StopReply(kind, instanceId);
    if (!LineUp() || (before != CRemote::EReply::Read && LineBad())) {
      stopReply_ = before;
      return false;
    }
    stopped_ = remote_->StopMeasure(type, instanceId);
    // Not asked again once its reply was not read while it may run: the
    // switch-off comes first.
    if (!stopped_ && Wait(kStopRetryPauseMs, false) == EWaitEnd::Elapsed)
      stopped_ = remote_->StopMeasure(type, instanceId);
    stopReply_ = remote_->LastReply();
    if (stopped_) {
      Left().Stopped(kind, instanceId);
    } else if (stopReply_ != CRemote::EReply::Read) {
      Left().StopUnknown(kind, instanceId, stopReply_);
    } else if (before != CRemote::EReply::Read) {
      stopReply_ = before;
    }
    // The stop's outcome is settled above: a settling query the tester refuses
    // after an accepted stop does not make it a refused one. A tester whose
    // last reply was not read is not asked.
    if ((kind == emRPE || kind == emIPE || kind == emContinuityTest) && !LineBad() &&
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

// Only in remote mode, or where it may be on (an entry that was not answered
// readably): out of it the tester takes no destroy.
bool CDriver::EndMeasure(E_Measure kind, const AnsiString& instanceId) {
  try {
    if ((remoteMode_ || remoteModeMayBeOn_) && remote_) {
      // A destroy that no readable reply answered goes again only once a
      // reply reads.
      const CRemote::EReply before = Left().DestroyReply(kind, instanceId);
      if (!LineUp() || (before != CRemote::EReply::Read && LineBad())) return false;
      // An instance the tester does not hold is gone as well.
      const bool destroyed = remote_->DestructInstance(GetMeasuringType(kind), instanceId) ||
                             (remote_->Answered() && remote_->LastCode() == kNoSuchMeasurement);
      if (destroyed) {
        Left().Destroyed(kind, instanceId);
        return true;
      }
      if (!remote_->Answered()) {
        // One that no readable reply answered may have been done: it is no
        // refusal, and it goes again at the next ending, which tells the
        // user unless its repeat settles it.
        Left().DestroyUnknown(kind, instanceId, remote_->LastReply());
        ending_.Hold(Unanswered(), UnicodeString(),
                     [kind, instanceId](const CTesterLeftovers& r) { return r.Has(kind, instanceId); });
      } else if (before != CRemote::EReply::Read) {
        // Refused after one that may have been done (a tester may answer an
        // instance it no longer holds with another code): not confirmed,
        // never "refused"; the tester may still hold it. A stopped one is
        // inert and not asked again.
        Warn(MissingReply(before));
        Warn(EWarning::InstancesMayRemain);
        if (!Left().IsStarted(kind, instanceId)) Left().Destroyed(kind, instanceId);
      } else {
        // An instance the tester keeps is told to the user; what was measured
        // stands.
        Warn(EWarning::KeptInstance, TesterReason());
      }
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
