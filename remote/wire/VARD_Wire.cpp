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

// The check of a read that must begin as an XML answer; decided once the
// first "<" has come, so that a long answer is not looked at again.
std::function<bool(std::string_view)> BeginsXml(bool status) {
  return [status, decided = false](std::string_view read) mutable {
    if (decided) return true;
    if (!CanBeginXml(read, status)) return false;
    decided = read.find('<') != std::string_view::npos;
    return true;
  };
}

// Ticks at least every kTickMs while bytes come, with window messages processed.
std::function<void(std::size_t)> Ticking(const CWire::Tick& tick) {
  if (!tick) return nullptr;
  return [tick, last = Platform::Clock().TickCount()](std::size_t n) mutable {
    const std::uint32_t now = Platform::Clock().TickCount();
    if (now - last < CWire::kTickMs) return;
    last = now;
    AWU::ProcessMessages();
    tick(n);
  };
}
}  // namespace

bool CanBeginXml(std::string_view read, bool status) {
  std::size_t i = 0;
  if (read.substr(0, 3) == std::string_view("\xEF\xBB\xBF", 3)) i = 3;
  else if (std::string_view("\xEF\xBB\xBF", 3).substr(0, read.size()) == read) return true;
  if (status) {
    while (i < read.size() && read[i] >= '0' && read[i] <= '9') ++i;
    if (i < read.size() && read[i] == ';') ++i;
  }
  while (i < read.size() && (read[i] == ' ' || read[i] == '\t' || read[i] == '\r' || read[i] == '\n')) ++i;
  // Blanks may come before any answer: only the bounds of the read end them.
  return i == read.size() || read[i] == '<';
}

CWire::CWire(AWU::CFileLogStream* log) : log_(log) {}

CWire::~CWire() { Close(); }

void CWire::Open(WIN::ECom index, WIN::EBaud baud) {
  Close();
  lost_ = false;
  lostCode_ = 0;
  unsettled_ = false;
  port_ = std::make_unique<CCom_Port>(index, log_, baud);
}

void CWire::Close() { port_.reset(); }

void CWire::Sleep(std::uint32_t ms) const {
  if (ms) Platform::Clock().Sleep(ms);
}

bool CWire::WaitBetweenAttempts(std::uint32_t ms) const {
  if (waiter_) return waiter_(ms);
  Sleep(ms);
  return true;
}

