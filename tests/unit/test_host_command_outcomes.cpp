// vard-host's outcome of each command as a user meets it: success, a refusal
// by the add-in, a cancel and a failure each end with their exit status and
// their last line on stderr.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "VardHostRun.h"

namespace {

using hostrun::kFiles;
using hostrun::Outcome;

class HostCommandOutcomes : public hostrun::VardHostRun {};

TEST_F(HostCommandOutcomes, EachCommandEndsWithItsStatusAndLastErrorLine) {
  const std::string root = (dir / "root").string();
  const std::string samples = kFiles + "/../../samples";
  std::ofstream(dir / "no-tests.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VARDOLIN><DATABASE><CUSTOMERLIST>"
         "<CUSTOMER id=\"40\" txt=\"Nord AG\"><DEVICE id=\"INV-40\" txt=\"Kaffeemaschine\" customerref=\"40\"/>"
         "</CUSTOMER></CUSTOMERLIST></DATABASE></VARDOLIN>";
  std::ofstream(dir / "com.map") << "";
  const std::string out = (dir / "out.xml").string();
  const std::string unused = Answers("click DLG_Nothing fB_OK\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string last;    // the last line on stderr
    std::string stdout_; // a line the output holds (empty: not looked at)
  } cases[] = {
      // In order: the later cases find what the earlier ones wrote.
      {"import succeeds", {"import", kFiles + "/current.xml"}, 0, "[modal form] DLG_MsgTest -> ok",
       "\t\tDer Import wurde erfolgreich abgeschlossen."},
      {"the add-in refuses a file without tests", {"import", (dir / "no-tests.xml").string()}, 1,
       "vard-host: import failed: Die Daten enthalten keine Prüfungen.", ""},
      {"the user cancels the import dialog",
       {"--answers", Answers("close DLG_IMPORT cancel\n"), "import", kFiles + "/current.xml"}, 1,
       "vard-host: import failed: Der Import wurde abgebrochen oder ist fehlgeschlagen.", ""},
      {"the record editor imports the reviewed row",
       {"--set", "use importtable=1", "--answers", kFiles + "/../staging-review.answers", "import",
        samples + "/tester-database.xml"},
       0, "[modal form] DLG_EditRecord -> cancel", "imported from the record editor into the host database"},
      {"the record editor is closed without importing",
       {"--set", "use importtable=1", "import", kFiles + "/current.xml"}, 1,
       "vard-host: import failed: the record editor was closed without importing", ""},
      {"answers reach the column dialog the editor opens",
       {"--set", "use importtable=1", "--answers",
        Answers("click DLG_EditRecord fM_Col\nclick DLG_Column fcxBtn_Cancel\nclick DLG_EditRecord fM_Close\n"),
        "import", kFiles + "/current.xml"},
       1, "vard-host: import failed: the record editor was closed without importing", ""},
      {"export adds .qtr and names the file", {"export", out}, 0, "[modal form] DLG_EXPORT -> ok",
       "exported to " + out + ".qtr"},
      {"export replaces its earlier file", {"export", out}, 0, "[modal form] DLG_EXPORT -> ok",
       "exported to " + out + ".qtr"},
      {"the user keeps the earlier file",
       {"--answers", Answers("box no\nfile\n"), "export", out}, 1,
       "vard-host: export failed: nothing was exported", ""},
      {"the user cancels the export dialog",
       {"--answers", Answers("close DLG_EXPORT cancel\n"), "export", out}, 1,
       "vard-host: export failed: nothing was exported", ""},
      {"no tester on the ports", {"detect"}, 1, "vard-host: no tester found on the COM ports", ""},
      {"no menu item of the command", {"menus", "--click", "999"}, 1,
       "vard-host: the add-in has no menu item with command 999", ""},
      {"a setting the add-in does not have", {"--set", "no such key=1", "handshake"}, 2,
       "vard-host: --set: unknown setting \"no such key\"", ""},
      {"an answer no dialog takes", {"--answers", unused, "handshake"}, 1,
       "vard-host: no dialog took the answer " + unused + ":1: click DLG_Nothing fB_OK", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"--root", root, "--db", db.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = Host(args, {"VARD_COM_MAP=" + (dir / "com.map").string()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.LastError(), c.last) << r.err;
    if (!c.stdout_.empty()) {
      EXPECT_NE(r.out.find(c.stdout_), std::string::npos) << r.out;
    }
  }
}

// The emulator's own options: what it cannot use ends it with the usage
// line and what is wrong (status 2) before it opens a terminal.
TEST_F(HostCommandOutcomes, TheEmulatorRefusesOptionsItCannotUse) {
  const std::string usage = "usage: vard-emulator [OPTION]... (--help tells more)\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string last;  // the last line on stderr
  } cases[] = {
      {{"--value", "R=1.2.3"}, 2, "vard-emulator: --value R=1.2.3: not ID=NUMBER with a decimal number"},
      {{"--value", "R=0x1"}, 2, "vard-emulator: --value R=0x1: not ID=NUMBER with a decimal number"},
      {{"--value", "NOSUCH=5"}, 2, "vard-emulator: --value NOSUCH=5: no built-in result shows a value NOSUCH"},
      {{"--active-after", "abc"}, 2, "vard-emulator: --active-after abc: not a number of polls"},
      {{"--hot-after", "-1"}, 2, "vard-emulator: --hot-after -1: not a number of polls"},
      {{"--start-codes", "0,abc"}, 2, "vard-emulator: --start-codes 0,abc: \"abc\" is not an error code"},
      {{"--start-codes", "301,"}, 2, "vard-emulator: --start-codes 301,: \"\" is not an error code"},
      {{"--seconds", "x"}, 2, "vard-emulator: --seconds x: not a number of seconds"},
      {{"--com", "COM0"}, 2, "vard-emulator: --com COM0: not a COM name from COM1 to COM256"},
      {{"--value"}, 2, "vard-emulator: missing value of --value"},
      // What it can use starts it, until its time is up.
      {{"--value", "R=1.5e-1", "--start-codes", "301,0", "--active-after", "2", "--com", "COM256"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    // Time is up soon for an emulator that takes what it should refuse (after
    // whole options, which come in pairs).
    std::vector<std::string> args = c.args;
    if (args.size() % 2 == 0) args.insert(args.end(), {"--seconds", "0.5"});
    const Outcome r = Run(VARD_EMULATOR_PATH, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.LastError(), c.last) << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.err, usage + c.last + "\n");
    }
  }
}

}  // namespace
