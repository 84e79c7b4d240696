// CRC-32 of the ZIP format (reflected, polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>

namespace AWU {

// Continues `crc` over `size` bytes; start every new run of data with 0.
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace AWU
