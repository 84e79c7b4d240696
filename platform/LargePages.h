// Large pages for memory that is filled at once: one page fault brings in
// two megabytes instead of four kilobytes. A hint to the system, without
// effect where it has no such pages or does not hand them out.
#pragma once
#include <cstddef>

#include "RtlDefs.h"

namespace Platform {

// The size of a large page, and the alignment a range needs to be backed by one.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// Asks for large pages behind the range (best effort; nothing happens when
// the system declines).
RTL_API void AdviseLargePages(void* start, std::size_t size) noexcept;

}  // namespace Platform
