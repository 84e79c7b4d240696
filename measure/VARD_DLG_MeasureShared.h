// What the parts of the measuring dialog share: its constants, the texts it
// shows and small helpers over its widgets and the tester's protocol.
#pragma once
#include <cstdint>
#include <cstdio>
#include <exception>
#include <set>

#include "Graphics.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "UString.h"
#include "VARD_Globals.h"
#include "VARD_Remote.h"

namespace VARD::measure_dialog {

using Graphics::RGB;

inline constexpr const char16_t* kClampDescription = u"Zangenfaktor: ";
inline constexpr const char16_t* kSup1 = u"\u00B9";
inline constexpr Graphics::TColor kCurColour = RGB(255, 255, 183);
inline constexpr Graphics::TColor kMaxColour = RGB(255, 220, 220);
inline constexpr Graphics::TColor kMinColour = RGB(220, 240, 255);
inline constexpr int txtFrequency = 318;
inline constexpr int txtTestVoltage = 329;
inline constexpr int txtRisoTestVoltage = 330;
// Failed readings in a row after which a measurement ends, with the pause
// after each: a few seconds of a tester that answers without a value; a
// tester that does not answer at all ends it once it has failed this long.
inline constexpr int kFailedReadingsInARow = 10;
inline constexpr std::uint32_t kFailedReadingPauseMs = 300;
inline constexpr std::uint32_t kFailingReadingsMs = 5000;

inline UnicodeString Id(const char* digits, bool sup = false) {
  return UnicodeString(u"PLR8 ") + UnicodeString(AnsiString(digits)) + (sup ? kSup1 : u"");
}

// Identifiers "PLR8 " + group + the numbers from..to.
inline void AddRange(std::set<UnicodeString>& set, const char* group, int from, int to) {
  for (int n = from; n <= to; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%s%03d", group, n);
    set.insert(Id(digits));
  }
}

// The integer an item of a list combo carries.
inline int ItemInteger(Stdctrls::TComboBox* box) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(box->Items().Objects(box->ItemIndex())));
}

inline System::TObject* IntegerObject(int n) {
  return reinterpret_cast<System::TObject*>(static_cast<std::intptr_t>(n));
}

inline UnicodeString ExceptionText(const std::exception& e) {
  if (auto* rtl = dynamic_cast<const System::Sysutils::Exception*>(&e)) return rtl->Message;
  return UnicodeString::FromUtf8(e.what());
}

inline UnicodeString ProtocolVersion() {
  CRemote* remote = GetGlobalRemote();
  return remote ? remote->RemoteVersion() : UnicodeString();
}

inline bool IsNewProtocol() { return !(ProtocolVersion() < UnicodeString(u"00.00.005")); }

}  // namespace VARD::measure_dialog
