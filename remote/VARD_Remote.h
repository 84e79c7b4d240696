// The add-in's connection with one tester on one COM port: the port and the
// protocol's wire (framing, retries, time-outs), the protocol log, the
// identity of the tester found, the reply parser and the connection's own
// settings; and the commands of the remote protocol on top of it: identity,
// database download and upload, language file, remote mode, measuring
// definitions and instances, and the power socket.
//
// A port that fails outright during an exchange ends the exchange with
// AWU::CPortException at once and is left closed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "AW_Module.h"
#include "AW_TesterRecords.h"
#include "AWU_FileLogStream.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "UString.h"
#include "VARD_ComPort.h"
#include "VARD_IniFile.h"
#include "VARD_Wire.h"
#include "VARD_XML_Parser.h"
#include "WIN_ComEnum.h"

namespace VARD {

struct CCommandForm;

// The socket's switch-off.
inline constexpr const char* kDeactivateCommand = "REMOTE:POWERSOCKET:DEACTIVATE";

class TDLG_PROGBAR;

class CRemote {
 public:
  // Closed; the settings loaded; the RTF protocol log created when "Logging
  // active" is on.
  CRemote();
  ~CRemote();
  CRemote(const CRemote&) = delete;
  CRemote& operator=(const CRemote&) = delete;

  // --- the connection ---------------------------------------------------------
  void OpenPort(WIN::ECom index, WIN::EBaud baud);
  void ClosePort();
  CCom_Port* Port() const { return wire_.Port(); }
  bool SendCommand(const AnsiString& command);
  bool WriteRaw(const AnsiString& text);
  // The reads of the wire, each bounded in bytes and time (VARD_Wire.h): a
  // reply without its end or noise without end gives false (the wire's
  // LastFrame is broken), silence gives false or raises as the wire says.
  bool ReceiveLine(AnsiString& line);
  // Appends what the tester still sends until it falls silent; false when
  // it does not fall silent within the bounds.
  bool ReadAvailable(AnsiString& text);
  bool ReceiveReplyOnce(AnsiString& text);
  // Further attempts only while the tester stays silent.
  bool ReceiveReply(AnsiString& text);
  bool ReceiveDatabaseText(AnsiString& text);
  bool ReceiveLanguages(AnsiString& text);
  // A line command: its reply has a status and, accepted (status 0), a
  // value of the form its command answers with (VARD_ReplyForms.h);
  // anything else is unreadable.
  bool SendAndCheck(const AnsiString& command, AnsiString& value, int attempts);
  // False for an empty reply; else the status field and its ";" leave the
  // reply, which keeps the value; true when the status is a number.
  static bool IsLineReplyOk(AnsiString& reply);
  // The same, with the status as a number (the largest int when it is
  // longer).
  static bool IsLineReplyOk(AnsiString& reply, int& status);
  // Whether a text is a status: one or more decimal digits.
  static bool IsStatus(const UnicodeString& status);
  void AbortTransfer();
  void SetTimeoutsNormal();
  void SetTimeoutsDownload();
  AW::CTesterInfo GetTesterInfo() const { return testerInfo_; }
  bool IsConnected() const { return connected_; }
  void SetConnected(bool connected) { connected_ = connected; }
  bool LastSendOk() const { return wire_.LastSendOk(); }
  // Whether the port was closed because the line failed.
  bool PortLost() const { return wire_.PortLost(); }
  // The line's state, the one reading of it (worse from each to the next):
  // - InStep: the last reply was read, and the next one on the line is the
  //   next command's;
  // - InDoubt: the last reply was read, but one of an earlier command may
  //   still come (the line is brought back in step before the next command,
  //   CWire::Resync; while an exchange reads, only its reads decide);
  // - Missed: the last command's reply was not read (it could not be, or
  //   none came);
  // - Failing: nor the one before it, two or more in a row;
  // - Closed: no port is open;
  // - Gone: the port failed during the connection and was closed.
  enum class ELine { InStep, InDoubt, Missed, Failing, Closed, Gone };
  ELine Line() const;
  bool FullIdentification() const { return fullIdentification_; }
  void SetFullIdentification(bool full) { fullIdentification_ = full; }
  const UnicodeString& RemoteVersion() const { return remoteVersion_; }
  AWU::CFileLogStream* Log() const { return log_.get(); }
  CIniFile& Settings() { return settings_; }
  // The reply parser, created on first use.
  TDLG_XML_Parser& Parser();
  // Writes a comment into the protocol log when there is one.
  void Comment(const AnsiString& text) const { wire_.Comment(text); }
  // Whether an exchange is waiting for its reply. Its waits pump messages;
  // a handler that starts another exchange then is refused with an
  // exception (the replies of the two would be mixed up on the one line).
  bool Exchanging() const { return exchanging_ > 0; }

