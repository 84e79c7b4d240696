// The safe ending: how every step, test and the driver itself leave the
// tester, whatever way they end (taken, refused, cancelled, timed out, an
// exception, a lost line, the dialog closed, the driver deleted).
#include "VARD_DriverSafety.h"

#include "Dialogs.h"
#include "SysUtils.h"
#include "UiDriver.h"
#include "VARD_Driver.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {
constexpr int txtSocketOff = 374;   // the socket could not be switched off
constexpr int txtStopRefused = 431; // the stop was refused: the socket may be live

void Warning(int text) {
  Dialogs::MessageDlg(GetIDSText(text), Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
}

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

bool CDriver::EndSafely() {
  if (leftovers_.Empty()) return true;
  bool safe = true;
  if (leftovers_.MayBeMeasuring() && LineUp()) {
    const E_Measure kind = leftovers_.Kind();
    const AnsiString id = leftovers_.InstanceId();
    if (!Part([&] { return StopMeasure(kind, id); })) {
      Part([] { return Warning(txtStopRefused), true; });
      safe = false;
    }
  }
  // The switch-off goes out whatever the socket reports: a socket that never
  // reported live may be live all the same. The tester's refusal is shown by
  // the switch-off; a line that is gone is shown here.
  if (leftovers_.SocketMayBeLive()) {
    bool off = false, shown = false;
    try {
      if (LineUp()) {
        off = SendSwitchOff();
        shown = !off;
      }
    } catch (...) {
    }
    if (!off) {
      if (!shown) Part([] { return Warning(txtSocketOff), true; });
      safe = false;
    }
  }
  if (leftovers_.HasInstance() && LineUp()) {
    const E_Measure kind = leftovers_.Kind();
    const AnsiString id = leftovers_.InstanceId();
    Part([&] { return EndMeasure(kind, id); });
  }
  // What the line no longer reaches cannot be undone later either.
  if (!LineUp()) leftovers_.Forget();
  return safe;
}

}  // namespace VARD
