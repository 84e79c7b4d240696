// Byte streams of the base library over a run-time stream, with the 8-bit
// formatted text output used by the text descriptions of values and records.
#pragma once
#include <cstdint>

#include "Streams.h"

namespace BTL {

class AStream {
 public:
  enum EState : std::uint8_t { stShortWrite = 2, stWriteException = 3 };

  // Position mode 2 rewinds the stream to 0 first.
  AStream(Classes::TStream* stream, int positionMode, bool ownsStream);
  AStream(const AStream&) = delete;
  AStream& operator=(const AStream&) = delete;
  virtual ~AStream();

  // Writes through the stream; a short write or an exception is recorded in
  // the state (the exception is raised again).
  void Write(const void* bytes, std::int32_t count);
  bool HasState(EState s) const { return (state_ & (1u << s)) != 0; }
  Classes::TStream* Stream() const { return stream_; }
  std::int64_t StartPosition() const { return start_; }

 protected:
  bool owns_;
  Classes::TStream* stream_;
  std::int64_t start_ = 0;
  std::uint8_t state_ = 0;
};

class COutStream : public AStream {
 public:
  using AStream::AStream;
  COutStream& operator<<(std::int32_t v);           // "%i"
  COutStream& operator<<(std::int64_t v);           // "%Li"
  COutStream& operator<<(double v);                 // always with "." as separator
  COutStream& operator<<(const char* s);
  COutStream& operator<<(const char16_t* s);        // narrowed to the system code page
  COutStream& operator<<(const System::UnicodeString& s);
};

class CInStream : public AStream {
 public:
  using AStream::AStream;
};

// Sets the run-time's decimal separator for its lifetime.
class CSetDecimalSeparator {
 public:
  explicit CSetDecimalSeparator(char separator);
  ~CSetDecimalSeparator();
  CSetDecimalSeparator(const CSetDecimalSeparator&) = delete;
  CSetDecimalSeparator& operator=(const CSetDecimalSeparator&) = delete;

 private:
  char saved_;
};

}  // namespace BTL
