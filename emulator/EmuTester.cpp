#include "EmuTester.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include "SerialDevice.h"

namespace EMU {

namespace {
// Whether a moment has come (seconds). Moments are sums of the clock's time
// and pauses in floating point, and a sum may come out a hair past the
// millisecond the clock stops at for it: within a microsecond, a moment has
// come, so a byte due every 2 ms comes every 2 ms wherever the clock stands.
constexpr double kMomentSlack = 1e-6;
bool Reached(double now, double at) { return now >= at - kMomentSlack; }

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    out.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Line commands answer "status;value"; the commands of remote control answer
// in the XML envelope.
bool IsXmlCommand(const std::string& line) {
  return line.rfind("REMOTE:", 0) == 0 && line.rfind("REMOTE:VERSION", 0) != 0;
}

constexpr int kUnknownCommand = 200;
// The command that ends a transfer under way, and the transfers it ends: the
// database dump and the language file.
const char* const kAbort = "<XMLABORT />";
bool IsTransfer(const std::string& line) {
  return line == "DATABASE:GET:DATA" || line == "DATABASE:GET:TRANSLATIONFILE";
}

// The refusal of a command the tester does not carry out (garble-undone):
// not allowed in its present state.
constexpr int kNotCarriedOut = 203;
constexpr double kUploadIdleSeconds = 1.0;
// Real milliseconds between two looks at the replies held back.
constexpr int kHoldingPollMs = 1;
// When a reply held back until a release is due.
constexpr double kHeld = std::numeric_limits<double>::infinity();
}  // namespace

bool ParseInteger(const std::string& text, int& n) {
  // from_chars reads a minus but no plus.
  const char* from = text.data() + (text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0);
  const auto r = std::from_chars(from, text.data() + text.size(), n);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseDecimal(const std::string& text, double& value) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != text.size()) return false;
  value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value);
}

bool CIdentity::Set(const std::string& key, const std::string& value) {
  std::string k = key;
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string* field = k == "type"               ? &type
                       : k == "manufacturer"     ? &manufacturer
                       : k == "serialno"         ? &serialNo
                       : k == "firmware"         ? &firmware
                       : k == "calib_datetime"   ? &calibDateTime
                       : k == "recalib_datetime" ? &recalibDateTime
                       : k == "remote_control"   ? &remoteControl
                       : k == "remote_version"   ? &remoteVersion
                                                 : nullptr;
  if (!field) return false;
  *field = value;
  return true;
}

bool CFault::Matches(const std::string& line) const {
  if (command.empty()) return true;
  if (command.back() == '*') return line.compare(0, command.size() - 1, command, 0, command.size() - 1) == 0;
  return line == command;
}

