#include "AWU_SupportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "AWU_Zip.h"
#include "BTL_Paths.h"
#include "FileQueries.h"
#include "FileReplacement.h"
#include "Shell.h"
#include "SysUtils.h"

namespace AWU {

namespace fs = std::filesystem;

namespace {
fs::path PathOf(const UnicodeString& path) { return fs::path(path.ToUtf8()); }

bool IsPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

bool AlreadyAdded(const std::vector<UnicodeString>& entries, const UnicodeString& name) {
  for (const UnicodeString& e : entries)
    if (System::Sysutils::SameText(e, name)) return true;
  return false;
}
}  // namespace

UnicodeString MailtoEncode(const UnicodeString& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value.ToUtf8()) {
    if (IsPlain(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return UnicodeString::FromUtf8(out);
}

UnicodeString MailtoLink(const UnicodeString& address,
                         const std::vector<std::pair<UnicodeString, UnicodeString>>& fields) {
  UnicodeString link = u"mailto:" + address;
  char16_t separator = u'?';
  for (const auto& [name, value] : fields) {
    link += separator;
    link += name + u"=" + MailtoEncode(value);
    separator = u'&';
  }
  return link;
}

UnicodeString FileNameOf(const UnicodeString& path) {
  const std::u16string_view v = path.view();
  const std::size_t slash = v.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : UnicodeString(v.substr(slash + 1));
}

namespace {
// The private folders' names: the prefix and the six characters that mark a
// name of the system's own making (four at random, two that check them), so
// that a user's folder of a name that merely looks like one is never taken
// for a dead run's.
constexpr char kFolderPrefix[] = "support-file.";
constexpr int kFolderAttempts = 10;

bool IsFolderName(const std::string& name) {
  const std::size_t prefix = sizeof kFolderPrefix - 1;
  return name.compare(0, prefix, kFolderPrefix) == 0 &&
         Platform::IsUniqueChars(std::string_view(name).substr(prefix));
}

bool SameFolder(int fd, const fs::path& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the private folders that runs which are gone left in parent (one
// killed while packing or removing): a folder of the name, of this user,
// that no process holds locked (a run holds its folder locked for as long as
// it lives).
void RemoveFoldersOfDeadRuns(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    struct stat st {};
    if (!IsFolderName(folder.filename().string()) || ::lstat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    std::error_code removed;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFolder(fd, folder)) fs::remove_all(folder, removed);
    ::close(fd);
  }
}

// A folder of this process's own in the temporary folder, with everything in
// it removed again when the object goes. It is held locked while it is there,
// so that another run can tell it from one a dead run left.
class CPrivateFolder {
 public:
  explicit CPrivateFolder(const UnicodeString& parent) {
    if (parent.IsEmpty()) return;
    RemoveFoldersOfDeadRuns(PathOf(parent));
    // A folder that another run took for a dead run's before it was locked
    // is gone: another is made. (Where the file system has no locks, no run
    // can lock a folder, and none is taken for a dead run's.)
    for (int attempt = 0; attempt < kFolderAttempts && path_.empty(); ++attempt) {
      const fs::path folder = PathOf(parent) / (std::string(kFolderPrefix) + Platform::UniqueChars());
      if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return;
      }
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX) != 0 || SameFolder(fd, folder)) {
        lock_ = fd;
        path_ = folder;
      } else {
        ::close(fd);
      }
    }
  }
  ~CPrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    if (lock_ >= 0) ::close(lock_);
  }
  CPrivateFolder(const CPrivateFolder&) = delete;
  CPrivateFolder& operator=(const CPrivateFolder&) = delete;
  // Empty when it could not be made.
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  int lock_ = -1;
};
}  // namespace

CSupportArchive PackSupportFiles(const Classes::TStrings& files, const UnicodeString& archivePath,
                                 const UnicodeString& tempFolder) {
  CSupportArchive result;
  std::error_code ec;
  const fs::path archive = PathOf(archivePath);
  fs::remove(archive, ec);
  if (ec) return result;
  HZIP zip = ZipOpen(archivePath);
  if (!zip) return result;

  // The copies are made where only this user can read them, and go once the
  // archive is closed.
  const CPrivateFolder copies(tempFolder);
  for (int i = 0; i < files.Count(); ++i) {
    const UnicodeString& file = files.Strings(i);
    if (!BTL::FileExists(file)) continue;
    const UnicodeString name = FileNameOf(file);
    if (AlreadyAdded(result.entries, name)) continue;
    // Packed from a copy (the add-in may hold its log open for writing),
    // dated as the file itself.
    UnicodeString source = file;
    if (!copies.Path().empty()) {
      const fs::path copy = copies.Path() / PathOf(name);
      if (Platform::CopyFile(file.ToUtf8(), copy.string())) source = UnicodeString::FromUtf8(copy.string());
    }
    if (ZipAddFile(zip, name, source, file) == ZR_OK) result.entries.push_back(name);
  }
  int writeError = 0;
  const System::DWord closed = ZipClose(zip, &writeError);
  // An archive the disk did not take whole (its end, or a file that was to
  // go into it) is no support file, and the system says why.
  if (writeError != 0) result.failure = UnicodeString::FromUtf8(std::strerror(writeError));
  if (result.entries.empty() || closed != ZR_OK || writeError != 0) {
    fs::remove(archive, ec);
    result.entries.clear();
    return result;
  }
  result.created = true;
  return result;
}

UnicodeString SystemTempFolder() { return UnicodeString::FromUtf8(Platform::TempFolder()); }

bool ShowFileInFolder(const UnicodeString& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(PathOf(path), ec);
  const UnicodeString uri =
      u"file://" + MailtoEncode(ec ? path : UnicodeString::FromUtf8(full.string()));
  return Platform::ShellStart(u"dbus-send",
                              {u"--session", u"--type=method_call",
                               u"--dest=org.freedesktop.FileManager1",
                               u"/org/freedesktop/FileManager1",
                               u"org.freedesktop.FileManager1.ShowItems", u"array:string:" + uri,
                               u"string:"});
}

}  // namespace AWU
