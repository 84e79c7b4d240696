// The ZIP writer: archives checked byte by byte and with standard tools
// (unzip -t, Python's zipfile).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "AWU_Zip.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using AWU::HZIP;
using TestTools::RunTool;

// Binary mode keeps "\r\n" and zero bytes as they are. A file that can't be opened gives an empty
// string rather than an error, so a missing file shows up only in the comparison that follows.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Creates the parent folders first, so names such as "src/0" work on a fresh directory. The stream
// is a temporary, so the data is flushed and the file closed before the function returns.
void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Reads two bytes, low byte first. The casts to uint8_t matter where char is signed: without them
// a byte such as 0x80 would sign-extend and set all the higher bits. The caller must make sure
// that at + 1 lies inside the string.
std::uint32_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}
std::uint32_t U32(const std::string& s, std::size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }

// The fields that a local header and a central directory header share.
struct TFields {
  // The order must match the braced list in ReadFields, which fills the fields by position. The
  // last two are lengths in bytes, needed to step over the name and the extra field.
  std::uint32_t flags, method, time, date, crc, csize, usize, nameLen, extra;
};

// Reads TFields from the "version needed" field on.
TFields ReadFields(const std::string& zip, std::size_t at) {
  // Both headers hold these fields in the same order after "version needed", which sits at offset
  // 4 in a local header and at 6 in a central one. Callers pass that position, so the same
  // relative offsets serve both.
  return {U16(zip, at + 2),  U16(zip, at + 4),  U16(zip, at + 6),
          U16(zip, at + 8),  U32(zip, at + 10), U32(zip, at + 14),
          U32(zip, at + 18), U16(zip, at + 22), U16(zip, at + 24)};
}

// One entry as the central directory (c) and its local header (l) describe it.
struct TParsed {
  std::string name;
  TFields c, l;
  std::uint32_t madeBy, external, offset;
  // Seconds since 1970, unlike the DOS date and time in TFields, which have two-second steps.
  std::uint32_t localTimes[3];  // modified, accessed, created
  std::uint32_t centralModified;
};

// Walks the archive as a reader would: end record, then central directory, then each local header
// through its stored offset. The signature checks are EXPECTs, so a wrong one is reported and the
// walk goes on. The archive must hold at least the 22 bytes of the end record.
std::vector<TParsed> Parse(const std::string& zip) {
  std::vector<TParsed> entries;
  // The end record is 22 bytes long when no archive comment follows it, so it's found by counting
  // back from the end of the file.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(U32(zip, end), 0x06054B50u);
  const std::uint32_t count = U16(zip, end + 10);
  std::size_t at = U32(zip, end + 16);
  // The directory must end exactly where the end record begins, with no gap or overlap between
  // them.
  EXPECT_EQ(at + U32(zip, end + 12), end) << "directory size";
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(U32(zip, at), 0x02014B50u);
    TParsed e{};
    e.madeBy = U16(zip, at + 4);
    e.c = ReadFields(zip, at + 6);
    e.external = U32(zip, at + 38);
    e.offset = U32(zip, at + 42);
    e.name = zip.substr(at + 46, e.c.nameLen);
    // The central header is 46 bytes, followed by the name and the extra field. Five bytes of the
    // extra field come before the first time: a two-byte tag, a two-byte size and one byte of
    // flags.
    e.centralModified = U32(zip, at + 46 + e.c.nameLen + 5);
    const std::size_t l = e.offset;
    EXPECT_EQ(U32(zip, l), 0x04034B50u);
    e.l = ReadFields(zip, l + 4);
    EXPECT_EQ(zip.substr(l + 30, e.l.nameLen), e.name);
    // The same five-byte lead applies here, after the 30 bytes of the local header and the name;
    // the three times then follow at four-byte steps.
    for (int t = 0; t < 3; ++t) e.localTimes[t] = U32(zip, l + 30 + e.l.nameLen + 5 + 4 * t);
    entries.push_back(e);
    // The next central header follows the name and extra field directly, which holds as long as
    // entries carry no comment.
    at += 46 + e.c.nameLen + e.c.extra;
  }
  return entries;
}

