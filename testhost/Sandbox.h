// A host installation in a temporary folder tree, for the test host and the
// tests:
//   <root>/Bin/ZQ                        the host program (the application's exe name)
//   <root>/ProgramData/Product/Application.ini
//   <root>/ProgramData/IDS/              BTL_German.ids, AWU_German.ids
//   <root>/User/                         the user-data folder (UserDataPath)
//   <root>/Users/tester/...              profile, desktop, documents, application data
//   <root>/Users/Public/Documents/       the documents folder common to all users
//   <root>/Windows/                      the system profile "win.ini" and bare ini names
// Constructing a sandbox installs it (program file, folder layout, fresh
// folder caches); destroying it restores the desktop and removes the tree.
// A tree in the temp folder also holds the owner file
//   <root>/vard-owner                    the process that made it
// by which a later run knows a tree that a killed run left. A temporary tree
// that cannot be made whole (a full disk) is removed before the constructor
// throws.
#pragma once
#include <string>

namespace TH {

class Sandbox {
 public:
  // A new tree under a fresh temporary folder, or under root when given.
  explicit Sandbox(const std::string& root = std::string());
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The installed sandbox, null when none is.
  static Sandbox* Current();

  const std::string& Root() const { return root_; }
  // <root>/<relative>
  std::string Path(const std::string& relative) const;
  // Writes a file below the root (UTF-8 bytes as given), creating folders.
  void WriteFile(const std::string& relative, const std::string& content) const;
  // Replaces "Application.ini" and forgets what was read of it.
  void WriteApplicationIni(const std::string& content) const;
  // The default "Application.ini" of the tree.
  std::string DefaultApplicationIni() const;
  // Makes the folder functions compute their folders again.
  static void ResetCaches();

  // Leave the tree on disk when the sandbox ends.
  bool keep = false;
  // Made by a test host for itself: a later host makes its own rather than
  // sharing this one's files.
  bool ownedByHost = false;

 private:
  std::string root_;
  bool ownsRoot_ = false;
  int ownerLock_ = -1;  // the owner file, locked while this tree's process lives
  Sandbox* previous_ = nullptr;
  // Installs this sandbox's folder layout and program file.
  void Apply() const;
  // Makes the owner file of a temporary tree, locked; throws
  // std::runtime_error naming the file and the system's reason.
  void MakeOwnerFile();
};

// Temporary installations that runs killed before they could remove them
// left in the temp folder: a sandbox made there notes its process in an
// owner file, which it keeps locked, and one whose file no process holds
// (its process is gone, whatever process took its number since) is removed. Folders of live processes, of other users
// and without an owner file stay. Returns how many were removed.
int RemoveDeadSandboxes();

// Makes the folder and the folders above it that are missing; throws
// std::runtime_error ("PATH: " and the system's reason) when it cannot.
void MakeFolder(const std::string& path);

// Points TMPDIR elsewhere for its lifetime.
class TempDirGuard {
 public:
  explicit TempDirGuard(const std::string& dir);
  ~TempDirGuard();
  TempDirGuard(const TempDirGuard&) = delete;
  TempDirGuard& operator=(const TempDirGuard&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

// The texts of the base library's and the framework's numbered text files.
std::string LibraryTextFile();
std::string FrameworkTextFile();

}  // namespace TH
