/*
 * Drives a serial port through the device functions of Platform::Serial and keeps the name,
 * settings, queue sizes and time-outs, so that the port can be closed and opened again unnoticed.
 * Read and Write both end in Transfer, where a CComOpener reopens a port closed as keep-openable
 * for just that call. Failures come back as false; most also leave a code in lastError_ through
 * RecordError.
 */
#include "WIN_Com.h"

#include <array>
#include <string>

#include "LastError.h"
#include "WIN_ComEnum.h"

namespace WIN {

namespace PS = Platform::Serial;

namespace {
// The position is the EBaud value, so table and enumeration must keep the same order: br9600 is 6,
// and kBaudRates[6] is 9600.
constexpr std::uint32_t kBaudRates[16] = {110,   300,   600,   1200,  2400,   4800,   9600,   14400,
                                          19200, 28800, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr std::uint8_t kByteSizes[4] = {5, 6, 7, 8};
constexpr std::uint8_t kParityCodes[4] = {NOPARITY, EVENPARITY, ODDPARITY, MARKPARITY};
constexpr std::uint8_t kStopBitCodes[3] = {0, 1, 2};

// Built once and kept for the whole program, because GetComName hands out pointers into these
// strings and CCom stores one in name_.
const std::array<std::string, 256>& NameTable() {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> n;
    for (int i = 0; i < 256; ++i) n[static_cast<std::size_t>(i)] = "COM" + std::to_string(i + 1);
    return n;
  }();
  return names;
}
}  // namespace

EBaud GetEBaud(std::uint32_t baudRate) {
  for (int i = 0; i < 16; ++i)
    if (kBaudRates[i] == baudRate) return static_cast<EBaud>(i);
  return br9600;
}
std::uint32_t GetBaudRate(EBaud baud) { return baud >= 0 && baud < 16 ? kBaudRates[baud] : 9600; }
std::uint8_t GetByteSize(EBits bits) { return bits >= 0 && bits < 4 ? kByteSizes[bits] : 8; }
std::uint8_t GetParityCode(EParity parity) {
  return parity >= 0 && parity < 4 ? kParityCodes[parity] : std::uint8_t(NOPARITY);
}
std::uint8_t GetStopBitsCode(EStopBits stopBits) {
  return stopBits >= 0 && stopBits < 3 ? kStopBitCodes[stopBits] : 0;
}
const char* GetComName(ECom index) {
  return index >= 0 && index < 256 ? NameTable()[static_cast<std::size_t>(index)].c_str() : nullptr;
}

// A failed Open can leave the handle open, hence the Close. The error code survives it, so callers
// can still ask for the reason.
CCom::CCom(ECom index, std::uint32_t fileFlags) {
  if (!Open(index, br9600, fileFlags)) Close(false);
}

CCom::~CCom() { Close(false); }

bool CCom::Open(ECom index, EBaud baud, std::uint32_t fileFlags) {
  keepOpenable_ = false;
  handle_ = -1;
  name_ = GetComName(index);
  fileFlags_ = fileFlags;
  settings_.baud = baud;
  if (!OpenHandle()) return false;
  if (!PS::GetCommState(handle_, dcb_)) return RecordError(), false;
  PS::CommTimeouts t;
  if (!PS::GetCommTimeouts(handle_, t)) return RecordError(), false;
  // The device's own time-outs are kept, so that Reopen can set them again.
  timeouts_ = CComTimeouts(t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                           t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                           t.WriteTotalTimeoutConstant);
  if (!ApplySettings()) return false;
  if (!PS::SetupComm(handle_, queueSizes_.input, queueSizes_.output)) return RecordError(), false;
  return true;
}

bool CCom::OpenHandle() {
  lastError_ = 0;
  incomplete_ = false;
  if (name_) {
    handle_ = PS::OpenComDevice(name_);
  } else {
    Platform::SetLastError(Platform::ERROR_FILE_NOT_FOUND);
    handle_ = -1;
  }
  if (!IsOpen()) RecordError();
  return IsOpen();
}

bool CCom::Close(bool keepOpenable) {
  keepOpenable_ = keepOpenable;
  bool ok = true;
  if (handle_ >= 0) ok = PS::CloseDevice(handle_);
  handle_ = -1;
  return ok;
}

bool CCom::Exists() const { return name_ && PS::ComDeviceExists(name_); }

void CCom::GetTypeName(bool keepDigits, AnsiString& out) const {
  GetComTypeName(GetComIndexFromName(name_), keepDigits, out);
}

// The control block is read first, so that fields not set here keep the driver's values. The
// enumerations are indices, not codes: parEven is 1 but becomes EVENPARITY, 2.
bool CCom::ApplySettings() {
  if (handle_ < 0) return false;
  if (!PS::GetCommState(handle_, dcb_)) return RecordError(), false;
  dcb_.BaudRate = GetBaudRate(settings_.baud);
  dcb_.ByteSize = GetByteSize(settings_.bits);
  dcb_.Parity = GetParityCode(settings_.parity);
  dcb_.StopBits = GetStopBitsCode(settings_.stopBits);
  dcb_.Flags &= ~PS::kDcbParityFlag;
  if (!PS::SetCommState(handle_, dcb_)) return RecordError(), false;
  return true;
}

// The settings are stored even without a handle. The result is then false, but Reopen applies them
// later.
bool CCom::SetSettings(const CComSettings& settings) {
  settings_ = settings;
  return handle_ >= 0 && ApplySettings();
}

bool CCom::SetTimeouts(const CComTimeouts* timeouts) {
  if (!timeouts) return false;
  timeouts_ = *timeouts;
  if (handle_ < 0) return false;
  const PS::CommTimeouts t{timeouts_.ReadIntervalTimeout, timeouts_.ReadTotalTimeoutMultiplier,
                           timeouts_.ReadTotalTimeoutConstant, timeouts_.WriteTotalTimeoutMultiplier,
                           timeouts_.WriteTotalTimeoutConstant};
  if (!PS::SetCommTimeouts(handle_, t)) return RecordError(), false;
  return true;
}

bool CCom::GetModemStatus(std::uint32_t& status) {
  return handle_ >= 0 && PS::GetCommModemStatus(handle_, status);
}

bool CCom::IsCTS() {
  std::uint32_t status = 0;
  return GetModemStatus(status) && (status & MS_CTS_ON) != 0;
}

bool CCom::ClearCommError() {
  std::uint32_t n = 0;
  if (handle_ < 0 || !PS::InQueueCount(handle_, n)) {
    if (handle_ < 0) Platform::SetLastError(Platform::ERROR_INVALID_HANDLE);
    return false;
  }
  comStat_.cbInQue = n;
  return true;
}

// The code is fetched before ClearCommError, whose own calls could replace it. A closed port with
// no code gets ERROR_INVALID_HANDLE, so that its failure is not recorded as 0.
void CCom::RecordError() {
  const std::uint32_t code = Platform::GetLastError();
  if (code != 0 || IsOpen()) {
    lastError_ = code;
    ClearCommError();
  } else {
    lastError_ = Platform::ERROR_INVALID_HANDLE;
  }
}

// On entry count is the number of bytes wanted, on return the number moved. If 10 are wanted and 4
// arrive, the result is true, count is 4 and incomplete_ is set. A port that is not open gives
// false and a count of 0.
bool CCom::Transfer(bool write, void* buffer, std::uint32_t& count) {
  CComOpener opener(*this);
  bool ok = false;
  std::uint32_t moved = 0;
  incomplete_ = false;
  if (IsOpen()) {
    if (dcb_.Flags & PS::kDcbAbortOnErrorFlag) {
      lastError_ = 0;
      incomplete_ = false;
      if (!ClearCommError()) RecordError();
    }
    ok = write ? PS::WriteFile(handle_, buffer, count, moved)
               : PS::ReadFile(handle_, buffer, count, moved);
    // A failed transfer is no time-out: the flag of an earlier short read
    // must not make a dead port look merely silent.
    incomplete_ = ok && moved != count;
    if (!ok) RecordError();
  }
  count = moved;
  return ok;
}

bool CCom::Write(const void* data, std::uint32_t& count) {
  return Transfer(true, const_cast<void*>(data), count);
}

bool CCom::Read(void* buffer, std::uint32_t& count) { return Transfer(false, buffer, count); }

bool CCom::WriteString(const AnsiString& text) {
  std::uint32_t n = static_cast<std::uint32_t>(text.Length());
  return Write(text.c_str(), n);
}

// A result of 0 can also mean failure. This does not reopen a keep-openable port, so without a
// handle it gives 0 and ClearInput drops nothing.
std::uint32_t CCom::GetInQueueCount() {
  if (!ClearCommError()) return 0;
  return comStat_.cbInQue;
}

// Drops the bytes queued when it is called, one at a time, and no more: a
// line that keeps sending must not hold the next command back for good.
void CCom::ClearInput() {
  for (std::uint32_t queued = GetInQueueCount(); queued != 0; --queued) {
    char c;
    if (!ReadBytes(&c, 1)) break;
  }
}

void CCom::Reopen() {
  // IsOpen also counts this flag, so it must be cleared first; otherwise OpenHandle would report a
  // failed open as success.
  keepOpenable_ = false;
  if (!OpenHandle()) return;
  ApplySettings();
  if (!PS::SetupComm(handle_, queueSizes_.input, queueSizes_.output)) RecordError();
  SetTimeouts(&timeouts_);
}

CComOpener::CComOpener(CCom& port) {
  if (!port.HasHandle() && port.IsKeptOpenable()) {
    port_ = &port;
    port.Reopen();
  }
}

// port_ is set only if this object did the reopening, so a port that was already open stays open.
// Close(true) also follows a failed Reopen, which lets the next transfer try again.
CComOpener::~CComOpener() {
  if (port_) port_->Close(true);
}

}  // namespace WIN
