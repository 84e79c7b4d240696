// The serial port through which every exchange with the tester runs: fixed
// default line settings and time-outs, single-character reads that turn a
// time-out or a port error into an exception, reads up to a terminator or
// until the line falls silent, and a copy of every byte in the protocol log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// The bounds of one read of an answer.
struct CReadLimits {
  std::size_t bytes;   // the most bytes the read takes
  std::uint32_t ms;    // the longest it may go on, counted from its start
  std::size_t logged;  // the most of its bytes written into the log
};

// How a bounded read ended.
enum class EReadEnd {
  Terminator,  // the text read ends with the terminator
  Silence,     // a character read timed out
  Bytes,       // the byte bound was reached first
  Time,        // the time bound ran out first
  Misfit,      // the bytes read cannot begin an answer of the kind read
};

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
  // The bytes the last Write(text) put on the line.
  std::uint32_t LastWritten() const { return lastWritten_; }
  // Appends characters until the line falls silent; only the first read raises.
  bool ReadAll(AnsiString& text);
  // Reads until the text read ends with the terminator; the result is set only
  // when it was found.
  bool ReadTill(AnsiString& result, const AnsiString& terminator, bool strip);
  // Appends what it reads to `got` until what it read ends with the
  // terminator (an empty one: until the line falls silent), a character read
  // times out, or one of the bounds is reached; says which. Window messages
  // are processed before each character when `pump` is set; `progress` gets
  // the count read after each character and may raise, which ends the read;
  // `fits` gets the bytes read so far and ends the read (Misfit) as soon as
  // it says they cannot begin an answer.
  // Only the first `logged` bytes go into the log, followed by a note of how
  // many more were read; a read that ends without its terminator leaves a
  // marker. A port error raises CPortException.
  EReadEnd ReadBounded(std::string& got, std::string_view terminator, const CReadLimits& limits,
                       bool pump, const std::function<void(std::size_t)>& progress = nullptr,
                       const std::function<bool(std::string_view)>& fits = nullptr);
  // The exception of a character read that timed out.
  CTimeoutException TimeoutError() const;

  CFileLogStream* Log() const { return log_; }
  const AnsiString& TimeoutKind() const { return timeoutKind_; }

 private:
  std::uint32_t lastWritten_ = 0;
  // Read, with the byte written into the log only when `logByte` is set.
  bool ReadChar(char& data, std::int32_t& count, bool logByte);
  // The marker and note of a bounded read (with a log); `raised`: it ended
  // with an exception.
  void LogReadEnd(bool raised, EReadEnd end, std::string_view terminator, std::string_view logged,
                  std::size_t read, std::size_t unlogged, std::uint32_t ms);

  CFileLogStream* log_;
  AnsiString timeoutKind_;
};

}  // namespace AWU
