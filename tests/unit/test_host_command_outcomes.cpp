// vard-host's outcome of each command as a user meets it: success, a refusal
// by the add-in, a cancel and a failure each end with their exit status and
// their last line on stderr.
#include <gtest/gtest.h>

#include <filesystem>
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
  std::filesystem::create_directory(dir / "taken.qtr");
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
      {"export into a folder that does not exist", {"export", (dir / "none" / "out.xml").string()}, 1,
       "vard-host: export failed: Fehler beim Schreiben der Datei: " + (dir / "none" / "out.xml.qtr").string() +
           ": No such file or directory",
       ""},
      {"export onto a folder of its name", {"export", (dir / "taken.qtr").string()}, 1,
       "vard-host: export failed: Fehler beim Schreiben der Datei: " + (dir / "taken.qtr").string() +
           ": Is a directory",
       ""},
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
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.qtr"));
}

}  // namespace
