// The info dialog: contents from the add-in and the host, colours by host
// version, the hidden menus and their gestures, the support mode, the
// support file with its mail link, and the file-manager and mail actions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AWU_AddIn.h"
#include "AddInFixture.h"
#include "AWU_IniFile.h"
#include "AWU_SupportFile.h"
#include "FileReplacement.h"
#include "FileReplacementRows.h"
#include "AWU_SystemInfo.h"
#include "FormTestSupport.h"
#include "Sandbox.h"
#include "Shell.h"
#include "TestHost.h"
#include "ToolRun.h"
#include "U_AWU_DLG_Info.h"
#include "VARD_AddIn.h"

namespace {

namespace fs = std::filesystem;
using Controls::mbLeft;
using Controls::mbRight;
using Controls::ssCtrl;
using Controls::ssShift;

// Opened in binary mode so that "\r\n" in settings text reaches the disk unchanged. An existing
// file is overwritten, and the temporary stream closes at the end of the statement, so the data is
// on disk when the function returns.
void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Python's zipfile opens the archive, finds exactly the entries given as
// "name=source file" in that order, and reads each byte-equal to its source.
bool ZipHolds(const fs::path& archive, const std::vector<std::string>& entries) {
  // With "-c", sys.argv[0] is "-c" itself, so the archive is argv[1] and the entries start at
  // argv[2]. Each entry is split at its first '=' only, so a source path may contain another one.
  // Comparing namelist() with the whole list makes a missing, extra or reordered entry fail.
  std::vector<std::string> args{
      "python3", "-c",
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "want = [a.split('=', 1) for a in sys.argv[2:]]\n"
      "ok = z.testzip() is None and z.namelist() == [n for n, _ in want]\n"
      "ok = ok and all(z.read(n) == open(p, 'rb').read() for n, p in want)\n"
      "sys.exit(0 if ok else 1)\n",
      archive.string()};
  args.insert(args.end(), entries.begin(), entries.end());
  // A Python exception, for example for a missing archive or one that is no zip file, also ends
  // with a nonzero status and so gives false.
  return TestTools::RunTool(args) == 0;
}

// Fixture for the dialog tests. The version data must be in place before a test builds its dialog,
// because the TINFO_DLG constructor already fills the captions from it; a later change shows only
// in a dialog built or filled afterwards.
class InfoDialog : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    // Starts from the saved data and replaces five fields, so the remaining ones keep their
    // values.
    BTL::CVersionInfo info = SavedInfo();
    info.CompanyName = u"ZQ Software";
    // Two names after the bracketed prefix give two tester lines, so a dialog with this data is
    // 344 + 22 = 366 high, not 344.
    info.ProductName = u"[VARDOLIN R8] VARDOLIN R8;VARDOLIN R8 PLUS";
    info.FileVersion = u"11.314.2205.18";
    info.Dateidatum = u"18.05.2022";
    info.LegalCopyright = u"(c) 2022 ZQ Software";
    addIn.SetVersionInfo(info);
    temp = host.Installation().Path("Temp");
    fs::create_directories(temp);
    // The guard is optional because its path is known only here, after the base SetUp; TearDown
    // ends it before the base class cleans up.
    tempDir_.emplace(temp);
  }
  void TearDown() override {
    tempDir_.reset();
    AddInFixture::TearDown();
  }
  // Changes the product name alone. Call it before building the dialog that is to show it.
  void UseProductName(const char16_t* product) {
    BTL::CVersionInfo info = addIn.VersionInfo();
    info.ProductName = product;
    addIn.SetVersionInfo(info);
  }
  // Replaces the whole settings file, so keys that are not in the text are gone afterwards.
  void WriteSettings(const std::string& text) { WriteAll(addIn.GetIniFileName().ToUtf8(), text); }
  fs::path Desktop() { return host.Installation().Path("Users/tester/Desktop"); }

  FormTest::Session s;
  Platform::RecordingShell shell;
  // Declared after the shell it refers to: members are destroyed in reverse order, so the guard
  // goes while the shell still exists.
  Platform::ShellGuard shellGuard{shell};
  std::string temp;

 private:
  std::optional<TH::TempDirGuard> tempDir_;
};

