// The test host's output queue: while the tester may be live the thread that
// queues never waits on a reader, and a reader that does not read costs
// lines, counted and told; with nothing live a line waits for its reader; a
// write that fails marks its output closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "HostOutput.h"

namespace {

// A pipe whose write end (the output) may be filled up to the brim.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = ends[0];
    write = ends[1];
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    ::close(write);
  }
  // Full: a reader that does not read.
  void Fill() {
    ::fcntl(write, F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    for (ssize_t n; (n = ::write(write, block.data(), block.size())) > 0 || errno == EINTR;) {
    }
    ::fcntl(write, F_SETFL, 0);
    EXPECT_TRUE(Full());
  }
  // Whether a write would block.
  bool Full() const {
    pollfd p{write, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 0;
  }
  // What it holds now, past the filling.
  std::string Drain() {
    ::fcntl(read, F_SETFL, O_NONBLOCK);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all.substr(all.find_first_not_of('x') == std::string::npos ? all.size() : all.find_first_not_of('x'));
  }
};

// The lines put while the reader did not read: those that waited are
// written once it reads, in order. While the queue does not wait for room
// (the tester may be live), the others are dropped, counted, and told on the
// error output once the output has drained, and they cost a run that went
// well its status 0 (1, with a last line that counts them), not another
// status; while it waits (nothing live), the reader gets every line.
TEST(HostOutputQueue, AReaderThatDoesNotReadCostsLinesUnlessTheQueueWaitsForIt) {
  constexpr int kPut = 30;
  const struct {
    const char* what;
    bool waits;
    int linesWritten;  // dropped: the line the writer holds and the queue's 10
  } cases[] = {
      {"dropped", false, 11},
      {"waited for", true, kPut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe out, err;
    out.Fill();
    TH::OutputQueue queue(out.write, err.write, 10);
    queue.WaitForRoomWhile([&c] { return c.waits; });
    queue.Put(out.write, "line 0\n");
    // The writer holds line 0 before the others come, so that the queue
    // fills with lines 1 to 10.
    EXPECT_FALSE(queue.Settle(200, 2000));
    // (a Put that waits for room waits on a thread of its own)
    std::atomic<bool> put{false};
    std::thread putting([&] {
      for (int i = 1; i < kPut; ++i) queue.Put(out.write, "line " + std::to_string(i) + "\n");
      put = true;
    });
    // (puts that do not wait are all done before the reader reads)
    if (!c.waits) putting.join();
    // The reader reads: what waited goes, then the drop is told.
    std::string written;
    for (int round = 0; round < 1000 && !(put && queue.Settle(50, 50)); ++round) written += out.Drain();
    if (putting.joinable()) putting.join();
    EXPECT_TRUE(queue.Settle(5000, 20000));
    written += out.Drain();
    int lines = 0;
    std::string expected;
    while (expected.size() < written.size()) expected += "line " + std::to_string(lines++) + "\n";
    EXPECT_EQ(written, expected);
    EXPECT_EQ(lines, c.linesWritten);
    EXPECT_EQ(queue.Dropped(), static_cast<std::size_t>(kPut - lines));
    EXPECT_EQ(err.Drain(), lines == kPut ? std::string()
                                         : "vard-host: " + std::to_string(kPut - lines) +
                                               " lines of its standard output were dropped: its reader did not "
                                               "read them in time\n");
    EXPECT_EQ(queue.Lost(), "");
    EXPECT_EQ(queue.Failed(), 0);
    std::string last;
    EXPECT_EQ(queue.EndStatus(0, last), lines == kPut ? 0 : 1);
    EXPECT_EQ(last, lines == kPut ? std::string()
                                  : "not all it printed was written: " + std::to_string(kPut - lines) +
                                        " lines were dropped while the tester was live");
    std::string afterFailure;
    EXPECT_EQ(queue.EndStatus(3, afterFailure), 3);
    EXPECT_EQ(afterFailure, "");
  }
}

// At the end, with the writer held up on one output: what waits for it is
// counted as lost, and the other output's lines go out past it.
TEST(HostOutputQueue, TheEndTellsWhatWasLostPastTheHeldUpOutput) {
  const struct {
    bool errHeld;
    std::string lost;
  } cases[] = {
      {false, "3 lines of its standard output were lost: its reader did not read them"},
      {true, "3 lines of its standard error were lost: its reader did not read them"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errHeld ? "the standard error held up" : "the standard output held up");
    Pipe out, err;
    Pipe& held = c.errHeld ? err : out;
    Pipe& other = c.errHeld ? out : err;
    held.Fill();
    TH::OutputQueue queue(out.write, err.write, 100);
    queue.Put(held.write, "held up\n");
    EXPECT_FALSE(queue.Settle(200, 2000));
    queue.Put(held.write, "a\nb\n");
    queue.Put(other.write, "vard-host: stopped by SIGTERM\n");
    queue.Put(held.write, "c\n");
    EXPECT_EQ(queue.Lost(), c.lost) << "the held output " << (held.Full() ? "is full" : "took more");
    queue.Close();
    EXPECT_EQ(other.Drain(), "vard-host: stopped by SIGTERM\n");
    // The write the writer was held up in lands before the pipe goes: its
    // descriptor's number is taken again by what opens a file next.
    std::string landed;
    for (int i = 0; i < 1000 && landed.empty(); ++i, ::usleep(10000)) landed += held.Drain();
    EXPECT_EQ(landed, "held up\n");
  }
}

// A write that fails (its reader gone) marks the output closed; what
// follows for it is let go untold.
TEST(HostOutputQueue, AFailedWriteClosesItsOutput) {
  Pipe out, err;
  ::close(std::exchange(out.read, -1));
  TH::OutputQueue queue(out.write, err.write, 100);
  queue.Put(out.write, "gone\n");
  EXPECT_TRUE(queue.Settle(5000, 20000));
  EXPECT_EQ(queue.Failed(), out.write);
  queue.Put(out.write, "also gone\n");
  queue.Put(err.write, "told\n");
  EXPECT_TRUE(queue.Settle(5000, 20000));
  EXPECT_EQ(queue.Lost(), "");
  EXPECT_EQ(err.Drain(), "told\n");
}

}  // namespace
