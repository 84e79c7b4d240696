/*
 * Builds a ZIP archive front to back through one file descriptor. For each source file it writes a
 * provisional local header, streams the contents behind it stored or deflated, then rewrites the
 * header in place with the final CRC and sizes. The count of bytes so far is both the append
 * position and the source of every offset, so a failed entry is undone by setting it back.
 * Finished entries are kept in memory until closing, when they become the central directory,
 * followed by the end record. The free functions at the end wrap this in a handle that must be
 * closed to get a complete archive.
 */
#include "AWU_Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

#include "AWU_Crc32.h"
#include "AWU_Deflate.h"

namespace AWU {
namespace {

using System::DWord;

constexpr std::size_t kBufferSize = 16 * 1024;
constexpr std::size_t kMaxNameBytes = 260;
constexpr std::uint16_t kVersionMadeBy = 0x0B17;  // NTFS host, version 2.3
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagMaxCompression = 0x0002;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kExtendedTimestamp = 0x5455;
// Tag 2, length 2, flag byte 1 and three times of 4 bytes make 17; the central form has one time,
// so 9. AddFile advances by the local size without measuring the header, so it must match what
// WriteLocalHeader emits.
constexpr std::uint16_t kLocalExtraSize = 17;
constexpr std::uint16_t kCentralExtraSize = 9;
constexpr std::uint32_t kLimit32 = 0xFFFFFFFFu;

// Little-endian header builder.
class THeader {
 public:
  // Keeps only the low 16 bits, low byte first: 0x0B17 goes out as 17 0B.
  THeader& U16(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  THeader& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  THeader& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  THeader& Bytes(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Archive names use '/' and UTF-8, cut to the format's limit without
// splitting a character.
std::string ArchiveName(const UnicodeString& name) {
  std::u16string n(name.view());
  for (auto& c : n)
    if (c == u'\\') c = u'/';
  std::string utf8 = System::Utf16ToUtf8(n);
  if (utf8.size() > kMaxNameBytes) {
    // utf8[cut] is the first byte to be dropped. While it is a continuation byte, the cut would
    // split a character, so it moves back to the lead byte. A three-byte character at 259 to 261
    // gives a name of 259 bytes.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
  }
  return utf8;
}

bool HasHighBytes(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

// Files that are compressed already are stored as they are.
bool IsStoredExtension(std::string_view name) {
  // Must be lower case, because only the name's letters are folded. The dot is part of the match,
  // so ".gz" does not cover "a.tgz" and ".tgz" needs its own entry.
  static constexpr std::string_view kStored[] = {".z",   ".zip", ".zoo", ".arc",
                                                 ".lzh", ".arj", ".gz",  ".tgz"};
  for (std::string_view ext : kStored) {
    if (name.size() < ext.size()) continue;
    const std::string_view tail = name.substr(name.size() - ext.size());
    bool same = true;
    for (std::size_t i = 0; i < ext.size() && same; ++i) {
      char c = tail[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == ext[i];
    }
    if (same) return true;
  }
  return false;
}

// DOS date and time of a UTC time (no conversion to local time). The DOS
// fields hold 1980 to 2107: a time before is dated at the first moment they
// hold, one after at the last (the extended timestamp keeps the time itself).
void DosDateTime(std::int64_t t, std::uint16_t& date, std::uint16_t& time) {
  constexpr std::int64_t kFirst = 315532800;   // 1980-01-01 00:00:00
  constexpr std::int64_t kLast = 4354819198;   // 2107-12-31 23:59:58
  // Clamping comes first so that the year offset stays within 0 to 127, the seven bits it has.
  const std::time_t clamped = static_cast<std::time_t>(t < kFirst ? kFirst : t > kLast ? kLast : t);
  std::tm tm{};
  gmtime_r(&clamped, &tm);
  const int year = tm.tm_year + 1900 - 1980;
  // Seconds are halved, so odd ones are rounded down. 2024-03-15 13:45:31 gives the date 44<<9 |
  // 3<<5 | 15 = 0x586F and the time 13<<11 | 45<<5 | 15 = 0x6DAF.
  date = static_cast<std::uint16_t>(((year & 0x7F) << 9) | (((tm.tm_mon + 1) & 0x0F) << 5) |
                                    (tm.tm_mday & 0x1F));
  time = static_cast<std::uint16_t>(((tm.tm_hour & 0x1F) << 11) | ((tm.tm_min & 0x3F) << 5) |
                                    ((tm.tm_sec / 2) & 0x1F));
}

// The fields that the local header and the central directory share, from
// the version needed to the length of the name.
template <class Entry>
THeader& SharedFields(THeader& h, const Entry& e) {
  return h.U16(kVersionNeeded)
      .U16(e.flags)
      .U16(e.method)
      .U16(e.dosTime)
      .U16(e.dosDate)
      .U32(e.crc)
      .U32(e.compressedSize)
      .U32(e.size)
      .U16(static_cast<std::uint32_t>(e.name.size()));
}

// The extended timestamp's unsigned 32-bit seconds: a time outside them is
// dated at their nearer end rather than wrapped round to another date.
std::uint32_t UnixTime32(std::int64_t seconds) {
  return seconds < 0 ? 0u : seconds > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

}  // namespace

TZip::TZip(int fd) : fd_(fd), buffer_(kBufferSize) {}

TZip::~TZip() {
  // Without a prior Close the descriptors are released but no central directory is written.
  CloseSource();
  if (fd_ >= 0) ::close(fd_);
}

bool TZip::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // pwrite takes an explicit offset, so rewriting an earlier header does not disturb where data
    // is appended. It may take only part of the bytes; the loop continues with the rest.
    const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that took nothing has no error of its own: the disk took no more.
      if (writeError_ == 0) writeError_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TZip::Append(const void* data, std::size_t size) {
  // The position moves only after a complete write. Bytes of a partial one lie beyond it and do
  // not count as archive content.
  if (!WriteAt(written_, data, size)) return false;
  written_ += size;
  return true;
}

// Drops a failed entry: the archive ends again where the entry began.
DWord TZip::Discard(std::uint64_t entryStart, DWord result) {
  CloseSource();
  written_ = entryStart;
  if (::ftruncate(fd_, static_cast<off_t>(entryStart)) != 0) {
    // Left-over bytes are overwritten by the next entry or cut at the close.
  }
  return result;
}

DWord TZip::OpenSource(const UnicodeString& path, const UnicodeString& datedAs, TEntry& entry) {
  // Resets CRC and byte count for the new file. The old descriptor is overwritten here, so it must
  // be closed already; AddFile sees to that on every return path.
  source_ = TSource{};
  const std::string p = path.ToUtf8();
  int fd;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, so the check
  // below can reject it. The flag is removed again for the reads.
  do fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return ZR_NOFILE;
  source_.fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseSource();
    return ZR_NOFILE;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  source_.announcedSize = static_cast<std::uint64_t>(st.st_size);

  // The times and attributes: those of the file the entry stands for.
  struct stat dated = st;
  const std::string original = datedAs.ToUtf8();
  // A stat that succeeds on something other than a regular file has already overwritten `dated`,
  // which is why it is restored from `st` below. The announced size comes from the source in
  // either case.
  const bool own = original.empty() || ::stat(original.c_str(), &dated) != 0 || !S_ISREG(dated.st_mode);
  if (own) dated = st;
  source_.modified = UnixTime32(dated.st_mtim.tv_sec);
  source_.accessed = UnixTime32(dated.st_atim.tv_sec);
  source_.created = source_.modified;  // when the file system keeps no birth time
#ifdef STATX_BTIME
  struct statx sx {};
  if ((own ? ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) : ::statx(AT_FDCWD, original.c_str(), 0, STATX_BTIME, &sx)) ==
          0 &&
      (sx.stx_mask & STATX_BTIME))
    source_.created = UnixTime32(sx.stx_btime.tv_sec);
#endif
  DosDateTime(dated.st_mtim.tv_sec, entry.dosDate, entry.dosTime);
  // Copied into the entry because source_ is reused by the next file before Close writes the
  // directory.
  entry.modified = source_.modified;

  // Low byte: DOS attributes; high word: Unix mode of a regular file.
  const bool readOnly = (dated.st_mode & S_IWUSR) == 0;
  // Regular file with owner read, plus owner write unless read-only: 0x8180 or 0x8100. Shifted and
  // joined with the DOS bit, this gives 0x81800000 or 0x81000001.
  const std::uint32_t mode = 0x8000 | 0x0100 | (readOnly ? 0 : 0x0080);
  entry.externalAttributes = (mode << 16) | (readOnly ? 0x01 : 0x00);
  return ZR_OK;
}

void TZip::CloseSource() {
  if (source_.fd >= 0) ::close(source_.fd);
  source_.fd = -1;
}

// Both storage methods read through here, so the CRC and the count cover exactly the uncompressed
// bytes that went into the entry, even if the file's size changed after it was opened.
long TZip::ReadSource(std::uint8_t* buf, unsigned size) {
  ssize_t n;
  do n = ::read(source_.fd, buf, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  source_.crc = Crc32Update(source_.crc, buf, static_cast<std::size_t>(n));
  source_.bytesRead += static_cast<std::uint64_t>(n);
  return static_cast<long>(n);
}

// Writes at the entry's own offset and leaves written_ alone. AddFile calls it twice for an entry;
// name and extra field keep their lengths, so the second header exactly covers the first. The 13
// is the flag byte plus three times.
bool TZip::WriteLocalHeader(const TEntry& e) {
  THeader h;
  h.U32(0x04034B50);
  SharedFields(h, e)
      .U16(kLocalExtraSize)
      .Bytes(e.name)
      .U16(kExtendedTimestamp)
      .U16(13)
      .U8(7)
      .U32(source_.modified)
      .U32(source_.accessed)
      .U32(source_.created);
  return WriteAt(e.headerOffset, h.data(), h.size());
}

DWord TZip::WriteStored() {
  for (;;) {
    const long n = ReadSource(buffer_.data(), static_cast<unsigned>(buffer_.size()));
    if (n < 0) return ZR_NOFILE;
    if (n == 0) return ZR_OK;
    if (!Append(buffer_.data(), static_cast<std::size_t>(n))) return ZR_WRITE;
  }
}

// buffer_ collects only compressed output here; the compressor passes its own memory to the
// reader. An inconsistency is reported as ZR_WRITE although no write failed, so WriteError can
// still be 0.
DWord TZip::WriteDeflated(std::uint64_t& compressedSize) {
  if (!deflater_) deflater_ = std::make_unique<TDeflater>();
  const TDeflater::TReader read = [this](std::uint8_t* buf, unsigned size) {
    return ReadSource(buf, size);
  };
  const TDeflater::TWriter write = [this](const std::uint8_t* data, unsigned size) {
    return Append(data, size);
  };
  switch (deflater_->Deflate(read, write, buffer_.data(), static_cast<unsigned>(buffer_.size()),
                             compressedSize)) {
    case TDeflater::EResult::Ok:
      return ZR_OK;
    case TDeflater::EResult::ReadFailed:
      return ZR_NOFILE;
    case TDeflater::EResult::WriteFailed:
    case TDeflater::EResult::Inconsistent:
      break;
  }
  return ZR_WRITE;
}

DWord TZip::AddFile(const UnicodeString& name, const UnicodeString& sourcePath, const UnicodeString& datedAs) {
  TEntry e;
  e.name = ArchiveName(name);
  if (e.name.empty()) return ZR_ARGS;
  const std::uint16_t utf8 = HasHighBytes(e.name) ? kFlagUtf8 : 0;
  e.method = IsStoredExtension(e.name) ? kMethodStored : kMethodDeflated;

  if (const DWord r = OpenSource(sourcePath, datedAs, e); r != ZR_OK) return r;

  // First local header: sizes as far as known, completed after the data.
  const std::uint64_t entryStart = written_;
  // The narrowed offset is harmless when too large: the limit is tested before the header is
  // written.
  e.headerOffset = static_cast<std::uint32_t>(entryStart);
  e.flags = kFlagDataDescriptor | utf8;
  e.crc = 0;
  e.size = static_cast<std::uint32_t>(source_.announcedSize);
  e.compressedSize = e.method == kMethodStored ? e.size : 0;
  if (entryStart > kLimit32 || !WriteLocalHeader(e)) return Discard(entryStart, ZR_WRITE);
  // 30 is the signature (4), the shared fields (24) and the extra length (2). With a 9-byte name
  // the data starts 56 bytes after the entry.
  written_ += 30 + e.name.size() + kLocalExtraSize;

  const std::uint64_t dataStart = written_;
  DWord r;
  std::uint64_t compressed = 0;
  if (e.method == kMethodStored) {
    r = WriteStored();
    compressed = written_ - dataStart;
  } else {
    r = WriteDeflated(compressed);
  }
  // Closes only the descriptor; CRC, byte count and times in source_ are still needed below.
  CloseSource();
  if (r != ZR_OK) return Discard(entryStart, r);
  // Without ZIP64, larger entries or archives cannot be described.
  if (compressed > kLimit32 || source_.bytesRead > kLimit32 || written_ > kLimit32)
    return Discard(entryStart, ZR_WRITE);

  // The descriptor flag is dropped because the header now holds the real CRC and sizes and no
  // descriptor follows the data. The limit check above makes the narrowing casts lossless.
  e.flags = static_cast<std::uint16_t>(
      (e.method == kMethodDeflated ? kFlagMaxCompression : 0) | utf8);
  e.crc = source_.crc;
  e.compressedSize = static_cast<std::uint32_t>(compressed);
  e.size = static_cast<std::uint32_t>(source_.bytesRead);
  if (!WriteLocalHeader(e)) return Discard(entryStart, ZR_WRITE);

  // Done last, so a discarded entry never reaches the directory.
  central_.push_back(std::move(e));
  return ZR_OK;
}

// The descriptor is closed whatever fails before, so no entry can be added afterwards.
DWord TZip::Close() {
  DWord result = ZR_OK;
  const std::uint64_t directoryStart = written_;
  for (const TEntry& e : central_) {
    THeader h;
    h.U32(0x02014B50).U16(kVersionMadeBy);
    SharedFields(h, e)
        .U16(kCentralExtraSize)
        .U16(0)  // comment length
        .U16(0)  // disk number start
        .U16(0)  // internal attributes
        .U32(e.externalAttributes)
        .U32(e.headerOffset)
        .Bytes(e.name)
        .U16(kExtendedTimestamp)
        .U16(5)
        .U8(7)
        .U32(e.modified);
    if (!Append(h.data(), h.size())) {
      result = ZR_WRITE;
      break;
    }
  }
  if (result == ZR_OK) {
    // Taken before the end record is appended, which is not part of the directory.
    const std::uint64_t directorySize = written_ - directoryStart;
    THeader h;
    h.U32(0x06054B50)
        .U16(0)
        .U16(0)
        .U16(static_cast<std::uint32_t>(central_.size()))
        .U16(static_cast<std::uint32_t>(central_.size()))
        .U32(static_cast<std::uint32_t>(directorySize))
        .U32(static_cast<std::uint32_t>(directoryStart))
        .U16(0);
    // Start and size of the directory are both below this total, so the one test covers their
    // 32-bit fields too.
    if (written_ + h.size() > kLimit32 || !Append(h.data(), h.size())) result = ZR_WRITE;
  }
  if (result == ZR_OK && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
    // Only bytes of a discarded entry could lie behind the end record.
  }
  // Closing can report a delayed write error, so its failure counts as a failed archive.
  if (::close(fd_) != 0 && result == ZR_OK) {
    if (writeError_ == 0) writeError_ = errno;
    result = ZR_WRITE;
  }
  fd_ = -1;
  return result;
}

HZIP ZipOpen(const UnicodeString& archivePath) {
  const std::string p = archivePath.ToUtf8();
  int fd;
  // O_TRUNC empties an existing file, matching the writer's start at offset 0.
  do fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return new TZipHandle{std::make_unique<TZip>(fd)};
}

DWord ZipAddFile(HZIP zip, const UnicodeString& name, const UnicodeString& sourcePath,
                 const UnicodeString& datedAs) {
  if (!zip || !zip->zip) return ZR_ARGS;
  return zip->zip->AddFile(name, sourcePath, datedAs);
}

DWord ZipClose(HZIP zip, int* writeError) {
  if (!zip) return ZR_ARGS;
  // Owns the handle from here on, so each later return frees it. The error number is therefore
  // copied out before returning; with ZR_ARGS it is left untouched.
  std::unique_ptr<TZipHandle> handle(zip);
  if (!handle->zip) return ZR_ARGS;
  const DWord result = handle->zip->Close();
  if (writeError) *writeError = handle->zip->WriteError();
  return result;
}

}  // namespace AWU
