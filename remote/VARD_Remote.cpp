// The connection: port, protocol log, framing and retries through the wire.
#include "VARD_Remote.h"

#include <algorithm>
#include <climits>

#include "AWU_ComPort.h"
#include "UiDriver.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Helpers.h"
#include "VARD_LinePause.h"
#include "VARD_ProgressDLG.h"
#include "VARD_ReplyForms.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {
const char* const kDumpEndTag = "</VARDOLIN>";
const char* const kLanguagesEndTag = "</LANGUAGES>";
}  // namespace

namespace {
// What ends something on the tester goes out also on a line that could not be
// brought back in step, what ends a long answer still coming at once; anything
// else waits for a line in step.
EGo GoOf(const CCommandForm& form) { return form.endsLong ? EGo::EndsLong : form.ends ? EGo::Ends : EGo::Asked; }

std::unique_ptr<AWU::CFileLogStream> MakeLog(const CIniFile& settings) {
  if (!settings.LoggingActive) return nullptr;
  return std::make_unique<AWU::CFileLogStream>(AWU::CFileLogStream::lkRtf);
}
}  // namespace

CRemote::CRemote() : log_(MakeLog(settings_)), wire_(log_.get()) { TakeSettings(); }

CRemote::~CRemote() {
  ClosePort();
  log_.reset();
}

void CRemote::TakeSettings() { wire_.SetPause(LinePause(settings_.SendSleepTimeBetweenLines)); }

TDLG_XML_Parser& CRemote::Parser() { return *parser_; }

void CRemote::OpenPort(WIN::ECom index, WIN::EBaud baud) {
  TakeSettings();
  ResetReplyRecord();
  wire_.Open(index, baud);
}

void CRemote::ClosePort() { wire_.Close(); }

bool CRemote::SendCommand(const AnsiString& command) {
  lastCommand_ = command;
  const CCommandForm form = CommandForm(command);
  return wire_.SendLine(command, GoNow(form), form.longAnswer);
}

EGo CRemote::GoNow(const CCommandForm& form) const { return plan_.go == EGo::Asked ? GoOf(form) : plan_.go; }

CRemote::ELine CRemote::Line() const {
  if (!wire_.IsOpen()) return wire_.PortLost() ? ELine::Gone : ELine::Closed;
  if (badInARow_ >= 2) return ELine::Failing;
  if (badInARow_ == 1) return ELine::Missed;
  return exchanging_ == 0 && !wire_.InStep() ? ELine::InDoubt : ELine::InStep;
}

bool CRemote::WriteRaw(const AnsiString& text) { return wire_.WriteRaw(text); }

bool CRemote::ReceiveLine(AnsiString& line) { return wire_.ReadLine(line); }

bool CRemote::ReadAvailable(AnsiString& text) { return wire_.ReadUntilSilent(text); }

bool CRemote::ReceiveReplyOnce(AnsiString& text) { return wire_.ReadReplyOnce(text); }

bool CRemote::ReceiveReply(AnsiString& text) { return wire_.ReadReply(text); }

bool CRemote::ReceiveLanguages(AnsiString& text) { return wire_.ReadLong(text, kLanguagesEndTag, kLanguagesLimits); }

// The dump shows how much has come and takes the user's cancel while it comes.
bool CRemote::ReceiveDatabaseText(AnsiString& text) {
  downloadCancelled_ = false;
  BTL::GAuto_FormPtr<TDLG_PROGBAR> progress;
  progress->BeginImport(3);
  AnsiString dump;
  const bool whole = ReadDumpShown(dump, *progress);
  EndDownloadDialog(*progress);
  if (!whole || downloadCancelled_) return false;
  text = dump;
  return true;
}

