// The emulator's end of a pseudo-terminal. The emulator keeps one descriptor
// of the terminal side open in raw mode, so the line neither echoes nor hangs
// up when the add-in closes its port; closing the master cuts the line.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

namespace EMU {

class CPty {
 public:
  CPty();  // throws std::runtime_error when no pseudo-terminal can be had
  ~CPty();
  CPty(const CPty&) = delete;
  CPty& operator=(const CPty&) = delete;

  // The terminal path the add-in opens ("/dev/pts/4").
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return master_ >= 0; }
  // Waits up to ms for bytes and appends them; false once the line is gone.
  bool Receive(std::string& into, int ms);
  bool Send(const std::string& bytes);
  // Writes what the terminal takes now without waiting; the bytes written.
  std::size_t Offer(const char* bytes, std::size_t count);
  // Cuts the line: the add-in's next read or write fails.
  void Close();
  // The master's descriptor (-1 once cut), to wait on.
  int Fd() const { return master_; }
  // Whether bytes from the add-in wait to be read (a look that also takes in
  // what the line has on its way).
  bool InputWaiting() const;
  // Fills the line towards the emulator until the terminal takes no more, as
  // what the add-in sends piles up once the emulator stops reading.
  void FillInput();

 private:
  std::atomic<int> master_{-1};
  int slave_ = -1;
  std::string path_;
};

}  // namespace EMU
