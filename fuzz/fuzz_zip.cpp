// The ZIP writer: every archive it closes is valid, and each entry reads back
// (through the central directory and zlib) as the file it was made from.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "AWU_Zip.h"
#include "FuzzSupport.h"

using namespace fuzzsupport;

namespace {
// Little-endian: the bytes 50 4B give 0x4B50. The cast to unsigned char keeps a byte from 0x80 up
// from turning negative, and at() throws past the end instead of reading beyond a short archive.
std::uint32_t U16(const std::string& z, std::size_t at) {
  return static_cast<unsigned char>(z.at(at)) | static_cast<unsigned char>(z.at(at + 1)) << 8;
}
std::uint32_t U32(const std::string& z, std::size_t at) { return U16(z, at) | U16(z, at + 2) << 16; }

// The entries of an archive without comment: (name, contents).
std::vector<std::pair<std::string, std::string>> ReadArchive(const std::string& z) {
  std::vector<std::pair<std::string, std::string>> out;
  // Without a comment the end record is exactly the last 22 bytes; the size test comes first
  // because the subtraction would wrap on a shorter string.
  FUZZ_CHECK(z.size() >= 22 && U32(z, z.size() - 22) == 0x06054b50, "no end record");
  const std::size_t count = U16(z, z.size() - 12);
  // The directory's start stands at offset 16 of the end record (22 - 6), the entry count above at
  // offset 10 (22 - 12).
  std::size_t at = U32(z, z.size() - 6);
  for (std::size_t i = 0; i < count; ++i) {
    FUZZ_CHECK(U32(z, at) == 0x02014b50, "bad central record");
    const std::uint32_t method = U16(z, at + 10), crc = U32(z, at + 16);
    const std::uint32_t csize = U32(z, at + 20), usize = U32(z, at + 24);
    const std::size_t nlen = U16(z, at + 28), xlen = U16(z, at + 30), clen = U16(z, at + 32);
    const std::size_t local = U32(z, at + 42);
    const std::string name = z.substr(at + 46, nlen);
    FUZZ_CHECK(U32(z, local) == 0x04034b50, "bad local header");
    // The name and extra lengths come from the local header, whose extra field may differ in size
    // from the central one.
    const std::size_t dataAt = local + 30 + U16(z, local + 26) + U16(z, local + 28);
    const std::string packed = z.substr(dataAt, csize);
    std::string data(usize, '\0');
    if (method == 0) {
      data = packed;
    } else {
      FUZZ_CHECK(method == 8, "unknown method");
      z_stream s{};
      // Negative window bits select raw deflate, since a ZIP entry carries no zlib header or
      // trailer.
      inflateInit2(&s, -15);
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
      s.avail_in = static_cast<uInt>(packed.size());
      s.next_out = reinterpret_cast<Bytef*>(data.data());
      s.avail_out = static_cast<uInt>(data.size());
      // Input and output are both complete, so one call must end the stream; avail_out of 0 then
      // shows that exactly usize bytes came out.
      const int r = inflate(&s, Z_FINISH);
      inflateEnd(&s);
      FUZZ_CHECK(r == Z_STREAM_END && s.avail_out == 0, "entry does not inflate");
    }
    FUZZ_CHECK(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) == crc,
               "CRC mismatch");
    out.emplace_back(name, data);
    at += 46 + nlen + xlen + clen;
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::vector<std::pair<std::string, std::string>> files;
  const int n = 1 + in.Byte() % 3;
  for (int i = 0; i < n; ++i) files.emplace_back("f" + std::to_string(i) + ".txt", in.Piece('\x02'));
  const std::string zipPath = Tree().Path("fuzz.zip");
  ::unlink(zipPath.c_str());
  const int fd = ::open(zipPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0, "cannot create the archive");
  AWU::TZip zip(fd);
  for (const auto& [name, contents] : files) {
    const std::string src = Tree().Path(name);
    // The temporary stream closes at the end of this statement, so the contents are in the file
    // before AddFile is called.
    std::ofstream(src, std::ios::binary | std::ios::trunc) << contents;
    FUZZ_CHECK(zip.AddFile(UnicodeString::FromUtf8(name), UnicodeString::FromUtf8(src)) == AWU::ZR_OK,
               "AddFile failed");
  }
  FUZZ_CHECK(zip.Close() == AWU::ZR_OK, "Close failed");
  std::ifstream f(zipPath, std::ios::binary);
  const std::string z((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The vectors compare in order, so entries must also stand in the sequence they were added.
  FUZZ_CHECK(ReadArchive(z) == files, "archive contents differ");
  return 0;
}