TEST_F(InfoDialog, ShowsTheAddInTheHostAndTheNumberedTexts) {
  TINFO_DLG dlg(nullptr);
  EXPECT_EQ(dlg.Caption(), u"Info VARDOLIN R8 - AddIn");
  EXPECT_EQ(dlg.fLbl_Top->Caption(), u"ZQ - AddIn");
  // The file date 18.05.2022 is shown as German month name and year, without the day.
  EXPECT_EQ(dlg.fLbl_Version->Caption(), u" Version: 11.314.2205.18  (Mai, 2022) ");
  EXPECT_EQ(dlg.fLbl_KernelVersion->Caption(), u" (ZQ8.1.0) ");
  EXPECT_EQ(dlg.fLbl_Manufacturer->Caption(), u"ZQ Software");
  EXPECT_EQ(dlg.fLbl_CopyRight->Caption(), addIn.GetCopyrightText());
  EXPECT_EQ(dlg.fLbl_Hornak_compatible_AddIn->Caption(), u"Kompatibles Add-in");
  EXPECT_EQ(dlg.fLbl_AddInFor->Caption(), u"Add-in für:");
  EXPECT_EQ(dlg.fImg_WWW_HORNAK->Hint(), u"Zur Internetseite");
  EXPECT_EQ(dlg.fImg_Email_HORNAK->Hint(), u"E-Mail an den Support");
  EXPECT_EQ(dlg.fImg_TestDev->Picture(), u"IMG_TESTER");
  EXPECT_EQ(dlg.HelpFile(), addIn.GetHelpFileName());
  EXPECT_EQ(dlg.MailSubject(), u"Anfrage VARDOLIN R8");
  // The link carries the same subject as MailSubject(), with its spaces encoded as %20.
  EXPECT_EQ(dlg.RequestLink(), u"mailto:info@hornak.example?subject=Anfrage%20VARDOLIN%20R8");
  // The overlay spans the client area from the top left corner over the full height, which is why
  // the other tests send their clicks and gestures to it.
  EXPECT_EQ(dlg.fImg_OverImage->BoundsRect(), Types::Bounds(0, 0, 368, dlg.ClientHeight()));

  // An empty caption falls back to "Information", while the text for the add-in label gets its
  // colon appended by the setter.
  dlg.SetCaptionText(UnicodeString());
  EXPECT_EQ(dlg.Caption(), u"Information");
  dlg.SetAddInForText(u"Für");
  EXPECT_EQ(dlg.fLbl_AddInFor->Caption(), u"Für:");
}

// The bracketed prefix of the product name is dropped and the rest split at ';'. Each name after
// the first adds 22 to the form and 19 to the label: "[X] A;B;C" gives 344 + 2 * 22 = 388 and 3 *
// 19 = 57. The label's top stays at 241, so it grows downwards.
TEST_F(InfoDialog, EachTesterGetsALineAndTheFormGrows) {
  struct Case {
    const char16_t* product;
    const char16_t* shown;
    int formHeight, labelHeight;
  } cases[] = {{u"[X] A", u"A", 344, 19},
               {u"[X] A;B", u"A,\nB", 344 + 22, 2 * 19},
               {u"[X] A;B;C", u"A,\nB,\nC", 344 + 44, 3 * 19}};
  for (const Case& c : cases) {
    UseProductName(c.product);
    TINFO_DLG dlg(nullptr);
    EXPECT_EQ(dlg.fLbl_TesterName->Caption(), c.shown);
    EXPECT_EQ(dlg.ClientHeight(), c.formHeight);
    EXPECT_EQ(dlg.fLbl_TesterName->Top(), 241);
    EXPECT_EQ(dlg.fLbl_TesterName->Height(), c.labelHeight);
  }
}

// A module without the tester's picture.
class TBareInfo : public TINFO_DLG {
 public:
  TBareInfo() : TINFO_DLG(nullptr) {}
  // Answers no for whatever name is asked, so the filling code has to look for the picture
  // elsewhere.
  bool HasModuleResource(const UnicodeString&) const override { return false; }
};

