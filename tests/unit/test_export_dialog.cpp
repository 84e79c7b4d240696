// The export dialog: the tree from the export file, the property panel, the
// file names of a copy, the reading of the file for an upload, and the
// transfer to a file and to the emulated tester.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AddInFixture.h"
#include "BTL_Paths.h"
#include "ExportTestSupport.h"
#include "FileReplacementRows.h"
#include "SerialTestSupport.h"
#include "UiDriver.h"
#include "VARD_DLG_Export.h"
#include "VARD_DataExport.h"
#include "VARD_Remote.h"
#include "VARD_ReplyDocument.h"
#include "VARD_TesterConnection.h"
#include "VARD_Xml_Export.h"

namespace {

using namespace exporttest;
using VARD::TDLG_EXPORT;

TEST(ExportDialogTexts, IdFromCaption) {
  EXPECT_EQ(TDLG_EXPORT::IdFromCaption(u"[Kunde Id.Nr. K-1] Muster"), u"K-1");
  // An identity holding "]" is cut at it.
  EXPECT_EQ(TDLG_EXPORT::IdFromCaption(u"[Raum Id.Nr. R]1] Lager"), u"R");
  EXPECT_EQ(TDLG_EXPORT::IdFromCaption(u"[Datenbank]"), u"");
  EXPECT_EQ(TDLG_EXPORT::IdFromCaption(u"Id.Nr. ohne Ende"), u"");
}

TEST(ExportDialogTexts, CopyNames) {
  const struct {
    const char16_t* chosen;
    const char16_t* name;
  } cases[] = {
      {u"a", u"a.qtr"},
      {u"A.QTR", u"A.QTR.qtr"},
      {u"x.qtr.bak", u"x.qtr.bak"},
      {u"dir/b.qtr", u"dir/b.qtr"},
  };
  for (const auto& c : cases) EXPECT_EQ(TDLG_EXPORT::ExportCopyName(c.chosen), c.name);
}

class ExportDialog : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    std::filesystem::remove(VARD::ExportFilePath().ToUtf8());
  }
  // Writes the sample set as the export file in the format the dialog's
  // settings know.
  void WriteSample(int format) {
    VARD::CIniFile settings;
    settings.SetFWVersionForExport(static_cast<std::int16_t>(format));
    settings.Save();
    BuildSampleSet(db, format != 0);
    VARD::CXml_Export writer;
    ASSERT_EQ(writer.WriteFile(db, VARD::ExportFilePath(), nullptr, settings,
                               format == 0 ? u"" : u"03.03.01"),
              0);
  }
  // The captions of the tree, depth by indentation.
  static void Captions(Comctrls::TTreeNode& node, int depth, std::vector<std::string>& out) {
    for (int i = 0; i < node.Count(); ++i) {
      Comctrls::TTreeNode& c = node.Item(i);
      out.push_back(std::string(depth * 2, ' ') + c.Text.ToUtf8() + " @" +
                    std::to_string(c.ImageIndex));
      Captions(c, depth + 1, out);
    }
  }
  Comctrls::TTreeNode* Find(Comctrls::TTreeNode& node, const char* prefix) {
    for (int i = 0; i < node.Count(); ++i) {
      Comctrls::TTreeNode& c = node.Item(i);
      if (c.Text.ToUtf8().rfind(prefix, 0) == 0) return &c;
      if (Comctrls::TTreeNode* f = Find(c, prefix)) return f;
    }
    return nullptr;
  }
  int VisibleRows(TDLG_EXPORT& d) {
    int n = 0;
    for (auto* e : d.fE) n += e->Visible() ? 1 : 0;
    return n;
  }
  // The texts of the result boxes shown, "+" for information, "-" for a warning.
  std::vector<std::string> Results() {
    return results;
  }
  // The dialog over the export file in the mode; "Export Starten" pressed.
  // The modal result it closes with (0 when it stays open).
  int Press(int mode, VARD::CTesterConnection* connection = nullptr) {
    BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
    dialog->LoadTree(db);
    dialog->exportMode = mode;
    dialog->testerConnection = connection;
    dialog->fB_StartExport->Click();
    return dialog->ModalResult();
  }
  void WatchResults() {
    ui.WhenShown(u"DLG_MsgTest", [this](Forms::TForm& f) {
      auto* text = dynamic_cast<Stdctrls::TMemo*>(f.FindComponent(u"fRichEdit"));
      const auto& lines = text->Lines();
      results.push_back((lines.Strings(0) == u"Information:" ? "+" : "-") +
                        lines.Strings(lines.Count() - 1).ToUtf8().substr(
                            lines.Strings(lines.Count() - 1).ToUtf8().find_first_not_of('\t')));
    });
  }

  void WriteScratch(const std::string& name, const std::string& bytes) {
    std::ofstream(scratch.File(name), std::ios::binary) << bytes;
  }

  serialtest::ScratchDir scratch;
  Platform::ScriptedUi ui;
  Platform::UiGuard uiGuard{ui};
  VARD::CDatabaseObject db;
  std::vector<std::string> results;
};

