// The headless form layer: ownership, alignment, timers on the virtual
// clock, modal forms answered by the scripted driver, dialogs and pictures.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "AppInfo.h"
#include "Dialogs.h"
#include "FormSvg.h"
#include "FormTestSupport.h"

using namespace FormTest;

namespace {

// Counts its destructions in an integer of the test, which must outlive the component.
class Tracked : public Classes::TComponent {
 public:
  Tracked(Classes::TComponent* owner, int& deaths) : TComponent(owner), deaths_(deaths) {}
  ~Tracked() override { ++deaths_; }

 private:
  int& deaths_;
};

TEST(FormLayer, OwnerFreesWhatItOwnsAndForgetsWhatIsFreedFirst) {
  int deaths = 0;
  auto* form = new Forms::TForm(nullptr);
  auto* a = new Tracked(form, deaths);
  a->SetName(u"fFirst");
  new Tracked(form, deaths);
  // Names are compared without regard to case, for the search as well as for the check against
  // duplicates below. Components without a name do not collide.
  EXPECT_EQ(form->FindComponent(u"FFIRST"), a);
  auto* b = new Tracked(form, deaths);
  EXPECT_THROW(b->SetName(u"FFirst"), System::Sysutils::Exception);
  // The form must drop a from its list here, or it would free it a second time. One death now and
  // two with the form make 3.
  delete a;
  EXPECT_EQ(form->ComponentCount(), 2);
  delete form;
  EXPECT_EQ(deaths, 3);
}

TEST(FormLayer, AlignedPanelsStackAndFollowVisibilityAndSize) {
  Forms::TForm form(nullptr);
  // Without a border the form's 300 by 200 are all there for the panels, which the numbers below
  // rely on.
  form.SetBorderStyle(Forms::bsNone);
  form.SetBounds(0, 0, 300, 200);
  auto* top1 = Controls::Make<Extctrls::TPanel>(&form, &form, u"top1", 0, 0, 10, 30);
  auto* top2 = Controls::Make<Extctrls::TPanel>(&form, &form, u"top2", 0, 30, 10, 20);
  auto* bottom = Controls::Make<Extctrls::TPanel>(&form, &form, u"bottom", 0, 0, 10, 40);
  auto* client = Controls::Make<Extctrls::TPanel>(&form, &form, u"client", 0, 0, 10, 10);
  auto* bar = Controls::Make<Comctrls::TProgressBar>(&form, top1, u"bar", 8, 7, 280, 16);
  // The anchors are set while the panel is still 10 wide; the later widening is measured from
  // that.
  bar->SetAnchors(Controls::akLeft | Controls::akTop | Controls::akRight);
  top1->SetAlign(Controls::alTop);
  top2->SetAlign(Controls::alTop);
  bottom->SetAlign(Controls::alBottom);
  client->SetAlign(Controls::alClient);

  // The panels take their strips in turn: top1 gets 0 to 30, top2 30 to 50, bottom the last 40
  // from 160 on. The client panel gets what is left, 160 - 50 = 110.
  EXPECT_EQ(top1->BoundsRect(), Types::Bounds(0, 0, 300, 30));
  EXPECT_EQ(top2->BoundsRect(), Types::Bounds(0, 30, 300, 20));
  EXPECT_EQ(bottom->BoundsRect(), Types::Bounds(0, 160, 300, 40));
  EXPECT_EQ(client->BoundsRect(), Types::Bounds(0, 50, 300, 110));
  // The bar grows by as much as its panel: 280 + (300 - 10) = 570.
  EXPECT_EQ(bar->Width(), 570);  // anchored right: widened with the panel (10 -> 300)

  // A hidden panel gives up its strip: top2 moves to 0, and the client panel runs from 20 to 160,
  // which is 140.
  top1->SetVisible(false);
  EXPECT_EQ(top2->Top(), 0);
  EXPECT_EQ(client->BoundsRect(), Types::Bounds(0, 20, 300, 140));
  form.SetWidth(400);
  EXPECT_EQ(top1->Width(), 300);  // hidden: not aligned
  EXPECT_EQ(top2->Width(), 400);
  EXPECT_EQ(bottom->Top(), 160);
}

TEST(FormLayer, ControlsTakeTheirParentsFontUntilTheyGetTheirOwn) {
  Forms::TForm form(nullptr);
  auto* panel = Controls::Make<Extctrls::TPanel>(&form, &form, u"p", 0, 0, 10, 10);
  auto* plain = Controls::Make<Stdctrls::TLabel>(&form, panel, u"a", 0, 0, 10, 10);
  auto* own = Controls::Make<Stdctrls::TLabel>(&form, panel, u"b", 0, 0, 10, 10);
  // Changing its own font cuts the label off from the parent's, so the changes to the form's font
  // below pass it by.
  own->Font().SetStyle(Graphics::fsBold);
  form.Font().SetName(u"MS Sans Serif");
  form.Font().SetSize(10);
  EXPECT_EQ(plain->Font().Name(), u"MS Sans Serif");
  EXPECT_EQ(plain->Font().Size(), 10);
  EXPECT_TRUE(plain->ParentFont());
  EXPECT_EQ(own->Font().Name(), u"Tahoma");
  EXPECT_FALSE(own->ParentFont());
  // The parent's font is taken over whole, so the bold style set above is lost.
  own->SetParentFont(true);
  EXPECT_EQ(own->Font().Style(), 0u);
}

TEST(FormLayer, TimersFireAtThePumpAfterTheirIntervalOnTheVirtualClock) {
  Session s;
  int ticks = 0;
  Extctrls::TTimer timer(nullptr);
  timer.SetInterval(100);
  timer.SetOnTimer([&](System::TObject*) { ++ticks; });
  // One unit short of the interval: the pump must not fire yet. Time moves only by Advance, so the
  // limit can be met exactly.
  s.clock.Advance(99);
  Forms::ProcessMessages();
  EXPECT_EQ(ticks, 0);
  s.clock.Advance(1);
  EXPECT_EQ(ticks, 0);  // only a pump runs timers
  Forms::ProcessMessages();
  EXPECT_EQ(ticks, 1);
  s.clock.Advance(1000);  // a late pump fires once, like a coalesced timer message
  Forms::ProcessMessages();
  EXPECT_EQ(ticks, 2);
  timer.SetEnabled(false);
  s.Run(500, 100);
  EXPECT_EQ(ticks, 2);
  timer.SetEnabled(true);
  // An interval of 0 stops the timer even though it is enabled.
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Running());
}

