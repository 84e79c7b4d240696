#include "VARD_Wire.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "Clock.h"
#include "LastError.h"
#include "U_BTL_ProgressDLG.h"

namespace VARD {

using AWU::CPortException;
using AWU::CTimeoutException;

namespace {
// Whether the decimal text of n contains "00000": the dump's progress steps.
bool IsStepLength(std::size_t n) {
  if (n < 100000) return false;
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  return std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)).find("00000") !=
         std::string_view::npos;
}
}  // namespace

CWire::CWire(AWU::CFileLogStream* log) : log_(log) {}

CWire::~CWire() { Close(); }

void CWire::Open(WIN::ECom index, WIN::EBaud baud) {
  Close();
  lost_ = false;
  lostCode_ = 0;
  port_ = std::make_unique<CCom_Port>(index, log_, baud);
}

void CWire::Close() { port_.reset(); }

void CWire::Sleep(std::uint32_t ms) const {
  if (ms) Platform::Clock().Sleep(ms);
}

bool CWire::ApplyTimeouts(const CTimeoutSet& set) { return port_ && port_->ApplyTimeouts(set); }

void CWire::RaisePortError() {
  throw CPortException(lost_ && lostCode_ ? lostCode_
                                          : static_cast<std::int32_t>(Platform::ERROR_INVALID_HANDLE));
}

void CWire::MarkLost(std::int32_t code) {
  Close();
  lost_ = true;
  lostCode_ = code ? code : static_cast<std::int32_t>(Platform::ERROR_GEN_FAILURE);
}

void CWire::Lose(const CPortException& e) {
  MarkLost(e.ErrorCode);
  throw CPortException(lostCode_);
}

// A failed write that is no time-out (the port reports neither a short write
// nor success) means the line is gone.
void CWire::LoseIfDead() {
  if (!port_ || port_->IsIncomplete()) return;
  MarkLost(static_cast<std::int32_t>(port_->GetLastErrorCode()));
}

CCom_Port& CWire::Require() {
  if (!port_) RaisePortError();
  return *port_;
}

void CWire::Comment(const AnsiString& text) const {
  if (log_) log_->WriteComment(text);
}

bool CWire::SendLine(const AnsiString& command) {
  lastSendOk_ = false;
  if (!port_) return false;
  port_->ClearInput();
  lastSendOk_ = port_->Write(command + "\n");
  if (!lastSendOk_) LoseIfDead();
  return lastSendOk_;
}

bool CWire::WriteRaw(const AnsiString& text) {
  if (!port_) return false;
  if (port_->WriteString(text) && !port_->IsIncomplete()) return true;
  LoseIfDead();
  return false;
}

bool CWire::ReadLine(AnsiString& line) {
  CCom_Port& port = Require();
  try {
    return port.ReadTill(line, "\n", true);
  } catch (const CPortException& e) {
    Lose(e);
  }
}

bool CWire::ReadTerminated(AnsiString& text, const AnsiString& terminator) {
  CCom_Port& port = Require();
  AnsiString read;
  try {
    port.ReadTill(read, terminator, false);
  } catch (const CPortException& e) {
    Lose(e);
  }
  text += read;
  return true;
}

bool CWire::ReadReplyOnce(AnsiString& text) {
  CCom_Port& port = Require();
  AnsiString read;
  try {
    port.ReadTill(read, "</reply>", false);
  } catch (const CTimeoutException&) {
    return false;
  } catch (const CPortException& e) {
    Lose(e);
  }
  text = read;
  return true;
}

bool CWire::ReadReply(AnsiString& text, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) Sleep(pauseMs_);
    if (ReadReplyOnce(text)) return true;
  }
  return false;
}

bool CWire::ReadUntilSilent(AnsiString& text) {
  if (!port_) return true;
  std::string got;
  try {
    for (;;) {
      char c = 0;
      std::int32_t n = 0;
      port_->Read(c, n);
      got += c;
    }
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
  } catch (const CTimeoutException&) {
  }
  text += AnsiString(got);
  return true;
}

bool CWire::ReadDump(AnsiString& text, const AnsiString& endTag,
                     const std::function<void()>& step) {
  CCom_Port& port = Require();
  std::string got;
  try {
    for (;;) {
      char c = 0;
      std::int32_t n = 0;
      port.Read(c, n);
      got += c;
      if (step && IsStepLength(got.size())) step();
    }
  } catch (const CTimeoutException&) {
    // the tester fell silent: the normal end
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
  } catch (EProgressException) {
    // the user cancelled
  }
  const std::size_t at = got.find(endTag.view());
  if (at == std::string::npos) return false;
  got.resize(at + static_cast<std::size_t>(endTag.Length()));
  text = AnsiString(got);
  return true;
}

bool CWire::SendAndCheck(const AnsiString& command, AnsiString& value, int attempts,
                         const std::function<bool(AnsiString&)>& check) {
  int left = attempts;
  while (left > 0) {
    if (!port_) RaisePortError();
    try {
      AnsiString line;
      if (SendLine(command) && ReadLine(line) && check(line)) {
        value = line;
        return true;
      }
      if (lost_ && !port_) RaisePortError();
      AWU::ProcessMessages();
      --left;
      Sleep(pauseMs_);
    } catch (const CPortException&) {
      throw;
    } catch (const System::Sysutils::Exception&) {
      if (--left <= 0) throw;
      Sleep(pauseMs_);
    }
  }
  return false;
}

}  // namespace VARD
