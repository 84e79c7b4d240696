// The device add-in object and its menu commands: start-up, settings
// rewritten, support files, measure map copies, the fourteen menu entries
// and the dispatch of commands 200 to 208 with their failure displays.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AddInFixture.h"
#include "BTL_Paths.h"
#include "Classes.h"
#include "InProcessHost.h"
#include "VARD_DBImport.h"
#include "Shell.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_CommandParts.h"
#include "VARD_IniFile.h"
#include "VARD_i18n.h"

namespace {

// Also records the kind of each message dialog.
class TypedUi : public Platform::ScriptedUi {
 public:
  // Notes the type before handing the call on, so the n-th entry of types belongs to the n-th
  // MessageDlg call that ScriptedUi logs. Shown relies on this pairing.
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType type,
                 Platform::TMsgDlgButtons buttons) override {
    types.push_back(type);
    return ScriptedUi::MessageDlg(text, type, buttons);
  }
  std::vector<Platform::TMsgDlgType> types;
};

// Fixture in which the command parts only log what reaches them. A test reads two separate
// records: calls holds what the commands handed to their parts, ui.calls what the user would have
// seen.
class AddInCore : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    // The host record gets only the address of the table. Being static, it outlives each fixture
    // object and is built once for all tests.
    static AW::ExportTable exports{&KW::FindExportedFunction};
    host.Record().Exports = &exports;
    // Texts "T<key>" in the add-in folder, so that a check shows which text was used.
    std::string content = "[IDS]\r\n";
    for (int i = 0; i < VARD::Ci18n_IDSFile::kCount; ++i)
      content += std::to_string(VARD::Ci18n_IDSFile::kIds[i]) + "=T" +
                 std::to_string(VARD::Ci18n_IDSFile::kIds[i]) + "\r\n";
    host.Installation().WriteFile(kAddInFolder + "Data/AddIn_VARDOLIN_R8_ger.ids", content);
    // With false a missing file shows no box here, so ui.boxes is still empty when a test body
    // starts.
    VARD::SetIDSFolder(UnicodeString(host.addInPath), false);
    // CommandParts() gives access to one process-wide set, so the original parts are kept for
    // TearDown before the recorders below overwrite them.
    parts_ = VARD::CommandParts();
    // Stand-ins that record what the commands hand over.
    VARD::CommandParts().ImportFile = [this](VARD::CIniFile&) {
      // Logged before raise runs, so a test can see that the part was reached even when it then
      // throws.
      calls.push_back("import file");
      if (raise) raise();
      return importResult;
    };
    VARD::CommandParts().ImportDevice = [this](VARD::CIniFile&) {
      calls.push_back("import device");
      if (raise) raise();
      return importResult;
    };
    VARD::CommandParts().Export = [this](int mode, VARD::CIniFile&) {
      calls.push_back("export " + std::to_string(mode));
      if (raise) raise();
    };
    VARD::CommandParts().Preferences = [this](int mode) {
      calls.push_back("preferences " + std::to_string(mode));
      if (raise) raise();
    };
    // Never raises: this display also reports the failures of other parts, as in "result failed
    // T200000030".
    VARD::CommandParts().ShowResult = [this](bool ok, const UnicodeString& text) {
      calls.push_back(std::string(ok ? "result ok " : "result failed ") + text.ToUtf8());
    };
  }
  void TearDown() override {
    // The recorders hold this fixture's address. They must be gone before the fixture is
    // destroyed, or the next command would call into a dead object.
    VARD::CommandParts() = parts_;
    AddInFixture::TearDown();
  }
  std::string SettingsPath() { return AnsiString(addIn.GetIniFileName()).ToUtf8(); }
  // Replaces the whole settings file. Binary mode keeps the "\r\n" as written, and the temporary
  // stream closes at the end of the statement, so a command that follows finds the complete file.
  void WriteSettings(const std::string& content) {
    std::ofstream(SettingsPath(), std::ios::binary) << content;
  }
  std::string Settings() {
    std::ifstream in(SettingsPath(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The message dialogs and boxes shown since the last Forget, as "kind: text".
  std::vector<std::string> Shown() const {
    // Indexed by the numeric value of TMsgDlgType, so the order must stay that of the enumeration:
    // warning, error, information, confirmation, custom.
    static const char* const kKinds[] = {"Warnung", "Fehler", "Information", "Frage", "Meldung"};
    std::vector<std::string> shown;
    // Counts message dialogs only. For a message box followed by a dialog, the dialog is the
    // second call but takes types[0], because boxes leave no type.
    std::size_t dialog = 0;
    for (const Platform::UiCall& c : ui.calls) {
      if (c.kind == Platform::UiCall::MessageDlg)
        shown.push_back(std::string(kKinds[ui.types[dialog++]]) + ": " + c.text.ToUtf8());
      if (c.kind == Platform::UiCall::MessageBox) shown.push_back("box: " + c.text.ToUtf8());
    }
    return shown;
  }
  // Both lists have to be emptied together. Clearing only ui.calls would leave old types in front,
  // and Shown would give the next dialog the kind of an earlier one.
  void Forget() {
    ui.calls.clear();
    ui.types.clear();
  }
  // Goes straight to the dispatcher, without passing through a menu entry.
  void Command(int command) { VARD::TheAddIn().OnCommand(command); }

  const std::string kAddInFolder = "AddIns/VARDOLIN_R8/";
  VARD::CAddIn& device = VARD::TheAddIn();
  // The guards refer to the objects declared just before them. Members are destroyed in reverse
  // order, so each guard ends while its object still exists; keep this order.
  TypedUi ui;
  Platform::UiGuard guard{ui};
  Platform::RecordingShell shell;
  Platform::ShellGuard shellGuard{shell};
  std::vector<std::string> calls;
  bool importResult = true;
  // Empty by default, which lets the parts succeed. A test assigns a function that throws to make
  // them fail.
  std::function<void()> raise;

 private:
  VARD::CCommandParts parts_;
};

TEST_F(AddInCore, StartUpBuildsTheMenusInTheirOrderAndRewritesTheSettings) {
  // Only one entry, with a value other than the usual 1, so that the checks can tell a kept
  // setting from one filled in by the start-up.
  WriteSettings("[STANDARD]\r\nAddIn is active=0\r\n");
  device.OnInit();
  EXPECT_TRUE(ui.boxes.empty());
  // Five entries in menu 2 and nine in menu 5 make fourteen. Import and export, 204 to 207, appear
  // in menu 5 only; preferences, main entry and submenu appear in both.
  EXPECT_EQ(host.menus.Describe(),
            "menu 2\n"
            "  5 [208] VARDOLIN R8 - T100000013\n"
            "  7 [200] VARDOLIN R8\n"
            "    - [202] T100000008 (hidden)\n"
            "    - [203] T100000009 (hidden)\n"
            "    - [201] T100000010\n"
            "menu 5\n"
            "  3 [204] VARDOLIN R8T100000024…\n"
            "  3 [205] VARDOLIN R8T100000025…\n"
            "  4 [206] VARDOLIN R8T100000024…\n"
            "  4 [207] VARDOLIN R8T100000025…\n"
            "  5 [208] VARDOLIN R8 - T100000013\n"
            "  7 [200] VARDOLIN R8\n"
            "    - [202] T100000008 (hidden)\n"
            "    - [203] T100000009 (hidden)\n"
            "    - [201] T100000010\n");
  // The rewritten file must keep the 0 that was there and gain the sections and keys that were
  // absent, each with its default.
  const std::string text = Settings();
  EXPECT_NE(text.find("AddIn is active=0"), std::string::npos) << text;
  for (const char* key : {"[COMMUNICATION]", "Detection active=1", "Support mode on=",
                          "[IMPORT]", "Last import file path=*.qtr", "[SPECIFIC]",
                          "Referesh import data=1", "hazardclass is visible=1",
                          "ClipFactorDefault_IPE=100mV:1mA"})
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  EXPECT_EQ(text.find("[NONE]"), std::string::npos);
}

TEST_F(AddInCore, MissingTextFileIsReportedOnceAndTheStartUpGoesOn) {
  // Removed after SetUp has set the folder without a check, so the box counted below can only come
  // from OnInit.
  std::remove(host.Installation().Path(kAddInFolder + "Data/AddIn_VARDOLIN_R8_ger.ids").c_str());
  device.OnInit();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.Pos(u"AddIn_VARDOLIN_R8_ger.ids"), 0);
  // Menu objects and rewritten settings show that OnInit ran on past the reported error.
  ASSERT_NE(device.fMI_Info2, nullptr);
  EXPECT_NE(Settings().find("[SPECIFIC]"), std::string::npos);
}

TEST_F(AddInCore, ManualEntriesStayHiddenAndCommand200OnlyEnablesThem) {
  device.OnInit();
  const AW::TLink manual = device.fMI_Manual2->GetLink();
  EXPECT_FALSE(host.menus.ItemOf(manual).visible);
  host.Installation().WriteFile(kAddInFolder + "Docs/Manual_ger.pdf", "%PDF");
  // A click on the main entry looks again for the manual: the file written a line earlier makes
  // the entry enabled, while its visibility stays as it was.
  host.menus.Click(device.fMI_Main2->GetLink());
  EXPECT_TRUE(host.menus.ItemOf(manual).enabled);
  EXPECT_FALSE(host.menus.ItemOf(manual).visible);
  std::remove(host.Installation().Path(kAddInFolder + "Docs/Manual_ger.pdf").c_str());
  // The same refresh through the dispatcher, now with the file gone. It has to reach the manual
  // entries of both menus, not just the one checked before.
  Command(VARD::cmdMain);
  EXPECT_FALSE(host.menus.ItemOf(manual).enabled);
  EXPECT_FALSE(host.menus.ItemOf(device.fMI_Manual5->GetLink()).enabled);
}

TEST_F(AddInCore, ManualAndHelpOpenTheirFilesThroughTheShell) {
  // This test writes neither file; the commands hand the path to the shell all the same. The path
  // is the last string of each recorded start.
  Command(VARD::cmdManual);
  Command(VARD::cmdHelp);
  ASSERT_EQ(shell.starts.size(), 2u);
  EXPECT_NE(shell.starts[0].back().find("Docs/Manual_ger.pdf"), std::string::npos);
  EXPECT_NE(shell.starts[1].back().find("Docs/VARDOLIN_R8_ger.chm"), std::string::npos);
}

TEST_F(AddInCore, NumbersOutsideTheCommandsDoNothing) {
  // 199 and 209 are the direct neighbours of the range 200 to 208. -204 would reach the file
  // import if the sign were dropped.
  for (int command : {0, 199, 209, -204}) Command(command);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_TRUE(shell.starts.empty());
}

TEST_F(AddInCore, CommandsHandOverToTheirParts) {
  struct Case {
    int command;
    std::vector<std::string> calls;
  };
  // Imports report success through ShowResult, exports and preferences add nothing on success.
  // Mode 1 is the export to a file, mode 0 the one to the tester.
  const Case cases[] = {
      {204, {"import file", "result ok T200000029"}},
      {205, {"import device", "result ok T200000029"}},
      {206, {"export 1"}},
      {207, {"export 0"}},
      {208, {"preferences 0"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    Command(c.command);
    EXPECT_EQ(calls, c.calls) << c.command;
  }
  // A part that returns false without throwing leads to the failure text 200000030 in place of
  // 200000029.
  importResult = false;
  calls.clear();
  Command(VARD::cmdImportFile);
  EXPECT_EQ(calls, (std::vector<std::string>{"import file", "result failed T200000030"}));
  // The host's options button runs the same dialog in the same mode.
  calls.clear();
  device.ExecuteOptionsDialog();
  EXPECT_EQ(calls, (std::vector<std::string>{"preferences 0"}));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(AddInCore, WithTheStagingTableTheImportsShowNoResultBox) {
  // The setting is written without a call of OnInit afterwards, so the commands must take it from
  // the file as it is now. Both results are tried, because success and failure alike have to stay
  // silent.
  WriteSettings("[SPECIFIC]\r\nuse importtable=1\r\n");
  for (bool result : {true, false}) {
    importResult = result;
    calls.clear();
    Command(VARD::cmdImportFile);
    Command(VARD::cmdImportDevice);
    EXPECT_EQ(calls, (std::vector<std::string>{"import file", "import device"}));
  }
}

TEST_F(AddInCore, DetectionOffStopsTheTesterCommandsWithText415) {
  // 415 is a position in the text list, not a key. Position 398 holds key 600000049, so 17 places
  // further on stands 600000066, the key expected below.
  WriteSettings("[COMMUNICATION]\r\nDetection active=0\r\n");
  Command(VARD::cmdImportDevice);
  Command(VARD::cmdExportDevice);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Information: T600000066",
                                               "Information: T600000066"}));
  // The file commands do not ask for the tester.
  Command(VARD::cmdExportFile);
  EXPECT_EQ(calls, (std::vector<std::string>{"export 1"}));
}

TEST_F(AddInCore, CancelAndFailureDisplayPerCommand) {
  struct Case {
    int command;
    std::vector<std::string> calls;
    std::vector<std::string> shown;
  };
  // A cancel by the user reaches the commands as this exception, thrown from inside the part.
  raise = [] { throw EProgressException(epUserCancel); };
  // The same cancel ends in three ways: reading from the tester warns in a message dialog, file
  // import and both exports report a failed result with their own text, and the preferences close
  // silently.
  const Case cancelled[] = {
      {205, {"import device"}, {"Warnung: T200000030"}},
      {204, {"import file", "result failed T200000030"}, {}},
      {206, {"export 1", "result failed T300000028"}, {}},
      {207, {"export 0", "result failed T300000028"}, {}},
      {208, {"preferences 0"}, {}},
  };
  for (const Case& c : cancelled) {
    calls.clear();
    Forget();
    Command(c.command);
    EXPECT_EQ(calls, c.calls) << c.command;
    EXPECT_EQ(Shown(), c.shown) << c.command;
  }
  // A run-time exception goes to the standard display, except while reading
  // from the tester, which reports its own failures.
  raise = [] { throw System::Exception(u"Port belegt"); };
  // 205 is left out on purpose and checked on its own below.
  for (int command : {204, 206, 207, 208}) {
    Forget();
    Command(command);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"box: Port belegt"})) << command;
  }
  Forget();
  Command(VARD::cmdImportDevice);
  EXPECT_TRUE(Shown().empty());
  // Anything else shows an empty run-time exception; nothing leaves the command.
  raise = [] { throw 42; };
  Forget();
  // An int is no exception class, so only a catch-all handler can stop it. The check counts the
  // display and leaves its text open.
  Command(VARD::cmdExportFile);
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(AddInCore, Command208AndTheHostsOptionsButtonOpenThePreferences) {
  // Puts the real parts in place of the recorders, so the dialog itself is opened. TearDown
  // restores the set saved in SetUp either way.
  VARD::CommandParts() = VARD::DefaultCommandParts();
  Command(VARD::cmdPreferences);
  device.ExecuteOptionsDialog();
  int shown = 0;
  // Counts only modal displays of this form, since the real dialog may cause other user interface
  // calls as well.
  for (const Platform::UiCall& c : ui.calls)
    if (c.kind == Platform::UiCall::ShowModal && c.subject == u"DLG_PREFS") ++shown;
  EXPECT_EQ(shown, 2);
}

