// The safe ending: how every step, test and the driver itself leave the
// tester, whatever way they end (taken, refused, cancelled, timed out, an
// exception, a lost line, the dialog closed, remote mode left, the driver
// deleted), and the warnings that tell the user what went wrong.
#include "VARD_DriverSafety.h"

#include <charconv>
#include <string>
#include <string_view>

#include "Dialogs.h"
#include "SysUtils.h"
#include "UiDriver.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {
// Runs one part of the ending; an exception (a lost line, a cancel of a
// wait) ends only that part.
template <class F>
bool Part(F&& part) {
  try {
    return part();
  } catch (...) {
    return false;
  }
}

// What the tester may still have live: told whatever else the user is told.
bool TellsWhatIsLeft(EWarning kind) {
  return kind == EWarning::SocketNotOff || kind == EWarning::SocketOffUnconfirmed || kind == EWarning::MayStillRun;
}

// An instance identifier that is a decimal number.
bool ParseInstanceNumber(const AnsiString& id, int& number) {
  const std::string_view text = id.view();
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void CDriver::BeginStep() { warned_.clear(); }

void CDriver::OpenTest(bool open) {
  warned_.clear();
  progress_->ForgetCancel();
  // The run of unreadable replies starts afresh with each test.
  if (remote_) remote_->ResetReplyRecord();
  if (open) testOpen_ = true;
}

void CDriver::UserCancel() { progress_->MarkCancelled(); }

void CDriver::CheckCancel() { progress_->CheckPendingCancel(); }

bool CDriver::RepliesUnreadable() const { return remote_ && remote_->UnreadableInARow() >= 2; }

bool CDriver::MustEndNow() const {
  return RepliesUnreadable() && (leftovers_.SocketMayBeLive() || leftovers_.MayBeMeasuring());
}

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

void CDriver::Warn(EWarning kind, const UnicodeString& detail) {
  auto show = [this](EWarning k, const UnicodeString& d) {
    const UnicodeString text = WarningText(k, d);
    if (!warned_.insert(std::u16string(text.view())).second) return;
    Part([&] {
      Dialogs::MessageDlg(text, Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
      return true;
    });
  };
  if (LineGone()) {
    // The line first (once until the next connection); any other failure is
    // the line's.
    if (!lostLineShown_) {
      lostLineShown_ = true;
      show(EWarning::LinkLost, UnicodeString());
    }
    if (TellsWhatIsLeft(kind)) show(kind, detail);
    return;
  }
  if (RepliesUnreadable()) {
    // Likewise a tester whose replies cannot be read.
    show(EWarning::RepliesUnreadable, UnicodeString());
    if (TellsWhatIsLeft(kind)) show(kind, detail);
    return;
  }
  // A stop the tester did not answer readably is no refusal: what it may
  // have left running is told at the end of the safe ending.
  if (kind == EWarning::StopRefused && stopReply_ != CRemote::EReply::Read) kind = MissingReply(stopReply_);
  if (kind == EWarning::StopRefused && !leftovers_.SocketMayBeLive()) kind = EWarning::StopRefusedNoSocket;
  show(kind, detail);
}

bool CDriver::EndSafely() {
  if (LineGone()) {
    // Nothing can be sent: the user learns that the line went and what it
    // may have left live.
    Warn(EWarning::LinkLost);
    if (leftovers_.SocketMayBeLive()) Warn(EWarning::SocketNotOff);
    else if (leftovers_.MayBeMeasuring()) Warn(EWarning::MayStillRun);
    const bool safe = leftovers_.Empty();
    leftovers_.Forget();
    return safe;
  }
  if (leftovers_.Empty()) return true;
  bool safe = true;
  // A stop without the tester's readable answer: whether the measurement
  // still runs is told once the rest of the ending is known.
  bool stopUnknown = false;
  for (const CTesterLeftovers::SInstance& i : std::vector(leftovers_.Instances())) {
    if (!i.startSent || !LineUp()) continue;
    // The stopped flag belongs to the newest instance; each one is asked.
    stopped_ = false;
    Part([&] { return StopMeasure(i.kind, i.id); });
    // Only a stop the tester did not confirm is refused (a cancel of the
    // settling wait after it is none).
    if (leftovers_.IsStarted(i.kind, i.id)) {
      stopUnknown = stopUnknown || stopReply_ != CRemote::EReply::Read;
      Warn(EWarning::StopRefused);
      safe = false;
    }
  }
  // The switch-off goes out whatever the socket reports: a socket that never
  // reported live may be live all the same. The tester's refusal is shown by
  // the switch-off.
  if (leftovers_.SocketMayBeLive() && !(LineUp() && Part([&] { return SendSwitchOff(); }))) safe = false;
  if (LineUp()) Part([&] {
      DestroyUnnamed();
      return true;
    });
  for (const CTesterLeftovers::SInstance& i : std::vector(leftovers_.Instances()))
    if (LineUp()) Part([&] { return EndMeasure(i.kind, i.id); });
  // The line went on the way: what it no longer reaches is told as above,
  // and the ending was not safe.
  if (LineGone()) {
    EndSafely();
    return false;
  }
  // Replies that cannot be read confirm nothing: what may be left live is told.
  if (RepliesUnreadable() || stopUnknown) {
    if (leftovers_.SocketMayBeLive()) Warn(EWarning::SocketOffUnconfirmed);
    else if (leftovers_.MayBeMeasuring()) Warn(EWarning::MayStillRun);
  }
  return safe && !leftovers_.HasUnnamed();
}

AnsiString CDriver::NamedInstance(const AnsiString& reply, const AnsiString& name) {
  if (!remote_ || !remote_->Accepted()) return AnsiString();
  try {
    return remote_->ParseInstanceId(reply, name);
  } catch (const System::Sysutils::Exception&) {
    return AnsiString();
  }
}

// The tester numbers its instances as it creates them, so a create it answers
// names the number after those that the creates without a readable reply may
// have made: these are destroyed like any other (a number it does not hold
// it answers as unknown). Not asked while its replies cannot be read.
void CDriver::DestroyUnnamed() {
  while (leftovers_.HasUnnamed() && LineUp() && !RepliesUnreadable()) {
    const E_Measure kind = leftovers_.FirstUnnamed();
    const AnsiString name = MeasureName(kind);
    AnsiString reply;
    remote_->CreateInstance(GetMeasuringType(kind), name, reply);
    const AnsiString id = NamedInstance(reply, name);
    if (id.IsEmpty()) {
      if (!remote_->Answered()) leftovers_.MayHaveCreated(kind);
      return;
    }
    leftovers_.InstanceCreated(kind, id);
    int unnamed = leftovers_.TakeUnnamed(kind);
    int number = 0;
    if (!ParseInstanceNumber(id, number)) continue;
    for (int n = number - 1; unnamed > 0 && n > 0; --n) {
      const AnsiString before(std::to_string(n));
      if (leftovers_.Has(kind, before)) continue;
      leftovers_.InstanceCreated(kind, before);
      --unnamed;
    }
  }
}

}  // namespace VARD
