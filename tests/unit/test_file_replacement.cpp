// A file replaced whole: what the writers of whole files share beyond the
// situations of FileReplacementRows.h, which each writer's test runs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <string>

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

// From now on, this process's syncs of the descriptor fail with EIO.
bool FailSyncsOf(int fd) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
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
    if (fd < 0 || !FailSyncsOf(fd)) ::_exit(3);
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
