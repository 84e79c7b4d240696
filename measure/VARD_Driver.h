// The measurement driver: the one object of the add-in that talks to the
// tester for the host's test procedures. It owns the remote connection (and
// so the port and the protocol log), the progress dialog of its operations,
// the parameter catalogues of the measuring functions, the host's device
// description, the tester's language texts and its list of measuring
// definitions.
//
// At most one driver lives at a time; while it lives it is the global driver
// and its connection the global remote connection.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "AWU_Driver.h"
#include "AW_Module.h"
#include "AW_Results.h"
#include "AW_TesterRecords.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "UString.h"
#include "VARD_Ending.h"
#include "VARD_EndingPort.h"
#include "VARD_IniFile.h"
#include "VARD_MeasureDriverPort.h"
#include "VARD_MeasureParameter.h"
#include "VARD_MeasureWarnings.h"
#include "VARD_ParameterCatalogues.h"
#include "VARD_ProgressDLG.h"
#include "VARD_Remote.h"
#include "VARD_Types.h"

namespace VARD {

// A sequence of 8-bit texts; as the variable-parameter list the tester's
// parameter identifiers that a host step supplies.
using CStrVec = std::vector<AnsiString>;

// The tester's identity of the add-in: written by each successful connection,
// empty until the first. Its firmware is "the firmware" of the driver.
AW::CTesterInfo& GlobalTesterInfo();

// The ending (CEnding) reaches it only through its port (IEndingPort).
class CDriver : public AWU::ADriver, private IEndingPort {

 public:
  // Becomes the global driver; copies the add-in's measure map; creates the
  // remote connection last, which becomes the global remote connection.
  CDriver();
  // Ends safely what is left on the tester and leaves remote mode as
  // SetPCMode(false) does; then clears the global driver, empties the
  // protocol version and deletes the remote connection once, clearing the
  // global one.
  ~CDriver() override;

  // --- connection and remote mode -------------------------------------------
  // Searches and identifies the tester, takes its language texts (from the
  // cached file while the firmware is the one recorded) and its list of
  // measuring definitions. Never shows a message; false on any failure.
  bool ConnectDevice(AW::ADetectionHandler& handler);
  // The device name of the open port; empty without one.
  AnsiString GetPortName() const;
  // Whether the function is in the measure map and, for a firmware below
  // "03.00.00", not one of the functions that firmware lacks.
  bool IsFunctionAvailable(const UnicodeString& functionId) const;
  // Enters or leaves the tester's remote mode; nothing is sent when it is
  // in that mode already. Before it leaves, the safe ending switches off and
  // destroys what is left on the tester (out of remote mode the tester may
  // refuse both); while something may be live that no readable reply
  // answered, the leave does not go out. A leave that is not done (held,
  // refused, not answered readably) is told, and keeps the mode. An entry
  // whose reply could not be read (or did not come) may have taken effect:
  // the steps do not measure, and the leave goes out all the same.
  bool SetPCMode(bool on);
  void SetDeviceInfo(const AW::CDeviceInfo& info) override;
  // False once the line to the tester is gone (a write that failed on a port
  // that is still open is no lost line).
  bool IsLinkOk() const;
  // The line's state (CRemote::Line); Closed without a connection.
  ELine Line() const;
  // The tester's text of a device text key ("TS" and four digits); empty
  // when the key is unknown.
  AnsiString GetDeviceText(const AnsiString& key) const;
  // The tester's parameter identifier of a definition key; empty when the
  // key is unknown.
  AnsiString GetDefinitionText(const AnsiString& key) const;

  // --- preparing a measuring function ---------------------------------------
  // Chooses the function of the kind on the tester (up to 8 attempts),
  // rebuilds the catalogues and creates an instance. True exactly when an
  // instance identifier was obtained, which only then goes to `instanceId`;
  // `definitions` is replaced once the choice succeeded. No message box.
  bool PrepareMeasure(int kind, CMeasureParameter& definitions, AnsiString& instanceId);
  // The same for a step, which tells the user why a preparation failed on
  // the tester's side (a refusal with its text, replies that cannot be read).
  bool PrepareStep(int kind, CMeasureParameter& definitions, AnsiString& instanceId);

