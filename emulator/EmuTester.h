// A VARDOLIN R8 tester on a pseudo-terminal. It reads command lines, logs
// each one with a time stamp, answers every command of the remote protocol
// through a table of exactly matched commands, and injects faults per command
// on request: silence (for a number of commands), an answer only at the k-th
// attempt, an error code, a reply split by a pause, a garbage line, junk after
// the reply, a literal reply, a hang-up, replies garbled for good, for a
// number of commands or once, a garbled refusal of a command not carried out,
// a reply without its end, noise without end, no reply to a command carried
// out, a reply held back, a reply dripping byte by byte, and a reply sent a
// second time after the next command. Replies leave in
// the order of their commands, timed by the tester's clock.
//
// The command groups register their own handlers: identity (EmuIdentity.cpp),
// database and language file (EmuDatabase.cpp), remote mode, definitions,
// measuring instances and the power socket (EmuRemote.cpp).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "EmuPty.h"

namespace EMU {

// The tester's identity as the identity commands report it.
struct CIdentity {
  std::string type = "VARDOLIN R8";
  std::string manufacturer = "TARVEN KOLBINGER";
  std::string serialNo = "R8-0004711";
  std::string firmware = "03.01.00";
  std::string calibDateTime = "2026-03-02T09:15:00.000";
  std::string recalibDateTime = "2027-03-02T09:15:00.000";
  std::string remoteControl = "1";
  std::string remoteVersion = "00.00.008";
  // Sets a field by its key ("type", "serialno", ...); false for an unknown key.
  bool Set(const std::string& key, const std::string& value);
};

enum class EFault {
  Silence, Split, Garbage, CutLine, Error, Junk, Reply, Garble, GarbleOnce, GarbleUndone, Unended, Stream, Mute,
  Delay, Slow, Twice, Pace, Deaf, Drip, Hold
};

// A fault for the next command (or the next command with this text).
struct CFault {
  EFault kind = EFault::Silence;
  // Empty: any command; ending in '*': any command starting with the rest;
  // else the whole command line.
  std::string command;
  int count = 1;         // Silence, Error, Mute, Delay, Slow, Drip, Twice, Pace, Hold: commands
                         // still to get the fault; Garble: the command it
                         // starts at (1: the first); GarbleOnce,
                         // GarbleUndone: the matching command it garbles
  int span = 0;          // Garble: the commands whose replies are garbled
                         // (0: for good)
  int afterLines = 0;    // CutLine: lines still read before the hang-up
  int pauseMs = 700;     // Split: the pause between the two parts; Stream:
                         // the pause after each byte (0: as fast as the line
                         // takes them); Delay: how long the reply is held
                         // back; Slow, Drip: the pause after each byte of it;
                         // Pace: how long each command takes
  int forMs = 0;         // Drip: how long the bytes come
  int splitAt = -1;      // Split: bytes in the first part; -1 the middle
  int code = 200;        // Error: the error code (the status of a line reply)
  // Garbage line, Junk, Reply text; the noise of Garble, GarbleOnce and Stream
  // (no line feed, no '<')
  std::string text = std::string("\xFF\x02#~\x1B\x7F?", 7);
  bool Matches(const std::string& line) const;
};
// KIND[:ARG][@COMMAND]:
//   silence[:N]   no reply to N commands (1)
//   late:K        an answer only at the K-th attempt (silence K-1 times)
//   error:CODE[:N] the error code instead of the answer, for N commands (1)
//   split:MS[:AT] the reply in two parts with a pause of MS ms (after AT bytes)
//   garbage[:TEXT] a garbage line instead of the reply
//   junk:TEXT     the reply followed by the text
//   reply:TEXT    the text and a line feed instead of the reply
//   cut[:N]       a hang-up, after N further lines were read (0)
//   garble[:N]    every reply unreadable from the N-th command on (1), for
//                 good: its bytes turned to noise, its frame end kept, so that
//                 it arrives whole and cannot be read, as over a faulty line;
//                 with COMMAND the count starts at the first such command
//   garble:N:M    the same for M commands from the N-th on, then the
//                 replies are readable again (a line that goes bad and
//                 comes back)
//   garble-once[:N] the reply to the N-th command (1) unreadable, once; with
//                 COMMAND the N-th such command
//   garble-undone[:N] as garble-once, but the tester does not carry the
//                 command out: its refusal (error 203) arrives as noise
//   unended       the reply without its end ("</reply>", "</LANGUAGES>", the
//                 line feed), then silence
//   stream[:MS]   noise without end instead of the reply, until the next
//                 command comes or the line is cut; MS: a pause after each
//                 byte (0, as fast as the line takes them)
//   mute[:N]      no reply to N commands (1), which the tester carries out
//   delay:MS[:N]  the reply held back MS ms, then sent whole, for N
//                 commands (1): a tester that answers late, in order
//   slow:MS[:N]   the reply's bytes one at a time, MS ms apart, for N
//                 commands (1)
//   drip:MS:FOR[:N] as slow, the reply led by blanks (no answer to the
//                 add-in) as many as make its bytes come for FOR ms, its
//                 first byte at once: an answer that runs on past a reply's
//                 time while its bytes keep coming, for N commands (1)
//   deaf          the command carried out and answered, then the tester
//                 reads nothing more: what the add-in sends piles up in the
//                 line until it takes no more
//   pace:MS[:N]   one command at a time: the reply MS ms after the reply
//                 before it went (or after the command, when none is
//                 held back), for N commands (1): a tester that takes MS
//                 ms for each command
//   twice[:N]     the reply sent, and a copy of it held back until the next
//                 command has come, for N commands (1): the copy goes
//                 before that command's reply
//   hold[:N]      the reply held back until the tester is released
//                 (Release), for N commands (1): a reply that comes when
//                 whoever drives the tester lets it, whatever the time
// The tester does what a command asks whose reply is garbled, unended,
// replaced by the stream, muted, held back or dripping; only the reply is
// lost or late. Replies to commands that come while one is held back or
// dripping follow it, in order. The pauses of split, delay, slow and drip
// run on the tester's clock. As a tester does, "<XMLABORT />" ends a dump or
// language file held back or dripping: the rest of it is not sent (a line it
// left open is ended with a line feed), then the abort's reply follows; an
// abort that gets silence or an error was not taken, and ends nothing.
// COMMAND is matched whole; a trailing '*' matches by prefix. Of the faults
// that match a command, the one added last takes it (a later --fault goes
// over an earlier one, a fault injected while the tester serves over a
// standing one); the others wait for their next matching command, and are
// not counted for this one, but garble-once and garble-undone count every
// matching command towards their N-th.
bool ParseFault(const std::string& text, CFault& out);

// The whole text as a decimal integer (a sign, digits); false for anything else.
bool ParseInteger(const std::string& text, int& n);
// The whole text as a decimal number as a tester reads one: a sign, digits
// with a decimal point, an exponent; false for anything else (hexadecimal,
// "inf", blanks).
bool ParseDecimal(const std::string& text, double& value);

// A reply line in the protocol's framing: status, ";", value, line feed.
std::string LineReply(const std::string& value, const std::string& status = "0");
// An XML reply: the envelope with the error code and the data document as text.
std::string XmlReply(int error, const std::string& data = std::string());
// The text escaped for an XML element or attribute.
std::string XmlEscape(const std::string& text);

// One received command with its time stamp (seconds on the tester's clock).
struct CLogEntry {
  double seconds;
  std::string command;
  // The error code the tester answered with, 0 when none: a command it did
  // not carry out, also one whose refusal arrived garbled (garble-undone).
  int refused = 0;
};

// One parameter of a measuring definition, as its data file declares it: an
// enumeration or a list of discrete values, or a range.
struct CParameterDefinition {
  std::string identifier;  // "P_RPE_CURRENT"
  std::string caption;     // the text key of the parameter ("TS1176")
  std::string defaultValue;
  std::vector<std::string> values;  // the values an enumeration or list allows
  bool range = false;
  double min = 0, max = 0;
  // Relevant only while the remote version is below this one (empty: always).
  std::string relevantBelow;
  // Whether the value is one the tester accepts.
  bool Accepts(const std::string& value) const;
};
// The parameter definitions read from the data document of a measurement.
std::vector<CParameterDefinition> ParseParameterDefinitions(const std::string& document);

// One measuring instance created on the tester.
struct CInstance {
  std::string id;
  std::string name;   // the measurement ("RPE", "ClosedCircuitCheck")
  bool check = false;
  std::map<std::string, std::string> parameters;
  bool running = false;
  bool started = false;  // started at least once: results can be read
  std::size_t resultsServed = 0;
};

// One scripted answer to a check's RESULT:DUMP: a result text with its
// index, a result without text, a refusal (the error code) or no reply.
struct CCheckReply {
  enum EKind { Result, Empty, Refusal, Silence };
  EKind kind = Result;
  std::string result;
  std::string index = "0";
  int code = 0;
};
// Comma-separated replies, each one of
//   RESULT[:INDEX]   the result text (any text but the words below) and its index (0)
//   empty            a check result without a result text
//   refuse[:CODE]    the error code (202) instead of the result
//   silence          no reply
// A result text "empty", "refuse" or "silence" is written with a leading '='.
bool ParseCheckReplies(const std::string& text, std::vector<CCheckReply>& out);

// What the measuring side scripts: definitions, instances, results, the socket.
struct CMeasuring {
  // Identifier to caption, for the definition list.
  std::map<std::string, std::string> definitionList;
  // Measurement name to the data document of its definition, and to the
  // parameters read from it.
  std::map<std::string, std::string> definitions;
  std::map<std::string, std::vector<CParameterDefinition>> parameterDefinitions;
  // Measurement name to its need of the power socket: "yes", "no", or
  // "polarity" (when a mains polarity was set on the instance).
  std::map<std::string, std::string> powerSocketRule;
  // As a tester does: unknown parameters, values it does not allow, an
  // unknown activation text, a start with the socket off and results before
  // the start are refused. Off: anything is taken as it comes.
  bool strict = true;
  // As a tester may: instances and the power socket's switching only in
  // remote mode; out of it their commands are refused (NeedsRemoteMode).
  bool remoteOnly = false;
  // Measured values by identifier ("R", "IPE-eff"): the number the built-in
  // result shows in place of its own.
  std::map<std::string, std::string> values;
  // Parameter identifiers the tester calls not relevant.
  std::set<std::string> irrelevant;
  // Measurement names that need the power socket whatever their parameters.
  std::set<std::string> needsPowerSocket;
  // Codes START answers with, one per START, then 0.
  std::deque<int> startCodes;
  // Measurement name to the data documents of RESULT:DUMP, one per dump; the
  // last one repeats. A name without documents gets one built-in value.
  std::map<std::string, std::vector<std::string>> results;
  // Measurement name to the check result (result, index); a check without
  // one reports "OK", the short-circuit check "false" (none found).
  std::map<std::string, std::pair<std::string, std::string>> checkResults{{"ShortCircuitCheck", {"false", "0"}}};
  // Measurement name to the answers of its next RESULT:DUMPs, one each, for
  // any instance of that check; once they are used up, checkResults answers.
  std::map<std::string, std::deque<CCheckReply>> checkReplies;
  std::map<std::string, CInstance> instances;
  int nextInstance = 1;
  bool remoteMode = false;
  // The power socket: the ACTIVATE texts received; active and hot after the
  // given number of polls since the activation.
  std::vector<std::string> activations;
  bool socketOn = false;
  // A socket that stays live after DEACTIVATE (the tester accepts it).
  bool socketStuck = false;
  // As a tester may: a running measurement is destroyed only once it is
  // stopped (203 before).
  bool keepsRunningOnDestroy = false;
  // The error code of every command of an instance the tester does not hold
  // (never made, or destroyed): 303, no such measurement; as a tester may,
  // another code.
  int unknownInstanceCode = 303;
  int activePolls = 0, hotPolls = 0;
  int activePolled = 0, hotPolled = 0;
};

// The tester's databases: the dump it serves and the upload it captured.
struct CDatabase {
  std::string dump;            // served on DATABASE:GET:DATA, then silence
  std::string translations;    // the language file, served after "0;"
  std::string uploadFile;      // when set, every captured upload is written here
  std::vector<std::string> uploads;  // the captured uploads, line feeds kept
  bool receiving = false;
};

// A tester serves on a thread of its own. Started while a virtual clock is
// the platform's clock (or told to keep its time by one), it keeps its time
// by that clock and is its peer: the clock moves only once the tester has
// read every byte the add-in sent and sent what is due, so that what a test
// sees does not depend on how busy the machine is.
class CTester : public Platform::IVirtualPeer {
 public:
  // Gets the whole command line and the words after the command.
  using Handler = std::function<std::string(CTester&, const std::string& line,
                                            const std::vector<std::string>& args)>;
  // How a command's text ends: nothing more, a fixed number of words, or a
  // non-empty rest (taken as one argument).
  static constexpr int kRest = -1;