class Zip : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal. Each test gets its own directory, removed again in TearDown.
    char tmpl[] = "/tmp/zip_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    archive = dir / "out.zip";
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Source(const std::string& name, const std::string& data) {
    const fs::path p = dir / "src" / name;
    WriteAll(p, data);
    return p;
  }
  // This overload is needed for literals: a const char* converts equally well to std::string and
  // to fs::path, so with only the other two the call would be ambiguous.
  static UnicodeString U(const char* utf8) { return UnicodeString::FromUtf8(utf8); }
  static UnicodeString U(const std::string& utf8) { return UnicodeString::FromUtf8(utf8); }
  static UnicodeString U(const fs::path& p) { return UnicodeString::FromUtf8(p.string()); }

  // Packs (archive name, content) pairs; every addition must succeed.
  void Pack(const std::vector<std::pair<std::string, std::string>>& files) {
    HZIP z = AWU::ZipOpen(U(archive));
    ASSERT_NE(z, nullptr);
    int i = 0;
    // Sources are named 0, 1, 2 and so on, not after their entries. So archive names may hold
    // backslashes or be too long for the file system, and any choice based on the extension can
    // come only from the archive name.
    for (const auto& [name, data] : files)
      EXPECT_EQ(AWU::ZipAddFile(z, U(name), U(Source(std::to_string(i++), data))), AWU::ZR_OK)
          << name;
    EXPECT_EQ(AWU::ZipClose(z), AWU::ZR_OK);
  }

  // unzip -t accepts the archive and Python's zipfile extracts `expected`.
  void ExpectToolsRead(const std::vector<std::pair<std::string, std::string>>& expected) {
    EXPECT_EQ(RunTool({"unzip", "-tqq", archive.string()}), 0) << "unzip -t";
    const fs::path out = dir / "extracted";
    fs::create_directories(out);
    // Entries are written under their index, so archive names never become paths on disk. The
    // 'names' file lists them in archive order. testzip returns None when each entry's CRC
    // matches, and exit code 3 marks a mismatch.
    const char* script =
        "import sys, zipfile, os\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "if z.testzip() is not None: sys.exit(3)\n"
        "with open(os.path.join(sys.argv[2], 'names'), 'w', encoding='utf-8') as f:\n"
        "    for i, info in enumerate(z.infolist()):\n"
        "        open(os.path.join(sys.argv[2], str(i)), 'wb').write(z.read(info))\n"
        "        f.write(info.filename + '\\n')\n";
    ASSERT_EQ(RunTool({"python3", "-c", script, archive.string(), out.string()}), 0) << "zipfile";
    std::string names;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      names += expected[i].first + "\n";
      EXPECT_EQ(ReadAll(out / std::to_string(i)), expected[i].second) << expected[i].first;
    }
    // One comparison covers the names, their order and their number: an extra entry would add a
    // line. Python decodes a name as UTF-8 only if its flag says so, so a wrong flag shows up here
    // too.
    EXPECT_EQ(ReadAll(out / "names"), names);
  }

  fs::path dir, archive;
};

// The generator is seeded with salt alone, so a given size and salt yield the same bytes in every
// run. Such data hardly shrinks under deflate, which keeps the packed size near n.
std::string RandomData(std::size_t n, unsigned salt) {
  std::mt19937 rng(salt);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Repetitive(std::size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i)
    s += "[STANDARD]\r\nLogging active=1\r\nPort=COM" + std::to_string(i % 7) + "\r\n";
  // The loop stops at or past n, so the surplus is cut off to give exactly n bytes.
  return s.substr(0, n);
}

TEST_F(Zip, EmptyArchiveIsTheEndRecordAlone) {
  ASSERT_EQ(AWU::ZipClose(AWU::ZipOpen(U(archive))), AWU::ZR_OK);
  const std::string bytes = ReadAll(archive);
  EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // The exit code is the number of entries, so 0 means that zipfile opened the archive and found
  // it empty; an exception would exit with 1.
  EXPECT_EQ(RunTool({"python3", "-c", "import sys,zipfile; sys.exit(len(zipfile.ZipFile(sys.argv[1]).namelist()))",
                 archive.string()}),
            0);
}

