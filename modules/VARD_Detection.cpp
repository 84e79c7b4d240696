/*
 * Both modules' detection requests run through one routine and differ only in the tester object
 * they make. While a driver connects, g_connecting points to it, which is how a cancel reaches the
 * running search. The search toggle matters only when no driver exists: a first module's failed
 * search leaves it false, so the second module's request skips the search and sets it true again.
 */
#include "VARD_Detection.h"

#include "VARD_Driver.h"
#include "VARD_Globals.h"
#include "VARD_Modules.h"
#include "VARD_Testers.h"

namespace VARD {

CSearchToggle& SearchToggle() {
  static CSearchToggle toggle(true);
  return toggle;
}

namespace {
// Constructed at load, before the host calls anything.
[[maybe_unused]] const CSearchToggle& g_toggleAtLoad = SearchToggle();

// The driver that connects in the detection that runs.
CDriver* g_connecting = nullptr;

bool Connect(CDriver& driver, AW::ADetectionHandler& handler) {
  struct CConnecting {
    explicit CConnecting(CDriver& driver) { g_connecting = &driver; }
    // Runs also when ConnectDevice throws, so a later cancel cannot reach a driver that is no
    // longer connecting.
    ~CConnecting() { g_connecting = nullptr; }
  } connecting(driver);
  return driver.ConnectDevice(handler);
}
}  // namespace

void CancelDetection() {
  if (CRemote* remote = g_connecting ? g_connecting->Remote() : nullptr) remote->CancelSearch();
}

bool DetectTester(AW::AM_Tester& module, AW::ADetectionHandler& handler, TMakeTester make) {
  bool answer = false;
  try {
    if (CDriver* driver = GetGlobalDriver()) {
      answer = driver->IsConnected() || Connect(*driver, handler);
      if (answer) handler.OnTesterFound(make(module, *driver));
    } else if (SearchToggle().IsSet()) {
      auto* driver = new CDriver();
      if (Connect(*driver, handler)) {
        handler.OnTesterFound(make(module, *driver));
        answer = true;
      } else {
        delete driver;
      }
    }
  } catch (...) {
  }
  // Outside the try block, so that a caught exception flips it too.
  SearchToggle().Invert();
  return answer;
}

bool CSTester_Modul::DetectTester(AW::ADetectionHandler& handler) {
  return VARD::DetectTester(*this, handler, [](AW::AM_Tester& m, CDriver& d) -> AW::ATester* {
    return new CSTester(&m, &d);
  });
}

void CSTester_Modul::UserCancel() { CancelDetection(); }

void CFTModule::UserCancel() { CancelDetection(); }

bool CFTModule::DetectTester(AW::ADetectionHandler& handler) {
  return VARD::DetectTester(*this, handler, [](AW::AM_Tester& m, CDriver& d) -> AW::ATester* {
    return new CFunctionTester(&m, &d);
  });
}

}  // namespace VARD
