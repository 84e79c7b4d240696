// The tester search both modules answer the host's detection with: one
// shared measurement driver, and a process-wide toggle that keeps a failed
// search from running twice in a row when the host asks both modules.
#pragma once
#include "AW_Module.h"

namespace VARD {

class CDriver;

// One boolean, true from library load on; each detection flips it.
class CSearchToggle {
 public:
  explicit CSearchToggle(bool set) : set_(set) {}
  bool IsSet() const { return set_; }
  void Invert() { set_ = !set_; }

 private:
  bool set_;
};

CSearchToggle& SearchToggle();

// Makes a tester object of a module's class on the shared driver; the object
// belongs to the host once it is handed over.
using TMakeTester = AW::ATester* (*)(AW::AM_Tester& module, CDriver& driver);

// A connected driver gives a new tester object without a search; a driver
// left unconnected tries to connect again; without a driver a new one
// searches, unless the toggle says the last search failed. A driver made here
// that finds nothing is deleted. Nothing raised reaches the host; the toggle
// is flipped in every case.
bool DetectTester(AW::AM_Tester& module, AW::ADetectionHandler& handler, TMakeTester make);

// The host's cancel while a detection searches (a module's UserCancel): the
// search ends as the user's cancel at its next read, before any further
// command (CRemote::CancelSearch). Without a detection it does nothing.
void CancelDetection();

}  // namespace VARD
