#include "HostOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "StopSignals.h"

namespace TH {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How many lines wait at most: far more than a command prints while its
// reader keeps up.
constexpr std::size_t kBound = 2000;
const char* const kNames[] = {"standard output", "standard error"};

std::size_t Lines(const std::string& text) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

std::string Tally(std::size_t lines, int which, const char* what) {
  return std::to_string(lines) + (lines == 1 ? " line of its " : " lines of its ") + kNames[which] +
         (lines == 1 ? " was " : " were ") + what;
}

// Writes it all, waiting as long as the output takes; whether it could.
bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // An output that another program made non-blocking: wait until it takes more.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes what goes without blocking for long: a part at a time, each once
// the output can take it; whether it all went.
bool WriteWithoutWaiting(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 200) <= 0 || (p.revents & POLLOUT) == 0) return false;
    // (a pipe that can be written takes this much without blocking)
    const std::size_t part = std::min<std::size_t>(text.size() - done, 512);
    const ssize_t n = ::write(fd, text.data() + done, part);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct OutputQueue::State {
  struct Entry {
    int which = 0;  // 0: out, 1: err
    std::string text;
    std::size_t lines = 0;
  };
  std::mutex mutex;
  std::condition_variable wake, wrote;
  int fds[2] = {1, 2};
  std::size_t bound = kBound;
  std::deque<Entry> queue;
  std::size_t queuedLines = 0;
  std::size_t dropped[2] = {0, 0};  // not told yet
  std::size_t droppedInAll = 0;
  std::function<bool()> waits;      // whether a line that does not fit waits for room
  bool failed[2] = {false, false};
  std::atomic<int> failedFd{0};
  int writing = -1;  // the output being written now
  std::uint64_t writes = 0;
  bool closed = false;

  // The writer has a drop to tell on the standard error.
  bool DropToTell() const {
    return queue.empty() && !failed[1] && (dropped[0] > 0 || dropped[1] > 0);
  }
  void Fail(int which) {
    failed[which] = true;
    int none = 0;
    failedFd.compare_exchange_strong(none, fds[which]);
  }

  // The writer's thread: one write at a time, in order. The signals go to
  // the add-in's thread; a write of a background job to its terminal is not
  // stopped (SIGTTOU blocked: the terminal takes the write).
  static void Write(std::shared_ptr<State> s) {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
      s->wake.wait(lock, [&] { return s->closed || !s->queue.empty() || s->DropToTell(); });
      if (s->closed) return;
      Entry e;
      if (s->queue.empty()) {
        // The output drained: the lines it dropped are told.
        e.which = 1;
        for (int which : {0, 1})
          if (s->dropped[which] > 0)
            e.text += "vard-host: " + Tally(std::exchange(s->dropped[which], 0), which, "dropped") +
                      ": its reader did not read them in time\n";
      } else {
        e = std::move(s->queue.front());
        s->queue.pop_front();
        s->queuedLines -= e.lines;
      }
      if (s->failed[e.which]) {
        s->wrote.notify_all();
        continue;
      }
      s->writing = e.which;
      s->wrote.notify_all();
      lock.unlock();
      const bool written = WriteAll(s->fds[e.which], e.text);
      lock.lock();
      s->writing = -1;
      ++s->writes;
      if (!written) s->Fail(e.which);
      s->wrote.notify_all();
    }
  }
};

OutputQueue::OutputQueue(int out, int err, std::size_t bound) : state_(std::make_shared<State>()) {
  state_->fds[0] = out;
  state_->fds[1] = err;
  state_->bound = bound;
  for (int which : {0, 1})
    if (::fcntl(state_->fds[which], F_GETFD) < 0 && errno == EBADF) state_->Fail(which);
  std::thread(&State::Write, state_).detach();
}

OutputQueue::~OutputQueue() {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
  }
  state_->wake.notify_all();
}

void OutputQueue::Put(int fd, std::string text) {
  if (text.empty()) return;
  State& s = *state_;
  const int which = fd == s.fds[0] ? 0 : 1;
  const std::size_t lines = Lines(text);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    // (a text longer than the bound goes alone)
    while (!s.closed && !s.failed[which] && s.queuedLines > 0 && s.queuedLines + lines > s.bound && s.waits &&
           s.waits())
      s.wrote.wait_for(lock, std::chrono::milliseconds(50));
    if (s.closed || s.failed[which]) return;
    if (s.queuedLines + lines > s.bound) {
      s.dropped[which] += lines;
      s.droppedInAll += lines;
      return;
    }
    s.queue.push_back({which, std::move(text), lines});
    s.queuedLines += lines;
  }
  s.wake.notify_one();
}

