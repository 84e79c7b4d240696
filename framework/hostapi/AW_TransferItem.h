// A transfer item as the host hands it out with its transfer lists; the
// add-in reads only its stream.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Streams.h"

namespace AW {

struct CTransferItem {
  std::int32_t Word0 = 0;
  std::int32_t Word1 = 0;
  Classes::TStream* Stream = nullptr;
};
#if defined(__i386__)
static_assert(offsetof(CTransferItem, Stream) == 8);
#endif

}  // namespace AW
