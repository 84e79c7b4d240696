#include "VARD_MeasureWarnings.h"

#include "VARD_DeviceHelpers.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

// The add-in texts of the warnings; none where the text is the dialog's own.
constexpr int kNone = -1;
struct SWarningText {
  EWarning kind;
  int text;
  const char16_t* own;
};
constexpr SWarningText kTexts[] = {
    {EWarning::LinkLost, 419, nullptr},
    {EWarning::RepliesUnreadable, 438, nullptr},
    {EWarning::NoReply, 435, nullptr},
    {EWarning::SocketNotOff, 374, nullptr},
    {EWarning::SocketOffUnconfirmed, 441, nullptr},
    {EWarning::SocketNotOn, 375, nullptr},
    {EWarning::StopRefused, 431, nullptr},
    {EWarning::StopRefusedNoSocket, 436, nullptr},
    {EWarning::MayStillRun, 437, nullptr},
    {EWarning::NotPrepared, 440, nullptr},
    {EWarning::NotConvertible, 386, nullptr},
    {EWarning::ParameterRefused, 379, nullptr},
    {EWarning::DumpMismatch, 378, nullptr},
    {EWarning::NotStarted, 432, nullptr},
    {EWarning::NoReadings, 433, nullptr},
    {EWarning::NoRemoteMode, 434, nullptr},
    {EWarning::KeptInstance, 439, nullptr},
    {EWarning::RemoteNotLeft, 442, nullptr},
    {EWarning::SocketFoundLive, 443, nullptr},
    {EWarning::InstancesMayRemain, 444, nullptr},
    {EWarning::PowerDownNotWaited, 447, nullptr},
    {EWarning::SocketOffSince, 448, nullptr},
    {EWarning::StoppedSince, 449, nullptr},
    {EWarning::DestroyedSince, 450, nullptr},
    {EWarning::RemoteLeftSince, 451, nullptr},
    {EWarning::SocketStateRefused, 452, nullptr},
    {EWarning::SwitchedOffByTester, kNone, u"Die Prüfdose wurde vom Prüfgerät ausgeschaltet!"},
    {EWarning::SafetyCutOff, kNone,
     u"Achtung:\nSicherheitsabschaltung durch die Software\nDer gemessene Strom überschreitet kritische "
     u"Schwelle!"},
    {EWarning::LimitExceeded, kNone,
     u"Achtung:\nDer eingestellte Grenzwert wurde überschritten, die Messung wurde gestoppt!"},
    {EWarning::Failure, kNone, u""},
};

// The tester's error code of a command refused because it is not under remote control.
constexpr int kNotNow = 203;

}  // namespace

bool IsCorrection(EWarning kind) {
  return kind == EWarning::SocketOffSince || kind == EWarning::StoppedSince || kind == EWarning::DestroyedSince ||
         kind == EWarning::RemoteLeftSince;
}

bool IsFact(EWarning kind) {
  switch (kind) {
    case EWarning::SocketNotOff:
    case EWarning::SocketOffUnconfirmed:
    case EWarning::MayStillRun:
    case EWarning::RemoteNotLeft:
    case EWarning::InstancesMayRemain:
    case EWarning::PowerDownNotWaited:
    case EWarning::KeptInstance:
      return true;
    default:
      return false;
  }
}

UnicodeString WarningText(EWarning kind, const UnicodeString& detail) {
  for (const SWarningText& t : kTexts) {
    if (t.kind != kind) continue;
    const UnicodeString own = t.text == kNone ? UnicodeString(t.own) : GetIDSText(t.text);
    if (own.IsEmpty() || detail.IsEmpty()) return own.IsEmpty() ? detail : own;
    // A list of lines follows its heading, which ends in a line feed; the
    // value of a cut-off follows its own blank line.
    switch (kind) {
      case EWarning::NotConvertible:
      case EWarning::ParameterRefused:
      case EWarning::DumpMismatch:
      case EWarning::SafetyCutOff:
      case EWarning::LimitExceeded:
        return own + detail;
      default:
        return own + u"\n" + detail;
    }
  }
  return detail;
}

// Out of remote mode the tester refuses the commands of a measurement as "not
// allowed now"; the add-in sends them only once it has put the tester under
// remote control, so that is what the refusal means to the user.
UnicodeString RefusalText(int code) {
  return code == kNotNow ? WarningText(EWarning::NoRemoteMode) : GetDeviceErrorText(code);
}

UnicodeString UnreadableText() { return WarningText(EWarning::RepliesUnreadable); }

UnicodeString NoReplyText() { return WarningText(EWarning::NoReply); }

}  // namespace VARD
