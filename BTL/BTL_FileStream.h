// Whole-string and single-byte helpers on a run-time stream, and the owning
// file stream under the protocol log.
#pragma once
#include <cstdint>
#include <vector>

#include "BTL_StringList.h"
#include "FileStreams.h"

namespace BTL {

class MStream {
 public:
  explicit MStream(Classes::TStream* stream = nullptr) : stream_(stream) {}
  virtual ~MStream() = default;
  Classes::TStream* GetStream() const { return stream_; }
  void SetStream(Classes::TStream* stream) { stream_ = stream; }

  // The whole stream from position 0, NULs included; the position ends at the end.
  AnsiString ReadString();
  // Makes the stream hold exactly the string.
  void AssignString(const AnsiString& s);
  // Up to count bytes from the current position.
  std::vector<std::uint8_t> ReadBytes(std::int64_t count);
  std::uint8_t ReadByte();
  void WriteByte(std::uint8_t b);
  void WriteString(const AnsiString& s);
  // Writes what the stream takes; a short write is not reported.
  void Write(const AnsiString& s);

 protected:
  Classes::TStream* stream_;
};

// Owns its file stream; the file is open from construction to destruction.
class CFileStream : public GBasePascalObject<Classes::TFileStream>, public MStream {
 public:
  // The run-time's file-open error passes to the caller.
  CFileStream(const UnicodeString& fileName, unsigned mode);
  ~CFileStream() override;
};

}  // namespace BTL
