// The calling thread's last error, as the system keeps it: every platform
// service that fails sets a Windows error code here, and the error-text
// table turns a code into the system's message (with its line end).
#pragma once
#include <cstdint>

#include "UString.h"

namespace Platform {

enum : std::uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_WRITE_PROTECT = 19,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_HANDLE_EOF = 38,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,
  ERROR_SEM_TIMEOUT = 121,
  ERROR_INVALID_NAME = 123,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
};

RTL_API std::uint32_t GetLastError();
RTL_API void SetLastError(std::uint32_t code);
// The code with the system's own words for it ("No space left on device").
RTL_API void SetLastError(std::uint32_t code, const UnicodeString& reason);
// The Windows error code that stands for a C library errno value.
RTL_API std::uint32_t ErrorFromErrno(int err);
// Sets the last error from errno, with the system's words for it, and
// returns it.
RTL_API std::uint32_t SetLastErrorFromErrno();
// The system's own words for the last error, where the service that set it
// gave them; otherwise the error-text table's text without its line end
// (empty for a code without text).
RTL_API UnicodeString LastErrorReason();
// The system's text of an error code, ending in a line end; false (text
// untouched) when the system has no text for the code.
RTL_API bool SystemErrorText(std::uint32_t code, UnicodeString& text);

}  // namespace Platform
