// Large pages for memory that is filled at once: one page fault brings in
// two megabytes instead of four kilobytes. A hint to the system, without
// effect where it has no such pages or does not hand them out.
#pragma once
#include <cstddef>

#include "RtlDefs.h"

namespace Platform {

// The size of a large page, and the alignment a range needs to be backed by one.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// Whether memory is laid out for large pages at all: on 64-bit Linux, where
// the advice below can be followed. An allocation aligned to a large page
// costs twice its size in address space, which a 32-bit process (whose
// address space is scarce, and where large pages are not to be had) cannot
// spare: there, nothing is aligned or advised.
#if defined(__linux__)
inline constexpr bool kLargePagesHad = sizeof(void*) == 8;
#else
inline constexpr bool kLargePagesHad = false;
#endif

// Asks for large pages behind the range (best effort; nothing happens when
// the system declines).
RTL_API void AdviseLargePages(void* start, std::size_t size) noexcept;

}  // namespace Platform