TEST_F(ExportDialog, TreeOfAnOldLayoutFile) {
  WriteSample(0);
  BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
  dialog->LoadTree(db);
  std::vector<std::string> tree;
  Captions(dialog->TreeView1->Items(), 0, tree);
  EXPECT_EQ(tree, (std::vector<std::string>{
                      "[Datenbank] @1",
                      "  [Kunde Id.Nr. K-1] Muster & Sohn @2",
                      "    [Liegenschaft Id.Nr. P-01] Werk Süd @3",
                      "      [Gebäude Id.Nr. B-01] Halle 3 @4",
                      "        [Ebene Id.Nr. F-01] EG @5",
                      "          [Raum Id.Nr. R-01] Büro 1 @6",
                      "            [Prüfling Id.Nr. INV-1] Bohrmaschine @7",
                      "            [Prüfling Id.Nr. INV-2] EKG @7",
                      "    [Prüfling Id.Nr. INV-3] Leuchte @7",
                      "  [Prüfling Id.Nr. INV-4] Kabel @7",
                  }));
  // A device shows three rows in the old layout.
  dialog->TreeView1->SetSelected(Find(dialog->TreeView1->Items(), "[Prüfling Id.Nr. INV-1]"));
  EXPECT_EQ(VisibleRows(*dialog), 3);
  EXPECT_EQ(dialog->fE_ID_NO->Text(), u"INV-1");
  EXPECT_EQ(dialog->fE[0]->Text(), u"S-1001");
  // A customer shows eleven; the database node hides them and keeps the edits.
  dialog->TreeView1->SetSelected(Find(dialog->TreeView1->Items(), "[Kunde"));
  EXPECT_EQ(VisibleRows(*dialog), 11);
  EXPECT_EQ(dialog->fE[0]->Text(), u"Erika");
  dialog->TreeView1->SetSelected(Find(dialog->TreeView1->Items(), "[Datenbank]"));
  EXPECT_EQ(VisibleRows(*dialog), 0);
  EXPECT_EQ(dialog->fE_ID_NO->Text(), u"K-1");
}

TEST_F(ExportDialog, NewLayoutDeviceShowsSixRowsAndAFloorIsFoundAmongFloors) {
  WriteSample(2);
  BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
  dialog->LoadTree(db);
  Comctrls::TTreeNode* floor = Find(dialog->TreeView1->Items(), "[Ebene Id.Nr. F-01]");
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(static_cast<VARD::CStr_DBBase*>(floor->Data)->GetTypeCode(), VARD::rtFloor);
  dialog->TreeView1->SetSelected(Find(dialog->TreeView1->Items(), "[Prüfling Id.Nr. INV-1]"));
  EXPECT_EQ(VisibleRows(*dialog), 6);
  EXPECT_EQ(dialog->fE[4]->Text(), u"12");
}

// A node shows its element's id whole and stands for the record of the
// identity its caption gives back: the id up to its first "]".
TEST_F(ExportDialog, ANodeStandsForTheIdentityItsCaptionShows) {
  BuildSampleSet(db, false);
  BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
  dialog->exportText =
      "<VARDOLIN><DATABASE><CUSTOMER id=\"K-1]x\" txt=\"A\"/><CUSTOMER id=\"K-9]\" txt=\"B\"/>"
      "<TESTDEVICE id=\"INV-2\" txt=\"C\"/></DATABASE></VARDOLIN>";
  dialog->LoadTree(db);
  std::vector<std::string> tree;
  Captions(dialog->TreeView1->Items(), 0, tree);
  EXPECT_EQ(tree, (std::vector<std::string>{"[Datenbank] @1", "  [Kunde Id.Nr. K-1]x] A @2",
                                            "  [Prüfling Id.Nr. INV-2] C @7"}));
  Comctrls::TTreeNode* customer = Find(dialog->TreeView1->Items(), "[Kunde");
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(static_cast<VARD::CStr_DBBase*>(customer->Data)->id, "K-1");
}