TEST(FormLayer, ScriptedActionsDriveAModalForm) {
  Session s;
  TTestDialog dlg(nullptr);
  dlg.fEdit->SetText(u"alt");  // entering the edit selects it: typing replaces it
  s.ui.Type(u"TTestDialog", u"fEdit", u"abcd\bx");
  // The script finds a form by its class, "TTestDialog", or by its name, "TestDialog". Actions are
  // queued here and run only once ShowModal shows the form.
  s.ui.Click(u"TestDialog", u"fCheck");
  s.ui.Click(u"TTestDialog", u"fBtn_Ok");
  s.ui.Click(u"OtherDialog", u"fBtn_Ok");  // waits for a form that never shows
  int changes = 0;
  // Attached after SetText, so that "alt" is not counted. Each of the six characters typed is one
  // change, the backspace included: "abcd" loses its "d" and gets an "x", which leaves "abcx" and
  // the caret at 4.
  dlg.fEdit->OnChange = [&](System::TObject*) { ++changes; };

  EXPECT_EQ(dlg.ShowModal(), Controls::mrOk);
  EXPECT_EQ(dlg.fEdit->Text(), u"abcx");
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(dlg.fEdit->SelStart(), 4);
  EXPECT_TRUE(dlg.fCheck->Checked());
  EXPECT_FALSE(dlg.Visible());
  // The scripted clicks on the check box and the button do not take the focus from the edit.
  EXPECT_EQ(dlg.ActiveControl(), dlg.fEdit);
  // The action for the other form is still waiting, so three of the four are recorded as done.
  EXPECT_EQ(s.ui.PendingActions(), 1u);
  ASSERT_EQ(s.ui.CountCalls(Platform::UiCall::ShowModal), 1);
  EXPECT_EQ(s.ui.calls.back().subject, u"TestDialog");
  EXPECT_EQ(s.ui.calls.back().answer, Controls::mrOk);
  EXPECT_EQ(s.ui.CountCalls(Platform::UiCall::Action), 3);
}

