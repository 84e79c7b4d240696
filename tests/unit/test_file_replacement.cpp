// A file replaced whole: what the writers of whole files share beyond the
// situations of FileReplacementRows.h, which each writer's test runs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileReplacement.h"
#include "FileReplacementRows.h"
#include "Sandbox.h"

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

// From now on, this process's calls of the system call fail with the error
// (with fd, only those on that descriptor).
bool FailCalls(int call, int error, int fd = -1) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, static_cast<std::uint8_t>(fd < 0 ? 1 : 3)),
  };
  if (fd >= 0) {
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// From now on, this process has no fallocate, as on a file system without
// it: glibc's posix_fallocate then takes room its own way.
bool WithoutFallocate() {
  if (!FailCalls(SYS_fallocate, EOPNOTSUPP)) return false;
  const int probe = ::open("/dev/null", O_WRONLY);
  const bool none = ::syscall(SYS_fallocate, probe, 0, 0L, 1L) != 0 && errno == EOPNOTSUPP;
  ::close(probe);
  return none;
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
    if (fd < 0 || !FailCalls(SYS_fsync, EIO, fd)) ::_exit(3);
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

}  // namespace
