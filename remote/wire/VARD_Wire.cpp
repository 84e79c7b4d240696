#include "VARD_Wire.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// Whether the bytes hold an answer that came whole and can be read, at most
// its first byte taken by the read before them: the given line, or an XML
// reply with an element before its end (noise holds no "<").
bool HoldsWholeAnswer(std::string_view bytes, std::string_view line) {
  if (line.size() > 1 && bytes.find(line.substr(1)) != std::string_view::npos) return true;
  constexpr std::string_view kEnd = "</reply>";
  for (std::size_t from = 0, end; (end = bytes.find(kEnd, from)) != std::string_view::npos; from = end + kEnd.size())
    if (bytes.substr(from, end - from).find('<') != std::string_view::npos) return true;
  return false;
}

// Blanks may come between answers: they are none.
bool Blanks(std::string_view bytes) { return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The answer as a copy of it comes: without the blanks before it (a line
// reply keeps its line feed, which no other answer has before its end).
std::string_view AsCopy(std::string_view answer) {
  const std::size_t from = answer.find_first_not_of(" \t\r\n");
  return from == std::string_view::npos ? std::string_view() : answer.substr(from);
}

// The length of the whole copies of the answer (blanks between them) that
// the text begins with.
std::size_t CopiesOf(std::string_view text, std::string_view answer) {
  const std::string_view copy = AsCopy(answer);
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && Blanks(text.substr(at, 1))) ++at;
    if (copy.empty() || text.substr(at, copy.size()) != copy) return at;
    at += copy.size();
  }
}

