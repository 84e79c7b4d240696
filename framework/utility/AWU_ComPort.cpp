#include "AWU_ComPort.h"

#include <cstring>
#include <string>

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
  if (g_pump) g_pump();
}

CComPort::CComPort(WIN::ECom index, CFileLogStream* log)
    : WIN::CCom(index, FILE_ATTRIBUTE_NORMAL), log_(log), timeoutKind_("CommTimeout") {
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

bool CComPort::Read(char& data, std::int32_t& count) {
  std::uint32_t n = 1;
  const bool ok = WIN::CCom::Read(&data, n);
  count = static_cast<std::int32_t>(n);
  if (IsIncomplete()) {
    if (log_) {
      log_->WriteTraffic("###### Timeout: " + timeoutKind_ + " -- Timeout: reading CHAR ######", false);
      log_->WriteLineEnd();
    }
    throw CTimeoutException(u"Setted kind of timeout: " + UnicodeString(timeoutKind_) +
                            u"\rTimeout sublocation: reading Char");
  }
  if (!ok && n == 0) {
    if (log_)
      log_->WriteTraffic("###### ComError: " + AnsiString(std::to_string(GetLastErrorCode())) +
                             " AWU::CComPort::Read( char & oData ) ######",
                         false);
    throw CPortException(static_cast<std::int32_t>(GetLastErrorCode()));
  }
  if (log_) log_->WriteTraffic(&data, n, false);
  return ok;
}

bool CComPort::Write(const AnsiString& text) {
  std::uint32_t n = static_cast<std::uint32_t>(text.Length());
  const bool ok = WIN::CCom::Write(text.c_str(), n);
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
  text += AnsiString(got);
  return true;
}

bool CComPort::ReadTill(AnsiString& result, const AnsiString& terminator, bool strip) {
  if (terminator.IsEmpty()) return true;
  const std::string_view term = terminator.view();
  std::string buffer;
  try {
    // The buffer grows by one character a step, so the terminator is found
    // the moment it completes the tail of the buffer.
    for (;;) {
      ProcessMessages();
      char c = 0;
      std::int32_t n = 0;
      Read(c, n);
      buffer += c;
      if (buffer.size() >= term.size() &&
          std::memcmp(buffer.data() + buffer.size() - term.size(), term.data(), term.size()) == 0)
        break;
    }
  } catch (const CTimeoutException&) {
    if (log_) {
      log_->WriteTraffic("###### Timeout: Com-Func = ReadTill ( to read till: '" + terminator +
                             "', read: '" + AnsiString(buffer) + "') ######",
                         false);
      log_->WriteLineEnd();
    }
    throw;
  }
  if (strip) buffer.resize(buffer.size() - term.size());
  result = AnsiString(buffer);
  return true;
}

}  // namespace AWU
