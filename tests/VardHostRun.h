// Runs vard-host as a user does, in a scratch folder of its own, and reads
// what it left: its exit status, its output and the host database file.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace hostrun {

namespace fs = std::filesystem;

inline const std::string kHost = std::string(VARD_ADDIN_FOLDER) + "/vard-host";
inline const std::string kFiles = VARD_TESTER_FILES;

// The words of a command that starts a program: the test host, a program of
// this build, under the build's runner where it has one (the 32-bit build's
// runs under "qemu-i386 -L /", whose process is the program's), also where
// another program starts it (as setpriv does); other programs as they are.
inline std::vector<std::string> Command(std::vector<std::string> words) {
#ifdef VARD_PROGRAM_RUNNER
  if (const auto host = std::find(words.begin(), words.end(), kHost); host != words.end()) {
    std::vector<std::string> runner;
    const std::string all = VARD_PROGRAM_RUNNER;
    for (std::size_t from = 0; from <= all.size();) {
      const std::size_t to = std::min(all.find(' ', from), all.size());
      runner.push_back(all.substr(from, to - from));
      from = to + 1;
    }
    words.insert(host, runner.begin(), runner.end());
  }
#endif
  return words;
}

// Replaces this process by the command's program (searched for on the PATH
// when it names none); returns only when that fails. The program takes the
// signals of a stop as one started at a terminal does, whatever the tests'
// own process ignores or blocks (a run in the background of a shell without
// job control ignores SIGINT; nohup ignores SIGHUP).
inline void Exec(std::vector<std::string> words) {
  words = Command(std::move(words));
  sigset_t stops;
  ::sigemptyset(&stops);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) {
    ::signal(s, SIG_DFL);
    ::sigaddset(&stops, s);
  }
  ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
}

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until the emulator started as `emulator` has registered its COM name
// in the map, however long a busy machine makes its start take; false when
// it ended first (or had not registered after minutes: a hang guard only).
inline bool AwaitComMap(const fs::path& map, pid_t emulator) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (ReadAll(map).empty()) {
    siginfo_t ended{};
    if (::waitid(P_PID, emulator, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == emulator ||
        std::chrono::steady_clock::now() > guard)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct Outcome {
  int status = -1;
  std::string out, err;
  // The last line the program wrote to stderr.
  std::string LastError() const {
    std::string e = err;
    while (!e.empty() && e.back() == '\n') e.pop_back();
    return e.substr(e.rfind('\n') == std::string::npos ? 0 : e.rfind('\n') + 1);
  }
};

// One text column (or an expression over the columns) of a table of an
// SQLite file, rows in rowid order, with an optional condition.
inline std::vector<std::string> Column(const fs::path& file, const std::string& table,
                                       const std::string& column, const std::string& where = "") {
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  const bool name = column.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789") ==
                    std::string::npos;
  const std::string sql = "SELECT " + (name ? "\"" + column + "\"" : column) + " FROM \"" + table + "\"" +
                          (where.empty() ? "" : " WHERE " + where) + " ORDER BY rowid";
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

// Every row of every table of an SQLite file as text, tables in creation order, rows
// in rowid order: what the database holds, whatever its pages look like.
inline std::string Contents(const fs::path& file) {
  std::string all;
  for (const std::string& table : Column(file, "sqlite_master", "name", "type = 'table'")) {
    all += "[" + table + "]\n";
    sqlite3* h = nullptr;
    sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &st, nullptr) ==
        SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          const unsigned char* t = sqlite3_column_text(st, i);
          all += (t ? reinterpret_cast<const char*>(t) : "<null>") + std::string("|");
        }
        all += "\n";
      }
    sqlite3_finalize(st);
    sqlite3_close(h);
  }
  return all;
}

// Runs `body` in a process of its own in which the folder (made here) is a
// small file system of its own, full but for `freePages` pages of 4 KiB: a
// tmpfs in a mount namespace of that process, as a full disk (a file ".full"
// takes the rest). The status is what body returns (0 to 254); -1 when no
// such file system can be made here (neither a mount namespace nor a user
// namespace to make one in). Body runs in a child process: it reports what
// it finds through files outside the folder, not through assertions.
inline int OnAFullDisk(const fs::path& folder, long freePages, const std::function<int()>& body) {
  fs::create_directories(folder);
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto write = [](const char* file, const std::string& text) {
      const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      const bool done = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return done;
    };
    if (::unshare(CLONE_NEWNS) != 0 &&
        (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny") ||
         !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
         !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
      ::_exit(255);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8m") != 0)
      ::_exit(255);
    const int fd = ::open((folder / ".full").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string page(4096, 'f');
    off_t size = 0;
    while (fd >= 0 && ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) size += 4096;
    if (fd < 0 || ::ftruncate(fd, std::max<off_t>(0, size - freePages * 4096)) != 0) ::_exit(255);
    ::close(fd);
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// A scratch folder with a host database file, removed at the end.
class VardHostRun : public ::testing::Test {
 protected:
  VardHostRun() {
    char tmpl[] = "/tmp/vard-hostrun-XXXXXX";
    dir = ::mkdtemp(tmpl);
    db = dir / "host.sqlite";
  }
  ~VardHostRun() override { fs::remove_all(dir); }

  // Runs vard-host with the arguments (and the environment additions).
  Outcome Host(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return Run(kHost, std::move(args), std::move(env));
  }
  // Starts a program (its path first in words) with its output and errors
  // into the files (and the environment additions), in the current folder
  // `cwd` when one is set; its process.
  pid_t Start(std::vector<std::string> words, const fs::path& out, const fs::path& err,
              std::vector<std::string> env = {}) const {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::dup2(e, 2);
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
      for (std::string& v : env) ::putenv(v.data());
      Exec(std::move(words));
      ::_exit(127);
    }
    return pid;
  }
  // Runs a program of the build with the arguments (and the environment additions).
  Outcome Run(const std::string& program, std::vector<std::string> args, std::vector<std::string> env = {}) {
    const fs::path out = dir / "out.txt", err = dir / "err.txt";
    args.insert(args.begin(), program);
    const pid_t pid = Start(std::move(args), out, err, std::move(env));
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }
  // Runs vard-host beside an emulated tester on COM201 (started with the
  // options, its output dropped) and stops the tester afterwards.
  Outcome HostBesideTester(const std::vector<std::string>& emulatorOptions, std::vector<std::string> args) {
    const fs::path map = dir / "com.map";
    std::ofstream(map) << "";
    const pid_t emulator = ::fork();
    if (emulator == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<std::string> all{VARD_EMULATOR_PATH, "--com", "COM201", "--map", map.string(), "--seconds", "60"};
      all.insert(all.end(), emulatorOptions.begin(), emulatorOptions.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(VARD_EMULATOR_PATH, argv.data());
      ::_exit(127);
    }
    EXPECT_TRUE(AwaitComMap(map, emulator)) << "the emulator did not start";
    const Outcome r = Host(std::move(args), {"VARD_COM_MAP=" + map.string()});
    ::kill(emulator, SIGTERM);
    ::waitpid(emulator, nullptr, 0);
    return r;
  }
  Outcome Import(const std::string& file, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--root", (dir / "root").string(), "--db", db.string()};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("import");
    args.push_back(file);
    return Host(args);
  }
  std::vector<std::string> Column(const char* table, const char* column) {
    return hostrun::Column(db, table, column);
  }
  // An answers file of the text.
  std::string Answers(const std::string& text) {
    const fs::path p = dir / ("answers" + std::to_string(++answerFiles_) + ".txt");
    std::ofstream(p) << text;
    return p.string();
  }

  fs::path dir;
  fs::path db;
  fs::path cwd;  // the current folder of the programs run (empty: this one's)

 private:
  int answerFiles_ = 0;
};

}  // namespace hostrun
