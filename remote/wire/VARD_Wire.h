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
// One command, one answer. The tester answers in order and echoes nothing, so
// the line is either in step (the next answer is the next command's) or in
// doubt: after a read that found silence or a broken answer, an answer of
// another form than its command's, or one taken on a retry that nothing
// brought back in step, an answer of an earlier command may still come. So
// too when bytes come while no answer is due: right after an answer (a
// tester that sent an earlier answer twice: the answer taken was that copy,
// and its own follows), or waiting before a command. Such an answer is not
// taken (a broken answer), and blanks alone are no answer. A line in doubt is
// brought back in step before the next command (Resync): the question whose
// answer the tester gave at its identification is asked, and everything is
// dropped until exactly that answer comes and the line falls quiet after it.
// Until then no answer is taken for a command: a command goes out on a line
// that could not be brought back in step only when its caller asks for that
// (what ends something on the tester), and then its answer is not read. A
// command that ends the transfer of a long answer still owed (the language
// file, the definitions list, the dump) goes out at once, with no question
// before it: the tester stops sending that answer and answers the command,
// so its answer is the last line before the line falls quiet, what came
// before it the rest of the long answer; the line is in step then.
// Before the tester has given that answer, a line in doubt is drained
// instead: nothing goes out before it has been quiet for the character
// time-out.
//
// An answer whose outcome the user is told stands only once nothing of its
// own can still come (ConfirmAnswer): the same question is asked after it,
// and its exact answer must be the next thing on the line. A copy of an
// earlier answer taken for it is followed by its own answer before the
// question's, and so is an own answer that comes late behind such a copy.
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
// What is dropped before a command on a line in doubt while no question
// can bring it back in step: until the line is quiet for the character
// time-out, at most this long.
inline constexpr AWU::CReadLimits kDrainLimits{64 * 1024, 1500, 256};
// What is dropped before the answer that brings the line back in step: an
// earlier command's answer and the waits of a tester that answers late, at
// most this long; after a long answer that did not come whole (the language
// file, the definitions list, the dump), more: that answer may still begin
// within an XML reply's time after its command, and is dropped within its own
// bounds.
inline constexpr AWU::CReadLimits kResyncLimits{4 * 1024 * 1024, 5000, 256};
// How many times a read waits out the character time-out while the tester
// stays silent: an XML reply, the start of the language file and of the
// database dump, and the answer that brings the line back in step.
inline constexpr int kSilentAttempts = 5;

// Whether the bytes read so far can begin an answer of an XML kind: after a
// byte-order mark, a status with its ";" where `status` is set and blanks,
// "<". Once it is false, no more bytes make it true.
bool CanBeginXml(std::string_view read, bool status);

// How the last read of an answer ended: whole (its end came; for the reads
// until silence, the line fell silent after it), nothing at all within the
// character time-out, or bytes that made no answer within its bounds (an
// answer that more bytes followed at once included).
enum class EFrame { Whole, Nothing, Broken };

