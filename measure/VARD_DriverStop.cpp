// Stopping a running measurement (with the settling time of the functions
// that run on the power socket) and destroying its instance.
#include "Clock.h"
#include "SysUtils.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {
constexpr std::uint32_t kStopRetryPauseMs = 500;
constexpr int kSettlingSteps = 25;
}  // namespace

bool CDriver::StopMeasure(E_Measure kind, const AnsiString& instanceId) {
  if (stopped_) return true;
  const int type = GetMeasuringType(kind);
  try {
    // A lost line was reported where it was found; there is nothing to send.
    if (!LineUp()) return false;
    stopped_ = remote_->StopMeasure(type, instanceId);
    if (!stopped_) {
      Platform::Clock().Sleep(kStopRetryPauseMs);
      stopped_ = remote_->StopMeasure(type, instanceId);
    }
    if (stopped_) leftovers_.Stopped(kind, instanceId);
    // Mended: a settling query the tester refused after an accepted stop made
    // the stop count as refused. A tester whose replies cannot be read is not
    // asked.
    if ((kind == emRPE || kind == emIPE || kind == emContinuityTest) && !RepliesUnreadable() &&
        SocketState() == ESocket::On) {
      // The tester settles with the socket on before it takes the next command.
      const std::uint32_t pause = kind == emRPE ? 100 : 20;
      BTL::GAuto_FormPtr<TDLG_PROGBAR> settling;
      settling->BeginStopMeasure(kSettlingSteps);
      settling->Start();
      try {
        for (int i = 0; i < kSettlingSteps; ++i) {
          Platform::Clock().Sleep(pause);
          settling->Step();
        }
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
      if (!LineUp()) return false;
      const bool destroyed = remote_->DestructInstance(GetMeasuringType(kind), instanceId);
      if (destroyed) leftovers_.Destroyed(kind, instanceId);
      // Mended: the tester kept its instance without a word. What was
      // measured stands; the user learns that the tester holds it.
      else Warn(EWarning::KeptInstance, TesterReason());
      return destroyed;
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
