// vard-host's outcome of each command as a user meets it: success, a refusal
// by the add-in, a cancel and a failure each end with their exit status and
// their last line on stderr.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VardHostRun.h"

namespace {

namespace fs = std::filesystem;
using hostrun::kFiles;
using hostrun::Outcome;

// Runs the host and emulator programs as child processes and holds their exit status and stderr
// against tables of expected outcomes. A test first lays out its input files in the fixture's
// folder, then starts the program with a case's words and compares status, last error line and,
// where a case asks for it, part of the output. The large table shares one installation and its
// files between cases, so their order matters. The two full-disk tests run their steps inside a
// callback and carry the results out through a report file. The last test also keeps one emulator
// running while others compete for its COM name.
class HostCommandOutcomes : public hostrun::VardHostRun {};

// Prepares all inputs up front, since the table's expected messages quote their paths, then plays
// the table through one loop. A new case goes where the files and settings left by the cases
// before it suit it.
TEST_F(HostCommandOutcomes, EachCommandEndsWithItsStatusAndLastErrorLine) {
  // One root for the whole table: each run gets it as --root, so the installation one case leaves
  // is the one the next case starts from.
  const std::string root = (dir / "root").string();
  const std::string samples = kFiles + "/../../samples";
  // Holds a customer with a device but no test, so the import gets as far as the add-in's own
  // refusal for data without tests. The stream is a temporary: it is flushed and closed at the end
  // of the statement, before a host reads the file.
  std::ofstream(dir / "no-tests.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VARDOLIN><DATABASE><CUSTOMERLIST>"
         "<CUSTOMER id=\"40\" txt=\"Nord AG\"><DEVICE id=\"INV-40\" txt=\"Kaffeemaschine\" customerref=\"40\"/>"
         "</CUSTOMER></CUSTOMERLIST></DATABASE></VARDOLIN>";
  // An empty COM map, handed to each run as VARD_COM_MAP. The cases that expect no tester on the
  // ports rely on it staying without entries.
  std::ofstream(dir / "com.map") << "";
  // A folder bearing the name that an export to "taken" ends up with once .qtr is added, so the
  // write meets a directory and must fail with the system's reason.
  std::filesystem::create_directory(dir / "taken.qtr");
  // Shared by a chain of export cases: the first creates out.xml.qtr, the second replaces it, and
  // the one answered with "box no" needs the file to exist, or there would be no question to
  // answer.
  const std::string out = (dir / "out.xml").string();
  // An answer for a form that a handshake does not open. The handshake by itself would succeed, so
  // status 1 in that case comes from the leftover answer alone.
  const std::string unused = Answers("click DLG_Nothing fB_OK\n");
  const std::string cancelAndMore = Answers("close DLG_IMPORT cancel\nclick DLG_Nothing fB_OK\nbox ok\n");
  const std::string pickMissing =
      Answers("type DLG_EditRecord DBGrid 0,\nclick DLG_EditRecord fUmSetCustForOneDev\npick 999\n");
  // Two files that --db must refuse for different reasons: one is plain text and fails as a
  // database at all, the other is a real SQLite file whose table does not fit.
  const std::string noDatabase = (dir / "notes.txt").string(), otherLayout = (dir / "other.sqlite").string();
  std::ofstream(noDatabase) << "not a database\n";
  // Creates a DEVICE table with NUMBER as its one column, so the host's layout check has to report
  // that DEV_ID is absent. The handle is closed before the table runs, which leaves the file to
  // the host alone.
  sqlite3* other = nullptr;
  sqlite3_open(otherLayout.c_str(), &other);
  sqlite3_exec(other, "CREATE TABLE DEVICE (NUMBER TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Given as export target, import file, database and answers file in turn. It has to stay empty
  // through all of them, which is checked after the loop.
  fs::create_directory(dir / "folder");
  // A regular file of 17 MiB (sparse: nothing is written).
  const std::string hugeAnswers = (dir / "huge.answers").string();
  // The file must exist before resize_file can lengthen it. 17u << 20 is 17,825,792 bytes, one MiB
  // above the 16 MiB (16,777,216 bytes) that the expected message gives as the limit.
  std::ofstream(hugeAnswers) << "";
  fs::resize_file(hugeAnswers, 17u << 20);
  // The add-in library in a folder of its own, once without and once with its data files.
  const std::string addin = VARD_ADDIN_FILE;
  // Both folders get a link to the same library and differ in the Data link alone. The expected
  // message names bare/Data, so the data files are looked for beside the link as given and not
  // beside the library it points to.
  for (const char* folder : {"bare", "whole"}) {
    fs::create_directory(dir / folder);
    fs::create_symlink(std::string(VARD_ADDIN_FOLDER) + "/" + addin, dir / folder / addin);
  }
  fs::create_directory_symlink(std::string(VARD_ADDIN_FOLDER) + "/Data", dir / "whole" / "Data");
  // The record editor reviews the tests of a file with the answers (a file).
  auto stagingWith = [&](const std::string& answers) {
    // Builds the words for an import that goes through the record editor, which "use
    // importtable=1" brings up. The options stand before "import" because the parsing of global
    // options stops at the command.
    return std::vector<std::string>{"--set", "use importtable=1", "--answers", answers, "import",
                                    kFiles + "/current.xml"};
  };
  const std::string noEntry = Answers("click DLG_EditRecord fUmSetHazardClassForOneDev\n"
                                      "type DLG_HazardClass fC_HazardClassList Gefährdungsklasse 9\n");
  const std::string timeForDate =
      Answers("click DLG_EditRecord fUmSetTestDateForOneDev\ntype DLG_TestDate fDate 14:07:09\n");
  // Holds an escape character and the byte FF, which is no UTF-8. The leftover answer must be
  // reported with both written out as \x1B and \xFF, so that the terminal does not act on them.
  const std::string notText = Answers("click DLG_Nothing fB\x1b[2J\xff\n");
  // 300 characters exceed the 255 bytes that Linux file systems commonly allow for one name, so
  // opening the file fails with "File name too long" and not with a report that it does not exist.
  const std::string longName = (dir / std::string(300, 'a')).string();
  // An aggregate filled by position. The last two fields have defaults, so a case that needs
  // neither simply ends after stdout_. A new field belongs at the end with a default, or the
  // existing cases shift.
  const struct {
    const char* what;
    std::vector<std::string> args;
    // In the table 0 stands for success, 2 for options and values the command line cannot take,
    // and 1 for what goes wrong later: a refusal, a cancel, an unreadable file, an answer left
    // over. An unknown function identifier also ends with 1, while too many values for a known one
    // end with 2.
    int status;
    // Compared as a whole, not as a part. Successful commands have one too where a dialog was
    // shown, such as "[modal form] DLG_EXPORT -> ok", because the dialogs are logged on stderr.
    std::string last;    // the last line on stderr
    // Searched for as a substring, so it may span several lines or be part of one. A text that
    // ends in \n also pins down the line's end. The trailing underscore keeps the name apart from
    // the stdout macro of <cstdio>.
    std::string stdout_; // a line the output holds (empty: not looked at)
    // Searched for with a line break appended, so the text must reach the end of its line but may
    // start in the middle of one.
    std::string stderr_ = {};  // another line stderr holds (empty: not looked at)
    // Set by the two cases that give the add-in by its bare file name, which is then resolved
    // against this folder.
    fs::path cwd = {};         // the current folder (empty: the test's)
  } cases[] = {
      // In order: the later cases find what the earlier ones wrote.
      // The file's device without customer is left out by the customer filter, by name.
      {"import succeeds",
       {"--answers", kFiles + "/../golden/current-import.answers", "import", kFiles + "/current.xml"}, 0,
       "[modal form] DLG_MsgTest -> ok",
       "\t\t\tDer Import wurde abgeschlossen.\n1 Prüfling ohne Kunden wurde nicht importiert: Mit der Einstellung "
       "„Daten nach Kunden filtern“ werden nur Prüflinge der ausgewählten Kunden importiert.\n„INV-3“ (Verlängerung)"},
      // The user gives no test equipment: the import is written, its result
      // warns and names the test, after the warning shown on the way.
      {"a report not written is named in the result", {"import", kFiles + "/host-customer.xml"}, 0,
       "[modal form] DLG_MsgTest -> ok",
       "\t\t\tDer Import wurde abgeschlossen.\n1 Prüfung wurde nicht importiert:\n"
       "INV-40, 01.02.2021 09:00:00: Das Prüfgerät wurde nicht angegeben.\r\n"
       "warning: Ohne Angaben zum Prüfgerät können die Prüfberichte nicht geschrieben werden.\n"},
      {"the add-in refuses a file without tests", {"import", (dir / "no-tests.xml").string()}, 1,
       "vard-host: import failed: Die Daten enthalten keine Prüfungen.", ""},
      {"the user cancels the import dialog",
       {"--answers", Answers("close DLG_IMPORT cancel\n"), "import", kFiles + "/current.xml"}, 1,
       "vard-host: import failed: Der Import wurde abgebrochen oder ist fehlgeschlagen.", ""},
      {"the record editor imports the reviewed row",
       {"--set", "use importtable=1", "--answers", kFiles + "/../staging-review.answers", "import",
        samples + "/tester-database.xml"},
       0, "[modal form] DLG_EditRecord -> cancel", "imported from the record editor into the host database"},
      {"the record editor is left without an answer",
       {"--set", "use importtable=1", "import", kFiles + "/current.xml"}, 1,
       "vard-host: import failed: the record editor was closed without importing: the form DLG_EditRecord had no "
       "answer",
       ""},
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
      // The add-in adds ".qtr": the name is a folder's.
      {"export onto a folder of its name", {"export", (dir / "taken").string()}, 1,
       "vard-host: export failed: Fehler beim Schreiben der Datei: " + (dir / "taken.qtr").string() +
           ": Is a directory",
       ""},
      {"no tester on the ports", {"detect"}, 1, "vard-host: no tester found on the COM ports", ""},
      {"no tester on the ports to measure with", {"measure", "PLR8 0101012"}, 1, "vard-host: no safety tester found",
       ""},
      {"a device time that is no whole number of seconds", {"measure", "--setup-time", "1.5", "PLR8 0101012"}, 2,
       "vard-host: measure: --setup-time 1.5: not a whole number of seconds", ""},
      {"an empty limit", {"measure", "--limit", "", "PLR8 0101012"}, 2,
       "vard-host: measure: --limit \"\": not a comparison with a number", ""},
      {"a limit that is no number", {"measure", "--limit", "< nan", "PLR8 0101012"}, 2,
       "vard-host: measure: --limit \"< nan\": not a comparison with a number", ""},
      {"a limit out of range", {"measure", "--limit", "< 1e999 V", "PLR8 0101012"}, 2,
       "vard-host: measure: --limit \"< 1e999 V\": the number is out of range", ""},
      {"a limit of another quantity", {"measure", "--limit", "< 3500 V", "PLR8 0301000"}, 2,
       "vard-host: measure: --limit \"< 3500 V\": \"V\" is no unit of the function's quantity (µA)", ""},
      {"a comparison that is none of the five", {"measure", "--limit", "<> 250 µA", "PLR8 0301000"}, 2,
       "vard-host: measure: --limit \"<> 250 µA\": \"<>\" is none of the comparisons <, <=, >, >=, =", ""},
      {"a limit of the multimeter dialog", {"measure", "--multimeter", "--limit", "< 1 V", "PLR8 0101012"}, 2,
       "vard-host: measure: --limit with --multimeter: the multimeter dialog has no limit", ""},
      {"a test without its function", {"measure", "--setup-time", "3", "--", "PLR8 0101012"}, 2,
       "vard-host: measure: no function identifier", ""},
      {"a setting with a line break", {"--set", "Logging active=1\n[X]", "handshake"}, 2,
       "vard-host: --set \"Logging active=1\\n[X]\": a setting holds no line break", ""},
      {"an empty file name", {"export", ""}, 2, "vard-host: export: the file name is empty", ""},
      {"a folder to export to", {"export", (dir / "folder").string() + "/"}, 1,
       "vard-host: " + (dir / "folder").string() + "/: a folder, not a file", ""},
      {"an import file name too long", {"import", longName}, 1, "vard-host: " + longName + ": File name too long", ""},
      {"a picture that cannot be written", {"form-svg", "TDLG_MsgTest", "/dev/full"}, 1,
       "vard-host: Cannot write /dev/full: No space left on device", ""},
      {"an answer that is no text is shown escaped", {"--answers", notText, "handshake"}, 1,
       "vard-host: no dialog took the answer " + notText + ":1: click DLG_Nothing fB\\x1B[2J\\xFF", ""},
      {"no menu item of the command", {"menus", "--click", "999"}, 1,
       "vard-host: the add-in has no menu item with command 999", ""},
      {"a setting the add-in does not have", {"--set", "no such key=1", "handshake"}, 2,
       "vard-host: --set: unknown setting \"no such key\"", ""},
      {"an answer no dialog takes", {"--answers", unused, "handshake"}, 1,
       "vard-host: no dialog took the answer " + unused + ":1: click DLG_Nothing fB_OK", ""},
      {"answers left over come before the reason", {"--answers", cancelAndMore, "import", kFiles + "/current.xml"},
       1, "vard-host: import failed: the import did not run", "",
       "vard-host: no dialog took the answer " + cancelAndMore + ":3: box ok"},
      {"a file that is no database", {"--db", noDatabase, "handshake"}, 1,
       "vard-host: --db " + noDatabase + ": file is not a database", ""},
      // The system's reason, not SQLite's "unable to open database file".
      {"a database that cannot be made", {"--db", (dir / "no/such/host.sqlite").string(), "handshake"}, 1,
       "vard-host: --db " + (dir / "no/such/host.sqlite").string() +
           ": cannot open host database: No such file or directory",
       ""},
      {"a folder as the database", {"--db", (dir / "folder").string(), "handshake"}, 1,
       "vard-host: --db " + (dir / "folder").string() + ": cannot open host database: Is a directory", ""},
      {"a host table of another layout", {"--db", otherLayout, "import", kFiles + "/current.xml"}, 1,
       "vard-host: --db " + otherLayout + ": the table DEVICE has another layout: it has no column DEV_ID", ""},
      // A refused answer is named last, after the command's own reason.
      {"a record the host's list does not hold", stagingWith(pickMissing), 1,
       "vard-host: " + pickMissing + ":3: pick 999: the host's list of customers holds no record 999",
       "", "vard-host: import failed: the record editor was closed without importing: the form DLG_EditRecord had no "
       "answer"},
      {"a text that is no entry of a drop-down list", stagingWith(noEntry), 1,
       "vard-host: " + noEntry + ":2: type DLG_HazardClass fC_HazardClassList Gefährdungsklasse 9: "
       "fC_HazardClassList has no entry Gefährdungsklasse 9 (a drop-down list takes only its entries: keine "
       "Gefährdungsklasse, Gefährdungsklasse 1, Gefährdungsklasse 2, Gefährdungsklasse 3, Gefährdungsklasse 4, "
       "Gefährdungsklasse 5, Gefährdungsklasse 6, Gefährdungsklasse 7)",
       ""},
      {"a time typed into the date field", stagingWith(timeForDate), 1,
       "vard-host: " + timeForDate + ":2: type DLG_TestDate fDate 14:07:09: fDate takes a date, not 14:07:09", ""},
      {"a folder to import", {"import", (dir / "folder").string()}, 1,
       "vard-host: " + (dir / "folder").string() + ": a folder, not a file", ""},
      {"a support file to a folder that is not there", {"support-file", (dir / "no/such/x.hsf").string()}, 1,
       "vard-host: support-file: cannot write " + (dir / "no/such/x.hsf").string() + ": No such file or directory",
       ""},
      {"a support file to a device that is full", {"support-file", "/dev/full"}, 1,
       "vard-host: support-file: cannot write /dev/full: No space left on device", ""},
      // The mail link's attachment is the copy, not the archive of the
      // installation, which is gone at exit.
      {"the support file is named where it is kept", {"support-file", (dir / "kept.hsf").string()}, 0,
       "[message box] : Die Supportdatei VARDOLIN_R8.hsf wurde erstellt und wird der E-Mail angehängt. -> ok",
       "&attachment=" + (dir / "kept.hsf").string() + "&attach=" + (dir / "kept.hsf").string() +
           "\nsupport file: " + (dir / "kept.hsf").string() + "\n"},
      {"a file that cannot be read (/proc/self/mem fails for root too)", {"import", "/proc/self/mem"}, 1,
       "vard-host: import failed: Die Datei kann nicht gelesen werden: /proc/self/mem  Input/output error", ""},
      // An input is bounded as an import file is: a file, and a regular one.
      {"an answers file that is a folder", {"--answers", (dir / "folder").string(), "handshake"}, 1,
       "vard-host: --answers " + (dir / "folder").string() + ": a folder, not a file", ""},
      {"an answers file without end", {"--answers", "/dev/zero", "handshake"}, 1,
       "vard-host: --answers /dev/zero: not a regular file", ""},
      {"an answers file larger than any dialog takes", {"--answers", hugeAnswers, "handshake"}, 1,
       "vard-host: --answers " + hugeAnswers + ": larger than 16 MiB (an answers file holds a line per dialog)", ""},
      // Nothing given is dropped or overridden without a word.
      {"an option of one value given twice", {"--db", otherLayout, "--db", noDatabase, "handshake"}, 2,
       "vard-host: --db given twice (\"" + otherLayout + "\" and \"" + noDatabase + "\"): it takes one value", ""},
      {"a test's option given twice", {"measure", "--setup-time", "3", "--setup-time", "4", "PLR8 0101012"}, 2,
       "vard-host: measure: --setup-time given twice (\"3\" and \"4\"): it takes one value", ""},
      {"a setting given twice (keys compare without case)",
       {"--set", "use importtable=0", "--set", "Use ImportTable=1", "handshake"}, 2,
       "vard-host: --set \"Use ImportTable\" given twice (\"0\" and \"1\"): it takes one value", ""},
      // The multimeter dialog counts no device times: given, they would be dropped.
      {"a setup time of the multimeter dialog", {"measure", "--multimeter", "--setup-time", "8", "PLR8 0301000"}, 2,
       "vard-host: measure: --setup-time with --multimeter: the multimeter dialog counts no device times", ""},
      {"a power-down time of the multimeter dialog",
       {"measure", "--power-down-time", "8", "--multimeter", "PLR8 0301000"}, 2,
       "vard-host: measure: --power-down-time with --multimeter: the multimeter dialog counts no device times", ""},
      {"a device time with a blank", {"measure", "--setup-time", " 5", "PLR8 0101012"}, 2,
       "vard-host: measure: --setup-time  5: not a whole number of seconds", ""},
      // A name or identifier given goes to the terminal as text.
      {"an option with an escape", {"--db\x1b[2J", "x"}, 2, "vard-host: unknown option --db\\x1B[2J", ""},
      {"a function with an escape", {"measure", "PLR8\x1b[2J"}, 1,
       "vard-host: PLR8\\x1B[2J: neither a measuring function of the safety tester nor a function test", ""},
      {"an export to a name with an escape", {"export", (dir / "e\x1b[2J").string()}, 0,
       "[modal form] DLG_EXPORT -> ok", "exported to " + (dir / "e\\x1B[2J.qtr").string() + "\n"},
      {"one value more than the function takes", {"measure", "PLR8 0101012", "0", "5", "1"}, 2,
       "vard-host: measure: PLR8 0101012 takes at most 2 values ([timeless flag,] time and 0 parameters), not 3", ""},
      {"23 values more than the function takes",
       [] {
         // Called on the spot, because a braced list cannot repeat a value. It makes 2 words and
         // 25 values; the function takes at most 2, so 23 are too many, and the message must count
         // all 25 given, not the surplus.
         std::vector<std::string> a{"measure", "PLR8 0101012"};
         a.insert(a.end(), 25, "1");
         return a;
       }(),
       2, "vard-host: measure: PLR8 0101012 takes at most 2 values ([timeless flag,] time and 0 parameters), not 25", ""},
      // The multimeter dialog takes no values: it has no time, and its user
      // types the function's parameters into its rows.
      {"a time of the multimeter dialog", {"measure", "--multimeter", "PLR8 0101012", "5"}, 2,
       "vard-host: measure: PLR8 0101012 takes no values with --multimeter (the multimeter dialog has no measuring "
       "time), not 1",
       ""},
      // The hint names the row's control that the dialog reads: an entry
      // row, or a list row.
      {"the multimeter dialog's parameter", {"measure", "--multimeter", "PLR8 0101037", "1"}, 2,
       "vard-host: measure: PLR8 0101037 takes no values with --multimeter (the multimeter dialog has no measuring "
       "time, and its user sets the function's parameters in its rows: an answers file types them, as \"type "
       "DLG_MeasureTripleValue fCE_Par1Value VALUE\" (R-Offset)), not 1",
       ""},
      {"the multimeter dialog's frequency", {"measure", "--multimeter", "PLR8 0101032", "100"}, 2,
       "vard-host: measure: PLR8 0101032 takes no values with --multimeter (the multimeter dialog has no measuring "
       "time, and its user sets the function's parameters in its rows: an answers file types them, as \"type "
       "DLG_MeasureTripleValue fCbox_Par1Val VALUE\" (Frequenz)), not 1",
       ""},
      {"the multimeter dialog's two parameters", {"measure", "--multimeter", "PLR8 0101065", "100", "1"}, 2,
       "vard-host: measure: PLR8 0101065 takes no values with --multimeter (the multimeter dialog has no measuring "
       "time, and its user sets the function's parameters in its rows: an answers file types them, as \"type "
       "DLG_MeasureTripleValue fCbox_Par1Val VALUE\" (Frequenz) and \"type DLG_MeasureTripleValue fCE_Par2Value "
       "VALUE\" (R-Offset)), not 2",
       ""},
      {"values for a function test", {"measure", "VARD FT-38", "1"}, 2,
       "vard-host: measure: VARD FT-38 takes no values (a function test), not 1", ""},
      {"a limit for a function test", {"measure", "--limit", "< 1", "VARD FT-38"}, 2,
       "vard-host: measure: VARD FT-38 takes no limit (a function test): --limit \"< 1\"", ""},
      {"an add-in by its bare name", {"--addin", addin, "handshake"}, 0,
       "[modal form] DLG_FirstUseInfo -> cancel", "add-in name: PLX::VARDOLIN_R8\n",
       "", dir / "whole"},
      {"an add-in without its data files", {"--addin", addin, "handshake"}, 1,
       "vard-host: --addin " + addin + ": its data files are missing from " + (dir / "bare" / "Data").string() +
           ": AddIn_VARDOLIN_R8_ger.ids, Def_Func_VARDOLIN_R8.xml, VARD.db",
       "", "", dir / "bare"},
  };
  // The checks in the loop are EXPECTs, so one failing case does not hide the rest. After a
  // failure look at the first one reported: later cases may fail just because a file they build on
  // was not written.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The test's database, unless the case gives its own.
    std::vector<std::string> args{"--root", root};
    // A second --db would be refused as given twice, so the test's database is added only where a
    // case has none. The comparison is exact: the case with "--db" followed by an escape character
    // still gets the default and must then fail on the unknown option.
    if (std::find(c.args.begin(), c.args.end(), "--db") == c.args.end()) args.insert(args.end(), {"--db", db.string()});
    // The case's words come last, since they contain the command, and --root and --db have to
    // stand before it to count as global options.
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The folder is state of the fixture that Host picks up, not an argument. It is cleared right
    // after the run so that it does not carry over to a later one.
    cwd = c.cwd;
    const Outcome r = Host(args, {"VARD_COM_MAP=" + (dir / "com.map").string()});
    cwd.clear();
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.LastError(), c.last) << r.err;
    if (!c.stdout_.empty()) {
      EXPECT_NE(r.out.find(c.stdout_), std::string::npos) << r.out;
    }
    if (!c.stderr_.empty()) {
      EXPECT_NE(r.err.find(c.stderr_ + "\n"), std::string::npos) << r.err;
    }
    // AddressSanitizer and its relatives put their name into what they report. A run that ends
    // with the right status and last line still fails here if such a report was printed on the
    // way.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
  // The refused export must not have removed or replaced the folder that was in its way.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.qtr"));
  // None of the commands pointed at this folder may leave anything in it, be it a database, a
  // journal or a partly written export.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

// A support file whose FILE is on a full disk: the copy fails with the
// system's reason, and an old FILE stays as it was, with nothing beside it.
TEST_F(HostCommandOutcomes, ASupportFileOnAFullDiskKeepsTheOldFile) {
  // The report lies outside the full disk, so it can be written when that has no room left, and it
  // is compared after the callback has returned.
  const fs::path full = dir / "full", report = dir / "report.txt";
  // 30 bytes still occupy a whole page, which uses up the single page left free for this test.
  const std::string old = "the support file of yesterday\n";
  // The old file takes the last page free.
  const int ran = hostrun::OnAFullDisk(full, 1, [&] {
    std::ofstream(full / "x.hsf") << old;
    // A write to a full disk can fail without a word from the stream, so the file is read back. If
    // it did not fit, the callback returns 1 and the check of `ran` fails, instead of a confusing
    // difference in the report.
    if (hostrun::ReadAll(full / "x.hsf") != old) return 1;
    const Outcome r = Host({"support-file", (full / "x.hsf").string()});
    std::ofstream out(report);
    // The report holds the status, the last error line, the old file's text and then the names in
    // the folder. A leftover temporary copy would show up as one more name.
    out << r.status << "\n" << r.LastError() << "\n" << hostrun::ReadAll(full / "x.hsf");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(full)) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order. Sorted, ".full" comes before "x.hsf", as
    // the expected text has them.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out << name << "\n";
    return 0;
  });
  // A negative result means the disk could not be set up and skips the test. A positive one comes
  // from the callback's own early return and counts as a failure below.
  if (ran < 0) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(ran, 0);
  // The old text brings its own line break, so the names start on a fresh line right after it.
  EXPECT_EQ(hostrun::ReadAll(report), "1\nvard-host: support-file: cannot write " + (full / "x.hsf").string() +
                                          ": No space left on device\n" + old + ".full\nx.hsf\n");
}

// A support file whose archive the installation's disk cannot hold (the
// installation fits, its log file does not a second time): no support file,
// neither one without the log, and the reason is the add-in's warning with
// the system's.
TEST_F(HostCommandOutcomes, ASupportFileTheDiskCannotHoldIsNamedWithTheDisksReason) {
  // The installation lies on the small disk, the requested support file and the report outside it.
  // The copy to x.hsf thus has room, and the failure must come from building the archive within
  // the installation.
  const fs::path full = dir / "full", root = full / "root", report = dir / "report.txt";
  const int ran = hostrun::OnAFullDisk(full, 0, [&] {
    // Fills the disk but for `pages` pages of 4 KiB.
    const auto fill = [&](long pages) {
      // Appends whole pages until the disk takes no more, then shortens the file again to give
      // back the requested number. The flush after each page matters: without it fwrite may merely
      // fill a buffer and the lack of space would show up late.
      std::FILE* f = std::fopen((full / ".full").c_str(), "ab");
      const std::string page(4096, 'f');
      while (f && std::fwrite(page.data(), 1, page.size(), f) == page.size() && std::fflush(f) == 0) {
      }
      if (f) std::fclose(f);
      const auto size = fs::file_size(full / ".full");
      // The size is unsigned, so the amount given back is capped at it. Otherwise a filler smaller
      // than the request would wrap round to a huge length.
      fs::resize_file(full / ".full", size - std::min<std::uintmax_t>(size, pages * 4096));
    };
    // Empties the filler so that the first handshake has room to create the installation. The disk
    // is filled again once the log is in place.
    fs::resize_file(full / ".full", 0);
    if (Host({"--root", root.string(), "handshake"}).status != 0) return 1;
    // A log file of 1 MiB that does not shrink when packed.
    std::string data(1u << 20, '\0');
    // A xorshift generator: the fixed start value gives the same bytes in each run, and their lack
    // of pattern leaves a packer nothing to shorten. The start value must not be zero, because
    // shifts and exclusive-ors of zero stay zero.
    std::uint32_t x = 2463534242u;
    for (char& c : data) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    // An ofstream does not create folders, so the path is made first; folders that already exist
    // are no error. Opening the log for writing then replaces whatever the handshake may have
    // logged there.
    fs::create_directories(root / "User" / "Log");
    std::ofstream(root / "User" / "Log" / "VARDOLIN_R8.log", std::ios::binary) << data;
    // Leaves 64 * 4096 = 262,144 bytes free, a quarter of the 1,048,576 byte log. Small files
    // still fit into the archive, but the log does not. This has to follow the writing of the log,
    // which needs the space itself.
    fill(64);
    const Outcome r = Host({"--root", root.string(), "support-file", (dir / "x.hsf").string()});
    // The bool is written as a digit, so the closing 0 in the expected text means that no x.hsf
    // exists, not even one lacking the log.
    std::ofstream(report) << r.status << "\n" << r.LastError() << "\n" << fs::exists(dir / "x.hsf") << "\n";
    return 0;
  });
  if (ran < 0) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(hostrun::ReadAll(report), "1\nvard-host: no support file: Die Supportdatei konnte nicht erstellt werden. "
                                      "No space left on device\n0\n");
}

// What the system refuses a user is named with the system's reason: a host
// database that cannot be written, or whose folder cannot take its journal,
// and an import file in a folder that cannot be read. The superuser passes
// by permissions: it runs the host without that right.
TEST_F(HostCommandOutcomes, WhatTheSystemRefusesAUserIsNamedWithItsReason) {
  // Words to put before the host's own when it runs through setpriv. Left empty, they mean that
  // the tests already run as an ordinary user and the host is started directly.
  std::vector<std::string> asUser;
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "the superuser needs setpriv to run as a user";
    // The user id stays 0 and just the capabilities go. Without them the permission bits apply to
    // root as the files' owner as well. The host's path comes last because setpriv runs the
    // command that follows its options.
    asUser = {"--inh-caps=-all", "--bounding-set=-all", hostrun::kHost};
  }
  // Creates a valid host database while it can still be written. The test stops here on failure,
  // since the copy below needs that file.
  ASSERT_EQ(Host({"--db", db.string(), "handshake"}).status, 0);
  const fs::path readOnly = dir / "read-only", locked = dir / "locked";
  fs::create_directory(readOnly);
  // Copied before the original loses its write permission, as copy_file can pass the mode on. The
  // copy has to remain writable, so that its folder is the one thing that stands in the way.
  fs::copy_file(db, readOnly / "host.sqlite");
  fs::create_directory(locked);
  std::ofstream(locked / "file.xml") << "x";
  // Read and execute are kept apart because a file and a folder need different sets: the database
  // gets read alone, the folder read and execute, so that files in it can be reached but none,
  // such as a journal, created.
  const auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto x = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(db, r);
  fs::permissions(readOnly, r | x);
  fs::permissions(locked, fs::perms::none);
  // Three places where access can end: the database file itself, the folder around a writable
  // database, which the message must name as well, and a folder through which the import file
  // cannot be reached.
  const struct {
    std::vector<std::string> args;
    std::string last;
  } cases[] = {
      {{"--db", db.string(), "handshake"}, "vard-host: --db " + db.string() + ": Permission denied"},
      {{"--db", (readOnly / "host.sqlite").string(), "handshake"},
       "vard-host: --db " + (readOnly / "host.sqlite").string() + ": its folder " + readOnly.string() +
           ": Permission denied"},
      {{"import", (locked / "file.xml").string()}, "vard-host: " + (locked / "file.xml").string() + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    std::vector<std::string> args = asUser;
    args.insert(args.end(), c.args.begin(), c.args.end());
    // With setpriv the host's path is already the last word of the prefix, so the generic Run
    // starts it. Both ways have to yield the same message.
    const Outcome run = asUser.empty() ? Host(args) : Run("/usr/bin/setpriv", args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.LastError(), c.last) << run.err;
  }
  // Gives the owner full access again, so that the folders can be listed and emptied when the
  // test's files are removed. The database needs no such step, since deleting a file depends on
  // its folder's permissions. The loop above uses EXPECTs, so a failed case still gets here.
  fs::permissions(locked, fs::perms::owner_all);
  fs::permissions(readOnly, fs::perms::owner_all);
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
      {{"--seconds", "0.5", "--values"}, 2, "vard-emulator: unknown option --values"},
      {{"--seconds", "0.5", "R=1"}, 2, "vard-emulator: unexpected argument R=1"},
      {{"--log", (dir / "none" / "emulator.log").string()}, 2,
       "vard-emulator: --log " + (dir / "none" / "emulator.log").string() + ": No such file or directory"},
      {{"--com", "COM255", "--map", (dir / "none" / "com.map").string()}, 2,
       "vard-emulator: --map " + (dir / "none" / "com.map").string() + ": No such file or directory"},
      {{"--map", (dir / "com.map").string()}, 2,
       "vard-emulator: --map " + (dir / "com.map").string() + ": needs --com, the COM name to register"},
      {{"--upload", (dir / "none" / "upload.xml").string()}, 2,
       "vard-emulator: --upload " + (dir / "none" / "upload.xml").string() + ": No such file or directory"},
      {{"--upload", dir.string()}, 2, "vard-emulator: --upload " + dir.string() + ": Is a directory"},
      {{"--dump", dir.string()}, 2, "vard-emulator: --dump " + dir.string() + ": Is a directory"},
      {{"--identity", dir.string()}, 2, "vard-emulator: --identity " + dir.string() + ": Is a directory"},
      // What it can use starts it, until its time is up.
      {{"--value", "R=1.5e-1", "--start-codes", "301,0", "--active-after", "2", "--hot-after", "+1", "--com",
        "COM256"},
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    // Time is up soon for an emulator that takes what it should refuse (after
    // whole options, which come in pairs).
    std::vector<std::string> args = c.args;
    // An even number of words means complete option and value pairs, which can take another pair.
    // For the lone "--value" the addition would be swallowed as its value and the error under test
    // would vanish. The three-word cases already bring their own --seconds.
    if (args.size() % 2 == 0) args.insert(args.end(), {"--seconds", "0.5"});
    const Outcome r = Run(VARD_EMULATOR_PATH, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.LastError(), c.last) << r.err;
    // For a refusal the whole of stderr is fixed: the usage line, the reason and nothing else. The
    // case that starts the emulator has just its status and an empty last line checked.
    if (c.status == 2) {
      EXPECT_EQ(r.err, usage + c.last + "\n");
    }
  }

  // A COM name that an emulator holds in a COM map while it runs is refused
  // to a second one; once the first has ended, the name is free again.
  const std::string map = (dir / "com.map").string();
  // The shell prints its process id, then becomes the emulator.
  const std::string first =
      "echo $$; exec " + std::string(VARD_EMULATOR_PATH) + " --com COM255 --map " + map + " --seconds 300";
  // popen gives no process id, hence the echo; exec keeps the id, so the printed one belongs to
  // the emulator and not to a shell in front of it. The 300 seconds end the emulator even if the
  // test breaks off before the kill.
  FILE* running = ::popen(first.c_str(), "r");
  ASSERT_NE(running, nullptr);
  char line[512];
  const pid_t pid = std::fgets(line, sizeof line, running) ? std::atoi(line) : 0;
  // atoi gives 0 for a line without a number, and no line at all gives 0 too. That must not reach
  // kill, where process id 0 would signal the test's own process group.
  ASSERT_GT(pid, 0);
  std::string registered;
  while (registered.rfind("COM ", 0) != 0 && std::fgets(line, sizeof line, running)) registered = line;
  // Reading up to the "COM " line is also the wait until the name is registered; a second emulator
  // started earlier might get it first. If the output ends without such a line, the last one read
  // fails here and is shown.
  ASSERT_EQ(registered.rfind("COM COM255 ", 0), 0u) << registered;
  const std::vector<std::string> second{"--com", "COM255", "--map", map, "--seconds", "0.5"};
  Outcome r = Run(VARD_EMULATOR_PATH, second);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, usage + "vard-emulator: --com COM255: an emulator that still runs holds COM255 in the COM map " +
                       map + "\n");
  // Another name in the same map is still free while the first emulator runs: the refusal concerns
  // the COM name, not the map file.
  EXPECT_EQ(Run(VARD_EMULATOR_PATH, {"--com", "COM254", "--map", map, "--seconds", "0.5"}).status, 0);
  ::kill(pid, SIGTERM);
  // pclose waits for the process and returns its wait status. Zero means that the emulator took
  // SIGTERM as a request and exited normally; death by the signal would give another value. The
  // wait also makes sure it has ended before the name is tried again.
  EXPECT_EQ(::pclose(running), 0);
  // The same words that were refused with status 2 now have to succeed, which shows that the entry
  // in the map no longer blocks the name.
  r = Run(VARD_EMULATOR_PATH, second);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