  // --- host step values to parameters ---------------------------------------
  // Writes the host values over the "VAR" fields of the function's catalogue
  // record and returns the tester's identifiers of those fields.
  CStrVec SetMeasureParameters(E_Measure kind, const AnsiString& functionId,
                               CMeasureParameter definitions, AW::CValues values);
  bool GetMeasuringTypeValue(CMeasureParameter definitions, const AnsiString& shown,
                             AnsiString& number) const;
  bool GetTestCurrentValue(CMeasureParameter definitions, const AnsiString& shown,
                           AnsiString& number) const;
  bool GetPolarityValue(CMeasureParameter definitions, const AnsiString& shown,
                        AnsiString& number) const;
  // Parameter kinds of CheckListedValue.
  enum EListedKind { lkFrequency = 2, lkTestVoltage = 7, lkAngle = 9 };
  bool CheckListedValue(CMeasureParameter definitions, UnicodeString& value, int kind) const;
  bool CheckOffsetRange(CMeasureParameter definitions, const AnsiString& value) const;
  bool CheckRisoTestVoltageRange(CMeasureParameter definitions, const AnsiString& value) const;
  bool CheckReferenceVoltageRange(CMeasureParameter definitions, const AnsiString& value) const;

  // --- running a measuring function -------------------------------------------
  // Sends the function's parameters (each read back), checks them against the
  // tester's dump, readies the power socket and starts the measurement (up to
  // 11 calls, 100 ms apart). A refusal shows one box with the parameters
  // concerned. True when the tester started it; a user cancel passes on.
  bool RunMeasure(E_Measure kind, const AnsiString& functionId, const AnsiString& instanceId,
                  CMeasureParameter definitions);
  // The device text key of an IB method number (1 to 5) by the firmware.
  UnicodeString GetTextIdByFirmware(int method) const;
  bool GetFaultConditionValue(const AnsiString& shown, AnsiString& value, CMeasureParameter definitions) const;
  // The offset as sent: thousandths with "E-3" below 1; a long text with the
  // point in second place is cut to five characters, also in `shown`.
  static AnsiString OffsetForm(UnicodeString& shown);

  // --- stopping and ending ----------------------------------------------------
  // Stops the instance (once more after 500 ms when the tester refuses) and,
  // for RPE, IPE and the continuity test with the socket on, lets the tester
  // settle. True when the instance is stopped, now or before; nothing is sent
  // for an instance already stopped. A cancel of the settling wait passes on.
  // The ending sends it (CEnding::Stop).
  bool StopMeasure(E_Measure kind, const AnsiString& instanceId);
  // Destroys the instance; only in remote mode (CEnding::Destroy).
  bool EndMeasure(E_Measure kind, const AnsiString& instanceId);

  // --- a single host test step -------------------------------------------------
  // Prepares the step's function on the tester, writes the step's values over
  // the "VAR" fields of its catalogue record and lets the measuring dialog run
  // it; the dialog adds the values to `results`. The dialog's result: true
  // when it handed the values over. False, with nothing sent and no dialog,
  // for a function not in the measure map; false without a dialog when the
  // preparation failed. A negative time measures without limit. Before
  // anything is created the socket is read (CEnding::BeforeStep); with
  // `socketOff` (the host's Measure of a function without mains) a live one
  // is switched off after the device's power-down time.
  bool MeasureSingle(int time, AW::CResults& results, const UnicodeString& limitText,
                     AW::CValues values, AW::CFuncElecSafety record, bool socketOff = false);

  // --- live values and check results -----------------------------------------
  // The value the measuring dialog shows for the function, chosen from the
  // instance's result dump by the function's current kind and identifier, in
  // the host's unit. `value` is written in every case; `found` is only set.
  AW::CResultValue GetLiveValues(E_Measure kind, const AnsiString& instanceId,
                                 AW::CFuncElecSafety function, AW::CResultValue& value, bool& found);
  // The insulation resistances and test voltages of the dump, in dump order.
  AW::CResults GetLiveVoltage(E_Measure kind, const AnsiString& instanceId, bool& found);
  CCheckResult GetCheckResult(const AnsiString& instanceId, bool& read);
  // Whether the tester's language file knows the unit.
  bool IsKnownUnit(const UnicodeString& unit) const;

