// The tester's serial port: the line at a given baud rate with 8 data bits,
// no parity and one stop bit, and the two time-out sets of the protocol.
#pragma once
#include "AWU_ComPort.h"
#include "AWU_FileLogStream.h"
#include "WIN_Com.h"

namespace VARD {

// A named set of port time-outs (milliseconds).
struct CTimeoutSet {
  const char* name;
  WIN::CComTimeouts timeouts;
};

// Set A, for every exchange but the database download: a missing character
// times out after 600 ms (100 per byte + 500), writes are given 500 ms a byte.
inline const CTimeoutSet kTimeoutsNormal{"A (normal)", WIN::CComTimeouts(200, 100, 500, 500, 5000)};
// Set B, around the database download: the same but 100 ms a written byte.
inline const CTimeoutSet kTimeoutsDownload{"B (download)", WIN::CComTimeouts(200, 100, 500, 100, 5000)};

class CCom_Port : public AWU::CComPort {
 public:
  // Opens the port (index 0 is "COM1"), writes the port header into the log
  // (may be null, not owned), sets the baud code with 8N1 and time-out set A.
  // Never raises: callers test IsOpen and IsReady.
  CCom_Port(WIN::ECom index, AWU::CFileLogStream* log, WIN::EBaud baud);
  ~CCom_Port();

  bool ApplyTimeouts(const CTimeoutSet& set);
  // Write, within `ms` (0: the time-out set's own bound); false when not
  // all of the text went out in time.
  bool WriteWithin(const AnsiString& text, std::uint32_t ms);
  bool SetTimeoutsNormal() { return ApplyTimeouts(kTimeoutsNormal); }
  bool SetTimeoutsDownload() { return ApplyTimeouts(kTimeoutsDownload); }
};

}  // namespace VARD