bool ParseFault(const std::string& text, CFault& out) {
  std::string kind = text;
  out = CFault();
  if (auto at = kind.find('@'); at != std::string::npos) {
    out.command = kind.substr(at + 1);
    kind.erase(at);
  }
  std::string arg;
  bool hasArg = false;
  if (auto colon = kind.find(':'); colon != std::string::npos) {
    arg = kind.substr(colon + 1);
    kind.erase(colon);
    hasArg = true;
  }
  auto number = [&](int& n, int least) { return ParseInteger(arg, n) && n >= least; };
  if (kind == "silence") {
    out.kind = EFault::Silence;
    return !hasArg || number(out.count, 1);
  }
  if (kind == "late") {
    out.kind = EFault::Silence;
    int k = 0;
    if (!number(k, 2)) return false;
    out.count = k - 1;
    return true;
  }
  if (kind == "error") {
    // error:CODE or error:CODE:N, the code for the next N commands.
    out.kind = EFault::Error;
    if (auto c = arg.find(':'); c != std::string::npos) {
      if (!ParseInteger(arg.substr(c + 1), out.count) || out.count < 1) return false;
      arg.erase(c);
    }
    return number(out.code, 1);
  }
  if (kind == "split") {
    out.kind = EFault::Split;
    if (!hasArg) return true;
    std::string at;
    if (auto c = arg.find(':'); c != std::string::npos) {
      at = arg.substr(c + 1);
      arg.erase(c);
      if (!ParseInteger(at, out.splitAt) || out.splitAt < 0) return false;
    }
    return number(out.pauseMs, 0);
  }
  if (kind == "garbage") {
    out.kind = EFault::Garbage;
    if (hasArg) out.text = arg;
    return !out.text.empty();
  }
  if (kind == "junk" || kind == "reply") {
    out.kind = kind == "junk" ? EFault::Junk : EFault::Reply;
    out.text = arg;
    return hasArg && (kind == "reply" || !arg.empty());
  }
  if (kind == "cut") {
    out.kind = EFault::CutLine;
    return !hasArg || number(out.afterLines, 0);
  }
  if (kind == "garble") {
    // garble:N or garble:N:M, a window of M commands.
    out.kind = EFault::Garble;
    if (auto c = arg.find(':'); c != std::string::npos) {
      if (!ParseInteger(arg.substr(c + 1), out.span) || out.span < 1) return false;
      arg.erase(c);
    }
    return !hasArg || number(out.count, 1);
  }
  if (kind == "garble-once" || kind == "garble-undone" || kind == "mute" || kind == "hold") {
    out.kind = kind == "garble-once" ? EFault::GarbleOnce
               : kind == "mute"      ? EFault::Mute
               : kind == "hold"      ? EFault::Hold
                                     : EFault::GarbleUndone;
    return !hasArg || number(out.count, 1);
  }
  if (kind == "delay" || kind == "slow" || kind == "pace") {
    // delay:MS or delay:MS:N, the replies to N commands (slow and pace alike).
    out.kind = kind == "delay" ? EFault::Delay : kind == "slow" ? EFault::Slow : EFault::Pace;
    if (auto c = arg.find(':'); c != std::string::npos) {
      if (!ParseInteger(arg.substr(c + 1), out.count) || out.count < 1) return false;
      arg.erase(c);
    }
    return number(out.pauseMs, 1);
  }
  if (kind == "drip") {
    // drip:MS:FOR or drip:MS:FOR:N
    out.kind = EFault::Drip;
    const std::size_t c = arg.find(':');
    if (c == std::string::npos) return false;
    std::string rest = arg.substr(c + 1);
    arg.erase(c);
    if (auto n = rest.find(':'); n != std::string::npos) {
      if (!ParseInteger(rest.substr(n + 1), out.count) || out.count < 1) return false;
      rest.erase(n);
    }
    return number(out.pauseMs, 1) && ParseInteger(rest, out.forMs) && out.forMs >= 1;
  }
  if (kind == "twice") {
    out.kind = EFault::Twice;
    return !hasArg || number(out.count, 1);
  }
  if (kind == "deaf") {
    out.kind = EFault::Deaf;
    return !hasArg;
  }
  if (kind == "unended") {
    out.kind = EFault::Unended;
    return !hasArg;
  }
  if (kind == "stream") {
    out.kind = EFault::Stream;
    out.pauseMs = 0;
    return !hasArg || number(out.pauseMs, 0);
  }
  return false;
}