AWU::CReadLimits CWire::Capped(const AWU::CReadLimits& limits) const {
  AWU::CReadLimits capped = limits;
  if (capMs_ != 0 && capMs_ < capped.ms) capped.ms = capMs_;
  return capped;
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

AWU::EReadEnd CWire::ReadUntilQuiet(std::string& got, const AWU::CReadLimits& limits, const Tick& tick) {
  try {
    return port_->ReadBounded(got, "", limits, false, Ticking(tick));
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
    return AWU::EReadEnd::Silence;
  }
}

std::size_t CWire::Drain() {
  if (!port_) return 0;
  std::string dropped;
  const AWU::EReadEnd end = ReadUntilQuiet(dropped, kDrainLimits, drainTick_);
  if (!port_) return dropped.size();
  if (!dropped.empty())
    Comment(AnsiString("<< ") + AnsiString(std::to_string(dropped.size())) +
            (end == AWU::EReadEnd::Silence ? " bytes dropped before the next command."
                                           : " bytes dropped before the next command; the line did not fall quiet."));
  return dropped.size();
}

bool CWire::SendLine(const AnsiString& command) {
  lastSendOk_ = false;
  if (!port_) return false;
  // An answer that came late, or the rest of a broken one, is no answer of
  // this command.
  if (unsettled_) Drain();
  unsettled_ = false;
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

AWU::EReadEnd CWire::ReadBounded(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
                                 const std::function<bool(std::string_view)>& fits, const Tick& tick) {
  CCom_Port& port = Require();
  try {
    return port.ReadBounded(got, terminator, Capped(limits), !tick, Ticking(tick), fits);
  } catch (const CPortException& e) {
    Lose(e);
  }
}

// Up to a terminator: silence before the first byte is nothing; bytes
// without the terminator, whatever ended them, are a broken answer. Either
// leaves the line unsettled until it is drained.
EFrame CWire::NoteFrame(AWU::EReadEnd end, const std::string& got) {
  lastFrame_ = end == AWU::EReadEnd::Terminator                    ? EFrame::Whole
               : end == AWU::EReadEnd::Silence && got.empty() ? EFrame::Nothing
                                                                   : EFrame::Broken;
  if (lastFrame_ != EFrame::Whole) unsettled_ = true;
  return lastFrame_;
}

bool CWire::ReadTo(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
                   const std::function<bool(std::string_view)>& fits, const Tick& tick) {
  switch (NoteFrame(ReadBounded(got, terminator, limits, fits, tick), got)) {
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
  if (NoteFrame(ReadBounded(got, "</reply>", kReplyLimits, BeginsXml(false)), got) != EFrame::Whole) return false;
  text = AnsiString(got);
  return true;
}

bool CWire::ReadReply(AnsiString& text, int attempts) {
  const std::uint32_t start = Platform::Clock().TickCount();
  const std::uint32_t cap = capMs_;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0 && !WaitBetweenAttempts(pauseMs_)) return false;
    // The attempts share the answer cap.
    const std::uint32_t spent = Platform::Clock().TickCount() - start;
    if (cap != 0 && spent >= cap) return false;
    if (cap != 0) capMs_ = cap - spent;
    const bool read = ReadReplyOnce(text);
    capMs_ = cap;
    if (read) return true;
    if (lastFrame_ == EFrame::Broken) return false;
  }
  return false;
}

bool CWire::ReadUntilSilent(AnsiString& text, const AWU::CReadLimits& limits) {
  lastFrame_ = EFrame::Nothing;
  if (!port_) return true;
  std::string got;
  const AWU::EReadEnd end = ReadUntilQuiet(got, limits);
  text += AnsiString(got);
  lastFrame_ = end != AWU::EReadEnd::Silence ? EFrame::Broken : got.empty() ? EFrame::Nothing : EFrame::Whole;
  if (lastFrame_ == EFrame::Broken) unsettled_ = true;
  return lastFrame_ != EFrame::Broken;
}

bool CWire::ReadDump(AnsiString& text, const AnsiString& endTag, const std::function<void()>& step, const Tick& tick,
                     const AWU::CReadLimits& limits) {
  CCom_Port& port = Require();
  std::string got;
  const auto ticking = Ticking(tick);
  try {
    port.ReadBounded(
        got, "", Capped(limits), false,
        [&step, &ticking](std::size_t n) {
          if (step && IsStepLength(n)) step();
          if (ticking) ticking(n);
        },
        BeginsXml(false));
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
  } catch (EProgressException) {
    // the user cancelled
  }
  // Silence is the dump's normal end; the bounds or a cancel end it as well.
  const std::size_t at = got.find(endTag.view());
  lastFrame_ = at != std::string::npos ? EFrame::Whole : got.empty() ? EFrame::Nothing : EFrame::Broken;
  if (at == std::string::npos || !port_) unsettled_ = true;
  if (at == std::string::npos) return false;
  got.resize(at + static_cast<std::size_t>(endTag.Length()));
  text = AnsiString(got);
  return true;
}

bool CWire::ReadLong(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits,
                     const Tick& tick) {
  std::string got;
  if (!ReadTo(got, terminator.view(), limits, BeginsXml(true), tick)) return false;
  text += AnsiString(got);
  return true;
}

bool CWire::SendAndCheck(const AnsiString& command, AnsiString& value, int attempts,
                         const std::function<bool(AnsiString&)>& check) {
  int left = attempts;
  while (left > 0) {
    if (!port_) RaisePortError();
    try {
      AnsiString line;
      if (SendLine(command) && ReadLine(line)) {
        if (check(line)) {
          value = line;
          return true;
        }
        // A line that is no answer of this command: whatever follows it is
        // none either.
        unsettled_ = true;
      }
      if (lost_ && !port_) RaisePortError();
      AWU::ProcessMessages();
      --left;
      if (left > 0 && !WaitBetweenAttempts(pauseMs_)) return false;
    } catch (const CPortException&) {
      throw;
    } catch (const System::Sysutils::Exception&) {
      if (--left <= 0) throw;
      if (!WaitBetweenAttempts(pauseMs_)) throw;
    }
  }
  return false;
}

}  // namespace VARD