TEST_F(AddInCore, SupportFilesAreTheTemporaryFilesThatExist) {
  const std::string temp = AnsiString(BTL::GetTempFolder()).ToUtf8();
  // The first file alone proves that the two absent ones are left out. The expected counts need a
  // folder without leftovers, which is why the loop at the end removes all three.
  std::ofstream(temp + "VARDOLIN_R8_HRN.hrd") << "x";
  Classes::TStringList files;
  device.AddSupportFiles(files);
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files.Strings(0).ToUtf8(), temp + "VARDOLIN_R8_HRN.hrd");
  std::ofstream(temp + "VARDOLIN_R8_Temp_Import.xml") << "x";
  std::ofstream(temp + "VARDOLIN_R8_Temp_End_Export.xml") << "x";
  Classes::TStringList all;
  device.AddSupportFiles(all);
  ASSERT_EQ(all.Count(), 3);
  // The order is the add-in's own, not that of creation: the .hrd file was written first but is
  // listed between the two .xml files.
  EXPECT_EQ(all.Strings(0).ToUtf8(), temp + "VARDOLIN_R8_Temp_Import.xml");
  EXPECT_EQ(all.Strings(2).ToUtf8(), temp + "VARDOLIN_R8_Temp_End_Export.xml");
  for (const char* f : {"VARDOLIN_R8_HRN.hrd", "VARDOLIN_R8_Temp_Import.xml",
                        "VARDOLIN_R8_Temp_End_Export.xml"})
    std::remove((temp + f).c_str());
}