std::string LineReply(const std::string& value, const std::string& status) {
  return status + ";" + value + "\n";
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XmlReply(int error, const std::string& data) {
  return "<reply><error>" + std::to_string(error) + "</error><data>" + XmlEscape(data) +
         "</data></reply>";
}

CTester::CTester() : start_(SteadySeconds()) {
  clock = [this] { return SteadySeconds() - start_; };
  database.translations = BuiltInTranslations();
#ifdef VARD_EMU_DATA_DIR
  std::string why;
  LoadData(VARD_EMU_DATA_DIR, why);
#endif
  RegisterIdentityCommands(*this);
  RegisterDatabaseCommands(*this);
  RegisterRemoteCommands(*this);
}

CTester::~CTester() {
  Stop();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
  if (!comName_.empty()) Platform::Serial::RemoveComOverride(comName_);
}

void CTester::On(const std::string& command, int arguments, Handler handler) {
  handlers_[command] = {arguments, std::move(handler)};
}

void CTester::InjectFault(const CFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void CTester::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

void CTester::Release() {
  releaseAsked_ = true;
  {
    // (on the virtual clock the next settling looks again)
    std::lock_guard<std::mutex> lock(settleMutex_);
    settledIdle_ = false;
  }
  Wake();
}

void CTester::RegisterAs(const std::string& comName, const std::string& typeName) {
  comName_ = comName;
  Platform::Serial::SetComOverride(comName, pty_.Path(), typeName);
}

void CTester::SettleFromOutside() const {
  if (vclock_ && std::this_thread::get_id() != thread_.get_id()) const_cast<CTester*>(this)->Settle();
}

std::vector<std::string> CTester::Commands() const {
  SettleFromOutside();
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const CLogEntry& e : log_) out.push_back(e.command);
  return out;
}

std::vector<CLogEntry> CTester::Log() const {
  SettleFromOutside();
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

bool CTester::SendRaw(const std::string& bytes) { return pty_.Send(bytes); }
void CTester::CutLine() {
  if (!vclock_ || std::this_thread::get_id() == thread_.get_id()) {
    pty_.Close();
    Wake();
    return;
  }
  // On the clock the serving thread closes the line itself, outside its
  // wait on it, and the cut is done when this returns: the other end sees
  // the hang-up at once, at this moment of the clock.
  std::unique_lock<std::mutex> lock(settleMutex_);
  if (!serving_) {
    lock.unlock();
    pty_.Close();
    return;
  }
  cutAsked_ = true;
  Wake();
  settled_.wait(lock, [&] { return !serving_; });
}

bool CTester::TakeFault(const std::string& line, CFault& out) {
  // A one-time garbling counts every matching command towards its own,
  // whichever fault takes the command; from its own on it is due.
  auto once = [](const CFault& f) { return f.kind == EFault::GarbleOnce || f.kind == EFault::GarbleUndone; };
  for (CFault& f : faults_)
    if (once(f) && f.count > 0 && f.Matches(line)) --f.count;
  // Of the faults due, the one added last takes the command; the others wait
  // for their next one.
  const auto last = std::find_if(faults_.rbegin(), faults_.rend(),
                                 [&](const CFault& f) { return f.Matches(line) && !(once(f) && f.count > 0); });
  if (last == faults_.rend()) return false;
  const auto it = std::prev(last.base());
  out = *it;
  const bool counted = it->kind == EFault::Silence || it->kind == EFault::Error || it->kind == EFault::Mute ||
                       it->kind == EFault::Delay || it->kind == EFault::Slow || it->kind == EFault::Drip ||
                       it->kind == EFault::Twice || it->kind == EFault::Pace || it->kind == EFault::Hold;
  if (counted && --it->count > 0) return true;
  faults_.erase(it);
  return true;
}

bool CTester::Serve(int ms) {
  if (!pty_.IsOpen()) return false;
  SendDue();
  // While a reply is held back for a time, a look at the clock every few
  // real milliseconds; the noise without end waits for the replies before it.
  const bool holding = !outgoing_.empty() && outgoing_.front().due != kHeld;
  if (deaf_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return pty_.IsOpen();
  }
  if (streaming_ && outgoing_.empty() ? !Stream(ms)
                                      : !pty_.Receive(pending_, holding ? std::min(ms, kHoldingPollMs) : ms))
    return false;
  return Answered();
}

bool CTester::Answered() {
  for (std::size_t lf; !deaf_ && (lf = pending_.find('\n')) != std::string::npos;) {
    const std::string line = pending_.substr(0, lf);
    pending_.erase(0, lf + 1);
    Receive(line);
    if (!pty_.IsOpen()) return false;
  }
  SendDue();
  // An upload has no end mark of its own: a silent line ends it.
  bool idle = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle = database.receiving && clock() - lastLineAt_ > kUploadIdleSeconds;
  }
  if (idle) EndUpload();
  return pty_.IsOpen();
}

void CTester::Receive(const std::string& line) {
  streaming_ = false;  // a command ends the noise
  bool cut = false;
  bool uploading = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastLineAt_ = clock();
    if (cutAfterLines_ > 0) cut = --cutAfterLines_ == 0;
    uploading = database.receiving;
    if (uploading) upload_ += line + "\n";
  }
  if (cut) {
    pty_.Close();
    return;
  }
  if (!uploading) {
    Answer(line);
  } else if (line.find("</VARDOLIN>") != std::string::npos) {
    EndUpload();
  }
}

