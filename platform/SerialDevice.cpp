#include "SerialDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "Clock.h"
#include "LastError.h"

namespace Platform {
namespace Serial {

// Baud rates the classic termios speed codes cannot carry (SerialBaud.cpp).
bool SetAnyBaud(int fd, std::uint32_t baud);
bool GetAnyBaud(int fd, std::uint32_t& baud);

namespace {
bool Fail(std::uint32_t code) {
  Platform::SetLastError(code);
  return false;
}

// The code the communication functions give for an errno value: a missing
// device is not found, a busy one denied, a terminal call on another file an
// invalid parameter, any other device fault a general failure.
std::uint32_t ComErrorFromErrno(int err) {
  switch (err) {
    case ENODEV:
    case ENXIO: return ERROR_FILE_NOT_FOUND;
    case EBUSY:
    case EWOULDBLOCK: return ERROR_ACCESS_DENIED;
    case ENOTTY: return ERROR_INVALID_PARAMETER;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case 0:
    case ENOENT:
    case EACCES:
    case EPERM:
    case EBADF:
    case EINVAL: return ErrorFromErrno(err);
    default: return ERROR_GEN_FAILURE;
  }
}
bool FailErrno() { return Fail(ComErrorFromErrno(errno)); }

// What the driver keeps per open device beyond the terminal settings.
struct DeviceState {
  std::string path;  // the device file: key of the line settings kept between opens
  CommTimeouts timeouts;
  bool abortOnError = false;
  // Bytes taken from the terminal ahead of the reader: the driver's input queue.
  std::string rx;
  std::size_t rxPos = 0;
  std::size_t Queued() const { return rx.size() - rxPos; }
};
std::mutex g_mutex;
std::map<int, DeviceState> g_devices;
std::map<std::string, ComEntry> g_overrides;
// The line settings the driver keeps for each device between opens. A
// pseudo-terminal always reports 8 data bits without parity, so the settings
// last given are what the device reports back; so is a baud rate that it could
// not take (it has no baud rate).
struct LineSettings {
  std::uint8_t byteSize, parity, stopBits;
  bool parityCheck;
  std::uint32_t baud = 0;
};
std::map<std::string, LineSettings> g_lines;
SerialCommProvider g_provider;
SerialWriteMonitor g_writeMonitor;
SerialWriteGate g_writeGate;

DeviceState* State(int fd) {
  auto it = g_devices.find(fd);
  return it == g_devices.end() ? nullptr : &it->second;
}

bool IsNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal number of a text of digits; false when it is no number or does
// not fit an int.
bool ParseNumber(const std::string& s, int& n) {
  if (!IsNumber(s)) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The number of a COM name "COM1" to "COM256"; 0 for any other name.
int ComNameNumber(const std::string& name) {
  int n = 0;
  if (name.size() <= 3 || name.compare(0, 3, "COM") != 0 || !ParseNumber(name.substr(3), n))
    return 0;
  return n >= 1 && n <= 256 ? n : 0;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  return line;
}

// The serial devices of /dev with the number behind their prefix.
std::vector<std::pair<std::string, int>> DevicesWithPrefix(const std::string& prefix) {
  std::vector<std::pair<std::string, int>> out;
  if (DIR* d = opendir("/dev")) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      int number = 0;
      if (n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0 &&
          ParseNumber(n.substr(prefix.size()), number))
        out.emplace_back(n, number);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second < b.second; });
  return out;
}

void AddSystemDevices(std::map<std::string, ComEntry>& table) {
  // Standard ports keep their number: ttyS0 is COM1. The kernel lists a ttyS
  // for every possible UART; only those with a known UART type count.
  std::set<int> used;
  for (auto& [dev, n] : DevicesWithPrefix("ttyS")) {
    const std::string type = ReadFirstLine("/sys/class/tty/" + dev + "/type");
    if (type.empty() || type == "0") continue;
    const std::string name = "COM" + std::to_string(n + 1);
    table[name] = {name, "/dev/" + dev, "Serial" + std::to_string(n)};
    used.insert(n + 1);
  }
  int next = 1, usb = 0;
  auto freeNumber = [&] {
    while (used.count(next)) ++next;
    used.insert(next);
    return next;
  };
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (auto& [dev, n] : DevicesWithPrefix(prefix)) {
      const std::string name = "COM" + std::to_string(freeNumber());
      char type[16];
      std::snprintf(type, sizeof type, "USBSER%03d", usb++);
      table[name] = {name, "/dev/" + dev, type};
    }
  for (auto& [dev, n] : DevicesWithPrefix("rfcomm")) {
    const std::string name = "COM" + std::to_string(freeNumber());
    table[name] = {name, "/dev/" + dev, "BthModem" + std::to_string(n)};
  }
}

// Splits a map line into its fields: words separated by blanks or tabs, a
// field in double quotes may hold blanks (a quote inside it is doubled).
// False for an unclosed quote.
bool SplitMapLine(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t i = 0;
  const auto blank = [&](std::size_t k) { return line[k] == ' ' || line[k] == '\t' || line[k] == '\r'; };
  while (i < line.size()) {
    if (blank(i)) {
      ++i;
      continue;
    }
    std::string field;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        field += line[i];
      }
      if (i < line.size() && !blank(i)) return false;
    } else {
      while (i < line.size() && !blank(i)) field += line[i++];
    }
    fields.push_back(std::move(field));
  }
  return true;
}

