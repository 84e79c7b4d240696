#include "StopSignals.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "HostOutput.h"

namespace TH {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The stops of job control: Ctrl-Z, and a background job's use of its terminal.
constexpr int kHeldSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

volatile sig_atomic_t g_first = 0;
// How many TesterLive scopes are open, and the stop that came meanwhile
// (0: none).
volatile sig_atomic_t g_live = 0;
volatile sig_atomic_t g_held = 0;
// A held stop that a continue undid before the host stopped (0: none).
volatile sig_atomic_t g_undone = 0;
// Whether a stop signal, a stop of job control or a continue reached the host.
volatile sig_atomic_t g_signalled = 0;
// The output found closed (its file descriptor; -1: none), and whether that
// came before any stop signal.
int g_closed = -1;
bool g_closedFirst = false;
// The folder a second signal removes, as a C string the handler can read.
char g_folder[4096];

// What the handler writes: async-signal-safe calls only. A part at a time,
// each once the standard error can take it without blocking for long: a
// reader that does not read does not hold the host up.
void Say(const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    pollfd err{2, POLLOUT, 0};
    if (::poll(&err, 1, 100) <= 0 || (err.revents & POLLOUT) == 0) return;
    const ssize_t n = ::write(2, text, left < 512 ? left : 512);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n, left -= static_cast<std::size_t>(n);
  }
}

const char* Name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGTSTP: return "SIGTSTP";
    case SIGTTIN: return "SIGTTIN";
    case SIGTTOU: return "SIGTTOU";
    default: return "a signal";
  }
}

// Removes what the folder `at` (opened) holds, with calls a signal handler
// may make; `depth` bounds the nesting it follows. Whether it is empty now.
bool EmptyFolder(int at, int depth) {
  if (depth > 32) return false;
  bool removedAny = true, left = false;
  // Entries removed while the folder is read may hide others: read it again
  // until a pass removes nothing.
  while (removedAny) {
    removedAny = left = false;
    if (::lseek(at, 0, SEEK_SET) < 0) return false;
    alignas(8) char buffer[2048];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, at, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name
        unsigned short length = 0;
        std::memcpy(&length, buffer + off + 16, sizeof length);
        const unsigned char type = static_cast<unsigned char>(buffer[off + 18]);
        const char* name = buffer + off + 19;
        off += length;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // A folder is known by its type, or by the refusal to unlink it.
        if (type != DT_DIR && ::unlinkat(at, name, 0) == 0) {
          removedAny = true;
          continue;
        }
        if (type != DT_DIR && type != DT_UNKNOWN && errno != EISDIR) {
          left = true;
          continue;
        }
        const int inner = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool emptied = inner >= 0 && EmptyFolder(inner, depth + 1);
        if (inner >= 0) ::close(inner);
        if (emptied && ::unlinkat(at, name, AT_REMOVEDIR) == 0) removedAny = true;
        else left = true;
      }
    }
  }
  return !left;
}

// Removes the folder tree; whether it is gone.
bool RemoveFolder(const char* folder) {
  const int at = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (at < 0) return errno == ENOENT;
  const bool emptied = EmptyFolder(at, 0);
  ::close(at);
  return emptied && ::rmdir(folder) == 0;
}

// A write to a pipe whose reader is gone fails with EPIPE instead.
void OnBrokenPipe(int) {}

void NoteClosed(int fd) {
  if (g_closed >= 0) return;
  g_closed = fd;
  g_closedFirst = g_first == 0;
}

void OnStopSignal(int signal) {
  const int saved = errno;
  g_signalled = 1;
  if (g_first == 0) {
    g_first = signal;
    // The later key wins: a stop held before it is undone.
    g_held = 0;
    errno = saved;
    return;
  }
  // The second: the user will not wait for the add-in's ending.
  Say("vard-host: stopped at once by a second ");
  Say(Name(signal));
  Say(", without waiting for the add-in's ending (a tester it drove may still be live and under remote control)");
  if (g_folder[0] != '\0') {
    const bool removed = RemoveFolder(g_folder);
    Say("; the temporary installation ");
    Say(g_folder);
    Say(removed ? " was removed" : " is left (the next start of vard-host removes it)");
  }
  Say("\n");
  ::_exit(128 + signal);
}

// A stop of job control: held while the tester may be live, else taken at
// once as by default.
void OnHeldSignal(int signal) {
  const int saved = errno;
  g_signalled = 1;
  if (g_live > 0) {
    if (g_held == 0) g_held = signal;
    errno = saved;
    return;
  }
  struct sigaction standard {}, mine {};
  standard.sa_handler = SIG_DFL;
  ::sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, &mine);
  sigset_t one;
  ::sigemptyset(&one);
  ::sigaddset(&one, signal);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  // Stopped here until continued.
  ::raise(signal);
  ::sigprocmask(SIG_BLOCK, &one, nullptr);
  ::sigaction(signal, &mine, nullptr);
  errno = saved;
}

// A continue ("fg") before the host stopped: the stop held is undone.
void OnContinue(int) {
  g_signalled = 1;
  if (g_held == 0) return;
  g_undone = g_held;
  g_held = 0;
}

