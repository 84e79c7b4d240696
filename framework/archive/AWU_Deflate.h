// DEFLATE compressor (RFC 1951) of the ZIP writer: one fixed level with
// hash chains and lazy matching; each block goes out stored, with the fixed
// codes or with its own Huffman codes, whichever is shortest.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace AWU {

class TDeflater {
 public:
  // Reads up to `size` bytes into `buf`: the count read, 0 at the end of the
  // input, negative when reading failed.
  using TReader = std::function<long(std::uint8_t* buf, unsigned size)>;
  // Writes `size` bytes; false when they could not all be written.
  using TWriter = std::function<bool(const std::uint8_t* data, unsigned size)>;

  enum class EResult { Ok, ReadFailed, WriteFailed, Inconsistent };

  // The state (window, hash chains, symbol buffers, trees) is allocated here
  // once and reused by every call of Deflate.
  TDeflater();
  ~TDeflater();
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // Compresses everything `read` delivers into one complete DEFLATE stream.
  // Output is collected in `outBuf` (`outSize` bytes) and handed to `write`
  // whenever the buffer is full and at the end. `written` receives the number
  // of compressed bytes that were handed to `write` successfully. Stops at
  // the first failed read or write.
  EResult Deflate(const TReader& read, const TWriter& write, std::uint8_t* outBuf,
                  unsigned outSize, std::uint64_t& written);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace AWU