// A bad line of the map is reported once on the error output and skipped.
void ReportMapLine(const std::string& file, int number, const std::string& line,
                   const char* why) {
  static std::mutex reportedMutex;
  static std::set<std::string> reported;
  const std::string text = file + ":" + std::to_string(number) + ": " + why + ": " + line;
  std::lock_guard<std::mutex> lock(reportedMutex);
  if (reported.insert(text).second) std::fprintf(stderr, "COM map %s\n", text.c_str());
}

// Lines "COM3 /dev/pts/4 BthModem0": the COM name (COM1 to COM256), the
// device path (in double quotes when it holds blanks) and an optional type
// name. Empty lines and lines starting with '#' are skipped.
void AddMapFile(std::map<std::string, ComEntry>& table) {
  const char* file = std::getenv("VARD_COM_MAP");
  if (!file || !*file) return;
  std::ifstream in(file);
  std::string line;
  std::vector<std::string> fields;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!SplitMapLine(line, fields)) {
      ReportMapLine(file, number, line, "unclosed quote");
      continue;
    }
    if (fields.empty() || fields[0][0] == '#') continue;
    if (fields.size() < 2 || fields.size() > 3) {
      ReportMapLine(file, number, line, "expected: COM name, device path, type name");
      continue;
    }
    if (ComNameNumber(fields[0]) == 0) {
      ReportMapLine(file, number, line, "no COM name from COM1 to COM256");
      continue;
    }
    if (fields[1].empty()) {
      ReportMapLine(file, number, line, "empty device path");
      continue;
    }
    table[fields[0]] = {fields[0], fields[1], fields.size() == 3 ? fields[2] : std::string()};
  }
}

std::map<std::string, ComEntry> BuildTable() {
  std::map<std::string, ComEntry> table;
  AddSystemDevices(table);
  AddMapFile(table);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [name, e] : g_overrides) table[name] = e;
  return table;
}

int ComNumber(const std::string& name) {
  const int n = ComNameNumber(name);
  return n ? n : INT_MAX;
}

// Real milliseconds a virtual clock's slice waits for a peer that does not
// keep its time by the clock (another program, bytes a test writes).
constexpr int kVirtualSliceRealMs = 4;

