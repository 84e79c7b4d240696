// Basic definitions shared by the run-time library, the add-in and the host.
#pragma once
#include <sys/types.h>

#include <cfloat>
#include <cstdint>
#include <ctime>

// Symbols of the shared run-time library are visible; everything else in the
// add-in is hidden by the build.
#define RTL_API __attribute__((visibility("default")))

// Calling convention of every function that crosses the host boundary:
// stdcall on 32-bit x86, the platform default elsewhere.
#if defined(__i386__)
#define AWCALL __attribute__((stdcall))
#else
#define AWCALL
#endif

// Every part is built with 64-bit file offsets and time, the 32-bit build
// too: a file of a large inode number, size or time is read as it is, and
// the clock goes on past January 2038.
static_assert(sizeof(off_t) == 8 && sizeof(std::time_t) == 8,
              "build with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64");

// Every floating-point result is rounded to its type, the 32-bit build's too
// (SSE2 arithmetic, not the x87 unit's wider registers): a value computed
// twice from the same input compares equal, whatever was kept in a register.
static_assert(FLT_EVAL_METHOD == 0, "on 32-bit x86 build with -msse2 -mfpmath=sse");

namespace System {
using WideChar = char16_t;
using Byte = std::uint8_t;
using Word = std::uint16_t;
using DWord = std::uint32_t;
using TDateTime = double;  // days since 30 December 1899, time of day as fraction
}  // namespace System