  CTester();
  ~CTester() override;

  const std::string& Path() const { return pty_.Path(); }
  CIdentity identity;
  CDatabase database;
  CMeasuring measuring;
  // The clock of the time stamps and of the pauses of the faults (seconds);
  // the real time since start by default. Read from the serving thread.
  std::function<double()> clock;

  // Registers a command: the exact text with no arguments, or the text, a
  // blank and the given number of words.
  void On(const std::string& command, int arguments, Handler handler);
  void InjectFault(const CFault& fault);
  // Drops the faults that wait for their commands.
  void ClearFaults();
  // Lets the replies held back by the hold fault go (from any thread): they
  // leave now, in order, and the replies after them follow. A release
  // that finds none held lets none go later.
  void Release();
  // Called when a release was taken, with the replies it let go (the
  // program prints it).
  std::function<void(double seconds, int released)> onRelease;
  // Registers the terminal as a COM name for this process.
  void RegisterAs(const std::string& comName, const std::string& typeName);
  // Loads the data files of a folder (definitions, language file, results).
  // False with the reason when a file cannot be read.
  bool LoadData(const std::string& folder, std::string& why);

  // Reads and answers for up to ms; false once the line is cut.
  bool Serve(int ms);
  // Serving in a thread of its own (for tests in one process): on the
  // platform's clock when that is a virtual one, or on the clock given to
  // KeepTimeBy, else in real time.
  void Start();
  void Stop();
  // Keeps the tester's time by the virtual clock (before Start).
  void KeepTimeBy(Platform::VirtualClock& clock);
  // As the clock's peer (see IVirtualPeer); a tester that does not serve on
  // the clock has nothing to settle.
  std::uint32_t Settle() override;
  void ClockGone() override;
  // Whether the tester serves on a virtual clock.
  bool OnVirtualClock() const { return vclock_ != nullptr; }

