/*
 * Turns a target, or a program with its arguments, into a UTF-8 argument vector and passes it to
 * the installed sink, by default the one that spawns a child process. Started children stay in one
 * shared list, and finished ones are collected at the next start rather than when they end.
 */
#include "Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace Platform {

IShellSink::~IShellSink() = default;

namespace {
std::vector<pid_t> g_children;

// Collects the exit status of openers that have finished, so none lingers.
void ReapFinished() {
  g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                  [](pid_t p) {
                                    int status;
                                    // WNOHANG gives 0 only while the child still runs; a collected
                                    // child and a failed wait both leave the list.
                                    return ::waitpid(p, &status, WNOHANG) != 0;
                                  }),
                   g_children.end());
}

SpawnShell g_spawn;
IShellSink* g_sink = &g_spawn;
}  // namespace

bool SpawnShell::Start(const std::vector<std::string>& argv) {
  ReapFinished();
  if (argv.empty()) return false;
  // These pointers borrow the strings of argv, and posix_spawnp needs the null entry as the end
  // mark.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  g_children.push_back(pid);
  return true;
}

IShellSink& Shell() { return *g_sink; }
void SetShellSink(IShellSink* sink) { g_sink = sink ? sink : &g_spawn; }

bool ShellOpen(const UnicodeString& target) {
  return Shell().Start({"xdg-open", target.ToUtf8()});
}

bool ShellStart(const UnicodeString& program, const std::vector<UnicodeString>& args) {
  std::vector<std::string> argv{program.ToUtf8()};
  for (const UnicodeString& a : args) argv.push_back(a.ToUtf8());
  return Shell().Start(argv);
}

}  // namespace Platform