  // --- the power socket and countdowns ----------------------------------------
  // Switches the socket on for an instance that needs it: the activation text
  // from the polarity index ("0" or "1"), the fault-condition rule and the
  // limit setting; the warning dialog when it was off; the device's setup
  // countdown. True when no socket is needed or it is live.
  bool HandlePowerSocket(E_Measure kind, const AnsiString& instanceId, const AnsiString& polarity,
                         const AnsiString& functionId);
  // Up to six tries (fewer when a wait of the driver ends them); true when
  // the tester took the activation. `refused`: the tester answered every try
  // with a refusal of its own.
  bool ActivatePowerSocket(const AnsiString& text, bool& refused);
  // True when the socket is off afterwards; with the power-down countdown
  // (CEnding::SwitchOff).
  bool SwitchOffPowerSocket(bool withCountdown);
  // The same for the tester objects, between the host's steps: a failure (a
  // lost line) is told, never raised to the host.
  bool SwitchOffBetweenSteps(bool withCountdown);
  // The socket as the tester reports it (ESocket); a query whose reply was
  // not read (on a line whose last reply read) is asked once more before the
  // socket counts as unknown.
  ESocket SocketState();
  // Kinds 1 setup, 2 and 3 power-down, 4 final power-down; a negative time
  // counts until the user ends it ("Beenden"). It ends early as the driver's
  // waits do (Wait), by the user's pending cancel too; the caller raises
  // that cancel where it stops the step. False when it ended early.
  bool RunCountdown(int kind, int seconds);
  // The one wait of every loop of the driver and its dialogs that polls,
  // retries or counts down: `ms` of the clock, messages processed, and ended
  // early (or at once) by the user's pending cancel (in either dialog; not
  // when `cancellable` is false), by MustEndNow and by a lost line. The
  // caller ends safely as the end says: a cancel raises (CheckCancel), the
  // others stop asking the tester.
  EWaitEnd Wait(std::uint32_t ms, bool cancellable = true);
  // The end of a host test: with the host's options asking for it, the
  // power-down countdown, the switch-off and the end of the instance; then,
  // whatever the options, the safe ending (CEnding::EndTest).
  void EndTest();
  // "regular"/"reversed", the fault-condition flags and the limit; `ok` false
  // for a limit setting other than 10 and 30.
  AnsiString ActivationText(int polarity, E_Measure kind, const AnsiString& functionId, bool& ok) const;
  bool HasFaultCondition(E_Measure kind, const AnsiString& functionId) const;
  // Countdowns run only for an open-ended (negative) time or more than 2 s.
  static bool CountsDown(int seconds) { return seconds < 0 || seconds > 2; }
  // How often the socket is asked after a switch-on or switch-off until it
  // reads as wanted.
  static constexpr int kSocketTests = 25;
  // The device's setup and power-down times in seconds (16-bit at the start
  // of the host record's third block).
  std::int16_t SetupSeconds() const;
  std::int16_t PowerDownSeconds() const;

  // --- the safe ending -----------------------------------------------------------
  // The one way a step leaves the tester (CEnding::EndNow, on the clock): every
  // measurement that may still run is stopped, a power socket the add-in
  // switched on is switched off, and every instance is destroyed. True when
  // the tester is known to be left safe. Never raises.
  bool EndSafely();
  const CTesterLeftovers& Leftovers() const { return ending_.Record(); }
  CEnding& Ending() { return ending_; }
  // Nothing may be live on the tester (no socket, no running measurement).
  bool NothingLive() const { return !ending_.Record().Live(); }
  // Why the last live reading brought no value (for the user's message): the
  // tester's reason, or when the reading read but a reply after it did not
  // (the socket's question), that reply's.
  UnicodeString ReadingFailure() const {
    return !readingFailure_.IsEmpty() || Line() < ELine::Missed ? readingFailure_ : TesterReason();
  }

  // --- what the user is told -----------------------------------------------------
  // A warning box, each text once a host step. With the line gone the
  // lost-connection text takes the place of any other (once until the next
  // connection), and with the tester's replies unreadable the text that says
  // so (once a step); either way the warnings of what may be left live on the
  // tester are still shown. A refused stop speaks of a live socket only where
  // an activation went out.
  void Warn(EWarning kind, const UnicodeString& detail = UnicodeString());
  // A host step begins: its warnings are shown afresh.
  void BeginStep();
  // A host step is over (taken: it handed its value over): a step that was
  // not taken, or that left anything but the socket live for the next step
  // (and instances the tester keeps), ends safely; what is left is the
  // leftovers of the step, and the boxes held are shown.
  void FinishStep(bool taken);
  // A test opens: its warnings are shown afresh, a cancel left from before
  // is dropped; `open` sets the test-open flag.
  void OpenTest(bool open);

  // --- the user's cancel ----------------------------------------------------------
  // A cancel the user gives in a test, in the progress dialog or in the
  // measuring dialog, is kept until a step reports it: the step then ends
  // without switching anything on, or safely with no value. A step that ends
  // without a value answers any cancel still kept; a test's end and a new
  // test drop it.
  void UserCancel();
  // The user's stop (Stop, the window closed) while an exchange runs: the
  // ending's clock begins at the press, and the exchange gets only what it
  // leaves.
  void UserStop();
  // A cancel given in either dialog that no step has reported yet; the
  // ending's clock begins at it.
  bool CancelPending();
  // Raises EProgressException for a kept cancel (whatever the progress
  // dialog's set-up), once.
  void CheckCancel();