TEST_F(InfoDialog, WithoutThePictureResourceTheDocsImageOrASmallerForm) {
  // The constructor fills the dialog before the derived resource check is in
  // place; filling again shows the derived module.
  UseProductName(u"[X] A");
  {
    TBareInfo dlg;
    // Undoes what the constructor's filling left behind: no picture, and the height for one
    // tester. Without this the effect of the second filling could not be told from that of the
    // first.
    dlg.fImg_TestDev->SetPicture(UnicodeString());
    dlg.SetClientHeight(344);
    dlg.InitContents();
    // With neither resource nor image file the form shrinks by 193 - 38 = 155, from 344 to 189.
    // This part has to run before Image.bmp is written below, or the file would be found.
    EXPECT_EQ(dlg.ClientHeight(), 344 - (193 - 38));
    EXPECT_TRUE(dlg.fImg_TestDev->Picture().IsEmpty());
  }
  const UnicodeString image = addIn.GetDocsPath(true) + u"Image.bmp";
  WriteAll(image.ToUtf8(), "BM");
  TBareInfo dlg;
  dlg.fImg_TestDev->SetPicture(UnicodeString());
  dlg.SetClientHeight(344);
  dlg.InitContents();
  // The picture is now the path of the file, and the form keeps its full height.
  EXPECT_EQ(dlg.fImg_TestDev->Picture(), image);
  EXPECT_EQ(dlg.ClientHeight(), 344);
}

TEST_F(InfoDialog, AFailureWhileFillingIsShownAndTheRestIsFilled) {
  BTL::CVersionInfo info = addIn.VersionInfo();
  // Text that cannot be read as a date makes one step of the filling fail. The checks below show
  // that the failure is reported in a single box and that the captions are still set.
  info.Dateidatum = u"kein Datum";
  addIn.SetVersionInfo(info);
  TINFO_DLG dlg(nullptr);
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  // Pos counts from 1, so the message must begin with this prefix; what follows it is left open.
  EXPECT_EQ(s.ui.boxes[0].text.Pos(u"Fehler beim Füllen des Dialogs: "), 1);
  EXPECT_EQ(s.ui.boxes[0].flags, Platform::MB_OK | Platform::MB_ICONERROR);
  EXPECT_EQ(dlg.fLbl_Top->Caption(), u"ZQ - AddIn");
  EXPECT_EQ(dlg.Caption(), u"Info VARDOLIN R8 - AddIn");
}

// The versions are compared character by character, not as numbers. "10.2" counts as old because
// '1' sorts before '8', and "8F04" counts as new although it starts with 8, because 'F' sorts
// after '.'.
TEST_F(InfoDialog, ColoursFollowTheHostVersionComparedAsText) {
  struct Case {
    const char16_t* version;
    bool old;
  } cases[] = {{u"8.1.0", true}, {u"10.2", true}, {u"8F04", false}, {u"9.0", false}};
  for (const Case& c : cases) {
    host.appVersionNo = c.version;
    TINFO_DLG dlg(nullptr);
    EXPECT_EQ(dlg.fPnl_Top->Color(), c.old ? Graphics::RGB(203, 229, 254) : Graphics::RGB(254, 200, 118))
        << UnicodeString(c.version).ToUtf8();
    EXPECT_EQ(dlg.fLbl_CopyRight->Color(), dlg.fPnl_Top->Color());
    EXPECT_EQ(dlg.fLbl_TesterName->Color(),
              c.old ? Graphics::RGB(235, 245, 250) : Graphics::RGB(255, 228, 177));
    EXPECT_EQ(dlg.fImg_Icon_HORNAK->Visible(), c.old);

    // Pressing the button swaps the icon for the initials and starts the sound, also for a new
    // host where the icon was hidden from the start.
    dlg.fImg_Icon_HORNAK->MouseDown(mbLeft, 0, 3, 3);
    EXPECT_FALSE(dlg.fImg_Icon_HORNAK->Visible());
    EXPECT_TRUE(dlg.fImg_Icon_Developer_Initials->Visible());
    EXPECT_TRUE(dlg.SoundPlaying());
    dlg.fImg_Icon_HORNAK->MouseUp(mbLeft, 0, 3, 3);
    // Releasing restores the visibility that belongs to the host version; it does not simply show
    // the icon.
    EXPECT_EQ(dlg.fImg_Icon_HORNAK->Visible(), c.old);
    EXPECT_FALSE(dlg.fImg_Icon_Developer_Initials->Visible());
    EXPECT_TRUE(dlg.SoundPlaying());
    // The sound goes on after the button is released and ends when the form is hidden, so the form
    // has to be shown first.
    dlg.Show();
    dlg.Hide();
    EXPECT_FALSE(dlg.SoundPlaying());
  }
}