void CTester::EndUpload() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!database.receiving) return;
  database.receiving = false;
  database.uploads.push_back(upload_);
  if (!database.uploadFile.empty()) {
    std::ofstream out(database.uploadFile, std::ios::binary | std::ios::trunc);
    out << upload_;
  }
  upload_.clear();
}

std::string CTester::Dispatch(const std::string& line) {
  if (measuring.remoteOnly && !measuring.remoteMode && NeedsRemoteMode(line)) return XmlReply(kRemoteModeOnly);
  // A command without arguments is the whole line ("<XMLABORT />" holds a
  // blank); any other is the word before the first blank and its arguments,
  // one blank between two. A blank that ends the line belongs to no command.
  if (auto it = handlers_.find(line); it != handlers_.end() && it->second.arguments == 0)
    return it->second.handler(*this, line, {});
  const std::size_t blank = line.find(' ');
  if (blank != std::string::npos && line.back() != ' ') {
    auto it = handlers_.find(line.substr(0, blank));
    const std::string rest = line.substr(blank + 1);
    if (it != handlers_.end() && it->second.arguments == kRest)
      return it->second.handler(*this, line, {rest});
    if (it != handlers_.end() && it->second.arguments > 0) {
      const std::vector<std::string> args = Words(rest);
      const bool empty = std::any_of(args.begin(), args.end(), [](auto& w) { return w.empty(); });
      if (!empty && static_cast<int>(args.size()) == it->second.arguments)
        return it->second.handler(*this, line, args);
    }
  }
  if (IsXmlCommand(line)) return XmlReply(kUnknownCommand);
  // A line without a status is what the add-in takes for a failed command.
  return measuring.strict ? LineReply(std::to_string(kUnknownCommand), "")
                          : LineReply("UNKNOWN COMMAND", std::to_string(kUnknownCommand));
}

namespace {
// Where the reply's frame end starts: its last "</reply>" or "</LANGUAGES>"
// (with what follows it), else a line feed that ends it; the size when it
// has none.
std::size_t FrameEnd(const std::string& reply) {
  for (const char* end : {"</reply>", "</LANGUAGES>"})
    if (const std::size_t at = reply.rfind(end); at != std::string::npos) return at;
  return !reply.empty() && reply.back() == '\n' ? reply.size() - 1 : reply.size();
}

// The reply as a faulty line delivers it: every byte noise but the frame end,
// so that it arrives whole and cannot be read.
std::string Garbled(const std::string& reply, const std::string& noise) {
  const std::size_t end = FrameEnd(reply);
  std::string out;
  for (std::size_t i = 0; i < end; ++i) out += noise[i % noise.size()];
  return out + reply.substr(end);
}

// The error code of a reply: the envelope's error, or the status of a line
// reply (the value of a line without a status); 0 for success.
int ReplyCode(const std::string& reply) {
  int code = 0;
  if (reply.rfind("<reply><error>", 0) == 0) {
    ParseInteger(reply.substr(14, reply.find('<', 14) - 14), code);
  } else if (const auto semicolon = reply.find(';'); semicolon != std::string::npos) {
    const std::string status = reply.substr(0, semicolon);
    if (!ParseInteger(status.empty() ? reply.substr(1, reply.find('\n') - 1) : status, code)) code = 0;
  }
  return code;
}
}  // namespace

