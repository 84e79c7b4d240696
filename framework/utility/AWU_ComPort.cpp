/*
 * Reads and writes a serial port character by character or as texts, with an optional traffic log.
 * Reads end up in ReadChar, which raises a time-out for an incomplete read and a port exception
 * for a failed one without data. ReadBounded loops over it and turns the time-out into an end
 * reason, while port errors pass through; ReadTill turns any end but the terminator back into a
 * time-out. Writes report failure by their return value instead.
 */
#include "AWU_ComPort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Clock.h"
#include "Forms.h"

namespace AWU {

CPortException::~CPortException() = default;
CTimeoutException::~CTimeoutException() = default;

namespace {
// Waits on the port keep the application responsive.
MessagePumpFn g_pump = &Forms::ProcessMessages;

AnsiString PortText(const WIN::CCom& port) {
  AnsiString type;
  port.GetTypeName(false, type);
  const char* name = port.GetPortName();
  return AnsiString(name ? name : "") + " (" + type + ")";
}
}  // namespace

void SetMessagePump(MessagePumpFn pump) { g_pump = pump; }
void ProcessMessages() {
  // A null pump set through SetMessagePump switches the message handling off.
  if (g_pump) g_pump();
}

CComPort::CComPort(WIN::ECom index, CFileLogStream* log)
    : WIN::CCom(index, FILE_ATTRIBUTE_NORMAL), log_(log), timeoutKind_("CommTimeout") {
  // Settings and time-outs are applied before the log entry below, so the logged port state
  // already shows them.
  SetSettings(WIN::CComSettings(WIN::br9600, WIN::bits8, WIN::parOdd, WIN::stop1));
  const WIN::CComTimeouts timeouts(500, 100, 1000, 100, 200);
  SetTimeouts(&timeouts);
  if (log_) {
    const AnsiString stamp(
        System::Sysutils::FormatDateTime(u"yyyy-mm-dd hh:nn:ss", System::Sysutils::Now()));
    log_->WritePortState(stamp, PortText(*this), Exists(), IsReady(), GetSettings(), IsCTS());
  }
}

CComPort::~CComPort() = default;

bool CComPort::Read(char& data, std::int32_t& count) { return ReadChar(data, count, true); }

CTimeoutException CComPort::TimeoutError() const {
  return CTimeoutException(u"Setted kind of timeout: " + UnicodeString(timeoutKind_) +
                           u"\rTimeout sublocation: reading Char");
}

bool CComPort::ReadChar(char& data, std::int32_t& count, bool logByte) {
  std::uint32_t n = 1;
  const bool ok = WIN::CCom::Read(&data, n);
  count = static_cast<std::int32_t>(n);
  // Tested before the read's own result, because a serial read that runs out of time can still
  // report success with no data.
  if (IsIncomplete()) {
    if (log_) {
      log_->WriteTraffic("###### Timeout: " + timeoutKind_ + " -- Timeout: reading CHAR ######", false);
      log_->WriteLineEnd();
    }
    throw TimeoutError();
  }
  // A failed read that nevertheless delivered its byte does not raise: the byte is logged and the
  // caller gets false with a count of 1.
  if (!ok && n == 0) {
    if (log_)
      log_->WriteTraffic("###### ComError: " + AnsiString(std::to_string(GetLastErrorCode())) +
                             " AWU::CComPort::Read( char & oData ) ######",
                         false);
    throw CPortException(static_cast<std::int32_t>(GetLastErrorCode()));
  }
  // ReadBounded passes false for logByte once its logging limit is reached, so long replies do not
  // flood the log.
  if (log_ && logByte) log_->WriteTraffic(&data, n, false);
  return ok;
}

bool CComPort::Write(const AnsiString& text) {
  std::uint32_t n = static_cast<std::uint32_t>(text.Length());
  const bool ok = WIN::CCom::Write(text.c_str(), n);
  lastWritten_ = n;
  // The port call replaces n by the number of bytes sent. Both tests are needed: a call that
  // succeeds but sends 5 of 8 bytes still counts as a failed write.
  const bool complete = ok && n == static_cast<std::uint32_t>(text.Length());
  if (log_) {
    // Only what went out is logged as sent; a failed or short write is marked.
    if (n) log_->WriteTraffic(text.c_str(), n, true);
    if (!complete) {
      log_->WriteTraffic("###### ComError: " + AnsiString(std::to_string(GetLastErrorCode())) +
                             " AWU::CComPort::Write( AnsiString iData ) ######",
                         false);
      log_->WriteLineEnd();
    }
  }
  return complete;
}

bool CComPort::ReadAll(AnsiString& text) {
  char c = 0;
  std::int32_t n = 0;
  // This first read stands outside the try, so a line that is silent from the start raises to the
  // caller. Once one character has arrived, an exception merely ends the data.
  Read(c, n);
  std::string got;
  try {
    for (;;) {
      got += c;
      Read(c, n);
    }
  } catch (const System::Exception&) {
    // The line fell silent (or failed): the end of the data.
  }
  // The data is appended to the caller's text, whereas ReadTill replaces its result.
  text += AnsiString(got);
  return true;
}

bool CComPort::ReadTill(AnsiString& result, const AnsiString& terminator, bool strip) {
  // With no terminator nothing is read and result stays as it was.
  if (terminator.IsEmpty()) return true;
  // Without bounds, only a character time-out ends the read short of the
  // terminator.
  constexpr CReadLimits kUnbounded{SIZE_MAX, UINT32_MAX, SIZE_MAX};
  std::string buffer;
  // The result is assigned only after this test, so on a failure the caller's text is unchanged
  // and the characters read so far are dropped.
  if (ReadBounded(buffer, terminator.view(), kUnbounded, true) != EReadEnd::Terminator) throw TimeoutError();
  // With the terminator "\r\n", a buffer of "OK\r\n" shrinks from 4 characters to 2.
  if (strip) buffer.resize(buffer.size() - static_cast<std::size_t>(terminator.Length()));
  result = AnsiString(buffer);
  return true;
}

EReadEnd CComPort::ReadBounded(std::string& got, std::string_view terminator, const CReadLimits& limits,
                               bool pump, const std::function<void(std::size_t)>& progress,
                               const std::function<bool(std::string_view)>& fits) {
  const std::uint32_t start = Platform::Clock().TickCount();
  // The caller's text may already hold data. This marks where the new part begins, so that the
  // fits check and the log see only what this call has read.
  const std::size_t from = got.size();
  std::size_t read = 0;
  EReadEnd end = EReadEnd::Silence;
  // Written however the read ends, also when a port error or the progress
  // raises: the log shows where the reply stopped.
  auto note = [&](bool raised) {
    if (!log_) return;
    // With 100 characters read and a limit of 64, the log gets 64 characters and a note about the
    // other 36.
    const std::size_t logged = std::min(read, limits.logged);
    LogReadEnd(raised, end, terminator, std::string_view(got).substr(from, logged), read, read - logged,
               Platform::Clock().TickCount() - start);
  };
  try {
    for (;;) {
      if (pump) ProcessMessages();
      char c = 0;
      std::int32_t n = 0;
      ReadChar(c, n, read < limits.logged);
      got += c;
      ++read;
      // Called after the character is stored, so a progress function that raises to cancel leaves
      // the text read so far in got.
      if (progress) progress(read);
      // Checked before the terminator, so a reply that does not fit ends as a misfit even if its
      // last characters complete the terminator.
      if (fits && !fits(std::string_view(got).substr(from))) {
        end = EReadEnd::Misfit;
        break;
      }
      // The count test keeps the match within newly read characters: if got already ended in "\r",
      // a first new "\n" does not complete "\r\n". Being ahead of the limits, a terminator that
      // ends exactly at the byte limit still counts as found.
      if (!terminator.empty() && read >= terminator.size() &&
          std::string_view(got).substr(got.size() - terminator.size()) == terminator) {
        end = EReadEnd::Terminator;
        break;
      }
      // The limits are tested after the read, so at least one character is requested even with a
      // limit of 0.
      if (read >= limits.bytes) {
        end = EReadEnd::Bytes;
        break;
      }
      // The time is looked at only between characters, so the read can overrun the limit by the
      // wait for one character.
      if (Platform::Clock().TickCount() - start >= limits.ms) {
        end = EReadEnd::Time;
        break;
      }
    }
  } catch (const CTimeoutException&) {
    // Running out of time is an ordinary end here, and the characters received stay in got.
    end = EReadEnd::Silence;
  } catch (...) {
    note(true);
    throw;
  }
  note(false);
  return end;
}

void CComPort::LogReadEnd(bool raised, EReadEnd end, std::string_view terminator, std::string_view logged,
                          std::size_t read, std::size_t unlogged, std::uint32_t ms) {
  // The log is used without a test, so callers must have checked log_, as note does.
  if (unlogged > 0) {
    log_->WriteTraffic("###### " + AnsiString(std::to_string(unlogged)) + " more bytes read, not logged ######",
                       false);
    log_->WriteLineEnd();
  }
  const AnsiString till(std::string{terminator});
  AnsiString marker;
  if (raised) {
    // the port error or the cancel has its own record
  } else if (end == EReadEnd::Silence && !terminator.empty()) {
    marker = "###### Timeout: Com-Func = ReadTill ( to read till: '" + till + "', read: '" + AnsiString(std::string(logged)) +
             "') ######";
  } else if (end == EReadEnd::Misfit) {
    marker = "###### Read ended after " + AnsiString(std::to_string(read)) + " bytes: no beginning of an answer ######";
  } else if (end == EReadEnd::Bytes || end == EReadEnd::Time) {
    marker = "###### Read ended after " + AnsiString(std::to_string(read)) + " bytes in " +
             AnsiString(std::to_string(ms)) + " ms: " +
             (terminator.empty() ? AnsiString("the line did not fall silent") : "no '" + till + "'") + " ######";
  }
  // Still empty after a found terminator, a raised error, or silence when no terminator was asked
  // for, where silence is the expected end.
  if (marker.IsEmpty()) return;
  log_->WriteTraffic(marker, false);
  log_->WriteLineEnd();
}

}  // namespace AWU
