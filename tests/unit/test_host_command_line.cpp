// The test host's command line: global options, the answers file and --set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Clock.h"
#include "CommandLine.h"
#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "SerialTestSupport.h"

namespace {

TH::GlobalOptions Parse(std::vector<std::string> words, int& i) {
  static std::vector<std::string> keep;
  keep = std::move(words);
  static std::vector<char*> argv;
  argv.clear();
  for (std::string& w : keep) argv.push_back(w.data());
  i = 1;
  return TH::ParseGlobalOptions(static_cast<int>(argv.size()), argv.data(), i);
}

TEST(HostCommandLine, GlobalOptionsInAnyOrderStopAtTheCommand) {
  int i = 0;
  const TH::GlobalOptions o = Parse({"vard-host", "--set", "a=1=2", "--db", "h.db", "--set", "b=",
                                     "--answers", "x.txt", "import", "--set", "c=3"},
                                    i);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(o.db, "h.db");
  EXPECT_EQ(o.answers, "x.txt");
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0], (std::pair<std::string, std::string>{"a", "1=2"}));
  EXPECT_EQ(o.sets[1], (std::pair<std::string, std::string>{"b", ""}));
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"vard-host", "--db"}, {"vard-host", "--set", "novalue"}, {"vard-host", "--set", "=1"},
           {"vard-host", "--color", "x"}, {"vard-host", "--set", "a=1\n[b]"}, {"vard-host", "--db", ""}})
    EXPECT_THROW(Parse(bad, i), std::invalid_argument) << bad.back();
}

// Text from a file goes to the terminal as text: UTF-8 as it is, control
// characters and bytes that are no UTF-8 as escapes.
TEST(HostCommandLine, PrintableTextEscapesWhatIsNoText) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Prüfer 5 µA €", "Prüfer 5 µA €"},
      {"a\nb\tc\r", "a\\nb\\tc\\r"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"\xc2\x9b" "1m", "\\xC2\\x9B1m"},           // the control character U+009B
      {"\xff\xc3", "\\xFF\\xC3"},                   // no UTF-8; a sequence cut short
      {"\xc0\xaf\xed\xa0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},  // an overlong form, a surrogate
      {"\xf0\x9f\x94\x8c", "\xf0\x9f\x94\x8c"},      // beyond the first plane
  };
  for (const auto& c : cases) EXPECT_EQ(TH::Printable(c.text), c.shown) << c.shown;
  // A text of several lines (a box's) keeps its line breaks and tabs, no
  // other control character.
  EXPECT_EQ(TH::Printable("a\r\nb\tc\rd\x1b[2J\n", true), "a\r\nb\tc\\rd\\x1B[2J\n");
}

// What is no text in an answers file is refused before it is read as
// answers (a NUL byte would cut what is told of its line, a UTF-16 file
// reads as nonsense), and what is told of an answer is bounded, however
// long it is.
TEST(HostCommandLine, AnswersThatAreNoTextAreRefusedAndWhatIsToldIsBounded) {
  const std::string longWord(3000, 'x');
  const std::string told = std::string(TH::kToldBytes, 'x') + "... (3000 bytes)";
  const struct {
    std::string text, refused;
  } cases[] = {
      {std::string("box ok\nbox o\0k\n", 15), "a.txt:2: a NUL byte, which no UTF-8 text holds: box o\\x00k"},
      {std::string("\xFF\xFE" "b\0o\0x\0", 8),
       "a.txt: UTF-16 (it begins with the byte-order mark FF FE), not UTF-8: an answers file is UTF-8 text"},
      {std::string("\xFE\xFF\0b\0o\0x", 8),
       "a.txt: UTF-16 (it begins with the byte-order mark FE FF), not UTF-8: an answers file is UTF-8 text"},
      {longWord + " ok\n", "a.txt:1: unknown answer \"" + told + "\""},
      {"box " + longWord + "\n", "a.txt:1: not an answer: \"" + told + "\""},
  };
  for (const auto& c : cases) {
    TH::ConsoleUi ui;
    try {
      TH::LoadAnswerText(ui, c.text, "a.txt");
      ADD_FAILURE() << c.refused;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.refused);
    }
  }
  // An answer no dialog took, and one refused, told bounded.
  TH::ConsoleUi ui;
  TH::LoadAnswerText(ui, "check DLG_L fCLB " + longWord + "\nclick DLG_None b " + longWord + "\n", "a.txt");
  Platform::UiGuard guard(ui);
  Forms::TForm form(nullptr);
  form.SetName(u"DLG_L");
  Controls::Make<Checklst::TCheckListBox>(&form, &form, u"fCLB", 0, 0, 200, 100)->Items().Add(u"A");
  form.Show();
  Forms::ProcessMessages();
  EXPECT_EQ(ui.UnusedAnswers(), std::vector<std::string>{"a.txt:2: click DLG_None b " +
                                                         std::string(TH::kToldBytes - 17, 'x') + "... (3017 bytes)"});
  const std::string bounded = std::string(TH::kToldBytes - 17, 'x') + "... (3017 bytes)";
  EXPECT_EQ(ui.Refusals(),
            std::vector<std::string>{"a.txt:1: check DLG_L fCLB " + bounded + ": fCLB has no item " + bounded});
}

