// The pause between a reading's attempts and between sent lines (the setting
// "SendSleepTimeBetweenLines") and the longest one an ending can honour.
#pragma once
#include <algorithm>
#include <cstdint>

#include "BTL_SafeFormat.h"
#include "UString.h"
#include "VARD_i18n.h"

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
  constexpr int kTxtPauseBounded = 455;
  if (setting <= static_cast<std::int32_t>(kLongestPauseMs)) return UnicodeString();
  return BTL::SafeFormat(GetIDSText(kTxtPauseBounded), {setting, static_cast<int>(kLongestPauseMs)});
}

}  // namespace VARD
