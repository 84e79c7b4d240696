/*
 * Reads, writes, seeks and resizes a file through one descriptor, opened in the constructor and
 * closed in the destructor. A failed open throws, so no stream exists without a descriptor. Read,
 * Write and Seek share its position.
 */
#include "FileStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LastError.h"

namespace Classes {

EFOpenError::~EFOpenError() = default;
EFCreateError::~EFCreateError() = default;

TFileStream::TFileStream(const UnicodeString& fileName, unsigned mode) : fileName_(fileName) {
  const std::string path = fileName.ToUtf8();
  // Creating empties a file that is already there and ignores the access bits.
  if ((mode & 0xFF00) == fmCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      Platform::SetLastErrorFromErrno();
      throw EFCreateError(u"Datei " + fileName + u" kann nicht erstellt werden. " +
                          UnicodeString::FromUtf8(std::strerror(errno)));
    }
    return;
  }
  // Only the low two bits count here; a value matching neither test opens for reading.
  const int access = (mode & 3) == fmOpenWrite       ? O_WRONLY
                     : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                     : O_RDONLY;
  fd_ = ::open(path.c_str(), access | O_CLOEXEC);
  if (fd_ < 0) {
    Platform::SetLastErrorFromErrno();
    throw EFOpenError(u"Datei " + fileName + u" kann nicht geöffnet werden. " +
                      UnicodeString::FromUtf8(std::strerror(errno)));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
  std::int32_t done = 0;
  // One read may bring less than asked: of 100 wanted, 60 and then 0 at the end return 60.
  while (done < count) {
    const ssize_t n =
        ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count) {
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    // An interrupted call is repeated; any other failure ends the loop with the count so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(fd_, offset, whence);
}

void TFileStream::SetSize(std::int64_t size) {
  if (::ftruncate(fd_, size) != 0) throw EWriteError(u"Stream-Schreibfehler");
  // ftruncate leaves the position alone, and writing beyond the end would leave a gap of zeros:
  // cut to 10, position 50 becomes 10.
  if (GetPosition() > size) Seek(size, soBeginning);
}

}  // namespace Classes
