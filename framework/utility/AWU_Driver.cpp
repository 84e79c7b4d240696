/*
 * Searches the serial ports for a tester, calling ProbePort in the order of the settings until one
 * answers, with a signal before and after. When detection is off, it plays nothing and saves
 * nothing.
 */
#include "AWU_Driver.h"

#include "BTL_Tools.h"

namespace AWU {

bool ADriver::Detect(const UnicodeString& model, AW::ADetectionHandler& handler,
                     ADetectionSettings& settings) {
  if (!settings.IsDetectionActive()) return false;
  PlaySignal(sigSearchStarted);
  const std::vector<int> ports = settings.PortsToProbe();
  settings.SaveSettings();
  bool found = false;
  for (int port : ports) {
    // Ports count from 0, so port 2 is announced as "COM 3".
    handler.OnProbePort(UnicodeString(u"COM ") + System::Sysutils::IntToStr(port + 1), model);
    if (ProbePort(port)) {
      found = true;
      break;
    }
  }
  PlaySignal(found ? sigTesterFound : sigNoTester);
  return found;
}

void ADriver::PlaySignal(int kind) {
  static const std::vector<int> tones[] = {
      {440, 660, 880}, {880, 660, 440}, {660, 440, 660, 440}};
  // The kind indexes the table above, so other values must end here.
  if (kind < 0 || kind > 2) return;
  try {
    for (int frequency : tones[kind]) BTL::Tone(frequency, 100);
  } catch (...) {
  }
}

}  // namespace AWU
