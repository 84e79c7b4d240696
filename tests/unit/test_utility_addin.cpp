// The utility add-in base on the device add-in object: names from the
// product name, file and folder names, help files and the first-use flow.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "AWU_AddIn.h"
#include "AddInFixture.h"
#include "AWU_DLG_FirstUseInfo.h"
#include "AWU_DLG_ReadMe.h"
#include "Graphics.h"
#include "Shell.h"
#include "BTL_Paths.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"

namespace {

// Adds a scripted user interface, access to the settings file and a count of shown dialogs to the
// device add-in fixture. The object under test is the derived device add-in, so tests write
// AWU::AAddIn:: where they need the base version of a method it overrides.
class UtilityAddIn : public AddInFixture {
 protected:
  static std::string U8(const UnicodeString& s) { return s.ToUtf8(); }
  // Writes a file of the add-in's documentation folder.
  void WriteDoc(const std::string& name, const std::string& content = "{\\rtf1 Hallo}") {
    host.Installation().WriteFile("AddIns/VARDOLIN_R8/Docs/" + name, content);
  }
  // Binary mode keeps the line ends as they are stored. If the file does not exist the result is
  // an empty text, so a test fails on the entry it looks for and not on opening the file.
  std::string Settings() {
    std::ifstream in(addIn.GetIniFileName().ToUtf8(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // add-in can read the new content at once.
  void WriteSettings(const std::string& text) {
    std::ofstream(addIn.GetIniFileName().ToUtf8(), std::ios::binary) << text;
  }
  // The base part of the add-in's Init.
  void Init() { addIn.AWU::AAddIn::Init(); }
  // Counts over the whole test, because the recorded calls are not cleared between steps. Callers
  // therefore expect running totals or compare with a count taken before.
  int Shown(const char* form) {
    int n = 0;
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::ShowModal && c.subject == UnicodeString(form)) ++n;
    return n;
  }
  // Starts from the saved version record, so that the product name is the one field that differs
  // from it.
  void UseProductName(const char* product) {
    BTL::CVersionInfo info = SavedInfo();
    info.ProductName = UnicodeString::FromUtf8(product);
    addIn.SetVersionInfo(info);
  }

  // Must stay declared before the guard, which is built from it: members are created in this order
  // and destroyed in reverse, so the guard is gone before the object it refers to.
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
};

// A name in brackets, trimmed, is the short name; without one the short name runs to the first
// ";", unless that is the first character. The models are found separately, as the trimmed text
// after "]". So "[] A;B" has no usable bracketed name and the short name "[] A", yet its models
// are "A;B".
TEST_F(UtilityAddIn, ProductNameGivesTheShortNameAndTheModels) {
  struct Case {
    const char* product;
    const char* shortName;
    const char* models;
  } cases[] = {
      {"[Two Words] Model A;Model B", "Two Words", "Model A;Model B"},
      {"Model A;Model B", "Model A", "Model A;Model B"},
      {"A]x[B;C", "A]x[B", "x[B;C"},  // "]" before "[": no bracketed name
      {";A;B", ";A;B", ";A;B"},
      {"  [ Spaced ]  X ", "Spaced", "X"},
      {"[] A;B", "[] A", "A;B"},
      {"Single", "Single", "Single"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    UseProductName(c.product);
    EXPECT_EQ(U8(addIn.GetShortName()), c.shortName) << c.product;
    EXPECT_EQ(U8(addIn.GetLongName()), std::string(c.shortName) + " - AddIn") << c.product;
    EXPECT_EQ(U8(addIn.GetSupportedModels()), c.models) << c.product;
  }
  UseProductName("[Two Words] Model A;Model B");
  // The base class builds this name from the short name, with "_" in place of the blank.
  EXPECT_EQ(addIn.AWU::AAddIn::GetAddInName(), u"HORNAK::Two_Words");
  // The device add-in names itself towards the host.
  EXPECT_EQ(addIn.GetAddInName(), u"PLX::VARDOLIN_R8");
  EXPECT_EQ(addIn.GetNameAfterPrefix(), u"VARDOLIN_R8");
}

TEST_F(UtilityAddIn, TextsComeFromTheModulesVersionRecord) {
  EXPECT_EQ(addIn.GetShortName(), u"VARDOLIN R8");
  EXPECT_EQ(addIn.GetSupportedModels(), u"VARDOLIN R8;VARDOLIN R8 PLUS");
  EXPECT_EQ(addIn.GetFileVersion(), u"11.314.2205.18");
  EXPECT_EQ(addIn.AWU::AAddIn::GetVersionText(), u"Version 11.314.2205.18");
  EXPECT_EQ(addIn.AWU::AAddIn::GetCaption(), addIn.GetCompanyName() + u" - VARDOLIN R8");
  EXPECT_FALSE(addIn.GetCompanyName().IsEmpty());
  // A dotted version is no number.
  EXPECT_EQ(addIn.GetVersionNo(), 0);
  BTL::CVersionInfo info = addIn.VersionInfo();
  info.FileVersion = u"-2205";
  info.Dateidatum = u"01.02.2023";
  addIn.SetVersionInfo(info);
  EXPECT_EQ(addIn.GetVersionNo(), -2205);
  // Reading the file date must leave the common short date format as it was, so the format is
  // noted before the call and compared after it.
  const UnicodeString shortDate = System::Sysutils::FormatSettings().ShortDateFormat;
  EXPECT_EQ(addIn.GetFileDate(), System::Sysutils::EncodeDate(2023, 2, 1));
  EXPECT_EQ(System::Sysutils::FormatSettings().ShortDateFormat, shortDate);
}

TEST_F(UtilityAddIn, BaseNameCutsAtTheLastPoint) {
  struct Case {
    const char16_t* file;
    const char* base;
  } cases[] = {{u"VARDOLIN_R8.so", "VARDOLIN_R8"},
               {u"VARDOLIN_R8.dll", "VARDOLIN_R8"},
               {u"a.so.so", "a.so"},  // the extension occurs twice
               {u"my.add.in.dll", "my.add.in"},
               {u"/opt/host/AddIns/VARD.so", "VARD"},
               {u"NOEXT", "NOEXT"}};
  for (const Case& c : cases) {
    // The name is worked out anew on each call, so changing the host's file name is enough for the
    // next row.
    host.addInFileName = c.file;
    EXPECT_EQ(U8(addIn.GetBaseName(false)), c.base);
    // With true the point is kept, ready for an extension to be appended.
    EXPECT_EQ(U8(addIn.GetBaseName(true)), std::string(c.base) + ".");
  }
}

// Constructing an add-in makes it the current one, and its destructor puts the former pointer back
// instead of clearing it. The inner block ends the second object before the last check.
TEST_F(UtilityAddIn, PointerGoesBackToTheAddInBeforeAShorterLivedOne) {
  ASSERT_EQ(AWU::AAddIn::Utility(), &addIn);
  {
    AWU::AAddIn other;
    EXPECT_EQ(AWU::AAddIn::Utility(), &other);
  }
  EXPECT_EQ(AWU::AAddIn::Utility(), &addIn);
}

// The settings, log, data and chm files are named after the add-in's base name, while the other
// documentation files have fixed names. For the folders, true asks for the closing slash and false
// leaves it off.
TEST_F(UtilityAddIn, FilesAndFoldersOfTheAddIn) {
  const UnicodeString docs = UnicodeString(host.addInPath.c_str()) + u"Docs/";
  EXPECT_EQ(addIn.GetIniFileName(), BTL::GetIniFolder() + u"VARDOLIN_R8.ini");
  EXPECT_EQ(addIn.GetLogFileName(), BTL::GetLogFolder() + u"VARDOLIN_R8.log");
  EXPECT_EQ(addIn.GetDatFileName(), BTL::GetTempFolder() + u"VARDOLIN_R8.dat");
  EXPECT_EQ(addIn.GetDocsPath(true), docs);
  EXPECT_EQ(addIn.GetDocsPath(false) + u"/", docs);
  EXPECT_EQ(addIn.GetDataPath(false), UnicodeString(host.addInPath.c_str()) + u"Data");
  EXPECT_EQ(addIn.GetHelpFileName(), docs + u"Help_ger.hlp");
  EXPECT_EQ(addIn.GetChmFileName(), docs + u"VARDOLIN_R8_ger.chm");
  EXPECT_EQ(addIn.GetManualFileName(), docs + u"Manual_ger.pdf");
  EXPECT_EQ(addIn.GetReadmeFileName(), docs + u"Readme_ger.rtf");
  EXPECT_EQ(addIn.GetHintsFileName(), docs + u"Hints_ger.rtf");
  EXPECT_NE(addIn.GetAddInIcon(), 0);
}

// The three Init calls work on one settings file, so each depends on what the one before stored: 1
// keeps the dialog due, 0 ends it. The expected counts are totals.
TEST_F(UtilityAddIn, FirstUseDialogIsShownOnceAndTheCheckBoxDecidesTheNextTime) {
  // A new installation: the dialog is due; the user leaves the box unchecked.
  ui.AnswerModal(Controls::mrOk);
  Init();
  EXPECT_EQ(Shown("DLG_FirstUseInfo"), 1);
  EXPECT_NE(Settings().find("Show first use dialog=1"), std::string::npos) << Settings();
  EXPECT_NE(Settings().find("Version=11.314.2205.18"), std::string::npos);
  // Still due: shown again; this time the user checks the box.
  ui.Click(u"DLG_FirstUseInfo", u"fCB_DontShowAgain");
  ui.AnswerModal(Controls::mrOk);
  Init();
  EXPECT_EQ(Shown("DLG_FirstUseInfo"), 2);
  EXPECT_NE(Settings().find("Show first use dialog=0"), std::string::npos) << Settings();
  // Not due any more.
  Init();
  EXPECT_EQ(Shown("DLG_FirstUseInfo"), 2);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(UtilityAddIn, UpdateShowsTheDialogAgainUnlessTheUserWroteNever) {
  // The stored version 11.0 differs from the module's 11.314.2205.18, and this makes the dialog
  // due again in spite of the stored 0.
  WriteSettings("[STANDARD]\r\nVersion=11.0\r\nShow first use dialog=0\r\n");
  Init();
  EXPECT_EQ(Shown("DLG_FirstUseInfo"), 1);
  EXPECT_NE(Settings().find("Version=11.314.2205.18"), std::string::npos);
  WriteSettings("[STANDARD]\r\nVersion=11.0\r\nShow first use dialog=never\r\n");
  Init();
  EXPECT_EQ(Shown("DLG_FirstUseInfo"), 1);
  // The word must still be there after Init; if it were replaced by 0 or 1, the next update would
  // show the dialog again.
  EXPECT_NE(Settings().find("Show first use dialog=never"), std::string::npos) << Settings();
}

TEST_F(UtilityAddIn, FirstUseDialogTextsAndTheReadMe) {
  {
    // This dialog has to be shown before the readme is written below, since the message about the
    // missing file appears only without it. The message is the third line, index 2, after an empty
    // first line.
    AWU::TDLG_FirstUseInfo dialog(nullptr);
    EXPECT_EQ(dialog.Caption(), addIn.GetCaption());
    EXPECT_EQ(dialog.fBtn_Ok->Caption(), u"OK");
    EXPECT_EQ(dialog.fCB_DontShowAgain->Caption(), u"Diesen Hinweis nicht mehr anzeigen");
    EXPECT_FALSE(dialog.fCB_DontShowAgain->Checked());
    dialog.FormShow(nullptr);
    EXPECT_EQ(dialog.fREd_Info->Lines().Count(), 3);
    EXPECT_EQ(dialog.fREd_Info->Lines().Strings(2), u"\t\t\tMissing Infofile");
    EXPECT_TRUE(dialog.fREd_Info->Lines().Strings(0).IsEmpty());
  }
  WriteDoc("Readme_ger.rtf", "{\\rtf1 Neu in dieser Version}");
  AWU::TDLG_FirstUseInfo dialog(nullptr);
  dialog.FormShow(nullptr);
  EXPECT_EQ(dialog.fREd_Info->Text().Trim(), u"{\\rtf1 Neu in dieser Version}");
}

TEST_F(UtilityAddIn, CaptionEndsWithTheVersionWhenThereIsRoom) {
  AWU::TDLG_FirstUseInfo dialog(nullptr);
  const UnicodeString plain = u"Vardolin - VARDOLIN R8";
  dialog.SetCaption(plain);
  dialog.FormShow(nullptr);
  const UnicodeString caption = dialog.Caption();
  const UnicodeString version = u"v11.314.2205.18";
  // Greater, not equal: at least one blank must stand between the caption and the version.
  ASSERT_GT(caption.Length(), plain.Length() + version.Length());
  EXPECT_EQ(caption.SubString(1, plain.Length()), plain);
  EXPECT_EQ(caption.SubString(caption.Length() - version.Length() + 1, version.Length()), version);
  EXPECT_EQ(caption.SubString(plain.Length() + 1, caption.Length() - plain.Length() - version.Length())
                .Trim(),
            UnicodeString());
  // Padded until the text and the margin reach the form's width, not further.
  Graphics::TCanvas canvas;
  // Text widths depend on the font, so the canvas has to measure with the dialog's own.
  canvas.Font().Assign(dialog.Font());
  // Version 0 is not a listed one and gets the default margin of 105, as the next test shows.
  const int margin = AWU::TDLG_FirstUseInfo::CaptionMargin(0);
  EXPECT_GE(canvas.TextWidth(caption) + margin, dialog.Width());
  // Takes out the last blank before the version. If this shorter text already reached the width,
  // the padding would have gone one blank too far.
  const UnicodeString oneBlankLess =
      caption.SubString(1, caption.Length() - version.Length() - 1) + version;
  EXPECT_LT(canvas.TextWidth(oneBlankLess) + margin, dialog.Width());

  // A caption that already fills the form stays as it is.
  const UnicodeString wide(u'W', 80);
  dialog.SetCaption(wide);
  dialog.FormShow(nullptr);
  EXPECT_EQ(dialog.Caption(), wide);
}

TEST(FirstUseCaption, MarginFollowsTheWindowsVersion) {
  // The versions tested from 50 to 60 share the margin 35 and 61 has 50; the higher ones and the
  // unknown 0 get 105.
  for (auto [version, margin] : {std::pair{50, 35}, {51, 35}, {52, 35}, {60, 35}, {61, 50},
                                 {62, 105}, {63, 105}, {100, 105}, {0, 105}})
    EXPECT_EQ(AWU::TDLG_FirstUseInfo::CaptionMargin(version), margin) << version;
}

// The order of preference is chm, hlp, manual, hints, readme. The rtf files open in the add-in's
// own dialog, the others are started through the shell, and each row checks that the other way was
// not taken.
TEST_F(UtilityAddIn, HelpOpensTheFirstDocumentationFileInItsOrder) {
  struct Case {
    std::vector<std::string> present;
    const char* opened;  // null: none
    bool inDialog;
  } cases[] = {
      {{}, nullptr, false},
      {{"Readme_ger.rtf"}, "Readme_ger.rtf", true},
      {{"Manual_ger.pdf"}, "Manual_ger.pdf", false},
      {{"Readme_ger.rtf", "Hints_ger.rtf"}, "Hints_ger.rtf", true},
      {{"Hints_ger.rtf", "Manual_ger.pdf"}, "Manual_ger.pdf", false},
      {{"Manual_ger.pdf", "Help_ger.hlp"}, "Help_ger.hlp", false},
      {{"Help_ger.hlp", "VARDOLIN_R8_ger.chm", "Readme_ger.rtf"}, "VARDOLIN_R8_ger.chm", false},
  };
  int caseNo = 0;
  for (const Case& c : cases) {
    // Each case in its own documentation folder.
    host.addInPath = U16(host.Installation().Path("AddIns/case" + std::to_string(++caseNo) + "/"));
    // For the first row this loop writes nothing, so HasHelp and ExecuteHelp must also cope with a
    // documentation folder that has not been created.
    for (const std::string& f : c.present)
      host.Installation().WriteFile("AddIns/case" + std::to_string(caseNo) + "/Docs/" + f,
                                    "{\\rtf1 " + f + "}");
    // A new recorder for each row means that its list holds this row's starts alone. The scripted
    // interface is shared by the rows, which is why the counts before the call are taken below.
    Platform::RecordingShell shell;
    Platform::ShellGuard shellGuard(shell);
    // Filled by the callback while the dialog is open, since the test has no access to the form
    // once ExecuteHelp has returned.
    UnicodeString shown;
    if (c.inDialog)
      ui.WhenShown(u"DLG_ReadMe", [&](Forms::TForm& f) {
        shown = static_cast<AWU::TDLG_ReadMe&>(f).F_RichEdit->Text().Trim();
      });
    const std::size_t before = ui.calls.size();
    const int dialogsBefore = Shown("DLG_ReadMe");
    EXPECT_EQ(addIn.HasHelp(), c.opened != nullptr) << caseNo;
    addIn.ExecuteHelp(0);
    const std::string docs = host.Installation().Path("AddIns/case" + std::to_string(caseNo) + "/Docs/");
    if (!c.opened) {
      EXPECT_EQ(ui.calls.size(), before);
      EXPECT_TRUE(shell.starts.empty());
    } else if (c.inDialog) {
      EXPECT_EQ(shown.ToUtf8(), std::string("{\\rtf1 ") + c.opened + "}") << caseNo;
      EXPECT_TRUE(shell.starts.empty()) << caseNo;
    } else {
      ASSERT_EQ(shell.starts.size(), 1u) << caseNo;
      // The path of the document is the last item of the recorded start command.
      EXPECT_EQ(shell.starts[0].back(), docs + c.opened) << caseNo;
      EXPECT_EQ(Shown("DLG_ReadMe"), dialogsBefore) << caseNo;
    }
  }
}

TEST_F(UtilityAddIn, ReadMeDialogReportsAMissingFileAndTellsHowItWasClosed) {
  AWU::TDLG_ReadMe dialog(nullptr);
  EXPECT_EQ(dialog.Caption(), addIn.GetProductName());
  EXPECT_FALSE(dialog.F_RichEdit->PlainText());
  const std::string missing = host.Installation().Path("AddIns/VARDOLIN_R8/Docs/Gone.rtf");
  // False has two causes: here the file is missing and the dialog never opens; further down it
  // opens and is cancelled. The count of shown dialogs tells them apart.
  EXPECT_FALSE(dialog.Execute(UnicodeString::FromUtf8(missing.c_str())));
  ASSERT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 1);
  EXPECT_EQ(ui.calls.back().text.ToUtf8(), "Die Datei\n'" + missing + "'\nist nicht vorhanden.");
  EXPECT_EQ(Shown("DLG_ReadMe"), 0);

  WriteDoc("NOTES.RTF");
  const UnicodeString notes = addIn.GetDocsPath(true) + u"NOTES.RTF";
  ui.AnswerModal(Controls::mrOk);
  EXPECT_TRUE(dialog.Execute(notes));
  ui.AnswerModal(Controls::mrCancel);
  EXPECT_FALSE(dialog.Execute(notes));
  EXPECT_EQ(Shown("DLG_ReadMe"), 2);
  EXPECT_EQ(dialog.FileName(), notes);
}

}  // namespace
