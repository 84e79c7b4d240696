// A VARDOLIN R8 tester on a pseudo-terminal. It reads command lines, logs
// each one, answers through a table of command handlers (identity now; each
// further group of commands registers its own handlers), and injects faults
// on request: silence, a reply split by a pause, garbage, a cut line.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EmuPty.h"

namespace EMU {

// The tester's identity as the identity commands report it.
struct CIdentity {
  std::string type = "VARDOLIN R8";
  std::string manufacturer = "TARVEN KOLBINGER";
  std::string serialNo = "R8-0004711";
  std::string firmware = "2.05.014";
  std::string calibDateTime = "2026-03-02T09:15:00.000";
  std::string recalibDateTime = "2027-03-02T09:15:00.000";
  std::string remoteControl = "1";
  std::string remoteVersion = "00.00.008";
  // Sets a field by its key ("type", "serialno", ...); false for an unknown key.
  bool Set(const std::string& key, const std::string& value);
};

enum class EFault { Silence, Split, Garbage, CutLine };

// A fault for the next command (or the next command with this text).
struct CFault {
  EFault kind = EFault::Silence;
  std::string command;   // empty: any command
  int pauseMs = 700;     // Split: the pause between the two parts
  int splitAt = -1;      // Split: bytes in the first part; -1 the middle
  std::string garbage = std::string("\xFF\x02#~\x1B\x7F?", 7);  // Garbage: sent instead of the reply
};
// "silence", "split:MS", "garbage", "cut", each optionally "@COMMAND".
bool ParseFault(const std::string& text, CFault& out);

// A reply line in the protocol's framing: status, ";", value, line feed.
std::string LineReply(const std::string& value, const std::string& status = "0");

class CTester {
 public:
  // Gets the whole command line and its text after the command word.
  using Handler = std::function<std::string(CTester&, const std::string& line, const std::string& args)>;

  CTester();
  ~CTester();

  const std::string& Path() const { return pty_.Path(); }
  CIdentity identity;

  // Handlers are found by the command word (the text before the first blank).
  void On(const std::string& word, Handler handler);
  void InjectFault(const CFault& fault);
  // Registers the terminal as a COM name for this process.
  void RegisterAs(const std::string& comName, const std::string& typeName);

  // Reads and answers for up to ms; false once the line is cut.
  bool Serve(int ms);
  // Serving in a thread of its own (for tests in one process).
  void Start();
  void Stop();

  std::vector<std::string> Commands() const;
  // Called for every command received (the program prints them).
  std::function<void(const std::string&)> onCommand;
  // Sends bytes unasked (for tests of the reading side).
  bool SendRaw(const std::string& bytes);
  void CutLine();

 private:
  void Answer(const std::string& line);
  bool TakeFault(const std::string& line, CFault& out);

  CPty pty_;
  std::string pending_;
  std::map<std::string, Handler> handlers_;
  mutable std::mutex mutex_;
  std::deque<CFault> faults_;
  std::vector<std::string> commands_;
  std::string comName_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// The identity commands.
void RegisterIdentityCommands(CTester& tester);

}  // namespace EMU
