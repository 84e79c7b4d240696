// What the ending (CEnding) asks of the measurement driver: the facts of the
// line and of the step, the end commands that only send and note what the
// tester said, the waits, and what the user is told. The driver serves it;
// a test may put a scripted one in its place.
#pragma once
#include <cstdint>

#include "UString.h"
#include "VARD_MeasureDriverPort.h"
#include "VARD_MeasureWarnings.h"
#include "VARD_Remote.h"
#include "VARD_Types.h"

namespace VARD {

class IEndingPort {
 public:
  virtual ~IEndingPort() = default;

  // --- the line and its last reply (CRemote) ---------------------------------
  virtual ELine Line() const = 0;
  // The last command got a readable reply (taken or refused).
  virtual bool Answered() const = 0;
  virtual CRemote::EReply LastReply() const = 0;
  // The tester's code of the last readable reply (0: taken).
  virtual int LastCode() const = 0;
  // An exchange is in flight; LimitExchange gives it at most `ms` more.
  virtual bool Exchanging() const = 0;
  virtual void LimitExchange(std::uint32_t ms) = 0;
  // When the present run of replies not read began.
  virtual std::uint32_t BadSince() const = 0;
  // The line's pace: how long its replies have lately taken.
  virtual std::uint32_t Pace() const = 0;
  // The line delivers whole answers late (CWire::LateWhole).
  virtual bool LateWhole() const = 0;
  // A comment in the protocol log, where one is kept.
  virtual void LogComment(const AnsiString& comment) = 0;

  // --- the step ---------------------------------------------------------------
  // Remote mode is on; on or maybe on (an entry not answered readably) with
  // a line to the tester.
  virtual bool IsRemoteMode() const = 0;
  virtual bool MayBeInRemoteMode() const = 0;
  // The step's measure kind and instance.
  virtual E_Measure CurrentKind() const = 0;
  virtual AnsiString CurrentInstance() const = 0;
  // The tester took a stop of the newest instance.
  virtual bool IsStopped() const = 0;
  virtual void SetStopped(bool stopped) = 0;
  // The device's power-down time in seconds.
  virtual std::int16_t PowerDownSeconds() const = 0;

  // --- the commands (each only sends and notes what the tester said) ----------
  virtual bool SendStop(E_Measure kind, const AnsiString& instanceId) = 0;
  virtual bool SendDestroy(E_Measure kind, const AnsiString& instanceId) = 0;
  virtual bool SendDeactivate() = 0;
  virtual bool SendLeave() = 0;
  // The last command was answered: the tester holds no such measurement.
  virtual bool NoSuchMeasurement() const = 0;
  // The socket as the tester reports it (asked once more after one noisy
  // reply), or asked once.
  virtual ESocket SocketState() = 0;
  virtual ESocket AskSocket() = 0;

  // --- waits --------------------------------------------------------------------
  virtual EWaitEnd Wait(std::uint32_t ms, bool cancellable) = 0;
  // A countdown of the kind, and how it ended.
  virtual EWaitEnd CountDown(int kind, int seconds) = 0;

  // --- what the user is told ---------------------------------------------------
  virtual void Warn(EWarning kind, const UnicodeString& detail = UnicodeString()) = 0;
  virtual void WarnAbout(EWarning kind, EWarning about, const UnicodeString& detail = UnicodeString()) = 0;
  virtual void WarnFailed(EWarning refusal) = 0;
  // A box now (each text once a step), and a box of this step that may be
  // shown again.
  virtual void Show(EWarning kind, const UnicodeString& detail) = 0;
  virtual void ForgetShown(EWarning kind, const UnicodeString& detail) = 0;
  // The warning for a command not answered readably, and the tester's reason
  // for the last command's failure in the user's words.
  virtual EWarning Unanswered() const = 0;
  virtual UnicodeString TesterReason() const = 0;
};

}  // namespace VARD