void CTester::Answer(const std::string& line) {
  CLogEntry entry{0, line};
  std::string reply;
  CFault fault;
  bool faulty = false;
  bool aborted = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entry.seconds = clock();
    log_.push_back(entry);
    faulty = TakeFault(line, fault);
    if (faulty && fault.kind == EFault::Garble) {
      // Met its command: the count towards the garbling starts here.
      garbleIn_ = fault.count;
      garbleLeft_ = fault.span;
      garbleNoise_ = fault.text;
      faulty = false;
    }
    // An error fault answers with its code; a command not carried out is
    // refused, its refusal garbled below.
    if (faulty && (fault.kind == EFault::Error || fault.kind == EFault::GarbleUndone)) {
      const int code = fault.kind == EFault::Error ? fault.code : kNotCarriedOut;
      reply = IsXmlCommand(line) ? XmlReply(code) : LineReply("", std::to_string(code));
    } else if (!(faulty && fault.kind == EFault::Silence)) {
      reply = Dispatch(line);
      aborted = line == kAbort;
    }
    if (faulty && fault.kind == EFault::CutLine && fault.afterLines > 0) cutAfterLines_ = fault.afterLines;
    log_.back().refused = entry.refused = ReplyCode(reply);
    // The tester did what the command asked; only its answer is lost.
    if (CountTowardsGarbling() && !reply.empty()) reply = Garbled(reply, garbleNoise_);
    if (faulty && (fault.kind == EFault::GarbleOnce || fault.kind == EFault::GarbleUndone)) {
      reply = Garbled(reply, fault.text);
      faulty = false;
    }
  }
  if (onCommand) onCommand(entry);
  if (aborted) EndTransfers();
  // The copy of the last reply sent twice comes now, before this command's
  // reply; what goes at once goes in one piece.
  Emit(std::exchange(copy_, std::string()));
  if (!faulty || fault.kind == EFault::Error) Emit(reply);
  else SendWithFault(reply, fault, IsTransfer(line));
  if (!now_.empty()) Out(std::exchange(now_, std::string()));
}

bool CTester::CountTowardsGarbling() {
  if (garbleIn_ > 0) --garbleIn_;
  if (garbleIn_ != 0) return false;
  // The last reply of a window: readable again from the next command on.
  if (garbleLeft_ > 0 && --garbleLeft_ == 0) garbleIn_ = -1;
  return true;
}

void CTester::Emit(const std::string& bytes, double due, double gap, bool transfer) {
  if (bytes.empty()) return;
  if (outgoing_.empty() && gap <= 0 && Reached(clock(), due)) {
    now_ += bytes;
    return;
  }
  outgoing_.push_back({bytes, due, gap, transfer});
}

void CTester::EndTransfers() {
  for (auto it = outgoing_.begin(); it != outgoing_.end();) {
    if (!it->transfer) {
      ++it;
    } else if (it->last != '\n') {
      // (the line it left open ends before the abort's reply)
      *it = {"\n", 0, 0};
      ++it;
    } else {
      it = outgoing_.erase(it);
    }
  }
}

void CTester::SendDue() {
  if (releaseAsked_.exchange(false)) {
    int released = 0;
    for (COutgoing& o : outgoing_)
      if (o.due == kHeld) o.due = clock(), ++released;
    if (onRelease) onRelease(clock(), released);
  }
  while (!outgoing_.empty()) {
    COutgoing& next = outgoing_.front();
    const double now = clock();
    if (!Reached(now, next.due)) return;
    if (next.gap <= 0) {
      Out(next.bytes);
      outgoing_.pop_front();
      continue;
    }
    Out(next.bytes.substr(0, 1));
    next.last = next.bytes[0];
    next.bytes.erase(0, 1);
    next.due = now + next.gap;
    if (!next.bytes.empty()) return;
    outgoing_.pop_front();
  }
}