TEST_F(Zip, StandardToolsExtractEveryKindOfContent) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.txt", ""},
      {"one.bin", "x"},
      {"VARDOLIN_R8.ini", "[STANDARD]\r\nLogging active=1\r\nDetection active=0\r\n"},
      {"random.dat", RandomData(200000, 1)},
      {"Log/protocol.log", Repetitive(3 << 20)},
      {"packed.ZIP", RandomData(40000, 2)},
      {"Prüfgerät/Gerät.xml", "<a>ä</a>"},
  };
  Pack(files);
  ExpectToolsRead(files);
}

TEST_F(Zip, HeadersCarryTheEntryValues) {
  const fs::path src = Source("settings.ini", Repetitive(5000));
  const fs::path ro = Source("readonly.gz", "not really gzip");
  chmod(ro.c_str(), 0444);
  const std::time_t mtime = 1715953559;  // 2024-05-17 13:45:59 UTC
  const std::time_t atime = 1715960000;
  // utimensat takes the access time first and the modification time second. The two differ so that
  // swapped fields would be noticed.
  struct timespec times[2] = {{atime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, src.c_str(), times, 0);

  HZIP z = AWU::ZipOpen(U(archive));
  ASSERT_EQ(AWU::ZipAddFile(z, U("Ini\\settings.ini"), U(src)), AWU::ZR_OK);
  ASSERT_EQ(AWU::ZipAddFile(z, U("readonly.gz"), U(ro)), AWU::ZR_OK);
  ASSERT_EQ(AWU::ZipClose(z), AWU::ZR_OK);
  const std::string zip = ReadAll(archive);
  const auto e = Parse(zip);
  ASSERT_EQ(e.size(), 2u);

  EXPECT_EQ(e[0].name, "Ini/settings.ini");
  EXPECT_EQ(e[0].madeBy, 0x0B17u);
  EXPECT_EQ(e[0].c.method, 8u);
  EXPECT_EQ(e[0].c.flags, 2u);
  // A DOS date counts years from 1980, so 2024 is 44; month and day follow in four and five bits.
  EXPECT_EQ(e[0].c.date, (44u << 9) | (5u << 5) | 17u);
  EXPECT_EQ(e[0].c.time, (13u << 11) | (45u << 5) | 29u) << "59 s are stored as 29";
  EXPECT_EQ(e[0].c.usize, 5000u);
  EXPECT_EQ(e[0].offset, 0u);
  // The upper 16 bits are a Unix mode: 0x8180 is octal 100600, a regular file that its owner may
  // read and write. For the read-only entry below, 0x8100 is octal 100400.
  EXPECT_EQ(e[0].external, 0x81800000u);
  EXPECT_EQ(e[0].l.extra, 17u);
  EXPECT_EQ(e[0].c.extra, 9u);
  EXPECT_EQ(e[0].localTimes[0], static_cast<std::uint32_t>(mtime));
  EXPECT_EQ(e[0].localTimes[1], static_cast<std::uint32_t>(atime));
  EXPECT_EQ(e[0].centralModified, static_cast<std::uint32_t>(mtime));

  EXPECT_EQ(e[1].c.method, 0u);
  EXPECT_EQ(e[1].c.flags, 0u);
  EXPECT_EQ(e[1].c.csize, 15u);
  // The second entry starts right behind the first one's data: 30 bytes of header, 16 of name
  // ("Ini/settings.ini"), 17 of extra field and the packed data. Nothing may stand between them.
  EXPECT_EQ(e[1].offset, 30u + 16 + 17 + e[0].c.csize);
  EXPECT_EQ(e[1].external, 0x81000001u) << "read-only: no owner write, DOS read-only bit";

  // The rewritten local headers agree with the central directory.
  for (const auto& x : e) {
    EXPECT_EQ(x.l.flags, x.c.flags);
    EXPECT_EQ(x.l.method, x.c.method);
    EXPECT_EQ(x.l.crc, x.c.crc);
    EXPECT_EQ(x.l.csize, x.c.csize);
    EXPECT_EQ(x.l.usize, x.c.usize);
  }
}

TEST_F(Zip, EmptySourceIsADeflatedEntryOfTwoBytes) {
  Pack({{"empty.log", ""}});
  const auto e = Parse(ReadAll(archive));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].c.method, 8u);
  EXPECT_EQ(e[0].c.crc, 0u);
  EXPECT_EQ(e[0].c.usize, 0u);
  // Deflate still needs a final block for no input: 3 bits of block header and a 7-bit end code
  // make 10 bits, rounded up to two bytes.
  EXPECT_EQ(e[0].c.csize, 2u);
}

