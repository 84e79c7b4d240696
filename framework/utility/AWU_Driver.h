// Base of a tester driver: state flags, the device under test, the search
// for the tester over the serial ports, and the signals of a search.
#pragma once
#include <vector>

#include "AWU_DetectionSettings.h"
#include "AW_Module.h"
#include "AW_Results.h"

namespace AWU {

class ADriver {
 public:
  enum ESignal { sigSearchStarted = 0, sigTesterFound = 1, sigNoTester = 2 };

  ADriver() = default;
  ADriver(const ADriver&) = delete;
  ADriver& operator=(const ADriver&) = delete;
  virtual ~ADriver() = default;

  // Probes the ports of the settings in order and stops at the first tester
  // that answers; false at once when detection is off.
  virtual bool Detect(const UnicodeString& model, AW::ADetectionHandler& handler,
                      ADetectionSettings& settings);
  // Whether a tester answers on the port (0 for COM1).
  virtual bool ProbePort(int /*port*/) { return false; }
  virtual void SetDeviceInfo(const AW::CDeviceInfo&) {}
  virtual void SetFirstFlag(bool on) { first_ = on; }
  virtual bool GetFirstFlag() { return first_; }
  virtual void SetSecondFlag(bool on) { second_ = on; }
  virtual void SetThirdFlag(bool on) { third_ = on; }
  virtual bool GetThirdFlag() { return third_; }
  virtual bool MeasureFunction(bool, AW::THostValue, AW::THostValue, AW::CValues values,
                               AW::CFuncElecSafety function) {
    return false;
  }
  // Plays the tones of a signal; never raises.
  virtual void PlaySignal(int kind);

 protected:
  AW::CTesterInfo testerInfo_;
  UnicodeString text_;

 private:
  bool first_ = false;
  bool second_ = false;
  bool third_ = false;
};

}  // namespace AWU
