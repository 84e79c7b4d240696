// vard-host as a user runs it: menus 204 and 205 end to end into a host
// database file, and the command line's errors.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "VardHostRun.h"

namespace {

using hostrun::kFiles;
using hostrun::Outcome;
using hostrun::ReadAll;
namespace fs = std::filesystem;

class ImportCommand : public hostrun::VardHostRun {};

TEST_F(ImportCommand, CurrentAndOlderFilesEndInTheHostDatabaseOnceEach) {
  for (const char* file : {"current.xml", "older.xml"}) {
    SCOPED_TRACE(file);
    fs::remove(db);
    // INV-2's test names neither tester nor test equipment: the user gives both.
    const Outcome first = Import(kFiles + "/" + file, {"--answers", kFiles + "/../golden/current-import.answers"});
    ASSERT_EQ(first.status, 0) << first.err;
    // INV-3 has no customer: the customer filter leaves it out, by name.
    EXPECT_EQ(first.out.rfind("Warnung:", 0), 0u) << first.out;
    EXPECT_NE(first.out.find("1 Prüfling ohne Kunden wurde nicht importiert: Mit der Einstellung „Daten nach Kunden "
                             "filtern“ werden nur Prüflinge der ausgewählten Kunden importiert.\n„INV-3“ (Verlängerung)"),
              std::string::npos)
        << first.out;
    EXPECT_EQ(Column("CUSTOMER", "CUST_NO"), (std::vector<std::string>{"17"}));
    EXPECT_EQ(Column("CUSTOMER", "F_ACRONYM"), (std::vector<std::string>{"Muster GmbH"}));
    EXPECT_EQ(Column("DEVICE", "DEV_NO"), (std::vector<std::string>{"INV-1", "INV-2"}));
    EXPECT_EQ(Column("LOCATION", "F_DSGN").size(), 1u);
    const std::size_t reports = Column("TEST_REPORT", "rowid").size();
    // The same file again: nothing new, and the result says so.
    const Outcome again = Import(kFiles + "/" + file);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("2 Prüfungen wurden nicht importiert:\n"
                             "INV-1, 12.05.2021 10:30:15: Der Prüfling hat bereits einen Prüfbericht dieses Zeitpunkts.\n"
                             "INV-2, 01.06.2021 08:00:00: Der Prüfling hat bereits einen Prüfbericht dieses Zeitpunkts."),
              std::string::npos)
        << again.out;
    EXPECT_EQ(Column("DEVICE", "DEV_NO").size(), 2u);
    EXPECT_EQ(Column("TEST_REPORT", "rowid").size(), reports);
  }
}

// Several settings objects save the add-in's settings file during an
// import, each every key: the file is stored once per save that changes it
// and not at all by the others. On a new installation the first use writes
// the add-in's identity, then all its settings, then the import the file
// chosen; the same import again changes nothing. Counted as the new files
// that take its place in the folder.
TEST_F(ImportCommand, AnImportStoresTheSettingsFileOncePerSaveThatChangesIt) {
  const fs::path root = dir / "root";
  fs::create_directories(root / "User/Ini");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (root / "User/Ini").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  auto stores = [&] {
    int n = 0;
    alignas(inotify_event) char buf[8192];
    for (ssize_t got; (got = ::read(watch, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
        const auto* e = reinterpret_cast<inotify_event*>(p);
        if ((e->mask & IN_MOVED_TO) && e->len && std::string(e->name) == "VARDOLIN_R8.ini") ++n;
      }
    return n;
  };
  ASSERT_EQ(Import(kFiles + "/current.xml").status, 0);
  EXPECT_EQ(stores(), 3);
  EXPECT_NE(ReadAll(root / "User/Ini/VARDOLIN_R8.ini").find("Last import file path=" + kFiles + "/current.xml"),
            std::string::npos);
  ASSERT_EQ(Import(kFiles + "/current.xml").status, 0);
  EXPECT_EQ(stores(), 0);
  ::close(watch);
}

// Every run starts the tester modules, which write the catalogue again (the
// same rows): the file's pages change, its contents must not. The user sees
// one message, why the file could not be read, and it is the reason given.
TEST_F(ImportCommand, AFailedImportLeavesTheDatabaseAsItWas) {
  ASSERT_EQ(Import(kFiles + "/current.xml").status, 0);
  const std::string before = hostrun::Contents(db);
  ASSERT_NE(before.find("INV-2"), std::string::npos);
  const std::string good = ReadAll(kFiles + "/current.xml");
  std::string month13 = good;
  month13.replace(month13.find("2021-05-12T"), 11, "2021-13-12T");
  const std::vector<std::string> bad = {
      "kein XML", "", good.substr(0, good.size() / 3), "<?xml version=\"1.0\"?><ANDERS/>",
      "<?xml version=\"1.0\"?><!DOCTYPE VARDOLIN [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<VARDOLIN><DATABASE><CUSTOMERLIST><CUSTOMER id=\"9\" txt=\"&x;\"/></CUSTOMERLIST></DATABASE></VARDOLIN>",
      month13};
  const std::string shown = "[message dialog] ";
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 80));
    std::ofstream(dir / "bad.xml", std::ios::binary) << text;
    const Outcome r = Import((dir / "bad.xml").string());
    EXPECT_EQ(r.status, 1);
    const std::size_t at = r.err.find(shown);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(shown, at + 1), std::string::npos) << r.err;
    std::string message = r.err.substr(at + shown.size());
    message = message.substr(0, message.find(" -> "));
    std::replace(message.begin(), message.end(), '\n', ' ');
    EXPECT_EQ(r.LastError(), "vard-host: import failed: " + message);
    EXPECT_EQ(hostrun::Contents(db), before);
    if (text == month13) {
      EXPECT_EQ(message, "Fehler beim Lesen der Datei: Prüfling „INV-1“ (Bohrmaschine): Das Prüfdatum "
                         "„2021-13-12T10:30:15.250“ gibt es nicht.");
    }
  }
}