TEST_F(AddInCore, MeasureMapCopiesAndAnswers) {
  // The device object lives for the whole process, so its map is saved here and put back before
  // the remaining checks.
  const VARD::CStrEMMap saved = device.GetMeasureMap();
  device.SetMeasureMap({{AnsiString("PLR8 0101001"), VARD::emRPE}});
  VARD::CStrEMMap copy = device.GetMeasureMap();
  device.SetMeasureMap({{AnsiString("PLR8 0201001"), VARD::emRISO}});
  // The copy taken earlier keeps the old entry although the map was replaced in between.
  EXPECT_EQ(copy, (VARD::CStrEMMap{{AnsiString("PLR8 0101001"), VARD::emRPE}}));
  EXPECT_EQ(device.GetMeasureMap(), (VARD::CStrEMMap{{AnsiString("PLR8 0201001"), VARD::emRISO}}));
  // The other direction: an entry added to the copy must not reach the device, whose map stays at
  // one entry.
  copy[AnsiString("PLR8 0301001")] = VARD::emIPE;
  EXPECT_EQ(device.GetMeasureMap().size(), 1u);
  device.SetMeasureMap(saved);

  // The answer is 1 whatever the arguments, shown with zeros and with arbitrary numbers.
  EXPECT_EQ(device.OnReceiveFrom(0, 0, 0), 1);
  EXPECT_EQ(device.OnReceiveFrom(-1, 7, 99), 1);
  EXPECT_TRUE(device.HasOptionsDialog());
  EXPECT_TRUE(device.HasTesterDetection());
  EXPECT_EQ(device.GetAddInName(), u"PLX::VARDOLIN_R8");
  EXPECT_EQ(VARD::MeasureName(VARD::emContinuityTest), AnsiString("ContinuityTest"));
  // A number that belongs to no measure gives "-" rather than an error.
  EXPECT_EQ(VARD::MeasureName(20), AnsiString("-"));
}

}  // namespace

namespace {
// The host database writer reads the catalogue's translations and visual
// checks of the add-in object, as they are when its run starts.
TEST_F(AddInCore, TheWriterReadsTheCataloguesListsOfTheAddIn) {
  // These lists belong to the process-wide add-in object as well, so they are saved and put back
  // at the end.
  const VARD::CSTRMap savedTexts = device.fTranslationMap;
  const VARD::CImpVisualCheckVec savedChecks = device.fVisualChecks;
  device.fTranslationMap = {{AnsiString("TS1343"), AnsiString("(N unt.)")}};
  device.fVisualChecks.clear();
  device.fVisualChecks.push_back({});
  // The two readers are called below, so the test stops here if either has not been set.
  ASSERT_TRUE(VARD::AddInLists().TextMap && VARD::AddInLists().VisualChecks);
  // The reader must return the map assigned a few lines above, which shows that it looks at the
  // object when called and keeps no earlier state.
  EXPECT_EQ(VARD::AddInLists().TextMap(), device.fTranslationMap);
  EXPECT_EQ(VARD::AddInLists().VisualChecks().size(), 1u);
  device.fTranslationMap = savedTexts;
  device.fVisualChecks = savedChecks;
}
}  // namespace
