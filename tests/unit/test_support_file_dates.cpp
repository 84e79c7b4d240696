// The support file's entries carry their files' own dates (the archive packs
// private copies of them), also past 2038 and outside the DOS date's years.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AWU_SupportFile.h"
#include "Classes.h"

namespace {

namespace fs = std::filesystem;

// The low byte comes first. Each char is made unsigned before it is widened, or a byte from 0x80
// up would carry its sign into the upper bits.
std::uint32_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}
std::uint32_t U32(const std::string& s, std::size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }

// One entry's dates as its local header and its central directory record
// hold them.
struct TDates {
  std::string name;
  std::uint32_t localDate, localTime, localModified;
  std::uint32_t centralDate, centralTime, centralModified;
};

// Goes from the end record to the central directory, and from each directory record to its local
// header, so both copies of the dates are read for the same entry. Entries come back in directory
// order.
std::vector<TDates> EntryDates(const std::string& zip) {
  std::vector<TDates> entries;
  // The end record takes 22 bytes when the archive has no comment, so it is looked for exactly
  // there; the signature check fails if anything follows it.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(U32(zip, end), 0x06054B50u);
  std::size_t at = U32(zip, end + 16);
  for (std::uint32_t i = 0, n = U16(zip, end + 10); i < n; ++i) {
    EXPECT_EQ(U32(zip, at), 0x02014B50u);
    const std::uint32_t nameLen = U16(zip, at + 28), extraLen = U16(zip, at + 30);
    TDates d{};
    d.name = zip.substr(at + 46, nameLen);
    d.centralTime = U16(zip, at + 12);
    d.centralDate = U16(zip, at + 14);
    // The extended timestamp must be the first extra field, directly after the name. The 5 bytes
    // skipped before the time are its id (2), its size (2) and its flags (1).
    EXPECT_EQ(U16(zip, at + 46 + nameLen), 0x5455u);
    d.centralModified = U32(zip, at + 46 + nameLen + 5);
    const std::size_t local = U32(zip, at + 42);
    EXPECT_EQ(U32(zip, local), 0x04034B50u);
    d.localTime = U16(zip, local + 10);
    d.localDate = U16(zip, local + 12);
    // The local header has 30 fixed bytes where the directory record has 46. The name length from
    // the directory is used for both, as both hold the same name.
    EXPECT_EQ(U16(zip, local + 30 + nameLen), 0x5455u);
    d.localModified = U32(zip, local + 30 + nameLen + 5);
    entries.push_back(d);
    // The next record follows directly after name and extra field, which holds only for records
    // without a comment.
    at += 46 + nameLen + extraLen;
  }
  return entries;
}

// Seven bits hold the years since 1980, so 2107 is the last one. Date(2030, 1, 1) is 50 * 512 + 32
// + 1 = 25633.
constexpr std::uint32_t Date(int year, int month, int day) {
  return static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are kept in steps of two: 31 is stored as 15 and reads back as 30.
constexpr std::uint32_t Time(int hour, int minute, int second) {
  return static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(SupportFileDates, EachEntryIsDatedAsItsFileInTheDosDateAndTheExtendedTimestamp) {
  struct TCase {
    const char* name;
    std::int64_t modified;
    std::uint32_t dosDate, dosTime, extended;
  };
  // The 2040 time is above 2147483647 but still fits in 32 unsigned bits. The 2110 time,
  // 4417977600, is above 4294967295, so the largest value is expected instead.
  const std::vector<TCase> cases = {
      {"in2030.ini", 1893456000 + 13 * 3600 + 7 * 60 + 31, Date(2030, 1, 1), Time(13, 7, 31),
       1893456000u + 13 * 3600 + 7 * 60 + 31},
      {"in2040.log", 2224713600, Date(2040, 7, 1), Time(0, 0, 0), 2224713600u},
      // Outside the DOS date's years: its nearer end; the extended timestamp
      // keeps the time while its 32 bits hold it.
      {"in1975.dat", 172022400, Date(1980, 1, 1), Time(0, 0, 0), 172022400u},
      {"in2110.xml", 4417977600, Date(2107, 12, 31), Time(23, 59, 58), 0xFFFFFFFFu},
  };
  // A writable array, since mkdtemp puts the real name in place of the X characters.
  char tmpl[] = "/tmp/support_dates_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl, temp = dir / "Temp", archive = dir / "support.zip";
  fs::create_directories(temp);
  Classes::TStringList files;
  for (const TCase& c : cases) {
    const fs::path file = dir / c.name;
    // The unnamed stream closes the file at the end of this statement. It must be closed before
    // the times are set, or a late write would date the file anew.
    std::ofstream(file) << "[STANDARD]\r\nPort=COM1\r\n";
    const struct timespec times[2] = {{static_cast<std::time_t>(c.modified), 0},
                                      {static_cast<std::time_t>(c.modified), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << c.name;
    files.Add(UnicodeString::FromUtf8(file.string()));
  }
  ASSERT_TRUE(AWU::PackSupportFiles(files, UnicodeString::FromUtf8(archive.string()),
                                    UnicodeString::FromUtf8(temp.string()))
                  .created);
  std::ifstream in(archive, std::ios::binary);
  const std::vector<TDates> entries = EntryDates(std::string(std::istreambuf_iterator<char>(in), {}));
  // Stops here on a wrong count, because the loop below indexes both lists with the same i.
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(entries[i].name, cases[i].name);
    EXPECT_EQ(entries[i].localDate, cases[i].dosDate);
    EXPECT_EQ(entries[i].centralDate, cases[i].dosDate);
    EXPECT_EQ(entries[i].localTime, cases[i].dosTime);
    EXPECT_EQ(entries[i].centralTime, cases[i].dosTime);
    EXPECT_EQ(entries[i].localModified, cases[i].extended);
    EXPECT_EQ(entries[i].centralModified, cases[i].extended);
  }
  fs::remove_all(dir);
}

}  // namespace