// A node finds its record by the identity in the records' code page, also
// beyond ASCII ("K-\xfc\x80" is "K-ü€", "\x9f" is "Ÿ").
TEST_F(ExportDialog, ANodeFindsTheRecordOfAnIdentityBeyondAscii) {
  BuildSampleSet(db, false);
  db.records[0]->id = "K-\xfc\x80";
  db.records[5]->id = "\x9f";
  BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
  dialog->exportText =
      "<VARDOLIN><DATABASE><CUSTOMER id=\"K-\xC3\xBC\xE2\x82\xAC\" txt=\"A\"/>"
      "<TESTDEVICE id=\"\xC5\xB8\" txt=\"B\"/></DATABASE></VARDOLIN>";
  dialog->LoadTree(db);
  Comctrls::TTreeNode* customer = Find(dialog->TreeView1->Items(), "[Kunde");
  Comctrls::TTreeNode* device = Find(dialog->TreeView1->Items(), "[Prüfling");
  ASSERT_NE(customer, nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(customer->Data, db.records[0]);
  EXPECT_EQ(device->Data, db.records[5]);
}

// A text that is no well-formed XML, or declares a document type (whose
// entities would be expanded), is refused and shows no tree.
TEST_F(ExportDialog, ATextThatCannotBeReadShowsNoTree) {
  BuildSampleSet(db, false);
  for (const char* text : {
           "<!DOCTYPE VARDOLIN [<!ENTITY k \"K-1\">]><VARDOLIN><DATABASE>"
           "<CUSTOMER id=\"&k;\" txt=\"Muster &amp; Sohn\"/></DATABASE></VARDOLIN>",
           "<VARDOLIN><DATABASE><CUSTOMER id=\"K-1\" txt=\"Muster &amp; Sohn\"/></DATABASE>",
       }) {
    SCOPED_TRACE(text);
    BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
    dialog->exportText = text;
    EXPECT_THROW(dialog->LoadTree(db), VARD::EXmlReplyError);
    EXPECT_EQ(dialog->TreeView1->Items().Count(), 0);
  }
}

TEST_F(ExportDialog, ReadExportFileTurnsCrLfIntoLf) {
  WriteScratch("x.hrd", "<a>\r\n<b>x\ry</b>\r\n\r\n</a>");
  AnsiString text;
  EXPECT_TRUE(TDLG_EXPORT::ReadExportFile(UnicodeString::FromUtf8(scratch.File("x.hrd")), text));
  EXPECT_EQ(std::string(text.view()), "<a>\n<b>x\ry</b>\n\n</a>");
  AnsiString none = "kept";
  EXPECT_TRUE(TDLG_EXPORT::ReadExportFile(UnicodeString::FromUtf8(scratch.File("missing")), none));
  EXPECT_EQ(none, "kept");
}

TEST_F(ExportDialog, FileModeCopiesAndAsksBeforeOverwriting) {
  WriteSample(0);
  const std::string target = scratch.File("out.qtr");
  WriteScratch("out.qtr", "old");
  ui.ChooseFile(UnicodeString::FromUtf8(scratch.File("out")));  // ".qtr" is appended
  ui.Answer(Platform::IDYES);                                   // overwrite
  WatchResults();
  EXPECT_EQ(Press(1), Controls::mrOk);
  EXPECT_EQ(ReadAll(target), ReadAll(VARD::ExportFilePath().ToUtf8()));
  EXPECT_EQ(Results(), (std::vector<std::string>{"+" + VARD::GetIDSText(97).ToUtf8()}));
}

TEST_F(ExportDialog, FileModeNameThatCannotBeReplacedKeepsTheDialogUsable) {
  WriteSample(0);
  // A folder of that name: it exists and cannot be replaced by a file.
  std::filesystem::create_directories(scratch.File("busy.qtr/inner"));
  ui.Click(u"DLG_EXPORT", u"fB_StartExport");
  ui.ChooseFile(UnicodeString::FromUtf8(scratch.File("busy.qtr")));
  ui.Answer(Platform::IDYES);
  BTL::GAuto_FormPtr<TDLG_EXPORT> dialog;
  bool enabled = false;
  ui.WhenShown(u"DLG_EXPORT", [&](Forms::TForm&) {
    enabled = dialog->fB_StartExport->Enabled() && dialog->fB_Cancel->Enabled();
  });
  ui.CloseWith(u"DLG_EXPORT", Controls::mrCancel);
  EXPECT_EQ(dialog->Execute(db, 1, nullptr), Controls::mrCancel);
  EXPECT_TRUE(enabled);
  bool told = false;
  for (const auto& c : ui.calls)
    if (c.kind == Platform::UiCall::MessageDlg &&
        c.text == VARD::GetIDSText(32) + UnicodeString::FromUtf8(scratch.File("busy.qtr")) +
                      u": Is a directory")
      told = true;
  EXPECT_TRUE(told);
}

// The last step of an export to a file: the copy under the name the user
// chose. It takes the place of a file there only once it is complete; on a
// failure the user is told the file and the reason, the dialog stays open for
// another name, the file there is as it was and nothing is left beside it.
TEST_F(ExportDialog, TheCopyReplacesTheChosenFileWholeOrNotAtAll) {
  namespace fs = std::filesystem;
  using namespace filereplacement;
  WriteSample(0);
  const std::string exported = ReadAll(VARD::ExportFilePath().ToUtf8());
  // A read-only file stays read-only: the user said it may be replaced.
  RunRows(Rows("out.qtr", fs::perms(0444)), scratch.File(""), [&](const Row& row, const fs::path& d) {
    const std::string name = (d / row.name).string();
    ui.calls.clear();
    results.clear();
    ui.ChooseFile(UnicodeString::FromUtf8(name));
    if (row.asked) ui.Answer(Platform::IDYES);
    if (!row.reason) WatchResults();
    int closedWith = 0;
    {
      FileSizeLimit limit(row.fullDisk ? 64 : 0);
      closedWith = Press(1);
    }
    std::vector<std::string> boxes;
    int resultBoxes = 0;
    for (const auto& c : ui.calls) {
      if (c.kind == Platform::UiCall::MessageDlg) boxes.push_back(c.text.ToUtf8());
      if (c.kind == Platform::UiCall::ShowModal && c.subject == u"DLG_MsgTest") ++resultBoxes;
    }
    std::vector<std::string> expected;
    if (row.asked) expected.push_back(name + VARD::GetIDSText(94).ToUtf8());
    if (row.reason) expected.push_back(VARD::GetIDSText(32).ToUtf8() + name + ": " + row.reason);
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(closedWith, row.reason ? 0 : int(Controls::mrOk));
    EXPECT_EQ(resultBoxes, row.reason ? 0 : 1);
    if (!row.reason) {
      EXPECT_EQ(Results(), std::vector<std::string>{"+" + VARD::GetIDSText(97).ToUtf8()});
    }
    ExpectAfter(row, d, [&](const std::string& bytes) { EXPECT_EQ(bytes, exported); });
  });
}

// The connection of the tests: the emulated tester registered as COM231.
class CEmulatorConnection : public VARD::CTesterConnection {
 public:
  VARD::CRemote* Remote() override { return &remote; }
  bool Connect() override {
    remote.OpenPort(serialtest::kTesterIndex, WIN::br115200);
    return remote.Port() && remote.DoDetect();
  }
  bool CheckTesterFirmware() override { return true; }
  bool UploadDeviceDatabase(const AnsiString& text) override { return remote.SendDatabase(text); }
  VARD::CRemote remote;
};

class ExportToTester : public ExportDialog {
 protected:
  void SetUp() override {
    ExportDialog::SetUp();
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini", "[COMMUNICATION]\n");
    tester = serialtest::MakeTester("Serial0");
    tester->Start();
    VARD::ExportConnectionMaker() = [] { return std::make_unique<CEmulatorConnection>(); };
  }
  void TearDown() override {
    VARD::ExportConnectionMaker() = nullptr;
    ExportDialog::TearDown();
  }
  void Fault(const std::string& text) { serialtest::InjectFault(*tester, text); }
  std::vector<std::string> Uploads() {
    return tester->WithState([](EMU::CTester& t) { return t.database.uploads; });
  }
  // Presses "Export Starten" in device mode.
  int Transfer(VARD::CTesterConnection* connection = nullptr) {
    WatchResults();
    return Press(0, connection);
  }
  // The upload's waits and the tester's time on one virtual clock.
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  std::unique_ptr<EMU::CTester> tester;
};

TEST_F(ExportToTester, UploadsEveryLineAndReportsDone) {
  WriteSample(2);
  EXPECT_EQ(Transfer(), Controls::mrOk);
  const std::string file = ReadAll(VARD::ExportFilePath().ToUtf8());
  const auto commands = tester->Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "DATABASE:SET:DATA"), commands.end());
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_EQ(Uploads()[0], file);
  EXPECT_EQ(Uploads()[0].substr(Uploads()[0].size() - 12), "</VARDOLIN>\n");
  EXPECT_EQ(Results(), (std::vector<std::string>{"+" + VARD::GetIDSText(97).ToUtf8()}));
}

TEST_F(ExportToTester, RefusedAbortIsAFailure) {
  WriteSample(0);
  CEmulatorConnection connection;  // handed over by the run, connected
  ASSERT_TRUE(connection.Connect());
  Fault("reply:@<XMLABORT />");
  Fault("reply:@<XMLABORT />");
  EXPECT_EQ(Transfer(&connection), Controls::mrOk);
  EXPECT_EQ(Results(), (std::vector<std::string>{"-" + VARD::GetIDSText(96).ToUtf8()}));
}

TEST_F(ExportToTester, HangUpDuringTheUploadIsAFailure) {
  WriteSample(0);
  Fault("cut:2@DATABASE:SET:DATA");
  EXPECT_EQ(Transfer(), Controls::mrOk);
  EXPECT_EQ(Results(), (std::vector<std::string>{"-" + VARD::GetIDSText(96).ToUtf8()}));
}

}  // namespace