void Catch(int signal, void (*handler)(int)) {
  struct sigaction before {};
  if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  // Every stop signal waits while a handler runs; so does SIGTTOU, so that
  // the message of a second signal is no background job's stop.
  for (const int other : kSignals) ::sigaddset(&action.sa_mask, other);
  for (const int other : kHeldSignals) ::sigaddset(&action.sa_mask, other);
  ::sigaddset(&action.sa_mask, SIGCONT);
  // A handler only notes: what it interrupts goes on. The add-in's thread
  // writes no output (HostOutput.h), so nothing restarted there waits on a
  // reader; its waits on the tester are bounded, and it looks at the notes
  // at its message pumps.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  for (const int signal : kSignals) Catch(signal, &OnStopSignal);
  for (const int signal : kHeldSignals) Catch(signal, &OnHeldSignal);
  Catch(SIGCONT, &OnContinue);
  // A handler, unlike SIG_IGN, is not passed on to the programs the host starts.
  struct sigaction broken {};
  broken.sa_handler = &OnBrokenPipe;
  ::sigemptyset(&broken.sa_mask);
  ::sigaction(SIGPIPE, &broken, nullptr);
  // An output not open at the start: a file the host opens may take its
  // number, and nothing may be written there.
  for (const int fd : {1, 2})
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) NoteClosed(fd);
  // The full device refuses every byte: an output that is it cannot be
  // written from the start, though nothing was written to it yet.
  struct stat full {};
  if (::stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode))
    for (const int fd : {1, 2}) {
      struct stat output {};
      if (::fstat(fd, &output) == 0 && S_ISCHR(output.st_mode) && output.st_rdev == full.st_rdev) NoteClosed(fd);
    }
}

int StopSignal() { return g_first; }

const char* ClosedOutput(bool readers) {
  if (g_closed < 0 && HostOutput() && HostOutput()->Failed() != 0) NoteClosed(HostOutput()->Failed());
  if (g_closed < 0 && (std::ferror(stdout) || std::ferror(stderr))) NoteClosed(std::ferror(stdout) ? 1 : 2);
  if (g_closed < 0 && readers) {
    // A pipe without a reader reports an error, a terminal hung up a hang-up.
    pollfd outputs[] = {{1, 0, 0}, {2, 0, 0}};
    if (::poll(outputs, 2, 0) > 0) NoteClosed(outputs[0].revents != 0 ? 1 : 2);
  }
  return g_closed == 1 ? "standard output" : g_closed == 2 ? "standard error" : nullptr;
}

int HeldStop() { return g_held; }

bool Signalled() { return g_signalled != 0; }

bool HostCancelled() { return StopSignal() != 0 || HeldStop() != 0 || ClosedOutput(true) != nullptr; }

bool TesterMayBeLive() { return g_live > 0; }

TesterLive::TesterLive() { g_live = g_live + 1; }

namespace {
// Blocks the stops of job control, the continue and the stop signals while
// it lives: their notes are read and changed as one.
class NotesHeld {
 public:
  NotesHeld() {
    sigset_t notes;
    ::sigemptyset(&notes);
    for (const int signal : kHeldSignals) ::sigaddset(&notes, signal);
    for (const int signal : kSignals) ::sigaddset(&notes, signal);
    ::sigaddset(&notes, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &notes, &before_);
  }
  ~NotesHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  NotesHeld(const NotesHeld&) = delete;
  NotesHeld& operator=(const NotesHeld&) = delete;

 private:
  sigset_t before_;
};
}  // namespace

void TesterLive::End(bool cancelled) {
  if (ended_) return;
  ended_ = true;
  int stop = 0, undone = 0;
  {
    const NotesHeld held;
    g_live = g_live - 1;
    if (g_live > 0) return;
    stop = g_held;
    undone = g_undone;
    g_undone = 0;
  }
  if (stop == 0) {
    if (undone != 0 && g_first == 0)
      std::fprintf(stderr, "vard-host: not stopped by %s: it was continued before the tester was safe\n",
                   SignalName(undone).c_str());
    return;
  }
  std::fprintf(stderr, "vard-host: stopped by %s once the tester was safe (%s)\n", SignalName(stop).c_str(),
               cancelled ? "what ran was cancelled" : "the stop came once its work was done: nothing was cancelled");
  SettleHostOutput(2000);
  // A continue or a stop signal while the reason was written undoes the stop too.
  bool stops = false;
  {
    const NotesHeld held;
    stops = g_held != 0;
    g_held = 0;
    g_undone = 0;
    // (the continue is taken here; its note waits until the block ends and
    // finds nothing held)
    if (stops) ::raise(SIGSTOP);
  }
  if (!stops && g_first == 0)
    std::fprintf(stderr, "vard-host: not stopped after all: it was continued before it stopped\n");
}

TesterLive::~TesterLive() { End(true); }

bool ClosedBeforeSignal() { return g_closed >= 0 && g_closedFirst; }

std::string SignalName(int signal) {
  const char* name = Name(signal);
  return std::strcmp(name, "a signal") == 0 ? "signal " + std::to_string(signal) : std::string(name);
}

void RemoveOnSecondSignal(const std::string& folder) {
  // The handler must never read a half-written name: it sees an empty one
  // while the name changes.
  sigset_t stops, before;
  ::sigemptyset(&stops);
  for (const int signal : kSignals) ::sigaddset(&stops, signal);
  ::sigprocmask(SIG_BLOCK, &stops, &before);
  const std::size_t n = folder.size() < sizeof g_folder ? folder.size() : 0;
  std::memcpy(g_folder, folder.data(), n);
  g_folder[n] = '\0';
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace TH
