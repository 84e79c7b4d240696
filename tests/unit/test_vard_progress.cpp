// The add-in's progress dialog: where steps process messages, batched steps,
// "once" set-ups in a chain, countdowns, cancel; and the text file writer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AddInFixture.h"
#include "FileReplacementRows.h"
#include "TextTableFixture.h"
#include "UiDriver.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "Clock.h"
#include "VARD_FileData.h"
#include "VARD_Globals.h"
#include "VARD_ProgressDLG.h"
#include "VARD_IniFile.h"
#include "VARD_i18n.h"

namespace {

// Records the bar position at every message pump.
class PumpRecorder : public Platform::ScriptedUi {
 public:
  // The position is recorded before onPump runs, so it is the one the pump found, whatever the
  // callback then does to the dialog.
  void ProcessMessages() override {
    if (dlg) positions.push_back(dlg->GetPosition());
    if (onPump) onPump();
    Platform::ScriptedUi::ProcessMessages();
  }
  VARD::TDLG_PROGBAR* dlg = nullptr;
  std::function<void()> onPump;
  std::vector<int> positions;
};

// Tests call the set-up, step and finish methods directly on a dialog that runs under a recording
// user interface and a virtual clock. What they check is the captions, the bar and the recorded
// pumps.
class ProgressBar : public AddInFixture {
 protected:
  void SetUp() override {
    AddInFixture::SetUp();
    TextTable::UseKeyTexts(host.Installation(), "Texts");
    dlg = std::make_unique<VARD::TDLG_PROGBAR>(nullptr);
    ui.dlg = dlg.get();
  }
  void TearDown() override {
    // The dialog goes first, while the installation still exists. Some tests end without Finish,
    // so the loop below then brings the shared count of shown progress dialogs back to 0 for the
    // next test.
    dlg.reset();
    while (BTL::ProgressShownCount() > 0) BTL::ProgressHidden();
    AddInFixture::TearDown();
  }
  static UnicodeString T(int n) { return VARD::GetIDSText(n); }
  PumpRecorder ui;
  // Each guard is declared after the object it installs, so it is destroyed before that object.
  Platform::UiGuard uiGuard{ui};
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  std::unique_ptr<VARD::TDLG_PROGBAR> dlg;
};

// The position reached decides, not the one left: 5, 15, 25, 50, 100 and 200 process messages,
// while 1, 20, 99 and 150 do not.
TEST_F(ProgressBar, StepProcessesMessagesOnlyAtSomePositions) {
  dlg->BeginStopMeasure(1000);
  struct {
    int from;
    bool pumps;
  } cases[] = {{0, false}, {4, true}, {14, true}, {19, false}, {24, true},
               {49, true}, {98, false}, {99, true}, {149, false}, {199, true}};
  for (const auto& c : cases) {
    dlg->fProgressBar->SetPosition(c.from);
    // Drops the pumps of earlier rows, so a non-empty list can only come from the Step below.
    ui.positions.clear();
    dlg->Step();
    EXPECT_EQ(dlg->GetPosition(), c.from + 1);
    EXPECT_EQ(!ui.positions.empty(), c.pumps) << c.from << " -> " << c.from + 1;
  }
  EXPECT_EQ(dlg->Cursor(), Controls::crDefault);
}

// The argument is not the distance moved. 20 and 80 move the bar by 20, 100 and 200 move it by
// 100, and 120 and 30 leave it alone. So do 0 and -20, although they are multiples of 20.
TEST_F(ProgressBar, StepByCountMovesBy20Then100) {
  // The rows add up to 240, so the maximum can't cut a move short.
  dlg->BeginStopMeasure(10000);
  struct {
    int count, by;
  } cases[] = {{20, 20}, {80, 20}, {120, 0}, {200, 100}, {100, 100}, {0, 0}, {-20, 0}, {30, 0}};
  for (const auto& c : cases) {
    // The position adds up over the rows, so each row measures its own difference.
    const int before = dlg->GetPosition();
    dlg->StepByCount(c.count);
    EXPECT_EQ(dlg->GetPosition() - before, c.by) << c.count;
  }
}

TEST_F(ProgressBar, AOnceSetUpWhileShownKeepsTheDialog) {
  dlg->BeginRemoteMode(true);
  EXPECT_TRUE(dlg->Shown());
  EXPECT_EQ(dlg->Caption(), u"VARDOLIN R8");
  EXPECT_EQ(dlg->fLabel1->Caption(), T(390));
  EXPECT_EQ(dlg->GetMax(), 10);
  // A position other than 0 is needed to see the chained set-up put the bar back.
  dlg->fProgressBar->SetPosition(7);

  dlg->BeginShortCircuitCheck(1);  // chained: only the bar goes back to 0
  EXPECT_EQ(dlg->GetMax(), 10);
  EXPECT_EQ(dlg->fLabel1->Caption(), T(390));
  EXPECT_EQ(dlg->GetPosition(), 0);

  // Finish ends the chain: the same call that left maximum and text alone while the dialog was
  // shown now sets 15 and text 392.
  dlg->Finish();
  EXPECT_FALSE(dlg->Shown());
  EXPECT_FALSE(dlg->Visible());
  dlg->BeginShortCircuitCheck(1);
  EXPECT_EQ(dlg->GetMax(), 15);
  EXPECT_EQ(dlg->fLabel1->Caption(), T(392));
  EXPECT_TRUE(dlg->fBtn_Cancel->Visible());
  EXPECT_FALSE(dlg->fBtn_Ok->Visible());
}

TEST_F(ProgressBar, SetUpTexts) {
  dlg->BeginConnect(false);
  EXPECT_EQ(dlg->fLabel1->Caption(), T(416));
  EXPECT_FALSE(dlg->fPanel3->Visible());  // no second label, no detail line
  // Needed between set-ups, since one made while the dialog is still shown may keep the earlier
  // texts.
  dlg->Finish();
  dlg->BeginConnect(true);
  EXPECT_EQ(dlg->fLabel2->Caption(), T(418));
  EXPECT_TRUE(dlg->fPanel3->Visible());
  dlg->Finish();

  dlg->BeginParameterTransfer(u"RPE", u"Prüfstrom");
  // The blank at the end belongs to the caption.
  EXPECT_EQ(dlg->fLabel1->Caption(), u"Parameter für RPE ");
  EXPECT_EQ(dlg->fLabel2->Caption(), u"Prüfstrom");
  dlg->Finish();

  dlg->BeginDatabaseWrite(42);
  EXPECT_EQ(dlg->GetMax(), 42);
  EXPECT_EQ(dlg->fLabel1->Caption(), T(25));
  EXPECT_EQ(dlg->FLabel3->Caption(), u"42");
  dlg->Finish();

  // This set-up fills in texts and maximum but leaves the dialog hidden, unlike the Begin methods
  // tested with Shown.
  dlg->SetupRecordTableUpdate(30, true);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_EQ(dlg->Caption(), T(7));
  EXPECT_EQ(dlg->fLabel1->Caption(), T(91));
  EXPECT_EQ(dlg->GetMax(), 30);
}

TEST_F(ProgressBar, PowerSocketWithoutWarningShowsItsOwnText) {
  {
    // The setting travels through the file: the object is saved and destroyed before the dialog is
    // set up, which is given only a flag.
    VARD::CIniFile settings;
    settings.SetDisplayWarningForSocket(false);
    settings.Save();
  }
  dlg->BeginPowerSocketActivation(true);
  EXPECT_EQ(dlg->fLabel1->Caption(), T(426));
}

TEST_F(ProgressBar, ImportPhaseThreeHidesTheBarAndPhaseZeroShowsIt) {
  EXPECT_EQ(dlg->FLabel0->Caption(), u"...");
  dlg->BeginImport(3);
  EXPECT_FALSE(dlg->fProgressBar->Visible());
  EXPECT_EQ(dlg->FLabel0->Caption(), T(7));
  EXPECT_EQ(dlg->fLabel1->Caption(), T(63));
  EXPECT_EQ(dlg->fLabel2->Caption(), T(424));
  // There is no Finish in between, so phase 0 itself has to show the bar again and replace all
  // three texts.
  dlg->BeginImport(0);
  EXPECT_TRUE(dlg->fProgressBar->Visible());
  EXPECT_EQ(dlg->FLabel0->Caption(), u"");
  EXPECT_EQ(dlg->fLabel1->Caption(), T(7));
  EXPECT_EQ(dlg->fLabel2->Caption(), T(23));
}

TEST_F(ProgressBar, CountdownWithTime) {
  dlg->BeginSetupTime(5);
  EXPECT_FALSE(dlg->CountdownWithoutTime());
  EXPECT_EQ(dlg->GetMax(), 5);
  EXPECT_EQ(dlg->fLabel1->Caption(), T(19) + u" (nach Netzzuschaltung)");
  EXPECT_EQ(dlg->FLabel3->Caption(), T(22) + u" 5 sec");
  EXPECT_TRUE(dlg->fBtn_Ok->Visible());
  EXPECT_FALSE(dlg->fBtn_Cancel->Visible());
  dlg->CountdownTick();
  dlg->CountdownTick();
  // Two ticks of a 5 second countdown leave 5 - 2 = 3. The remaining time is in the second label,
  // the total stays in the third.
  EXPECT_EQ(dlg->fLabel2->Caption(), T(21) + u"3 sec");
}

TEST_F(ProgressBar, CountdownWithoutTimeCountsUp) {
  // A negative time means that none is known. The bar then gets a maximum of 10 and the label
  // counts seconds up from 0, going on past that maximum.
  dlg->BeginPowerDownFinalSwitchOff(-1);
  EXPECT_TRUE(dlg->CountdownWithoutTime());
  EXPECT_EQ(dlg->GetMax(), 10);
  EXPECT_EQ(dlg->fLabel2->Caption(), u"Power-Down-Zeit:");
  EXPECT_EQ(dlg->FLabel3->Caption(), u"0 sec");
  for (int i = 0; i < 12; ++i) dlg->CountdownTick();
  EXPECT_EQ(dlg->FLabel3->Caption(), u"12 sec");
  EXPECT_EQ(dlg->GetPosition(), 2);  // 10 reached, back to 1, then on
}

TEST_F(ProgressBar, OkInACountdownEndsTheDriversWait) {
  // The flags are shared by the whole process, so they are cleared before use.
  auto& flags = VARD::DriverCountdownFlags();
  flags = {};
  dlg->BeginPowerDownBeforeSwitchOffNoCancel(5);
  dlg->Start();
  dlg->fBtn_Ok->Click();  // no driver: nothing to tell
  EXPECT_FALSE(flags.Ended);

  // The dialog's address serves only as a pointer that is not null. There is no CDriver behind it,
  // so nothing reached by the click may use it as one, and it is taken back right after.
  VARD::SetGlobalDriver(reinterpret_cast<VARD::CDriver*>(dlg.get()));
  dlg->BeginPowerDownBeforeSwitchOffNoCancel(5);
  dlg->fBtn_Ok->Click();
  VARD::SetGlobalDriver(nullptr);
  EXPECT_TRUE(flags.Ended);
  EXPECT_NO_THROW(dlg->CountdownTick());  // not cancellable
  // Nor is it a cancel of what comes next (remote mode left, say); a cancel
  // the user gave before the countdown is kept through it.
  for (bool kept : {false, true}) {
    dlg->Finish();
    // This mark has to outlive the countdown, its OK click, Finish and BeginRemoteMode(false),
    // until Step raises. In the round without it, the same path must raise nothing.
    if (kept) dlg->MarkCancelled();
    dlg->BeginSetupTime(5);
    dlg->Start();
    dlg->fBtn_Ok->Click();
    dlg->Finish();
    dlg->BeginRemoteMode(false);
    if (kept) EXPECT_THROW(dlg->Step(), EProgressException);
    else EXPECT_NO_THROW(dlg->Step());
  }
}

// The click only sets a flag, and the exception comes from the next Step. That lets the worker
// code unwind from its own call instead of from inside the button's handler.
TEST_F(ProgressBar, CancelRaisesAtTheNextStep) {
  dlg->BeginClosedCircuitCheck();
  dlg->fBtn_Cancel->Click();  // the click itself raises nothing
  EXPECT_TRUE(dlg->Cancelled());
  EXPECT_THROW(dlg->Step(), EProgressException);
  dlg->Finish();
  dlg->BeginClosedCircuitCheck();  // a new set-up starts uncancelled
  EXPECT_NO_THROW(dlg->Step());
}

// --- the text file writer ---------------------------------------------------------------------

class FileWriter : public ProgressBar {
 protected:
  void SetUp() override {
    ProgressBar::SetUp();
    // A directory of its own, so that a listing shows nothing but what the writer left there,
    // stray temporary files included.
    dir = std::filesystem::path(host.Installation().Path("User/Temp/writer"));
    std::filesystem::create_directories(dir);
  }
  UnicodeString File(const char* name) const {
    return UnicodeString::FromUtf8((dir / name).string());
  }
  std::string Read(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Opens with create set to true. The file object is gone when Write returns, so Read and the
  // listings see the finished state.
  void Write(const char* name, const AnsiString& text) {
    VARD::CFileData file(File(name), true);
    file.WriteText(text, *dlg);
  }
  // How often the bar moved by exactly `by` between two pumps.
  int StepsOf(int by) const {
    // Compares neighbouring pumps, so n steps need at least n + 1 recorded positions. With none or
    // one the result is 0.
    int steps = 0;
    for (std::size_t i = 1; i < ui.positions.size(); ++i)
      if (ui.positions[i] - ui.positions[i - 1] == by) ++steps;
    return steps;
  }
  std::filesystem::path dir;
};

// A carriage return goes before each line feed without a look at what precedes it, so "\r\n"
// becomes "\r\r\n". An empty text still creates an empty file.
TEST_F(FileWriter, LineFeedsBecomeCrLf) {
  struct {
    const char *name, *text, *bytes;
  } cases[] = {{"a.txt", "a\nb", "a\r\nb"}, {"b.txt", "a\r\nb", "a\r\r\nb"}, {"c.txt", "", ""}};
  for (const auto& c : cases) {
    Write(c.name, c.text);
    EXPECT_EQ(Read(c.name), c.bytes) << c.name;
  }
  // Left by the last row: the maximum is the text length, here 0.
  EXPECT_EQ(dlg->GetMax(), 0);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_EQ(filereplacement::Listing(dir), "a.txt, b.txt, c.txt");
}

// The batch grows with the text: 250000 / 1000 = 250 steps and 2000000 / 10000 = 200 steps, while
// 99999 characters give no step of 1000.
TEST_F(FileWriter, LargeTextsMoveTheBarInBatches) {
  struct {
    int length, by, steps;
  } cases[] = {{99999, 1000, 0}, {250000, 1000, 250}, {2000000, 10000, 200}};
  for (const auto& c : cases) {
    ui.positions.clear();
    // The text has no line feeds, so nothing is inserted and the file size equals the length.
    Write("big.txt", AnsiString(std::string(static_cast<std::size_t>(c.length), 'x')));
    EXPECT_EQ(StepsOf(c.by), c.steps) << c.length;
    EXPECT_EQ(dlg->GetMax(), c.length);
    EXPECT_EQ(std::filesystem::file_size(dir / "big.txt"), static_cast<std::uintmax_t>(c.length));
  }
}

TEST_F(FileWriter, AFailedWriteIsReportedAndKeepsTheOldFile) {
  Write("keep.txt", "good\n");
  // The file system refuses bytes beyond 1000 (as a full disk would).
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the writer can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again without special rights.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(Write("keep.txt", AnsiString(std::string(5000, 'y'))), Classes::EWriteError);
  // Limit and handler are restored before anything else is checked. The check above is an EXPECT,
  // which goes on after a failure, so these lines run even then.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(Read("keep.txt"), "good\r\n");
  // A failed write must not leave a partly written file beside the old one.
  EXPECT_EQ(filereplacement::Listing(dir), "keep.txt");
}

TEST_F(FileWriter, ATargetThatCannotBeReplacedIsReported) {
  // A directory with content can't be replaced by a file. The error must leave it untouched and
  // leave no other file behind.
  std::filesystem::create_directories(dir / "taken" / "inside");
  EXPECT_THROW(Write("taken", "text"), Classes::EWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
  EXPECT_EQ(filereplacement::Listing(dir), "taken/, taken/inside/");
}

TEST_F(FileWriter, ACancelLeavesTheOldFile) {
  Write("old.txt", "old");
  dlg->BeginImport(4);
  // The user cancels while the bar stands at 100000 of 300000.
  bool clicked = false;
  ui.onPump = [&] {
    // Batches of 1000 and of 10000 both land exactly on 100000, so the comparison for equality is
    // met.
    if (clicked || dlg->GetPosition() != 100000) return;
    // Set before the click, so that messages processed during the click can't trigger a second
    // one.
    clicked = true;
    dlg->fBtn_Cancel->Click();
  };
  EXPECT_THROW(Write("old.txt", AnsiString(std::string(300000, 'z'))), EProgressException);
  EXPECT_EQ(Read("old.txt"), "old");
  EXPECT_EQ(filereplacement::Listing(dir), "old.txt");
}

TEST_F(FileWriter, WithoutCreateNothingIsWritten) {
  // A missing file raises nothing here; the open error comes only from WriteText. An existing file
  // opened this way raises a write error instead and keeps its content.
  VARD::CFileData missing(File("none.txt"), false);
  EXPECT_THROW(missing.WriteText("x", *dlg), Classes::EFOpenError);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
  Write("read.txt", "r");
  VARD::CFileData reading(File("read.txt"), false);
  EXPECT_THROW(reading.WriteText("x", *dlg), Classes::EWriteError);
  EXPECT_EQ(Read("read.txt"), "r");
}

}  // namespace
