// The commands of the remote protocol: identity, database transfers,
// language file, remote mode, measuring instances and the power socket.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "Clock.h"
#include "SysUtils.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_Helpers.h"
#include "VARD_Remote.h"
#include "VARD_ProgressDLG.h"
#include "VARD_ReplyForms.h"

namespace VARD {

namespace {
constexpr int kLineAttempts = 2;
constexpr int kBusy = 301;  // the tester is not ready to start yet
constexpr std::uint32_t kBusyPauseMs = 250;

const char* const kInstance = "REMOTE:ENVIRONMENT:INSTANCE:MEASURING";

AnsiString Decimal(int n) { return AnsiString(std::to_string(n)); }

// "CHECK " or "FUNCTION " after the definition, create and destroy commands.
AnsiString TypeWordWithBlank(int type) { return MeasuringTypeWord(type) + " "; }

// The instance command of the kind with its suffix and argument.
AnsiString InstanceCommand(int type, const char* suffix, const AnsiString& argument) {
  return AnsiString(kInstance) + MeasuringTypeWord(type) + suffix + " " + argument;
}

// A calibration date of the identity: an empty value or one containing "ndef"
// leaves the date as it was; a value that makes no date writes the comment.
void TakeDate(const AnsiString& value, double& date, CRemote& remote, const char* comment) {
  if (value.IsEmpty() || value.Pos("ndef") > 0) return;
  try {
    date = ParseDeviceDateTime(UnicodeString(value));
  } catch (const System::Sysutils::Exception&) {
    remote.Comment(comment);
  }
}

const char* const kTypeQuestion = "IDN:GET:TYPE";

}  // namespace

AnsiString MeasuringTypeWord(int type) { return type == 0 ? "CHECK" : "FUNCTION"; }

// --- identity, database, language file ------------------------------------------

// Each step takes its own command's answer (the line is brought back in step
// after any doubt, an answer of another form is none, and every field after
// the type stands only once the type's question, asked after it, is answered
// next: no field takes a copy of another's answer); a step whose
// answer does not come, or cannot be read, ends the identity with its
// command named (IdentityFailure).
bool CRemote::DoDetect() {
  heard_ = false;
  identityFailure_ = UnicodeString();
  identityFound_ = false;
  AnsiString value;
  auto ask = [this, &value](const char* command) {
    bool ok = false;
    try {
      ok = SendAndCheck(command, value, kLineAttempts);
    } catch (const System::Sysutils::Exception&) {
      identityFailure_ = ReplyFailure();
      throw;
    }
    if (!ok) identityFailure_ = ReplyFailure();
    return ok;
  };
  ask("<XMLABORT />");  // (its answer does not matter; silence to it ends the identity)

  if (!ask(kTypeQuestion)) return false;
  const AnsiString type = value.UpperCase();
  if (type.Pos("VARDOLIN R8") == 0) {
    identityFailure_ = UnicodeString();  // another model's: no tester of ours
    return false;
  }
  testerInfo_.TesterType = UnicodeString(type);
  wire_.SetResyncQuestion(kTypeQuestion, wire_.LastLine());
  // (the tester is found: what fails from here on is its identity)
  identityFound_ = true;

  if (fullIdentification_) {
    if (!ask("IDN:HAS:REMOTE_CONTROL")) return false;
    remoteVersion_ = UnicodeString();
    if (!ask("REMOTE:VERSION")) return false;
    remoteVersion_ = UnicodeString(value);
  }
  if (!ask("IDN:GET:MANUFACTURER")) return false;
  testerInfo_.Manufacturer = value.IsEmpty() ? UnicodeString(u"TARVEN KOLBINGER") : UnicodeString(value);
  if (!ask("IDN:GET:SERIALNO")) return false;
  testerInfo_.SerialNo = value.IsEmpty() ? UnicodeString(u"?") : UnicodeString(value);
  if (!ask("IDN:GET:FIRMWARE")) return false;
  testerInfo_.Firmware = value.IsEmpty() ? UnicodeString(u"?") : UnicodeString(value);
  if (!ask("IDN:GET:CALIB_DATETIME")) return false;
  TakeDate(value, testerInfo_.LastCalibration, *this,
           "<< Last calibration date could not be converted![Func:CRemote::DoDetect()].");
  if (!ask("IDN:GET:RECALIB_DATETIME")) return false;
  TakeDate(value, testerInfo_.NextCalibration, *this,
           "<< Next calibration date could not be converted![Func:CRemote::DoDetect()].");
  identityFailure_ = UnicodeString();
  return true;
}

bool CRemote::ReceiveDatabase(AnsiString& text) {
  text = AnsiString();
  downloadCancelled_ = false;
  BTL::GAuto_FormPtr<TDLG_PROGBAR> progress;
  progress->BeginImport(3);
  bool ok = false;
  try {
    const CTickScope cancel(wire_, [&progress](std::size_t) { progress->CheckUserCancel(); });
    AnsiString dump;
    if (!SendCommand("DATABASE:GET:DATA")) {
      NoteNotSent();
    } else if (ReadDumpShown(dump, *progress)) {
      NoteReply(EReply::Read);
      ok = !downloadCancelled_;
      if (ok) text += dump;
    } else {
      NoteNotWhole();
    }
  } catch (EProgressException) {
    downloadCancelled_ = true;
    NoteReply(EReply::None);
  } catch (...) {
    NoteReply(EReply::None);
  }
  EndDownloadDialog(*progress);
  if (ok && !downloadCancelled_) return true;
  text = AnsiString();
  AWU::ProcessMessages();
  return false;
}

namespace {

// What a tester sent back after an upload: nothing (none), line replies that
// all have a status (read; the code is the first status other than 0), or
// anything else (unreadable).
CRemote::EReply UploadAnswer(const AnsiString& answer, int& code) {
  const std::string text(answer.view());
  code = 0;
  bool any = false;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(from, lf - from);
    from = lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    AnsiString reply(line);
    int status = 0;
    if (!CRemote::IsLineReplyOk(reply, status)) return CRemote::EReply::Unreadable;
    if (code == 0) code = status;
    any = true;
  }
  return any ? CRemote::EReply::Read : CRemote::EReply::None;
}

}  // namespace

