#include "Sandbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "AppInfo.h"
#include "FileQueries.h"
#include "FolderLayout.h"
#include "Profile.h"

namespace TH {

// (Files and folders are asked and made with the run-time's own calls: the
// C++ library's fail on an entry dated past January 2038 on a 32-bit system.)
namespace fs = std::filesystem;

namespace {
Sandbox* g_current = nullptr;

const char kBom[] = "\xEF\xBB\xBF";

// Temporary trees are "vard-sandbox-" and six characters of mkdtemp.
const char kTempPrefix[] = "vard-sandbox-";
const char kOwnerFile[] = "vard-owner";

// Whether the run that the owner file names has ended. Its owner holds a
// lock on the file for the tree's lifetime, which the system lets go however
// the process ends, and which a later process of the same number does not
// hold. A file that holds anything but a process number is no owner file of
// ours; an empty one is a tree whose run could not write its number (a full
// disk) or was killed before it did.
bool OwnerGone(const fs::path& ownerFile) {
  std::ifstream in(ownerFile);
  if (!in) return false;
  long long pid = 0;
  const bool empty = in.peek() == std::ifstream::traits_type::eof();
  if (!empty && (!(in >> pid) || pid <= 0)) return false;
  const int fd = ::open(ownerFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return gone;
}
}  // namespace

int RemoveDeadSandboxes() {
  const std::string temp = Platform::TempFolder();
  if (temp.empty()) return 0;
  std::error_code ec;
  int removed = 0;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat st {};
    if (name.rfind(kTempPrefix, 0) != 0 || ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (!OwnerGone(it->path() / kOwnerFile)) continue;
    std::error_code removeError;
    if (fs::remove_all(it->path(), removeError) > 0 && !removeError) ++removed;
  }
  return removed;
}

std::string LibraryTextFile() {
  return std::string(kBom) +
         "; Texte der Basisbibliothek\r\n"
         "[IDS]\r\n"
         "100000100=Die Textdatei\\n'%s'\\nist nicht vorhanden.\r\n"
         "100000101=Der Textschlüssel '%s' fehlt in der Datei\\n'%s'.\r\n"
         "100000200=€\r\n"
         "100000210=Bitte geben Sie eine gültige Zahl ein.\r\n"
         "100000330=Bitte geben Sie ein gültiges Datum ein.\r\n"
         "100000340=Bitte geben Sie eine gültige Uhrzeit ein.\r\n"
         "100000350=Der Wert ist zu klein.\r\n"
         "100000360=Der Wert ist zu groß.\r\n"
         "100000400=Die Eingabe ist zu lang.\r\n"
         "100000410=Die Eingabe darf nicht leer sein.\r\n"
         "100000900=Die Einstellungsdatei\\n'%s'\\nkann nicht geschrieben werden.\r\n"
         "100000901=Die Einstellungsdatei ist schreibgeschützt.\r\n"
         "100001000=Datei öffnen\r\n"
         "100001001=Die Datei\\n'%s'\\nist nicht vorhanden.\r\n"
         "100001500=Bitte warten ...\r\n"
         "100001510=Abbrechen\r\n"
         "100002000=Fehler\r\n"
         "100003000=Warnung\r\n"
         "100004000=Information\r\n"
         "100004010=Frage\r\n"
         "100005000=Beenden\r\n"
         "200000000=Januar\r\n"
         "200000001=Februar\r\n"
         "200000002=März\r\n"
         "200000003=April\r\n"
         "200000004=Mai\r\n"
         "200000005=Juni\r\n"
         "200000006=Juli\r\n"
         "200000007=August\r\n"
         "200000008=September\r\n"
         "200000009=Oktober\r\n"
         "200000010=November\r\n"
         "200000011=Dezember\r\n"
         "200000012=Heute\r\n"
         "200011000=OK\r\n"
         "200011010=Abbrechen\r\n"
         "200011020=Hilfe\r\n"
         "200011060=Schließen\r\n"
         "200020000=Zurücksetzen\r\n";
}

std::string FrameworkTextFile() {
  return std::string(kBom) +
         "; Texte des Add-in-Rahmens\r\n"
         "[IDS]\r\n"
         "100001001=Die Datei\\n'%s'\\nist nicht vorhanden.\r\n"
         "600000003=OK\r\n"
         "600000004=Diesen Hinweis nicht mehr anzeigen\r\n"
         "600007304=Die Einstellungsdatei '%1' kann nicht geschrieben werden:\\n%2\r\n"
         "600009001=Die Messung beginnt in %d Sekunden.\r\n"
         "600009002=Messung läuft, noch %d Sekunden.\r\n"
         "600010002=Fehler beim Füllen des Dialogs:\r\n"
         "600010003=Information\r\n"
         "600010004=Kompatibles Add-in\r\n"
         "600010005=Zur Internetseite\r\n"
         "600010006=E-Mail an den Support\r\n"
         "600010007=Info\r\n"
         "600010008=Anfrage\r\n"
         "600010009=Add-in für\r\n"
         "600010010=Supportdatei\r\n"
         "600010011=Sehr geehrte Damen und Herren,\\n\\nanbei die Supportdatei %FILENAME%.\\n\r\n"
         "600010012=Die Supportdatei %FILENAME% wurde erstellt und wird der E-Mail angehängt.\r\n"
         "600010013=Die Supportdatei konnte nicht erstellt werden.\r\n";
}

Sandbox::Sandbox(const std::string& root) {
  if (root.empty()) {
    const std::string temp = Platform::TempFolder();
    if (temp.empty()) throw std::runtime_error("cannot create a sandbox folder: the temporary folder is no folder");
    std::string tmpl = temp + "/" + kTempPrefix + "XXXXXX";
    if (!::mkdtemp(tmpl.data()))
      throw std::runtime_error("cannot create a sandbox folder in " + temp + ": " + std::strerror(errno));
    root_ = tmpl;
    ownsRoot_ = true;
  } else {
    root_ = fs::absolute(root).lexically_normal().string();
    if (!root_.empty() && root_.back() == '/') root_.pop_back();
  }
  // A tree of its own that cannot be made whole (a full disk) is taken away
  // again: nothing half-made is left behind.
  try {
    if (ownsRoot_) MakeOwnerFile();
    for (const char* dir : {"Bin", "ProgramData/Product", "ProgramData/IDS", "User", "Users/tester/Desktop",
                            "Users/tester/Documents", "Users/tester/AppData/Roaming", "Users/tester/AppData/Local",
                            "Users/Public/Documents", "Windows"})
      MakeFolder(Path(dir));
    WriteFile("Bin/ZQ", "");
    WriteFile("ProgramData/Product/Application.ini", DefaultApplicationIni());
    WriteFile("ProgramData/IDS/BTL_German.ids", LibraryTextFile());
    WriteFile("ProgramData/IDS/AWU_German.ids", FrameworkTextFile());
  } catch (const std::exception& e) {
    if (!ownsRoot_) throw;
    std::error_code ec;
    fs::remove_all(root_, ec);
    if (ownerLock_ >= 0) ::close(ownerLock_);
    throw std::runtime_error("cannot create a sandbox folder in " + fs::path(root_).parent_path().string() + ": " +
                             e.what());
  }

  Apply();
  previous_ = g_current;
  g_current = this;
  ResetCaches();
}

void Sandbox::MakeOwnerFile() {
  // First of all, so that a run killed at any later moment leaves a tree
  // that the next one knows as its own. The file is made under another
  // name, locked and given the process number, and only then named as the
  // owner file: an owner file is locked while its owner lives and names it.
  const std::string made = Path(std::string(".") + kOwnerFile);
  ownerLock_ = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (ownerLock_ < 0) throw std::runtime_error(made + ": " + std::strerror(errno));
  if (::flock(ownerLock_, LOCK_EX) != 0) throw std::runtime_error(made + ": " + std::strerror(errno));
  const std::string pid = std::to_string(::getpid()) + "\n";
  const ssize_t written = ::write(ownerLock_, pid.data(), pid.size());
  if (written != static_cast<ssize_t>(pid.size()))
    throw std::runtime_error(made + ": " + (written < 0 ? std::strerror(errno) : "the disk took a part of it"));
  if (::rename(made.c_str(), Path(kOwnerFile).c_str()) != 0)
    throw std::runtime_error(Path(kOwnerFile) + ": " + std::strerror(errno));
}

Sandbox::~Sandbox() {
  g_current = previous_;
  // An inner sandbox gives the folders back to the one around it.
  if (previous_) {
    previous_->Apply();
  } else {
    Platform::SetApplicationExeName(UnicodeString());
    Platform::ResetFolderLayout();
  }
  ResetCaches();
  if (ownsRoot_ && !keep) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  if (ownerLock_ >= 0) ::close(ownerLock_);
}

void Sandbox::Apply() const {
  Platform::FolderLayout l;
  auto u = [this](const std::string& rel) { return UnicodeString::FromUtf8(Path(rel)); };
  l.specialFolders = {{Platform::CSIDL_DESKTOP, u("Users/tester/Desktop")},
                      {Platform::CSIDL_DESKTOPDIRECTORY, u("Users/tester/Desktop")},
                      {Platform::CSIDL_PERSONAL, u("Users/tester/Documents")},
                      {Platform::CSIDL_APPDATA, u("Users/tester/AppData/Roaming")},
                      {Platform::CSIDL_LOCAL_APPDATA, u("Users/tester/AppData/Local")},
                      {Platform::CSIDL_PROFILE, u("Users/tester")},
                      {Platform::CSIDL_COMMON_DOCUMENTS, u("Users/Public/Documents")},
                      {Platform::CSIDL_WINDOWS, u("Windows")}};
  l.userShellFolders = {{u"Desktop", u"%USERPROFILE%/Desktop"},
                        {u"Personal", u"%USERPROFILE%/Documents"},
                        {u"AppData", u"%USERPROFILE%/AppData/Roaming"},
                        {u"Local AppData", u"%USERPROFILE%/AppData/Local"}};
  l.userProfile = u("Users/tester");
  l.windowsFolder = u("Windows");
  Platform::SetFolderLayout(l);
  Platform::SetApplicationExeName(u("Bin/ZQ"));
}

void MakeFolder(const std::string& path) {
  if (!Platform::MakeFolders(path)) throw std::runtime_error(path + ": " + std::strerror(errno));
}

Sandbox* Sandbox::Current() { return g_current; }

std::string Sandbox::Path(const std::string& relative) const { return root_ + "/" + relative; }

void Sandbox::WriteFile(const std::string& relative, const std::string& content) const {
  const fs::path p = Path(relative);
  MakeFolder(p.parent_path().string());
  // Every byte is known written, or the write fails with the system's reason
  // (a full disk).
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int error = fd < 0 ? errno : 0;
  for (std::size_t done = 0; error == 0 && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw std::runtime_error("cannot write " + p.string() + ": " + std::strerror(error));
}

void Sandbox::WriteApplicationIni(const std::string& content) const {
  WriteFile("ProgramData/Product/Application.ini", content);
  ResetCaches();
}

std::string Sandbox::DefaultApplicationIni() const {
  return "[Application]\r\n"
         "KernelName=Kernel\r\n"
         "Vendor=ZQ Software\r\n"
         "AppName=ZQ\r\n"
         "Title=ZQ\r\n"
         "UserDataPath=" + Path("User") + "\r\n";
}

void Sandbox::ResetCaches() {
  Platform::FlushProfile(UnicodeString());
  Platform::TouchFolderLayout();
}

TempDirGuard::TempDirGuard(const std::string& dir) {
  if (const char* old = std::getenv("TMPDIR")) saved_ = old, had_ = true;
  ::setenv("TMPDIR", dir.c_str(), 1);
}

TempDirGuard::~TempDirGuard() {
  if (had_) ::setenv("TMPDIR", saved_.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace TH
