// Connects a test host to the add-in's code linked into the test program.
#pragma once
#include "TestHost.h"
#include "UiDriver.h"

extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace TestSupport {

// Runs the handshake. A second handshake in the same process finds the class
// registry handed over already; its report is declined.
inline void ConnectInProcess(TH::TestHost& host) {
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  Platform::ScriptedUi ui;
  ui.defaultAnswer = Platform::IDNO;
  Platform::UiGuard guard(ui);
  host.CallPlova();
}

}  // namespace TestSupport