// Waits until the device is readable (or writable), at most ms milliseconds
// of the platform clock, in slices of up to 50 ms. The real clock moves while
// poll waits. A virtual clock moves only here: with peers that keep their
// time by it, once they have done what is due (the bytes they sent are then
// on the line, which a look with poll takes in), and only up to the moment
// one of them has more to do; without such peers, once the line's other end
// has had a few real milliseconds more to answer.
// Returns the poll events, 0 when the slice ran out, -1 on error.
int WaitDevice(int fd, short events, std::uint32_t ms) {
  const std::uint32_t slice = std::max<std::uint32_t>(1, std::min<std::uint32_t>(ms, 50));
  pollfd p{fd, events, 0};
  if (auto* virtualClock = dynamic_cast<VirtualClock*>(&Clock())) {
    const bool peers = virtualClock->HasPeers();
    if (peers) virtualClock->Settle();
    int r = ::poll(&p, 1, peers ? 0 : kVirtualSliceRealMs);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r > 0) return p.revents;
    if (peers) virtualClock->AdvanceTowards(slice);
    else virtualClock->Advance(slice);
    return 0;
  }
  const int r = ::poll(&p, 1, static_cast<int>(slice));
  if (r < 0) return errno == EINTR ? 0 : -1;
  return r == 0 ? 0 : p.revents;
}

// The baud rates the classic termios speed codes carry.
constexpr std::pair<std::uint32_t, speed_t> kSpeedCodes[] = {
    {110, B110},     {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

// The classic code of a baud rate, 0 when it has none.
speed_t SpeedCode(std::uint32_t baud) {
  for (const auto& [rate, code] : kSpeedCodes)
    if (rate == baud) return code;
  return 0;
}

// Whether the terminal has modem lines: a pseudo-terminal has none.
bool HasModemLines(int fd) {
  int lines = 0;
  return ::ioctl(fd, TIOCMGET, &lines) == 0 || (errno != ENOTTY && errno != EINVAL);
}

// The baud rate of a classic code, 0 for another code.
std::uint32_t BaudOfCode(speed_t code) {
  for (const auto& [rate, c] : kSpeedCodes)
    if (c == code) return rate;
  return 0;
}
}  // namespace

std::vector<ComEntry> ComTable() {
  std::vector<ComEntry> out;
  for (auto& [name, e] : BuildTable()) out.push_back(e);
  std::sort(out.begin(), out.end(),
            [](const ComEntry& a, const ComEntry& b) { return ComNumber(a.name) < ComNumber(b.name); });
  return out;
}

std::string ComDevicePath(const std::string& comName) {
  auto table = BuildTable();
  auto it = table.find(comName);
  return it == table.end() ? std::string() : it->second.path;
}

void SetComOverride(const std::string& comName, const std::string& path,
                    const std::string& typeName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_overrides[comName] = {comName, path, typeName};
}
void RemoveComOverride(const std::string& comName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_overrides.erase(comName);
}
void ClearComOverrides() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_overrides.clear();
}

bool AppendComMapLine(const std::string& file, const ComEntry& e) {
  std::ofstream out(file, std::ios::app);
  std::string path = e.path;
  if (path.find_first_of(" \t\"") != std::string::npos) {
    std::string quoted = "\"";
    for (char c : path) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    path = quoted + "\"";
  }
  out << e.name << ' ' << path << ' ' << e.typeName << '\n';
  return static_cast<bool>(out);
}

std::vector<SerialCommValue> SerialCommValues() {
  SerialCommProvider provider;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    provider = g_provider;
  }
  if (provider) return provider();
  std::vector<SerialCommValue> out;
  for (const ComEntry& e : ComTable())
    if (!e.typeName.empty()) out.push_back({"\\Device\\" + e.typeName, e.name, true});
  return out;
}

void SetSerialCommProvider(SerialCommProvider provider) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_provider = std::move(provider);
}

