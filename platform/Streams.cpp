#include "Streams.h"

#include <algorithm>
#include <cstring>

namespace Classes {

EStreamError::~EStreamError() = default;
TStream::~TStream() = default;
TMemoryStream::~TMemoryStream() = default;

std::int64_t TStream::GetSize() {
  const std::int64_t pos = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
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
  if (p < 0) throw EStreamError(u"Stream seek before the start");
  pos_ = p;
  return pos_;
}

}  // namespace Classes
