// The situations a file is replaced in, for every writer that puts a whole
// file in place (the export's copy, the settings file): what the folder holds
// before, the name written, and what must hold afterwards. Each writer's test
// runs every row through its own way of writing.
#pragma once
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "FileReplacement.h"

namespace filereplacement {

namespace fs = std::filesystem;

// A file "old" of the mode.
inline void Old(const fs::path& file, unsigned mode) {
  std::ofstream(file) << "old";
  fs::permissions(file, fs::perms(mode));
}

inline unsigned CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The entries in name order, as Listing gives them.
inline std::string Entries(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// What the folder holds, in name order: a folder with "/", a link with where
// it leads.
inline std::string Listing(const fs::path& d) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(d)) {
    std::string name = e.path().lexically_relative(d).string();
    if (e.is_symlink()) name += " -> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) name += "/";
    names.push_back(name);
  }
  return Entries(std::move(names));
}

// While it lives, files may not grow past the size (0: no limit), as on a
// full disk; a write beyond fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : on_(bytes != 0) {
    if (!on_) return;
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    if (!on_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool on_;
  struct rlimit saved_ {};
  void (*signal_)(int) = nullptr;
};

// What a store of the file leaves when its process is killed between
// writing the new file and renaming it: that file beside the target.
inline void KilledStore(const fs::path& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    Platform::FileReplacement file(target.string());
    file.Write("half of the new");
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const fs::path folder = target.parent_path();
  ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
      << "the killed store left its new file: " << Listing(folder);
}

// While it lives, the superuser is bound by the permissions of files and
// folders as every other user is (its capabilities to override them are put
// aside); for another user it changes nothing. Bound tells whether that holds.
class PermissionsBind {
 public:
  // `notOwner`: also as a user who does not own the files he may write (he
  // cannot set their times).
  explicit PermissionsBind(bool notOwner = false) {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, saved_) != 0) {
      bound_ = false;
      return;
    }
    __user_cap_data_struct bound[2] = {saved_[0], saved_[1]};
    bound[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (notOwner) bound[0].effective &= ~(1u << CAP_FOWNER);
    bound_ = ::syscall(SYS_capset, &header_, bound) == 0;
    restore_ = bound_;
  }
  ~PermissionsBind() {
    if (restore_) ::syscall(SYS_capset, &header_, saved_);
  }
  PermissionsBind(const PermissionsBind&) = delete;
  PermissionsBind& operator=(const PermissionsBind&) = delete;
  bool Bound() const { return bound_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool bound_ = true;
  bool restore_ = false;
};

struct Row {
  std::string what;
  std::function<void(const fs::path&)> before;  // what the folder holds
  std::string name;    // the name written, in the folder
  bool asked;          // something of the name is there (the export asks to replace it)
  bool fullDisk;       // the file system takes the first 64 bytes of a file only
  const char* reason;  // the system's reason of a failure; none: written
  std::string file;    // where the bytes end up (or stay); empty: nowhere
  fs::perms mode;      // the mode of that file
  bool otherOwner;     // it keeps the owner 4321:4321
  std::string folder;  // what the folder holds afterwards
  bool readOnlyFolder = false;  // the user may not write the folder (mode 0555)
};

