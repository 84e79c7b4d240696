/*
 * Opens the tester's serial line with fixed framing and bounds a single write by swapping the
 * port's time-outs around it.
 */
#include "VARD_ComPort.h"

namespace VARD {

CCom_Port::CCom_Port(WIN::ECom index, AWU::CFileLogStream* log, WIN::EBaud baud)
    : AWU::CComPort(index, log) {
  SetSettings(WIN::CComSettings(baud, WIN::bits8, WIN::parNone, WIN::stop1));
  SetTimeoutsNormal();
}

CCom_Port::~CCom_Port() { Close(false); }

bool CCom_Port::ApplyTimeouts(const CTimeoutSet& set) { return SetTimeouts(&set.timeouts); }

bool CCom_Port::WriteWithin(const AnsiString& text, std::uint32_t ms) {
  const WIN::CComTimeouts set = GetTimeouts();
  const std::uint64_t own =
      std::uint64_t(set.WriteTotalTimeoutMultiplier) * static_cast<std::uint32_t>(text.Length()) +
      set.WriteTotalTimeoutConstant;
  // In set A ten characters have 10 × 500 + 5000 = 10000 ms: ms = 3000 swaps the time-outs, 12000
  // does not. An own bound of 0 means no limit, so it is replaced too.
  if (ms == 0 || (own != 0 && ms >= own)) return Write(text);
  WIN::CComTimeouts bounded = set;
  bounded.WriteTotalTimeoutMultiplier = 0;
  bounded.WriteTotalTimeoutConstant = ms;
  SetTimeouts(&bounded);
  const bool written = Write(text);
  SetTimeouts(&set);
  return written;
}

}  // namespace VARD