TEST_F(InfoDialog, GesturesOpenTheHiddenMenus) {
  TINFO_DLG dlg(nullptr);
  // A known position makes the expected screen coordinates below computable.
  dlg.SetBounds(100, 200, dlg.Width(), dlg.Height());
  ASSERT_EQ(dlg.fPnl_Bottom->Top(), 344 + 22 - 31);  // below the two testers' lines
  // A menu opens 4 pixels right of and below the mouse, in screen coordinates. For the mail image
  // x is 100 + 307 + 10 + 4 = 421 and y is 200 + 335 + 20 + 4 = 559, where 335 is the top of the
  // bottom panel. The modifier must match exactly: Ctrl or Shift alone opens a menu, Ctrl with
  // Shift or Alt opens none.
  struct Case {
    Controls::TControl* target;
    Controls::TMouseButton button;
    Controls::TShiftState shift;
    Menus::TPopupMenu* menu;  // null: none opens
    int x, y;
  } cases[] = {
      {&dlg, mbRight, ssCtrl, dlg.fPopMenu_Menu1, 100 + 10 + 4, 200 + 20 + 4},
      {dlg.fImg_OverImage, mbRight, ssShift, dlg.fPopMenu_Menu2, 100 + 10 + 4, 200 + 20 + 4},
      {dlg.fImg_OverImage, mbRight, ssCtrl | ssShift, nullptr, 0, 0},
      {dlg.fImg_OverImage, mbRight, ssCtrl | Controls::ssAlt, nullptr, 0, 0},
      {dlg.fImg_OverImage, mbRight, 0, nullptr, 0, 0},
      {dlg.fImg_OverImage, mbLeft, ssCtrl, nullptr, 0, 0},
      {dlg.fImg_Email_HORNAK, mbLeft, 0, dlg.fPopMenu_Menu3, 100 + 0 + 307 + 10 + 4,
       200 + dlg.fPnl_Bottom->Top() + 0 + 20 + 4},
      {dlg.fImg_Email_HORNAK, mbRight, 0, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    Menus::TPopupMenu* menus[] = {dlg.fPopMenu_Menu1, dlg.fPopMenu_Menu2, dlg.fPopMenu_Menu3};
    int before[3];
    // The counters run on over the cases, so each case is measured against the values just before
    // its click.
    for (int i = 0; i < 3; ++i) before[i] = menus[i]->PopupCount();
    c.target->MouseDown(c.button, c.shift, 10, 20);
    for (int i = 0; i < 3; ++i) {
      // A null menu equals none of the three, so for such a case all the counters must stay
      // unchanged.
      const bool opened = menus[i] == c.menu;
      EXPECT_EQ(menus[i]->PopupCount(), before[i] + (opened ? 1 : 0))
          << c.target->Name().ToUtf8() << " shift " << c.shift << " menu " << i + 1;
      if (opened) {
        EXPECT_EQ(menus[i]->PopupPoint().X, c.x);
        EXPECT_EQ(menus[i]->PopupPoint().Y, c.y);
      }
    }
  }
  // The key is case-sensitive. After "Y" the count is still the 1 from the Ctrl click on the form;
  // "y" raises it to 2 and opens the menu at 0, 0 because there is no mouse position.
  dlg.TypeText(u"Y");
  EXPECT_EQ(dlg.fPopMenu_Menu1->PopupCount(), 1);
  dlg.TypeText(u"y");
  EXPECT_EQ(dlg.fPopMenu_Menu1->PopupCount(), 2);
  EXPECT_EQ(dlg.fPopMenu_Menu1->PopupPoint().X, 0);
  EXPECT_EQ(dlg.fPopMenu_Menu1->PopupPoint().Y, 0);
}

TEST_F(InfoDialog, EscapeEnterAndAClickClose) {
  for (int way = 0; way < 3; ++way) {
    TINFO_DLG dlg(nullptr);
    // The hook runs while Execute shows the dialog, which is the moment when a key or click can
    // close it. The cast relies on the hook being registered under this class name.
    s.ui.WhenShown(u"TINFO_DLG", [way](Forms::TForm& f) {
      auto& d = static_cast<TINFO_DLG&>(f);
      if (way == 0) d.PressKey(Controls::VK_ESCAPE);
      if (way == 1) d.PressKey(Controls::VK_RETURN);
      if (way == 2) d.fImg_OverImage->Click();
    });
    s.ui.defaultModalResult = Controls::mrOk;  // what a dialog nobody closed would give
    EXPECT_EQ(dlg.Execute(), Controls::mrCancel) << way;
  }
}

TEST_F(InfoDialog, SupportMenuFollowsTheSettingsKey) {
  TINFO_DLG dlg(nullptr);
  // The marks and enabled states are set when the menu opens, so the gesture must come before the
  // checks.
  auto open = [&] { dlg.fImg_OverImage->MouseDown(mbRight, ssShift, 1, 1); };
  open();
  EXPECT_FALSE(dlg.fMenuItem_Supportmode1->Checked());
  EXPECT_FALSE(dlg.fMenuItem_Supportmode1->Enabled());
  EXPECT_FALSE(dlg.fMenuItem_Supportfile1->Enabled());

  WriteSettings("[COMMUNICATION]\r\nSupport mode on=1\r\n");
  TINFO_DLG dlg2(nullptr);
  dlg2.fImg_OverImage->MouseDown(mbRight, ssShift, 1, 1);
  EXPECT_TRUE(dlg2.fMenuItem_Supportmode1->Checked());
  EXPECT_TRUE(dlg2.fMenuItem_Supportmode1->Enabled());
  EXPECT_TRUE(dlg2.fMenuItem_Supportfile1->Enabled());

  // The toggle writes the opposite of the check mark; the mark follows at the next opening.
  dlg2.fMenuItem_Supportmode1->Click();
  EXPECT_TRUE(dlg2.fMenuItem_Supportmode1->Checked());
  // A fresh object loads the file again, which proves that the click reached the disk and not just
  // the menu.
  AWU::CIniFile settings;
  settings.Load();
  EXPECT_FALSE(settings.SupportModeOn);
  EXPECT_FALSE(settings.LoggingActive);
  dlg2.fImg_OverImage->MouseDown(mbRight, ssShift, 1, 1);
  EXPECT_FALSE(dlg2.fMenuItem_Supportmode1->Checked());
  EXPECT_FALSE(dlg2.fMenuItem_Supportfile1->Enabled());
}

TEST_F(InfoDialog, SupportFileIsPackedOnTheDesktopAndMailed) {
  const std::string ini = addIn.GetIniFileName().ToUtf8(), log = addIn.GetLogFileName().ToUtf8(),
                    dat = addIn.GetDatFileName().ToUtf8();
  WriteAll(ini, "[STANDARD]\r\nVersion=11.0\r\n");
  WriteAll(log, "PC->TD: *IDN?\n");
  WriteAll(dat, std::string(5000, 'x'));
  const fs::path archive = Desktop() / "VARDOLIN_R8.hsf";
  // This text is no zip archive, so ZipHolds below fails unless the old file is really replaced.
  WriteAll(archive, "an old archive");

  // Taken before the packing, so that whatever the temp folder already holds does not count as a
  // leftover.
  const std::string tempBefore = filereplacement::Listing(temp);
  TINFO_DLG dlg(nullptr);
  // Without the support mode: through the mail image's menu.
  dlg.fImg_Email_HORNAK->MouseDown(mbLeft, 0, 1, 1);
  dlg.fMenuItem_MailSupportData->Click();

  // The order of the entries matters here: settings, log, then data file.
  EXPECT_TRUE(ZipHolds(archive, {"VARDOLIN_R8.ini=" + ini, "VARDOLIN_R8.log=" + log,
                                 "VARDOLIN_R8.dat=" + dat}));
  EXPECT_EQ(filereplacement::Listing(temp), tempBefore);  // the copies are gone
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_EQ(s.ui.boxes[0].text,
            u"Die Supportdatei VARDOLIN_R8.hsf wurde erstellt und wird der E-Mail angehängt.");
  EXPECT_EQ(s.ui.boxes[0].flags, Platform::MB_OK | Platform::MB_ICONINFORMATION);

  const AWU::CSystemInfo info;
  // The expected link below inserts these values without encoding them, which is right only for
  // plain letters and digits.
  for (const UnicodeString& v : {info.GetOSName(), info.GetEdition(), info.GetServicePack(),
                                 info.GetBusWidth()})
    for (char16_t c : v.view()) ASSERT_TRUE(std::isalnum(c)) << "plain values expected here";
  // The path also goes in unencoded, so the comparison needs a test folder whose path holds no
  // blanks or other characters that MailtoEncode changes. The link names the file twice, as
  // "attachment" and as "attach".
  const std::string path = archive.string();
  const std::string link =
      "mailto:support@hornak.example?subject=Supportdatei%20VARDOLIN%20R8"
      "&body=%0A%0A%0ASystem%20information%3A%0A"
      "%20%20%20%20Operating%20system%3A%20" + info.GetOSName().ToUtf8() + "%0A"
      "%20%20%20%20Edition%3A%20" + info.GetEdition().ToUtf8() + "%0A"
      "%20%20%20%20Service%20Pack%3A%20" + info.GetServicePack().ToUtf8() + "%0A"
      "%20%20%20%20Bus%20width%3A%20" + info.GetBusWidth().ToUtf8() + "%0A"
      "%20%20%20%20Processors%20number%3A%20" +
      std::to_string(info.GetProcessorCount()) + "%0A"
      "Sehr%20geehrte%20Damen%20und%20Herren%2C%0A%0Aanbei%20die%20Supportdatei%20"
      "VARDOLIN_R8.hsf.%0A"
      "&attachment=" + path + "&attach=" + path;
  ASSERT_EQ(shell.starts.size(), 1u);
  // Program and link are separate arguments, and the whole link is a single one.
  EXPECT_EQ(shell.starts[0], (std::vector<std::string>{"xdg-open", link}));
}

// With nothing to pack, the old archive is removed as well, so that a stale file is not taken for
// a new one; neither a message nor a mail follows.
TEST_F(InfoDialog, NoFilesGiveNoArchiveAndNoMail) {
  for (const UnicodeString& f : {addIn.GetIniFileName(), addIn.GetLogFileName(), addIn.GetDatFileName()})
    fs::remove(f.ToUtf8());
  const fs::path archive = Desktop() / "VARDOLIN_R8.hsf";
  WriteAll(archive, "an old archive");
  TINFO_DLG dlg(nullptr);
  dlg.fMenuItem_Supportfile1->Click();
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_TRUE(shell.starts.empty());
  EXPECT_TRUE(s.ui.boxes.empty());
}

TEST_F(InfoDialog, FileMenuShowsTheFileInItsFolder) {
  TINFO_DLG dlg(nullptr);
  dlg.fMenuItem_LogFile1->Click();
  ASSERT_EQ(shell.starts.size(), 1u);
  EXPECT_EQ(shell.starts[0].size(), 8u);
  EXPECT_EQ(shell.starts[0][0], "dbus-send");
  // The log file is named by a file URI; ShowFileInFolderPassesThePathAsOneArgument below checks
  // the full argument list.
  EXPECT_EQ(shell.starts[0][6], "array:string:file://" + addIn.GetLogFileName().ToUtf8());

  dlg.fMenuItem_MailAddInRequest->Click();
  dlg.fImg_WWW_HORNAK->Click();
  // The shell keeps its earlier starts, so the two new ones are at index 1 and 2.
  ASSERT_EQ(shell.starts.size(), 3u);
  EXPECT_EQ(shell.starts[1], (std::vector<std::string>{"xdg-open", dlg.RequestLink().ToUtf8()}));
  EXPECT_EQ(shell.starts[2], (std::vector<std::string>{"xdg-open", "https://www.hornak.example/"}));
}

// --- the pieces of the support file ---------------------------------------------------------

TEST(SupportFile, LinkValuesCannotAddOrChangeFields) {
  struct Case {
    const char16_t* value;
    const char* encoded;
  } cases[] = {
      {u"a b\nc", "a%20b%0Ac"},
      {u"x&attach=/etc/passwd", "x%26attach%3D/etc/passwd"},
      {u"?#%+;,", "%3F%23%25%2B%3B%2C"},
      {u"Prüfgerät €", "Pr%C3%BCfger%C3%A4t%20%E2%82%AC"},
      {u"/home/a b/Desk top/R8.hsf", "/home/a%20b/Desk%20top/R8.hsf"},
      {u"-._~09AZaz", "-._~09AZaz"},
  };
  for (const Case& c : cases) EXPECT_EQ(AWU::MailtoEncode(c.value).ToUtf8(), c.encoded);
  // The first field follows '?' and the later ones '&'; the address itself keeps its '@'.
  EXPECT_EQ(AWU::MailtoLink(u"s@x.example", {{u"subject", u"A&B"}, {u"attach", u"/p q"}}),
            u"mailto:s@x.example?subject=A%26B&attach=/p%20q");
}

TEST(SupportFile, SameNamesArePackedOnceFromTheFirst) {
  TH::Sandbox box;
  const fs::path root = box.Root(), temp = root / "Temp";
  fs::create_directories(temp);
  WriteAll(root / "a/x.txt", "first");
  WriteAll(root / "b/X.TXT", "second");
  WriteAll(root / "c/y.txt", "other");
  Classes::TStringList files;
  // "x.txt" and "X.TXT" count as the same name although they are two files on a case-sensitive
  // disk, and the earlier one in the list wins. The missing file is skipped without failing the
  // run.
  for (const char* f : {"a/x.txt", "missing/z.txt", "b/X.TXT", "c/y.txt"})
    files.Add(UnicodeString::FromUtf8((root / f).string()));
  const fs::path archive = root / "out.hsf";
  const AWU::CSupportArchive packed = AWU::PackSupportFiles(
      files, UnicodeString::FromUtf8(archive.string()), UnicodeString::FromUtf8(temp.string()));
  EXPECT_TRUE(packed.created);
  EXPECT_TRUE(ZipHolds(archive, {"x.txt=" + (root / "a/x.txt").string(),
                                 "y.txt=" + (root / "c/y.txt").string()}));
}

// The copies of the files go once the archive is closed, also when packing
// fails (here a file-size limit that the archive exceeds and the copies do not).
TEST(SupportFile, TheCopiesGoOnceTheArchiveIsClosed) {
  TH::Sandbox box;
  const fs::path root = box.Root(), temp = root / "Temp", archive = root / "out.hsf";
  fs::create_directories(temp);
  WriteAll(root / "a/x.txt", "first");
  WriteAll(root / "a/y.txt", "second");
  Classes::TStringList files;
  for (const char* f : {"a/x.txt", "a/y.txt"}) files.Add(UnicodeString::FromUtf8((root / f).string()));
  // The successful run comes first, so the failing one finds an archive in place and must leave
  // none behind.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "packing fails" : "packed");
    // Declared outside the block so that the size limit has ended before the result is checked.
    AWU::CSupportArchive packed;
    {
      // The copies hold 5 and 6 bytes. The zip headers of two entries alone take 2 * (30 + 46) +
      // 22 = 174 bytes, so a limit of 64 stops the archive but not the copies.
      filereplacement::FileSizeLimit limit(fails ? 64 : 0);
      packed = AWU::PackSupportFiles(files, UnicodeString::FromUtf8(archive.string()),
                                     UnicodeString::FromUtf8(temp.string()));
    }
    EXPECT_EQ(packed.created, !fails);
    EXPECT_EQ(fs::exists(archive), !fails);
    EXPECT_EQ(filereplacement::Listing(temp), "");
  }
}

