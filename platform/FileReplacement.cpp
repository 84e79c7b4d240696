#include "FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "FileQueries.h"

namespace Platform {

namespace {

// What the name of a new file adds to the target's name: a leading dot, ".~"
// and six letters or digits, four drawn at random and two that check them.
constexpr std::size_t kAddedChars = 9;
constexpr std::size_t kRandomChars = 4;
constexpr std::size_t kUniqueChars = 6;
constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kCharCount = sizeof kChars - 1;
// The mode a new file is made with, before it takes the target's.
constexpr mode_t kCreatedMode = 0600;
// The most links followed from the path to the file.
constexpr int kMostLinks = 40;

// The file a path stands for: the path itself, or the file its links lead
// to, which need not exist yet (a link to a file not yet made leads to where
// it is made). False (errno set) for links that go round in a circle.
bool FileOf(const std::string& path, std::string& file) {
  file = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(file.c_str(), to.data(), to.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= to.size()) {  // the link grew meanwhile
      errno = ENAMETOOLONG;
      return false;
    }
    to.resize(static_cast<std::size_t>(n));
    // A relative link leads on from its own folder (which the system then
    // finds as it finds any path, ".." included).
    const std::size_t slash = file.rfind('/');
    file = (to.rfind('/', 0) == 0 || slash == std::string::npos) ? to : file.substr(0, slash + 1) + to;
  }
  errno = ELOOP;
  return false;
}

// The first bytes of a UTF-8 name, at most count, cut between characters.
std::string Head(const std::string& name, std::size_t count) {
  if (name.size() <= count) return name;
  while (count > 0 && (static_cast<unsigned char>(name[count]) & 0xC0) == 0x80) --count;
  return name.substr(0, count);
}

// The two characters that follow the random ones.
std::string CheckChars(std::string_view random) {
  std::uint32_t h = 2166136261u;
  for (const char c : random) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  h %= kCharCount * kCharCount;
  return {kChars[h / kCharCount], kChars[h % kCharCount]};
}

// Whether the file system plainly lacks the room for `bytes` more bytes (for
// this user: the superuser may use the blocks kept back for him). A file
// system that tells no size (ramfs) lacks nothing here.
bool PlainlyFull(int fd, off_t bytes) {
  struct statvfs fs {};
  if (bytes <= 0 || ::fstatvfs(fd, &fs) != 0 || fs.f_frsize == 0 || fs.f_blocks == 0) return false;
  const unsigned long long needed = (static_cast<unsigned long long>(bytes) + fs.f_frsize - 1) / fs.f_frsize;
  return needed > (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail);
}

// Writes the holes of the file below `size` with the zeros they read as and
// grows it with zeros up to `size`, which changes no byte it holds (for a
// file system without fallocate); 0, or the errno value why not.
int FillHoles(int fd, off_t size, const struct stat& st) {
  static const char kZeros[65536] = {};
  int error = 0;
  for (off_t at = 0; at < size && error == 0;) {
    // Without a hole search only the part beyond the end is a hole.
    off_t hole = ::lseek(fd, at, SEEK_HOLE);
    if (hole < 0) hole = std::max(at, st.st_size);
    if (hole >= size) break;
    const off_t data = ::lseek(fd, hole, SEEK_DATA);
    const off_t end = data < 0 || data > size ? size : data;
    for (at = hole; at < end && error == 0;) {
      const ssize_t n = ::pwrite(fd, kZeros, static_cast<std::size_t>(std::min<off_t>(end - at, sizeof kZeros)), at);
      if (n > 0) at += n;
      else if (n == 0 || errno != EINTR) error = n == 0 ? EIO : errno;
    }
  }
  return error;
}

// Takes the room for the first `size` bytes of the file, which may be open
// for writing only; 0, or the errno value why not. A disk that plainly lacks
// the room is told before the file is touched (a failed fallocate may change
// its time already); where the file system has no fallocate the holes are
// filled (FillHoles). A failure cuts the file back to its length and gives it
// back its times (where the user may set them), so that it is left as it was.
int TakeRoom(int fd, off_t size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (PlainlyFull(fd, size - static_cast<off_t>(st.st_blocks) * 512)) return ENOSPC;
  int error = ::fallocate(fd, 0, 0, size) == 0 ? 0 : errno;
  if (error == EOPNOTSUPP || error == ENOSYS) error = FillHoles(fd, size, st);
  if (error != 0) {
    (void)::ftruncate(fd, st.st_size);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(fd, times);
  }
  return error;
}

// A descriptor closed when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string UniqueChars() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string s;
  for (std::size_t i = 0; i < kRandomChars; ++i) s += kChars[random() % kCharCount];
  return s + CheckChars(s);
}