bool CRemote::ReadDumpShown(AnsiString& text, TDLG_PROGBAR& progress) {
  const bool whole = wire_.ReadDump(text, kDumpEndTag, [&progress] { progress.Step(); },
                                    [&progress](std::size_t read) {
                                      progress.FLabel3->SetCaption(
                                          UnicodeString(AnsiString(std::to_string(read / 1024))) + u" KB");
                                      progress.CheckUserCancel();
                                    });
  // A cancel given while the dump came counts, also one that no tick saw (a
  // dump quicker than a tick).
  try {
    progress.CheckUserCancel();
  } catch (EProgressException) {
    downloadCancelled_ = true;
  }
  return whole;
}

void CRemote::EndDownloadDialog(TDLG_PROGBAR& progress) {
  try {
    progress.CheckUserCancel();
  } catch (EProgressException) {
    downloadCancelled_ = true;
    // (its running bar would report the cancel once more while it hides)
    progress.fTimer->SetEnabled(false);
  }
  try {
    progress.Finish();
  } catch (EProgressException) {
    downloadCancelled_ = true;
  }
}

bool CRemote::IsStatus(const UnicodeString& status) {
  if (status.IsEmpty()) return false;
  for (int i = 1; i <= status.Length(); ++i)
    if (status[i] < u'0' || status[i] > u'9') return false;
  return true;
}

bool CRemote::IsLineReplyOk(AnsiString& reply) {
  int status = 0;
  return IsLineReplyOk(reply, status);
}

bool CRemote::IsLineReplyOk(AnsiString& reply, int& status) {
  if (reply.IsEmpty()) return false;
  // A status is a number: noise on the line or a reply to something else is
  // no answer.
  const UnicodeString field = SplitOff(reply, ';');
  if (!IsStatus(field)) return false;
  long long n = 0;
  for (int i = 1; i <= field.Length() && n <= INT_MAX; ++i) n = n * 10 + (field[i] - u'0');
  status = static_cast<int>(std::min<long long>(n, INT_MAX));
  return true;
}

bool CRemote::SendAndCheck(const AnsiString& command, AnsiString& value, int attempts) {
  const CExchangeGuard guard(*this, command);
  if (NotSent(command)) return false;
  const CCommandForm form = CommandForm(command);
  lastCommand_ = command;
  int status = 0;
  bool ok = false;
  try {
    ok = wire_.SendAndCheck(
        command, value, attempts,
        [&status, &form](AnsiString& reply) {
          return IsLineReplyOk(reply, status) && (status != 0 || LineValueFits(form.form, reply));
        },
        GoNow(form), form.confirmed);
  } catch (...) {
    NoteReply(EReply::None);  // silence to the last attempt, or the line is gone
    throw;
  }
  if (ok) {
    NoteReply(EReply::Read, status);
  } else if (wire_.LastFrame() == EFrame::Nothing || (!wire_.LastSendOk() && !wire_.OutOfStep())) {
    NoteReply(EReply::None);
  } else {
    // a line that came without a status or of another form, or bytes that
    // made no line
    NoteReply(EReply::Unreadable);
  }
  return ok;
}

UnicodeString CRemote::ReplyFailure() const {
  constexpr int kTxtNoReply = 435;
  constexpr int kTxtUnreadable = 438;
  const UnicodeString how = lastReply_ == EReply::None         ? GetIDSText(kTxtNoReply)
                            : lastReply_ == EReply::Unreadable ? GetIDSText(kTxtUnreadable)
                                                               : GetDeviceErrorText(lastCode_);
  return UnicodeString(lastCommand_) + u": " + how;
}

void CRemote::AbortTransfer() {
  if (!wire_.IsOpen()) return;
  bool ok = false;
  try {
    AnsiString value;
    ok = SendAndCheck("<XMLABORT />", value, 2);
  } catch (...) {
    ok = false;
  }
  if (!ok) ShowIDSMessageBox(50, Platform::MB_OK | Platform::MB_ICONWARNING);
}

void CRemote::SetTimeoutsNormal() { wire_.ApplyTimeouts(kTimeoutsNormal); }
void CRemote::SetTimeoutsDownload() { wire_.ApplyTimeouts(kTimeoutsDownload); }

}  // namespace VARD
