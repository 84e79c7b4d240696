// The serial port through which every exchange with the tester runs: fixed
// default line settings and time-outs, single-character reads that turn a
// time-out or a port error into an exception, reads up to a terminator or
// until the line falls silent, and a copy of every byte in the protocol log.
#pragma once
#include <cstdint>

#include "AWU_FileLogStream.h"
#include "SysUtils.h"
#include "WIN_Com.h"

namespace AWU {

// A read failed outright; carries the port's last Windows error code.
class CPortException : public System::Sysutils::Exception {
 public:
  explicit CPortException(std::int32_t errorCode)
      : Exception(u"PortError"), ErrorCode(errorCode) {}
  ~CPortException() override;
  std::int32_t ErrorCode;
};

// A read found no character within the time-outs.
class CTimeoutException : public System::Sysutils::Exception {
 public:
  using Exception::Exception;
  ~CTimeoutException() override;
};

// Waits that read from the tester let the application process its pending
// window messages through this hook (the application's message pump by
// default).
using MessagePumpFn = void (*)();
void SetMessagePump(MessagePumpFn pump);
void ProcessMessages();

class CComPort : public WIN::CCom {
 public:
  // Opens and configures the port (9600 baud, 8 data bits, odd parity, one
  // stop bit; time-outs 500/100/1000/100/200) and writes the port state into
  // the log. Never fails: callers test IsOpen, IsReady and Exists. The log is
  // not owned and may be null.
  CComPort(WIN::ECom index, CFileLogStream* log);
  ~CComPort();

  using WIN::CCom::Read;
  using WIN::CCom::Write;

  // Delivers one character and returns true, or raises CTimeoutException or
  // CPortException.
  bool Read(char& data, std::int32_t& count);
  // Writes all bytes and logs the bytes written; false when not all of them went out.
  bool Write(const AnsiString& text);
  // Appends characters until the line falls silent; only the first read raises.
  bool ReadAll(AnsiString& text);
  // Reads until the text read ends with the terminator; the result is set only
  // when it was found.
  bool ReadTill(AnsiString& result, const AnsiString& terminator, bool strip);

  CFileLogStream* Log() const { return log_; }
  const AnsiString& TimeoutKind() const { return timeoutKind_; }

 private:
  CFileLogStream* log_;
  AnsiString timeoutKind_;
};

}  // namespace AWU