bool OutputQueue::Settle(std::uint32_t idleMs, std::uint32_t mostMs) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  const auto end = SteadyClock::now() + std::chrono::milliseconds(mostMs);
  auto lastWrite = SteadyClock::now();
  std::uint64_t writes = s.writes;
  // (a writer not yet at its next write is not held up: idle counts only
  // while a write is under way, from its start or the last one's end)
  int writing = s.writing;
  while (!s.closed && (!s.queue.empty() || s.writing >= 0 || s.DropToTell())) {
    const auto until = s.writing >= 0 ? std::min(end, lastWrite + std::chrono::milliseconds(idleMs)) : end;
    if (SteadyClock::now() >= until) return false;
    s.wrote.wait_until(lock, until);
    if (s.writes != writes || (s.writing >= 0 && writing < 0)) {
      writes = s.writes;
      lastWrite = SteadyClock::now();
    }
    writing = s.writing;
  }
  return s.queue.empty() && s.writing < 0;
}

bool OutputQueue::Drain(const std::function<bool()>& stop) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  while (!s.closed && (!s.queue.empty() || s.writing >= 0 || s.DropToTell())) {
    if (stop && stop()) return false;
    s.wrote.wait_for(lock, std::chrono::milliseconds(50));
  }
  return s.queue.empty() && s.writing < 0;
}

void OutputQueue::WaitForRoomWhile(std::function<bool()> waits) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->waits = std::move(waits);
}

std::size_t OutputQueue::Dropped() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->droppedInAll;
}

int OutputQueue::EndStatus(int status, std::string& last) const {
  const std::size_t dropped = Dropped();
  if (dropped == 0 || status != 0) return status;
  last = "not all it printed was written: " + std::to_string(dropped) +
         (dropped == 1 ? " line was" : " lines were") + " dropped while the tester was live";
  return 1;
}

int OutputQueue::Failed() const { return state_->failedFd.load(); }

std::string OutputQueue::Lost() {
  State& s = *state_;
  const std::lock_guard<std::mutex> lock(s.mutex);
  std::string told;
  for (int which : {0, 1}) {
    if (s.failed[which]) continue;
    std::size_t lines = std::exchange(s.dropped[which], 0);
    // The output the writer is held up on: what waits for it is lost.
    if (s.writing == which) {
      for (auto it = s.queue.begin(); it != s.queue.end();) {
        if (it->which != which) {
          ++it;
          continue;
        }
        lines += it->lines;
        s.queuedLines -= it->lines;
        it = s.queue.erase(it);
      }
    }
    if (lines > 0) told += (told.empty() ? "" : "; ") + Tally(lines, which, "lost");
  }
  return told.empty() ? told : told + ": its reader did not read them";
}

void OutputQueue::Close() {
  State& s = *state_;
  std::deque<State::Entry> left;
  bool skip[2] = {false, false};
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.closed) return;
    s.closed = true;
    left.swap(s.queue);
    for (int which : {0, 1}) skip[which] = s.failed[which] || s.writing == which;
  }
  s.wake.notify_all();
  // The last lines of the other output (the exit message among those of the
  // standard error) go out past an output the writer is held up on, a
  // background job's too.
  sigset_t terminal, before;
  ::sigemptyset(&terminal);
  ::sigaddset(&terminal, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &terminal, &before);
  for (const State::Entry& e : left)
    if (!skip[e.which] && !WriteWithoutWaiting(s.fds[e.which], e.text)) skip[e.which] = true;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// --- vard-host's own output ---------------------------------------------------------

namespace {

OutputQueue* g_output = nullptr;

ssize_t IntoQueue(void* cookie, const char* bytes, std::size_t size) {
  g_output->Put(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)), std::string(bytes, size));
  return static_cast<ssize_t>(size);
}

}  // namespace

void StartHostOutput() {
  if (g_output) return;
  // Kept to the process's end: the writer may still be held up in a write
  // then.
  g_output = new OutputQueue(1, 2, kBound);
  // Nothing live, nothing is dropped for safety's sake: the host waits for
  // its readers (a stop signal ends the wait).
  g_output->WaitForRoomWhile([] { return !TesterMayBeLive() && StopSignal() == 0; });
  const cookie_io_functions_t queued{nullptr, &IntoQueue, nullptr, nullptr};
  FILE* out = ::fopencookie(reinterpret_cast<void*>(std::intptr_t{1}), "w", queued);
  FILE* err = ::fopencookie(reinterpret_cast<void*>(std::intptr_t{2}), "w", queued);
  if (!out || !err) return;
  // A line at a time, as a terminal gets it.
  std::setvbuf(out, nullptr, _IOLBF, BUFSIZ);
  std::setvbuf(err, nullptr, _IOLBF, BUFSIZ);
  stdout = out;
  stderr = err;
}

OutputQueue* HostOutput() { return g_output; }

bool DrainHostOutput(const std::function<bool()>& stop) {
  std::fflush(stdout);
  std::fflush(stderr);
  return !g_output || g_output->Drain(stop);
}

bool SettleHostOutput(std::uint32_t mostMs) {
  std::fflush(stdout);
  std::fflush(stderr);
  return !g_output || g_output->Settle(std::min<std::uint32_t>(2000, mostMs), mostMs);
}

}  // namespace TH
