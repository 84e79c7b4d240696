// What the measuring dialogs ask of the measurement driver: preparing and
// starting the function on the tester, reading its live values, stopping and
// ending it, the power socket and the tester's texts. The measurement driver
// serves it; tests put a scripted driver in its place.
#pragma once
#include <cstdint>
#include <vector>

#include "AW_Results.h"
#include "AW_TesterRecords.h"
#include "UString.h"
#include "VARD_MeasureParameter.h"
#include "VARD_MeasureWarnings.h"
#include "VARD_Types.h"

namespace VARD {

// The tester's identifiers of the parameters set for a function.
using CStrVec = std::vector<AnsiString>;

// The power socket as the tester reports it: on (active and hot), off (it
// said not active, or active and not hot) or unknown (an answer could not be
// read, or none came). Only the tester's own answer is off.
enum class ESocket { Off, On, Unknown };

// How a wait of the driver ended: its time ran out, or earlier by the user's
// pending cancel, by replies that cannot be read while the socket may be live
// or a measurement may run ("must end now"), or by the lost line.
enum class EWaitEnd { Elapsed, Cancelled, EndNow, LineGone };

// What the end of one measurement takes with it: the stop alone (a host
// step's close; the step's end destroys it), the stop and the destroy, or
// those and the socket's switch-off (the multimeter).
enum class EMeasurementEnd { Stop, StopAndDestroy, StopDestroyAndSwitchOff };

class IMeasureDriver {
 public:
  virtual ~IMeasureDriver() = default;

  // Chooses and creates the function on the tester; true with a non-empty
  // instance id. The definitions are filled from the tester's reply.
  virtual bool PrepareMeasure(E_Measure kind, CMeasureParameter& definitions,
                              AnsiString& instanceId) = 0;
  // Refills the parameter catalogues with their constant entries.
  virtual void FillParameterTables() = 0;
  // Writes the values over the function's variable catalogue fields; the
  // tester's identifiers of the parameters taken.
  virtual CStrVec SetMeasureParameters(E_Measure kind, const AnsiString& functionId,
                                       AW::CValues values, CMeasureParameter definitions) = 0;
  // Sets the parameters and starts the instance; true when it runs.
  virtual bool RunMeasure(E_Measure kind, const AnsiString& functionId,
                          CMeasureParameter definitions, const AnsiString& instanceId) = 0;
  // The end of the measurement, which the driver's ending sends: the stop
  // and what `end` takes with it; a stop the tester does not confirm ends
  // everything at once, and the user is told. True when the tester has
  // stopped it (maybe to the ending's repeat).
  virtual bool EndMeasurement(E_Measure kind, const AnsiString& instanceId, EMeasurementEnd end) = 0;
  // The power socket as the tester reports it.
  virtual ESocket SocketState() = 0;
  // The driver's one wait (see EWaitEnd); messages are processed meanwhile.
  // `cancellable` false: the user's cancel does not end it (a wait of the
  // ending that the cancel asked for).
  virtual EWaitEnd Wait(std::uint32_t ms, bool cancellable = true) = 0;
  // The value the function displays; `found` is set only when one was taken.
  virtual AW::CResultValue GetLiveValues(E_Measure kind, const AnsiString& instanceId,
                                         AW::CFuncElecSafety record, bool& found) = 0;
  // The resistance and voltage of the insulation pair functions, in a new
  // host result list; `found` is set when at least one value came.
  virtual AW::CResults GetLiveVoltage(const UnicodeString& functionId, E_Measure kind,
                                      const AnsiString& instanceId, bool& found) = 0;
  // False once the line to the tester is gone.
  virtual bool IsLinkOk() = 0;
  // A reply of the tester was not read (none came within its time, or none
  // that could be read), or the ending's time asks for the switch-off, while
  // the socket may be live or a measurement may run: the step ends safely
  // now.
  virtual bool MustEndNow() = 0;
  // The user cancelled in the measuring dialog: the driver keeps the cancel
  // until a step reports it (no switch-on, no start). The ending's clock
  // begins at the press.
  virtual void UserCancel() = 0;
  // The user asked for the measurement's stop (Stop, the window closed, the
  // PRCD prompt's Cancel or close): the ending's clock begins at the press,
  // and an exchange in flight gets only what it leaves; the stop itself goes
  // once the exchange has returned.
  virtual void UserStop() = 0;
  // Stops, switches off and destroys whatever the step left on the tester;
  // true when it is left safe (a refusal has been shown to the user).
  virtual bool EndSafely() = 0;
  // Nothing may be live on the tester: no socket that may carry mains, no
  // measurement that may run.
  virtual bool NothingLive() = 0;
  // Why the last reading brought no value; empty when not known.
  virtual UnicodeString ReadingFailure() = 0;
  // The tester's identifier of a parameter by its definition key; empty when
  // the tester's definitions do not name it.
  virtual AnsiString GetDefinitionText(const AnsiString& key) = 0;
  // The firmware text of the connected tester.
  virtual UnicodeString GetFirmware() = 0;
  // The multimeter state (the driver's first flag).
  virtual void SetFirstFlag(bool on) = 0;
  virtual bool GetFirstFlag() = 0;
  // A warning to the user (the driver shows each once a step, and the
  // lost-connection text in place of what a lost line caused).
  virtual void Warn(EWarning kind, const UnicodeString& detail = UnicodeString()) = 0;
};

}  // namespace VARD