// Answers reach a modal form that an action opened, and the forms it opens
// in turn, in order; the action goes on once its form is closed.
TEST(FormLayer, ScriptedActionsAnswerModalFormsOpenedByActionsAtAnyDepth) {
  Session s;
  TTestDialog outer(nullptr), inner(nullptr), third(nullptr);
  inner.SetName(u"Inner");
  third.SetName(u"Third");
  int innerResult = 0, thirdResult = 0;
  // Starts as true, so the check at the end also fails when the handler of the OK button never
  // runs.
  bool innerOpenAtOk = true;
  // The handler stays inside ShowModal until Inner is closed. The click that led here is thus
  // unfinished while the actions for Inner and Third run.
  outer.fCheck->OnClick = [&](System::TObject*) { innerResult = inner.ShowModal(); };
  inner.fCheck->OnClick = [&](System::TObject*) { thirdResult = third.ShowModal(); };
  outer.fBtn_Ok->OnClick = [&](System::TObject*) { innerOpenAtOk = inner.Visible(); };
  s.ui.Click(u"TestDialog", u"fCheck");
  s.ui.Type(u"Inner", u"fEdit", u"x");
  s.ui.Click(u"Inner", u"fCheck");
  s.ui.Click(u"Third", u"fBtn_Ok");
  s.ui.Click(u"Inner", u"fBtn_Cancel");
  s.ui.Click(u"TestDialog", u"fBtn_Ok");
  // The six actions run in the order queued: TestDialog opens Inner, Inner opens Third, Third
  // closes with OK, Inner with Cancel, and only then is OK clicked on TestDialog.
  EXPECT_EQ(outer.ShowModal(), Controls::mrOk);
  EXPECT_EQ(thirdResult, Controls::mrOk);
  EXPECT_EQ(innerResult, Controls::mrCancel);
  EXPECT_EQ(inner.fEdit->Text(), u"x");
  EXPECT_FALSE(innerOpenAtOk);
  EXPECT_EQ(s.ui.TakenSoFar().actions, 6u);

  // An action for the form below waits until the modal form above is
  // closed (here with the modal answer), then runs.
  s.ui.Click(u"TestDialog", u"fCheck");
  s.ui.Click(u"TestDialog", u"fBtn_Ok");
  // Inner has no action of its own left, so it takes this answer, although the click for
  // TestDialog was queued first.
  s.ui.AnswerModal(Controls::mrAbort);
  // Set back to true, since the first part left it false and the check below would prove nothing.
  innerOpenAtOk = true;
  EXPECT_EQ(outer.ShowModal(), Controls::mrOk);
  EXPECT_EQ(innerResult, Controls::mrAbort);
  EXPECT_FALSE(innerOpenAtOk);
  EXPECT_EQ(s.ui.PendingActions(), 0u);
}