// The result tells whether the tester took the abort, every line went out and
// the tester did not object: a refused abort, a failed write or an answer that
// is no status is a failure. Without the abort answered nothing is sent at
// all: the announcement alone would leave the tester with an empty database.
bool CRemote::SendDatabase(const AnsiString& text) {
  const std::uint32_t pause = wire_.Pause();
  int lines = 0;
  for (char c : text.view())
    if (c == '\n') ++lines;
  BTL::GAuto_FormPtr<TDLG_PROGBAR> progress;
  progress->SetupDatabaseUpload(lines);
  progress->Start();
  bool ok = false;
  try {
    AnsiString value;
    ok = lines > 0 && SendAndCheck("<XMLABORT />", value, kLineAttempts);
    if (ok) ok = WriteRaw("DATABASE:SET:DATA\n");
    std::string rest(text.view());
    std::size_t from = 0;
    for (std::size_t lf; ok && (lf = rest.find('\n', from)) != std::string::npos; from = lf + 1) {
      ok = WriteRaw(AnsiString(rest.substr(from, lf + 1 - from)));
      wire_.Sleep(pause);
      progress->Step();
    }
    if (ok) {
      // The upload went out whole: only the tester's own objection makes it
      // fail; an answer that cannot be read is noted, and no failure.
      AnsiString answer;
      int code = 0;
      const EReply reply = !ReadAvailable(answer) ? EReply::Unreadable
                           : wire_.PortLost()     ? EReply::None
                                                  : UploadAnswer(answer, code);
      NoteReply(reply, code);
      if (reply == EReply::Unreadable)
        Comment("<< The tester's answer to the upload could not be read.[Func:CRemote::SendDatabase(...)].");
      ok = !wire_.PortLost() && !(reply == EReply::Read && code != 0);
    }
  } catch (EProgressException) {
    progress->Finish();
    throw;
  } catch (...) {
    ok = false;
  }
  progress->Finish();
  return ok;
}

bool CRemote::ReceiveTranslationFile(AnsiString& text) {
  text = AnsiString();
  AnsiString read;
  bool whole = false;
  if (!SendCommand("DATABASE:GET:TRANSLATIONFILE")) {
    NoteNotSent();
  } else {
    try {
      whole = ReceiveLanguages(read);
    } catch (...) {
      NoteReply(EReply::None);
      throw;
    }
    if (whole) NoteReply(EReply::Read);
    else NoteNotWhole();
  }
  if (whole) {
    text += read.Pos("0;") == 1 ? read.SubString(3, read.Length() - 2) : read;
    return true;
  }
  Comment("<< The language file could not be read in![Func:CRemote::ReceiveTranslationFile(...)].");
  return false;
}

