// The driver's side of the safe ending (VARD_Ending.h): the borders of steps
// and tests, the user's cancel, and the warnings that tell the user what went
// wrong.
#include <string>

#include "Clock.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "UiDriver.h"
#include "VARD_DLG_MeasureShared.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {
// What says that the tester refused, kept or did something in so many words.
bool ClaimsTheTestersWord(EWarning kind) {
  switch (kind) {
    case EWarning::StopRefused:
    case EWarning::StopRefusedNoSocket:
    case EWarning::NotPrepared:
    case EWarning::ParameterRefused:
    case EWarning::DumpMismatch:
    case EWarning::NotStarted:
    case EWarning::NoRemoteMode:
    case EWarning::KeptInstance:
    case EWarning::SocketNotOn:
    case EWarning::SocketNotOff:
    case EWarning::SocketStateRefused:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CDriver::BeginStep() {
  ending_.EndClock();
  ending_.ShowHeld();
  warned_.clear();
  // A reading of the socket is the step's that made it.
  ending_.TakeStepSocket();
}

void CDriver::FinishStep(bool taken) {
  CTesterLeftovers& left = Left();
  if (taken && Line() != ELine::Gone) left.LeaveOnForNextStep();
  if (!taken || Line() == ELine::Gone || left.Blocks() || MustEndNow()) EndSafely();
  left.Ended();
  ending_.ShowHeld();
}

bool CDriver::RunStep(const std::function<bool()>& step, const std::function<bool(bool)>& finishedWell) {
  bool taken = false;
  try {
    BeginStep();
    // A cancel the user gave before the step (while remote mode came on):
    // nothing is switched on.
    CheckCancel();
    taken = step();
  } catch (EProgressException) {
  } catch (const std::exception& e) {
    Warn(EWarning::Failure, measure_dialog::ExceptionText(e));
  } catch (...) {
  }
  FinishStep(finishedWell(taken));
  return taken;
}

void CDriver::OpenTest(bool open) {
  ending_.EndClock();
  ending_.ShowHeld();
  ending_.ForgetClaims();
  warned_.clear();
  progress_->ForgetCancel();
  // Whatever is still held belongs to the last test: it is ended before the
  // new test creates, switches on or starts anything.
  ending_.Record().NewTest();
  if (open) testOpen_ = true;
}

void CDriver::UserCancel() {
  progress_->MarkCancelled();
  ending_.Pressed();
}

void CDriver::UserStop() { ending_.Pressed(); }

bool CDriver::CancelPending() {
  const bool cancelled = progress_->Cancelled() && !progress_->CancelReported();
  if (cancelled) ending_.Pressed();
  return cancelled;
}

void CDriver::CheckCancel() { progress_->CheckPendingCancel(); }

bool CDriver::MustEndNow() const { return ending_.MustEndNow(); }

EWarning CDriver::MissingReply(CRemote::EReply reply) {
  return reply == CRemote::EReply::Unreadable ? EWarning::RepliesUnreadable : EWarning::NoReply;
}

EWarning CDriver::Unanswered() const { return MissingReply(remote_ ? remote_->LastReply() : CRemote::EReply::None); }

// A reply that could not be read, or none, is told as such and not as the
// tester's refusal ("abgelehnt", "nicht angelegt", "nicht übernommen").
void CDriver::WarnFailed(EWarning refusal) {
  if (remote_ && remote_->Answered()) Warn(refusal, TesterReason());
  else Warn(Unanswered());
}

UnicodeString CDriver::TesterReason() const {
  if (!remote_) return UnicodeString();
  switch (remote_->LastReply()) {
    case CRemote::EReply::Read: return remote_->LastCode() != 0 ? RefusalText(remote_->LastCode()) : UnicodeString();
    case CRemote::EReply::Unreadable: return UnreadableText();
    case CRemote::EReply::None: return NoReplyText();
  }
  return UnicodeString();
}

void CDriver::ForgetShown(EWarning kind, const UnicodeString& detail) {
  warned_.erase(std::u16string(WarningText(kind, detail).view()));
  if (!IsFact(kind)) return;
  // (a fact whatever its detail)
  const std::u16string heading(WarningText(kind).view());
  std::erase_if(warned_, [&heading](const std::u16string& t) { return t.starts_with(heading); });
}

void CDriver::Show(EWarning kind, const UnicodeString& detail) {
  const UnicodeString text = WarningText(kind, detail);
  // (a fact about the tester: once a test, the ending's rule)
  if (!ending_.MayTell(kind)) return;
  if (!warned_.insert(std::u16string(text.view())).second) return;
  // A reason told as the detail of a box is not told again on its own.
  if (!detail.IsEmpty()) warned_.insert(std::u16string(detail.view()));
  ending_.NoteShown(kind);
  const bool correction = IsCorrection(kind);
  CEnding::Part([&] {
    Dialogs::MessageDlg(text, correction ? Platform::mtInformation : Platform::mtWarning,
                        Platform::MsgDlgButton(Platform::mbOK));
    return true;
  });
}

void CDriver::Warn(EWarning kind, const UnicodeString& detail) { WarnAbout(kind, kind, detail); }

void CDriver::WarnAbout(EWarning kind, EWarning about, const UnicodeString& detail) {
  auto show = [this, about](EWarning k, const UnicodeString& d) {
    if (ending_.Holds(k)) ending_.Hold(k, d, about);
    else Show(k, d);
  };
  if (Line() == ELine::Gone) {
    // The line first (once until the next connection); any other failure is
    // the line's.
    if (!lostLineShown_) {
      lostLineShown_ = true;
      show(EWarning::LinkLost, UnicodeString());
    }
    // (what the tester may still have live: told whatever else the user is told)
    if (IsFact(kind)) show(kind, detail);
    return;
  }
  if (Line() >= ELine::Failing || (Line() >= ELine::Missed && ClaimsTheTestersWord(kind))) {
    // Likewise replies that cannot be read, or none: the failure is the
    // line's, and nothing is told as the tester's word that it did not say.
    show(Unanswered(), UnicodeString());
    if (IsFact(kind)) show(kind, detail);
    return;
  }
  if (kind == EWarning::StopRefused && !Left().SocketMayBeLive()) kind = EWarning::StopRefusedNoSocket;
  show(kind, detail);
}

bool CDriver::EndSafely() { return ending_.EndNow(); }

AnsiString CDriver::NamedInstance(const AnsiString& reply, const AnsiString& name) {
  if (!remote_ || !remote_->Accepted()) return AnsiString();
  try {
    return remote_->ParseInstanceId(reply, name);
  } catch (const System::Sysutils::Exception&) {
    return AnsiString();
  }
}

// --- the ending's port (IEndingPort) -------------------------------------------------------

bool CDriver::Answered() const { return remote_ && remote_->Answered(); }

CRemote::EReply CDriver::LastReply() const { return remote_ ? remote_->LastReply() : CRemote::EReply::None; }

int CDriver::LastCode() const { return remote_ ? remote_->LastCode() : 0; }

bool CDriver::Exchanging() const { return remote_ && remote_->Exchanging(); }

void CDriver::LimitExchange(std::uint32_t ms) {
  if (remote_) remote_->LimitExchange(ms);
}

std::uint32_t CDriver::BadSince() const { return remote_ ? remote_->BadSince() : 0; }

std::uint32_t CDriver::Pace() const { return remote_ ? remote_->Pace() : 0; }

bool CDriver::LateWhole() const { return remote_ && remote_->LateWhole(); }

void CDriver::LogComment(const AnsiString& comment) {
  if (remote_ && remote_->Log()) remote_->Log()->WriteComment(comment);
}

bool CDriver::MayBeInRemoteMode() const { return (remoteMode_ || remoteModeMayBeOn_) && remote_; }

}  // namespace VARD
