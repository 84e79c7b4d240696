// The wire of the tester's remote-control protocol: the open port, how a
// command line goes out, how line replies, XML replies, the database dump and
// the language list are read, how often an exchange is tried and how long it
// waits. The commands themselves live above it.
//
// A port that fails outright (a hang-up, an I/O error) ends the exchange at
// once with AWU::CPortException and is closed: no retry runs on a dead port.
//
// Every read of an answer is bounded in bytes and in time. Bytes that make no
// answer within the bounds (an answer without its end, then silence; noise
// without end; bytes that cannot begin an answer of its kind) are a broken
// answer, which is neither silence nor a wait without end. The protocol log
// keeps the start of an answer and says how much of it was left out.
//
// One command, one answer: after a read that found silence or a broken
// answer, nothing goes out before the line has been quiet for the character
// time-out (within a bound), so that an answer that comes late is dropped and
// never read as the answer of a later command.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "AWU_ComPort.h"
#include "AWU_FileLogStream.h"
#include "UString.h"
#include "VARD_ComPort.h"

namespace VARD {

// The bounds of one answer: bytes, milliseconds from the start of the read,
// bytes of it in the protocol log. A real tester's answers stay far inside
// them: a line reply holds a few dozen bytes, an XML reply (definition lists,
// parameter definitions, result dumps) a few kilobytes, the language file a
// few hundred, the database dump some megabytes.
inline constexpr AWU::CReadLimits kLineLimits{4 * 1024, 5000, 4 * 1024};
inline constexpr AWU::CReadLimits kReplyLimits{256 * 1024, 15000, 64 * 1024};
inline constexpr AWU::CReadLimits kLanguagesLimits{4 * 1024 * 1024, 5 * 60 * 1000, 4 * 1024 * 1024};
inline constexpr AWU::CReadLimits kDumpLimits{32 * 1024 * 1024, 2 * 3600 * 1000, 32 * 1024 * 1024};
// What a tester still sends after an exchange (the answer to an upload).
inline constexpr AWU::CReadLimits kTrailingLimits{64 * 1024, 10000, 64 * 1024};
// What is dropped before a command after silence or a broken answer: until the
// line is quiet for the character time-out, at most this long.
inline constexpr AWU::CReadLimits kDrainLimits{64 * 1024, 1500, 256};

// Whether the bytes read so far can begin an answer of an XML kind: after a
// byte-order mark, a status with its ";" where `status` is set and blanks,
// "<". Once it is false, no more bytes make it true.
bool CanBeginXml(std::string_view read, bool status);

// How the last read of an answer ended: whole (its end came; for the reads
// until silence, the line fell silent after it), nothing at all within the
// character time-out, or bytes that made no answer within its bounds.
enum class EFrame { Whole, Nothing, Broken };

class CWire {
 public:
  // What a long read calls while bytes come (kTickMs apart at least), with the
  // count read.
  static constexpr std::uint32_t kTickMs = 100;
  using Tick = std::function<void(std::size_t read)>;

  // The log (may be null) is not owned and must outlive the wire.
  explicit CWire(AWU::CFileLogStream* log);
  ~CWire();
  CWire(const CWire&) = delete;
  CWire& operator=(const CWire&) = delete;

  // Closes an open port first, then opens a new one on the index.
  void Open(WIN::ECom index, WIN::EBaud baud);
  void Close();
  bool IsOpen() const { return port_ != nullptr; }
  CCom_Port* Port() const { return port_.get(); }
  AWU::CFileLogStream* Log() const { return log_; }
  // Whether the last port was closed because it failed; cleared by Open.
  bool PortLost() const { return lost_; }

  // The pause between attempts and between upload lines.
  void SetPause(std::uint32_t ms) { pauseMs_ = ms; }
  std::uint32_t Pause() const { return pauseMs_; }
  void Sleep(std::uint32_t ms) const;
  // Who waits between the attempts of an exchange: false ends the attempts
  // (the user's cancel, a line that must be left alone). A plain sleep
  // without one.
  using Waiter = std::function<bool(std::uint32_t ms)>;
  void SetWaiter(Waiter waiter) { waiter_ = std::move(waiter); }
  // Waits through the waiter; false when it ended the wait early.
  bool WaitBetweenAttempts(std::uint32_t ms) const;
  // The longest the reading of one answer may take, all its attempts
  // together (0: the bounds of its kind alone).
  void SetAnswerCap(std::uint32_t ms) { capMs_ = ms; }
  std::uint32_t AnswerCap() const { return capMs_; }

  bool ApplyTimeouts(const CTimeoutSet& set);