// The rows for a file of the name (with its extension); a read-only file has
// the mode readOnlyAfter once written.
inline std::vector<Row> Rows(const std::string& name, fs::perms readOnlyAfter) {
  const std::string ext = fs::path(name).extension().string();
  const std::string longest = std::string(255 - ext.size(), 'n') + ext;
  const fs::perms usual = fs::perms(0666 & ~CurrentUmask());
  const fs::perms none = fs::perms::none;
  return {
      {"a new file", [](const fs::path&) {}, name, false, false, nullptr, name, usual, false, name},
      {"a private file", [=](const fs::path& d) { Old(d / name, 0600); }, name, true, false, nullptr,
       name, fs::perms(0600), false, name},
      {"a read-only file", [=](const fs::path& d) { Old(d / name, 0444); }, name, true, false,
       nullptr, name, readOnlyAfter, false, name},
      {"a file of another owner",
       [=](const fs::path& d) {
         Old(d / name, 0640);
         ASSERT_EQ(::chown((d / name).c_str(), 4321, 4321), 0);
       },
       name, true, false, nullptr, name, fs::perms(0640), true, name},
      {"a link to a file",
       [=](const fs::path& d) {
         fs::create_directory(d / "real");
         Old(d / "real" / name, 0600);
         fs::create_symlink("real/" + name, d / name);
       },
       name, true, false, nullptr, "real/" + name, fs::perms(0600), false,
       name + " -> real/" + name + ", real/, real/" + name},
      {"a name of 255 characters", [=](const fs::path& d) { Old(d / longest, 0640); }, longest, true,
       false, nullptr, longest, fs::perms(0640), false, longest},
      {"a store killed between writing and renaming",
       [=](const fs::path& d) {
         Old(d / name, 0640);
         KilledStore(d / name);
       },
       name, true, false, nullptr, name, fs::perms(0640), false, name},
      {"a full disk", [=](const fs::path& d) { Old(d / name, 0640); }, name, true, true,
       "File too large", name, fs::perms(0640), false, name},
      {"a folder that does not exist", [](const fs::path&) {}, "none/" + name, false, false,
       "No such file or directory", "", none, false, ""},
      {"a link to a file not yet made",
       [=](const fs::path& d) { fs::create_symlink("gone" + ext, d / name); }, name, false, false, nullptr,
       "gone" + ext, usual, false, Entries({"gone" + ext, name + " -> gone" + ext})},
      {"a link into a folder that does not exist",
       [=](const fs::path& d) { fs::create_symlink("none/gone" + ext, d / name); }, name, false, false,
       "No such file or directory", "", none, false, name + " -> none/gone" + ext},
      {"a user's file that looks like a left-over",
       [=](const fs::path& d) {
         Old(d / name, 0640);
         Old(d / ("." + name + ".~backup"), 0640);
       },
       name, true, false, nullptr, name, fs::perms(0640), false, Entries({"." + name + ".~backup", name})},
      {"a file the user may write in a folder he may not", [=](const fs::path& d) { Old(d / name, 0640); },
       name, true, false, nullptr, name, fs::perms(0640), false, name, true},
      {"a full disk below a folder the user may not write", [=](const fs::path& d) { Old(d / name, 0640); },
       name, true, true, "File too large", name, fs::perms(0640), false, name, true},
      {"a new file in a folder the user may not write", [](const fs::path&) {}, name, false, false,
       "Permission denied", "", none, false, "", true},
      {"a folder of the name",
       [=](const fs::path& d) {
         fs::create_directory(d / name);
         std::ofstream(d / name / "inner") << "kept";
       },
       name, true, false, "Is a directory", "", none, false, name + "/, " + name + "/inner"},
      {"a pipe of the name", [=](const fs::path& d) { ASSERT_EQ(::mkfifo((d / name).c_str(), 0644), 0); },
       name, true, false, "Not a regular file", "", none, false, name},
  };
}

// Runs each row in a folder of its own below root, made as the row says; a
// row's read-only folder is run with the permissions binding. Only the
// superuser can give a file another owner, and only where the superuser can
// be bound by permissions do they bite it: otherwise such a row is not run,
// and the test ends as skipped once the other rows have run.
inline void RunRows(const std::vector<Row>& rows, const fs::path& root,
                    const std::function<void(const Row&, const fs::path&)>& run) {
  int n = 0;
  std::string notRun;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.otherOwner && ::geteuid() != 0) {
      notRun = "row \"" + row.what + "\" not run: only the superuser can give a file another owner";
      continue;
    }
    const fs::path d = root / ("row" + std::to_string(++n));
    fs::create_directory(d);
    row.before(d);
    if (!row.readOnlyFolder) {
      run(row, d);
      continue;
    }
    fs::permissions(d, fs::perms(0555));
    {
      const PermissionsBind bind;
      if (bind.Bound()) run(row, d);
      else notRun = "row \"" + row.what + "\" not run: the superuser's permissions cannot be bound";
    }
    fs::permissions(d, fs::perms(0755));
  }
  if (!notRun.empty()) GTEST_SKIP() << notRun;
}

// The file's bytes, mode and owner and the folder's entries as the row says;
// written: the bytes a written file holds.
inline void ExpectAfter(const Row& row, const fs::path& d, const std::function<void(const std::string&)>& written) {
  if (!row.file.empty()) {
    const fs::path file = d / row.file;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (row.reason) EXPECT_EQ(bytes, "old");
    else written(bytes);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(fs::perms(st.st_mode & 07777), row.mode);
    EXPECT_EQ(st.st_uid, row.otherOwner ? 4321u : ::geteuid());
    EXPECT_EQ(st.st_gid, row.otherOwner ? 4321u : ::getegid());
  }
  EXPECT_EQ(Listing(d), row.folder);
}

}  // namespace filereplacement
