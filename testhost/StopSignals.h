// The signals that stop the test host (SIGINT, SIGTERM, SIGHUP) are the
// user's cancel: the handler only notes the first one, and the user at the
// terminal (ConsoleUi) cancels what the add-in waits on at its next message
// pump, so that the add-in's own ending runs; the running command starts
// nothing new, ends its test the way a host does, and the host exits with
// 128 and the signal's number. A second signal ends the host at once,
// removing its temporary installation first.
// The standard output or error closed (its reader gone, its terminal hung up,
// a write to it failed) is the user's cancel as the first signal is: no write
// ends the host (SIGPIPE is caught), and the host exits with 128 and SIGPIPE's
// number.
// Ctrl-Z (SIGTSTP) and the terminal's stops of a background job (SIGTTIN,
// SIGTTOU) while the tester may be live (a TesterLive scope is open) are the
// user's cancel as the first signal is, and the host stops (SIGSTOP) only
// once the scope ends, the tester safe, saying whether that cancel cut what
// ran short; after it is continued, the command ends as it then stands (a
// command cut short as cancelled). The later key wins: a stop signal (Ctrl-C)
// or a continue (SIGCONT, "fg") before the host stopped undoes the held stop
// (the cancel stands). With nothing live the host stops at once.
#pragma once
#include <string>

namespace TH {

// Installs the handlers (a signal that the host was started with ignored
// stays ignored, as a background job's SIGINT does); a write to a pipe whose
// reader is gone fails instead of ending the host. A standard output or error
// not open at the start, or that is the full device, counts as closed.
void CatchStopSignals();
// The first stop signal received; 0 while none came.
int StopSignal();
// "SIGINT", "SIGTERM", "SIGHUP" (else "signal N").
std::string SignalName(int signal);
// The standard output or error that can no longer be written ("standard
// output", "standard error"), null while both can: one not open at the start,
// one that a write failed on, and with `readers` one whose reader is gone (a
// pipe whose reader closed it, a terminal hung up). Once found, kept.
const char* ClosedOutput(bool readers);
// Whether the output was found closed before any stop signal came: the host
// stops for it.
bool ClosedBeforeSignal();
// The stop of job control held while the tester may be live; 0 while none came.
int HeldStop();
// Whether a stop signal, a stop of job control or a continue reached the host.
bool Signalled();
// The user's cancel: a stop signal, a held stop or a closed output.
bool HostCancelled();

// Whether a TesterLive scope is open.
bool TesterMayBeLive();

// While one lives, the tester may be live (a test, the multimeter dialog,
// the tester search before them): a stop of job control is held until the
// last one ends.
class TesterLive {
 public:
  TesterLive();
  ~TesterLive();
  TesterLive(const TesterLive&) = delete;
  TesterLive& operator=(const TesterLive&) = delete;
  // The tester is safe: a stop held meanwhile and not undone stops the host
  // now, once its reason is written (the writer given a bounded time):
  // `cancelled` says whether the user's cancel cut what ran short, or came
  // once its work was done (only its ending ran after it). A held stop that
  // a continue undid is told.
  void End(bool cancelled);

 private:
  bool ended_ = false;
};

// The folder that a second signal removes before the host ends; empty: none.
// Kept as given until it is set again.
void RemoveOnSecondSignal(const std::string& folder);

}  // namespace TH
