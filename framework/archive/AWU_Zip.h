// The add-in's ZIP archive writer: creates an archive file, adds regular
// files by path (stored or deflated, each with its CRC-32 and timestamps)
// and writes the central directory when it is closed. There is no reading
// side and no ZIP64: sizes and offsets are 32-bit, the entry count 16-bit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UString.h"

namespace AWU {

class TDeflater;

// Result codes of the writer.
constexpr System::DWord ZR_OK = 0;
constexpr System::DWord ZR_NOFILE = 0x200;  // the source cannot be opened, examined or read
constexpr System::DWord ZR_WRITE = 0x400;   // writing the archive failed, or the compressor's self-check
constexpr System::DWord ZR_ARGS = 0x10000;  // no handle, or an empty name

class TZip {
 public:
  // Takes over the open, empty archive file `fd`.
  explicit TZip(int fd);
  ~TZip();
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;

  // Adds the regular file `sourcePath` as `name`, dated with its times and
  // attributes, or with those of `datedAs` when that is given and can be
  // read (a copy packed for its original). A failed addition leaves nothing
  // of the entry in the archive, which stays usable.
  System::DWord AddFile(const UnicodeString& name, const UnicodeString& sourcePath,
                        const UnicodeString& datedAs = UnicodeString());
  // Writes the central directory and the end record and closes the file.
  System::DWord Close();
  // The system's error number (errno) of the first write to the archive
  // that failed, its closing included; 0 when none did.
  int WriteError() const { return writeError_; }

 private:
  // Header values of one entry, kept for its central directory record.
  struct TEntry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t headerOffset = 0;
    std::uint32_t modified = 0;  // Unix time of the last write
    std::string name;            // UTF-8
  };
  // The source file in progress.
  struct TSource {
    int fd = -1;
    std::uint64_t announcedSize = 0;
    std::uint32_t modified = 0, accessed = 0, created = 0;  // Unix times
    std::uint64_t bytesRead = 0;
    std::uint32_t crc = 0;
  };

  System::DWord OpenSource(const UnicodeString& path, const UnicodeString& datedAs, TEntry& entry);
  void CloseSource();
  long ReadSource(std::uint8_t* buf, unsigned size);
  System::DWord WriteStored();
  System::DWord WriteDeflated(std::uint64_t& compressedSize);
  bool WriteLocalHeader(const TEntry& entry);
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  bool Append(const void* data, std::size_t size);
  System::DWord Discard(std::uint64_t entryStart, System::DWord result);

  int fd_ = -1;
  std::uint64_t written_ = 0;  // bytes of the archive so far
  int writeError_ = 0;
  std::vector<TEntry> central_;
  TSource source_;
  std::vector<std::uint8_t> buffer_;     // stored-entry input, compressor output
  std::unique_ptr<TDeflater> deflater_;  // made at the first deflated entry
};

// The handle handed to callers; it owns the writer.
struct TZipHandle {
  std::unique_ptr<TZip> zip;
};
using HZIP = TZipHandle*;

// Creates (or replaces) the archive file; null when it cannot be created.
HZIP ZipOpen(const UnicodeString& archivePath);
// Adds one file (dated as `datedAs` where given, as TZip::AddFile); ZR_ARGS
// without a handle or with an empty name.
System::DWord ZipAddFile(HZIP zip, const UnicodeString& name, const UnicodeString& sourcePath,
                         const UnicodeString& datedAs = UnicodeString());
// Finishes the archive and frees the handle, which is invalid afterwards
// whatever the result. With `writeError`, it takes the writer's WriteError.
System::DWord ZipClose(HZIP zip, int* writeError = nullptr);

}  // namespace AWU