  // --- replies that cannot be read -------------------------------------------------
  // The socket may be live or a measurement may run, and the line is bad or
  // the ending's time asks for the switch-off: the step must end safely now
  // rather than go on asking (CEnding::MustEndNow).
  bool MustEndNow() const;
  // Why the last command got no usable answer, in the user's words: the
  // tester's refusal, a reply that cannot be read, or none.
  UnicodeString TesterReason() const;
  // What the user reads of a command that failed: `refusal` with the
  // tester's reason when the tester refused it in so many words; else that
  // its reply could not be read, or that none came (no refusal, nothing
  // switched off).
  void WarnFailed(EWarning refusal);
  // The warning for a command the tester did not answer readably.
  EWarning Unanswered() const;
  // That a reply could not be read, or that none came.
  static EWarning MissingReply(CRemote::EReply reply);

  // --- function tests -----------------------------------------------------------
  // Runs one of the add-in's function tests ("VARD FT-" and its number) on
  // the tester and adds its pass/fail verdict to the host's result list. False
  // for an identifier that is not a function test, a failed preparation or
  // run, a check whose result could not be read, a test that added no verdict
  // and a measurement that could not be ended; never raises for the tester's
  // or the user's reasons.
  bool MeasureFT(const UnicodeString& functionId, AW::CResults& results);
  // The short-circuit test of a prepared check: between L and N, then, only
  // without a short circuit, between L/N and PE on a new instance. A short
  // circuit shows the warning dialog. True when both checks ran, stopped,
  // ended and found none. `verdict` (when given) tells whether the test came
  // to a verdict: a short circuit found by a check that stopped and ended, or
  // none in both; a check that did not run, read, stop or end has none.
  bool RunShortCircuitTest(E_Measure kind, CMeasureParameter definitions, AnsiString instanceId,
                           bool* verdict = nullptr);

  // --- catalogues -------------------------------------------------------------
  void FillParameterTables() { VARD::FillParameterTables(catalogues_); }
  CParameterCatalogues& Catalogues() { return catalogues_; }
  bool GetPolarityText(const UnicodeString& id, UnicodeString& polarity) const {
    return VARD::GetPolarityText(catalogues_, id, polarity);
  }

  // --- state --------------------------------------------------------------------
  CRemote* Remote() const { return remote_; }
  TDLG_PROGBAR& Progress() { return *progress_; }
  CIniFile& Settings() { return settings_; }
  const CStrEMMap& MeasureMap() const { return measureMap_; }
  void SetMeasureMap(const CStrEMMap& map) { measureMap_ = map; }
  const CSTRMap& DeviceTexts() const { return deviceTexts_; }
  const CSTRMap& DefinitionList() const { return definitionList_; }
  CSTRMap& DefinitionTexts() { return definitionTexts_; }
  const AW::CDeviceInfo& DeviceInfo() const { return deviceInfo_; }
  bool IsRemoteMode() const { return remoteMode_; }
  bool IsConnected() const { return connected_; }
  bool IsStopped() const { return stopped_; }
  void SetStopped(bool stopped) { stopped_ = stopped; }
  bool IsMultimeter() const { return multimeter_; }
  void SetMultimeter(bool on) { multimeter_ = on; }
  bool IsTestOpen() const { return testOpen_; }
  void SetTestOpen(bool open) { testOpen_ = open; }
  E_Measure CurrentKind() const { return currentKind_; }
  void SetCurrentKind(E_Measure kind) { currentKind_ = kind; }
  AnsiString& InstanceId() { return instanceId_; }
  CShortCircuitCheckParameter& ShortCircuitParameter() { return shortCircuit_; }
  const UnicodeString& LastSocketText() const { return lastSocketText_; }
  void SetLastSocketText(const UnicodeString& text) { lastSocketText_ = text; }
  UnicodeString& ProtocolVersion() { return protocolVersion_; }
  // Whether the tester speaks the new protocol ("00.00.005" or later).
  bool IsNewProtocol() const;

  // The language file's name in the temp folder.
  static constexpr const char16_t* kLanguageFile = u"VARDOLIN_R8_Lang.xml";

