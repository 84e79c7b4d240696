// DEFLATE: zlib inflates what the compressor writes back to the input.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "AWU_Deflate.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static AWU::TDeflater deflater;  // state reused across inputs, as per archive
  std::size_t pos = 0;
  std::vector<std::uint8_t> packed;
  std::uint8_t buf[4096];
  std::uint64_t written = 0;
  const auto r = deflater.Deflate(
      [&](std::uint8_t* out, unsigned n) {
        // Uneven reads, as from a file in pieces.
        const std::size_t take = std::min<std::size_t>({n, size - pos, 1 + (pos * 7919) % 5000});
        // Input position alone sets the piece size, so a failing input repeats exactly: from 0 it
        // takes at most 1 byte, from 1 at most 1 + 7919 % 5000 = 2920. The size is 0 only once pos
        // reaches size, which marks the end of the input.
        std::copy(data + pos, data + pos + take, out);
        pos += take;
        return static_cast<long>(take);
      },
      [&](const std::uint8_t* d, unsigned n) {
        packed.insert(packed.end(), d, d + n);
        return true;
      },
      buf, sizeof buf, written);
  FUZZ_CHECK(r == AWU::TDeflater::EResult::Ok && written == packed.size(), "compression failed");
  // The spare byte keeps the buffer non-empty for an empty input, and output one byte too long
  // shows up as got != size.
  std::vector<std::uint8_t> back(size + 1);
  z_stream z{};
  // Negative window bits make zlib expect raw DEFLATE with a 32 KB window, without header or
  // checksum.
  inflateInit2(&z, -15);
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int zr = inflate(&z, Z_FINISH);
  const std::size_t got = back.size() - z.avail_out;
  inflateEnd(&z);
  FUZZ_CHECK(zr == Z_STREAM_END && got == size && std::equal(data, data + size, back.begin()),
             "inflated data differs from the input");
  return 0;
}