TEST(FormLayer, ModalResultsWithoutActions) {
  Session s;
  TTestDialog dlg(nullptr);
  s.ui.AnswerModal(Controls::mrYes);
  EXPECT_EQ(dlg.ShowModal(), Controls::mrYes);
  // The answer before was used up by the first ShowModal.
  EXPECT_EQ(dlg.ShowModal(), Controls::mrCancel);  // the default
  // Escape clicks the cancel button; a refused close is asked again.
  int asked = 0;
  // The first request to close is refused, the second granted. Escape brings the cancel button's
  // request, which fails; the form stays open and takes mrRetry, which is why the result is not
  // mrCancel.
  dlg.OnCloseQuery = [&](System::TObject*, bool& can) { can = ++asked > 1; };
  s.ui.WhenShown(u"TTestDialog", [](Forms::TForm& f) {
    static_cast<TTestDialog&>(f).fEdit->PressKey(Controls::VK_ESCAPE);
  });
  s.ui.AnswerModal(Controls::mrRetry);
  EXPECT_EQ(dlg.ShowModal(), Controls::mrRetry);
  EXPECT_EQ(asked, 2);
  // Return in the edit clicks the default button; a previewing form sees the key first.
  dlg.OnCloseQuery = nullptr;
  // The form swallows Escape by setting the key to 0 before the edit and the cancel button get it.
  // Only Return is left to close the form, with OK.
  dlg.SetKeyPreview(true);
  dlg.OnKeyDown = [](System::TObject*, System::Word& key, Controls::TShiftState) {
    if (key == Controls::VK_ESCAPE) key = 0;
  };
  s.ui.WhenShown(u"TTestDialog", [](Forms::TForm& f) {
    static_cast<TTestDialog&>(f).fEdit->PressKey(Controls::VK_ESCAPE);
    static_cast<TTestDialog&>(f).fEdit->PressKey(Controls::VK_RETURN);
  });
  EXPECT_EQ(dlg.ShowModal(), Controls::mrOk);
}

TEST(FormLayer, WithoutAScriptModalFormsCancelAndDialogsTakeTheirFirstButton) {
  TTestDialog dlg(nullptr);
  EXPECT_EQ(dlg.ShowModal(), Controls::mrCancel);
  using namespace Platform;
  // Of the two buttons offered, No comes first, so that is the answer and not Cancel.
  EXPECT_EQ(Dialogs::MessageDlg(u"?", mtConfirmation, MsgDlgButton(mbNo) | MsgDlgButton(mbCancel)),
            Controls::mrNo);
  // Without a script no file is chosen, and the dialog returns as cancelled.
  Dialogs::TOpenDialog open(nullptr);
  EXPECT_FALSE(open.Execute());
}

TEST(FormLayer, MessageAndFileDialogsAreAnsweredAndRecorded) {
  Session s;
  using namespace Platform;
  // The answer is given as a system button number and comes back from MessageDlg as a modal
  // result. It serves one box only: ShowMessage below gets the plain OK.
  s.ui.Answer(IDNO);
  EXPECT_EQ(Dialogs::MessageDlg(u"Weiter?", mtConfirmation,
                                MsgDlgButton(mbYes) | MsgDlgButton(mbNo)),
            Controls::mrNo);
  Dialogs::ShowMessage(u"Fertig");
  Dialogs::TSaveDialog save(nullptr);
  save.Title = u"Speichern";
  s.ui.ChooseFile(u"/tmp/out.xml");
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, u"/tmp/out.xml");
  // No second file is queued, so the dialog is cancelled and keeps the name chosen before. It is
  // recorded all the same, which makes four calls with the two messages.
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName, u"/tmp/out.xml");
  ASSERT_EQ(s.ui.calls.size(), 4u);
  EXPECT_EQ(s.ui.calls[1].text, u"Fertig");
  EXPECT_EQ(s.ui.calls[1].answer, IDOK);
  EXPECT_EQ(s.ui.calls[2].subject, u"Speichern");
}

TEST(FormLayer, ReleasedFormsDieAtTheNextPump) {
  Session s;
  auto* dlg = new TTestDialog(nullptr);
  // The form frees itself through this action, so the test must not delete it as well.
  dlg->OnClose = [](System::TObject*, Forms::TCloseAction& a) { a = Forms::caFree; };
  dlg->Show();
  dlg->Close();
  // Close only marks the form for release; it lives on until the pump, so code still running in it
  // does not lose its object.
  EXPECT_EQ(TTestDialog::alive, 1);
  Forms::ProcessMessages();
  EXPECT_EQ(TTestDialog::alive, 0);
}

