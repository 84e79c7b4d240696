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

AWU::EReadEnd CWire::ReadBounded(std::string& got, std::string_view terminator,
                                 const AWU::CReadLimits& limits) {
  CCom_Port& port = Require();
  try {
    return port.ReadBounded(got, terminator, limits, true);
  } catch (const CPortException& e) {
    Lose(e);
  }
}

// Up to a terminator: silence before the first byte is nothing; bytes
// without the terminator, whatever ended them, are a broken answer.
EFrame CWire::NoteFrame(AWU::EReadEnd end, const std::string& got) {
  lastFrame_ = end == AWU::EReadEnd::Terminator                    ? EFrame::Whole
               : end == AWU::EReadEnd::Silence && got.empty() ? EFrame::Nothing
                                                                   : EFrame::Broken;
  return lastFrame_;
}

bool CWire::ReadTo(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits) {
  switch (NoteFrame(ReadBounded(got, terminator, limits), got)) {
    case EFrame::Whole:
      return true;
    case EFrame::Nothing:
      throw Require().TimeoutError();
    case EFrame::Broken:
      break;
  }
  return false;
}

bool CWire::ReadLine(AnsiString& line) {
  std::string got;
  if (!ReadTo(got, "\n", kLineLimits)) return false;
  got.pop_back();
  line = AnsiString(got);
  return true;
}

bool CWire::ReadTerminated(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits) {
  std::string got;
  if (!ReadTo(got, terminator.view(), limits)) return false;
  text += AnsiString(got);
  return true;
}

bool CWire::ReadReplyOnce(AnsiString& text) {
  std::string got;
  if (NoteFrame(ReadBounded(got, "</reply>", kReplyLimits), got) != EFrame::Whole) return false;
  text = AnsiString(got);
  return true;
}

bool CWire::ReadReply(AnsiString& text, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) Sleep(pauseMs_);
    if (ReadReplyOnce(text)) return true;
    if (lastFrame_ == EFrame::Broken) return false;
  }
  return false;
}

bool CWire::ReadUntilSilent(AnsiString& text, const AWU::CReadLimits& limits) {
  lastFrame_ = EFrame::Nothing;
  if (!port_) return true;
  std::string got;
  AWU::EReadEnd end = AWU::EReadEnd::Silence;
  try {
    end = port_->ReadBounded(got, "", limits, false);
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
  }
  text += AnsiString(got);
  lastFrame_ = end != AWU::EReadEnd::Silence ? EFrame::Broken : got.empty() ? EFrame::Nothing : EFrame::Whole;
  return lastFrame_ != EFrame::Broken;
}

bool CWire::ReadDump(AnsiString& text, const AnsiString& endTag, const std::function<void()>& step,
                     const AWU::CReadLimits& limits) {
  CCom_Port& port = Require();
  std::string got;
  try {
    port.ReadBounded(got, "", limits, false, [&step](std::size_t n) {
      if (step && IsStepLength(n)) step();
    });
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
  } catch (EProgressException) {
    // the user cancelled
  }
  // Silence is the dump's normal end; the bounds or a cancel end it as well.
  const std::size_t at = got.find(endTag.view());
  lastFrame_ = at != std::string::npos ? EFrame::Whole : got.empty() ? EFrame::Nothing : EFrame::Broken;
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