TEST_F(Zip, AlreadyCompressedExtensionsAreStored) {
  // The match ignores case and needs the whole extension after a dot: "zip" without a dot and
  // "l.zipx" are deflated. Every source is plain text, so the content can't be what decides.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.ZIP", true},  {"b.zip", true},  {"c.Z", true},    {"d.z", true},
      {"e.zoo", true},  {"f.ARC", true},  {"g.lzh", true},  {"h.arj", true},
      {"i.gz", true},   {"j.TgZ", true},  {"k.ini", false}, {"zip", false},
      {"l.zipx", false}, {"m.xml", false},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& c : cases) files.push_back({c.first, "content of " + c.first});
  Pack(files);
  const auto e = Parse(ReadAll(archive));
  ASSERT_EQ(e.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(e[i].c.method, cases[i].second ? 0u : 8u) << cases[i].first;
    EXPECT_EQ(e[i].c.flags, cases[i].second ? 0u : 2u) << cases[i].first;
  }
}

TEST_F(Zip, DosTimeIsUtcInTwoSecondSteps) {
  struct TCase {
    std::time_t t;
    std::uint32_t date, time;
  };
  // The first case is the earliest date the format can hold, with a year field of 0. The others
  // take the last second of a year and a leap day. The expected values are UTC, whatever the time
  // zone of the machine.
  const std::vector<TCase> cases = {
      {315532800, (0u << 9) | (1u << 5) | 1u, 0u},                                 // 1980-01-01 00:00:00
      {1735689599, (44u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u},  // 2024-12-31 23:59:59
      {1709208000 + 58, (44u << 9) | (2u << 5) | 29u, (12u << 11) | (0u << 5) | 29u},  // 2024-02-29 12:00:58
  };
  HZIP z = AWU::ZipOpen(U(archive));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path p = Source(std::to_string(i), "t");
    struct timespec times[2] = {{cases[i].t, 0}, {cases[i].t, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
    ASSERT_EQ(AWU::ZipAddFile(z, U(std::to_string(i)), U(p)), AWU::ZR_OK);
  }
  ASSERT_EQ(AWU::ZipClose(z), AWU::ZR_OK);
  const auto e = Parse(ReadAll(archive));
  ASSERT_EQ(e.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(e[i].c.date, cases[i].date) << i;
    EXPECT_EQ(e[i].c.time, cases[i].time) << i;
  }
}

TEST_F(Zip, NamesUseSlashesAndFlagUtf8) {
  // One byte and 200 two-byte characters make 401 bytes. The leading "a" puts each "ä" at an odd
  // offset, so a plain cut at 260 would split the one at 259; the name must end at 1 + 129 * 2 =
  // 259 bytes.
  const std::string longName = "a" + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "ä";
    return s;
  }();
  Pack({{"Data\\Sub\\file.txt", "1"}, {"plain.txt", "2"}, {"Prüfung.xml", "3"}, {longName, "4"}});
  const auto e = Parse(ReadAll(archive));
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].name, "Data/Sub/file.txt");
  EXPECT_EQ(e[0].c.flags & 0x800, 0u);
  EXPECT_EQ(e[1].c.flags & 0x800, 0u);
  EXPECT_EQ(e[2].name, "Prüfung.xml");
  EXPECT_EQ(e[2].c.flags, 0x802u) << "UTF-8 flag with the compression option";
  EXPECT_EQ(e[2].l.flags, 0x802u);
  // Cut to 260 bytes without splitting a character.
  EXPECT_EQ(e[3].name, longName.substr(0, 259));
  ExpectToolsRead({{"Data/Sub/file.txt", "1"},
                   {"plain.txt", "2"},
                   {"Prüfung.xml", "3"},
                   {longName.substr(0, 259), "4"}});
}