// The private folder of a run that was killed while packing or removing it
// goes with the next run; a folder that a run still holds, one of another
// user and a user's own folder whose name merely looks like one (six letters
// or digits that do not check) stay.
TEST(SupportFile, TheFoldersOfDeadRunsGo) {
  TH::Sandbox box;
  const fs::path root = box.Root(), temp = root / "Temp", archive = root / "out.hsf";
  WriteAll(root / "a/x.txt", "first");
  const std::string dead = "support-file." + Platform::UniqueChars(), live = "support-file." + Platform::UniqueChars(),
                    other = "support-file." + Platform::UniqueChars(), users = "support-file.user01";
  // The name has the right length but must fail the check, or the folder would count as one left
  // by a dead run.
  ASSERT_FALSE(Platform::IsUniqueChars("user01"));
  for (const std::string& folder : {dead, live, other, users}) {
    WriteAll(temp / folder / "x.txt", "copy");
    // The same mode for the four folders, so that they differ only in name, owner and lock.
    fs::permissions(temp / folder, fs::perms(0700));
  }
  const bool superuser = ::geteuid() == 0;
  if (superuser) {
    // Without superuser rights the owner cannot be changed; the folder then looks like that of a
    // dead run and is expected to go, as the list of kept entries shows.
    ASSERT_EQ(::chown((temp / other).c_str(), 4321, 4321), 0);
  }
  const int held = ::open((temp / live).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  // The lock belongs to this open descriptor, so it conflicts with a lock tried through another
  // one, even in the same process. It must stay open until the packing is done, since closing it
  // releases the lock.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Classes::TStringList files;
  files.Add(UnicodeString::FromUtf8((root / "a/x.txt").string()));
  EXPECT_TRUE(AWU::PackSupportFiles(files, UnicodeString::FromUtf8(archive.string()),
                                    UnicodeString::FromUtf8(temp.string()))
                  .created);
  ::close(held);
  // The dead run's folder is missing from this list, as is the private folder of the run just
  // made.
  std::vector<std::string> kept = {live + "/", live + "/x.txt", users + "/", users + "/x.txt"};
  if (superuser) kept.insert(kept.end(), {other + "/", other + "/x.txt"});
  EXPECT_EQ(filereplacement::Listing(temp), filereplacement::Entries(kept));
  // Comes last so that the checks above have already run; the skip only reports the case that was
  // left out.
  if (!superuser) GTEST_SKIP() << "a folder of another user was not tried: only the superuser can make one";
}

// The comma must be encoded as %2C because dbus-send separates the items of an array at commas;
// left as it is, this path would arrive as two items. Blanks, quotes and '&' are encoded too,
// while the slashes stay.
TEST(SupportFile, ShowFileInFolderPassesThePathAsOneArgument) {
  Platform::RecordingShell shell;
  Platform::ShellGuard guard(shell);
  AWU::ShowFileInFolder(u"/tmp/a b,c/\"x\" & y.ini");
  ASSERT_EQ(shell.starts.size(), 1u);
  EXPECT_EQ(shell.starts[0],
            (std::vector<std::string>{"dbus-send", "--session", "--type=method_call",
                                      "--dest=org.freedesktop.FileManager1",
                                      "/org/freedesktop/FileManager1",
                                      "org.freedesktop.FileManager1.ShowItems",
                                      "array:string:file:///tmp/a%20b%2Cc/%22x%22%20%26%20y.ini",
                                      "string:"}));
}

}  // namespace
