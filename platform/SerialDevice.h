// Serial devices on POSIX terminals, seen the way the Windows communication
// functions see them: COM names that one table maps to device paths, a list of
// serial devices in the registry's (value name, data) convention, terminal
// settings in a device-control-block record, reads and writes bounded by the
// COMMTIMEOUTS rules. A failing function sets the thread's one last error
// (LastError.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RtlDefs.h"

namespace Platform {
namespace Serial {

// --- the COM-name table -------------------------------------------------------
// One entry per COM name: its device path and its driver's type name (the name
// the registry list shows after "\Device\", for example "Serial0" or
// "BthModem0"). Built from the Linux serial devices (/dev/ttyS* that the kernel
// knows a UART for, /dev/ttyUSB*, /dev/ttyACM*, /dev/rfcomm*), from the file
// that the environment variable VARD_COM_MAP names (lines "COM3 /dev/pts/4
// BthModem0"; a path with blanks in double quotes, a doubled quote inside; a
// bad line is reported with its number on the error output and skipped), and
// from the overrides set in this process, in that order; a later source
// replaces an earlier entry of the same name.
struct ComEntry {
  std::string name;      // "COM3"
  std::string path;      // "/dev/pts/4"
  std::string typeName;  // "BthModem0"; empty: not in the serial-device list
};
RTL_API std::vector<ComEntry> ComTable();
// The device path of a COM name; empty when the name has no device.
RTL_API std::string ComDevicePath(const std::string& comName);
// Overrides of this process (the test host, the tests).
RTL_API void SetComOverride(const std::string& comName, const std::string& path,
                            const std::string& typeName);
RTL_API void RemoveComOverride(const std::string& comName);
RTL_API void ClearComOverrides();
// Appends one line to a COM-map file (for another process to read).
RTL_API bool AppendComMapLine(const std::string& file, const ComEntry& entry);

// --- the serial-device list ---------------------------------------------------
// One value of the list: its name ("\Device\Serial0") and its data ("COM1").
// A value whose data is not text cannot be read as a string.
struct SerialCommValue {
  std::string name;
  std::string data;
  bool isText = true;
};
using SerialCommProvider = std::function<std::vector<SerialCommValue>()>;
// The list built from the COM table; a provider installed by a test replaces it.
RTL_API std::vector<SerialCommValue> SerialCommValues();
RTL_API void SetSerialCommProvider(SerialCommProvider provider);  // empty: the table

// --- the device ---------------------------------------------------------------
// The part of the Windows device control block that a terminal can carry.
struct Dcb {
  std::uint32_t DCBlength = 28;
  std::uint32_t BaudRate = 0;
  std::uint32_t Flags = 1;  // bit 0 fBinary, bit 1 fParity, bit 14 fAbortOnError
  std::uint8_t ByteSize = 8;
  std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t StopBits = 0;  // 0 one, 1 one and a half (as two), 2 two
};
inline constexpr std::uint32_t kDcbParityFlag = 1u << 1;
inline constexpr std::uint32_t kDcbAbortOnErrorFlag = 1u << 14;

struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout = 0;
  std::uint32_t ReadTotalTimeoutMultiplier = 0;
  std::uint32_t ReadTotalTimeoutConstant = 0;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;
};

inline constexpr std::uint32_t kModemCtsOn = 0x10;

// Every function below returns false on failure and sets the last error.
// Opens the device of a COM name for exclusive use in raw mode; -1 on failure.
RTL_API int OpenComDevice(const std::string& comName);
RTL_API bool CloseDevice(int fd);
// Whether the COM name has a terminal device (a serial port, not just any
// character device).
RTL_API bool ComDeviceExists(const std::string& comName);
RTL_API bool GetCommState(int fd, Dcb& dcb);
RTL_API bool SetCommState(int fd, const Dcb& dcb);
RTL_API bool GetCommTimeouts(int fd, CommTimeouts& t);
RTL_API bool SetCommTimeouts(int fd, const CommTimeouts& t);
RTL_API bool SetupComm(int fd, std::uint32_t inQueue, std::uint32_t outQueue);
// Reads up to count bytes within the read time-outs: success with fewer bytes
// is a time-out. A hang-up or a device error fails.
RTL_API bool ReadFile(int fd, void* buffer, std::uint32_t count, std::uint32_t& moved);
RTL_API bool WriteFile(int fd, const void* data, std::uint32_t count, std::uint32_t& moved);
// A port monitor: sees every byte written to a device, in order (the test
// host shows the commands a tester received). Empty: none.
using SerialWriteMonitor = std::function<void(const char* bytes, std::uint32_t count)>;
RTL_API void SetSerialWriteMonitor(SerialWriteMonitor monitor);
// A device that stops taking bytes part-way through a write (a peer that
// stopped reading): how many bytes of this write it takes (count: all);
// the write then ends as a time-out with the bytes taken. Empty: none.
using SerialWriteGate = std::function<std::uint32_t(const char* bytes, std::uint32_t count)>;
RTL_API void SetSerialWriteGate(SerialWriteGate gate);
// How many bytes the process has written to serial devices so far (a peer
// on the virtual clock has nothing new to read while it stays the same).
RTL_API std::uint64_t BytesWritten();
// Bytes waiting in the input queue.
RTL_API bool InQueueCount(int fd, std::uint32_t& count);
RTL_API bool GetCommModemStatus(int fd, std::uint32_t& status);

}  // namespace Serial
}  // namespace Platform
