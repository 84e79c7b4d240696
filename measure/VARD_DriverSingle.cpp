// One measuring step of a host test procedure: the function is prepared on
// the tester and then runs in the measuring dialog.
#include "BTL_AFC_AAuto_FormCreator.h"
#include "SysUtils.h"
#include "VARD_AddIn.h"
#include "VARD_DLG_MeasureShared.h"
#include "VARD_DLG_MeasureTripleValue.h"
#include "VARD_Driver.h"
#include "VARD_DriverPort.h"

namespace VARD {

// A function that does not start (unknown here, or refused by the tester)
// answers false: the host must not take a step without a value as measured.
// Every step that is not taken ends safely and answers the user's cancel;
// nothing raised on the way reaches the host.
bool CDriver::MeasureSingle(int time, AW::CResults& results, const UnicodeString& limitText,
                            AW::CValues values, AW::CFuncElecSafety record, bool socketOff) {
  const bool taken = RunStep(
      [&] { return RunSingle(time, results, limitText, std::move(values), std::move(record), socketOff); },
      [](bool taken) { return taken; });
  if (!taken) progress_->ForgetCancel();
  return taken;
}

bool CDriver::RunSingle(int time, AW::CResults& results, const UnicodeString& limitText,
                        AW::CValues values, AW::CFuncElecSafety record, bool socketOff) {
  definitionTexts_.clear();
  instanceId_ = AnsiString();
  if (remote_) remote_->Parser().translations = deviceTexts_;
  measureMap_ = TheAddIn().GetMeasureMap();

  const AnsiString functionId(record.FunctionId);
  const auto found = measureMap_.find(functionId);
  if (found == measureMap_.end()) return false;
  currentKind_ = found->second;
  // With remote mode refused the step does not measure and says why.
  if (!remoteMode_) {
    Warn(notInRemoteMode_);
    return false;
  }
  // Nothing is created on a socket that no step left live, nor on what an
  // ending left.
  if (!ending_.BeforeStep(socketOff)) return false;

  CMeasureParameter definitions;
  if (!PrepareStep(currentKind_, definitions, instanceId_)) return false;
  definitionTexts_ = remote_->Parser().parameterIds;

  BTL::GAuto_FormPtr<TDLG_MeasureTripleValue> dialog;
  const CStrVec parameters = SetMeasureParameters(currentKind_, functionId, definitions, std::move(values));
  dialog->SetParameterList(parameters);
  dialog->SetRPECatalogue(catalogues_.RPE);
  dialog->SetRISOCatalogue(catalogues_.RISO);
  dialog->SetIPECatalogue(catalogues_.IPE);
  dialog->SetIBCatalogue(catalogues_.IB);
  dialog->SetIGCatalogue(catalogues_.IG);
  dialog->SetIACatalogue(catalogues_.IA);
  dialog->SetIPCatalogue(catalogues_.IP);
  CDriverPort port(*this);
  return dialog->Execute(&port, currentKind_, limitText, &results, multimeter_, time, instanceId_,
                         definitions, std::move(record));
}

}  // namespace VARD
