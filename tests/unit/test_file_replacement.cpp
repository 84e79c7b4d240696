// A file replaced whole: what the writers of whole files share beyond the
// situations of FileReplacementRows.h, which each writer's test runs.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "FileReplacement.h"
#include "FileReplacementRows.h"
#include "Past2038.h"
#include "Sandbox.h"

// Faults injected into this process's calls of fsync and fallocate. The
// program's own definitions of the C library's functions come before the
// library's, for the calls of the run-time library too, so the faults reach
// the replacement wherever the program runs (also under qemu-i386, which
// has no seccomp). Each is inert until a test sets its fault.
namespace {
struct Fault {
  int error = 0;  // 0: none
  int fd = -1;    // -1: every descriptor
  bool Hits(int on) const { return error != 0 && (fd < 0 || fd == on); }
};
Fault g_fsyncFault, g_fallocateFault;

// The symbol of fallocate that this program's calls name (64-bit offsets on
// a 32-bit system have a function of their own).
#ifdef __USE_FILE_OFFSET64
constexpr const char* kFallocate = "fallocate64";
#else
constexpr const char* kFallocate = "fallocate";
#endif

// The C library's own definition of the function.
template <class Fn>
Fn Library(const char* symbol) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, symbol));
}
}  // namespace

extern "C" int fsync(int fd) {
  if (g_fsyncFault.Hits(fd)) {
    errno = g_fsyncFault.error;
    return -1;
  }
  static const auto next = Library<int (*)(int)>("fsync");
  return next(fd);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (g_fallocateFault.Hits(fd)) {
    errno = g_fallocateFault.error;
    return -1;
  }
  static const auto next = Library<int (*)(int, int, off_t, off_t)>(kFallocate);
  return next(fd, mode, offset, length);
}

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A store that looks for left-overs of killed stores leaves the new file of
// a store still writing, which then takes the file's place.
TEST(FileReplacement, TheNewFileOfAStoreStillWritingStays) {
  TH::Sandbox box;
  const fs::path folder = box.Path("files");
  fs::create_directory(folder);
  const std::string file = (folder / "a.ini").string();
  filereplacement::Old(file, 0640);
  Platform::FileReplacement writing(file);
  ASSERT_TRUE(writing.Write("first"));
  EXPECT_EQ(Platform::ReplaceFileContent(UnicodeString::FromUtf8(file), "second"), u"");
  EXPECT_TRUE(writing.Commit()) << writing.Failure().ToUtf8();
  EXPECT_EQ(ReadAll(file), "first");
  EXPECT_EQ(filereplacement::Listing(folder), "a.ini");
}

// A file of a left-over's name whose mode is neither the one a new file is
// made with nor the one it takes is somebody's own: it stays.
TEST(FileReplacement, ALeftOverOfAnotherModeStays) {
  TH::Sandbox box;
  const fs::path folder = box.Path("files");
  fs::create_directory(folder);
  const fs::path file = folder / "a.ini";
  filereplacement::Old(file, 0640);
  filereplacement::KilledStore(file);
  fs::path leftOver;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path() != file) leftOver = e.path();
  fs::permissions(leftOver, fs::perms(0644));
  EXPECT_EQ(Platform::ReplaceFileContent(UnicodeString::FromUtf8(file.string()), "new"), u"");
  EXPECT_TRUE(fs::exists(leftOver));
}

// The descriptor this process holds on the folder; -1 when there is none.
int DescriptorOf(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(e.path(), ec) == folder) return std::stoi(e.path().filename().string());
  }
  return -1;
}

// From now on, this process's calls of the function fail with the error
// (with fd, only those on that descriptor); false when the run-time
// library's calls would not reach the fault.
bool FailCalls(Fault& fault, const char* symbol, void* own, int error, int fd = -1) {
  fault = {error, fd};
  return ::dlsym(RTLD_DEFAULT, symbol) == own;
}

// From now on, this process has no fallocate, as on a file system without it.
bool WithoutFallocate() {
  return FailCalls(g_fallocateFault, kFallocate, reinterpret_cast<void*>(&::fallocate), EOPNOTSUPP);
}

