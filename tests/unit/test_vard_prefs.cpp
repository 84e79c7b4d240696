// The options dialog (port list, port choice, check boxes and value kinds,
// what OK and Cancel do to the settings file) and the result box.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddInFixture.h"
#include "TextTableFixture.h"
#include "UiDriver.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "SerialDevice.h"
#include "VARD_MsgTest.h"
#include "VARD_Prefs.h"
#include "VARD_i18n.h"

namespace {

namespace PS = Platform::Serial;

// Tests seed the settings file and a scripted serial-port list, then show the options dialog
// through Run. A hook records the dialog's state while it is up. Afterwards the tests read the
// stored result through a new VARD::CIniFile or as raw bytes through ReadIni.
class Preferences : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    TextTable::UseKeyTexts(host.Installation(), "Texts");
    // With this list the dialog shows five lines: 0 all types, 1 Serial, 2 Bluetooth, 3 COM 1, 4
    // COM 5. The line numbers in the tests below count on that order.
    Ports({{"Serial0", 1}, {"BthModem0", 5}});
  }
  void TearDown() override {
    // Provider and overrides are set through free functions and outlive the fixture object, so
    // both are reset here or the next test would see these ports.
    PS::SetSerialCommProvider(nullptr);
    PS::ClearComOverrides();
    AddInFixture::TearDown();
  }
  // The serial-device list: type name and COM number.
  static void Ports(std::vector<std::pair<std::string, int>> ports) {
    std::vector<PS::SerialCommValue> values;
    for (const auto& [type, n] : ports)
      values.push_back({"\\Device\\" + type, "COM" + std::to_string(n), true});
    // The lambda holds its own copy of the list, because it is called after Ports has returned and
    // the local vector is gone.
    PS::SetSerialCommProvider([values] { return values; });
  }
  std::string IniPath() { return host.Installation().Path("User/Ini/VARDOLIN_R8.ini"); }
  void WriteIni(const std::string& text) {
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini", text);
  }
  std::string ReadIni() {
    // Binary mode and the unformatted iterator keep line ends and blanks as they are, which the
    // byte-for-byte comparison needs. A file that can't be opened reads as an empty string.
    std::ifstream in(IniPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the dialog in the mode; the action runs while it is shown, then
  // it closes with the modal result.
  bool Run(int mode, int modalResult, std::function<void(VARD::TDLG_PREFS&)> action = nullptr) {
    // The hook has to be registered before Execute, which returns only once the dialog has closed.
    // It refers to Run's parameters and so is valid for this call only. The recorded members are
    // cleared or set inside the hook, so if the dialog never appeared they would still hold the
    // values of the previous Run.
    ui.WhenShown(u"DLG_PREFS", [&](Forms::TForm& form) {
      auto& dlg = static_cast<VARD::TDLG_PREFS&>(form);
      lines.clear();
      for (int i = 0; i < dlg.fComboBox_Port->Items().Count(); ++i)
        lines.push_back(dlg.fComboBox_Port->Items().Strings(i));
      // Taken before the action runs, so this is the line the dialog preselected and not one the
      // test picked.
      selected = dlg.fComboBox_Port->ItemIndex();
      comTabVisible = dlg.TabSheet_COM->TabVisible();
      portListVisible = dlg.fComboBox_Port->Visible();
      activePage = dlg.CTL->ActivePage();
      importPage = dlg.TabSheet_Import;
      pValueKind = dlg.fCB_ValKindPCPVPF->Text();
      if (action) action(dlg);
      // Set last, so it overrides any modal result the action may have caused.
      dlg.SetModalResult(modalResult);
    });
    BTL::GAuto_FormPtr<VARD::TDLG_PREFS> dialog;
    return dialog->Execute(mode);
  }
  // Builds the text of a type line: Line(u"Serial") is text 12 followed by " (Serial)". Port lines
  // are plain, such as "COM 5".
  static UnicodeString Line(const UnicodeString& entry) {
    return VARD::GetIDSText(12) + u" (" + entry + u")";
  }

  Platform::ScriptedUi ui;
  // The guard refers to ui, so it is declared after it and destroyed before it.
  Platform::UiGuard guard{ui};
  std::vector<UnicodeString> lines;
  // -1 is the usual index for "nothing selected", so -2 shows that the hook has not run yet.
  int selected = -2;
  bool comTabVisible = false;
  bool portListVisible = false;
  // The dialog is local to Run, so these two pointers are only compared with each other afterwards
  // and must not be dereferenced.
  void* activePage = nullptr;
  void* importPage = nullptr;
  UnicodeString pValueKind;
};

TEST_F(Preferences, PortListOffersTypesThenPorts) {
  EXPECT_TRUE(Run(0, Controls::mrOk));
  const std::vector<UnicodeString> want = {Line(VARD::GetIDSText(13)), Line(u"Serial"),
                                           Line(u"Bluetooth"), u"COM 1", u"COM 5"};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(selected, 0);
  VARD::CIniFile after;
  // The leading comma makes an empty first entry, so the stored list has the same order as the
  // three type lines: all, Serial, Bluetooth.
  EXPECT_EQ(after.SupportedPortTypes, u",Serial,Bluetooth");
  EXPECT_EQ(after.UsedPort, -1);
  EXPECT_EQ(after.UsedPortType, u"");
}

// The device name decides what is offered. USBSER000 brings in the Bluetooth line, while VCP0,
// ProlificCom and Other add only their port. A port with an empty name is dropped, yet the Serial
// line stays.
TEST_F(Preferences, TypeNamesDecideWhichPortsAndTypesAreOffered) {
  struct {
    std::vector<std::pair<std::string, int>> ports;
    std::vector<UnicodeString> portLines;
    bool bluetooth;
  } cases[] = {
      {{{"Serial0", 1}}, {u"COM 1"}, false},
      {{{"VCP0", 2}, {"ProlificCom", 3}}, {u"COM 2", u"COM 3"}, false},
      {{{"USBSER000", 4}}, {u"COM 4"}, true},
      {{{"Other", 6}}, {u"COM 6"}, false},
      {{{"", 7}}, {}, false},
  };
  for (const auto& c : cases) {
    Ports(c.ports);
    // Cancel keeps one row from changing the settings the next row starts with.
    Run(0, Controls::mrCancel);
    // Two type lines are always expected, Bluetooth is the third. For USBSER000 that makes 3 + 1 =
    // 4 lines, with COM 4 at index 3.
    const std::size_t types = c.bluetooth ? 3 : 2;
    // This must stop the test on a mismatch, since the next lines index and iterate on the
    // strength of this size.
    ASSERT_EQ(lines.size(), types + c.portLines.size());
    EXPECT_EQ(std::vector<UnicodeString>(lines.begin() + types, lines.end()), c.portLines);
    EXPECT_EQ(lines[types - 1], c.bluetooth ? Line(u"Bluetooth") : Line(u"Serial"));
  }
}

TEST_F(Preferences, TheStoredPortOrTypeIsSelected) {
  struct {
    std::string ini;
    int line;
  } cases[] = {{"[COMMUNICATION]\nUsed port=4\n", 4},
               {"[COMMUNICATION]\nUsed port type=Bluetooth\n", 2},
               {"[COMMUNICATION]\nUsed port=4\nUsed port type=Serial\n", 4}};
  for (const auto& c : cases) {
    WriteIni(c.ini);
    Run(0, Controls::mrCancel);
    EXPECT_EQ(selected, c.line) << c.ini;
  }
}

// A stored 8 means COM 9, which the list doesn't contain. OK then replaces the 8 with -1, the
// value for "no single port".
TEST_F(Preferences, AVanishedPortSelectsAllTypesAndNoPort) {
  WriteIni("[COMMUNICATION]\nUsed port=8\nUsed port type=\n");
  EXPECT_TRUE(Run(0, Controls::mrOk));
  EXPECT_EQ(selected, 0);
  VARD::CIniFile after;
  EXPECT_EQ(after.UsedPort, -1);
  EXPECT_EQ(after.UsedPortType, u"");
}

TEST_F(Preferences, ChoosingALineStoresPortAndType) {
  struct {
    int line;
    std::int32_t port;
    const char16_t* type;
  } cases[] = {{4, 4, u""}, {1, -1, u"Serial"}, {2, -1, u"Bluetooth"}, {3, 0, u""}, {0, -1, u""}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Run(0, Controls::mrOk, [&](VARD::TDLG_PREFS& d) {
      d.fComboBox_Port->Pick(c.line);
      d.FCheckBox_Active->SetChecked(c.line != 0);
    }));
    VARD::CIniFile after;
    EXPECT_EQ(after.UsedPort, c.port) << c.line;
    EXPECT_EQ(after.UsedPortType, c.type) << c.line;
    EXPECT_EQ(after.DetectionActive, c.line != 0) << c.line;
  }
}

