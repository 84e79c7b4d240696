/*
 * Writes values as 8-bit text to a run-time stream. The output operators turn their value into
 * bytes and pass them to AStream::Write, which keeps failures as bits in the state. A short write
 * raises nothing, so callers learn of it only through HasState.
 */
#include "BTL_Stream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace BTL {

AStream::AStream(Classes::TStream* stream, int positionMode, bool ownsStream)
    : owns_(ownsStream), stream_(stream) {
  if (stream_) {
    if (positionMode == 2) stream_->SetPosition(0);
    // Read after the optional rewind, so the start is 0 in mode 2 and the current position
    // otherwise.
    start_ = stream_->GetPosition();
  }
}

AStream::~AStream() {
  if (owns_) delete stream_;
}

void AStream::Write(const void* bytes, std::int32_t count) {
  try {
    if (stream_->Write(bytes, count) < count) state_ |= 1u << stShortWrite;
  } catch (...) {
    state_ |= 1u << stWriteException;
    throw;
  }
}

COutStream& COutStream::operator<<(std::int32_t v) {
  char buf[16];
  // The longest value, "-2147483648", needs 12 bytes with its terminator.
  const int n = std::snprintf(buf, sizeof buf, "%" PRId32, v);
  Write(buf, n);
  return *this;
}

COutStream& COutStream::operator<<(std::int64_t v) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%" PRId64, v);
  Write(buf, n);
  return *this;
}

COutStream& COutStream::operator<<(double v) {
  // Must be in place before the conversion: FloatToStr reads the run-time's shared setting. The
  // old separator returns when the guard leaves scope, also after an exception from Write.
  CSetDecimalSeparator point('.');
  const AnsiString text(System::Sysutils::FloatToStr(v));
  Write(text.c_str(), text.Length());
  return *this;
}

COutStream& COutStream::operator<<(const char* s) {
  if (s) Write(s, static_cast<std::int32_t>(std::strlen(s)));
  return *this;
}

COutStream& COutStream::operator<<(const char16_t* s) {
  if (!s) return *this;
  const AnsiString text(s);
  Write(text.c_str(), text.Length());
  return *this;
}

COutStream& COutStream::operator<<(const System::UnicodeString& s) {
  const AnsiString text(s);
  Write(text.c_str(), text.Length());
  return *this;
}

CSetDecimalSeparator::CSetDecimalSeparator(char separator)
    : saved_(static_cast<char>(System::Sysutils::FormatSettings().DecimalSeparator)) {
  System::Sysutils::FormatSettings().DecimalSeparator = static_cast<char16_t>(separator);
}

CSetDecimalSeparator::~CSetDecimalSeparator() {
  System::Sysutils::FormatSettings().DecimalSeparator = static_cast<char16_t>(saved_);
}

}  // namespace BTL
