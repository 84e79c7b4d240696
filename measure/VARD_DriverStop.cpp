// Stopping a running measurement and destroying its instance: the driver's
// commands only send and note what the tester said; the ending decides what
// goes and what goes again (VARD_Ending.cpp).
#include "SysUtils.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {
// The tester's error code of a measurement it does not hold.
constexpr int kNoSuchMeasurement = 303;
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
  const bool taken = remote_->DestructInstance(GetMeasuringType(kind), instanceId);
  if (taken) Left().NumberHeld(instanceId);
  const bool destroyed = taken || NoSuchMeasurement();
  if (destroyed) Left().SaidGone(kind, instanceId);
  else if (!remote_->Answered()) Left().DestroyUnknown(kind, instanceId, remote_->LastReply());
  return destroyed;
}

}  // namespace VARD