bool CRemote::ParseTranslationFile(const AnsiString& text, CSTRMap& map) {
  map.clear();
  try {
    map = Parser().ParseTranslationFile(UnicodeString(text));
    return true;
  } catch (...) {
    return false;
  }
}

// --- remote control and measuring instances -----------------------------------------

CRemote::CExchangeGuard::CExchangeGuard(CRemote& remote, const AnsiString& command) : remote_(remote) {
  if (remote_.exchanging_ > 0)
    throw System::Sysutils::Exception(
        u"The tester connection is busy: a command was sent before the reply of the previous one "
        u"was read.");
  remote_.wire_.DropLate();
  const SPlan plan = remote_.planner_ ? remote_.planner_(command, CommandForm(command).ends) : SPlan{};
  ++remote_.exchanging_;
  remote_.plan_ = plan;
  remote_.exchangeStart_ = Platform::Clock().TickCount();
  remote_.wire_.SetAnswerCap(plan.capMs, plan.writeMs != 0 ? plan.writeMs : plan.capMs, plan.runMs);
  remote_.wire_.SetOwnPace(plan.ownPace);
}

CRemote::CExchangeGuard::~CExchangeGuard() {
  --remote_.exchanging_;
  remote_.plan_ = SPlan{};
  remote_.wire_.SetAnswerCap(0);
  remote_.wire_.SetOwnPace(false);
}

bool CRemote::NotSent(const AnsiString& command) {
  if (plan_.go != EGo::Not) return false;
  lastCommand_ = command;
  wire_.Comment(">> " + command + " not sent: no time is left for it.");
  // Not answered, for the line's reason (a line whose replies could not be
  // read stays one that cannot be read); but the tester was not asked: the
  // line stays as it was, and no run of bad replies grows by it.
  lastReply_ = lastReply_ == EReply::Unreadable ? EReply::Unreadable : EReply::None;
  lastCode_ = 0;
  return true;
}

std::uint32_t CRemote::Pace() const { return *std::max_element(std::begin(paces_), std::end(paces_)); }

// A reply that came and can be read ends a run of bad ones; one that could
// not be read, or none, lengthens it.
void CRemote::NoteReply(EReply kind, int code) {
  lastReply_ = kind;
  lastCode_ = kind == EReply::Read ? code : 0;
  if (kind != EReply::None) heard_ = true;
  if (kind == EReply::Read) {
    if (exchanging_ > 0) {
      paceAt_ = (paceAt_ + 1) % std::size(paces_);
      paces_[paceAt_] = (Platform::Clock().TickCount() - exchangeStart_) / std::max(plan_.replies, 1);
    }
    badBeforeRead_ = badInARow_;
    badInARow_ = 0;
  } else {
    if (badInARow_++ == 0) badSince_ = exchangeStart_;
  }
}

void CRemote::NoteUnreadableContents() {
  // A refusal is read: its contents are the tester's error.
  if (!Accepted()) return;
  lastReply_ = EReply::Unreadable;
  lastCode_ = 0;
  if (badBeforeRead_ == 0) badSince_ = exchangeStart_;
  badInARow_ = badBeforeRead_ + 1;
  wire_.Doubt();
}

void CRemote::NoteNotSent() {
  NoteReply(!wire_.PortLost() && wire_.OutOfStep() && wire_.LastFrame() == EFrame::Broken ? EReply::Unreadable
                                                                                           : EReply::None);
}

template <class F>
bool CRemote::ReadContents(F&& parse) {
  try {
    parse();
    return true;
  } catch (const System::Sysutils::Exception&) {
    NoteUnreadableContents();
    return false;
  }
}

void CRemote::NoteNotWhole() {
  NoteReply(wire_.LastFrame() == EFrame::Broken ? EReply::Unreadable : EReply::None);
}

void CRemote::ResetReplyRecord() {
  lastReply_ = EReply::Read;
  lastCode_ = 0;
  badInARow_ = 0;
  badBeforeRead_ = 0;
}

