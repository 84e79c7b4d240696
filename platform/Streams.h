// The run-time's byte streams: the abstract stream that host and add-in pass
// to each other, and a stream over memory.
#pragma once
#include <cstdint>
#include <vector>

#include "SysUtils.h"

namespace Classes {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class RTL_API EStreamError : public System::Sysutils::Exception {
 public:
  using System::Sysutils::Exception::Exception;
  ~EStreamError() override;
};

// Reading or writing fewer bytes than asked for (ReadBuffer, WriteBuffer).
class RTL_API EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EReadError() override;
};
class RTL_API EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EWriteError() override;
};

class RTL_API TStream {
 public:
  virtual ~TStream();
  // Reads or writes up to count bytes; returns how many were moved.
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  std::int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t p) { Seek(p, soBeginning); }
  std::int64_t GetSize();
  // Cuts or extends the stream; a stream of fixed size raises EStreamError.
  virtual void SetSize(std::int64_t size);
  // All bytes, or EReadError / EWriteError.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
};

class RTL_API TMemoryStream : public TStream {
 public:
  ~TMemoryStream() override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  const std::vector<std::uint8_t>& Bytes() const { return data_; }
  std::string Text() const { return std::string(data_.begin(), data_.end()); }

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t pos_ = 0;
};

}  // namespace Classes