TEST_F(Zip, UnreadableSourceGives0x200AndTheArchiveStaysUsable) {
  HZIP z = AWU::ZipOpen(U(archive));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(AWU::ZipAddFile(z, U("a.txt"), U(Source("a.txt", "first"))), AWU::ZR_OK);
  EXPECT_EQ(AWU::ZipAddFile(z, U("missing.txt"), U(dir / "missing.txt")), AWU::ZR_NOFILE);
  // A folder is a case of its own: on Linux it can be opened for reading, and only the read itself
  // fails.
  fs::create_directories(dir / "folder");
  EXPECT_EQ(AWU::ZipAddFile(z, U("folder"), U(dir / "folder")), AWU::ZR_NOFILE);
  EXPECT_EQ(AWU::ZipAddFile(z, U("b.txt"), U(Source("b.txt", "second"))), AWU::ZR_OK);
  EXPECT_EQ(AWU::ZipClose(z), AWU::ZR_OK);
  ExpectToolsRead({{"a.txt", "first"}, {"b.txt", "second"}});
}

TEST_F(Zip, MissingHandleOrNameGives0x10000) {
  const fs::path src = Source("a.txt", "a");
  EXPECT_EQ(AWU::ZipAddFile(nullptr, U("a.txt"), U(src)), AWU::ZR_ARGS);
  EXPECT_EQ(AWU::ZipClose(nullptr), AWU::ZR_ARGS);
  EXPECT_EQ(AWU::ZipOpen(U(dir / "no" / "such" / "dir.zip")), nullptr);
  HZIP z = AWU::ZipOpen(U(archive));
  EXPECT_EQ(AWU::ZipAddFile(z, U(""), U(src)), AWU::ZR_ARGS);
  EXPECT_EQ(AWU::ZipClose(z), AWU::ZR_OK);
  // The refused addition leaves nothing behind: closing writes just the 22-byte end record.
  EXPECT_EQ(ReadAll(archive).size(), 22u);
}

TEST_F(Zip, FailedHeaderWriteGives0x400) {
  // /dev/full opens normally but fails each write with "no space left", so the error first appears
  // when the entry is written, and again when closing writes the directory.
  HZIP z = AWU::ZipOpen(U("/dev/full"));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(AWU::ZipAddFile(z, U("a.txt"), U(Source("a.txt", "a"))), AWU::ZR_WRITE);
  EXPECT_EQ(AWU::ZipClose(z), AWU::ZR_WRITE);
}

// The archive file may not grow past a size limit; writes of entry data that
// cross it fail. The failed entry is reported and leaves no trace.
TEST_F(Zip, FailedDataWriteGives0x400AndLeavesNoBrokenEntry) {
  for (const char* bigName : {"big.dat", "big.gz"}) {  // deflated and stored data
    SCOPED_TRACE(bigName);
    // Both sources are written before the limit is set, since it applies to every file the process
    // writes. Random data stays far above 100000 bytes even when deflated, so both names cross the
    // limit.
    const fs::path big = Source("big", RandomData(300000, 3));
    const fs::path small = Source("small", Repetitive(10000));
    HZIP z = AWU::ZipOpen(U(archive));
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(AWU::ZipAddFile(z, U("first.txt"), U(small)), AWU::ZR_OK);

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Crossing the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns an error that the ZIP writer can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered; a process may raise it again up to the unchanged hard limit
    // without special rights.
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked only after the limit and the signal handler are restored, so
    // that test output is written under normal conditions.
    const auto r = AWU::ZipAddFile(z, U(bigName), U(big));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r, AWU::ZR_WRITE);

    // Adding another entry after the failure shows that the writer goes on from a sound position;
    // the tools must then find exactly the first and last entries.
    ASSERT_EQ(AWU::ZipAddFile(z, U("last.txt"), U(small)), AWU::ZR_OK);
    ASSERT_EQ(AWU::ZipClose(z), AWU::ZR_OK);
    ExpectToolsRead({{"first.txt", Repetitive(10000)}, {"last.txt", Repetitive(10000)}});
  }
}

}  // namespace