TEST(HostCommandLine, AnswersPlayInOrderAndBadLinesAreNamed) {
  TH::ConsoleUi ui;
  TH::LoadAnswerText(ui, "# a review\nbox no\n\nbox 6  # yes\nmodal ok\nfile /tmp/x.qtr\nfile\n",
                     "answers");
  EXPECT_EQ(ui.MessageBox(u"?", u"c", 0x4 /* yes/no */), Platform::IDNO);
  EXPECT_EQ(ui.MessageBox(u"?", u"c", 0x4), Platform::IDYES);
  Forms::TForm form(nullptr);
  EXPECT_EQ(ui.ShowModal(form), Platform::IDOK);
  EXPECT_EQ(ui.ShowModal(form), Platform::IDCANCEL);  // then the default
  Platform::FileDialogRequest chosen, cancelled;
  EXPECT_TRUE(ui.FileDialog(chosen));
  EXPECT_EQ(chosen.fileName, u"/tmp/x.qtr");
  EXPECT_FALSE(ui.FileDialog(cancelled));

  for (const char* bad : {"box maybe\n", "click DLG\n", "push DLG b\n", "close DLG\n", "after 0 click DLG b\n",
                          "after 2 box ok\n", "after click DLG b\n"}) {
    TH::ConsoleUi other;
    try {
      TH::LoadAnswerText(other, std::string("# first\n") + bad, "a.txt");
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("a.txt:2: ", 0), 0u) << e.what();
    }
  }
}

// An editor's UTF-8 byte-order mark before the first line is no part of it.
TEST(HostCommandLine, AByteOrderMarkIsNoPartOfTheFirstLine) {
  TH::ConsoleUi ui;
  TH::LoadAnswerText(ui, "\xEF\xBB\xBF" "box no\nbox yes\n", "a.txt");
  EXPECT_EQ(ui.MessageBox(u"?", u"c", 0x4), Platform::IDNO);
  EXPECT_EQ(ui.MessageBox(u"?", u"c", 0x4), Platform::IDYES);
}

TEST(HostCommandLine, AnswersNoDialogTookAreNamedInFileOrder) {
  TH::ConsoleUi ui;
  TH::LoadAnswerText(ui,
                     "box yes\nclick DLG_A fB_OK\nbox no\npick 3\nmodal ok\npick\n"
                     "uncheck DLG_A fCLB_Columns Prüfer\nfile\n",
                     "a.txt");
  EXPECT_EQ(ui.MessageBox(u"?", u"c", 0x4), Platform::IDYES);
  EXPECT_EQ(ui.NextPick().value().id, 3);
  EXPECT_EQ(ui.UnusedAnswers(),
            (std::vector<std::string>{"a.txt:2: click DLG_A fB_OK", "a.txt:3: box no",
                                      "a.txt:5: modal ok", "a.txt:6: pick",
                                      "a.txt:7: uncheck DLG_A fCLB_Columns Prüfer", "a.txt:8: file"}));
  const TH::ConsoleUi::Pick none = ui.NextPick().value();
  EXPECT_EQ(none.id, 0);
  EXPECT_EQ(none.line, "a.txt:6: pick");
  EXPECT_FALSE(ui.NextPick().has_value());
  for (const char* bad : {"pick x\n", "pick -2\n", "check DLG_A fCLB\n"})
    EXPECT_THROW(TH::LoadAnswerText(ui, bad, "b.txt"), std::runtime_error) << bad;
}

