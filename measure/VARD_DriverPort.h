// The measurement driver as the measuring dialogs see it: each call goes to
// the driver's operation of that name (only the order of the arguments
// differs; a preparation is one of the step's, which says why it failed).
// MeasureSingle hands one of these to the measuring dialog.
#pragma once
#include "VARD_Driver.h"
#include "VARD_MeasureDriverPort.h"

namespace VARD {

// Stands between the measuring dialogs and the driver, so that the dialogs depend on
// IMeasureDriver alone. It keeps no state of its own: whatever one call leaves for the next lives
// in the CDriver behind it. A step runs PrepareMeasure first, whose instance id and definitions
// RunMeasure then needs.
class CDriverPort final : public IMeasureDriver {
 public:
  explicit CDriverPort(CDriver& driver) : d_(driver) {}

  bool PrepareMeasure(E_Measure kind, CMeasureParameter& definitions,
                      AnsiString& instanceId) override {
    return d_.PrepareStep(kind, definitions, instanceId);
  }
  void FillParameterTables() override { d_.FillParameterTables(); }
  CStrVec SetMeasureParameters(E_Measure kind, const AnsiString& functionId, AW::CValues values,
                               CMeasureParameter definitions) override {
    return d_.SetMeasureParameters(kind, functionId, std::move(definitions), std::move(values));
  }
  bool RunMeasure(E_Measure kind, const AnsiString& functionId, CMeasureParameter definitions,
                  const AnsiString& instanceId) override {
    // functionId and instanceId are both AnsiString, so swapping them here would still compile.
    return d_.RunMeasure(kind, functionId, instanceId, std::move(definitions));
  }
  bool EndMeasurement(E_Measure kind, const AnsiString& instanceId, EMeasurementEnd end) override {
    return d_.Ending().EndMeasurement(kind, instanceId, end);
  }
  ESocket SocketState() override { return d_.SocketState(); }
  EWaitEnd Wait(std::uint32_t ms, bool cancellable) override { return d_.Wait(ms, cancellable); }
  AW::CResultValue GetLiveValues(E_Measure kind, const AnsiString& instanceId,
                                 AW::CFuncElecSafety record, bool& found) override {
    // The driver's call wants a result object besides the record; this one lives just for the
    // call, and the dialog gets the call's return value.
    AW::CResultValue value;
    return d_.GetLiveValues(kind, instanceId, std::move(record), value, found);
  }
  // The driver's call takes no such text, so the first parameter stays unnamed.
  AW::CResults GetLiveVoltage(const UnicodeString&, E_Measure kind, const AnsiString& instanceId,
                              bool& found) override {
    return d_.GetLiveVoltage(kind, instanceId, found);
  }
  bool IsLinkOk() override { return d_.IsLinkOk(); }
  bool MustEndNow() override { return d_.MustEndNow(); }
  void UserCancel() override { d_.UserCancel(); }
  void UserStop() override { d_.UserStop(); }
  bool EndSafely() override { return d_.EndSafely(); }
  bool NothingLive() override { return d_.NothingLive(); }
  UnicodeString ReadingFailure() override { return d_.ReadingFailure(); }
  AnsiString GetDefinitionText(const AnsiString& key) override { return d_.GetDefinitionText(key); }
  // The same global record decides the text ids in GetTextIdByFirmware.
  UnicodeString GetFirmware() override { return GlobalTesterInfo().Firmware; }
  // The interface's first flag is the driver's multimeter switch.
  void SetFirstFlag(bool on) override { d_.SetMultimeter(on); }
  bool GetFirstFlag() override { return d_.IsMultimeter(); }
  void Warn(EWarning kind, const UnicodeString& detail) override { d_.Warn(kind, detail); }

 private:
  // Not owned: the driver must outlive the port.
  CDriver& d_;
};

}  // namespace VARD