 private:
  // Fills the device text table; false for an empty text, one that does
  // not parse or one without texts.
  bool ParseLanguageText(const AnsiString& text);
  // One step of the host (a measuring step, a function test) in the one
  // guarded way: whatever it raises ends it (a failure told, a cancel
  // taken), and it finishes with its safe ending; `finishedWell` says, from
  // whether the step was taken, whether it hands the socket on as a step
  // that ended well.
  bool RunStep(const std::function<bool()>& step, const std::function<bool(bool)>& finishedWell);
  // MeasureFT without its safe ending.
  bool RunFunctionTest(const UnicodeString& functionId, AW::CResults& results);
  // MeasureSingle up to the measuring dialog's result.
  bool RunSingle(int time, AW::CResults& results, const UnicodeString& limitText,
                 AW::CValues values, AW::CFuncElecSafety record, bool socketOff);
  // The end commands: each only sends, notes in the record what the tester
  // said and returns whether it took the command; the ending alone decides
  // what goes, in what order and what goes again.
  bool SendStop(E_Measure kind, const AnsiString& instanceId);
  bool SendDestroy(E_Measure kind, const AnsiString& instanceId);
  bool SendDeactivate();
  // REMOTE:LEAVE: one not answered readably may have taken effect (the
  // tester may still be under remote control, or not).
  bool SendLeave();
  // The last command was answered: the tester holds no such measurement.
  bool NoSuchMeasurement() const;
  // Wait, ended by MustEndNow only with `endsNow` (a reading's pause
  // between its attempts is not).
  EWaitEnd WaitFor(std::uint32_t ms, bool cancellable, bool endsNow);
  // A countdown of the kind, and how it ended (Elapsed: its time ran out or
  // the user ended it with "Beenden").
  EWaitEnd CountDown(int kind, int seconds);
  // A warning box now (each text once a step).
  void Show(EWarning kind, const UnicodeString& detail);
  // A box shown in this step is shown again when it is told once more.
  void ForgetShown(EWarning kind, const UnicodeString& detail);
  // Warn, with what the box claims of the tester (`about`, which a held box
  // is checked against) apart from the text that stands for it.
  void WarnAbout(EWarning kind, EWarning about, const UnicodeString& detail = UnicodeString());
  CTesterLeftovers& Left() { return ending_.Record(); }
  // The rest of the ending's port (IEndingPort): the facts of the line, its
  // last reply and the step.
  bool Answered() const override;
  CRemote::EReply LastReply() const override;
  int LastCode() const override;
  bool Exchanging() const override;
  void LimitExchange(std::uint32_t ms) override;
  std::uint32_t BadSince() const override;
  std::uint32_t Pace() const override;
  bool LateWhole() const override;
  void LogComment(const AnsiString& comment) override;
  bool MayBeInRemoteMode() const override;
  AnsiString CurrentInstance() const override { return instanceId_; }
  // The identifier of the instance a create made, by the tester's accepted
  // reply; empty otherwise (LastReply says whether the create was answered).
  AnsiString NamedInstance(const AnsiString& reply, const AnsiString& name);
  // The socket state once, without asking again; a readable answer settles
  // the record.
  ESocket AskSocket();
  // A function test's verdict to the host's results, unless the user has
  // cancelled the test.
  void AddVerdict(AW::CResults& results, bool passed);
  // The result dump of a function, with a refusal or a reply that cannot be
  // read counted as no reading (ReadingFailure says why).
  CMeasureValueVec ReadValues(const AnsiString& instanceId, bool& read);

  CRemote* remote_ = nullptr;
  BTL::GAuto_FormPtr<TDLG_PROGBAR> progress_;
  CStrEMMap measureMap_;
  CParameterCatalogues catalogues_;
  CShortCircuitCheckParameter shortCircuit_;
  bool remoteMode_ = false;
  CSTRMap definitionTexts_;
  AW::CDeviceInfo deviceInfo_;
  E_Measure currentKind_ = emNone;
  AnsiString instanceId_;
  UnicodeString lastSocketText_ = u"0";
  CIniFile settings_;
  UnicodeString protocolVersion_;
  bool stopped_ = false;
  CSTRMap deviceTexts_;
  CSTRMap definitionList_;
  bool multimeter_ = false;
  bool connected_ = false;
  bool testOpen_ = false;
  CEnding ending_{*this};
  UnicodeString readingFailure_;
  // An entry into remote mode whose reply could not be read: it may be on.
  bool remoteModeMayBeOn_ = false;
  // Why the steps do not measure while remote mode is off.
  EWarning notInRemoteMode_ = EWarning::NoRemoteMode;
  // The last preparation did not start: what an ending left stays live or
  // unanswered.
  bool notCleared_ = false;
  std::set<std::u16string> warned_;  // the warnings of the current step
  bool lostLineShown_ = false;
};

// Versions compare as texts, code unit by code unit; "" is below all.
bool VersionBelow(const UnicodeString& version, const UnicodeString& reference);

}  // namespace VARD