TEST_F(Preferences, PortsComeFromTheComNameTable) {
  // Without a provider the list comes from the COM name table, where the override below adds an
  // entry. The lines are searched rather than compared as a whole, so further ports on the machine
  // do no harm.
  PS::SetSerialCommProvider(nullptr);
  PS::SetComOverride("COM241", "/dev/null", "BthModem0");
  Run(0, Controls::mrCancel);
  EXPECT_NE(std::find(lines.begin(), lines.end(), UnicodeString(u"COM 241")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Line(u"Bluetooth")), lines.end());
}

TEST_F(Preferences, CheckBoxesAndValueKindsRoundTrip) {
  WriteIni("[SPECIFIC]\nP_CURRENT-P_VOLTAGE-P_FREQUNECY[MAX|MIN|CURRENT]=max\n"
           "use importtable=0\n");
  EXPECT_TRUE(Run(0, Controls::mrOk, [](VARD::TDLG_PREFS& d) {
    d.fCB_ImportTable->SetChecked(true);
    d.fCheckBox_DisplyWarning->SetChecked(false);
    d.fCB_ValKindPPFactor->Pick(1);
  }));
  // Recorded before the action ran, so it shows that the lower-case "max" in the file was
  // understood on loading. After OK it reads back as MAX.
  EXPECT_EQ(pValueKind, u"Maximaler");
  VARD::CIniFile after;
  EXPECT_TRUE(after.UseImportTable);
  EXPECT_FALSE(after.DisplayWarningForSocket);
  EXPECT_EQ(after.PValueKind, u"MAX");
  EXPECT_EQ(after.PFactorValueKind, u"MIN");
}

