#include "VARD_FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace VARD {

namespace {

// The file a name stands for: the name itself, or the file its links lead to.
// False (with the reason) for a link that leads nowhere.
bool FileOf(const std::string& name, std::string& file, int& error) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    file = name;
    return true;
  }
  char* real = ::realpath(name.c_str(), nullptr);
  if (!real) {
    error = errno;
    return false;
  }
  file = real;
  std::free(real);
  return true;
}

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The new file beside the target: removed again unless it took the target's
// place.
class CNewFile {
 public:
  explicit CNewFile(const std::string& target) : path_(target + ".XXXXXX") {
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
  }
  ~CNewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (fd_ != kPlaced) ::unlink(path_.c_str());
  }
  CNewFile(const CNewFile&) = delete;
  CNewFile& operator=(const CNewFile&) = delete;

  bool Opened() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = EIO;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // On disk, closed and renamed to the target.
  bool PutInPlaceOf(const std::string& target) {
    if (::fsync(fd_) != 0) return false;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || ::rename(path_.c_str(), target.c_str()) != 0) return false;
    fd_ = kPlaced;
    return true;
  }

 private:
  static constexpr int kPlaced = -2;
  std::string path_;
  int fd_ = -1;
};

}  // namespace

UnicodeString ReplaceFileContent(const UnicodeString& path, const AnsiString& bytes) {
  auto failed = [&path](int error) {
    return path + u": " + UnicodeString::FromUtf8(std::strerror(error));
  };
  std::string file;
  int error = 0;
  if (!FileOf(path.ToUtf8(), file, error)) return failed(error);
  struct stat old {};
  const bool existed = ::stat(file.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) return failed(errno);
  if (existed && !S_ISREG(old.st_mode)) return failed(S_ISDIR(old.st_mode) ? EISDIR : EEXIST);

  CNewFile beside(file);
  if (!beside.Opened()) return failed(errno);
  // The new file is private until it has the mode of the one it replaces.
  mode_t mode = 0;
  if (existed) {
    if (::fchown(beside.Fd(), old.st_uid, old.st_gid) != 0)
      (void)::fchown(beside.Fd(), static_cast<uid_t>(-1), old.st_gid);
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(beside.Fd(), mode);
  if (!beside.Write(bytes.view()) || !beside.PutInPlaceOf(file)) return failed(errno);

  // The rename is on disk with the folder.
  const int folder = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return UnicodeString();
}

}  // namespace VARD
