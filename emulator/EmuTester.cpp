#include "EmuTester.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "SerialDevice.h"

namespace EMU {

bool CIdentity::Set(const std::string& key, const std::string& value) {
  std::string k = key;
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string* field = k == "type"              ? &type
                       : k == "manufacturer"    ? &manufacturer
                       : k == "serialno"        ? &serialNo
                       : k == "firmware"        ? &firmware
                       : k == "calib_datetime"  ? &calibDateTime
                       : k == "recalib_datetime" ? &recalibDateTime
                       : k == "remote_control"  ? &remoteControl
                       : k == "remote_version"  ? &remoteVersion
                                                : nullptr;
  if (!field) return false;
  *field = value;
  return true;
}

bool ParseFault(const std::string& text, CFault& out) {
  std::string kind = text;
  out = CFault();
  if (auto at = kind.find('@'); at != std::string::npos) {
    out.command = kind.substr(at + 1);
    kind.erase(at);
  }
  std::string arg;
  if (auto colon = kind.find(':'); colon != std::string::npos) {
    arg = kind.substr(colon + 1);
    kind.erase(colon);
  }
  if (kind == "silence") {
    out.kind = EFault::Silence;
  } else if (kind == "split") {
    out.kind = EFault::Split;
    if (!arg.empty()) {
      if (arg.find_first_not_of("0123456789") != std::string::npos) return false;
      out.pauseMs = std::stoi(arg);
    }
  } else if (kind == "garbage") {
    out.kind = EFault::Garbage;
    if (!arg.empty()) out.garbage = arg;
  } else if (kind == "cut") {
    out.kind = EFault::CutLine;
  } else {
    return false;
  }
  return true;
}

std::string LineReply(const std::string& value, const std::string& status) {
  return status + ";" + value + "\n";
}

CTester::CTester() { RegisterIdentityCommands(*this); }

CTester::~CTester() {
  Stop();
  if (!comName_.empty()) Platform::Serial::RemoveComOverride(comName_);
}

void CTester::On(const std::string& word, Handler handler) { handlers_[word] = std::move(handler); }

void CTester::InjectFault(const CFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void CTester::RegisterAs(const std::string& comName, const std::string& typeName) {
  comName_ = comName;
  Platform::Serial::SetComOverride(comName, pty_.Path(), typeName);
}

std::vector<std::string> CTester::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

bool CTester::SendRaw(const std::string& bytes) { return pty_.Send(bytes); }
void CTester::CutLine() { pty_.Close(); }

bool CTester::TakeFault(const std::string& line, CFault& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(faults_.begin(), faults_.end(),
                         [&](const CFault& f) { return f.command.empty() || f.command == line; });
  if (it == faults_.end()) return false;
  out = *it;
  faults_.erase(it);
  return true;
}

bool CTester::Serve(int ms) {
  if (!pty_.IsOpen()) return false;
  if (!pty_.Receive(pending_, ms)) return false;
  for (std::size_t lf; (lf = pending_.find('\n')) != std::string::npos;) {
    const std::string line = pending_.substr(0, lf);
    pending_.erase(0, lf + 1);
    Answer(line);
    if (!pty_.IsOpen()) return false;
  }
  return true;
}

void CTester::Answer(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(line);
  }
  if (onCommand) onCommand(line);
  const std::string word = line.substr(0, line.find(' '));
  const std::string args = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
  auto h = handlers_.find(word);
  // The tester's own answer to a command it does not know.
  std::string reply = h == handlers_.end() ? LineReply("UNKNOWN COMMAND", "1") : h->second(*this, line, args);
  CFault fault;
  if (!TakeFault(line, fault)) {
    pty_.Send(reply);
    return;
  }
  switch (fault.kind) {
    case EFault::Silence:
      break;
    case EFault::Garbage:
      pty_.Send(fault.garbage);
      break;
    case EFault::CutLine:
      pty_.Close();
      break;
    case EFault::Split: {
      const std::size_t at = fault.splitAt < 0 ? reply.size() / 2
                                               : std::min<std::size_t>(fault.splitAt, reply.size());
      pty_.Send(reply.substr(0, at));
      std::this_thread::sleep_for(std::chrono::milliseconds(fault.pauseMs));
      pty_.Send(reply.substr(at));
      break;
    }
  }
}

void CTester::Start() {
  stop_ = false;
  thread_ = std::thread([this] {
    while (!stop_ && Serve(20)) {
    }
  });
}

void CTester::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace EMU
