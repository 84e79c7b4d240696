// What the measurement driver and its dialogs tell the user when a step does
// not go as it should. A warning is a kind, chosen where the failure is met;
// the driver decides what is shown (CDriver::Warn: once a step, the line's
// fate first) and only then is the kind turned into its text.
#pragma once
#include "UString.h"

namespace VARD {

enum class EWarning {
  LinkLost,           // the line to the tester is gone
  RepliesUnreadable,  // the tester's replies cannot be read
  NoReply,            // the tester does not answer
  SocketNotOff,       // the socket could not be switched off: switch the tester off
  SocketOffUnconfirmed,  // the socket's switch-off could not be confirmed: switch the tester off
  SocketNotOn,        // the socket could not be switched on (detail: why)
  StopRefused,        // the tester refused the stop: the socket may be live
  StopRefusedNoSocket,  // the tester refused the stop: the measurement may still run
  MayStillRun,        // the line went: the measurement may still run
  NotPrepared,        // the tester did not create the measurement (detail: why)
  NotConvertible,     // values of the step that do not convert (detail: the lines)
  ParameterRefused,   // parameters the tester did not take (detail: the lines)
  DumpMismatch,       // parameters the tester holds otherwise (detail: the lines)
  NotStarted,         // the tester did not start the measurement (detail: why)
  NoReadings,         // the tester brings no values (detail: why)
  NoRemoteMode,       // the tester is not in remote mode
  KeptInstance,       // the tester refused to destroy the measurement (detail: why)
  SwitchedOffByTester,  // the tester switched the socket off during the reading
  RemoteNotLeft,      // the tester may still be under remote control (detail: why)
  SocketFoundLive,    // the socket was live without this test's activation: it was switched off
  PowerDownNotWaited,  // the device's power-down time was not waited for before the switch-off (detail: why)
  InstancesMayRemain,  // instances that no create could name may be left on the tester (detail: why)
  SafetyCutOff,       // the software's safety cut-off (detail: the value)
  LimitExceeded,      // the step's limit was exceeded (detail: the value)
  SocketStateRefused,  // the tester refused to tell the socket's state: it was switched off (detail: why)
  Failure,            // any other failure (detail: its message)
  // What the tester answered later in the same test, against a box shown
  // before (information, no warning):
  SocketOffSince,     // the socket has since been read off
  StoppedSince,       // the measurement has since been stopped
  DestroyedSince,     // the instances left have since been destroyed
  RemoteLeftSince,    // the tester has since been let out of remote mode
};

// A box that takes back what an earlier one claimed.
bool IsCorrection(EWarning kind);

// A warning of what may hold on the tester (the socket, a measurement or
// instances that may be left or kept, remote mode, the power-down time not
// waited for): the user reads it once a test, with the detail of when it was
// first met, unless a box has taken it back since.
bool IsFact(EWarning kind);

// The text the user reads: the kind's own text, then the detail on a line of
// its own (a list of parameter lines follows directly; a failure is its
// message alone).
UnicodeString WarningText(EWarning kind, const UnicodeString& detail = UnicodeString());

// Why the tester gave no usable answer, in the user's words: its refusal (by
// its error code; a command refused because the tester is out of remote mode
// reads as such), a reply that cannot be read, or none.
UnicodeString RefusalText(int code);
UnicodeString UnreadableText();
UnicodeString NoReplyText();

}  // namespace VARD
