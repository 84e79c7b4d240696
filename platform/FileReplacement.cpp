#include "FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace Platform {

namespace {

// What the name of a new file adds to the target's name: a leading dot, ".~"
// and six letters or digits.
constexpr std::size_t kAddedChars = 9;
constexpr std::size_t kUniqueChars = 6;

// The file a path stands for: the path itself, or the file its links lead
// to. False (errno set) for a link that leads nowhere.
bool FileOf(const std::string& path, std::string& file) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    file = path;
    return true;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return false;
  file = real;
  std::free(real);
  return true;
}

// The first bytes of a UTF-8 name, at most count, cut between characters.
std::string Head(const std::string& name, std::size_t count) {
  if (name.size() <= count) return name;
  while (count > 0 && (static_cast<unsigned char>(name[count]) & 0xC0) == 0x80) --count;
  return name.substr(0, count);
}

std::string UniqueChars() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string s;
  for (std::size_t i = 0; i < kUniqueChars; ++i) s += kChars[random() % (sizeof kChars - 1)];
  return s;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) : path_(path) {
  if (!Open()) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_ && !temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
  if (folder_ >= 0) ::close(folder_);
}

bool FileReplacement::Fail(int error) {
  if (error_ == 0) error_ = error ? error : EIO;
  return false;
}

bool FileReplacement::Open() {
  std::string file;
  if (!FileOf(path_, file)) return Fail(errno);
  const std::size_t slash = file.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : file.substr(0, slash));
  target_ = slash == std::string::npos ? file : file.substr(slash + 1);
  if (target_.empty()) return Fail(EISDIR);
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return Fail(errno);

  struct stat old {};
  const bool existed = ::fstatat(folder_, target_.c_str(), &old, 0) == 0;
  if (!existed && errno != ENOENT) return Fail(errno);
  if (existed && S_ISDIR(old.st_mode)) return Fail(EISDIR);
  if (existed && !S_ISREG(old.st_mode)) {
    notRegular_ = true;
    return Fail(EACCES);
  }

  const long longest = ::fpathconf(folder_, _PC_NAME_MAX);
  const std::size_t room = longest > static_cast<long>(kAddedChars) ? static_cast<std::size_t>(longest) : 255;
  const std::string prefix = "." + Head(target_, room - kAddedChars) + ".~";
  RemoveLeftOvers(prefix, prefix.size() + kUniqueChars);

  // A name nobody holds, locked by this process; a name whose file a
  // look for left-overs took away between creating and locking is given up.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string name = prefix + UniqueChars();
    const int fd = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(errno);
    }
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && ::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named)) {
      fd_ = fd;
      temp_ = name;
    } else {
      ::close(fd);
    }
  }
  if (fd_ < 0) return Fail(EEXIST);

  // The new file is private until it has the mode of the one it replaces.
  mode_t mode = 0;
  if (existed) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) return Fail(errno);
  return true;
}

// Removes the new files of earlier replacements whose writer is gone: a
// file of the name is locked for as long as its writer lives.
void FileReplacement::RemoveLeftOvers(const std::string& prefix, std::size_t nameLength) const {
  const int listed = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name.size() != nameLength || name.compare(0, prefix.size(), prefix) != 0) continue;
    const int fd = ::openat(folder_, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder_, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
      ::unlinkat(folder_, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

bool FileReplacement::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n == 0 ? EIO : errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FileReplacement::Commit() {
  if (error_ != 0) return false;
  // Renamed while still open, so that it stays locked until it is in place.
  if (::fsync(fd_) != 0 || ::renameat(folder_, temp_.c_str(), folder_, target_.c_str()) != 0)
    return Fail(errno);
  placed_ = true;
  ::close(fd_);
  fd_ = -1;
  (void)::fsync(folder_);
  return true;
}

UnicodeString FileReplacement::Reason() const {
  if (notRegular_) return u"Not a regular file";
  return UnicodeString::FromUtf8(std::strerror(error_));
}

UnicodeString FileReplacement::Failure() const {
  return UnicodeString::FromUtf8(path_) + u": " + Reason();
}

UnicodeString ReplaceFileContent(const UnicodeString& path, std::string_view bytes) {
  FileReplacement file(path.ToUtf8());
  if (file.Write(bytes) && file.Commit()) return UnicodeString();
  return file.Failure();
}

}  // namespace Platform
