/*
 * Moves strings and bytes between memory and a run-time stream. ReadString and AssignString treat
 * the stream as one string from position 0, while the other methods go on from the current
 * position.
 */
#include "BTL_FileStream.h"

namespace BTL {

using Classes::soBeginning;

AnsiString MStream::ReadString() {
  stream_->SetPosition(0);
  const std::int64_t size = stream_->GetSize();
  if (size <= 0) return AnsiString();
  AnsiString s;
  s.SetLength(static_cast<int>(size));
  stream_->ReadBuffer(s.Unique().data(), size);
  return s;
}

void MStream::AssignString(const AnsiString& s) {
  stream_->SetPosition(0);
  stream_->WriteBuffer(s.c_str(), s.Length());
  // Cuts off the rest of longer old content: 4 bytes written over 10 would otherwise leave 6 old
  // ones behind.
  stream_->SetSize(s.Length());
}

std::vector<std::uint8_t> MStream::ReadBytes(std::int64_t count) {
  const std::int64_t left = stream_->GetSize() - stream_->GetPosition();
  // With 10 bytes left, a count of 16 yields 10; at the end, or for a negative count, the result
  // is empty.
  const std::int64_t n = std::min(count, left);
  std::vector<std::uint8_t> bytes;
  if (n <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(n));
  stream_->ReadBuffer(bytes.data(), n);
  return bytes;
}

std::uint8_t MStream::ReadByte() {
  std::uint8_t b = 0;
  stream_->ReadBuffer(&b, 1);
  return b;
}

void MStream::WriteByte(std::uint8_t b) { stream_->WriteBuffer(&b, 1); }

void MStream::WriteString(const AnsiString& s) { stream_->WriteBuffer(s.c_str(), s.Length()); }

void MStream::Write(const AnsiString& s) { stream_->Write(s.c_str(), s.Length()); }

// The owning base is listed first, so object_ is set by the time MStream receives it.
CFileStream::CFileStream(const UnicodeString& fileName, unsigned mode)
    : GBasePascalObject<Classes::TFileStream>(new Classes::TFileStream(fileName, mode)),
      MStream(object_) {}

CFileStream::~CFileStream() = default;

}  // namespace BTL