  std::vector<std::string> Commands() const;
  std::vector<CLogEntry> Log() const;
  // Called for every command received (the program prints them).
  std::function<void(const CLogEntry&)> onCommand;
  // Sends bytes unasked (for tests of the reading side).
  bool SendRaw(const std::string& bytes);
  void CutLine();

  // State under the tester's lock, for tests that change it while serving.
  // On a virtual clock, what the tester was sent so far is taken first.
  template <typename F>
  auto WithState(F f) {
    SettleFromOutside();
    std::lock_guard<std::mutex> lock(mutex_);
    return f(*this);
  }

 private:
  struct CEntry {
    int arguments;
    Handler handler;
  };
  void Answer(const std::string& line);
  void Receive(const std::string& line);
  void EndUpload();
  bool TakeFault(const std::string& line, CFault& out);
  std::string Dispatch(const std::string& line);
  // `transfer`: the reply is a dump or language file, which an abort ends.
  void SendWithFault(const std::string& reply, const CFault& fault, bool transfer);
  // Sends the bytes once the replies before them are out: from the given
  // time on (tester's clock, seconds), all at once or one byte per gap; what
  // goes at once leaves when the command is answered, in one piece.
  void Emit(const std::string& bytes, double due = 0, double gap = 0, bool transfer = false);
  // The abort taken: what is left of a dump or language file held back or
  // dripping is not sent; a line it left open is ended with a line feed.
  void EndTransfers();
  // Sends what is due of the replies held back.
  void SendDue();
  // Sends noise for up to ms while no command comes; false once the line is cut.
  bool Stream(int ms);
  // Answers the whole lines received, sends what is due and ends an upload
  // the line has been silent after; false once the line is cut.
  bool Answered();
  // Sends the bytes: at once in real time; on the virtual clock what the
  // terminal takes, the rest once it takes more (the serving thread never
  // waits on the add-in).
  void Out(const std::string& bytes);
  void FlushOut();
  // On the virtual clock: reads what came, answers it and sends what is due
  // now; false once the line is cut.
  bool Pump();
  // On the virtual clock: the noise without end that is due now.
  void StreamNow();
  // On the virtual clock: milliseconds until the tester next has something
  // to do on its own (UINT32_MAX: nothing).
  std::uint32_t NextDueMs() const;
  void ServeOnClock();
  void Wake();
  // Settles when serving on a virtual clock and called from another thread
  // than the serving one: what a test reads of the tester is what the
  // tester made of everything sent to it.
  void SettleFromOutside() const;
  // Counts a command towards a garbling fault that has met its command;
  // true once replies are garbled.
  bool CountTowardsGarbling();