// Whether a character device is a terminal. The kernel's device list tells it
// without opening the device; a device it does not list (a pseudo-terminal) is
// opened for a moment without becoming the controlling terminal.
bool IsTerminalDevice(const std::string& path, const struct stat& st) {
  char sys[64];
  std::snprintf(sys, sizeof sys, "/sys/dev/char/%u:%u/subsystem", major(st.st_rdev),
                minor(st.st_rdev));
  char target[PATH_MAX];
  const ssize_t n = ::readlink(sys, target, sizeof target - 1);
  if (n > 0) {
    target[n] = 0;
    const char* base = std::strrchr(target, '/');
    return std::strcmp(base ? base + 1 : target, "tty") == 0;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool tty = ::isatty(fd) != 0;
  ::close(fd);
  return tty;
}

bool ComDeviceExists(const std::string& comName) {
  const std::string path = ComDevicePath(comName);
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  return S_ISCHR(st.st_mode) && IsTerminalDevice(path, st) ? true : Fail(ERROR_FILE_NOT_FOUND);
}

int OpenComDevice(const std::string& comName) {
  const std::string path = ComDevicePath(comName);
  if (path.empty()) return Fail(ERROR_FILE_NOT_FOUND), -1;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailErrno(), -1;
  // No sharing: a second open of the same device is refused as on Windows.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !::isatty(fd)) {
    const int err = errno == ENOTTY || errno == EINVAL ? ENOENT : errno;
    ::close(fd);
    return Fail(ComErrorFromErrno(err)), -1;
  }
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    // Raw bytes, while the line settings stay as the last user left them.
    const tcflag_t line = t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    ::cfmakeraw(&t);
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | line | CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN when empty, 0 only after a hang-up
    t.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &t);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  DeviceState state;
  state.path = path;
  g_devices[fd] = std::move(state);
  return fd;
}

bool CloseDevice(int fd) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_devices.erase(fd);
  }
  // What the peer never took is dropped: the close does not wait for output
  // that cannot drain (a serial driver would wait its closing time for it).
  ::tcflush(fd, TCOFLUSH);
  return ::close(fd) == 0 ? true : FailErrno();
}

bool GetCommState(int fd, Dcb& dcb) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return FailErrno();
  // A kernel (or an emulator of one) without the second terminal record
  // still tells the classic speed.
  std::uint32_t baud = 0;
  if (!GetAnyBaud(fd, baud)) baud = BaudOfCode(::cfgetospeed(&t));
  dcb.BaudRate = baud;
  dcb.Flags = 1;
  if (t.c_iflag & INPCK) dcb.Flags |= kDcbParityFlag;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (DeviceState* s = State(fd); s && s->abortOnError) dcb.Flags |= kDcbAbortOnErrorFlag;
  }
  switch (t.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
  }
  if (!(t.c_cflag & PARENB))
    dcb.Parity = 0;
  else if (t.c_cflag & CMSPAR)
    dcb.Parity = (t.c_cflag & PARODD) ? 3 : 4;
  else
    dcb.Parity = (t.c_cflag & PARODD) ? 1 : 2;
  dcb.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (const DeviceState* s = State(fd))
    if (auto l = g_lines.find(s->path); l != g_lines.end()) {
      dcb.ByteSize = l->second.byteSize;
      dcb.Parity = l->second.parity;
      dcb.StopBits = l->second.stopBits;
      dcb.Flags = (dcb.Flags & ~kDcbParityFlag) | (l->second.parityCheck ? kDcbParityFlag : 0);
      if (l->second.baud != 0) dcb.BaudRate = l->second.baud;
    }
  return true;
}

