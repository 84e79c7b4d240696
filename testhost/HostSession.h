// The test host's command line: the global options valid before every
// command (--addin, --root, --db, --answers, --set), their checks, and the
// menu commands that import (204 from a file, 205 from the tester), run the
// way a user would: every dialog and box is shown on the terminal with its
// text and answered from the answers file or by the unattended defaults.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TH {

class Sandbox;
class TestHost;

// A wrong command line (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GlobalOptions {
  std::string addin;
  bool rootGiven = false;
  std::string root;
  std::string db;       // empty: the host database lives in memory
  std::string answers;  // empty: unattended defaults only
  std::vector<std::pair<std::string, std::string>> settings;  // "[SECTION/]KEY", value
  bool help = false;
};

// Reads the options before the command; `next` is then the command's index.
// Throws UsageError.
GlobalOptions ParseGlobalOptions(int argc, char** argv, int& next);

// The host's folder tree for the options: DIR checked and kept, or a
// temporary tree removed at exit. Throws std::runtime_error naming the
// folder and what is wrong with it; a folder made here is removed again.
std::unique_ptr<Sandbox> MakeInstallation(const GlobalOptions& options);

// Writes the --set values into the add-in's settings file.
void WriteSettings(const Sandbox& box, const GlobalOptions& options);

// Menu command 204 with the file, or 205 (file empty): links the add-in,
// runs Init and clicks the menu item; prints the result box. 0 when the
// import succeeded, 1 when it failed or was cancelled.
int RunImportCommand(TestHost& host, const Sandbox& box, const GlobalOptions& options,
                     int command, const std::string& file);

}  // namespace TH