  // --- the search for the tester ----------------------------------------------
  // The search of import and export, with the progress dialog, at "BaudRate"
  // and without the full identification, on "Used port" or, when that is -1,
  // on every listed port up to the first tester. Cancel of the Bluetooth
  // question or of the dialog leaves as EProgressException. It leaves the
  // connected flag as it is.
  bool DetectDeviceWithProgress(AW::ADetectionHandler& handler, TDLG_PROGBAR& progress);
  // The driver's search, without a dialog: only when "Detection active" is
  // on; full identification at 115200 baud on "Used port" or, when that is
  // -1, on every listed port in turn up to the first tester. The result is
  // also the connected flag. A user cancel passes on.
  bool DetectDevice(AW::ADetectionHandler& handler);
  // The host's cancel of the search that runs (the driver's shows no dialog
  // to take one): it is taken at the next read of the search or before its
  // next port, before any further command, and the search passes it on as
  // the user's cancel. Each search begins without one.
  void CancelSearch() { searchCancelled_ = true; }
  // The ports of the registry's serial device list with a type name, ascending.
  static WIN::CComNoList ListTypedPorts();
  // "Bluetooth" for a type name with "000" or "BthModem", else "Serial".
  static AnsiString PortClass(const AnsiString& typeName);
  // One port: probed when its class passes the "Used port type" filter; a
  // Bluetooth tester is confirmed by the user. `outcome`: 7 no question or
  // No, 6 Yes, 2 Cancel. `type` is replaced by the port's class.
  bool runDetectOnCom(WIN::ECom index, AnsiString& type, int& outcome, bool probeAll,
                      AW::ADetectionHandler& handler, WIN::EBaud baud);
  // Reports the port to the handler and identifies a tester there; never raises.
  bool ProbePort(WIN::ECom index, AW::ADetectionHandler& handler, WIN::EBaud baud, bool probeAll);
  // Opens the port and identifies the tester; the port stays open only for a
  // tester. A single port that cannot be opened raises the port message.
  bool OpenAndIdentify(WIN::ECom index, WIN::EBaud baud, bool probeAll);
  // The Yes/No/Cancel question for a tester found over Bluetooth; 7 (No)
  // when the question does not apply.
  int ConfirmBluetoothDevice(const UnicodeString& serialNo, const AnsiString& type);
  // Why the last search found no tester: the identity's command whose reply
  // did not come, could not be read or was of another form, and how
  // (ReplyFailure); empty when a tester of another model answered, or,
  // probing every port, none answered anything.
  const UnicodeString& IdentityFailure() const { return identityFailure_; }
  // What the user reads of a search that found no tester: that none was
  // found, or, where the tester answered its type first, that it was found
  // and then its identity could not be read; with the identity failure when
  // there is one.
  UnicodeString NoTesterText() const;
  // The last command and how its reply was missed, in the user's words
  // (none, unreadable, or the tester's refusal).
  UnicodeString ReplyFailure() const;

  // --- identity, database, language file --------------------------------------
  // The identity of the tester on the open port. A tester found gives the
  // line its question to bring it back in step: the type, with the answer
  // it gave.
  bool DoDetect();
  // The download shows its own dialog over every read of it (bringing the
  // line back in step before the command, the wait for the dump's start, the
  // dump), and each read takes the user's cancel there: a cancel ends the
  // download with false and nothing in the text (DownloadCancelled), also
  // one given while a dump that came whole was still being read.
  bool ReceiveDatabase(AnsiString& text);
  // The user cancelled the last download.
  bool DownloadCancelled() const { return downloadCancelled_; }
  // True only when the tester took the abort and every line went out.
  bool SendDatabase(const AnsiString& text);
  bool ReceiveTranslationFile(AnsiString& text);
  bool ParseTranslationFile(const AnsiString& text, CSTRMap& map);

  // --- remote control and measuring instances ---------------------------------
  // Measuring type: 0 for a check, any other value for a function. Every
  // command notes how the tester answered it (LastReply, LastCode); a reply
  // is parsed only when the tester answered it without an error, and a reply
  // whose contents cannot be read counts as unreadable, never as the
  // parser's message.
  bool RemoteON();
  bool RemoteOFF();
  bool ListDefinitions(AnsiString& reply);
  CSTRMap ParseDefinitionList(const AnsiString& reply);
  bool ChooseMeasure(int type, const AnsiString& name, AnsiString& reply);
  CMeasureParameter ParseParameterDefinitions(const AnsiString& reply);
  bool CreateInstance(int type, const AnsiString& name, AnsiString& reply);
  AnsiString ParseInstanceId(const AnsiString& reply, const AnsiString& name);
  bool SetParameter(int type, const AnsiString& argument);
  // Empty when the tester gave no value.
  AnsiString GetParameter(int type, const AnsiString& argument);
  // Empty when the tester gave no dump (LastReply and LastCode say why).
  CParameterDumpVec DumpParameters(int type, const AnsiString& argument);
  bool StartMeasure(int type, const AnsiString& argument);
  bool StopMeasure(int type, const AnsiString& argument);
  CMeasureValueVec GetMeasureValue(const AnsiString& instanceId, bool& ok);
  CCheckResult GetCheckMResult(const AnsiString& instanceId, bool& ok);
  bool DestructInstance(int type, const AnsiString& instanceId);
  bool ActivatePowerSocket(const AnsiString& argument);
  bool DeactivatePowerSocket();