bool CRemote::Exchange(const AnsiString& command, AnsiString& reply) {
  const CExchangeGuard guard(*this, command);
  if (NotSent(command)) return false;
  const CCommandForm form = CommandForm(command);
  AnsiString read;
  bool received = false;
  try {
    if (!SendCommand(command)) {
      NoteNotSent();
      if (wire_.PortLost()) wire_.RaisePortError();
      return false;
    }
    received = ReceiveReply(read) && (!form.confirmed || wire_.ConfirmAnswer());
  } catch (...) {
    NoteReply(EReply::None);
    throw;
  }
  if (!received) {
    // (the line gone while its reply was confirmed: as a port error anywhere)
    if (wire_.PortLost()) {
      NoteReply(EReply::None);
      wire_.RaisePortError();
    }
    NoteNotWhole();
    return false;
  }
  const int code = ReplyCode(read);
  if (code < 0 || (code == 0 && !XmlReplyFits(form.form, Parser(), UnicodeString(read)))) {
    // No reply of this command: one of an earlier command may follow.
    NoteReply(EReply::Unreadable);
    wire_.Doubt();
    return false;
  }
  NoteReply(EReply::Read, code);
  reply = read;
  return true;
}

int CRemote::ReplyCode(const AnsiString& reply) { return Parser().CheckReply(UnicodeString(reply)); }

bool CRemote::ExchangeChecked(const AnsiString& command) {
  AnsiString reply;
  return Exchange(command, reply) && ReplyCode(reply) == 0;
}

bool CRemote::RemoteON() { return ExchangeChecked("REMOTE:ENTER"); }

bool CRemote::RemoteOFF() {
  AnsiString reply;
  const bool ok = Exchange("REMOTE:LEAVE", reply);
  if (!ok || reply.IsEmpty()) {
    Comment("<< The remote control mode could not be exited![Func:CRemote::RemoteOFF(...)].");
    return false;
  }
  return ReplyCode(reply) == 0;
}

bool CRemote::ListDefinitions(AnsiString& reply) {
  reply = AnsiString();
  return Exchange("REMOTE:ENVIRONMENT:LIST:DEFINITIONS", reply);
}

CSTRMap CRemote::ParseDefinitionList(const AnsiString& reply) {
  try {
    return Parser().ParseDefinitionList(UnicodeString(reply));
  } catch (const System::Sysutils::Exception&) {
    NoteUnreadableContents();
    throw;
  }
}

bool CRemote::ChooseMeasure(int type, const AnsiString& name, AnsiString& reply) {
  reply = AnsiString();
  if (!Exchange("REMOTE:ENVIRONMENT:DEFINITION:MEASURING" + TypeWordWithBlank(type) + name, reply)) {
    Comment("<< Choose measurement failed![Func:CRemote::ChooseMeasure(...)].");
    return false;
  }
  const int code = ReplyCode(reply);
  if (code != 0) {
    Comment("<< Choose measurement with error: " + Decimal(code) +
            " failed![Func:CRemote::ChooseMeasure(...)].");
    return false;
  }
  return true;
}

// Definitions that cannot be read raise (there is nothing to measure with),
// noted as an unreadable reply, as the list of definitions and the instance
// identifier do.
CMeasureParameter CRemote::ParseParameterDefinitions(const AnsiString& reply) {
  try {
    return Parser().ParseParameterDefinitions(UnicodeString(reply), remoteVersion_);
  } catch (const System::Sysutils::Exception&) {
    NoteUnreadableContents();
    throw;
  }
}

bool CRemote::CreateInstance(int type, const AnsiString& name, AnsiString& reply) {
  reply = AnsiString();
  return Exchange("REMOTE:ENVIRONMENT:CREATE:MEASURING" + TypeWordWithBlank(type) + name, reply);
}

AnsiString CRemote::ParseInstanceId(const AnsiString& reply, const AnsiString& name) {
  try {
    return Parser().ParseInstanceId(UnicodeString(reply), UnicodeString(name));
  } catch (const System::Sysutils::Exception&) {
    NoteUnreadableContents();
    throw;
  }
}

CRemote::EAnswer CRemote::IsParameterRelevant(int type, const AnsiString& argument) {
  return Ask(InstanceCommand(type, ":PARAMETER:ISRELEVANT", argument));
}

bool CRemote::SetParameter(int type, const AnsiString& argument) {
  AnsiString reply;
  if (!Exchange(InstanceCommand(type, ":PARAMETER:SET", argument), reply)) {
    Comment("<< set measurement parameter failed![Func:CRemote::SetParameter(...)].");
    return false;
  }
  return ReplyCode(reply) == 0;
}

AnsiString CRemote::GetParameter(int type, const AnsiString& argument) {
  AnsiString reply, value;
  if (Exchange(InstanceCommand(type, ":PARAMETER:GET", argument), reply) && Accepted())
    ReadContents([&] { value = AnsiString(Parser().GetDataText(UnicodeString(reply))); });
  return value;
}

