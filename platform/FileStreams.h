// The run-time's file stream with its file modes and open errors.
#pragma once
#include <cstdint>

#include "Streams.h"

namespace Classes {

class RTL_API EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EFOpenError() override;
};
class RTL_API EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  ~EFCreateError() override;
};

// File modes of the run-time.
enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class RTL_API TFileStream : public TStream {
 public:
  // Raises EFCreateError or EFOpenError when the file cannot be had.
  TFileStream(const UnicodeString& fileName, unsigned mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  const UnicodeString& FileName() const { return fileName_; }

 private:
  UnicodeString fileName_;
  int fd_ = -1;
};

}  // namespace Classes
