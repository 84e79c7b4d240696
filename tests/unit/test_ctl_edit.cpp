/*
 * Drives a validating edit control with the keys, clicks and dropped files of a scripted user and
 * checks its text, helper buttons, window style and painting. Each test builds an EditForm, whose
 * constructor fixes the decimal comma and the date that the number and date cases rely on. Typing
 * filters characters at once, while limits and unfinished entries are settled when the focus goes;
 * many tests therefore check the text after Type and again after Leave. The button tests depend on
 * the bounds and tab order given to the edit, since the buttons take theirs from it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CTL_Edit.h"
#include "FormTestSupport.h"
#include "Resources.h"

using System::Sysutils::EncodeDate;
using System::Sysutils::FormatSettings;
using System::Sysutils::FormatSettingsGuard;

namespace {

// A shown form "F" with two library edits E1 and E2 and a button to take the
// focus away; typing goes through the scripted user.
struct EditForm {
  // Built first and destroyed last, so the constructor's change of the decimal separator happens
  // under the guard and holds until the form and the session are gone.
  FormatSettingsGuard fs;
  FormTest::Session session;
  Platform::ScriptedUi& ui = session.ui;
  // Has no owner, so the destructor deletes it, while the session still exists. The two edits and
  // the button are owned by the form and go with it.
  Forms::TForm* form = new Forms::TForm(nullptr);
  TCTL_Edit* e1 = nullptr;
  TCTL_Edit* e2 = nullptr;
  Stdctrls::TButton* other = nullptr;

  EditForm() {
    FormatSettings().DecimalSeparator = u',';
    // The half day makes it noon. Unfinished dates are completed from this day: a lone 7 becomes
    // 07.03.2024.
    session.clock.SetNow(EncodeDate(2024, 3, 15) + 0.5);  // a leap year
    form->SetName(u"F");
    form->SetBounds(0, 0, 400, 200);
    e1 = Controls::Make<TCTL_Edit>(form, form, u"E1", 10, 10, 100, 21);
    e2 = Controls::Make<TCTL_Edit>(form, form, u"E2", 10, 40, 100, 21);
    other = Controls::Make<Stdctrls::TButton>(form, form, u"Other", 10, 70, 75, 25);
    form->Show();
  }
  ~EditForm() { delete form; }

  // Typing also moves the focus to the named edit, so the one that had it goes through its leaving
  // step. The messages are processed before the return, so a test can check the text at once.
  void Type(const char16_t* edit, const UnicodeString& text) {
    ui.Type(u"F", edit, text);
    Forms::ProcessMessages();
  }
  void Click(const char16_t* control) {
    ui.Click(u"F", control);
    Forms::ProcessMessages();
  }
  void Leave() { other->SetFocus(); }
};

}  // namespace

// --- typing ---------------------------------------------------------------------

TEST(EditTyping, ALetterInAWholeNumberRestoresTextAndCaret) {
  EditForm f;
  f.e1->SetValueType(kEVT_Int);
  f.Type(u"E1", u"123");
  f.e1->PressKey(Controls::VK_HOME);
  f.e1->PressKey(Controls::VK_RIGHT);
  f.Type(u"E1", u"x");
  EXPECT_EQ(f.e1->Text(), u"123");
  EXPECT_EQ(f.e1->SelStart(), 1);
  // Ends up between 1 and 2 only if the refused key left the caret where it was.
  f.Type(u"E1", u"9");
  EXPECT_EQ(f.e1->Text(), u"1923");
}

TEST(EditTyping, AReplacedSelectionComesBackWithTheRefusedKey) {
  EditForm f;
  f.e1->SetValueType(kEVT_Int);
  f.Type(u"E1", u"4567");
  f.e1->SetSelStart(1);
  // Marks 56. The typed key first replaces the selection, giving 4?7; the refusal has to bring
  // back the two digits and their marking, not just drop the question mark.
  f.e1->SetSelLength(2);
  f.Type(u"E1", u"?");
  EXPECT_EQ(f.e1->Text(), u"4567");
  EXPECT_EQ(f.e1->SelStart(), 1);
  EXPECT_EQ(f.e1->SelLength(), 2);
}

TEST(EditTyping, AnEmptyWholeNumberPassesOnlyWhenNotRequired) {
  for (bool required : {false, true}) {
    SCOPED_TRACE(required ? "required" : "optional");
    EditForm f;
    f.e1->SetValueType(kEVT_Int);
    f.e1->SetRequired(required);
    f.Type(u"E1", u"5");
    f.e1->PressKey(Controls::VK_BACK);
    // With Required the digit is back right after the key, so leaving finds nothing to correct.
    EXPECT_EQ(f.e1->Text(), required ? u"5" : u"");
    f.Leave();
    EXPECT_EQ(f.e1->Text(), required ? u"5" : u"");
  }
}

TEST(EditTyping, ALoneMinusBecomesZeroOnLeaving) {
  for (EEditValueType type : {kEVT_Int, kEVT_Float}) {
    SCOPED_TRACE(type == kEVT_Int ? "whole number" : "floating point");
    EditForm f;
    f.e1->SetValueType(type);
    f.Type(u"E1", u"-");
    // A lone minus must pass while typing, or no negative number could be started.
    EXPECT_EQ(f.e1->Text(), u"-");
    f.Leave();
    EXPECT_EQ(f.e1->Text(), u"0");
  }
}

TEST(EditTyping, TypedTextAndTheTextAfterLeaving) {
  // The field shown holds the text right after typing, left the text once the focus has gone. With
  // limits 1 to 10 a typed 50 stays 50 and becomes 10 on leaving; with -12a3 the letter never gets
  // in, so both are -123.
  struct Case {
    EEditValueType type;
    double min, max;
    const char16_t* typed;
    const char16_t* shown;
    const char16_t* left;
  } cases[] = {
      {kEVT_Int, 1, 10, u"50", u"50", u"10"},
      {kEVT_Int, 0, 0, u"-12a3", u"-123", u"-123"},
      {kEVT_Float, 0, 2, u"3,5", u"3,5", u"2"},
      {kEVT_Float, 0, 2, u"1,", u"1,", u"1"},
      {kEVT_Float, 0, 2, u"1.5", u"1.5", u"1.5"},
      {kEVT_Float, 0, 0, u"1a,2", u"1,2", u"1,2"},
      {kEVT_Float, 0, 0, u"12345,5", u"12345,5", u"12345,5"},
      {kEVT_Time, 0, 0, u"24:00", u"2:00", u"2:00"},
      {kEVT_Time, 0, 0, u"12:60", u"12:6", u"12:6"},
      {kEVT_Time, 0, 0, u"23:59:999", u"23:59:999", u"23:59:999"},
      {kEVT_Date, 0, 0, u"1.2.", u"1.2.", u"01.02.2024"},
      {kEVT_Date, 0, 0, u"31.2.2021", u"31.2.2021", u"28.02.2021"},
      {kEVT_Date, 0, 0, u"29.2.", u"29.2.", u"29.02.2024"},
      {kEVT_Date, 0, 0, u"1.x2.3.4", u"1.2.3.", u"01.02.0003"},
      {kEVT_DateTime, 0, 0, u"7", u"7", u"07.03.2024"},
      {kEVT_Currency, 0, 0, u"12,50 €", u"12,50 €", u"12,50 €"},
      {kEVT_String, 0, 0, u"any-thing", u"any-thing", u"any-thing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " typed \"" + UnicodeString(c.typed).ToUtf8() +
                 "\"");
    EditForm f;
    f.e1->SetValueType(c.type);
    // Equal limits of 0 and 0 mean no limits: 12345,5 passes them unchanged.
    f.e1->SetMinValue(c.min);
    f.e1->SetMaxValue(c.max);
    f.Type(u"E1", c.typed);
    // Each key is judged with the text before it. In 24:00 the 4 is refused because no hour begins
    // like that, and the rest gives 2:00; in 12:60 the last 0 is refused after the 6.
    EXPECT_EQ(f.e1->Text(), UnicodeString(c.shown));
    // Leaving completes dates and pulls a day back into its month: 31.2.2021 becomes 28.02.2021,
    // while 29.2. stands because 2024 has that day. A year typed as 3 is taken literally as 0003.
    f.Leave();
    EXPECT_EQ(f.e1->Text(), UnicodeString(c.left));
  }
}

TEST(EditTyping, TheFormSeesOnlyValidatedText) {
  EditForm f;
  f.e1->SetValueType(kEVT_Int);
  std::vector<UnicodeString> seen;
  f.e1->OnChange = [&](System::TObject*) { seen.push_back(f.e1->Text()); };
  UnicodeString atExit;
  // Runs after the leaving step has turned the minus into 0. That correction raises OnChange too,
  // so the last text seen is also 0.
  f.e1->OnExit = [&](System::TObject*) { atExit = f.e1->Text(); };
  f.Type(u"E1", u"-x");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), UnicodeString(u"-x")), 0);
  f.Leave();
  EXPECT_EQ(atExit, u"0");
  EXPECT_EQ(seen.back(), u"0");
}

TEST(EditTyping, TwoEditsKeepTheirOwnLimitsWhenTypedAlternately) {
  EditForm f;
  f.e1->SetValueType(kEVT_Float);
  f.e1->SetMinValue(0);
  f.e1->SetMaxValue(2);
  f.e2->SetValueType(kEVT_Float);
  f.e2->SetMinValue(10);
  f.e2->SetMaxValue(20);
  f.Type(u"E1", u"5");
  f.Type(u"E2", u"5");  // E1 loses the focus with its own limits
  EXPECT_EQ(f.e1->Text(), u"2");
  // Lets the new keys replace the 2 left by the limit instead of joining it.
  f.e1->SelectAll();
  f.Type(u"E1", u"0,5");  // E2 loses the focus with its own limits
  EXPECT_EQ(f.e2->Text(), u"10");
  f.Leave();
  EXPECT_EQ(f.e1->Text(), u"0,5");
}

TEST(EditTyping, ASnapshotOfOneEditIsNeverRestoredIntoAnother) {
  EditForm f;
  f.e1->SetValueType(kEVT_Int);
  f.e2->SetValueType(kEVT_Int);
  f.Type(u"E1", u"77");
  f.e1->PressKey(Controls::VK_END);  // snapshot of E1 taken, no change follows
  // A snapshot shared by both edits would put 77 here; the refused text has to give way to an
  // empty one.
  f.e2->SetText(u"abc");             // no key in E2: nothing valid to go back to
  EXPECT_EQ(f.e2->Text(), u"");
  EXPECT_EQ(f.e1->Text(), u"77");
}

TEST(EditValues, IntAndFloatValuesReadZeroForOtherText) {
  EditForm f;
  f.e1->SetText(u"abc");
  EXPECT_EQ(f.e1->IntValue(), 0);
  EXPECT_EQ(f.e1->FloatValue(), 0.0);
  f.e1->SetIntValue(-42);
  EXPECT_EQ(f.e1->Text(), u"-42");
  f.e1->SetFloatValue(2.5);
  EXPECT_EQ(f.e1->Text(), u"2,5");
  EXPECT_EQ(f.e1->FloatValue(), 2.5);
  // A point is read as a decimal sign as well, although values are written with the comma.
  f.e1->SetText(u"1.25");
  EXPECT_EQ(f.e1->FloatValue(), 1.25);
}

// --- buttons ----------------------------------------------------------------------

TEST(EditButtons, StandRightOfTheEditInKindOrder) {
  EditForm f;
  f.e1->SetTabOrder(3);
  // Set before the button exists: the hint is kept for its kind and handed over on creation.
  f.e1->ControlButtons().SetHint(kCB_Clear, u"Leeren");
  // The order of the bits does not matter. Places follow the kind's number, which also ends the
  // button's name, so the ellipsis, B0, stands before Clear, B1.
  f.e1->SetVisibleButtons(ControlButtonBit(kCB_Clear) | ControlButtonBit(kCB_Ellipsis));
  auto* b0 = dynamic_cast<Buttons::TBitBtn*>(f.form->FindComponent(u"E1_B0"));
  auto* b1 = dynamic_cast<Buttons::TBitBtn*>(f.form->FindComponent(u"E1_B1"));
  ASSERT_EQ(b0, nullptr) << "the buttons belong to the edit";
  b0 = dynamic_cast<Buttons::TBitBtn*>(f.e1->FindComponent(u"E1_B0"));
  b1 = dynamic_cast<Buttons::TBitBtn*>(f.e1->FindComponent(u"E1_B1"));
  ASSERT_TRUE(b0 && b1);
  EXPECT_EQ(b0->Caption(), u"...");
  EXPECT_EQ(b0->Glyph(), u"");
  EXPECT_EQ(b1->Caption(), u"");
  EXPECT_EQ(b1->Glyph(), u"CB_CLEAR");
  EXPECT_NE(Platform::FindBitmapResource(b1->Glyph()), nullptr);
  EXPECT_EQ(b0->Parent(), f.form);
  // Left edge 10 + width 100 + a gap of 2 gives 112; the next button follows without a gap at 112
  // + 21 = 133.
  EXPECT_EQ(b0->BoundsRect(), Types::Bounds(112, 10, 21, 21));
  EXPECT_EQ(b1->BoundsRect(), Types::Bounds(133, 10, 21, 21));
  EXPECT_EQ(b0->TabOrder(), 4);
  EXPECT_EQ(b1->TabOrder(), 5);
  EXPECT_FALSE(b0->ShowHint());
  EXPECT_TRUE(b1->ShowHint());
  EXPECT_EQ(b1->Hint(), u"Leeren");

  f.e1->SetBounds(20, 50, 80, 17);  // a low edit gets its buttons centred on it
  // Left is 20 + 80 + 2 = 102. The button is 4 higher than the edit, so its top is 50 - 2 = 48.
  EXPECT_EQ(b0->BoundsRect(), Types::Bounds(102, 48, 21, 21));
  EXPECT_EQ(b1->BoundsRect(), Types::Bounds(123, 48, 21, 21));

  f.e1->SetVisibleButtons(ControlButtonBit(kCB_Clear));
  EXPECT_EQ(f.e1->FindComponent(u"E1_B0"), nullptr);
  // Clear keeps its button object and moves up into the first place; b0 is gone and must not be
  // used from here on.
  EXPECT_EQ(f.e1->ControlButtons().Button(kCB_Clear), b1);
  EXPECT_EQ(b1->BoundsRect(), Types::Bounds(102, 48, 21, 21));
}

TEST(EditButtons, AreCreatedWhileLoadingButPlacedOnceLoaded) {
  EditForm f;
  auto* e = new TCTL_Edit(f.form);
  e->SetState(Classes::csLoading, true);
  e->SetName(u"E3");
  e->SetParent(f.form);
  e->SetBounds(10, 100, 50, 21);
  e->SetTabOrder(7);
  e->SetVisibleButtons(ControlButtonBit(kCB_Calculate));
  Buttons::TBitBtn* b = e->ControlButtons().Button(kCB_Calculate);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Name(), u"E3_B3");
  EXPECT_EQ(b->Glyph(), u"CB_CALCULATE");
  // While loading, the edit's bounds may still change, so the button stays unplaced. FinishLoading
  // then sets 10 + 50 + 2 = 62 and tab order 7 + 1 = 8.
  EXPECT_EQ(b->BoundsRect(), Types::Bounds(0, 0, 0, 0));
  e->FinishLoading();
  EXPECT_EQ(b->BoundsRect(), Types::Bounds(62, 100, 21, 21));
  EXPECT_EQ(b->TabOrder(), 8);
}

TEST(EditButtons, ClicksRunTheHandlerFirstThenTheDefaultAction) {
  EditForm f;
  f.e1->SetVisibleButtons(ControlButtonBit(kCB_Clear) | ControlButtonBit(kCB_Ellipsis));
  f.e1->SetText(u"text");
  f.Click(u"E1_B1");
  EXPECT_EQ(f.e1->Text(), u"");

  std::vector<EControlButton> clicked;
  bool allow = false;
  // The handler sees each click, even one it refuses, which is why three are recorded. Its flag is
  // read from allow at the time of the click and decides on both the clearing and the ellipsis
  // event.
  f.e1->OnButtonClick() = [&](System::TObject* sender, EControlButton kind, bool& doDefault) {
    EXPECT_EQ(sender, f.e1);
    clicked.push_back(kind);
    doDefault = allow;
  };
  int ellipsis = 0;
  f.e1->OnEllipsisButtonClick() = [&](System::TObject*) { ++ellipsis; };
  f.e1->SetText(u"kept");
  f.Click(u"E1_B1");
  f.Click(u"E1_B0");
  EXPECT_EQ(f.e1->Text(), u"kept");
  EXPECT_EQ(ellipsis, 0);
  allow = true;
  f.Click(u"E1_B0");
  EXPECT_EQ(ellipsis, 1);
  EXPECT_EQ(clicked, (std::vector<EControlButton>{kCB_Clear, kCB_Ellipsis, kCB_Ellipsis}));
}

TEST(EditButtons, FollowTheEditsEnabledAndVisibleState) {
  EditForm f;
  f.e1->SetVisibleButtons(ControlButtonBit(kCB_Clear) | ControlButtonBit(kCB_Refresh));
  Buttons::TBitBtn* b1 = f.e1->ControlButtons().Button(kCB_Clear);
  Buttons::TBitBtn* b6 = f.e1->ControlButtons().Button(kCB_Refresh);
  f.e1->SetText(u"text");
  f.e1->SetEnabled(false);
  EXPECT_FALSE(b1->Enabled());
  EXPECT_FALSE(b6->Enabled());
  b1->Click();  // a click that still arrives does nothing
  EXPECT_EQ(f.e1->Text(), u"text");
  f.e1->SetEnabled(true);
  EXPECT_TRUE(b1->Enabled());
  f.e1->Hide();
  EXPECT_FALSE(b1->Visible());
  EXPECT_FALSE(b6->Visible());
  f.e1->Show();
  EXPECT_TRUE(b6->Visible());
}

TEST(EditButtons, GoWithTheEditOrTheForm) {
  {
    EditForm f;
    f.e1->SetVisibleButtons(ControlButtonBit(kCB_Open));
    const int controls = f.form->ControlCount();
    delete f.e1;
    // The edit and its button both leave the form: the button sits on the form but is owned by the
    // edit.
    EXPECT_EQ(f.form->ControlCount(), controls - 2);
  }
  {
    // Nothing is asserted; the test lies in the destructor, where the edit must cope with buttons
    // that have already been freed.
    EditForm f;  // the form frees the buttons before the edit
    f.e2->SetVisibleButtons(ControlButtonBit(kCB_Check) | ControlButtonBit(kCB_Options));
  }
}

// --- dropped files ------------------------------------------------------------------

TEST(EditDrop, OneFileWithABlankIsQuotedOnlyWithMultiFiles) {
  EditForm f;
  EXPECT_FALSE(Controls::DropFilesOn(*f.e1, {u"/data/a b.xml"})) << "not registered yet";
  f.e1->SetDragAcceptFiles(true);
  ASSERT_TRUE(Controls::DropFilesOn(*f.e1, {u"/data/my \"file\".xml"}));
  EXPECT_EQ(f.e1->Text(), u"/data/my \"file\".xml");
  f.e1->SetDragAcceptMultiFiles(true);
  ASSERT_TRUE(Controls::DropFilesOn(*f.e1, {u"/data/my \"file\".xml"}));
  // With several files allowed the text is a list, so a name with a blank is quoted and its own
  // quotes are doubled. A single-file edit takes the name as it is.
  EXPECT_EQ(f.e1->Text(), u"\"/data/my \"\"file\"\".xml\"");
  ASSERT_TRUE(Controls::DropFilesOn(*f.e1, {u"/data/plain.xml"}));
  EXPECT_EQ(f.e1->Text(), u"/data/plain.xml");
  // Switching this flag off ends the registration too, although SetDragAcceptFiles(false) was not
  // called.
  f.e1->SetDragAcceptMultiFiles(false);
  EXPECT_FALSE(Controls::DropFilesOn(*f.e1, {u"/data/a.xml"})) << "unregistered with the flag";
}

TEST(EditDrop, SeveralFilesNeedMultiFilesButBothEventsRun) {
  EditForm f;
  std::vector<std::string> events;
  f.e1->BeforeDropFiles() = [&](System::TObject* sender, Classes::TStrings* files) {
    EXPECT_EQ(sender, f.e1);
    events.push_back("before " + std::to_string(files->Count()));
  };
  f.e1->AfterDropFiles() = [&](System::TObject*, Classes::TStrings* files) {
    events.push_back("after " + files->Strings(2).ToUtf8());
  };
  f.e1->SetDragAcceptFiles(true);
  f.e1->SetText(u"old");
  // The counter runs on across drops, so it is compared with its value before this one. The handle
  // must be released even when the text is not changed.
  const int released = Platform::DropHandlesReleased();
  ASSERT_TRUE(Controls::DropFilesOn(*f.e1, {u"/a.xml", u"/b c.xml", u"/d.xml"}));
  EXPECT_EQ(f.e1->Text(), u"old");
  EXPECT_EQ(events, (std::vector<std::string>{"before 3", "after /d.xml"}));
  EXPECT_EQ(Platform::DropHandlesReleased(), released + 1);
  f.e1->SetDragAcceptMultiFiles(true);
  ASSERT_TRUE(Controls::DropFilesOn(*f.e1, {u"/a.xml", u"/b c.xml", u"/d.xml"}));
  EXPECT_EQ(f.e1->Text(), u"/a.xml,\"/b c.xml\",/d.xml");
}

// --- window style and painting ----------------------------------------------------

TEST(EditWindow, AlignmentChoosesTheWindowStyle) {
  EditForm f;
  f.e1->SetAlignment(Controls::taRightJustify);
  EXPECT_EQ(f.e1->WindowStyle(), unsigned{Controls::esMultiLine | Controls::esRight});
  f.e1->SetAlignment(Controls::taCenter);
  EXPECT_EQ(f.e1->WindowStyle(), unsigned{Controls::esMultiLine | Controls::esCenter});
  // Repeats the current alignment and must not recreate the window: right, centre and left make
  // the 3 counted below.
  f.e1->SetAlignment(Controls::taCenter);
  f.e1->SetAlignment(Controls::taLeftJustify);
  EXPECT_EQ(f.e1->WindowStyle(), 0u);
  EXPECT_EQ(f.e1->RecreateCount(), 3);
}

TEST(EditWindow, AttributedTextOnlyWhileUnfocused) {
  EditForm f;
  f.e1->SetText(u"a#sbB");
  f.e1->SetTextHasAttributes(true);
  Graphics::TCanvas& canvas = f.e1->WindowCanvas();
  // Empties the canvas after reading it, so each check sees the operations of one painting only.
  auto drawn = [&] {
    std::string all;
    for (const std::string& op : canvas.Ops()) all += op + "\n";
    canvas.ClearOps();
    return all;
  };
  f.e1->PaintMessage();
  const std::string unfocused = drawn();
  // Unfocused, the marks are left out and the B is drawn as a piece of its own; focused, the raw
  // text appears for editing.
  EXPECT_NE(unfocused.find("\"B\""), std::string::npos) << unfocused;
  EXPECT_EQ(unfocused.find("#sb"), std::string::npos) << unfocused;
  f.e1->SetFocus();
  f.e1->PaintMessage();
  EXPECT_NE(drawn().find("\"a#sbB\""), std::string::npos);
  Graphics::TCanvas dc;
  f.Leave();
  // With a canvas passed in, the painting goes there and the window's own stays empty.
  f.e1->PaintMessage(&dc);
  EXPECT_TRUE(canvas.Ops().empty());
  EXPECT_FALSE(dc.Ops().empty());
}