void CTester::SendWithFault(const std::string& reply, const CFault& fault, bool transfer) {
  const double pause = fault.pauseMs / 1000.0;
  switch (fault.kind) {
    case EFault::Silence:
    case EFault::Error:
    case EFault::Garble:
    case EFault::GarbleOnce:
    case EFault::GarbleUndone:
    case EFault::Mute:
      break;
    case EFault::Delay:
      Emit(reply, clock() + pause, 0, transfer);
      break;
    case EFault::Pace:
      // (after the last reply still held back: one command at a time)
      Emit(reply,
           std::max(clock(), outgoing_.empty() || outgoing_.back().due == kHeld ? 0.0 : outgoing_.back().due) + pause,
           0, transfer);
      break;
    case EFault::Hold:
      Emit(reply, kHeld, 0, transfer);
      break;
    case EFault::Slow:
      Emit(reply, 0, pause, transfer);
      break;
    case EFault::Drip: {
      const std::size_t bytes = static_cast<std::size_t>(fault.forMs / fault.pauseMs) + 1;
      Emit(std::string(bytes > reply.size() ? bytes - reply.size() : 0, ' ') + reply, 0, pause, transfer);
      break;
    }
    case EFault::Twice:
      Emit(reply);
      copy_ = reply;
      break;
    case EFault::Deaf:
      Emit(reply);
      deaf_ = true;
      pty_.FillInput();
      break;
    case EFault::Garbage:
      Emit(fault.text + "\n");
      break;
    case EFault::Junk:
      Emit(reply + fault.text);
      break;
    case EFault::Unended:
      Emit(reply.substr(0, FrameEnd(reply)));
      break;
    case EFault::Stream:
      streaming_ = true;
      streamNoise_ = fault.text;
      streamAt_ = 0;
      streamPauseMs_ = fault.pauseMs;
      streamNextAt_ = 0;
      break;
    case EFault::Reply:
      Emit(fault.text + "\n");
      break;
    case EFault::CutLine:
      if (fault.afterLines == 0) {
        pty_.Close();
      } else {
        Emit(reply);
      }
      break;
    case EFault::Split: {
      const std::size_t at = fault.splitAt < 0 ? reply.size() / 2
                                               : std::min<std::size_t>(fault.splitAt, reply.size());
      Emit(reply.substr(0, at));
      Emit(reply.substr(at), clock() + pause);
      break;
    }
  }
}

bool CTester::Stream(int ms) {
  // A block of noise at a time, as much as the terminal takes, or a byte and
  // a pause; whatever the terminal does not take is not kept.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string block;
  while (streaming_ && pending_.find('\n') == std::string::npos) {
    const std::size_t size = streamPauseMs_ > 0 ? 1 : 4096;
    block.clear();
    for (std::size_t i = 0; i < size; ++i) block += streamNoise_[(streamAt_ + i) % streamNoise_.size()];
    streamAt_ = (streamAt_ + pty_.Offer(block.data(), block.size())) % streamNoise_.size();
    if (!pty_.Receive(pending_, std::max(1, streamPauseMs_))) return false;
    if (std::chrono::steady_clock::now() >= until) break;
  }
  return pty_.IsOpen();
}

void CTester::KeepTimeBy(Platform::VirtualClock& clock) {
  vclock_ = &clock;
  this->clock = [&clock] { return clock.TickCount() / 1000.0; };
}

void CTester::Start() {
  stop_ = false;
  if (!vclock_)
    if (auto* installed = dynamic_cast<Platform::VirtualClock*>(&Platform::Clock())) KeepTimeBy(*installed);
  if (!vclock_) {
    thread_ = std::thread([this] {
      while (!stop_ && Serve(20)) {
      }
    });
    return;
  }
  if (wake_[0] < 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the tester");
  {
    std::lock_guard<std::mutex> lock(settleMutex_);
    serving_ = true;
  }
  vclock_->Attach(this);
  thread_ = std::thread([this] { ServeOnClock(); });
}

void CTester::Stop() {
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  if (vclock_) vclock_->Detach(this);
}

void CTester::ClockGone() {
  Stop();
  // The clock's last moment stays the tester's time.
  const double last = clock();
  clock = [last] { return last; };
  vclock_ = nullptr;
}

void CTester::Wake() {
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
  }
}

std::uint32_t CTester::Settle() {
  std::unique_lock<std::mutex> lock(settleMutex_);
  if (!serving_) return UINT32_MAX;
  const std::uint64_t written = Platform::Serial::BytesWritten();
  const std::uint32_t since = vclock_->TickCount() - settledAt_;
  if (settledIdle_ && written == settledWritten_ && since < nextDueMs_)
    return nextDueMs_ == UINT32_MAX ? UINT32_MAX : nextDueMs_ - since;
  const std::uint64_t asked = ++settleAsked_;
  Wake();
  // The serving thread answers within microseconds of its next turn; only a
  // thread that no longer turns takes this long.
  if (!settled_.wait_for(lock, std::chrono::minutes(2), [&] { return settleDone_ >= asked || !serving_; }))
    std::fprintf(stderr, "emulated tester: not settled within two minutes\n");
  settledAt_ = vclock_->TickCount();
  settledWritten_ = written;
  return serving_ ? nextDueMs_ : UINT32_MAX;
}