// How a command goes out, the one word for it of the commands' forms and of
// the ending's plan of an exchange:
// - Asked: a line in doubt is brought back in step first; where it cannot
//   be, the command waits (it does not go out);
// - Ends: as Asked, but where the line cannot be brought back in step it
//   goes out all the same and its answer is not read (every read after it
//   fails as the resync did): what ends something on the tester;
// - EndsLong: as Ends, and while a long answer is owed it goes out at once,
//   ending that answer (ReadLine takes its answer within a line reply's
//   time);
// - AtOnce: now, in step or not, nothing brought back in step or drained
//   first, and its answer is not read (the line is in doubt after it);
// - Not: not at all.
enum class EGo { Asked, Ends, EndsLong, AtOnce, Not };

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

  // Closes an open port first, then opens a new one on the index: in step,
  // with no question to bring it back in step yet.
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
  // Waits through the waiter; false when it ended the wait early. The tick
  // is called first.
  bool WaitBetweenAttempts(std::uint32_t ms) const;
  // The longest one exchange may take from now on: bringing the line back in
  // step or draining it, and the reading of its answer with all its attempts
  // (0: the bounds of each read alone); and the longest its writes may take,
  // counted from now as well (0: the port's write time-outs alone). The cap
  // bounds silence: the waits of the attempts and the start of a reply. A
  // reply whose first byte comes within it is read on while its bytes keep
  // coming (no gap of the character time-out) up to `runMs` from now (at
  // least the cap).
  void SetAnswerCap(std::uint32_t ms, std::uint32_t writeMs = 0, std::uint32_t runMs = 0);
  std::uint32_t AnswerCap() const { return capMs_; }
  // The exchange may take at most `ms` more from now, a read whose bytes keep
  // coming included (a cap that ends sooner stays).
  void LimitCap(std::uint32_t ms);
  // The exchange reads at the line's own pace, the cap long enough for a
  // tester that answers whole but late: an answer that brings the line back
  // in step stands once the line has stayed quiet after it as long as it
  // took (one of the question asked before may come as late).
  void SetOwnPace(bool ownPace) { ownPace_ = ownPace; }
  // The line delivers whole answers late: answers that can be read came
  // whole after their exchange was over (dropped before a command, or read
  // by a question that was to bring the line back in step and got no answer
  // in time); the last such question that found none (nothing, noise, the
  // part of one) says it no longer does.
  bool LateWhole() const { return lateWhole_; }
  // Before an exchange is planned: on a line out of step whose next command
  // drops what waits (the question that brings it back in step goes first),
  // it is dropped now, so that the plan knows whether whole answers came late.
  void DropLate();
  // What every read calls at least every kTickMs while bytes come (with the
  // count read), at its end and between its attempts, with window messages
  // processed then; its EProgressException (the user's cancel) ends the read
  // and passes on, the line left in doubt. Without one, window messages are
  // processed before each byte.
  void SetTick(Tick tick) { tick_ = std::move(tick); }
  const Tick& ReadTick() const { return tick_; }

  bool ApplyTimeouts(const CTimeoutSet& set);

  // --- the line's state ------------------------------------------------------
  // Whether the next answer on the line is the next command's (see above).
  bool InStep() const { return inStep_; }
  // An answer read that is no answer of its command: what follows may be an
  // earlier command's as well.
  void Doubt() { inStep_ = false; }
  // The question whose answer brings the line back in step, and that answer
  // as the tester gave it (the whole line, without its line feed).
  void SetResyncQuestion(const AnsiString& question, const AnsiString& answer);
  bool CanResync() const { return !resyncQuestion_.IsEmpty(); }
  // Brings a line in doubt back in step: asks the question, drops everything
  // up to exactly its answer and reads on until the line is quiet after it
  // (more answers of it may come: every one asked on a line that did not come
  // back). Waits while the tester stays silent as for an XML reply, or, after
  // a long answer that did not come whole, as long as that may still begin;
  // within kResyncLimits (or that answer's bounds) and the exchange's
  // figures (ReadOn). True when the line is in step; false (LastFrame:
  // nothing came, or bytes without that answer) leaves it in doubt. Without
  // a question: drains and counts the line in step.
  bool Resync();
  // Whether the answer just taken stands as its command's own, for an
  // answer whose outcome the user is told. The question is asked, and the
  // answer stands when exactly its answer is the next thing on the line
  // within a line reply's time (and the exchange's figures: ReadOn), with
  // nothing before it but copies of the answer taken (whichever of them is
  // its own, it says the same). Before the line has its question, the line
  // must stay quiet (blanks aside) until a line reply's time after the
  // command went out.
  // Anything else puts the line in doubt and counts as broken (LastFrame).
  bool ConfirmAnswer();

  // --- framing ---------------------------------------------------------------
  // Brings a line in doubt back in step (bytes waiting put it in doubt),
  // writes the command and a line feed (logged), as `go` says (EGo). False
  // when it did not go out: the write failed (a dead port is closed), the
  // line could not be brought back in step and the command waits, or it goes
  // not at all. `longAnswer`: the answer is long and may begin late (Resync
  // waits for it when it did not come whole).
  bool SendLine(const AnsiString& command, EGo go = EGo::Asked, bool longAnswer = false);
  // Whether the last command went out on a line that could not be brought
  // back in step, or waited there (LastFrame says how the resync ended).
  bool OutOfStep() const { return outOfStep_; }
  // Drops what the line still sends until it has been quiet for the
  // character time-out (at most kDrainLimits); the bytes dropped.
  std::size_t Drain();
  // The result of the most recent write of a command.
  bool LastSendOk() const { return lastSendOk_; }
  // Writes the text unchanged: no line feed, no draining, not logged.
  bool WriteRaw(const AnsiString& text);
  // Each read notes how it ended (LastFrame); a port error raises
  // CPortException.
  // Reads up to a line feed, without it. Silence raises CTimeoutException; a
  // broken line gives false and leaves the line unchanged. After a command
  // that ended a long answer still owed: the last line before the line falls
  // quiet.
  bool ReadLine(AnsiString& line);
  // The last line read whole, as it came (before any check changed it).
  const AnsiString& LastLine() const { return lastLine_; }
  // Reads up to and including the terminator and appends it to the text;
  // silence raises CTimeoutException, a broken answer gives false.
  bool ReadTerminated(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits);
  // One attempt at an XML reply (up to and including "</reply>"): silence or
  // a broken reply (bytes that cannot begin one included) give false and
  // leave the text unchanged.
  bool ReadReplyOnce(AnsiString& text);
  // Up to the given number of attempts with the pause between them while the
  // tester stays silent, within the answer cap; a broken reply ends the
  // attempts. A reply that comes whole at any attempt is read, and the line
  // is in step: only a reading that gives up leaves it in doubt.
  bool ReadReply(AnsiString& text, int attempts = kSilentAttempts);
  // Appends what the tester still sends until it falls silent; false when the
  // bounds ended it first (what was read is appended all the same).
  bool ReadUntilSilent(AnsiString& text, const AWU::CReadLimits& limits = kTrailingLimits);

  // The database dump: everything until the tester falls silent or the bounds
  // are reached, waiting for its start while the tester stays silent as for
  // an XML reply. The step is called whenever the decimal text of the length
  // read contains "00000"; the tick (and the wire's) at least every kTickMs
  // while bytes come (with the count read), and window messages are
  // processed then. Either may throw EProgressException (a cancel), which
  // ends the reading like the silence does. True when the text read holds
  // the end tag: the text is then replaced by what was read up to and
  // including the first end tag.
  bool ReadDump(AnsiString& text, const AnsiString& endTag, const std::function<void()>& step,
                const Tick& tick = nullptr, const AWU::CReadLimits& limits = kDumpLimits);
  // Reads up to and including the terminator, as ReadTerminated, for an answer
  // that begins as an XML file may (CanBeginXml with a status), waiting for
  // its start while the tester stays silent as for an XML reply: silence
  // gives false (LastFrame: nothing), not an exception.
  bool ReadLong(AnsiString& text, const AnsiString& terminator, const AWU::CReadLimits& limits);
  // How the most recent read ended.
  EFrame LastFrame() const { return lastFrame_; }

  // --- retries ---------------------------------------------------------------
  // Sends the command and reads a line reply that the check accepts (the
  // check may change the reply: the out value is the reply after the check),
  // at most attempts times with the pause after each failed attempt. A
  // time-out on the last attempt is raised; a port error at once.
  // `confirm`: the reply is taken only once it stands (ConfirmAnswer).
  bool SendAndCheck(const AnsiString& command, AnsiString& value, int attempts,
                    const std::function<bool(AnsiString&)>& check, EGo go = EGo::Asked, bool confirm = false);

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
  // given) ends it as soon as the bytes read cannot begin an answer (the
  // answers that brought the line back in step before it are left out of
  // that look, and out of `got` once the read has ended). A port error
  // closes it and raises; any other exception leaves the line in doubt.
  AWU::EReadEnd ReadBounded(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
                            const std::function<bool(std::string_view)>& fits = nullptr,
                            const Tick& tick = nullptr);
  // Reads what the line sends until it has been quiet for the character
  // time-out, or the bounds end it; a port that fails is closed (PortLost)
  // and ends the read like the quiet does.
  AWU::EReadEnd ReadUntilQuiet(std::string& got, const AWU::CReadLimits& limits);
  // The limits of a read within what is left of the answer cap.
  AWU::CReadLimits Capped(const AWU::CReadLimits& limits) const;
  // Whether the answer cap has run out.
  bool CapSpent() const;
  // The bounds of a reply's read that begins now: within the cap (or going
  // on from a read whose bytes were still coming), up to the run bound;
  // past it, the cap's (nothing left).
  AWU::CReadLimits RunBound(const AWU::CReadLimits& limits, bool goesOn = false) const;
  // The one reading rule of every answer of an exchange (its command's, the
  // question's that brings the line back in step, the question's that
  // confirms it): the first byte of a read must come within the answer cap
  // (unless it goes on from a read whose bytes were still coming), and a
  // read once begun runs on while its bytes keep coming, up to the run
  // bound (RunBound). A port error passes on.
  AWU::EReadEnd ReadOn(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
                       const std::function<bool(std::string_view)>& fits, const Tick& ticks, bool goesOn = false);
  // Notes how a read up to a terminator ended: an answer that bytes follow at
  // once is broken; silence puts the line in doubt only at the reading's
  // last attempt.
  EFrame NoteFrame(AWU::EReadEnd end, const std::string& got, const AWU::CReadLimits& limits, bool lastAttempt);
  // A reading whose attempts all found silence (or that the cap or the
  // waiter ended first): nothing came, and the answer may still come.
  void NothingCame(const AWU::CReadLimits& limits);
  // One attempt at an XML reply; silence puts the line in doubt only when it
  // is the last.
  bool ReadReplyAttempt(AnsiString& text, bool lastAttempt);
  // Notes an answer that did not come whole: the line is in doubt, and a long
  // one is still owed.
  void NotWhole(const AWU::CReadLimits& limits);
  // Whether bytes other than blanks come while no answer is due: waiting
  // now, or, with `wait`, within the character time-out (what comes is read
  // and dropped). True puts the line in doubt; `after` names the answer
  // that they follow in the log.
  bool StrayBytes(bool wait, const char* after);
  // Reads up to and including the terminator: true when it came, false for
  // a broken answer; silence raises CTimeoutException, or, with more than
  // one attempt, is waited out that often and then gives false.
  bool ReadTo(std::string& got, std::string_view terminator, const AWU::CReadLimits& limits,
              const std::function<bool(std::string_view)>& fits = nullptr, const Tick& tick = nullptr,
              int attempts = 1);
  // Whether the answer of the last command may be read: false after a
  // command that went out on a line out of step (LastFrame then says how the
  // resync ended).
  bool Readable();
  // The answer of a command that ended a long answer still owed: what the
  // line sends until it falls quiet, within a line reply's time and the long
  // answer's bytes, and the last line of it (without its line feed) when a
  // line feed ends it; nothing raises CTimeoutException, anything else is a
  // broken answer. Taken, the line is in step.
  bool ReadEndingAnswer(std::string& line);
  // Reads until exactly the resync answer comes and the line is quiet after
  // it; how that ended. One that did not end so notes whether whole answers
  // came meanwhile, or were dropped since the exchange began (LateWhole).
  EFrame ReadToResyncAnswer();
  // Drops what waits on the line before a command whose answer is not read,
  // or the question that brings it back in step, noting whole answers in it
  // (LateWhole).
  void DropInput();
  // The two ways of ConfirmAnswer: the question's answer next on the line,
  // or, without a question, the line quiet for a line reply's time.
  bool QuestionAnsweredNext();
  bool QuietForAReplysTime();
  // The length of the resync answers (each with its line feed) that the text
  // begins with, after a resync before this command.
  std::size_t LeadingResyncAnswers(std::string_view text) const;
  // The check of the first bytes of an answer, which leaves such answers
  // out of its look.
  std::function<bool(std::string_view)> FitsAfterResync(std::function<bool(std::string_view)> fits) const;
  // Writes the line and a line feed (logged) within the exchange's write
  // bound; one that does not go out whole in time leaves the line in doubt,
  // and the next line begins with a line feed that ends its part.
  bool WriteLine(const AnsiString& line);
  // The tick of a read: the wire's and the read's own.
  Tick Ticks(const Tick& own) const;
  // Calls the wire's tick (window messages processed first): at the end of
  // each read and before each wait between attempts.
  void TickNow(std::size_t read) const;

  AWU::CFileLogStream* log_;
  std::unique_ptr<CCom_Port> port_;
  std::uint32_t pauseMs_ = 50;
  bool lost_ = false;
  bool lastSendOk_ = false;
  std::int32_t lostCode_ = 0;
  EFrame lastFrame_ = EFrame::Whole;
  bool inStep_ = true;
  // The last line went out in part (or not at all).
  bool partLine_ = false;
  // The last write gave up with none of its bytes taken: the tester stopped reading.
  bool stoppedReading_ = false;
  // The last command went out (or waited) on a line out of step.
  bool outOfStep_ = false;
  // How the resync before it ended.
  EFrame outOfStepFrame_ = EFrame::Nothing;
  // The last command went out after a resync: answers of the question may
  // still come before its own.
  bool afterResync_ = false;
  AnsiString resyncQuestion_;
  std::string resyncAnswer_;  // with its line feed
  AnsiString lastLine_;
  std::string lastAnswer_;  // the last answer read whole, as it came
  std::uint32_t capMs_ = 0;
  std::uint32_t runMs_ = 0;  // at least capMs_ (0 with it)
  bool ownPace_ = false;
  bool lateWhole_ = false;
  bool droppedWhole_ = false;  // whole answers dropped since the exchange began
  std::uint32_t writeMs_ = 0;
  std::uint32_t capFrom_ = 0;
  std::uint32_t sentAt_ = 0;  // when the last command went out
  bool sentLong_ = false;     // its answer is long and may begin late
  bool endingLong_ = false;   // it ended a long answer still owed, or a line's
  bool endingLine_ = false;   // it ended the line of an answer still owed
  bool endsTransfer_ = false; // it ends the tester's transfer: its line is waited for as a reading's
  // A long answer that did not come whole, which the line may still send:
  // the send of its command and the bounds of its read.
  bool longOwed_ = false;
  // The line of one answer whose read the user's cancel cut short, on a line
  // in step before it: the line may still send it.
  bool lineOwed_ = false;
  std::uint32_t owedFrom_ = 0;
  AWU::CReadLimits owedLimits_{};
  Waiter waiter_;
  Tick tick_;
};

}  // namespace VARD