// A file that is not UTF-8 where it is read as UTF-8 is told so, by its
// name and at its first byte that is no part of a UTF-8 character (the
// parser decodes ahead and names an earlier place): its line and its column
// counted in characters.
TEST_F(ImportCommand, AFileThatIsNotUtf8IsToldAtItsFirstSuchByte) {
  const std::string start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN>\n  <DATABASE>\n";
  const std::string end = "  </DATABASE>\n</VARDOLIN>\n";
  const struct {
    const char* what;
    std::string body;
    std::string place;  // the byte and its line:column
    std::string after = "";  // after the root's end tag
  } cases[] = {
      {"a Latin-1 letter", "    <CUSTOMERLIST txt=\"M\xFCller\"/>\n", "0xFC is no part of a UTF-8 character (4:25)"},
      {"after UTF-8 letters of the same line", "    <CUSTOMERLIST txt=\"ÄÖ\xFC\xE4\"/>\n",
       "0xFC is no part of a UTF-8 character (4:26)"},
      {"a sequence cut short at a line's end, lines ended by CR LF", "\r\n\r\n    <CUSTOMERLIST txt=\"\xE4\r\n\"/>",
       "0xE4 is no part of a UTF-8 character (6:24)"},
      {"an overlong form", "    <CUSTOMERLIST txt=\"\xC0\xAF\"/>\n", "0xC0 is no part of a UTF-8 character (4:24)"},
      // The parser drops a character cut short at the end of the file unread.
      {"a lone lead byte after the root", "", "0xC3 is no part of a UTF-8 character (6:1)", "\xC3"},
      {"a character cut short after the root", "", "0xE2 is no part of a UTF-8 character (6:1)", "\xE2\x82"},
      {"a byte of no character before the last line feed", "", "0xFF is no part of a UTF-8 character (6:1)",
       "\xFF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "latin1.xml";
    std::ofstream(file, std::ios::binary) << start + c.body + end + c.after;
    const Outcome r = Import(file.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.LastError(), "vard-host: import failed: XML-Fehler beim Lesen der Datei. Code 0 " + file.string() +
                                 ": not UTF-8: the byte " + c.place)
        << r.err;
  }
  // Where the file is read in another encoding, such bytes are its characters.
  const fs::path latin1 = dir / "declared.xml";
  std::ofstream(latin1, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<VARDOLIN>\n"
                                          << end.substr(end.find('\n') + 1) << "<!-- M\xFCller \xC3-->";
  EXPECT_EQ(Import(latin1.string()).err.find("not UTF-8"), std::string::npos);
}

// Each customer without number is an item of its own in the customer
// filter, chosen by its caption as it shows (its blank at the end left out).
TEST_F(ImportCommand, TheCustomerFiltersItemsAreAnswered) {
  auto customer = [](const std::string& name, const std::string& device) {
    return "<CUSTOMER id=\"\" txt=\"" + name + "\"><DEVICE id=\"" + device + "\" txt=\"Lampe\" customerref=\"\">"
           "<MEASUREMENT tester=\"Meier\" passed=\"1\" sequence_mode=\"0\" time=\"2021-05-12T10:30:15.250\">"
           "<MEASUREMENT_STEP measurement_type=\"0\" step_type=\"0\" txt=\"Sichtprüfung\" passed=\"1\"/>"
           "</MEASUREMENT></DEVICE></CUSTOMER>";
  };
  const fs::path file = dir / "two-without-number.xml";
  std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VARDOLIN><DATABASE><CUSTOMERLIST>" +
                             customer("Nord", "N-1") + customer("Süd", "S-1") +
                             "</CUSTOMERLIST></DATABASE></VARDOLIN>";
  const Outcome r = Import(file.string(), {"--answers", Answers("check U_DLG_Filter fCLB_Cust Süd (ID: )\n"
                                                                  "click U_DLG_Filter fcxBtn_OK\n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Column("DEVICE", "DEV_NO"), (std::vector<std::string>{"S-1"}));
}

TEST_F(ImportCommand, CancellingTheImportDialogFailsWithTheReason) {
  std::ofstream(dir / "answers.txt") << "# the user thinks again\nclose DLG_IMPORT cancel\n";
  const Outcome r = Import(kFiles + "/current.xml", {"--answers", (dir / "answers.txt").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.LastError().rfind("vard-host: import failed: ", 0), 0u) << r.err;
  EXPECT_TRUE(Column("DEVICE", "DEV_NO").empty());
}

TEST_F(ImportCommand, ReadsTheTestersDatabaseFromTheEmulator) {
  const Outcome r = HostBesideTester({"--dump", kFiles + "/older.xml"},
                                     {"--root", (dir / "root").string(), "--db", db.string(), "--set",
                                      "Used port=200", "read-tester"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Column("DEVICE", "DEV_NO"), (std::vector<std::string>{"INV-1", "INV-2"}));
}

// Filtering by customer is on unless switched off: the devices it leaves out
// for want of a customer are named, and so is a customer reference that
// names nobody. The result of a plain import warns of them; before the
// record editor they are a warning that the command prints once the editor
// has imported. An editor closed without importing says so, whatever was
// told before it opened.
TEST_F(ImportCommand, TheResultTellsWhichDevicesTheCustomerFilterLeftOut) {
  // X and Y are kept in a property outside every customer; X names a customer nobody has.
  const std::string test = "<MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"2021-05-12T10:30:15.000\">"
                           "<MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"0\"/>"
                           "</MEASUREMENT>";
  std::ofstream(dir / "file.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST>"
                                     "<CUSTOMER id=\"1\" txt=\"Eins\"><DEVICE id=\"A\" txt=\"Lampe\">" + test +
                                     "</DEVICE></CUSTOMER></CUSTOMERLIST><TREE><PROPERTY id=\"P\" txt=\"Lager\">"
                                     "<DEVICE id=\"X\" txt=\"Lampe\" customerref=\"99\">" + test +
                                     "</DEVICE><DEVICE id=\"Y\" txt=\"Lampe\">" + test +
                                     "</DEVICE></PROPERTY></TREE></DATABASE></VARDOLIN>\n";
  const std::string told = "2 Prüflinge ohne Kunden wurden nicht importiert: Mit der Einstellung „Daten nach Kunden "
                           "filtern“ werden nur Prüflinge der ausgewählten Kunden importiert.\n„X“ (Lampe)\n„Y“ (Lampe)\n"
                           "Verweise auf unbekannte Kunden:\nPrüfling „X“ (Lampe): Den Kunden „99“, auf den er "
                           "verweist, gibt es weder in der Datei noch in der Datenbank.";
  const Outcome r = Import((dir / "file.xml").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Warnung:", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\t\t\tDer Import wurde abgeschlossen.\n" + told), std::string::npos) << r.out;
  EXPECT_EQ(Column("DEVICE", "DEV_NO"), std::vector<std::string>{"A"});

  std::string oneLine = told;
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  const struct {
    const char* answers;
    int status;
    std::string shown;  // on stdout, or the last line on stderr
  } staged[] = {
      {"click DLG_EditRecord fM_DataImport\n", 0, "warning: " + oneLine + "\n"},
      {"click DLG_EditRecord fM_Close\n", 1, "vard-host: import failed: the record editor was closed without importing"},
  };
  for (const auto& c : staged) {
    SCOPED_TRACE(c.answers);
    fs::remove(db);
    const Outcome s = Import((dir / "file.xml").string(), {"--set", "use importtable=1", "--answers", Answers(c.answers)});
    EXPECT_EQ(s.status, c.status) << s.err;
    if (c.status == 0) {
      EXPECT_NE(s.out.find(c.shown), std::string::npos) << s.out;
    } else {
      EXPECT_EQ(s.LastError(), c.shown) << s.err;
    }
  }
}

// Entries of one file that the host cannot tell apart: two devices of one
// number under one customer, or names that become one in the host's 8-bit
// code page ("Ł" and "Ř" are both "?" there; "Ä" and "Ö" are not). Both are
// written into one host record, and the result names the record as the
// first made it (in the file's words), the second as the file has it, and the record they became,
// in the plain import and in the record editor. The same device twice is
// one device, and nothing is told, also where its texts lost characters.
TEST_F(ImportCommand, EntriesTheHostCannotTellApartAreNamed) {
  const auto device = [](const std::string& id, const std::string& attrs, const std::string& time) {
    return "<DEVICE id=\"" + id + "\" " + attrs + "><MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"" + time +
           "\"><MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"0\"/>"
           "</MEASUREMENT></DEVICE>";
  };
  const auto file = [](const std::string& buildings) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST><CUSTOMER id=\"1\" "
           "txt=\"Eins\"><PROPERTY id=\"P\" txt=\"Závod 1\">" + buildings +
           "</PROPERTY></CUSTOMER></CUSTOMERLIST></DATABASE></VARDOLIN>\n";
  };
  const auto building = [](const std::string& name, const std::string& devices) {
    return "<BUILDING id=\"" + name + "\" txt=\"" + name + "\">" + devices + "</BUILDING>";
  };
  const std::string may = "2021-05-12T10:30:15.000", june = "2021-06-12T10:30:15.000";
  const std::string head = "Die Datenbank kann Einträge der Datei nicht unterscheiden:\n";
  const struct {
    const char* what;
    std::string file;
    std::vector<std::string> devices;  // number, serial number and location in the host
    std::string told;                  // empty: a plain success
  } cases[] = {
      {"one number",
       file(building("Hala 1", device("D-1", "txt=\"Vrtačka\" serialno=\"S-1\" type=\"T1\"", may) +
                                   device("D-1", "txt=\"Pila\" serialno=\"S-2\" type=\"T2\"", june))),
       {"D-1 S-2 Závod 1/Hala 1"},
       head + "Prüfling „D-1“ (Vrtačka), Serien-Nr. S-1, Standort „Závod 1/Hala 1“, Typ „T1“, Kunde „Eins“ (Nr. 1) "
              "und Prüfling „D-1“ (Pila), Serien-Nr. S-2, Standort „Závod 1/Hala 1“, Typ „T2“, Kunde „Eins“ (Nr. 1) "
              "wurden in der Datenbank zu einem Prüfling „D-1“ zusammengeführt."},
      {"names beyond the code page",
       file(building("Hala Ł", device("Ł-1", "txt=\"Vrtačka\" serialno=\"S-1\"", may)) +
            building("Hala Ř", device("Ř-1", "txt=\"Vrtačka\" serialno=\"S-2\"", june))),
       {"?-1 S-2 Závod 1/Hala ?"},
       head + "Standort (Liegenschaft „Závod 1“, Gebäude „Hala Ł“) des Kunden „Eins“ (Nr. 1) und Standort "
              "(Liegenschaft „Závod 1“, Gebäude „Hala Ř“) des Kunden „Eins“ (Nr. 1) wurden in der Datenbank zu "
              "einem Standort „Závod 1/Hala ?“ zusammengeführt.\n"
              "Prüfling „Ł-1“ (Vrtačka), Serien-Nr. S-1, Standort „Závod 1/Hala Ł“, Kunde „Eins“ (Nr. 1) und "
              "Prüfling „Ř-1“ (Vrtačka), Serien-Nr. S-2, Standort „Závod 1/Hala Ř“, Kunde „Eins“ (Nr. 1) wurden in "
              "der Datenbank zu einem Prüfling „?-1“ zusammengeführt."},
      {"names the code page holds",
       file(building("Hala Ä", device("Ä-1", "serialno=\"S-1\"", may)) +
            building("Hala Ö", device("Ö-1", "serialno=\"S-2\"", june))),
       {"Ä-1 S-1 Závod 1/Hala Ä", "Ö-1 S-2 Závod 1/Hala Ö"},
       ""},
      {"the same device twice",
       file(building("Hala 1", device("D-1", "serialno=\"S-1\"", may) + device("D-1", "serialno=\"S-1\"", june))),
       {"D-1 S-1 Závod 1/Hala 1"},
       ""},
      {"the same device twice beyond the code page",
       file(building("Hala Ł", device("Ł-1", "serialno=\"S-1\"", may) + device("Ł-1", "serialno=\"S-1\"", june))),
       {"?-1 S-1 Závod 1/Hala ?"},
       ""},
  };
  const std::string devicesSql = "DEV_NO || ' ' || SERIAL_NO || ' ' || (SELECT LOCATION_NAME FROM LOCATION l "
                                 "WHERE l.LOCATION_ID = DEVICE.LOCATION_ID)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir / "file.xml", std::ios::binary) << c.file;
    fs::remove(db);
    const Outcome plain = Import((dir / "file.xml").string(), {"--set", "use importtable=0"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(hostrun::Column(db, "DEVICE", devicesSql), c.devices);
    EXPECT_EQ(Column("TEST_REPORT", "rowid").size(), 2u);
    if (c.told.empty()) {
      EXPECT_EQ(plain.out.rfind("Information:", 0), 0u) << plain.out;
    } else {
      EXPECT_NE(plain.out.find("\t\t\tDer Import wurde abgeschlossen.\n" + c.told), std::string::npos)
          << plain.out;
    }
    // The record editor, all rows imported at once.
    fs::remove(db);
    const Outcome staged = Import((dir / "file.xml").string(),
                                  {"--set", "use importtable=1", "--answers",
                                   Answers("click DLG_EditRecord fM_DataImport\n")});
    ASSERT_EQ(staged.status, 0) << staged.err;
    EXPECT_EQ(hostrun::Column(db, "DEVICE", devicesSql), c.devices);
    std::string warning = c.told;
    std::replace(warning.begin(), warning.end(), '\n', ' ');
    EXPECT_EQ(staged.out.find("warning: ") != std::string::npos, !c.told.empty()) << staged.out;
    if (!c.told.empty()) {
      EXPECT_NE(staged.out.find("warning: " + warning + "\n"), std::string::npos) << staged.out;
    }
  }
}

// A record that an earlier import wrote is a record all the same: a later
// import whose entry reaches it with other values in fields it gives, or by
// a name that lost characters in the host's code page (the host cannot tell
// whose record it is), names it as the host held it and as the file has the
// entry. The same file again, its texts whole, tells nothing.
TEST_F(ImportCommand, ARecordAnEarlierImportWroteIsNamedWhenALaterEntryReachesIt) {
  const auto file = [](const std::string& building, const std::string& device) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST><CUSTOMER id=\"1\" "
           "txt=\"Eins\"><PROPERTY id=\"P\" txt=\"Werk\"><BUILDING id=\"B\" txt=\"" + building + "\"><DEVICE " +
           device + "><MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"2021-05-12T10:30:15.000\">"
           "<MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"0\"/></MEASUREMENT>"
           "</DEVICE></BUILDING></PROPERTY></CUSTOMER></CUSTOMERLIST></DATABASE></VARDOLIN>\n";
  };
  // (The second import's test is the first's: the note of the test left out comes first.)
  const std::string head = "Die Datenbank kann Einträge der Datei nicht unterscheiden:\n";
  const struct {
    const char* what;
    std::string first, second;
    std::string told;  // empty: a plain success
    std::string devices;
    // The second import through the record editor: its warning and the devices.
    std::optional<std::pair<std::string, std::string>> editor = {};
  } cases[] = {
      {"names beyond the code page, another serial number",
       file("Hala Ł", "id=\"Ł-1\" txt=\"Säge\" serialno=\"S-1\""),
       file("Hala Ř", "id=\"Ř-1\" txt=\"Säge\" serialno=\"S-2\""),
       head + "Standort (Liegenschaft „Werk“, Gebäude „Hala ?“) des Kunden „Eins“ (Nr. 1) und Standort "
              "(Liegenschaft „Werk“, Gebäude „Hala Ř“) des Kunden „Eins“ (Nr. 1) wurden in der Datenbank zu einem "
              "Standort „Werk/Hala ?“ zusammengeführt.\n"
              "Prüfling „?-1“ (Säge), Serien-Nr. S-1, Standort „Werk/Hala ?“, Kunde „Eins“ (Nr. 1) und Prüfling "
              "„Ř-1“ (Säge), Serien-Nr. S-2, Standort „Werk/Hala Ř“, Kunde „Eins“ (Nr. 1) wurden in der Datenbank "
              "zu einem Prüfling „?-1“ zusammengeführt.",
       "?-1 S-2"},
      {"a name beyond the code page alone",
       file("Hala 1", "id=\"Ł-1\" txt=\"Säge\" serialno=\"S-1\""),
       file("Hala 1", "id=\"Ř-1\" txt=\"Säge\" serialno=\"S-1\""),
       head + "Prüfling „?-1“ (Säge), Serien-Nr. S-1, Standort „Werk/Hala 1“, Kunde „Eins“ (Nr. 1) und Prüfling "
              "„Ř-1“ (Säge), Serien-Nr. S-1, Standort „Werk/Hala 1“, Kunde „Eins“ (Nr. 1) wurden in der Datenbank "
              "zu einem Prüfling „?-1“ zusammengeführt.",
       "?-1 S-1"},
      {"another cost centre",
       file("Hala 1", "id=\"D-1\" txt=\"Säge\" costcentre=\"K-100\""),
       file("Hala 1", "id=\"D-1\" txt=\"Säge\" costcentre=\"K-200\""),
       head + "Prüfling „D-1“ (Säge), Standort „Werk/Hala 1“, Kostenstelle „K-100“, Kunde „Eins“ (Nr. 1) und "
              "Prüfling „D-1“ (Säge), Standort „Werk/Hala 1“, Kostenstelle „K-200“, Kunde „Eins“ (Nr. 1) wurden in "
              "der Datenbank zu einem Prüfling „D-1“ zusammengeführt.",
       "D-1 ___"},
      {"the same file again", file("Hala Ä", "id=\"Ä-1\" txt=\"Säge\" serialno=\"S-1\""),
       file("Hala Ä", "id=\"Ä-1\" txt=\"Säge\" serialno=\"S-1\""), "", "Ä-1 S-1"},
      // The record editor matches the entry with the host device, which
      // keeps its serial number and type; what it did not take is named.
      {"another serial number and type",
       file("Hala 1", "id=\"D-1\" txt=\"Säge\" serialno=\"S-1\" type=\"T1\""),
       [&] {  // a test of another day
         std::string f = file("Hala 1", "id=\"D-1\" txt=\"Säge\" serialno=\"S-2\" type=\"T2\"");
         return f.replace(f.find("2021-05-12"), 10, "2021-06-12");
       }(),
       head + "Prüfling „D-1“ (Säge), Serien-Nr. S-1, Standort „Werk/Hala 1“, Typ „T1“, Kunde „Eins“ (Nr. 1) und "
              "Prüfling „D-1“ (Säge), Serien-Nr. S-2, Standort „Werk/Hala 1“, Typ „T2“, Kunde „Eins“ (Nr. 1) wurden "
              "in der Datenbank zu einem Prüfling „D-1“ zusammengeführt.",
       "D-1 S-2",
       {{"Die Datenbank behält die Angaben ihrer Prüflinge; aus der Datei nicht übernommen: Prüfling „D-1“ (Säge): "
         "Serien-Nr. „S-2“ (in der Datenbank „S-1“), Typ „T2“ (in der Datenbank „T1“)",
         "D-1 S-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(db);
    std::ofstream(dir / "first.xml", std::ios::binary) << c.first;
    std::ofstream(dir / "second.xml", std::ios::binary) << c.second;
    const Outcome first = Import((dir / "first.xml").string());
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.out.rfind("Information:", 0), 0u) << first.out;
    const Outcome second = Import((dir / "second.xml").string());
    ASSERT_EQ(second.status, 0) << second.err;
    if (c.told.empty()) {
      EXPECT_EQ(second.out.find("zusammengeführt"), std::string::npos) << second.out;
    } else {
      EXPECT_NE(second.out.find(c.told), std::string::npos) << second.out;
    }
    EXPECT_EQ(hostrun::Column(db, "DEVICE", "DEV_NO || ' ' || SERIAL_NO"), std::vector<std::string>{c.devices});
    if (!c.editor) continue;
    fs::remove(db);
    ASSERT_EQ(Import((dir / "first.xml").string()).status, 0);
    const Outcome staged = Import((dir / "second.xml").string(),
                                  {"--set", "use importtable=1", "--answers",
                                   Answers("click DLG_EditRecord fM_DataImport\n")});
    ASSERT_EQ(staged.status, 0) << staged.err;
    EXPECT_NE(staged.out.find("warning: " + c.editor->first + "\n"), std::string::npos) << staged.out;
    EXPECT_EQ(hostrun::Column(db, "DEVICE", "DEV_NO || ' ' || SERIAL_NO"),
              std::vector<std::string>{c.editor->second});
  }
}

// Two tests of one device in the same second: the first is written, the
// second is not; the import is committed (status 0) and its result warns and
// names the test left out.
TEST_F(ImportCommand, ATestInTheSameSecondAsAnotherIsNamedInTheResult) {
  const auto test = [](const char* tester, const char* passed, const char* time) {
    return std::string("<MEASUREMENT tester=\"") + tester + "\" passed=\"" + passed + "\" time=\"" + time +
           "\"><MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"" + passed +
           "\"/></MEASUREMENT>";
  };
  std::ofstream(dir / "file.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST>"
                                     "<CUSTOMER id=\"1\" txt=\"Eins\"><DEVICE id=\"INV-7\" txt=\"Lampe\">" +
                                         test("Meier", "0", "2021-05-12T10:30:15.000") +
                                         test("Kunz", "1", "2021-05-12T10:30:15.400") +
                                         "</DEVICE></CUSTOMER></CUSTOMERLIST></DATABASE></VARDOLIN>\n";
  const Outcome r = Import((dir / "file.xml").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Warnung:", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\t\t\tDer Import wurde abgeschlossen.\n1 Prüfung wurde nicht importiert:\n"
                       "INV-7, 12.05.2021 10:30:15: Eine andere Prüfung dieses Imports hat denselben Zeitpunkt."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Column("TEST_REPORT", "TESTER_NAME"), std::vector<std::string>{"Meier"});
}

TEST_F(ImportCommand, AnExportTestedAndImportedAgainKeepsTheDeviceWhereItWas) {
  // A floor without building: the export puts a stand-in building above it.
  // The path passes the 100 characters the host keeps of a location's name.
  const std::string room = "Küche " + std::string(90, 'K'), path = "Filiale Nord/1. OG/" + room;
  const auto test = [](const char* time) {
    return std::string("<MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"") + time +
           "\"><MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"0\"/>"
           "</MEASUREMENT>";
  };
  std::ofstream(dir / "file.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST>"
                                     "<CUSTOMER id=\"1\" txt=\"Eins\"><PROPERTY id=\"P\" txt=\"Filiale Nord\">"
                                     "<PLANE id=\"E\" txt=\"1. OG\"><ROOM id=\"R\" txt=\"" + room +
                                     "\"><DEVICE id=\"D1\" txt=\"Lampe\">" + test("2021-05-12T10:30:15.000") +
                                     "</DEVICE></ROOM></PLANE></PROPERTY></CUSTOMER></CUSTOMERLIST></DATABASE>"
                                     "</VARDOLIN>\n";
  ASSERT_EQ(Import((dir / "file.xml").string()).status, 0);
  // The host's name counts characters, not UTF-8 bytes ("ü" is one).
  const std::string cut = path.substr(0, 101);
  EXPECT_EQ(Column("LOCATION", "LOCATION_NAME"), std::vector<std::string>{cut});
  const Outcome exported = Host({"--root", (dir / "root").string(), "--db", db.string(), "export",
                                 (dir / "export.qtr").string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The tester tests the device once more; its file comes back.
  std::string text = ReadAll(dir / "export.qtr");
  const std::size_t device = text.find("<TESTDEVICE ");
  ASSERT_NE(device, std::string::npos) << text;
  const std::size_t end = text.find("/>", device);
  text.replace(end, 2, ">" + test("2022-05-12T10:30:15.000") + "</TESTDEVICE>");
  std::ofstream(dir / "back.xml", std::ios::binary) << text;
  const Outcome back = Import((dir / "back.xml").string());
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.out.find("zusammengeführt"), std::string::npos) << back.out;
  EXPECT_EQ(Column("LOCATION", "LOCATION_NAME"), std::vector<std::string>{cut});
  EXPECT_EQ(Column("DEVICE", "LOCATION_ID"), Column("LOCATION", "LOCATION_ID"));
  EXPECT_EQ(Column("TEST_REPORT", "rowid").size(), 2u);
}

// Two customers whose locations share building names, uploaded to a tester of
// the newer layout (a customer list beside one location tree), tested there
// and read back, twice: every device comes home to its own customer and
// location, and no location is added.
TEST_F(ImportCommand, ARoundTripThroughATesterOfTheNewerLayoutKeepsEveryDeviceWhereItWas) {
  const auto test = [](const std::string& time) {
    return "<MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"" + time +
           "\"><MEASUREMENT_STEP measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"0\"/>"
           "</MEASUREMENT>";
  };
  const auto device = [&](const std::string& id) {
    return "<DEVICE id=\"" + id + "\" txt=\"Lampe\">" + test("2021-05-12T10:30:15.000") + "</DEVICE>";
  };
  // Each customer: "Halle 1" in a property of its own, "Gebäude 1" without one.
  const auto customer = [&](const std::string& n, const std::string& property) {
    return "<CUSTOMER id=\"" + n + "\" txt=\"Kunde " + n + "\"><PROPERTY id=\"P" + n + "\" txt=\"" + property +
           "\"><BUILDING id=\"H" + n + "\" txt=\"Halle 1\">" + device("H-" + n) + "<PLANE id=\"E" + n +
           "\" txt=\"EG\">" + device("E-" + n) + "</PLANE></BUILDING></PROPERTY><BUILDING id=\"G" + n +
           "\" txt=\"Gebäude 1\">" + device("G-" + n) + "</BUILDING></CUSTOMER>";
  };
  std::ofstream(dir / "file.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST>" +
                                         customer("1", "Werk") + customer("2", "Lager") +
                                         "</CUSTOMERLIST></DATABASE></VARDOLIN>\n";
  ASSERT_EQ(Import((dir / "file.xml").string()).status, 0);
  const std::vector<std::string> locations = {"1|Werk/Halle 1", "1|Werk/Halle 1/EG", "1|Gebäude 1",
                                              "2|Lager/Halle 1", "2|Lager/Halle 1/EG", "2|Gebäude 1"};
  ASSERT_EQ(hostrun::Column(db, "LOCATION", "CUST_ID || '|' || LOCATION_NAME"), locations);
  // Each device: its number, customer and location.
  const std::string placeSql =
      "DEV_NO || ' ' || (SELECT CUST_NO FROM CUSTOMER c WHERE c.CUST_ID = DEVICE.CUST_ID) || ' ' || "
      "(SELECT LOCATION_NAME FROM LOCATION l WHERE l.LOCATION_ID = DEVICE.LOCATION_ID AND l.CUST_ID = DEVICE.CUST_ID)";
  const std::vector<std::string> places = {"H-1 1 Werk/Halle 1",  "E-1 1 Werk/Halle 1/EG",  "G-1 1 Gebäude 1",
                                           "H-2 2 Lager/Halle 1", "E-2 2 Lager/Halle 1/EG", "G-2 2 Gebäude 1"};
  ASSERT_EQ(hostrun::Column(db, "DEVICE", placeSql), places);

  const std::vector<std::string> host = {"--root", (dir / "root").string(), "--db", db.string(), "--set",
                                         "Used port=200"};
  for (const char* time : {"2022-05-12T10:30:15.000", "2023-05-12T10:30:15.000"}) {
    SCOPED_TRACE(time);
    std::vector<std::string> send = host;
    send.push_back("send-tester");
    const Outcome sent =
        HostBesideTester({"--set", "firmware=03.00.00", "--upload", (dir / "upload.xml").string()}, send);
    ASSERT_EQ(sent.status, 0) << sent.err;
    // The tester tests every device once more and hands its database back.
    std::string text = ReadAll(dir / "upload.xml");
    ASSERT_NE(text.find("<CUSTOMERLIST"), std::string::npos) << text;
    int devices = 0;
    for (std::size_t at = 0; (at = text.find("<DEVICE ", at)) != std::string::npos; ++devices) {
      const std::size_t end = text.find("/>", at);
      text.replace(end, 2, ">" + test(time) + "</DEVICE>");
      at = end;
    }
    EXPECT_EQ(devices, 6);
    std::ofstream(dir / "back.xml", std::ios::binary) << text;
    std::vector<std::string> read = host;
    read.push_back("read-tester");
    const Outcome back = HostBesideTester({"--set", "firmware=03.00.00", "--dump", (dir / "back.xml").string()}, read);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(hostrun::Column(db, "LOCATION", "CUST_ID || '|' || LOCATION_NAME"), locations);
    EXPECT_EQ(hostrun::Column(db, "DEVICE", placeSql), places);
  }
  EXPECT_EQ(hostrun::Column(db, "TEST_REPORT", "rowid").size(), 18u);
}

// The sample staged in the record editor and reviewed by the answers file of
// the README: only the shown row reaches the host database, with the user's
// hazard class, test date and host customer; the other row stays staged.
TEST_F(ImportCommand, StagingReviewImportsTheShownRowWithTheUsersChanges) {
  // A host customer to assign: the first one of the database, id 1.
  ASSERT_EQ(Import(kFiles + "/host-customer.xml").status, 0);
  const Outcome r = Import(kFiles + "/../../samples/tester-database.xml",
                           {"--set", "use importtable=1", "--answers", kFiles + "/../staging-review.answers"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("imported from the record editor into the host database\n"), std::string::npos);
  EXPECT_EQ(Column("CUSTOMER", "F_ACRONYM"), (std::vector<std::string>{"Nord AG"}));
  EXPECT_EQ(Column("DEVICE", "DEV_NO"), (std::vector<std::string>{"INV-40", "INV-1"}));
  EXPECT_EQ(hostrun::Column(db, "DEVICE", "CUST_ID || ' ' || F_HAZARD_CLASS", "DEV_NO = 'INV-1'"),
            (std::vector<std::string>{"1 2"}));
  // 05.03.2021 14:07:09 as the host keeps a date and time: days since 30.12.1899.
  EXPECT_EQ(hostrun::Column(db, "TEST_REPORT", "TESTER_NAME || ' ' || round(TEST_DATE * 86400)",
                            "DEV_ID = (SELECT DEV_ID FROM DEVICE WHERE DEV_NO = 'INV-1')"),
            (std::vector<std::string>{"Meier 3824114829.0"}));
  EXPECT_EQ(hostrun::Column(dir / "root/User/Temp/VARD.db", "RecordTable", "POS || ' ' || DEV_NO_TESTDEV"),
            (std::vector<std::string>{"1 INV-2"}));
  // One column hidden for good, the other shown again.
  const std::string settings = ReadAll(dir / "root/User/Ini/VARDOLIN_R8.ini");
  EXPECT_NE(settings.find("COST_TESTDEV is visible=0"), std::string::npos);
  EXPECT_NE(settings.find("TESTPERSON is visible=1"), std::string::npos);
}

// The review of the README whose answers fail: a customer the host's list
// does not hold (the list returns as when the user picks nothing, and the
// editor imports all the same), or an answer that no dialog takes after the
// import. Like a cancel (the same answers without the import), the run leaves
// the host database as it found it and the staging table as the cancel does,
// the imported row staged again, and reports no import: it fails with its
// reason, and a refused answer is the last line.
TEST_F(ImportCommand, AReviewWhoseAnswersFailLeavesTheHostDatabaseAndTheStagingTableAsACancel) {
  ASSERT_EQ(Import(kFiles + "/host-customer.xml").status, 0);
  const std::string before = hostrun::Contents(db);
  const fs::path staging = dir / "root/User/Temp/VARD.db";
  const std::string review = ReadAll(kFiles + "/../staging-review.answers");
  const std::size_t pick = review.find("\npick 1\n");
  ASSERT_NE(pick, std::string::npos);
  const int pickLine = static_cast<int>(std::count(review.begin(), review.begin() + pick + 1, '\n')) + 1;
  const int lines = static_cast<int>(std::count(review.begin(), review.end(), '\n'));
  const struct {
    std::string answers, why, last;  // last: the end of the last line on stderr
  } cases[] = {
      {std::string(review).replace(pick, 8, "\npick 999\n"), "an answer was refused",
       ":" + std::to_string(pickLine) + ": pick 999: the host's list of customers holds no record 999"},
      {review + "click DLG_Nothing fB_OK\n", "an answer was left over", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The same review cancelled: the editor closed without importing.
    std::string cancel = c.answers;
    const std::string import = "click DLG_EditRecord fM_DataImport\n";
    ASSERT_NE(cancel.find(import), std::string::npos);
    cancel.erase(cancel.find(import), import.size());
    const Outcome cancelled = Import(kFiles + "/../../samples/tester-database.xml",
                                     {"--set", "use importtable=1", "--answers", Answers(cancel)});
    ASSERT_EQ(cancelled.status, 1) << cancelled.err;
    ASSERT_TRUE(hostrun::Contents(db) == before);
    const std::string staged = hostrun::Contents(staging);
    ASSERT_EQ(hostrun::Column(staging, "RecordTable", "POS"), (std::vector<std::string>{"0", "1"}));

    const std::string answers = Answers(c.answers);
    const Outcome r = Import(kFiles + "/../../samples/tester-database.xml",
                             {"--set", "use importtable=1", "--answers", answers});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string reason = "vard-host: import failed: " + c.why +
                               "; the host database is left as it was, the staging table as a cancel leaves it";
    if (c.last.empty()) {
      EXPECT_EQ(r.LastError(), reason) << r.err;
      EXPECT_NE(r.err.find("vard-host: no dialog took the answer " + answers + ":" + std::to_string(lines + 1) +
                           ": click DLG_Nothing fB_OK\n" + reason),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.LastError(), "vard-host: " + answers + c.last) << r.err;
      EXPECT_NE(r.err.find(reason + "\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out.find("imported"), std::string::npos) << r.out;
    EXPECT_TRUE(hostrun::Contents(db) == before);
    EXPECT_EQ(hostrun::Contents(staging), staged);
  }
}

// A row number typed into the grid at the end of a line is ended by the
// line's end: the next command acts on that row.
TEST_F(ImportCommand, ARowNumberAtTheEndOfAGridLineSelectsItsRow) {
  const std::string test = "<MEASUREMENT tester=\"Meier\" passed=\"1\" time=\"2021-05-12T10:30:15.000\"/>";
  std::ofstream(dir / "two.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST>"
                                    "<CUSTOMER id=\"1\" txt=\"Eins\"><DEVICE id=\"A\" txt=\"Lampe\">" + test +
                                    "</DEVICE><DEVICE id=\"B\" txt=\"Lampe\">" + test +
                                    "</DEVICE></CUSTOMER></CUSTOMERLIST></DATABASE></VARDOLIN>\n";
  const Outcome r = Import((dir / "two.xml").string(),
                           {"--set", "use importtable=1", "--answers",
                            Answers("type DLG_EditRecord DBGrid 1\n"
                                    "click DLG_EditRecord fUmSetHazardClassForOneDev\n"
                                    "type DLG_HazardClass fC_HazardClassList Gefährdungsklasse 2\n"
                                    "click DLG_HazardClass fB_OK\n"
                                    "click DLG_EditRecord fM_DataImport\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hostrun::Column(db, "DEVICE", "DEV_NO || ' ' || F_HAZARD_CLASS"),
            (std::vector<std::string>{"A 0", "B 2"}));
}

TEST_F(ImportCommand, CommandLineErrorsNameTheArgumentAndLeaveNothingBehind) {
  std::ofstream(dir / "a file") << "x";
  fs::create_directories(dir / "r/ProgramData/Product/Application.ini");
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string last;
  } cases[] = {
      {{"--root", (dir / "a file").string(), "handshake"}, 1, "vard-host: --root " + (dir / "a file").string() + ": not a folder"},
      {{"--root", (dir / "r").string(), "handshake"}, 1, "vard-host: --root " + (dir / "r").string() + ": ProgramData/Product/Application.ini is a folder"},
      {{"--root", "", "handshake"}, 2, "vard-host: --root: the folder name is empty"},
      {{"menus", "--click", "abc"}, 2, "vard-host: menus --click abc: not a command number"},
      {{"--db"}, 2, "vard-host: option --db needs a value"},
      {{"--set", "novalue", "menus"}, 2, "vard-host: --set needs KEY=VALUE, not \"novalue\""},
      {{"import"}, 2, "vard-host: import: 0 arguments, not 1"},
      {{"import", (dir / "none.xml").string()}, 1, "vard-host: " + (dir / "none.xml").string() + ": No such file or directory"},
      {{"frobnicate"}, 2, "vard-host: frobnicate: unknown command"},
  };
  for (const auto& c : cases) {
    const Outcome r = Host(c.args, {"TMPDIR=" + tmp.string()});
    EXPECT_EQ(r.status, c.status) << c.last << "\n" << r.err;
    EXPECT_EQ(r.LastError(), c.last);
    EXPECT_TRUE(fs::is_empty(tmp)) << c.last;
  }
  const Outcome help = Host({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vard-host", 0), 0u);
  EXPECT_NE(help.out.find("import FILE"), std::string::npos);
}

}  // namespace