void CTester::Out(const std::string& bytes) {
  if (!vclock_) {
    pty_.Send(bytes);
    return;
  }
  out_ += bytes;
  FlushOut();
}

void CTester::FlushOut() {
  if (!out_.empty()) out_.erase(0, pty_.Offer(out_.data(), out_.size()));
}

void CTester::StreamNow() {
  if (!streaming_ || !outgoing_.empty() || !out_.empty()) return;
  const auto noise = [this](std::size_t size) {
    std::string block;
    for (std::size_t i = 0; i < size; ++i) block += streamNoise_[(streamAt_ + i) % streamNoise_.size()];
    return block;
  };
  if (streamPauseMs_ <= 0) {
    // As fast as the line takes them: until the terminal is full.
    for (int blocks = 0; blocks < 64; ++blocks) {
      const std::string block = noise(4096);
      const std::size_t taken = pty_.Offer(block.data(), block.size());
      streamAt_ = (streamAt_ + taken) % streamNoise_.size();
      if (taken < block.size()) break;
    }
    return;
  }
  for (const double now = clock(); Reached(now, streamNextAt_);) {
    const std::string byte = noise(1);
    if (pty_.Offer(byte.data(), 1) != 1) break;
    streamAt_ = (streamAt_ + 1) % streamNoise_.size();
    streamNextAt_ = (streamNextAt_ > 0 ? streamNextAt_ : now) + streamPauseMs_ / 1000.0;
  }
}

bool CTester::Pump() {
  if (!pty_.IsOpen()) return false;
  FlushOut();
  SendDue();
  if (!deaf_ && (!pty_.Receive(pending_, 0) || !Answered())) return false;
  StreamNow();
  return pty_.IsOpen();
}

std::uint32_t CTester::NextDueMs() const {
  const double now = clock();
  double due = -1;
  auto take = [&](double at) {
    if (due < 0 || at < due) due = at;
  };
  if (!outgoing_.empty()) take(outgoing_.front().due);
  if (streaming_ && streamPauseMs_ > 0 && outgoing_.empty()) take(streamNextAt_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (database.receiving) take(lastLineAt_ + kUploadIdleSeconds + 0.001);
  }
  if (due < 0) return UINT32_MAX;
  const double ms = std::ceil((due - kMomentSlack - now) * 1000.0);
  return ms < 1 ? 1 : ms > 4e9 ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

void CTester::ServeOnClock() {
  bool open = true;
  while (open && !stop_) {
    pollfd fds[2] = {{pty_.Fd(), static_cast<short>((deaf_ ? 0 : POLLIN) | (out_.empty() ? 0 : POLLOUT)), 0},
                     {wake_[0], POLLIN, 0}};
    ::poll(fds, 2, 200);
    char drop[64];
    while (::read(wake_[0], drop, sizeof drop) > 0) {
    }
    std::uint64_t asked = 0;
    bool cut = false;
    {
      std::lock_guard<std::mutex> lock(settleMutex_);
      asked = settleAsked_;
      cut = cutAsked_;
    }
    if (cut) {
      pty_.Close();
      break;
    }
    open = Pump();
    // Settled once every byte the add-in sent before it asked has been read
    // and answered: a look that finds no more bytes ends it.
    while (open && !deaf_ && asked > settleDone_ && pty_.InputWaiting()) open = Pump();
    std::lock_guard<std::mutex> lock(settleMutex_);
    nextDueMs_ = open ? NextDueMs() : UINT32_MAX;
    settledIdle_ = out_.empty() && !(streaming_ && streamPauseMs_ <= 0);
    if (asked > settleDone_) settleDone_ = asked;
    settled_.notify_all();
  }
  std::lock_guard<std::mutex> lock(settleMutex_);
  serving_ = false;
  settled_.notify_all();
}

}  // namespace EMU