bool SetCommState(int fd, const Dcb& dcb) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return FailErrno();
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > 4 || dcb.StopBits > 2 ||
      dcb.BaudRate == 0)
    return Fail(ERROR_INVALID_PARAMETER);
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[dcb.ByteSize - 5];
  t.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB);
  switch (dcb.Parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // One and a half stop bits cannot be set on a terminal: two are used.
  if (dcb.StopBits != 0) t.c_cflag |= CSTOPB;
  if (dcb.Flags & kDcbParityFlag) t.c_iflag |= INPCK;
  const speed_t code = SpeedCode(dcb.BaudRate);
  if (code) ::cfsetspeed(&t, code);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return FailErrno();
  // A rate without a classic code goes through the second terminal record.
  // Where the kernel has none (ENOSYS: an old kernel, or a user-mode emulator
  // of another architecture's), a pseudo-terminal, which has no baud rate,
  // keeps the rate in its line settings; a real line fails.
  bool kept = false;
  if (!code && !SetAnyBaud(fd, dcb.BaudRate)) {
    const int err = errno;
    if (err != ENOSYS || HasModemLines(fd)) return Fail(ComErrorFromErrno(err));
    kept = true;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (DeviceState* s = State(fd)) {
    s->abortOnError = (dcb.Flags & kDcbAbortOnErrorFlag) != 0;
    g_lines[s->path] = {dcb.ByteSize, dcb.Parity, dcb.StopBits, (dcb.Flags & kDcbParityFlag) != 0,
                        kept ? dcb.BaudRate : 0};
  }
  return true;
}

bool GetCommTimeouts(int fd, CommTimeouts& t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DeviceState* s = State(fd);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  t = s->timeouts;
  return true;
}

bool SetCommTimeouts(int fd, const CommTimeouts& t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DeviceState* s = State(fd);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  s->timeouts = t;
  return true;
}

bool SetupComm(int fd, std::uint32_t, std::uint32_t) {
  // The terminal's queues have a fixed size; only the handle is checked.
  termios t{};
  return ::tcgetattr(fd, &t) == 0 ? true : FailErrno();
}

bool ReadFile(int fd, void* buffer, std::uint32_t count, std::uint32_t& moved) {
  moved = 0;
  DeviceState* s = nullptr;
  CommTimeouts to;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    s = State(fd);
    if (!s) return Fail(ERROR_INVALID_HANDLE);
    to = s->timeouts;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  auto take = [&] {
    const std::size_t k = std::min<std::size_t>(s->Queued(), count - moved);
    std::memcpy(out + moved, s->rx.data() + s->rxPos, k);
    s->rxPos += k;
    moved += static_cast<std::uint32_t>(k);
    if (s->rxPos == s->rx.size()) {
      s->rx.clear();
      s->rxPos = 0;
    }
  };
  take();
  const bool returnAtOnce = to.ReadIntervalTimeout == UINT32_MAX &&
                            to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
  const bool hasTotal = to.ReadTotalTimeoutMultiplier != 0 || to.ReadTotalTimeoutConstant != 0;
  const std::uint64_t total =
      std::uint64_t(to.ReadTotalTimeoutMultiplier) * count + to.ReadTotalTimeoutConstant;
  const bool hasInterval = to.ReadIntervalTimeout != 0 && to.ReadIntervalTimeout != UINT32_MAX;
  const std::uint32_t start = moved < count ? Clock().TickCount() : 0;
  std::uint32_t last = start;
  char chunk[4096];
  while (moved < count) {
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r > 0) {
      s->rx.append(chunk, static_cast<std::size_t>(r));
      take();
      last = Clock().TickCount();
      continue;
    }
    if (r == 0) return moved ? true : Fail(ERROR_GEN_FAILURE);  // hung up
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return moved ? true : FailErrno();
    if (returnAtOnce) break;
    const std::uint32_t now = Clock().TickCount();
    std::uint64_t wait = UINT32_MAX;
    if (hasTotal) {
      const std::uint32_t elapsed = now - start;
      if (elapsed >= total) break;
      wait = total - elapsed;
    }
    if (hasInterval && moved > 0) {
      const std::uint32_t since = now - last;
      if (since >= to.ReadIntervalTimeout) break;
      wait = std::min<std::uint64_t>(wait, to.ReadIntervalTimeout - since);
    }
    const int ev =
        WaitDevice(fd, POLLIN, static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, INT_MAX)));
    if (ev < 0) return moved ? true : FailErrno();
    if ((ev & (POLLHUP | POLLERR | POLLNVAL)) && !(ev & POLLIN))
      return moved ? true : Fail(ev & POLLNVAL ? ERROR_INVALID_HANDLE : ERROR_GEN_FAILURE);
  }
  return true;
}