  // --- how the tester answered -----------------------------------------------
  // The tester's answer to a yes/no query: yes, no, or none that could be
  // read (no reply, noise, a refusal): only the tester's own answer counts.
  enum class EAnswer { No, Yes, Unknown };
  EAnswer PowerSocketActive();
  EAnswer PowerSocketHot();
  // Whether the instance runs on the power socket ("ON" or "OFF").
  EAnswer NeedsPowerSocket(int type, const AnsiString& argument);
  EAnswer IsParameterRelevant(int type, const AnsiString& argument);
  // How the last command of the remote protocol was answered: with a reply
  // that could be read (LastCode holds its error code or status; a refusal
  // is read), with one that could not be read (bytes that made no reply
  // within its bounds, a whole reply that cannot be read, or one that more
  // bytes followed while no reply was due: it may have been another's), or
  // not at all (silence, a command that did not go out, a lost line). Every
  // command's reply is noted, line replies, the language file, the dump and
  // the answer to an upload included.
  enum class EReply { Read, Unreadable, None };
  EReply LastReply() const { return lastReply_; }
  int LastCode() const { return lastCode_; }
  // The tester answered the last command in so many words: a reply that
  // could be read, its refusal included. Anything else is unknown: it may
  // have taken effect, and it is never a "no".
  bool Answered() const { return lastReply_ == EReply::Read; }
  // It answered without an error.
  bool Accepted() const { return Answered() && lastCode_ == 0; }
  // Commands in a row whose reply was not read: it could not be read, or none
  // came; 0 once one is read again, and for a new port.
  int BadInARow() const { return badInARow_; }
  // Starts the record afresh (a new connection): as after a reply read with
  // code 0.
  void ResetReplyRecord();
  // Who waits between the attempts of an exchange (the wire's waiter): false
  // ends the attempts.
  void SetWaiter(CWire::Waiter waiter) { wire_.SetWaiter(std::move(waiter)); }
  // When the run of bad replies (BadInARow) began: the start of the
  // exchange of its first command.
  std::uint32_t BadSince() const { return badSince_; }
  // How one exchange goes: asked as its command's form says (EGo::Asked),
  // sent at once with its reply not read (EGo::AtOnce), or not sent at all
  // (EGo::Not); the longest it may take from its start, resync, reads and
  // attempts together (0: the bounds of its kind alone), which bounds its
  // silence; and the longest its writes may take from its start (0: as long
  // as it may take).
  struct SPlan {
    EGo go = EGo::Asked;
    std::uint32_t capMs = 0;
    std::uint32_t writeMs = 0;
    // The replies it reads (see CEnding::Replies).
    int replies = 1;
    // It reads at the line's own pace (CWire::SetOwnPace).
    bool ownPace = false;
    // How long from its start a reply that began within capMs may run on
    // while its bytes keep coming (0: capMs; see CWire::SetAnswerCap).
    std::uint32_t runMs = 0;
  };
  // The line's pace: the longest one reply took in the last exchanges read
  // (their time over the replies each read).
  std::uint32_t Pace() const;
  // The line delivers whole answers late (CWire::LateWhole).
  bool LateWhole() const { return wire_.LateWhole(); }
  // Asked before each exchange, with its command and whether it ends
  // something on the tester, before the exchange begins: the planner may
  // send commands of its own first.
  using Planner = std::function<SPlan(const AnsiString& command, bool ends)>;
  void SetPlanner(Planner planner) { planner_ = std::move(planner); }
  // The running exchange may take at most this much longer (its resync,
  // reads and attempts; a cap that leaves less stays).
  void LimitExchange(std::uint32_t ms) { wire_.LimitCap(ms); }
  // What every read calls at least every CWire::kTickMs while bytes come
  // and between its attempts (the user's cancel may raise EProgressException
  // there): the replies, the language file, the database dump, and what the
  // line drops before a command.
  void SetLongReadTick(CWire::Tick tick) { wire_.SetTick(std::move(tick)); }