  CPty pty_;
  std::string pending_;
  std::map<std::string, CEntry> handlers_;
  mutable std::mutex mutex_;
  std::deque<CFault> faults_;
  std::vector<CLogEntry> log_;
  std::string comName_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // A release asked for and not yet taken by the serving thread.
  std::atomic<bool> releaseAsked_{false};
  int cutAfterLines_ = -1;
  // Commands until the replies are garbled (a garbling fault met its
  // command); 0: garbled from now on; -1: no garbling.
  int garbleIn_ = -1;
  // Garbled replies still to come once they are garbled; 0: for good.
  int garbleLeft_ = 0;
  std::string garbleNoise_;
  // The endless noise: on while streaming_, served from the serving thread.
  bool streaming_ = false;
  // It reads nothing more (the deaf fault).
  bool deaf_ = false;
  std::string streamNoise_;
  std::size_t streamAt_ = 0;
  int streamPauseMs_ = 0;
  // Replies held back or dripping, in the order of their commands.
  struct COutgoing {
    std::string bytes;
    double due;  // tester's clock: when the next byte may go; kHeld: once released
    double gap;  // seconds between two bytes; 0: all at once
    bool transfer = false;  // a dump or language file: an abort ends it
    char last = '\n';       // the last byte of it sent (a line feed: none)
  };
  std::deque<COutgoing> outgoing_;
  // The copy of a reply that goes out once the next command has come.
  std::string copy_;
  // What the command being answered sends at once, sent when it is answered.
  std::string now_;
  std::string upload_;
  double lastLineAt_ = 0;
  double start_ = 0;
  // Serving on a virtual clock: the clock, what the terminal has not taken
  // yet, when the noise's next byte is due, the pipe that wakes the serving
  // thread, and the settling asked for and done.
  Platform::VirtualClock* vclock_ = nullptr;
  std::string out_;
  double streamNextAt_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex settleMutex_;
  std::condition_variable settled_;
  std::uint64_t settleAsked_ = 0;
  bool cutAsked_ = false;  // the line is to be cut (by the serving thread)
  std::uint64_t settleDone_ = 0;
  std::uint32_t nextDueMs_ = UINT32_MAX;
  bool serving_ = false;
  // What the last settling left: the clock's tick and the bytes the add-in
  // had written then, and whether the tester waited on nothing but its own
  // time (no noise to refill, nothing the terminal had not taken). While no
  // byte is written and the clock has not reached the tester's next moment,
  // a settling has nothing to do.
  std::uint32_t settledAt_ = 0;
  std::uint64_t settledWritten_ = 0;
  bool settledIdle_ = false;
};

void RegisterIdentityCommands(CTester& tester);
void RegisterDatabaseCommands(CTester& tester);
void RegisterRemoteCommands(CTester& tester);
// The error code for a command refused out of remote mode, and whether a
// command line is one of them: instance commands, the socket's switching.
constexpr int kRemoteModeOnly = 203;
bool NeedsRemoteMode(const std::string& line);
// Whether the built-in result of a measurement of the definition list shows
// a value of the identifier ("R", "IPE-eff").
bool ShowsBuiltInValue(const CMeasuring& measuring, const std::string& identifier);
// The reply to RESULT:DUMP of a check instance (empty: no reply).
std::string CheckResultReply(CMeasuring& measuring, const CInstance& instance);
// The built-in language file (German texts of the keys the add-in asks for).
std::string BuiltInTranslations();

}  // namespace EMU