CParameterDumpVec CRemote::DumpParameters(int type, const AnsiString& argument) {
  AnsiString reply;
  CParameterDumpVec dump;
  if (Exchange(InstanceCommand(type, ":DUMP", argument), reply) && Accepted())
    ReadContents([&] { dump = Parser().ParseParameterDump(UnicodeString(reply)); });
  return dump;
}

CRemote::EAnswer CRemote::NeedsPowerSocket(int type, const AnsiString& argument) {
  return Ask(InstanceCommand(type, ":NEEDSPOWERSOCKET", argument), &TDLG_XML_Parser::InnerValue, u"ON");
}

bool CRemote::StartMeasure(int type, const AnsiString& argument) {
  const AnsiString command = InstanceCommand(type, ":START", argument);
  AnsiString reply;
  if (!Exchange(command, reply)) return false;
  int code = ReplyCode(reply);
  if (code != kBusy) return code == 0;
  if (!wire_.WaitBetweenAttempts(kBusyPauseMs)) return false;
  if (!Exchange(command, reply)) {
    code = kBusy;
  } else {
    code = ReplyCode(reply);
    if (code == 0) return true;
  }
  Comment("<< Measurement could not be started! Error: " + Decimal(code) +
          "![Func:CRemote::StartMeasure(...)].");
  return false;
}

bool CRemote::StopMeasure(int type, const AnsiString& argument) {
  return ExchangeChecked(InstanceCommand(type, ":STOP", argument));
}

CMeasureValueVec CRemote::GetMeasureValue(const AnsiString& instanceId, bool& ok) {
  AnsiString reply;
  CMeasureValueVec values;
  ok = Exchange("REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION:RESULT:DUMP " + instanceId, reply) && Accepted() &&
       ReadContents([&] { values = Parser().ParseMeasuringValues(UnicodeString(reply)); });
  if (values.empty())
    Comment("<< The device does not send a measured value -> measure count is 0![Func:CRemote::GetMeasureValue(...)].");
  return values;
}

CCheckResult CRemote::GetCheckMResult(const AnsiString& instanceId, bool& ok) {
  AnsiString reply;
  CCheckResult result;
  ok = Exchange("REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK:RESULT:DUMP " + instanceId, reply) && Accepted() &&
       ReadContents([&] { result = Parser().ParseCheckResult(UnicodeString(reply)); });
  if (result.result.IsEmpty())
    Comment("<< The attribute [Result] is missing in the measurement result![Func:CRemote::GetCheckMResult(...)].");
  return result;
}

bool CRemote::DestructInstance(int type, const AnsiString& instanceId) {
  AnsiString reply;
  const bool ok = Exchange("REMOTE:ENVIRONMENT:DESTROY:MEASURING" + TypeWordWithBlank(type) + instanceId, reply);
  if (!ok || reply.IsEmpty()) {
    Comment("<< The instance could not be deleted![Func:CRemote::DestructInstance(...)].");
    return false;
  }
  if (ReplyCode(reply) != 0) {
    Comment("Error: " + reply + "<<[Func: CRemote::DestructInstance(...)]!");
    return false;
  }
  return true;
}

bool CRemote::ActivatePowerSocket(const AnsiString& argument) {
  return ExchangeChecked("REMOTE:POWERSOCKET:ACTIVATE " + argument);
}

bool CRemote::DeactivatePowerSocket() { return ExchangeChecked(kDeactivateCommand); }

// (The reply's form is the question's: its value is yes or no.)
CRemote::EAnswer CRemote::Ask(const AnsiString& command, UnicodeString (TDLG_XML_Parser::*read)(const UnicodeString&),
                               const char16_t* yes) {
  AnsiString reply;
  if (!Exchange(command, reply) || !Accepted()) return EAnswer::Unknown;
  UnicodeString value;
  if (!ReadContents([&] { value = (Parser().*read)(UnicodeString(reply)); })) return EAnswer::Unknown;
  return value == yes ? EAnswer::Yes : EAnswer::No;
}

CRemote::EAnswer CRemote::Ask(const AnsiString& command) {
  return Ask(command, &TDLG_XML_Parser::GetDataText, u"true");
}

CRemote::EAnswer CRemote::PowerSocketActive() { return Ask("REMOTE:POWERSOCKET:ISACTIVE"); }

CRemote::EAnswer CRemote::PowerSocketHot() { return Ask("REMOTE:POWERSOCKET:ISHOT"); }

}  // namespace VARD