bool IsUniqueChars(std::string_view s) {
  if (s.size() != kUniqueChars) return false;
  for (const char c : s)
    if (std::memchr(kChars, c, kCharCount) == nullptr) return false;
  return s.substr(kRandomChars) == CheckChars(s.substr(0, kRandomChars));
}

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
  // The mode the new file takes: the replaced one's, or the usual mode of
  // new files.
  mode_t mode = 0;
  if (existed) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const long longest = ::fpathconf(folder_, _PC_NAME_MAX);
  const std::size_t room = longest > static_cast<long>(kAddedChars) ? static_cast<std::size_t>(longest) : 255;
  const std::string prefix = "." + Head(target_, room - kAddedChars) + ".~";
  RemoveLeftOvers(prefix, mode);

  // A name nobody holds, locked by this process; a name whose file a
  // look for left-overs took away between creating and locking is given up.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string name = prefix + UniqueChars();
    const int fd = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCreatedMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      // No new file may be made beside the file: it is written where it is.
      if ((errno == EACCES || errno == EPERM) && existed) return OpenInPlace(old);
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

  // The new file is private until it has the owner and mode of the one it
  // replaces.
  if (existed && ::fchown(fd_, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
  if (::fchmod(fd_, mode) != 0) return Fail(errno);
  return true;
}

bool FileReplacement::OpenInPlace(const struct stat& old) {
  const int createError = errno;
  fd_ = ::openat(folder_, target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return Fail(errno == ELOOP ? createError : errno);
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0) return Fail(errno);
  if (!SameFile(opened, old) || !S_ISREG(opened.st_mode)) return Fail(createError);
  inPlace_ = true;
  return true;
}

// Removes the new files of earlier replacements whose writer is gone: a name
// of the replacement's own making (the prefix and UniqueChars), a regular
// file with the mode it is made with or the mode it takes (mode), that no
// process holds locked (a file is locked for as long as its writer lives).
void FileReplacement::RemoveLeftOvers(const std::string& prefix, mode_t mode) const {
  const int listed = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name.size() != prefix.size() + kUniqueChars || name.compare(0, prefix.size(), prefix) != 0 ||
        !IsUniqueChars(name.substr(prefix.size())))
      continue;
    const int fd = ::openat(folder_, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ((opened.st_mode & 07777) == kCreatedMode || (opened.st_mode & 07777) == mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder_, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
      ::unlinkat(folder_, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

bool FileReplacement::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  // In place, nothing is written before all of it is known.
  if (inPlace_) {
    pending_.append(bytes);
    return true;
  }
  return WriteAll(bytes, -1);
}

bool FileReplacement::WriteAll(std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n =
        at < 0 ? ::write(fd_, bytes.data(), bytes.size()) : ::pwrite(fd_, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n == 0 ? EIO : errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (at >= 0) at += n;
  }
  return true;
}

bool FileReplacement::Commit() {
  if (error_ != 0) return false;
  if (inPlace_) return CommitInPlace();
  // Renamed while still open, so that it stays locked until it is in place.
  if (::fsync(fd_) != 0 || ::renameat(folder_, temp_.c_str(), folder_, target_.c_str()) != 0)
    return Fail(errno);
  placed_ = true;
  ::close(fd_);
  fd_ = -1;
  // Without the folder on disk the rename may not outlive a crash. A file
  // system that cannot sync folders (EINVAL) keeps it as well as it can.
  if (::fsync(folder_) != 0 && errno != EINVAL) return Fail(errno);
  return true;
}

// The file's bytes overwritten and cut to the new length. The room for them
// is taken first, so that a full disk or a file-size limit leaves the file as
// it was; only a failure of the disk itself on the way can leave it mixed.
bool FileReplacement::CommitInPlace() {
  const off_t size = static_cast<off_t>(pending_.size());
  if (size > 0) {
    const int reserved = TakeRoom(fd_, size);
    if (reserved != 0) return Fail(reserved);
  }
  if (!WriteAll(pending_, 0)) return false;
  if (::ftruncate(fd_, size) != 0 || ::fsync(fd_) != 0) return Fail(errno);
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

FileCopy CopyFile(const std::string& from, const std::string& to) {
  FileCopy copy;
  const auto failed = [&copy](bool inSource, int error, UnicodeString reason) {
    copy.error = error != 0 ? error : EIO;
    copy.inSource = inSource;
    copy.reason = reason.IsEmpty() ? UnicodeString::FromUtf8(std::strerror(copy.error)) : reason;
    return copy;
  };
  const Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat source {};
  if (in.fd < 0 || ::fstat(in.fd, &source) != 0) return failed(true, errno, {});
  // Asked of the opened source, so that no other answer about the paths can
  // let the copy write over the bytes it reads.
  if (const int target = ::open(to.c_str(), O_PATH | O_CLOEXEC); target >= 0) {
    struct stat st {};
    const bool same = ::fstat(target, &st) == 0 && SameFile(source, st);
    ::close(target);
    if (same) return failed(false, EINVAL, u"The source and the target are one file");
  }
  FileReplacement out(to);
  std::vector<char> buffer(std::size_t{1} << 16);
  for (ssize_t n; out.Error() == 0 && (n = ::read(in.fd, buffer.data(), buffer.size())) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(true, errno, {});
    out.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  if (!out.Commit()) return failed(false, out.Error(), out.Reason());
  return copy;
}

}  // namespace Platform