TEST(FormLayer, ChoiceControlsKeepOneSelectionAndReportChanges) {
  Forms::TForm form(nullptr);
  auto* a = Controls::Make<Stdctrls::TRadioButton>(&form, &form, u"a", 0, 0, 50, 17);
  auto* b = Controls::Make<Stdctrls::TRadioButton>(&form, &form, u"b", 0, 20, 50, 17);
  int clicks = 0;
  b->OnClick = [&](System::TObject*) { ++clicks; };
  a->SetChecked(true);
  // A click on one button clears the others of the same parent.
  b->Click();
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(clicks, 1);

  auto* group = Controls::Make<Extctrls::TRadioGroup>(&form, &form, u"g", 0, 40, 100, 60);
  group->Items().SetCommaText(u"Eins,Zwei");
  group->OnClick = [&](System::TObject*) { ++clicks; };
  // Only a change counts as a click: the first call is one, the repeat is none. 5 lies beyond the
  // two items, so the index becomes -1, which is a change again. With the radio button's click
  // that makes 3.
  group->SetItemIndex(1);
  group->SetItemIndex(1);
  group->SetItemIndex(5);
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_EQ(clicks, 3);

  auto* list = Controls::Make<Checklst::TCheckListBox>(&form, &form, u"l", 0, 0, 100, 60);
  list->Items().SetCommaText(u"x,y,z");
  list->Pick(2);
  // The tick and the selection are independent: item 0 is ticked while item 2 stays selected.
  list->SetChecked(0, true);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_TRUE(list->Selected(2));
  EXPECT_EQ(list->SelCount(), 1);
  EXPECT_TRUE(list->Checked(0));
  EXPECT_FALSE(list->Checked(1));
  // Deleting the selected item leaves no selection; it does not move to a neighbour.
  list->Items().Delete(2);
  EXPECT_EQ(list->ItemIndex(), -1);

  auto* combo = Controls::Make<Stdctrls::TComboBox>(&form, &form, u"c", 0, 0, 100, 21);
  combo->Items().SetCommaText(u"Alpha,Beta");
  combo->SetStyle(Stdctrls::csDropDownList);
  // A list without free text takes the first letters as a search, regardless of case: "b" selects
  // "Beta".
  combo->TypeText(u"b");
  EXPECT_EQ(combo->Text(), u"Beta");
}

TEST(FormLayer, ApplicationTitleIsTheRunTimesTitle) {
  ASSERT_NE(Forms::Application, nullptr);
  // The title is shared by the whole process, so it is saved here and put back at the end.
  const UnicodeString saved = Platform::ApplicationTitle();
  Forms::Application->SetTitle(u"ZQ Prüfung");
  EXPECT_EQ(Platform::ApplicationTitle(), u"ZQ Prüfung");
  // The title is one value reached from two sides: setting it on either one changes the answer of
  // the other.
  Platform::SetApplicationTitle(u"Anders");
  EXPECT_EQ(Forms::Application->Title(), u"Anders");
  EXPECT_FALSE(Forms::Application->ExeName().IsEmpty());
  Platform::SetApplicationTitle(saved);  // later tests see the title they expect
}

TEST(FormLayer, PictureShowsVisibleControlsAtTheirFormPositions) {
  TTestDialog dlg(nullptr);
  auto* panel = Controls::Make<Extctrls::TPanel>(&dlg, &dlg, u"fPanel", 10, 40, 100, 20);
  // The label's place is relative to its panel, while the picture needs it relative to the form:
  // 10 + 5 = 15 across, 40 + 3 + 24 = 67 down.
  auto* label = Controls::Make<Stdctrls::TLabel>(&dlg, panel, u"fLabel", 5, 3, 50, 13);
  label->SetCaption(u"Wert <1 && 2>");  // "&&" shows one "&"
  dlg.fEdit->SetText(u"Text");
  dlg.fBtn_Cancel->SetVisible(false);
  const std::string svg = Forms::FormToSvg(dlg);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Test &lt;&amp;&gt;"), std::string::npos);  // the caption bar
  // Absolute position: panel 10,40 plus label 5,3 below a 24-pixel caption bar.
  EXPECT_NE(svg.find("<g id=\"fLabel\" class=\"TLabel\">\n    <rect x=\"15\" y=\"67\" "
                     "width=\"50\" height=\"13\""),
            std::string::npos);
  // The doubled "&" is first reduced to one and then escaped for the picture, as are the angle
  // brackets.
  EXPECT_NE(svg.find("Wert &lt;1 &amp; 2&gt;"), std::string::npos);
  EXPECT_NE(svg.find(">Text<"), std::string::npos);
  EXPECT_EQ(svg.find("fBtn_Cancel"), std::string::npos);
}

