// The ZIP writer's DEFLATE compressor and CRC-32, checked against zlib as an
// independent decoder and reference.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "AWU_Crc32.h"
#include "AWU_Deflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using AWU::TDeflater;

// Holds what one compression gave: `out` and `writes` are gathered by the writer callback,
// `written` is the compressor's own count, so a test can hold the two against each other.
struct TRun {
  TDeflater::EResult result;
  Bytes out;
  std::uint64_t written = 0;
  int writes = 0;
};

// Compresses `in`, fed in pieces of `chunk` bytes; the writer fails from
// call number `failAt` on (0: never).
TRun Compress(TDeflater& d, const Bytes& in, unsigned chunk = 1u << 30, int failAt = 0) {
  TRun run;
  std::size_t pos = 0;
  const TDeflater::TReader read = [&](std::uint8_t* buf, unsigned size) -> long {
    // The smallest of the room offered, the piece size and the bytes left; at the end of the input
    // this is 0, which tells the compressor that no more follows. The default piece of 1 << 30
    // exceeds every input here, so only the compressor's request limits a read.
    const std::size_t n = std::min<std::size_t>({size, chunk, in.size() - pos});
    std::copy_n(in.begin() + static_cast<long>(pos), n, buf);
    pos += n;
    return static_cast<long>(n);
  };
  const TDeflater::TWriter write = [&](const std::uint8_t* data, unsigned size) {
    ++run.writes;
    // A refused call is counted in `writes`, but its bytes don't reach `out`.
    if (failAt != 0 && run.writes >= failAt) return false;
    run.out.insert(run.out.end(), data, data + size);
    return true;
  };
  std::uint8_t buffer[16384];
  run.result = d.Deflate(read, write, buffer, sizeof buffer, run.written);
  return run;
}

// Decodes a raw stream and expects it to end exactly at the last input byte. The spare output byte
// gives zlib a valid buffer even when nothing is expected, and lets a stream that decodes to one
// byte too many show up as a longer result.
Bytes Inflate(const Bytes& in, std::size_t expected) {
  z_stream zs{};
  // Negative window bits select raw DEFLATE, without zlib header or checksum, with a 32 KiB
  // window.
  EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
  Bytes out(expected + 1);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (zs.msg ? zs.msg : "");
  EXPECT_EQ(zs.avail_in, 0u) << "bytes after the final block";
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// Size of zlib's raw DEFLATE stream (its zlib wrapper takes 6 bytes).
std::size_t ZlibSize(const Bytes& in, int level) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level), Z_OK);
  // Two header bytes and the four of the Adler-32 checksum.
  return size - 6;
}

// The seed fixes the sequence, so a failure can be repeated; each byte is the low 8 bits of one
// draw.
Bytes RandomBytes(std::size_t n, unsigned salt) {
  std::mt19937 rng(salt);
  Bytes b(n);
  for (auto& c : b) c = static_cast<std::uint8_t>(rng());
  return b;
}

// Log-like text: repeated structure with varying numbers and words.
Bytes LogText(std::size_t n, unsigned salt) {
  static const char* const kWords[] = {"PC->TD: ", "TD->PC: ", "MEAS:RPE ", "MEAS:RISO ",
                                       "OK",       "Timeout", "<value unit=\"Ohm\">",
                                       "</value>", "Comment: retry ", "Port COM3 "};
  std::mt19937 rng(salt);
  std::string s;
  while (s.size() < n) {
    s += "2026-12-13 08:" + std::to_string(rng() % 60) + ":" + std::to_string(rng() % 60) + " ";
    // The modulus must match the number of entries in `kWords`.
    for (int w = 0; w < 4; ++w) s += kWords[rng() % 10];
    s += std::to_string(rng() % 100000) + "\r\n";
  }
  // Cuts the last line wherever `n` falls, so the length is exact.
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct TCase {
  const char* name;
  Bytes data;
};

// The order matters: the size test takes the repeated random block by its index, 7.
std::vector<TCase> Cases() {
  Bytes block = RandomBytes(20000, 7);
  Bytes repeated;
  // Random bytes hardly match within one block, so the gain comes from the copy 20000 bytes back,
  // which is inside DEFLATE's reach of 32768.
  for (int i = 0; i < 12; ++i) repeated.insert(repeated.end(), block.begin(), block.end());
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two bytes", {0x00, 0xFF}},
      {"short text", Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'd'}},
      {"random", RandomBytes(300000, 1)},
      {"zeros", Bytes(1 << 20, 0)},
      {"log text", LogText(700000, 2)},
      // Matches across the window's slides, at distances up to 20000.
      {"repeated random block", repeated},
      // Stored-worthy and text stretches mixed within blocks.
      {"mixed", Concat({LogText(70000, 3), RandomBytes(70000, 4), LogText(70000, 5)})},
      {"window plus one", LogText(65537, 6)},
  };
}

