// Exceptions that carry a Windows error code with its system text, the
// last-error check, and the critical section with its scoped lock.
#pragma once
#include <cstdint>
#include <mutex>

#include "SysUtils.h"

namespace WIN {

// The system's text of an error code (with its line end); "The function
// 'FormatMessage' fails." when the system has none.
UnicodeString GetErrorText(std::uint32_t code);
UnicodeString GetLastErrorText();

class XWinError : public System::Sysutils::Exception {
 public:
  explicit XWinError(std::uint32_t code);
  ~XWinError() override;
  std::uint32_t GetErrorCode() const { return code_; }
  static constexpr const char* UnitName = "WIN_Exception";

 private:
  std::uint32_t code_;
};

// Takes the calling thread's last error.
class XLastError : public XWinError {
 public:
  XLastError();
  ~XLastError() override;
};

// When the last error is set: throws XLastError, or, while the application
// is shutting down, shows its text in a box captioned "LastError".
void CheckLastError();

// A lock the text cache holds while it releases its texts (re-entrant, as a
// Windows critical section is).
class CCriticalSectionObject {
 public:
  CCriticalSectionObject() = default;
  CCriticalSectionObject(const CCriticalSectionObject&) = delete;
  CCriticalSectionObject& operator=(const CCriticalSectionObject&) = delete;
  std::recursive_mutex* Get() { return &mutex_; }

 private:
  std::recursive_mutex mutex_;
};

// Scoped lock: enters in the constructor, leaves in the destructor.
class CCriticalSection {
 public:
  explicit CCriticalSection(std::recursive_mutex* section) : lock_(*section) {}

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

}  // namespace WIN
