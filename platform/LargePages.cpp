#include "LargePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Platform {

void AdviseLargePages(void* start, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A refusal (no transparent huge pages) leaves ordinary pages: nothing to report.
  (void)::madvise(start, size, MADV_HUGEPAGE);
#else
  (void)start;
  (void)size;
#endif
}

}  // namespace Platform
