// The safe ending: how every step, test and the driver itself leave the
// tester, whatever way they end (taken, refused, cancelled, timed out, an
// exception, a lost line, the dialog closed, remote mode left, the driver
// deleted), and the warnings that tell the user what went wrong.
#include "VARD_DriverSafety.h"

#include "Dialogs.h"
#include "SysUtils.h"
#include "UiDriver.h"
#include "VARD_Driver.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {
constexpr int txtSocketOff = 374;       // the socket could not be switched off
constexpr int txtLinkLost = 419;        // the line to the tester is gone
constexpr int txtStopRefused = 431;     // the stop was refused: the socket may be live
constexpr int txtStopRefusedNoSocket = 436;  // the stop was refused: it may still run
constexpr int txtMayStillRun = 437;     // the line went: the measurement may still run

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
}  // namespace

void CDriver::BeginStep() {
  warned_.clear();
  progress_->ForgetCancel();
}

void CDriver::Warn(int text) { Warn(GetIDSText(text)); }

void CDriver::Warn(const UnicodeString& text) {
  auto show = [this](const UnicodeString& shown) {
    if (!warned_.insert(std::u16string(shown.view())).second) return;
    Part([&] {
      Dialogs::MessageDlg(shown, Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
      return true;
    });
  };
  if (LineGone()) {
    // The line first; what it left on the tester is worth its own warning,
    // any other failure is the line's.
    if (!lostLineShown_) {
      lostLineShown_ = true;
      show(GetIDSText(txtLinkLost));
    }
    if (text == GetIDSText(txtSocketOff) || text == GetIDSText(txtMayStillRun)) show(text);
    return;
  }
  show(text == GetIDSText(txtStopRefused) && !leftovers_.SocketMayBeLive() ? GetIDSText(txtStopRefusedNoSocket)
                                                                           : text);
}

bool CDriver::EndSafely() {
  if (LineGone()) {
    // Nothing can be sent: the user learns that the line went and what it
    // may have left live.
    Warn(txtLinkLost);  // a failure of the line
    if (leftovers_.SocketMayBeLive()) Warn(txtSocketOff);
    else if (leftovers_.MayBeMeasuring()) Warn(txtMayStillRun);
    const bool safe = leftovers_.Empty();
    leftovers_.Forget();
    return safe;
  }
  if (leftovers_.Empty()) return true;
  bool safe = true;
  for (const CTesterLeftovers::SInstance& i : std::vector(leftovers_.Instances())) {
    if (!i.startSent || !LineUp()) continue;
    // The stopped flag belongs to the newest instance; each one is asked.
    stopped_ = false;
    if (!Part([&] { return StopMeasure(i.kind, i.id); })) {
      Warn(txtStopRefused);
      safe = false;
    }
  }
  // The switch-off goes out whatever the socket reports: a socket that never
  // reported live may be live all the same. The tester's refusal is shown by
  // the switch-off.
  if (leftovers_.SocketMayBeLive() && !(LineUp() && Part([&] { return SendSwitchOff(); }))) safe = false;
  for (const CTesterLeftovers::SInstance& i : std::vector(leftovers_.Instances()))
    if (LineUp()) Part([&] { return EndMeasure(i.kind, i.id); });
  // The line went on the way: what it no longer reaches is told as above,
  // and the ending was not safe.
  if (LineGone()) {
    EndSafely();
    return false;
  }
  return safe;
}

}  // namespace VARD