TEST(Deflate, RoundTripsThroughAnIndependentInflater) {
  TDeflater d;  // one compressor for all: its state is reused
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Pieces of 1000 bytes make the reads short, which must not be taken for the end of the input.
    for (unsigned chunk : {1u << 30, 1000u}) {
      const TRun run = Compress(d, c.data, chunk);
      ASSERT_EQ(run.result, TDeflater::EResult::Ok);
      EXPECT_EQ(run.written, run.out.size());
      EXPECT_EQ(Inflate(run.out, c.data.size()), c.data);
    }
  }
}

TEST(Deflate, ReusedStateGivesTheSameStreamAsAFreshOne) {
  const Bytes first = LogText(200000, 10);
  const Bytes second = Concat({LogText(50000, 11), RandomBytes(5000, 12)});
  TDeflater reused;
  // Only fills the compressor's state with other data; the result isn't needed.
  Compress(reused, first);
  TDeflater fresh;
  EXPECT_EQ(Compress(reused, second).out, Compress(fresh, second).out);
}

TEST(Deflate, EmptyInputIsOneFixedBlockWithEndOfBlockOnly) {
  TDeflater d;
  // The final-block bit, two type bits and the seven zero bits of the end-of-block code make 10
  // bits, padded to two bytes.
  EXPECT_EQ(Compress(d, {}).out, (Bytes{0x03, 0x00}));
}

TEST(Deflate, SizeStaysCloseToZlibLevel8) {
  TDeflater d;
  for (const Bytes& data : {LogText(1000000, 20), Cases()[7].data, RandomBytes(100000, 21)}) {
    const double ours = static_cast<double>(Compress(d, data).out.size());
    // Allows 1 % and 16 bytes over zlib: 10000 bytes there permit 10116 here.
    EXPECT_LE(ours, ZlibSize(data, 8) * 1.01 + 16);
  }
}

TEST(Deflate, StopsAtTheFirstFailedWrite) {
  TDeflater d;
  // Random data doesn't shrink, so the output fills the 16384-byte buffer more than once and a
  // second write is sure to come.
  const TRun run = Compress(d, RandomBytes(100000, 30), 1u << 30, 2);
  EXPECT_EQ(run.result, TDeflater::EResult::WriteFailed);
  EXPECT_EQ(run.writes, 2) << "no writes after the failed one";
  // Just the first, accepted buffer counts as written.
  EXPECT_EQ(run.written, 16384u);
}

TEST(Deflate, ReportsAFailedRead) {
  TDeflater d;
  int calls = 0;
  const TDeflater::TReader read = [&](std::uint8_t* buf, unsigned size) -> long {
    // The first read delivers data, so the failure comes in mid-stream; as the writer accepts
    // everything, it can't be the cause of the result.
    if (++calls > 1) return -1;
    std::fill_n(buf, std::min(size, 70000u), 'x');
    return std::min(size, 70000u);
  };
  const TDeflater::TWriter write = [](const std::uint8_t*, unsigned) { return true; };
  std::uint8_t buffer[16384];
  std::uint64_t written = 0;
  EXPECT_EQ(d.Deflate(read, write, buffer, sizeof buffer, written), TDeflater::EResult::ReadFailed);
}

TEST(Crc32, MatchesTheZipCheckValueAndZlib) {
  const std::string check = "123456789";
  EXPECT_EQ(AWU::Crc32Update(0, reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
            0xCBF43926u);
  const Bytes data = RandomBytes(100001, 40);
  std::uint32_t pieces = 0;
  // Each call continues from the previous result; the last piece is shorter, 100001 - 128 * 777 =
  // 545 bytes.
  for (std::size_t pos = 0; pos < data.size(); pos += 777)
    pieces = AWU::Crc32Update(pieces, data.data() + pos, std::min<std::size_t>(777, data.size() - pos));
  EXPECT_EQ(pieces, crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace
