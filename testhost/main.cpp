// vard-host: the test host on the command line.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "CatalogueCommand.h"
#include "CommandLine.h"
#include "DetectCommand.h"
#include "ExportCommand.h"
#include "FormPicture.h"
#include "FunctionsCommand.h"
#include "HostOutput.h"
#include "ImportCommand.h"
#include "MeasureCommand.h"
#include "MenuCommands.h"
#include "Sandbox.h"
#include "StopSignals.h"
#include "SupportFileCommand.h"
#include "SysUtils.h"
#include "TestHost.h"

namespace {

const char kUsage[] =
    "usage: vard-host [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
    "global options (any order, before the command):\n"
    "  --addin FILE     the add-in library (default: the one built beside vard-host)\n"
    "  --root DIR       install the host's folder tree in DIR and keep it\n"
    "                   (default: a temporary tree, removed at exit)\n"
    "  --db FILE        the host database, an SQLite file created on first use, one table\n"
    "                   per host record class (default: in memory)\n"
    "  --answers FILE   what the user answers, one line per dialog (see README); a line\n"
    "                   that no dialog took or that was refused is named at the end (exit\n"
    "                   status 1), and the run leaves the host database as it found it\n"
    "  --set KEY=VALUE  an add-in setting, written after Init (repeatable, once for each key)\n"
    "  --help           print this text\n"
    "commands:\n"
    "  handshake   load the add-in, run PLOVA_RO, PLOVA and Init, print the link record\n"
    "  menus [--click COMMAND]\n"
    "              list the add-in's menus after Init; click the item of COMMAND\n"
    "  import FILE import a tester file into the host database (menu 204); unanswered\n"
    "              forms are left with their default button, every customer is taken\n"
    "  read-tester read the tester's database on the COM ports (VARD_COM_MAP names the\n"
    "              table of COM names) and import it (menu 205)\n"
    "  export FILE export the host's customers, locations and devices to a tester\n"
    "              database file (menu 206; the save dialog is answered with FILE)\n"
    "  send-tester upload the host's customers, locations and devices to the tester\n"
    "              found on the ports of the COM-name table (menu 207)\n"
    "  catalogue   have the safety-tester module add its functions and write the\n"
    "              measuring-function catalogue into the host database\n"
    "  functions   run Init of both tester modules and list the functions they announce\n"
    "              (identifier, caption, unit, host codes, parameters and items)\n"
    "  detect      the host's tester detection through both tester modules on the\n"
    "              ports of the COM-name table; lists the tester objects found\n"
    "              (exit status 1 when none was found)\n"
    "  measure [--limit TEXT] [--setup-time S] [--power-down-time S] [--multimeter]\n"
    "          ID [VALUE...] [-- [OPTIONS] ID [VALUE...]]...\n"
    "              one host step of measuring function ID through the safety-tester\n"
    "              object on the tester that detect finds; after each \"--\" another\n"
    "              host test on the same tester object, one after the other (the status\n"
    "              is 0 only when every test measured and ended without a warning);\n"
    "              --multimeter: the host's multimeter dialog measures ID instead of\n"
    "              a test (the measuring dialog's Start/Stop and Cancel by answers);\n"
    "              VALUEs are the step's value\n"
    "              list ([timeless flag,] time, then the function's parameters; none: a\n"
    "              single reading); with --multimeter none (an answers file types the\n"
    "              parameters into the measuring dialog's rows);\n"
    "              prints the measuring dialog's states as they change,\n"
    "              the results the host received and the tester's commands in order;\n"
    "              a function test (\"VARD FT-38\" etc.) runs through the function-tester\n"
    "              object (it takes no VALUEs, no --limit); --limit gives the step's\n"
    "              limit (\"< 0,3 \\W\"; another unit of the function's quantity is\n"
    "              converted exactly; at most 15 significant digits), which the dialog\n"
    "              shows and the host rates the results\n"
    "              against; --setup-time and --power-down-time give the device record's\n"
    "              times (whole seconds) that the driver counts down around the socket\n"
    "              (not --multimeter)\n"
    "  form-svg CLASS FILE   write a picture of a form class of the add-in as SVG\n"
    "  support-file [FILE]   mail the support data from the info dialog; copy the\n"
    "              archive to FILE (default: its name in the current folder)\n"
    "a global or test option of one value may be given once\n"
    "SIGINT, SIGTERM and SIGHUP cancel what runs: the add-in ends what it began on the\n"
    "tester, and vard-host exits with 128 and the signal's number; a second one ends it at once\n"
    "a closed standard output or error cancels alike (exit status 141, as by SIGPIPE)\n"
    "Ctrl-Z (SIGTSTP) while measure may have the tester live cancels alike, and vard-host\n"
    "stops once the tester is safe\n"
    "exit status: 0 done, 1 failed or cancelled, 2 wrong command line, 128+N stopped by signal N\n";

// A wrong command line: the usage line, then what is wrong.
int Usage(const std::string& what) {
  std::fprintf(stderr, "usage: vard-host [GLOBAL OPTIONS] COMMAND [ARGUMENTS] (--help tells more)\n"
                       "vard-host: %s\n", TH::Printable(what).c_str());
  return 2;
}

// A menu command number: digits only.
std::int32_t CommandNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("menus --click " + text + ": not a command number");
  return std::stoi(text);
}

int Handshake(TH::TestHost& host) {
  const AW::HostLinkRecord& r = host.Record();
  std::printf("tag: 0x%08X\n", r.Magic);
  std::printf("version: %u\n", r.Version);
  std::printf("add-in name: %s\n", r.AddInName.ToUtf8().c_str());
  std::printf("database definition: %d\n", r.DBDefNo);
  std::printf("registered classes: %zu\n", host.classes.size());
  for (const auto& c : host.classes) std::printf("  %s\n", c.first.c_str());
  std::printf("exported methods: %d\n", host.CountKnownExports());
  std::printf("linked objects: %zu\n", host.LiveLinks());
  for (const auto& [h, l] : host.links)
    if (l.live && l.cls != "CAddIn") std::printf("  %d %.*s\n", h, static_cast<int>(l.cls.size()), l.cls.data());
  std::printf("form classes: %zu\n", host.registeredFormClasses.size());
  return 0;
}

using Args = std::vector<std::string>;
struct Command {
  const char* name;
  std::size_t minArgs, maxArgs;
  std::function<int(TH::Session&, const Args&)> run;
  std::vector<std::size_t> files = {};  // the arguments that name a file
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"handshake", 0, 0, [](TH::Session& s, const Args&) { return Handshake(s.host); }},
      {"menus", 0, 2,
       [](TH::Session& s, const Args& a) {
         std::optional<std::int32_t> click;
         if (a.size() == 2 && a[0] == "--click") click = CommandNumber(a[1]);
         else if (!a.empty()) throw std::invalid_argument("menus takes only --click COMMAND");
         return TH::ShowMenus(s.host, click);
       }},
      {"import", 1, 1, [](TH::Session& s, const Args& a) { return TH::ImportCommand(s, 204, a[0]); }, {0}},
      {"read-tester", 0, 0, [](TH::Session& s, const Args&) { return TH::ImportCommand(s, 205, ""); }},
      {"catalogue", 0, 0, [](TH::Session& s, const Args&) { return TH::CatalogueCommand(s); }},
      {"functions", 0, 0, [](TH::Session& s, const Args&) { return TH::FunctionsCommand(s); }},
      {"detect", 0, 0, [](TH::Session& s, const Args&) { return TH::DetectCommand(s); }},
      {"measure", 1, 400, [](TH::Session& s, const Args& a) { return TH::MeasureCommand(s, a); }},
      {"export", 1, 1, [](TH::Session& s, const Args& a) { return TH::ExportCommand(s, a[0]); }, {0}},
      {"send-tester", 0, 0, [](TH::Session& s, const Args&) { return TH::SendTesterCommand(s); }},
      {"form-svg", 2, 2, [](TH::Session& s, const Args& a) { return TH::FormSvgCommand(s.host, a[0], a[1]); },
       {1}},
      {"support-file", 0, 1,
       [](TH::Session& s, const Args& a) {
         return TH::SupportFileCommand(s.host, a.empty() ? std::string() : a[0]);
       },
       {0}},
  };
  return commands;
}

// A run that a stop signal ended: its last line says which, and its status
// is 128 and the signal's number. One whose output closed first (also when
// what it printed last could not be written) ends as one that SIGPIPE
// stopped. Nothing is live on the tester any more, so nothing printed is
// dropped for safety's sake: without a stop signal the host waits for its
// readers as long as they take (a signal ends the wait at once); a run that
// a signal stopped gives them a bounded time. What a reader did not take by
// then is told in the last line, and what is left for the other output goes
// out past the held-up one; the host then exits without waiting for the
// writer. Lines are lost only with a stop signal's status (or a closed
// output's), so also where the last line cannot be written (the standard
// error held up), the status says that the run did not end as it would have.
// Lines dropped while the tester was live (the only time the host drops
// any without a stop signal) cost a run that went well its status 0: it ends
// with 1 and a last line that says so (OutputQueue::EndStatus).
int Stopped(int status) {
  // The writer's time in all after a stop signal.
  constexpr std::uint32_t kOutputMs = 5000;
  const auto start = std::chrono::steady_clock::now();
  const std::function<bool()> signalled = [] { return TH::StopSignal() != 0; };
  const bool waits = !signalled();
  // Waits for the writer: as long as the readers take while no stop signal
  // has come, else for what is left of the writer's time.
  auto settle = [&] {
    if (waits && !signalled()) return TH::DrainHostOutput(signalled);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return spent < kOutputMs && TH::SettleHostOutput(kOutputMs - static_cast<std::uint32_t>(spent));
  };
  const bool written = settle();
  const std::string lost = TH::HostOutput() ? TH::HostOutput()->Lost() : std::string();
  const std::string told = lost.empty() ? std::string() : " (" + lost + ")";
  const char* closed = TH::ClosedOutput(false);
  const int signal = TH::StopSignal();
  if (closed && TH::ClosedBeforeSignal()) {
    std::fprintf(stderr, "vard-host: stopped: its %s cannot be written%s\n", closed, told.c_str());
    status = 128 + SIGPIPE;
  } else if (signal != 0) {
    std::fprintf(stderr, "vard-host: stopped by %s%s\n", TH::SignalName(signal).c_str(), told.c_str());
    status = 128 + signal;
  } else if (std::string last; TH::HostOutput()) {
    status = TH::HostOutput()->EndStatus(status, last);
    if (!last.empty()) std::fprintf(stderr, "vard-host: %s\n", last.c_str());
  }
  std::fflush(stderr);
  if (written) settle();
  if (TH::HostOutput()) TH::HostOutput()->Close();
  return status;
}

// The folder a second signal removes, for as long as the run's temporary
// installation lives.
struct RemovedOnSecondSignal {
  explicit RemovedOnSecondSignal(const std::string& folder) { TH::RemoveOnSecondSignal(folder); }
  ~RemovedOnSecondSignal() { TH::RemoveOnSecondSignal(std::string()); }
};

int Run(int argc, char** argv) {
  try {
    int i = 1;
    const TH::GlobalOptions options = TH::ParseGlobalOptions(argc, argv, i);
    if (options.help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i >= argc) return Usage("no command given");
    const std::string name = argv[i];
    const Args args(argv + i + 1, argv + argc);
    const Command* command = nullptr;
    for (const Command& c : Commands())
      if (name == c.name) command = &c;
    if (!command) return Usage(name + ": unknown command");
    if (args.size() < command->minArgs || args.size() > command->maxArgs)
      return Usage(name + ": " + std::to_string(args.size()) + " arguments, not " +
                   std::to_string(command->minArgs) +
                   (command->maxArgs == command->minArgs ? "" : " to " + std::to_string(command->maxArgs)));
    // A menu command that is not a number is a wrong command line.
    if (name == "menus" && args.size() == 2) CommandNumber(args[1]);
    for (const std::size_t file : command->files)
      if (file < args.size() && args[file].empty()) return Usage(name + ": the file name is empty");

    // An output that cannot be written from the start: nothing is done,
    // not even the add-in's start.
    if (TH::ClosedOutput(true)) return 1;
    // What runs killed before they could clean up left goes first.
    TH::RemoveDeadSandboxes();
    std::unique_ptr<TH::Sandbox> installation;
    if (!options.root.empty()) installation = TH::MakeInstallation(options.root);
    TH::TestHost host;
    const RemovedOnSecondSignal removed(options.root.empty() ? host.Installation().Root() : std::string());
    // A file name without a folder is a file in the current folder, not a
    // library the system searches for.
    const std::string addin = options.addin.empty() ? TH::TestHost::DefaultAddInPath()
                                                    : std::filesystem::absolute(options.addin).string();
    host.Load(addin);
    if (const std::vector<std::string> missing = TH::MissingAddInFiles(addin); !missing.empty()) {
      std::string names;
      for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
      return TH::Failed((options.addin.empty() ? "the add-in " + addin : "--addin " + options.addin) +
                        ": its data files are missing from " +
                        (std::filesystem::path(addin).parent_path() / "Data").string() + ": " + names);
    }
    TH::Session session(host, options);
    if (!session.Linked()) return 1;
    int status = 1;
    try {
      // Stopped before it began, the command does not run.
      status = session.ui.Stopping() ? 1 : command->run(session, args);
    } catch (const System::Exception& e) {
      status = TH::Failed(e.Message.ToUtf8());
    } catch (const std::invalid_argument& e) {
      return Usage(e.what());
    } catch (const std::exception& e) {
      status = TH::Failed(e.what());
    }
    // Answers that no dialog took: after what a command that succeeded said
    // (a failure named them before its reason).
    return session.Finish(status);
  } catch (const System::Exception& e) {
    return TH::Failed(e.Message.ToUtf8());
  } catch (const std::invalid_argument& e) {
    return Usage(e.what());
  } catch (const std::exception& e) {
    return TH::Failed(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  TH::StartHostOutput();
  TH::CatchStopSignals();
  const int status = Stopped(Run(argc, argv));
#if defined(__i386__)
  // Once a signal reached its handlers (a stop signal, a stop of job
  // control, a continue), the 32-bit host ends here, its last line written
  // and its output closed: nothing is left for the code that runs at exit
  // (static and thread-local destructors), which under qemu-i386 was seen
  // to spin for good after a stop signal (two runs of five), and after every
  // Ctrl-Z, whether the host stopped or was continued before it did.
  if (TH::Signalled()) {
    std::fflush(nullptr);
    ::_exit(status);
  }
#endif
  return status;
}
