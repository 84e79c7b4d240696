// The pause between a reading's attempts and between sent lines (the setting
// "SendSleepTimeBetweenLines") and the longest one an ending can honour.
#pragma once
#include <algorithm>
#include <cstdint>

#include "SysUtils.h"
#include "UString.h"

namespace VARD {

// While something may be live on the tester a reply has 2.5 s; a pause
// longer than this would leave a reading no second attempt within it.
inline constexpr std::uint32_t kLongestPauseMs = 1000;

// The pause the setting gives: none below 0, at most kLongestPauseMs.
inline std::uint32_t LinePause(std::int32_t setting) {
  return std::min(static_cast<std::uint32_t>(std::max(0, setting)), kLongestPauseMs);
}

// What the user reads of a setting bounded (empty for one taken as set).
inline UnicodeString LinePauseBoundText(std::int32_t setting) {
  if (setting <= static_cast<std::int32_t>(kLongestPauseMs)) return UnicodeString();
  return u"Die Einstellung \u201ESendSleepTimeBetweenLines\u201C (" + System::Sysutils::IntToStr(setting) +
         u" ms) ist l\u00E4nger als die Pause, die das Beenden einer Messung einhalten kann; es gelten " +
         System::Sysutils::IntToStr(static_cast<int>(kLongestPauseMs)) + u" ms.";
}

}  // namespace VARD