TEST(FormLayer, PictureLetsAnEmptyOverlayShowWhatLiesBelow) {
  TTestDialog dlg(nullptr);
  auto* below = Controls::Make<Stdctrls::TLabel>(&dlg, &dlg, u"fBelow", 5, 5, 50, 13);
  below->SetCaption(u"darunter");
  // Made after fBelow and covering it entirely. It has no text, so a filled rectangle would hide
  // the label below.
  Controls::Make<Stdctrls::TLabel>(&dlg, &dlg, u"fOver", 0, 0, 200, 100);
  const std::string svg = Forms::FormToSvg(dlg);
  // The rectangle line of a control: the line after its group.
  auto rect = [&svg](const std::string& name) {
    // Looks for the group by its name and returns the whole line after it, or an empty text when
    // the control is not in the picture.
    const auto g = svg.find("<g id=\"" + name + "\"");
    if (g == std::string::npos) return std::string();
    const auto start = svg.find('\n', g) + 1;
    return svg.substr(start, svg.find('\n', start) - start);
  };
  EXPECT_NE(rect("fOver").find("fill=\"none\""), std::string::npos) << rect("fOver");
  EXPECT_EQ(rect("fBelow").find("fill=\"none\""), std::string::npos) << rect("fBelow");
}

TEST(FormLayer, PictureClipsTextsToTheirControlsAndShowsImagesAsPlaceholders) {
  TTestDialog dlg(nullptr);
  auto* label = Controls::Make<Stdctrls::TLabel>(&dlg, &dlg, u"fLbl_Head", 5, 5, 40, 13);
  label->SetCaption(u"Add-in für TESTER");
  auto* image = Controls::Make<Extctrls::TImage>(&dlg, &dlg, u"fImg_Logo", 60, 5, 32, 32);
  image->SetPicture(u"/tmp/vard-logo-1234.bmp");
  const std::string svg = Forms::FormToSvg(dlg);
  // The label's text is clipped to the label's own rectangle.
  const auto g = svg.find("<g id=\"fLbl_Head\"");
  ASSERT_NE(g, std::string::npos);
  // Cut to this one group, so that a clip of another control cannot satisfy the checks.
  const std::string group = svg.substr(g, svg.find("</g>", g) - g);
  const auto clip = group.find("<clipPath id=\"");
  ASSERT_NE(clip, std::string::npos) << group;
  const auto idStart = clip + std::string("<clipPath id=\"").size();
  // The id is read from the picture instead of being assumed; what matters is that the text refers
  // to the clip defined beside it.
  const std::string id = group.substr(idStart, group.find('"', idStart) - idStart);
  // The clip is the label's own rectangle, moved down by the caption bar: 5 + 24 = 29.
  EXPECT_NE(group.find("<clipPath id=\"" + id + "\"><rect x=\"5\" y=\"29\" width=\"40\" "
                       "height=\"13\"/></clipPath>"),
            std::string::npos)
      << group;
  EXPECT_NE(group.find("clip-path=\"url(#" + id + ")\">"), std::string::npos) << group;
  // An image shows its name in a placeholder, never its file: in the
  // middle, broken after a blank or "_" and as small as it must be to fit.
  EXPECT_EQ(svg.find("vard-logo-1234"), std::string::npos);
  // The lines are centred on the image: 60 + 32 / 2 = 76. The name is too wide for 32 pixels in
  // one line and breaks after its "_", which gives "fImg_" and "Logo" below the word "Bild".
  EXPECT_TRUE(std::regex_search(svg, std::regex(R"re(font-size="8"[^>]* text-anchor="middle"><tspan x="76" [^>]*>Bild</tspan>)re"
                                                R"re(<tspan x="76" [^>]*>fImg_</tspan><tspan x="76" [^>]*>Logo</tspan>)re")))
      << svg;
}

}  // namespace