// Whether the text can begin a refusal's line (a status other than 0, its
// ';' and the rest of the line), or, whole, is one ending with its line feed.
bool IsRefusalLine(std::string_view text, bool whole) {
  const std::size_t semicolon = text.find(';');
  const std::string_view status = text.substr(0, semicolon);
  if (status.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (semicolon == std::string_view::npos) return !whole;
  if (status.find_first_not_of('0') == std::string_view::npos) return false;
  const std::size_t end = text.find('\n', semicolon);
  if (end == std::string_view::npos) return !whole;
  return end + 1 == text.size();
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
  inStep_ = true;
  partLine_ = false;
  outOfStep_ = false;
  afterResync_ = false;
  sentLong_ = false;
  endingLong_ = false;
  endingLine_ = false;
  longOwed_ = false;
  lineOwed_ = false;
  stoppedReading_ = false;
  lateWhole_ = false;
  resyncQuestion_ = AnsiString();
  resyncAnswer_.clear();
  port_ = std::make_unique<CCom_Port>(index, log_, baud);
}

void CWire::Close() { port_.reset(); }

void CWire::Sleep(std::uint32_t ms) const {
  if (ms) Platform::Clock().Sleep(ms);
}

void CWire::TickNow(std::size_t read) const {
  if (!tick_) return;
  AWU::ProcessMessages();
  tick_(read);
}

bool CWire::WaitBetweenAttempts(std::uint32_t ms) const {
  // A pause takes at most what the answer cap leaves, looked at again as the
  // pause runs (a cap shortened meanwhile, as by the ending's clock begun at
  // a press, ends it then); a cap spent ends the attempts.
  const std::uint32_t start = Platform::Clock().TickCount();
  for (std::uint32_t waited = 0;;) {
    TickNow(0);
    const std::uint32_t left = Capped({0, UINT32_MAX, 0}).ms;
    if (left == 0) return false;
    const std::uint32_t slice = std::min({ms - waited, left, kTickMs});
    if (waiter_) {
      if (!waiter_(slice)) return false;
    } else {
      Sleep(slice);
    }
    waited = Platform::Clock().TickCount() - start;
    if (waited >= ms) return true;
  }
}

void CWire::SetAnswerCap(std::uint32_t ms, std::uint32_t writeMs, std::uint32_t runMs) {
  capMs_ = ms;
  runMs_ = ms == 0 ? 0 : std::max(ms, runMs);
  writeMs_ = writeMs;
  capFrom_ = Platform::Clock().TickCount();
}

bool CWire::WriteLine(const AnsiString& line) {
  // A tester that reads takes a command line at once: one that takes none
  // of it within a line reply's time has stopped reading, and the write
  // gives up then (within the exchange's write bound where it has one).
  // Once it stopped reading, a later write goes out where the line has room
  // for it now, and is not waited for where the tester still took nothing.
  std::uint32_t within = kLineLimits.ms;
  if (writeMs_ != 0) {
    const std::uint32_t spent = Platform::Clock().TickCount() - capFrom_;
    within = spent >= writeMs_ ? 1 : writeMs_ - spent;
  }
  if (stoppedReading_) within = 1;
  // A line that went out in part before is ended first: the tester takes the
  // part as a line of its own (and may answer it), not as the start of this
  // command.
  const std::uint32_t ending = partLine_ ? 1 : 0;
  const bool whole = port_->WriteWithin((partLine_ ? "\n" : "") + line + "\n", within);
  const std::uint32_t written = port_->LastWritten();
  stoppedReading_ = !whole && written == 0;
  if (whole) {
    partLine_ = false;
    return true;
  }
  // A part of it may have gone out: the tester may answer it, or take the
  // rest of it with the next command. A line is left open only by a part of
  // it; where none of it went out, an earlier part stays open as it was.
  inStep_ = false;
  if (written > 0) partLine_ = written > ending;
  return false;
}

void CWire::LimitCap(std::uint32_t ms) {
  const std::uint32_t now = Platform::Clock().TickCount();
  const std::uint32_t spent = now - capFrom_;
  // What is left of a bound (0: none), and of the new one.
  auto left = [spent](std::uint32_t bound) { return bound == 0 ? UINT32_MAX : spent >= bound ? 1 : bound - spent; };
  const std::uint32_t limit = ms == 0 ? 1 : ms;
  capMs_ = std::min(left(capMs_), limit);
  runMs_ = std::min(left(runMs_), limit);
  writeMs_ = std::min(left(writeMs_), limit);
  capFrom_ = now;
}

AWU::CReadLimits CWire::Capped(const AWU::CReadLimits& limits) const {
  AWU::CReadLimits capped = limits;
  if (capMs_ == 0) return capped;
  const std::uint32_t spent = Platform::Clock().TickCount() - capFrom_;
  const std::uint32_t left = spent >= capMs_ ? 0 : capMs_ - spent;
  if (left < capped.ms) capped.ms = left;
  return capped;
}

AWU::CReadLimits CWire::RunBound(const AWU::CReadLimits& limits, bool goesOn) const {
  if (capMs_ == 0 || (!goesOn && CapSpent())) return Capped(limits);
  AWU::CReadLimits bounded = limits;
  const std::uint32_t spent = Platform::Clock().TickCount() - capFrom_;
  const std::uint32_t left = spent >= runMs_ ? 0 : runMs_ - spent;
  if (left < bounded.ms) bounded.ms = left;
  return bounded;
}

bool CWire::CapSpent() const { return capMs_ != 0 && Platform::Clock().TickCount() - capFrom_ >= capMs_; }

AWU::EReadEnd CWire::ReadOn(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
                            const std::function<bool(std::string_view)>& fits, const Tick& ticks, bool goesOn) {
  // (Its first byte must come within the cap: one after it ends the read.)
  std::function<bool(std::string_view)> fitting = fits;
  if (capMs_ != 0 && !goesOn && !CapSpent())
    fitting = [this, fits](std::string_view read) {
      if (read.size() == 1 && CapSpent()) return false;
      return !fits || fits(read);
    };
  if (!goesOn || terminator.empty())
    return port_->ReadBounded(got, terminator, RunBound(limits, goesOn), !ticks, Ticking(ticks), fitting);
  // Going on from bytes that kept coming, the terminator may have begun in
  // them: it ends the read once the bytes read so far end with it.
  auto ended = [&got, terminator] { return std::string_view(got).ends_with(terminator); };
  const AWU::EReadEnd end = port_->ReadBounded(
      got, terminator, RunBound(limits, goesOn), !ticks, Ticking(ticks),
      [&ended, fitting](std::string_view read) { return !ended() && (!fitting || fitting(read)); });
  return end == AWU::EReadEnd::Misfit && ended() ? AWU::EReadEnd::Terminator : end;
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

CWire::Tick CWire::Ticks(const Tick& own) const {
  if (!own) return tick_;
  if (!tick_) return own;
  return [own, wire = tick_](std::size_t n) {
    own(n);
    wire(n);
  };
}

AWU::EReadEnd CWire::ReadUntilQuiet(std::string& got, const AWU::CReadLimits& limits) {
  try {
    const AWU::EReadEnd end = port_->ReadBounded(got, "", limits, !tick_, Ticking(tick_));
    TickNow(got.size());
    return end;
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
    return AWU::EReadEnd::Silence;
  } catch (...) {
    inStep_ = false;
    throw;
  }
}

std::size_t CWire::Drain() {
  if (!port_) return 0;
  std::string dropped;
  const AWU::EReadEnd end = ReadUntilQuiet(dropped, Capped(kDrainLimits));
  if (!port_) return dropped.size();
  if (!dropped.empty())
    Comment(AnsiString("<< ") + AnsiString(std::to_string(dropped.size())) +
            (end == AWU::EReadEnd::Silence ? " bytes dropped before the next command."
                                           : " bytes dropped before the next command; the line did not fall quiet."));
  return dropped.size();
}

void CWire::SetResyncQuestion(const AnsiString& question, const AnsiString& answer) {
  resyncQuestion_ = question;
  resyncAnswer_ = std::string(answer.view()) + "\n";
}

std::function<bool(std::string_view)> CWire::FitsAfterResync(std::function<bool(std::string_view)> fits) const {
  if (!fits || !afterResync_) return fits;
  return [this, fits = std::move(fits)](std::string_view read) mutable {
    const std::string_view rest = read.substr(LeadingResyncAnswers(read));
    if (std::string_view(resyncAnswer_).substr(0, rest.size()) == rest) return true;
    return fits(rest);
  };
}

std::size_t CWire::LeadingResyncAnswers(std::string_view text) const {
  std::size_t at = 0;
  if (!afterResync_ || resyncAnswer_.empty()) return 0;
  while (text.substr(at, resyncAnswer_.size()) == resyncAnswer_) at += resyncAnswer_.size();
  return at;
}

// The tester answers in order: what it sends before the answer to this
// question answers earlier commands, and the last thing it sends before the
// line falls quiet is this answer (answers of the same question asked before
// on a line that did not come back come before it).
EFrame CWire::ReadToResyncAnswer() {
  const std::uint32_t start = Platform::Clock().TickCount();
  // A long answer still owed is dropped within its own bounds, counted from
  // its command, and may still begin within an XML reply's time after it.
  AWU::CReadLimits bounds = kResyncLimits;
  if (longOwed_) {
    bounds.bytes += owedLimits_.bytes;
    const std::uint32_t since = start - owedFrom_;
    if (owedLimits_.ms > since) bounds.ms = std::max(bounds.ms, owedLimits_.ms - since);
  }
  auto mayStillBegin = [this] { return longOwed_ && Platform::Clock().TickCount() - owedFrom_ < kReplyLimits.ms; };
  // (Within the exchange's figures as every answer: ReadOn.)
  const std::uint32_t total = bounds.ms;
  std::string got;
  // Silences in a row: a tester that answers slowly drops its late answers
  // one by one, each within the attempts of a reading.
  int silent = 0;
  // The bytes were still coming when the last read ended.
  bool goesOn = false;
  // (An answer that did not come so notes whether whole answers came
  // meanwhile, or were dropped since the exchange began.)
  auto ended = [&got, this] {
    lateWhole_ = droppedWhole_ || HoldsWholeAnswer(got, resyncAnswer_);
    return got.empty() ? EFrame::Nothing : EFrame::Broken;
  };
  for (;;) {
    if (!port_) return ended();
    const std::uint32_t spent = Platform::Clock().TickCount() - start;
    if (spent >= total || got.size() >= bounds.bytes || (!goesOn && CapSpent())) return ended();
    const AWU::CReadLimits limits{bounds.bytes - got.size(), total - spent, bounds.logged};
    AWU::EReadEnd end;
    const std::size_t before = got.size();
    try {
      end = ReadOn(got, resyncAnswer_, limits, nullptr, tick_, goesOn);
      TickNow(got.size());
    } catch (const CPortException& e) {
      MarkLost(e.ErrorCode);
      return ended();
    } catch (...) {
      inStep_ = false;
      throw;
    }
    if (end == AWU::EReadEnd::Terminator) {
      // The last thing before the line falls quiet: more answers of the
      // question, or answers of commands that went out on a line out of
      // step, may follow it.
      const std::uint32_t took = Platform::Clock().TickCount() - start;
      std::string more;
      AWU::EReadEnd quiet = ReadUntilQuiet(more, RunBound(kDrainLimits, true));
      // Read at the line's own pace, an answer that took long may be one of
      // the question asked before on a line that did not come back: the line
      // stays quiet after it as long again.
      while (ownPace_ && port_ && quiet == AWU::EReadEnd::Silence && more.empty()) {
        const std::uint32_t quietFor = Platform::Clock().TickCount() - start - took;
        if (quietFor >= took) break;
        const AWU::CReadLimits wait = Capped({kDrainLimits.bytes, took - quietFor, kDrainLimits.logged});
        if (wait.ms == 0) return ended();
        quiet = ReadUntilQuiet(more, wait);
        if (quiet == AWU::EReadEnd::Time) quiet = AWU::EReadEnd::Silence;
      }
      if (!port_) return ended();
      got += more;
      if (quiet == AWU::EReadEnd::Silence &&
          std::string_view(got).substr(got.size() - resyncAnswer_.size()) == resyncAnswer_) {
        const std::size_t dropped = got.size() - resyncAnswer_.size();
        if (dropped > 0)
          Comment(AnsiString("<< ") + AnsiString(std::to_string(dropped)) + " bytes dropped before the answer to " +
                  resyncQuestion_ + ": the line is back in step.");
        return EFrame::Whole;
      }
      goesOn = quiet != AWU::EReadEnd::Silence;
      continue;
    }
    goesOn = false;
    if (end != AWU::EReadEnd::Silence) return ended();
    if (got.size() > before) silent = 0;
    if ((++silent >= kSilentAttempts && !mayStillBegin()) || !WaitBetweenAttempts(pauseMs_)) return ended();
  }
}

bool CWire::Resync() {
  if (inStep_ || !port_) return inStep_;
  if (!CanResync()) {
    Drain();
    if (port_) inStep_ = true;
    longOwed_ = false;
    return inStep_;
  }
  DropInput();
  lastSendOk_ = WriteLine(resyncQuestion_);
  if (!lastSendOk_) {
    LoseIfDead();
    lastFrame_ = EFrame::Nothing;
    return false;
  }
  lastFrame_ = ReadToResyncAnswer();
  inStep_ = lastFrame_ == EFrame::Whole;
  if (inStep_) longOwed_ = false;
  if (!inStep_ && port_)
    Comment("<< The answer to " + resyncQuestion_ + " did not come: the line is not back in step.");
  return inStep_;
}

void CWire::DropInput() {
  std::string got;
  if (const std::uint32_t waiting = port_->GetInQueueCount(); waiting != 0) {
    try {
      port_->ReadBounded(got, "", {waiting, kDrainLimits.ms, kDrainLimits.logged}, false);
    } catch (const CPortException&) {
      // (the write that follows finds a port gone)
      got.clear();
    }
  }
  port_->ClearInput();
  if (HoldsWholeAnswer(got, resyncAnswer_)) droppedWhole_ = lateWhole_ = true;
}

void CWire::DropLate() {
  droppedWhole_ = false;
  // (Only where the next command drops it in any case: the question that
  // brings the line back in step goes first, and no answer is owed that the
  // command ends.)
  if (port_ && !inStep_ && CanResync() && !longOwed_ && !lineOwed_) DropInput();
}

bool CWire::StrayBytes(bool wait, const char* after) {
  if (!port_) return false;
  std::string got;
  if (wait) {
    ReadUntilQuiet(got, Capped(kDrainLimits));
  } else {
    const std::uint32_t waiting = port_->GetInQueueCount();
    if (waiting == 0) return false;
    try {
      port_->ReadBounded(got, "", {waiting, kDrainLimits.ms, kDrainLimits.logged}, false);
    } catch (const CPortException& e) {
      MarkLost(e.ErrorCode);
    }
  }
  if (Blanks(got)) return false;
  inStep_ = false;
  Comment(AnsiString("<< ") + AnsiString(std::to_string(got.size())) + " bytes came " + after +
          " while no answer was due: the line is in doubt.");
  return true;
}

bool CWire::ConfirmAnswer() {
  if (port_ && (CanResync() ? QuestionAnsweredNext() : QuietForAReplysTime())) return true;
  inStep_ = false;
  lastFrame_ = EFrame::Broken;
  return false;
}

// The tester answers in order: the command's own answer, whenever it comes,
// comes before the question's.
bool CWire::QuestionAnsweredNext() {
  // (bytes waiting now are read before the answer, not dropped)
  lastSendOk_ = WriteLine(resyncQuestion_);
  if (!lastSendOk_) {
    LoseIfDead();
    return false;
  }
  const std::uint32_t asked = Platform::Clock().TickCount();
  const std::string_view taken = lastAnswer_;
  const std::string_view answer = resyncAnswer_;
  std::string got;
  // Copies of the answer taken, then the question's answer (or its refusal:
  // the tester answers that in order too): whatever else comes ends the read
  // at once. (It looks at all read since the question.)
  auto fits = [&got, taken, answer](std::string_view) {
    const std::string_view rest = std::string_view(got).substr(CopiesOf(got, taken));
    const std::string_view copy = AsCopy(taken);
    return answer.substr(0, rest.size()) == rest || copy.substr(0, rest.size()) == rest ||
           IsRefusalLine(rest, false);
  };
  // Where the question's answer begins, once it has come whole.
  auto answeredAt = [&got, taken, answer]() -> std::optional<std::size_t> {
    if (got.size() >= answer.size() && std::string_view(got).substr(got.size() - answer.size()) == answer)
      return got.size() - answer.size();
    const std::size_t copies = CopiesOf(got, taken);
    if (IsRefusalLine(std::string_view(got).substr(copies), true)) return copies;
    return std::nullopt;
  };
  for (;;) {
    const std::uint32_t spent = Platform::Clock().TickCount() - asked;
    if (!port_ || spent >= kLineLimits.ms || CapSpent()) break;
    const AWU::CReadLimits limits{kReplyLimits.bytes - got.size(), kLineLimits.ms - spent, kLineLimits.logged};
    AWU::EReadEnd end;
    try {
      // (Within the exchange's figures as every answer: ReadOn.)
      end = ReadOn(got, answer, limits, fits, tick_);
      TickNow(got.size());
    } catch (const CPortException& e) {
      MarkLost(e.ErrorCode);
      break;
    } catch (...) {
      // (a cancel: the question's answer is owed where none of it has ended)
      lineOwed_ = inStep_ && std::string_view(got).substr(CopiesOf(got, taken)).find('\n') == std::string_view::npos;
      inStep_ = false;
      throw;
    }
    if (const std::optional<std::size_t> at = answeredAt()) {
      const std::size_t before = *at;
      if (CopiesOf(std::string_view(got).substr(0, before), taken) != before) break;
      if (!Blanks(std::string_view(got).substr(0, before)))
        Comment(AnsiString("<< ") + AnsiString(std::to_string(before)) +
                " bytes of copies of the answer dropped before the answer to " + resyncQuestion_ + ".");
      return true;
    }
    if (end != AWU::EReadEnd::Silence || !WaitBetweenAttempts(pauseMs_)) break;
  }
  if (port_)
    Comment(AnsiString("<< ") + AnsiString(std::to_string(got.size())) + " bytes came where the answer to " +
            resyncQuestion_ + " was due next: the answer taken may be another command's; the line is in doubt.");
  return false;
}

// Every answer of the command comes within a line reply's time after it.
bool CWire::QuietForAReplysTime() {
  while (port_ && Platform::Clock().TickCount() - sentAt_ < kLineLimits.ms) {
    if (CapSpent() || StrayBytes(true, "after the answer")) return false;
  }
  return port_ != nullptr;
}

bool CWire::SendLine(const AnsiString& command, EGo go, bool longAnswer) {
  outOfStep_ = false;
  afterResync_ = false;
  sentLong_ = false;
  endingLong_ = false;
  endingLine_ = false;
  endsTransfer_ = go == EGo::EndsLong;
  // (owed to this command only: any other makes the count of answers owed unsure)
  const bool lineOwed = std::exchange(lineOwed_, false);
  // Bytes waiting came while no answer was due.
  if (port_ && inStep_ && go != EGo::AtOnce && go != EGo::Not) StrayBytes(false, "before the command");
  if (!port_ || go == EGo::Not) {
    lastSendOk_ = false;
    return false;
  }
  if (go == EGo::AtOnce) {
    // Its answer is not read: whatever comes next may be its answer or an
    // earlier one.
    outOfStep_ = true;
    outOfStepFrame_ = EFrame::Nothing;
    inStep_ = false;
    Comment("<< The next command goes out at once; its answer is not read.");
  } else if (!inStep_ && (longOwed_ || lineOwed) && go == EGo::EndsLong) {
    // It ends the answer still coming: what is left of that answer comes
    // before its own (a long one's is waited for no longer).
    endingLong_ = true;
    endingLine_ = lineOwed && !longOwed_;
    longOwed_ = false;
  } else if (!inStep_) {
    // An answer that came late, or the rest of a broken one, is no answer of
    // this command.
    const bool back = Resync();
    if (!port_) {
      lastSendOk_ = false;
      return false;
    }
    if (!back) {
      outOfStep_ = true;
      outOfStepFrame_ = lastFrame_;
      if (go == EGo::Asked) return false;
    }
    afterResync_ = back && CanResync() && command != resyncQuestion_;
  }
  // (A command whose answer is not read goes out whatever the line sends.)
  if (outOfStep_) DropInput();
  lastSendOk_ = WriteLine(command);
  sentAt_ = Platform::Clock().TickCount();
  sentLong_ = longAnswer;
  lastFrame_ = EFrame::Whole;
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
  Require();
  const std::size_t from = got.size();
  AWU::EReadEnd end;
  try {
    end = ReadOn(got, terminator, limits, FitsAfterResync(fits), Ticks(tick));
    TickNow(got.size() - from);
  } catch (const CPortException& e) {
    Lose(e);
  } catch (...) {
    // (a cancel: a long answer is still owed, or the rest of a line's where
    // the line was in step and none of it had ended)
    const bool lineOwed = !sentLong_ && inStep_ && !outOfStep_ && got.find('\n', from) == std::string::npos;
    NotWhole(limits);
    lineOwed_ = lineOwed;
    throw;
  }
  got.erase(from, LeadingResyncAnswers(std::string_view(got).substr(from)));
  return end;
}

// Up to a terminator: silence before the first byte is nothing; bytes
// without the terminator, whatever ended them, are a broken answer, and so is
// one that more bytes follow at once. Either leaves the line in doubt, but
// silence only once the reading gives up (`lastAttempt`): an answer that
// comes whole at a later attempt is its command's, and the line is in step.
EFrame CWire::NoteFrame(AWU::EReadEnd end, const std::string& got, const AWU::CReadLimits& limits,
                        bool lastAttempt) {
  lastFrame_ = end == AWU::EReadEnd::Terminator                    ? EFrame::Whole
               : end == AWU::EReadEnd::Silence && got.empty() ? EFrame::Nothing
                                                                   : EFrame::Broken;
  // (A read left empty took answers of the resync's question only: its
  // command's answer follows them.)
  if (lastFrame_ == EFrame::Whole && !got.empty() && StrayBytes(false, "right after the answer"))
    lastFrame_ = EFrame::Broken;
  if (lastFrame_ == EFrame::Whole) lastAnswer_ = got;
  if (lastFrame_ == EFrame::Broken || (lastFrame_ == EFrame::Nothing && lastAttempt)) NotWhole(limits);
  else if (lastFrame_ == EFrame::Whole && sentLong_) longOwed_ = false;
  return lastFrame_;
}

void CWire::NothingCame(const AWU::CReadLimits& limits) {
  lastFrame_ = EFrame::Nothing;
  NotWhole(limits);
}

void CWire::NotWhole(const AWU::CReadLimits& limits) {
  inStep_ = false;
  if (!sentLong_) return;
  longOwed_ = true;
  owedFrom_ = sentAt_;
  owedLimits_ = limits;
}

bool CWire::Readable() {
  if (!outOfStep_) return true;
  lastFrame_ = outOfStepFrame_;
  return false;
}

bool CWire::ReadTo(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
                   const std::function<bool(std::string_view)>& fits, const Tick& tick, int attempts) {
  if (!Readable()) {
    if (lastFrame_ == EFrame::Nothing && attempts == 1) throw Require().TimeoutError();
    return false;
  }
  for (int i = 1;; ++i) {
    switch (NoteFrame(ReadBounded(got, terminator, limits, fits, tick), got, limits, i == attempts)) {
      case EFrame::Whole:
        return true;
      case EFrame::Nothing:
        if (attempts == 1) throw Require().TimeoutError();
        if (i < attempts && !CapSpent() && WaitBetweenAttempts(pauseMs_)) continue;
        NothingCame(limits);
        return false;
      case EFrame::Broken:
        return false;
    }
  }
}

bool CWire::ReadLine(AnsiString& line) {
  std::string got;
  if (endingLong_) {
    if (!ReadEndingAnswer(got)) return false;
  } else {
    // (A line left empty was an answer of the resync question.) A line
    // reply is waited for in a reading's attempts, as every other answer: one
    // that comes whole within them is its command's, however late.
    // Silence through them all raises, as a silent read does, except for
    // the answer to what ends the tester's transfer.
    while (got.empty())
      if (!ReadTo(got, "\n", kLineLimits, nullptr, nullptr, kSilentAttempts)) {
        if (lastFrame_ == EFrame::Nothing && !endsTransfer_) throw Require().TimeoutError();
        return false;
      }
    got.pop_back();
  }
  lastLine_ = AnsiString(got);
  line = lastLine_;
  return true;
}

bool CWire::ReadEndingAnswer(std::string& line) {
  endingLong_ = false;
  const bool afterLine = std::exchange(endingLine_, false);
  std::string got;
  const AWU::CReadLimits limits{(afterLine ? 0 : owedLimits_.bytes) + kLineLimits.bytes, kLineLimits.ms,
                                kLineLimits.logged};
  AWU::EReadEnd end = ReadUntilQuiet(got, Capped(limits));
  if (afterLine) {
    // The owed line, then the answer: a tester that answers slowly sends
    // each a while after its command, and silence is waited out as for a
    // reading's attempts, within a line reply's time from the command.
    auto lines = [&got] { return std::count(got.begin(), got.end(), '\n'); };
    for (int silent = got.empty() ? 1 : 0; port_ && end == AWU::EReadEnd::Silence && lines() < 2 &&
                                           silent < kSilentAttempts;) {
      const std::uint32_t spent = Platform::Clock().TickCount() - sentAt_;
      if (spent >= limits.ms) break;
      const std::size_t before = got.size();
      end = ReadUntilQuiet(got, Capped({limits.bytes - got.size(), limits.ms - spent, limits.logged}));
      silent = got.size() == before ? silent + 1 : 0;
    }
    if (port_ && end == AWU::EReadEnd::Silence && lines() < 2) {
      // Only the owed line, or not even that: its own answer did not come.
      lastFrame_ = EFrame::Nothing;
      inStep_ = false;
      Comment(AnsiString("<< ") + AnsiString(std::to_string(got.size())) +
              " bytes came after a command that ended an answer still owed, without an answer of its own.");
      throw Require().TimeoutError();
    }
  }
  if (!port_) RaisePortError();
  if (end == AWU::EReadEnd::Silence && got.empty()) {
    lastFrame_ = EFrame::Nothing;
    inStep_ = false;
    throw Require().TimeoutError();
  }
  if (end != AWU::EReadEnd::Silence || got.back() != '\n') {
    lastFrame_ = EFrame::Broken;
    inStep_ = false;
    Comment(AnsiString("<< ") + AnsiString(std::to_string(got.size())) +
            (end == AWU::EReadEnd::Silence ? " bytes came after the end of a long answer, without a last line."
                                           : " bytes came after the end of a long answer; the line did not fall quiet."));
    return false;
  }
  got.pop_back();
  const std::size_t lf = got.rfind('\n');
  const std::size_t from = lf == std::string::npos ? 0 : lf + 1;
  if (from > 0)
    Comment(AnsiString("<< ") + AnsiString(std::to_string(from)) + " bytes of the " +
            (afterLine ? "answer" : "long answer") + " it ended dropped before the answer.");
  line = got.substr(from);
  lastFrame_ = EFrame::Whole;
  inStep_ = true;
  return true;
}

bool CWire::ReadTerminated(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits) {
  std::string got;
  if (!ReadTo(got, terminator.view(), limits)) return false;
  text += AnsiString(got);
  return true;
}

bool CWire::ReadReplyOnce(AnsiString& text) { return Readable() && ReadReplyAttempt(text, true); }

bool CWire::ReadReplyAttempt(AnsiString& text, bool lastAttempt) {
  std::string got;
  if (NoteFrame(ReadBounded(got, "</reply>", kReplyLimits, BeginsXml(false)), got, kReplyLimits, lastAttempt) !=
      EFrame::Whole)
    return false;
  text = AnsiString(got);
  return true;
}

bool CWire::ReadReply(AnsiString& text, int attempts) {
  if (!Readable()) return false;
  // The attempts share the answer cap; while the tester stays silent the
  // reply may still come after the last of them.
  for (int i = 0; i < attempts && !CapSpent() && (i == 0 || WaitBetweenAttempts(pauseMs_)); ++i) {
    if (ReadReplyAttempt(text, false)) return true;
    if (lastFrame_ == EFrame::Broken) return false;
  }
  NothingCame(kReplyLimits);
  return false;
}

bool CWire::ReadUntilSilent(AnsiString& text, const AWU::CReadLimits& limits) {
  lastFrame_ = EFrame::Nothing;
  if (!port_) return true;
  std::string got;
  const AWU::EReadEnd end = ReadUntilQuiet(got, limits);
  got.erase(0, LeadingResyncAnswers(got));
  text += AnsiString(got);
  lastFrame_ = end != AWU::EReadEnd::Silence ? EFrame::Broken : got.empty() ? EFrame::Nothing : EFrame::Whole;
  if (lastFrame_ == EFrame::Broken) inStep_ = false;
  return lastFrame_ != EFrame::Broken;
}

bool CWire::ReadDump(AnsiString& text, const AnsiString& endTag, const std::function<void()>& step, const Tick& tick,
                     const AWU::CReadLimits& limits) {
  Require();
  if (!Readable()) return false;
  std::string got;
  const auto ticking = Ticking(Ticks(tick));
  bool cancelled = false;
  try {
    for (int silent = 1;; ++silent) {
      port_->ReadBounded(
          got, "", Capped(limits), false,
          [&step, &ticking](std::size_t n) {
            if (step && IsStepLength(n)) step();
            if (ticking) ticking(n);
          },
          FitsAfterResync(BeginsXml(false)));
      // The dump may start late: its start is waited for as an XML reply's.
      if (!got.empty() || silent >= kSilentAttempts || CapSpent() || !WaitBetweenAttempts(pauseMs_)) break;
    }
  } catch (const CPortException& e) {
    MarkLost(e.ErrorCode);
  } catch (EProgressException) {
    // the user cancelled
    cancelled = true;
  }
  // Silence is the dump's normal end; the bounds or a cancel end it as well.
  got.erase(0, LeadingResyncAnswers(got));
  const std::size_t at = got.find(endTag.view());
  lastFrame_ = at != std::string::npos ? EFrame::Whole : got.empty() && !cancelled ? EFrame::Nothing : EFrame::Broken;
  if (!port_) inStep_ = false;
  if (at == std::string::npos) {
    NotWhole(limits);
    return false;
  }
  if (sentLong_) longOwed_ = false;
  got.resize(at + static_cast<std::size_t>(endTag.Length()));
  text = AnsiString(got);
  return true;
}

bool CWire::ReadLong(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits) {
  std::string got;
  if (!ReadTo(got, terminator.view(), limits, BeginsXml(true), nullptr, kSilentAttempts)) return false;
  text += AnsiString(got);
  return true;
}

bool CWire::SendAndCheck(const AnsiString& command, AnsiString& value, int attempts,
                         const std::function<bool(AnsiString&)>& check, EGo go, bool confirm) {
  int left = attempts;
  while (left > 0) {
    if (!port_) RaisePortError();
    try {
      AnsiString line;
      // An answer of an earlier attempt may come after this one's when
      // nothing brought the line back in step before it.
      const bool earlierMayFollow = left < attempts && !CanResync();
      if (!SendLine(command, go)) {
        if (lost_ && !port_) RaisePortError();
        // Waited on a line that stayed silent: as a time-out of its own.
        if (outOfStep_ && lastFrame_ == EFrame::Nothing) throw Require().TimeoutError();
      } else if (ReadLine(line)) {
        if (check(line) && (!confirm || ConfirmAnswer())) {
          value = line;
          if (earlierMayFollow) inStep_ = false;
          return true;
        }
        // A line that is no answer of this command (or that more bytes
        // followed): whatever follows it is none either.
        inStep_ = false;
      }
      if (lost_ && !port_) RaisePortError();
      // One that goes out at once goes once; no attempt outlasts the cap.
      if (go == EGo::AtOnce || CapSpent()) return false;
      AWU::ProcessMessages();
      --left;
      if (left > 0 && !WaitBetweenAttempts(pauseMs_)) return false;
    } catch (const CPortException&) {
      throw;
    } catch (const System::Sysutils::Exception&) {
      if (--left <= 0 || CapSpent()) throw;
      if (!WaitBetweenAttempts(pauseMs_)) throw;
    }
  }
  return false;
}

}  // namespace VARD