void SetSerialWriteMonitor(SerialWriteMonitor monitor) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_writeMonitor = std::move(monitor);
}

void SetSerialWriteGate(SerialWriteGate gate) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_writeGate = std::move(gate);
}

namespace {
bool WriteAll(int fd, const void* data, std::uint32_t count, std::uint32_t& moved) {
  moved = 0;
  CommTimeouts to;
  if (!GetCommTimeouts(fd, to)) return false;
  const auto* in = static_cast<const unsigned char*>(data);
  const bool hasTotal = to.WriteTotalTimeoutMultiplier != 0 || to.WriteTotalTimeoutConstant != 0;
  const std::uint64_t total =
      std::uint64_t(to.WriteTotalTimeoutMultiplier) * count + to.WriteTotalTimeoutConstant;
  const std::uint32_t start = Clock().TickCount();
  while (moved < count) {
    const ssize_t r = ::write(fd, in + moved, count - moved);
    if (r > 0) {
      moved += static_cast<std::uint32_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) return FailErrno();
    std::uint64_t wait = UINT32_MAX;
    if (hasTotal) {
      const std::uint32_t elapsed = Clock().TickCount() - start;
      if (elapsed >= total) break;
      wait = total - elapsed;
    }
    const int ev = WaitDevice(fd, POLLOUT, static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, INT_MAX)));
    if (ev < 0) return FailErrno();
    if ((ev & (POLLHUP | POLLERR | POLLNVAL)) && !(ev & POLLOUT))
      return Fail(ev & POLLNVAL ? ERROR_INVALID_HANDLE : ERROR_GEN_FAILURE);
  }
  return true;
}

}  // namespace

std::atomic<std::uint64_t> g_bytesWritten{0};

bool WriteFile(int fd, const void* data, std::uint32_t count, std::uint32_t& moved) {
  SerialWriteMonitor monitor;
  SerialWriteGate gate;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    monitor = g_writeMonitor;
    gate = g_writeGate;
  }
  // (a device that takes only part of it: the rest times out)
  const std::uint32_t taken = gate ? std::min(count, gate(static_cast<const char*>(data), count)) : count;
  const bool ok = WriteAll(fd, data, taken, moved);
  g_bytesWritten += moved;
  if (monitor && moved > 0) monitor(static_cast<const char*>(data), moved);
  return ok;
}

std::uint64_t BytesWritten() { return g_bytesWritten; }

bool InQueueCount(int fd, std::uint32_t& count) {
  count = 0;
  // What a peer on the virtual clock has done by now is on the line; a look
  // with poll takes in what the line has on its way (FIONREAD alone does not).
  if (auto* virtualClock = dynamic_cast<VirtualClock*>(&Clock()); virtualClock && virtualClock->HasPeers())
    virtualClock->Settle();
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, 0);
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return FailErrno();
  std::lock_guard<std::mutex> lock(g_mutex);
  const DeviceState* s = State(fd);
  count = static_cast<std::uint32_t>(n) + (s ? static_cast<std::uint32_t>(s->Queued()) : 0);
  return true;
}

bool GetCommModemStatus(int fd, std::uint32_t& status) {
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) == 0) {
    status = (lines & TIOCM_CTS) ? kModemCtsOn : 0;
    if (lines & TIOCM_DSR) status |= 0x20;
    if (lines & TIOCM_RNG) status |= 0x40;
    if (lines & TIOCM_CD) status |= 0x80;
    return true;
  }
  // A pseudo-terminal has no modem lines; its peer is always ready to receive.
  if (errno == ENOTTY || errno == EINVAL) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return FailErrno();
    status = kModemCtsOn | 0x20;
    return true;
  }
  return FailErrno();
}

}  // namespace Serial
}  // namespace Platform
