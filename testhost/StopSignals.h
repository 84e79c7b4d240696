// The signals that stop the test host (SIGINT, SIGTERM, SIGHUP) are the
// user's cancel: the handler only notes the first one, and the user at the
// terminal (ConsoleUi) cancels what the add-in waits on at its next message
// pump, so that the add-in's own ending runs; the running command starts
// nothing new, ends its test the way a host does, and the host exits with
// 128 and the signal's number. A second signal ends the host at once,
// removing its temporary installation first.
#pragma once
#include <string>

namespace TH {

// Installs the handlers (a signal that the host was started with ignored
// stays ignored, as a background job's SIGINT does).
void CatchStopSignals();
// The first stop signal received; 0 while none came.
int StopSignal();
// "SIGINT", "SIGTERM", "SIGHUP" (else "signal N").
std::string SignalName(int signal);
// The folder that a second signal removes before the host ends; empty: none.
// Kept as given until it is set again.
void RemoveOnSecondSignal(const std::string& folder);

}  // namespace TH
