// The test host's command line: the global options that apply to every
// command and the session a command runs in (installation, host database,
// user, settings). The user at the terminal is in ConsoleUi.h, the answers
// file that plays the user in Answers.h.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Answers.h"
#include "ConsoleUi.h"

namespace TH {

class HostDatabase;
class Sandbox;
class TestHost;
class TesterHost;

struct GlobalOptions {
  std::string addin;                                      // --addin FILE
  std::string root;                                       // --root DIR
  std::string db;                                         // --db FILE (empty: in memory)
  std::string answers;                                    // --answers FILE
  std::vector<std::pair<std::string, std::string>> sets;  // --set KEY=VALUE, in order
  bool help = false;                                      // --help
};

// The reason of a wrong command line that gives an option of one value
// twice: both values are named, neither is taken.
std::string GivenTwice(const std::string& option, const std::string& first, const std::string& second);

// Reads the global options from argv[i] on, in any order, and leaves i at
// the command. Throws std::invalid_argument naming a bad option.
GlobalOptions ParseGlobalOptions(int argc, char** argv, int& i);

// The host's folder tree of --root, checked first: a path that is not a
// folder, cannot be written, or holds a folder where the installation
// needs a file fails with std::runtime_error naming it; a folder made here
// is removed again then.
std::unique_ptr<Sandbox> MakeInstallation(const std::string& root);

// The data files of the add-in (those the build puts into the folder "Data"
// beside it) that are not in the folder "Data" beside the library addin.
std::vector<std::string> MissingAddInFiles(const std::string& addin);

// An input file that the host reads whole: one that is not there, a folder
// or anything but a regular file (a device or a pipe, which may never end)
// fails with std::runtime_error, `named` and the reason.
void RequireFileToRead(const std::string& file, const std::string& named);

// Sets KEY=VALUE in the add-in's settings file, in the section that holds
// KEY (the add-in writes every key it knows at "Init"). Throws
// std::invalid_argument (a wrong command line) for a key the file does not
// hold, std::runtime_error when the file cannot be read or written.
void ApplySetting(const std::string& iniPath, const std::string& key, const std::string& value);

// What a command runs in: the user, the host database (a file with --db,
// else in memory), the host's tester classes, and the add-in started as the
// host starts it: linked, "Init" run, the --set values written into its
// settings file, then "Init" of each tester module.
class Session {
 public:
  Session(TestHost& host, const GlobalOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  TestHost& host;
  ConsoleUi ui;
  HostDatabase& Database() { return *db_; }
  TesterHost& Testers() { return *testers_; }
  // False when the add-in refused the interface (already printed).
  bool Linked() const { return linked_; }
  // The add-in's settings file in the installation.
  std::string SettingsPath() const;
  // Names the answers no dialog took, then those refused, on stderr (unless
  // a failure named them already): status 1 when there are any, else
  // `status`.
  int Finish(int status);
  // Names the answers no dialog took on stderr, once; whether there are any.
  bool NameUnusedAnswers();
  // Names the refused answers on stderr, once; whether there are any.
  bool NameRefusals();

  // The add-in's staging table: "VARD.db" in its temp folder.
  std::string StagingPath() const;

  // What the run wrote into the host database stands unless its answers
  // failed (one was refused, or no dialog took one): such a run is like a
  // cancel, and the database is put back as the run found it, the staging
  // table as the run's first commit found it (the rows staged, none that
  // the record editor imported taken away), once, here. Empty while the
  // writes stand, else why they were undone, for the command's reason. A
  // command asks before it reports what it wrote; Finish asks for those that
  // do not.
  std::string UndoWritesOfFailedAnswers();

 private:
  std::unique_ptr<Platform::UiGuard> guard_;
  std::unique_ptr<HostDatabase> db_;
  // The host database as the run found it, kept while answers can fail.
  struct DatabaseCopy;
  std::unique_ptr<DatabaseCopy> before_;
  // The staging table as the command's first commit found it.
  std::unique_ptr<DatabaseCopy> staged_;
  bool stagingKept_ = false;
  std::unique_ptr<TesterHost> testers_;
  bool linked_ = false;
  bool unusedNamed_ = false;
  bool refusalsNamed_ = false;
};

// A command failed: the answers that no dialog took are named first, then
// "vard-host: " and what failed, then the answers refused on the way (each
// a reason of its own, so that a refused answer is always the last line on
// stderr). Returns the status 1.
int Failed(const std::string& what);

}  // namespace TH
