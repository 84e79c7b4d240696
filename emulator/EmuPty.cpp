/*
 * Opens both ends of a pseudo-terminal and moves bytes through the master, which is non-blocking
 * so that reads stop when drained and writes when full. The constructor must finish before the
 * path can be handed out. Close swaps the master for -1, and the other methods test for that value
 * to end their work.
 */
#include "EmuPty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace EMU {

CPty::CPty() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal available");
  const char* name = ::ptsname(master_);
  if (!name) throw std::runtime_error("no pseudo-terminal name");
  path_ = name;
  slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open " + path_);
  termios t{};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

CPty::~CPty() {
  Close();
  if (slave_ >= 0) ::close(slave_);
}

void CPty::Close() {
  // The exchange hands the descriptor to one caller only, so a second Close, such as the
  // destructor's, closes nothing twice.
  const int fd = master_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool CPty::Receive(std::string& into, int ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  // A timeout or an interrupted wait is not a lost line, so both return true with nothing
  // appended.
  if (::poll(&p, 1, ms) <= 0) return true;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means drained and still open; end of file or another error means gone.
    return n < 0 && errno == EAGAIN;
  }
}

bool CPty::InputWaiting() const {
  const int fd = master_;
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  // A hang-up alone also makes poll return more than 0, so the input bit is tested too.
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void CPty::FillInput() {
  if (slave_ < 0) return;
  const int flags = ::fcntl(slave_, F_GETFL);
  ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
  // In smaller pieces once a large one no longer fits, down to a byte, and
  // again after a moment while the terminal still moves what it holds into
  // the emulator's side and makes room.
  const std::string blanks(4096, ' ');
  for (int quiet = 0; quiet < 3;) {
    std::size_t written = 0;
    for (std::size_t piece = blanks.size(); piece > 0; piece /= 4)
      for (ssize_t n; (n = ::write(slave_, blanks.data(), piece)) > 0 || (n < 0 && errno == EINTR);)
        written += n > 0 ? static_cast<std::size_t>(n) : 0;
    // Ends after three rounds in a row without a byte written; any progress starts the count
    // again.
    quiet = written == 0 ? quiet + 1 : 0;
    ::usleep(5000);
  }
  ::fcntl(slave_, F_SETFL, flags);
}

bool CPty::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Waits at most 100 ms for room, then looks at master_ again, so a Close meanwhile ends the
      // loop.
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return done == bytes.size();
}

std::size_t CPty::Offer(const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const int fd = master_;
    if (fd < 0) break;
    const ssize_t n = ::write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;  // full (EAGAIN) or gone
    }
  }
  return done;
}

}  // namespace EMU
