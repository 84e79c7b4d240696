// The raw serial port: opens a COM port by its index, applies line settings,
// queue sizes and time-outs, reads and writes blocks of bytes, and records the
// last Windows error instead of raising exceptions.
#pragma once
#include <cstdint>

#include "SerialDevice.h"
#include "UString.h"

namespace WIN {

// Port index 0 to 255; index i is "COM" followed by i+1.
using ECom = std::int32_t;

enum EBaud : std::int32_t {
  br110 = 0, br300, br600, br1200, br2400, br4800, br9600, br14400,
  br19200, br28800, br38400, br56000, br57600, br115200, br128000, br256000
};
enum EBits : std::int32_t { bits5 = 0, bits6, bits7, bits8 };
// Index 1 is even and index 2 odd parity, the reverse of the Windows codes.
enum EParity : std::int32_t { parNone = 0, parEven, parOdd, parMark };
enum EStopBits : std::int32_t { stop1 = 0, stop1_5, stop2 };

// Windows device-control-block codes.
enum : std::uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3 };
enum : std::uint32_t { MS_CTS_ON = 0x10 };

// The EBaud index of a rate; 6 (9600) for a rate not in the table.
EBaud GetEBaud(std::uint32_t baudRate);
// The rate of an index; 9600 outside 0 to 15.
std::uint32_t GetBaudRate(EBaud baud);
std::uint8_t GetByteSize(EBits bits);
std::uint8_t GetParityCode(EParity parity);
std::uint8_t GetStopBitsCode(EStopBits stopBits);
// "COM1" to "COM256"; null outside 0 to 255.
const char* GetComName(ECom index);

struct CComSettings {
  CComSettings() = default;
  CComSettings(EBaud b, EBits d, EParity p, EStopBits s) : baud(b), bits(d), parity(p), stopBits(s) {}
  EBaud baud = br4800;
  EBits bits = bits8;
  EParity parity = parNone;
  EStopBits stopBits = stop1;
};

struct CComTimeouts {
  CComTimeouts() = default;
  CComTimeouts(std::uint32_t readInterval, std::uint32_t readMultiplier, std::uint32_t readConstant,
               std::uint32_t writeMultiplier, std::uint32_t writeConstant)
      : ReadIntervalTimeout(readInterval), ReadTotalTimeoutMultiplier(readMultiplier),
        ReadTotalTimeoutConstant(readConstant), WriteTotalTimeoutMultiplier(writeMultiplier),
        WriteTotalTimeoutConstant(writeConstant) {}
  std::uint32_t ReadIntervalTimeout = 0;
  std::uint32_t ReadTotalTimeoutMultiplier = 0;
  std::uint32_t ReadTotalTimeoutConstant = 0;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;
};

struct CComQueueSizes {
  std::uint32_t input = 5120;
  std::uint32_t output = 5120;
};

using DCB = Platform::Serial::Dcb;

// Filled by every ClearCommError.
struct COMSTAT {
  std::uint32_t Flags = 0;
  std::uint32_t cbInQue = 0;
  std::uint32_t cbOutQue = 0;
};

class CCom {
 public:
  static constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

  CCom(ECom index, std::uint32_t fileFlags);
  ~CCom();
  CCom(const CCom&) = delete;
  CCom& operator=(const CCom&) = delete;

  bool Open(ECom index, EBaud baud, std::uint32_t fileFlags);
  bool Close(bool keepOpenable = false);
  bool IsOpen() const { return handle_ >= 0 || keepOpenable_; }
  bool IsReady() const { return IsOpen() && lastError_ == 0; }
  bool Exists() const;
  const char* GetPortName() const { return name_; }
  void GetTypeName(bool keepDigits, AnsiString& out) const;

  bool SetSettings(const CComSettings& settings);
  const CComSettings& GetSettings() const { return settings_; }
  bool SetTimeouts(const CComTimeouts* timeouts);
  const CComTimeouts& GetTimeouts() const { return timeouts_; }
  bool GetModemStatus(std::uint32_t& status);
  bool IsCTS();

  bool Write(const void* data, std::uint32_t& count);
  bool Read(void* buffer, std::uint32_t& count);
  bool ReadBytes(void* buffer, std::uint32_t count) { return Read(buffer, count); }
  bool WriteString(const AnsiString& text);
  std::uint32_t GetInQueueCount();
  void ClearInput();

  std::uint32_t GetLastErrorCode() const { return lastError_; }
  bool IsIncomplete() const { return incomplete_; }
  const DCB& GetDcb() const { return dcb_; }

  // Used by CComOpener only.
  bool IsKeptOpenable() const { return keepOpenable_; }
  bool HasHandle() const { return handle_ >= 0; }
  void Reopen();

 private:
  bool OpenHandle();
  // Reads into or writes from the buffer (written data is not changed).
  bool Transfer(bool write, void* buffer, std::uint32_t& count);
  bool ApplySettings();
  void RecordError();
  bool ClearCommError();

  std::uint32_t lastError_ = 0;
  bool incomplete_ = false;
  bool keepOpenable_ = false;
  const char* name_ = nullptr;
  int handle_ = -1;
  std::uint32_t fileFlags_ = 0;
  CComSettings settings_;
  CComQueueSizes queueSizes_;
  DCB dcb_;
  CComTimeouts timeouts_;
  COMSTAT comStat_;
};

// Reopens a port closed with the keep-openable request for the length of a
// scope, and closes it again (keep-openable) at the end.
class CComOpener {
 public:
  explicit CComOpener(CCom& port);
  ~CComOpener();

 private:
  CCom* port_ = nullptr;
};

}  // namespace WIN