// A file the user may write in a folder he may not is written where it is
// also on a file system without fallocate, shorter or longer than before: the
// room is taken another way (the write-only file cannot be read), first, so
// that a full disk leaves the file as it was.
TEST(FileReplacement, InPlaceWithoutFallocate) {
  TH::Sandbox box;
  const fs::path folder = fs::canonical(box.Root()) / "files";
  const std::string old(5000, 'o');
  const struct {
    const char* what;
    std::size_t length;  // of the new content
    rlim_t limit;        // the file-size limit (0: none), as a full disk
    const char* reason;  // the failure; none: written
  } cases[] = {{"shorter", 3000, 0, nullptr}, {"longer", 7000, 0, nullptr}, {"a full disk", 10000, 8192, "File too large"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(folder);
    const fs::path file = folder / "a.ini";
    std::ofstream(file) << old;
    fs::permissions(file, fs::perms(0640));
    const auto oldTime = fs::last_write_time(file) - std::chrono::hours(24);
    fs::last_write_time(file, oldTime);
    fs::permissions(folder, fs::perms(0555));
    const std::string content(c.length, 'n');
    const pid_t child = ::fork();
    if (child == 0) {
      const filereplacement::PermissionsBind bind;
      if (!bind.Bound()) ::_exit(4);
      if (!WithoutFallocate()) ::_exit(3);
      const filereplacement::FileSizeLimit limit(c.limit);
      const UnicodeString failure = Platform::ReplaceFileContent(UnicodeString::FromUtf8(file.string()), content);
      const std::string expected = c.reason ? file.string() + ": " + c.reason : std::string();
      ::_exit(failure.ToUtf8() == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(folder, fs::perms(0755));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "the superuser's permissions cannot be bound";
    ASSERT_NE(WEXITSTATUS(status), 3) << "fallocate could not be taken away";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not the outcome expected";
    const std::string held = ReadAll(file);
    EXPECT_TRUE(held == (c.reason ? old : content)) << "the file holds " << held.size() << " bytes, from \""
                                                    << held.substr(0, 8) << "\"";
    // A write that failed leaves the file as it was, its time too.
    if (c.reason) EXPECT_TRUE(fs::last_write_time(file) == oldTime) << "the file's time changed";
    EXPECT_EQ(filereplacement::Listing(folder), "a.ini");
    fs::remove_all(folder);
  }
}

// A user who may write a file that he does not own (so he cannot give it back
// its time), in a folder he may not write, without fallocate: on a full disk
// the write fails before it touches the file; on a file system that tells no
// size (ramfs) it is written.
TEST(FileReplacement, InPlaceWithoutFallocateOnADiskOfItsOwn) {
  const struct {
    const char* what;
    const char* type;
    const char* options;
    bool full;
  } cases[] = {{"a full disk", "tmpfs", "size=256k", true}, {"a file system that tells no size", "ramfs", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TH::Sandbox box;
    const fs::path disk = fs::canonical(box.Root()) / "disk";
    fs::create_directory(disk);
    const std::string old(5000, 'o'), content(20000, 'n');
    const pid_t child = ::fork();
    if (child == 0) {
      // A disk of its own, seen by this process alone.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("vard-test", disk.c_str(), c.type, 0, c.options) != 0)
        ::_exit(4);
      const fs::path folder = disk / "files";
      const fs::path file = folder / "a.ini";
      fs::create_directory(folder);
      std::ofstream(file) << old;
      const auto oldTime = fs::last_write_time(file) - std::chrono::hours(24);
      fs::last_write_time(file, oldTime);
      if (::chown(file.c_str(), 65534, 65534) != 0) ::_exit(4);
      fs::permissions(file, fs::perms(0666));
      if (c.full) {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
      }
      fs::permissions(folder, fs::perms(0555));
      const filereplacement::PermissionsBind bind(true);
      if (!bind.Bound()) ::_exit(4);
      if (!WithoutFallocate()) ::_exit(3);
      const UnicodeString failure = Platform::ReplaceFileContent(UnicodeString::FromUtf8(file.string()), content);
      const std::string expected = c.full ? file.string() + ": No space left on device" : std::string();
      if (failure.ToUtf8() != expected) ::_exit(1);
      if (!c.full) ::_exit(ReadAll(file) == content ? 0 : 2);
      ::_exit(ReadAll(file) == old && fs::last_write_time(file) == oldTime ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "no disk of the test's own (it needs the superuser)";
    ASSERT_NE(WEXITSTATUS(status), 3) << "fallocate could not be taken away";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not the outcome expected, 2: the file (or its time) not as expected";
  }
}

// A folder that cannot be synced after the rename may lose the new file in a
// crash: the replacement says so instead of reporting success. The file
// holds the new content meanwhile.
TEST(FileReplacement, AFolderThatCannotBeSyncedIsTold) {
  TH::Sandbox box;
  const fs::path folder = fs::canonical(box.Root()) / "files";
  fs::create_directory(folder);
  const fs::path file = folder / "a.ini";
  filereplacement::Old(file, 0640);
  const pid_t child = ::fork();
  if (child == 0) {
    Platform::FileReplacement replacement(file.string());
    const int fd = DescriptorOf(folder);
    if (fd < 0 || !FailCalls(g_fsyncFault, "fsync", reinterpret_cast<void*>(&::fsync), EIO, fd)) ::_exit(3);
    if (replacement.Write("new") && replacement.Commit()) ::_exit(1);
    const bool told = replacement.Error() == EIO &&
                      replacement.Failure().ToUtf8() == file.string() + ": Input/output error";
    ::_exit(told ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "the folder's syncs could not be made to fail";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as success, 2: another error";
  EXPECT_EQ(ReadAll(file), "new");
  EXPECT_EQ(filereplacement::Listing(folder), "a.ini");
}

// --- copies ------------------------------------------------------------------

// A source file dated past January 2038, of more bytes than a full disk of
// the rows takes.
fs::path SourceDatedPast2038(const fs::path& folder) {
  const fs::path source = folder / "source.xml";
  std::ofstream(source) << std::string(200, 's');
  past2038::Date(source.string());
  return source;
}

// A copy takes the target's place as a whole file does, or leaves it as it
// was; a source dated past 2038 is copied as any other.
TEST(FileCopy, ReplacesTheTargetWholeOrNotAtAll) {
  using namespace filereplacement;
  TH::Sandbox box;
  const fs::path root = fs::canonical(box.Root());
  const fs::path source = SourceDatedPast2038(root);
  RunRows(Rows("copy.xml", fs::perms(0444)), root, [&](const Row& row, const fs::path& d) {
    const FileSizeLimit limit(row.fullDisk ? 64 : 0);
    const Platform::FileCopy copy = Platform::CopyFile(source.string(), (d / row.name).string());
    EXPECT_EQ(copy.reason.ToUtf8(), row.reason ? row.reason : "");
    EXPECT_FALSE(copy.inSource);
    ExpectAfter(row, d, [&](const std::string& bytes) { EXPECT_EQ(bytes, ReadAll(source)); });
  });
}

// A copy never goes onto its own source, by whatever name the target leads
// to it; a source that cannot be read is told as such. Either way the
// target, and the source, stay as they were.
TEST(FileCopy, NeverOntoItsSourceAndNothingWrittenFromASourceThatCannotBeRead) {
  TH::Sandbox box;
  const fs::path d = fs::canonical(box.Root()) / "files";
  fs::create_directory(d);
  const fs::path source = SourceDatedPast2038(d);
  const std::string bytes = ReadAll(source);
  fs::create_symlink("source.xml", d / "link");
  fs::create_hard_link(source, d / "hard");
  fs::create_directory(d / "folder");
  std::ofstream(d / "target") << "old";
  const struct {
    const char* what;
    fs::path from, to;
    bool inSource;
    const char* reason;
  } cases[] = {
      {"the source itself", source, source, false, "The source and the target are one file"},
      {"a link to the source", source, d / "link", false, "The source and the target are one file"},
      {"a link to the source as the source", d / "link", source, false, "The source and the target are one file"},
      {"another name of the source", source, d / "hard", false, "The source and the target are one file"},
      {"a source that does not exist", d / "none", d / "target", true, "No such file or directory"},
      {"a folder as the source", d / "folder", d / "target", true, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Platform::FileCopy copy = Platform::CopyFile(c.from.string(), c.to.string());
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.inSource, c.inSource);
    EXPECT_EQ(copy.reason.ToUtf8(), c.reason);
    EXPECT_EQ(ReadAll(source), bytes);
    EXPECT_EQ(ReadAll(d / "target"), "old");
    EXPECT_EQ(filereplacement::Listing(d), "folder/, hard, link -> source.xml, source.xml, target");
  }
}

}  // namespace
