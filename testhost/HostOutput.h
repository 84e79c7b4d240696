// The test host's output: every line for its standard output and error goes
// into one queue, in order, and one writer thread of its own does the writes,
// which may block (a reader that does not read, a slow terminal). While the
// tester may be live the thread that runs the add-in only queues: no write
// holds up the add-in's ending or a stop signal, and a reader that does not
// read costs lines: what does not fit in the queue is dropped and counted,
// and told once the output drains, or at the exit. With nothing live and no
// stop signal a line that does not fit waits for the reader. A write that fails (its reader gone, a full device) marks that
// output closed (StopSignals.h: the user's cancel); what follows for it is
// let go untold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace TH {

class OutputQueue {
 public:
  // Writes to the file descriptors `out` and `err` (1 and 2 in vard-host);
  // at most `bound` lines wait. One not open is closed from the start.
  OutputQueue(int out, int err, std::size_t bound);
  // Does not wait for a write that blocks: the writer ends after it.
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Queues the text (one or more lines) for `fd` (out or err). When it does
  // not fit, it waits for room while `waits` (WaitForRoomWhile) holds, asked
  // every 50 ms; else it is dropped.
  void Put(int fd, std::string text);
  // What decides whether a Put that does not fit waits (by default none does).
  void WaitForRoomWhile(std::function<bool()> waits);
  // The lines dropped so far, told or not.
  std::size_t Dropped() const;
  // The status of a run that ended with `status` and that no stop signal
  // ended, once its output is written. Lines are dropped only while a Put
  // does not wait for room (in vard-host: while the tester may be live):
  // they cost a run that went well its 0, which becomes 1, and `last` gets
  // the run's last line ("not all it printed was written: 20 lines were
  // dropped while the tester was live"); otherwise the status stays and
  // `last` is left empty.
  int EndStatus(int status, std::string& last) const;
  // Waits until everything queued is written, or until a write under way
  // has not ended for `idleMs` (the writer is held up on its output), or
  // `mostMs` have passed; whether everything was written.
  bool Settle(std::uint32_t idleMs, std::uint32_t mostMs);
  // Waits until everything queued is written, as long as its readers take,
  // or until `stop` holds (asked every 50 ms); whether everything was written.
  bool Drain(const std::function<bool()>& stop);
  // The output a write failed on (its descriptor), 0 while none did.
  int Failed() const;
  // The lines of each output that a reader that did not read cost and that
  // were not told yet: those dropped and those still queued ("12 lines of
  // its standard output were lost: its reader did not read them"); empty
  // when none. Once asked, they count as told.
  std::string Lost();
  // The end of the output: what is still queued for an output the writer is
  // not held up on (the standard error while the standard output does not
  // drain, or the other way round) is written here at once as far as it can
  // go without blocking; the writer then takes nothing more.
  void Close();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// vard-host's own output: the standard output and error (the C streams)
// become ends of one queue written by its own thread; a line that does not
// fit waits for its reader while no tester is live (no TesterLive scope is
// open) and no stop signal came, and is dropped otherwise. Before anything is
// written.
void StartHostOutput();
// The host's output queue; null when StartHostOutput was not called (the
// unit tests' host writes as it used to).
OutputQueue* HostOutput();
// Flushes the C streams and waits for the writer while it writes (at most
// 2 s without a write ending, `mostMs` in all): whether all was written.
bool SettleHostOutput(std::uint32_t mostMs);
// Flushes the C streams and waits for the writer as long as the readers
// take, or until `stop` holds: whether all was written.
bool DrainHostOutput(const std::function<bool()>& stop);

}  // namespace TH