 private:
  // Notes how the exchange of a command ended (see LastReply).
  void NoteReply(EReply kind, int code = 0);
  // A reply read without an error whose contents cannot be read after all:
  // no reply of its command, and the line in doubt.
  void NoteUnreadableContents();
  // A command that did not go out: the line is gone, or it could not be
  // brought back in step (silent, or bytes without the answer that would).
  void NoteNotSent();
  // Parses the contents of the last reply; false when they cannot be read
  // (noted as such).
  template <class F>
  bool ReadContents(F&& parse);
  // A yes/no query: the value that `read` takes from the accepted reply is
  // `yes` or not (the reply's form leaves no third); anything else is
  // unknown. Without them: the data "true" or not.
  EAnswer Ask(const AnsiString& command, UnicodeString (TDLG_XML_Parser::*read)(const UnicodeString&),
              const char16_t* yes);
  // Notes a reply that did not come whole: bytes without their end are
  // unreadable, silence is none.
  void NoteNotWhole();
  EAnswer Ask(const AnsiString& command);
  // Sends the command and reads its XML reply: true for a refusal, or a
  // reply that accepts it with the contents of its command's form (anything
  // else is unreadable, and leaves the line in doubt).
  bool Exchange(const AnsiString& command, AnsiString& reply);
  // Ok and the reply's error code 0.
  bool ExchangeChecked(const AnsiString& command);
  // The error code of a reply (-1 when it cannot be read).
  int ReplyCode(const AnsiString& reply);
  // Applies the pause setting to the wire.
  void TakeSettings();
  // Raises the user's cancel when the host cancelled the search.
  void TakeSearchCancel() const;
  // Reads the dump into the text with the download's dialog showing its
  // steps and taking the user's cancel (noted in DownloadCancelled, also a
  // cancel the read's ticks did not see); whether it came whole.
  bool ReadDumpShown(AnsiString& text, TDLG_PROGBAR& progress);
  // A cancel the download's dialog holds counts; then the dialog is hidden.
  void EndDownloadDialog(TDLG_PROGBAR& progress);
  // What every read of the wire calls (CWire::SetTick), for its lifetime;
  // the tick before comes back after it.
  class CTickScope {
   public:
    CTickScope(CWire& wire, CWire::Tick tick) : wire_(wire), before_(wire.ReadTick()) {
      wire_.SetTick(std::move(tick));
    }
    ~CTickScope() { wire_.SetTick(std::move(before_)); }
    CTickScope(const CTickScope&) = delete;
    CTickScope& operator=(const CTickScope&) = delete;

   private:
    CWire& wire_;
    CWire::Tick before_;
  };
  // Marks one exchange for its lifetime; refuses one inside another.
  class CExchangeGuard {
   public:
    // Asks the planner first, then applies the plan to the exchange.
    CExchangeGuard(CRemote& remote, const AnsiString& command);
    ~CExchangeGuard();
    CExchangeGuard(const CExchangeGuard&) = delete;
    CExchangeGuard& operator=(const CExchangeGuard&) = delete;

   private:
    CRemote& remote_;
  };

  CIniFile settings_;
  std::unique_ptr<AWU::CFileLogStream> log_;
  CWire wire_;
  AW::CTesterInfo testerInfo_;
  BTL::GAuto_FormPtr<TDLG_XML_Parser> parser_;
  bool connected_ = false;
  bool fullIdentification_ = false;
  UnicodeString remoteVersion_;
  int exchanging_ = 0;
  EReply lastReply_ = EReply::Read;
  int lastCode_ = 0;
  int badInARow_ = 0;
  int badBeforeRead_ = 0;  // the run a reply read ended
  AnsiString lastCommand_;
  bool heard_ = false;  // a reply came (read or not) since the identity began
  UnicodeString identityFailure_;
  bool identityFound_ = false;  // the failure came after the tester answered its type
  bool downloadCancelled_ = false;
  bool searchCancelled_ = false;
  Planner planner_;
  SPlan plan_;  // the running exchange's
  std::uint32_t exchangeStart_ = 0;
  // The time per reply of the last exchanges read, newest at paceAt_.
  std::uint32_t paces_[4] = {};
  std::size_t paceAt_ = 0;
  std::uint32_t badSince_ = 0;
  // Whether the running exchange's plan keeps its command from going out:
  // its reply is none (unreadable after one that could not be read), but the
  // tester was not asked, so the line stays as it was.
  bool NotSent(const AnsiString& command);
  // How the command goes out, as its form and the running exchange's plan
  // say.
  EGo GoNow(const CCommandForm& form) const;
};

using ELine = CRemote::ELine;

// "CHECK" for a check (type 0), else "FUNCTION".
AnsiString MeasuringTypeWord(int type);

}  // namespace VARD