  // --- framing ---------------------------------------------------------------
  // Drops the waiting input (after silence or a broken answer, everything
  // until the line is quiet), writes the command and a line feed (logged).
  // False when the write failed; a dead port is closed.
  bool SendLine(const AnsiString& command);
  // Drops what the line still sends until it has been quiet for the
  // character time-out (at most kDrainLimits); the bytes dropped. The drain
  // tick, when set, is called as ReadDump calls its tick (window messages
  // processed); its EProgressException (a cancel) ends the drain and passes
  // on, and nothing is sent.
  std::size_t Drain();
  void SetDrainTick(Tick tick) { drainTick_ = std::move(tick); }
  // Whether a read since the last command found silence or a broken answer.
  bool Unsettled() const { return unsettled_; }
  // The result of the most recent SendLine.
  bool LastSendOk() const { return lastSendOk_; }
  // Writes the text unchanged: no line feed, no draining, not logged.
  bool WriteRaw(const AnsiString& text);
  // Each read notes how it ended (LastFrame); a port error raises
  // CPortException.
  // Reads up to a line feed, without it. Silence raises CTimeoutException; a
  // broken line gives false and leaves the line unchanged.
  bool ReadLine(AnsiString& line);
  // Reads up to and including the terminator and appends it to the text;
  // silence raises CTimeoutException, a broken answer gives false.
  bool ReadTerminated(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits);
  // One attempt at an XML reply (up to and including "</reply>"): silence or
  // a broken reply (bytes that cannot begin one included) give false and
  // leave the text unchanged.
  bool ReadReplyOnce(AnsiString& text);
  // Up to the given number of attempts with the pause between them while the
  // tester stays silent, within the answer cap; a broken reply ends the
  // attempts.
  bool ReadReply(AnsiString& text, int attempts = 5);
  // Appends what the tester still sends until it falls silent; false when the
  // bounds ended it first (what was read is appended all the same).
  bool ReadUntilSilent(AnsiString& text, const AWU::CReadLimits& limits = kTrailingLimits);

  // The database dump: everything until the tester falls silent or the bounds
  // are reached. The step is called whenever the decimal text of the length
  // read contains "00000"; the tick at least every kTickMs while bytes come
  // (with the count read), and window messages are processed then. Either may
  // throw EProgressException (a cancel), which ends the reading like the
  // silence does. True when the text read holds the end tag: the text is then
  // replaced by what was read up to and including the first end tag.
  bool ReadDump(AnsiString& text, const AnsiString& endTag, const std::function<void()>& step,
                const Tick& tick = nullptr, const AWU::CReadLimits& limits = kDumpLimits);
  // Reads up to and including the terminator, as ReadTerminated, for an answer
  // that begins as an XML file may (CanBeginXml with a status), with the tick
  // as ReadDump has it (its EProgressException passes on).
  bool ReadLong(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits,
                const Tick& tick);
  // How the most recent read ended.
  EFrame LastFrame() const { return lastFrame_; }

  // --- retries ---------------------------------------------------------------
  // Sends the command and reads a line reply that the check accepts (the
  // check may change the reply: the out value is the reply after the check),
  // at most attempts times with the pause after each failed attempt. A
  // time-out on the last attempt is raised; a port error at once.
  bool SendAndCheck(const AnsiString& command, AnsiString& value, int attempts,
                    const std::function<bool(AnsiString&)>& check);

  // Raises the port error when the port was lost or was never opened.
  [[noreturn]] void RaisePortError();
  // Writes a comment into the log when there is one.
  void Comment(const AnsiString& text) const;

 private:
  // Closes a port that failed outright and raises its error.
  [[noreturn]] void Lose(const AWU::CPortException& e);
  // Closes a port that failed outright and remembers its error.
  void MarkLost(std::int32_t code);
  void LoseIfDead();
  CCom_Port& Require();
  // A bounded read on the open port, within the answer cap; `fits` (when
  // given) ends it as soon as the bytes read cannot begin an answer. A port
  // error closes it and raises.
  AWU::EReadEnd ReadBounded(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
                            const std::function<bool(std::string_view)>& fits = nullptr,
                            const Tick& tick = nullptr);
  // Reads what the line sends until it has been quiet for the character
  // time-out, or the bounds end it; a port that fails is closed (PortLost)
  // and ends the read like the quiet does.
  AWU::EReadEnd ReadUntilQuiet(std::string& got, const AWU::CReadLimits& limits, const Tick& tick = nullptr);
  // The limits of a read within the answer cap.
  AWU::CReadLimits Capped(const AWU::CReadLimits& limits) const;
  // Notes how a read up to a terminator ended.
  EFrame NoteFrame(AWU::EReadEnd end, const std::string& got);
  // Reads up to and including the terminator: true when it came, false for
  // a broken answer; silence raises CTimeoutException.
  bool ReadTo(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
              const std::function<bool(std::string_view)>& fits = nullptr, const Tick& tick = nullptr);

  AWU::CFileLogStream* log_;
  std::unique_ptr<CCom_Port> port_;
  std::uint32_t pauseMs_ = 50;
  bool lost_ = false;
  bool lastSendOk_ = false;
  std::int32_t lostCode_ = 0;
  EFrame lastFrame_ = EFrame::Whole;
  bool unsettled_ = false;
  std::uint32_t capMs_ = 0;
  Waiter waiter_;
  Tick drainTick_;
};

}  // namespace VARD
