// What a tester search needs of the add-in's settings: the switch "Detection
// active", the ports to probe and writing the settings back.
#pragma once
#include <vector>

namespace AWU {

class ADetectionSettings {
 public:
  virtual bool IsDetectionActive() = 0;
  // Serial port numbers to probe, in order (0 for COM1), with the used port
  // taken into account.
  virtual std::vector<int> PortsToProbe() = 0;
  virtual void SaveSettings() = 0;

 protected:
  ~ADetectionSettings() = default;
};

}  // namespace AWU
