// "Open with the shell": documents, folders, web and mail addresses are
// handed to the desktop's opener (xdg-open) as one argument of an argument
// vector; no command line is ever built or given to a shell. Every start goes
// through a pluggable sink, so tests record what would have been started.
#pragma once
#include <string>
#include <vector>

#include "UString.h"

namespace Platform {

class RTL_API IShellSink {
 public:
  virtual ~IShellSink();
  // Starts argv[0] with the arguments argv[1..]; true when it was started.
  virtual bool Start(const std::vector<std::string>& argv) = 0;
};

// Starts the program with posix_spawnp and does not wait for it.
class RTL_API SpawnShell : public IShellSink {
 public:
  bool Start(const std::vector<std::string>& argv) override;
};

// Records every start and starts nothing.
class RTL_API RecordingShell : public IShellSink {
 public:
  bool Start(const std::vector<std::string>& argv) override {
    starts.push_back(argv);
    return result;
  }
  std::vector<std::vector<std::string>> starts;
  bool result = true;
};

RTL_API IShellSink& Shell();
// Installs a sink; null restores the spawning one. The caller keeps ownership.
RTL_API void SetShellSink(IShellSink* sink);

class RTL_API ShellGuard {
 public:
  explicit ShellGuard(IShellSink& s) : prev_(&Shell()) { SetShellSink(&s); }
  ~ShellGuard() { SetShellSink(prev_); }

 private:
  IShellSink* prev_;
};

// Opens a document, folder or address with the desktop's opener.
RTL_API bool ShellOpen(const UnicodeString& target);
// Starts a program with the given arguments, each passed as it is.
RTL_API bool ShellStart(const UnicodeString& program, const std::vector<UnicodeString>& args);

}  // namespace Platform