// A check-list item is named by its caption; blanks at its end, which do
// not show, may be left out where that names one item or several of one
// caption (each answer then takes the next that is not yet as it asks);
// items that differ only in them are told apart by a quoted caption.
TEST(HostCommandLine, CheckListItemsAreNamedAsTheyShow) {
  TH::ConsoleUi ui;
  TH::LoadAnswerText(ui,
                     "check DLG_L fCLB B (ID: )\ncheck DLG_L fCLB B (ID: )\ncheck DLG_L fCLB \"A  \"  # quoted\n"
                     "check DLG_L fCLB A\nuncheck DLG_L fCLB \"C #1 \"\n",
                     "a.txt");
  Platform::UiGuard guard(ui);
  Forms::TForm form(nullptr);
  form.SetName(u"DLG_L");
  auto* list = Controls::Make<Checklst::TCheckListBox>(&form, &form, u"fCLB", 0, 0, 200, 100);
  for (const char16_t* item : {u"A ", u"A  ", u"B (ID: ) ", u"B (ID: ) ", u"C #1 "}) list->Items().Add(item);
  list->SetChecked(4, true);
  form.Show();
  Forms::ProcessMessages();
  std::vector<bool> checked;
  for (int i = 0; i < list->Items().Count(); ++i) checked.push_back(list->Checked(i));
  EXPECT_EQ(checked, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(ui.Refusals(), std::vector<std::string>{"a.txt:4: check DLG_L fCLB A: fCLB has 2 items A that differ only "
                                                    "in blanks at the end (quote the item with them)"});
  EXPECT_TRUE(ui.UnusedAnswers().empty());
}

// The user's patience: what may never come ends the add-in's wait by the
// form's own ways after 10 minutes of clock time, with the reason. The form
// stands for an add-in's countdown: its cancel button hidden, its "Beenden"
// (result OK) shown; the add-in waits, pumping messages, until one of them
// is clicked (or, shown modally, while its timer runs).
TEST(HostCommandLine, WhatNeverComesEndsTheWaitWithItsReason) {
  const struct {
    const char* what;
    std::string answers;
    bool modal;
    std::string ended;  // the button that ended the wait, or "modal cancel"
    std::string reason;
  } cases[] = {
      {"a click on a control that is never shown", "click DLG_Wait fBtn_Cancel\n", false, "fBtn_Ok",
       "a.txt:1: click DLG_Wait fBtn_Cancel: not taken within 10 minutes (its control was not shown and enabled); "
       "DLG_Wait was ended with fBtn_Ok"},
      {"a click after commands that never come", "after 3 click DLG_Wait fBtn_Ok\n", false, "fBtn_Ok",
       "a.txt:1: after 3 click DLG_Wait fBtn_Ok: not taken within 10 minutes (the add-in had written 0 of 3 "
       "commands to the tester); DLG_Wait was ended with fBtn_Ok"},
      {"an answer for a form that is never shown", "click DLG_Other fB_OK\n", false, "fBtn_Ok",
       "a.txt:1: click DLG_Other fB_OK: not taken within 10 minutes (the form DLG_Other was not shown); "
       "DLG_Wait was ended with fBtn_Ok"},
      {"a modal form kept open by its timer", "click DLG_Wait fBtn_Cancel\n", true, "modal cancel",
       "a.txt:1: click DLG_Wait fBtn_Cancel: not taken within 10 minutes (its control was not shown and enabled); "
       "the form DLG_Wait was cancelled"},
      {"no answer for a wait without end", "", false, "fBtn_Ok",
       "the form DLG_Wait had no answer for 10 minutes: fBtn_Ok ended its wait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Platform::VirtualClock clock;
    Platform::ClockGuard clockGuard(clock);
    TH::ConsoleUi ui;
    TH::LoadAnswerText(ui, c.answers, "a.txt");
    if (c.answers.empty()) ui.EndOpenWait(u"DLG_Wait", u"fBtn_Ok");
    Platform::UiGuard uiGuard(ui);
    Forms::TForm form(nullptr);
    form.SetName(u"DLG_Wait");
    std::string ended;
    auto* cancel = Controls::Make<Stdctrls::TButton>(&form, &form, u"fBtn_Cancel", 0, 0, 75, 25);
    cancel->SetCancel(true);
    cancel->SetVisible(false);
    cancel->OnClick = [&ended](System::TObject*) { ended = "fBtn_Cancel"; };
    auto* ok = Controls::Make<Stdctrls::TButton>(&form, &form, u"fBtn_Ok", 80, 0, 75, 25);
    ok->SetModalResult(Controls::mrOk);
    ok->OnClick = [&ended](System::TObject*) { ended = "fBtn_Ok"; };
    std::uint32_t endedAt = 0;
    if (c.modal) {
      auto* timer = new Extctrls::TTimer(&form);
      timer->SetInterval(1000);
      // A wait that nothing ends is ended here, unlike by the user.
      timer->SetOnTimer([&form, &clock](System::TObject*) {
        if (clock.TickCount() >= 2 * TH::ConsoleUi::kPatienceMs) form.SetModalResult(Controls::mrAbort);
      });
      if (form.ShowModal() == Controls::mrCancel) ended = "modal cancel";
      endedAt = clock.TickCount();
    } else {
      form.Show();
      while (ended.empty() && clock.TickCount() < 2 * TH::ConsoleUi::kPatienceMs) {
        clock.Sleep(50);
        Forms::ProcessMessages();
      }
      endedAt = clock.TickCount();
    }
    EXPECT_EQ(ended, c.ended);
    EXPECT_GE(endedAt, TH::ConsoleUi::kPatienceMs);
    EXPECT_LT(endedAt, TH::ConsoleUi::kPatienceMs + 1000);
    EXPECT_EQ(ui.Refusals(), std::vector<std::string>{c.reason});
    EXPECT_TRUE(ui.UnusedAnswers().empty());
  }
}

// A modal form disables every form shown before it: the user's close or
// click on one under it is taken only once the modal form has ended.
TEST(HostCommandLine, AFormUnderAModalOneIsOutOfReachUntilThatEnds) {
  for (const char* answers : {"close DLG_Under cancel\n", "click DLG_Under fB_Done\n"}) {
    SCOPED_TRACE(answers);
    Platform::VirtualClock clock;
    Platform::ClockGuard clockGuard(clock);
    TH::ConsoleUi ui;
    Platform::UiGuard uiGuard(ui);
    Forms::TForm under(nullptr), top(nullptr);
    under.SetName(u"DLG_Under");
    top.SetName(u"DLG_Top");
    auto* done = Controls::Make<Stdctrls::TButton>(&under, &under, u"fB_Done", 0, 0, 75, 25);
    done->OnClick = [&under](System::TObject*) { under.Hide(); };
    under.Show();
    // (the answer comes once the modal form is up)
    TH::LoadAnswerText(ui, answers, "a.txt");
    bool reachedUnderTop = false;
    auto* timer = new Extctrls::TTimer(&top);
    timer->SetInterval(1000);
    timer->SetOnTimer([&](System::TObject*) {
      reachedUnderTop = reachedUnderTop || !under.Visible();
      if (clock.TickCount() >= 5000) top.SetModalResult(Controls::mrOk);
    });
    EXPECT_EQ(top.ShowModal(), Controls::mrOk);
    EXPECT_FALSE(reachedUnderTop);
    for (int i = 0; i < 10 && under.Visible(); ++i) {
      clock.Sleep(50);
      Forms::ProcessMessages();
    }
    EXPECT_FALSE(under.Visible());
    EXPECT_TRUE(ui.Refusals().empty());
    EXPECT_TRUE(ui.UnusedAnswers().empty());
  }
}

TEST(HostCommandLine, SetReplacesTheKeyInItsSectionAndRefusesUnknownKeys) {
  serialtest::ScratchDir dir;
  const std::string path = dir.File("a.ini");
  std::ofstream(path, std::ios::binary) << "[COMMUNICATION]\r\nLogging active=1\r\n"
                                           "[SPECIFIC]\r\nuse importtable=0\r\nlast=x\r\n";
  TH::ApplySetting(path, "USE IMPORTTABLE", "1");
  TH::ApplySetting(path, "last", "a b");
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[COMMUNICATION]\r\nLogging active=1\r\n"
                        "[SPECIFIC]\r\nuse importtable=1\r\nlast=a b\r\n");
  EXPECT_THROW(TH::ApplySetting(path, "SPECIFIC", "1"), std::invalid_argument);
  EXPECT_THROW(TH::ApplySetting(path, "use", "1"), std::invalid_argument);
}

}  // namespace
