// Basic definitions shared by the run-time library, the add-in and the host.
#pragma once
#include <cstdint>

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

namespace System {
using WideChar = char16_t;
using Byte = std::uint8_t;
using Word = std::uint16_t;
using DWord = std::uint32_t;
using TDateTime = double;  // days since 30 December 1899, time of day as fraction
}  // namespace System
