// The wire of the tester's remote-control protocol: the open port, how a
// command line goes out, how line replies, XML replies, the database dump and
// the language list are read, how often an exchange is tried and how long it
// waits. The commands themselves live above it.
//
// A port that fails outright (a hang-up, an I/O error) ends the exchange at
// once with AWU::CPortException and is closed: no retry runs on a dead port.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "AWU_ComPort.h"
#include "AWU_FileLogStream.h"
#include "UString.h"
#include "VARD_ComPort.h"

namespace VARD {

class CWire {
 public:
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

  bool ApplyTimeouts(const CTimeoutSet& set);

  // --- framing ---------------------------------------------------------------
  // Drops the waiting input, writes the command and a line feed (logged).
  // False when the write failed; a dead port is closed.
  bool SendLine(const AnsiString& command);
  // The result of the most recent SendLine.
  bool LastSendOk() const { return lastSendOk_; }
  // Writes the text unchanged: no line feed, no draining, not logged.
  bool WriteRaw(const AnsiString& text);
  // Reads up to a line feed, without it. A time-out raises CTimeoutException,
  // a port error CPortException.
  bool ReadLine(AnsiString& line);
  // Reads up to and including the terminator and appends it to the text;
  // raises like ReadLine.
  bool ReadTerminated(AnsiString& text, const AnsiString& terminator);
  // One attempt at an XML reply (up to and including "</reply>"): a time-out
  // gives false and leaves the text unchanged.
  bool ReadReplyOnce(AnsiString& text);
  // Up to the given number of attempts with the pause between them.
  bool ReadReply(AnsiString& text, int attempts = 5);
  // Appends what the tester still sends until it falls silent; always true.
  bool ReadUntilSilent(AnsiString& text);

  // The database dump: everything until the tester falls silent. The step is
  // called whenever the decimal text of the length read contains "00000"; it
  // may throw EProgressException (a cancel), which ends the reading like the
  // silence does. True when the text read holds the end tag: the text is then
  // replaced by what was read up to and including the first end tag.
  bool ReadDump(AnsiString& text, const AnsiString& endTag, const std::function<void()>& step);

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

  AWU::CFileLogStream* log_;
  std::unique_ptr<CCom_Port> port_;
  std::uint32_t pauseMs_ = 50;
  bool lost_ = false;
  bool lastSendOk_ = false;
  std::int32_t lostCode_ = 0;
};

}  // namespace VARD
