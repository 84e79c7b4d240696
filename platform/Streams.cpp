/*
 * Builds whole-buffer transfers, position and size on three primitives, Read, Write and Seek, that
 * each concrete stream supplies. The memory stream keeps its bytes in a vector, with one position
 * shared by reading, writing and seeking. That position may lie beyond the data: a read there
 * returns 0, and a write fills the gap.
 */
#include "Streams.h"

#include <algorithm>
#include <cstring>

namespace Classes {

EStreamError::~EStreamError() = default;
EReadError::~EReadError() = default;
EWriteError::~EWriteError() = default;
TStream::~TStream() = default;
TMemoryStream::~TMemoryStream() = default;

// Measured by seeking to the end, so the old position is saved first and restored afterwards.
std::int64_t TStream::GetSize() {
  const std::int64_t pos = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError(u"Die Streamgröße kann nicht geändert werden"); }

// Moves count bytes in steps the 32-bit transfer can carry.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    const auto step = static_cast<std::int32_t>(std::min<std::int64_t>(count, 1 << 30));
    // A partial step counts as failure; the bytes moved by then stay consumed.
    if (Read(p, step) != step) throw EReadError(u"Stream-Lesefehler");
    p += step;
    count -= step;
  }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  const auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    const auto step = static_cast<std::int32_t>(std::min<std::int64_t>(count, 1 << 30));
    if (Write(p, step) != step) throw EWriteError(u"Stream-Schreibfehler");
    p += step;
    count -= step;
  }
}

void TMemoryStream::SetSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  if (pos_ > size) pos_ = size;
}

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0 || pos_ >= static_cast<std::int64_t>(data_.size())) return 0;
  const auto n = static_cast<std::int32_t>(
      std::min<std::int64_t>(count, static_cast<std::int64_t>(data_.size()) - pos_));
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<std::size_t>(pos_) + static_cast<std::size_t>(count);
  // After a seek past the end the gap becomes zero bytes: with 4 bytes held, 2 written at position
  // 10 give a size of 12.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
  pos_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soBeginning ? 0
                      : origin == soCurrent ? pos_
                                            : static_cast<std::int64_t>(data_.size());
  const std::int64_t p = base + offset;
  // Thrown before pos_ is assigned, so a failed seek leaves the position alone.
  if (p < 0) throw EStreamError(u"Stream seek before the start");
  pos_ = p;
  return pos_;
}

}  // namespace Classes