TEST_F(Preferences, OkKeepsTheKeysTheDialogDoesNotShow) {
  host.appVersionInfo.Flags[12] = 1;  // the host offers task kinds
  WriteIni("[SPECIFIC]\nBaudRate=115200\nLast task kind=Wiederholungsprüfung\n"
           "RESULT is visible=0\nCUST_APP is visible=0\n");
  EXPECT_TRUE(Run(0, Controls::mrOk));
  // The raw text is needed for the checks that no [NONE] section appears and that the two
  // visibility keys survive exactly as written.
  const std::string ini = ReadIni();
  EXPECT_EQ(ini.find("[NONE]"), std::string::npos);
  VARD::CIniFile after;
  EXPECT_EQ(after.BaudRate, 115200);
  EXPECT_EQ(after.LastTaskKind, u"Wiederholungsprüfung");
  EXPECT_NE(ini.find("RESULT is visible=0"), std::string::npos);
  EXPECT_NE(ini.find("CUST_APP is visible=0"), std::string::npos);
}

// The stored port 8 is not in the list, so the dialog can't show it, and the action changes two
// more controls. Cancel must still write none of this.
TEST_F(Preferences, CancelLeavesTheFileByteForByte) {
  WriteIni("[COMMUNICATION]\nUsed port=8\n\n[SPECIFIC]\nuse importtable=1\n");
  const std::string before = ReadIni();
  EXPECT_FALSE(Run(0, Controls::mrCancel, [](VARD::TDLG_PREFS& d) {
    d.fCB_ImportTable->SetChecked(false);
    d.fComboBox_Port->Pick(3);
  }));
  EXPECT_EQ(ReadIni(), before);
}

TEST_F(Preferences, ImportModeShowsOnlyTheImportTab) {
  WriteIni("[COMMUNICATION]\nUsed port=4\n");
  EXPECT_TRUE(Run(1, Controls::mrOk));
  EXPECT_FALSE(comTabVisible);
  EXPECT_FALSE(portListVisible);
  EXPECT_EQ(activePage, importPage);
  VARD::CIniFile after;
  EXPECT_EQ(after.UsedPort, 4);  // the choice as it was loaded
  // A second run in mode 0 shows that the hidden tab and list belong to the mode and don't carry
  // over.
  EXPECT_FALSE(Run(0, Controls::mrCancel));
  EXPECT_TRUE(comTabVisible);
  EXPECT_TRUE(portListVisible);
}

// --- the result box ------------------------------------------------------------------------

class ResultBox : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    TextTable::UseKeyTexts(host.Installation(), "Texts");
  }
  struct Shown {
    std::vector<UnicodeString> lines;
    std::vector<Graphics::TColor> colours;
    // Starts as true, so the check for a hidden box also fails if the hook never ran.
    bool checkBoxVisible = true;
  };
  Shown Show(bool success, const UnicodeString& message) {
    Shown seen;
    // The hook writes into the local result by reference, which works because ShowResultMessage
    // shows the box before it returns.
    ui.WhenShown(u"DLG_MsgTest", [&](Forms::TForm& form) {
      auto& dlg = static_cast<VARD::TDLG_MsgTest&>(form);
      for (int i = 0; i < dlg.fRichEdit->Lines().Count(); ++i)
        seen.lines.push_back(dlg.fRichEdit->Lines().Strings(i));
      seen.colours = dlg.LineColours();
      seen.checkBoxVisible = dlg.fCB_DontShowAgain->Visible();
    });
    VARD::ShowResultMessage(success, message);
    return seen;
  }
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
};

// The colour list has one entry per line, and only the heading of a failure is red. An empty
// message still gives a fourth line, of three tabs, while a real message follows two tabs.
TEST_F(ResultBox, HeadingTwoEmptyLinesAndTheMessage) {
  const Shown failure = Show(false, u"");
  EXPECT_EQ(failure.lines, (std::vector<UnicodeString>{u"Warnung:", u"", u"", u"\t\t\t"}));
  EXPECT_EQ(failure.colours, (std::vector<Graphics::TColor>{Graphics::clRed, 0, 0, 0}));
  EXPECT_FALSE(failure.checkBoxVisible);

  const Shown success = Show(true, u"Import beendet");
  EXPECT_EQ(success.lines,
            (std::vector<UnicodeString>{u"Information:", u"", u"", u"\t\tImport beendet"}));
  EXPECT_EQ(success.colours, (std::vector<Graphics::TColor>{0, 0, 0, 0}));
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::ShowModal), 2);
}

}  // namespace
