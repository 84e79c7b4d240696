// Any baud rate through the kernel's second terminal record. Kept apart from
// the other serial code: its header clashes with the C library's termios.h.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace Platform {
namespace Serial {

bool SetAnyBaud(int fd, std::uint32_t baud) {
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  return ::ioctl(fd, TCSETS2, &t) == 0;
}

bool GetAnyBaud(int fd, std::uint32_t& baud) {
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  baud = t.c_ospeed;
  return true;
}

}  // namespace Serial
}  // namespace Platform
