// Form creators: one form per creator, who owns it, the hourglass cursor,
// the class registry and the add-in's form classes handed to the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "AWE_FormCreator.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "FormPicture.h"
#include "FormTestSupport.h"
#include "TestHost.h"
#include "U_BTL_ProgressDLG.h"

// The add-in's two entry points, linked into the test program. The last test passes them to
// TestHost, so that host and add-in run in one process and share its link record and form classes.
extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace {

using FormTest::TTestDialog;

// Shows what goes on while a form is built. When the constructor throws, the base part is already
// complete, so C++ runs the destructor of TTestDialog but not that of this class.
class TChildDialog : public TTestDialog {
  VCL_DECLARE_CLASS()
 public:
  explicit TChildDialog(Classes::TComponent* owner) : TTestDialog(owner) {
    if (failNext) {
      // Cleared before the throw, so that just one creation fails and a second try on the same
      // pointer can succeed.
      failNext = false;
      throw System::Sysutils::Exception(u"cannot build");
    }
    // Noted inside the constructor because the hourglass is gone again by the time the caller has
    // the form.
    cursorSeen = Forms::Screen->Cursor();
  }
  static inline bool failNext = false;
  static inline Controls::TCursor cursorSeen = 0;
};
VCL_DEFINE_CLASS(TChildDialog, TTestDialog)

// Classes that only one test creates creators of.
class TRegisteredDialog : public TTestDialog {
  // The registry test expects this class to be absent until its own creator registers it; a
  // creator elsewhere could spoil the first check.
  VCL_DECLARE_CLASS()
  using TTestDialog::TTestDialog;
};
VCL_DEFINE_CLASS(TRegisteredDialog, TTestDialog)
class TQueuedDialog : public TTestDialog {
  // The queue test expects this class as the last one queued and the last one handed over.
  VCL_DECLARE_CLASS()
  using TTestDialog::TTestDialog;
};
VCL_DEFINE_CLASS(TQueuedDialog, TTestDialog)

// Puts the application and the screen back as they were.
struct AppScope {
  Forms::TApplication* app = Forms::Application;
  Forms::TScreen* screen = Forms::Screen;
  // Declared first in a test, the scope is destroyed last, after creators and form pointers.
  // Application and screen get their saved pointers back; main form and cursor go to null and the
  // default, whatever they were before.
  ~AppScope() {
    Forms::Application = app;
    Forms::Screen = screen;
    app->SetMainForm(nullptr);
    screen->SetCursor(Controls::crDefault);
  }
};

TEST(FormCreators, CreateMakesOneFormThatTheCreatorOwnsWithoutAMainForm) {
  AppScope scope;
  TTestDialog* dlg = nullptr;
  {
    BTL::GAuto_FormCreator<TTestDialog> creator(&dlg, false, false);
    creator.Create();
    TTestDialog* first = dlg;
    // A second Create keeps the form there is: the pointer is the same and only one form is alive.
    creator.Create();
    EXPECT_EQ(dlg, first);
    EXPECT_EQ(TTestDialog::alive, 1);
    EXPECT_TRUE(creator.Owned());
    // Without a main form the form has no owner, so the creator has to delete it. It then clears
    // the caller's pointer, which must therefore outlive the creator.
    EXPECT_EQ(dlg->Owner(), nullptr);
  }
  EXPECT_EQ(dlg, nullptr);
  EXPECT_EQ(TTestDialog::alive, 0);

  Forms::Application = nullptr;  // no application at all: owned as well
  BTL::GAuto_FormPtr<TTestDialog> ptr;
  // The first access through the pointer builds the form. The pointer dies before the scope does,
  // so the form is also freed while there is no application.
  EXPECT_EQ(ptr->ClassName(), std::string("TTestDialog"));
  EXPECT_TRUE(ptr.Owned());
}

TEST(FormCreators, WithAMainFormTheApplicationOwnsTheForm) {
  AppScope scope;
  Forms::TForm mainForm(nullptr);
  Forms::Application->SetMainForm(&mainForm);
  TTestDialog* dlg = nullptr;
  {
    BTL::GAuto_FormCreator<TTestDialog> creator(&dlg);
    creator.Create();
    EXPECT_FALSE(creator.Owned());
    EXPECT_EQ(dlg->Owner(), Forms::Application);
    EXPECT_EQ(Forms::Application->MainForm(), &mainForm);
  }
  EXPECT_EQ(TTestDialog::alive, 1);
  // The application owns this form and would keep it beyond the test. Deleting it here brings the
  // count of living forms back to 0 for the checks that follow.
  delete dlg;
  // A form pointer owns its form even then.
  {
    AWE::GAuto_FormPtr<TTestDialog> ptr;
    EXPECT_NE(ptr.GetForm(), nullptr);
    EXPECT_TRUE(ptr.Owned());
  }
  EXPECT_EQ(TTestDialog::alive, 0);
}

TEST(FormCreators, HourglassDuringCreationUnlessAProgressDialogIsShown) {
  AppScope scope;
  // The log already holds the changes of earlier tests, so the expected list starts as a copy and
  // gets the two entries of one creation.
  std::vector<Controls::TCursor> expected = Forms::Screen->CursorLog();
  expected.insert(expected.end(), {Controls::crHourGlass, Controls::crDefault});
  {
    BTL::GAuto_FormPtr<TChildDialog> ptr;
    ptr.GetForm();
    EXPECT_EQ(TChildDialog::cursorSeen, Controls::crHourGlass);
    EXPECT_EQ(Forms::Screen->CursorLog(), expected);
  }
  {
    TProgressDLG progress(nullptr);
    progress.Start(0);
    BTL::GAuto_FormPtr<TChildDialog> ptr;
    ptr.GetForm();
    EXPECT_EQ(TChildDialog::cursorSeen, Controls::crDefault);
    progress.Finish();
  }
  // The log is still the one from before the progress dialog: the hourglass was not set and taken
  // back, it was never set.
  EXPECT_EQ(Forms::Screen->CursorLog(), expected);
  // Already the hourglass: nothing set, nothing restored.
  Forms::Screen->SetCursor(Controls::crHourGlass);
  {
    BTL::CHourGlassCursor cursor;
    // An inactive guard has changed nothing, so its end must leave the hourglass to whoever set
    // it.
    EXPECT_FALSE(cursor.Active());
  }
  EXPECT_EQ(Forms::Screen->Cursor(), Controls::crHourGlass);
  Forms::Screen = nullptr;
  BTL::CHourGlassCursor noScreen;
  EXPECT_FALSE(noScreen.Active());
}

TEST(FormCreators, AFailingFormLeavesThePointerNullAndTheCursorRestored) {
  AppScope scope;
  BTL::GAuto_FormPtr<TChildDialog> ptr;
  TChildDialog::failNext = true;
  // The exception reaches the caller, but the hourglass is taken back on the way and no half-built
  // form stays in the pointer. The next GetForm starts afresh.
  EXPECT_THROW(ptr.GetForm(), System::Sysutils::Exception);
  EXPECT_FALSE(ptr.Exists());
  EXPECT_EQ(Forms::Screen->Cursor(), Controls::crDefault);
  EXPECT_NE(ptr.GetForm(), nullptr);
}

TEST(FormCreators, RegistryEntersFormClassesByModuleUpToThePlainForm) {
  TTestDialog* a = nullptr;
  TRegisteredDialog* b = nullptr;
  BTL::GAuto_FormCreator<TTestDialog> ca(&a);
  // Making the creator is enough to register the class; Create is not called. The module is found
  // by the test program's name in capitals, so renaming the program breaks this lookup.
  BTL::CClassModule* module = BTL::GetClassModules().Find(u"UNIT_TESTS");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module->Path().Pos(u"/unit_tests"), 0);
  // The unit's own creators registered the library's dialogs at load.
  EXPECT_EQ(module->Classes().count("TProgressDLG"), 1u);
  EXPECT_EQ(module->Classes().count("TTestDialog"), 1u);
  EXPECT_EQ(module->Classes().count("TRegisteredDialog"), 0u);
  EXPECT_EQ(module->Classes().count("TForm"), 0u);
  BTL::GAuto_FormCreator<TRegisteredDialog> cb(&b);
  EXPECT_EQ(module->Classes().count("TRegisteredDialog"), 1u);
  // Further creators of the same module add no reference to it.
  EXPECT_EQ(module->RefCount(), 1);

  BTL::CClasses classes;
  classes.Register(TRegisteredDialog::StaticClass(), true);
  // Two entries: the class and its ancestor TTestDialog. The climb stops before TForm.
  EXPECT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes.count("TTestDialog"), 1u);
}

TEST(FormCreators, ComponentsAreListedDepthFirstIntoTheGivenClass) {
  Forms::TForm form(nullptr);
  // None of these is deleted by hand: the form frees what it owns, and holder frees inner.
  auto* empty = new Extctrls::TPanel(&form);
  auto* holder = new Extctrls::TPanel(&form);
  auto* inner = new Stdctrls::TLabel(holder);
  auto* last = new Extctrls::TTimer(&form);
  // The class decides which components are entered, not which are listed. Both panels are window
  // controls, so inner follows holder, while the timer is none and is listed all the same. With
  // TForm no panel is entered, inner drops out and 3 remain.
  BTL::CComponents deep(&form, Controls::TWinControl::StaticClass());
  ASSERT_EQ(deep.Count(), 4u);
  EXPECT_EQ(deep.Item(0), empty);
  EXPECT_EQ(deep.Item(1), holder);
  EXPECT_EQ(deep.Item(2), inner);
  EXPECT_EQ(deep.Item(3), last);
  BTL::CComponents flat(&form, Forms::TForm::StaticClass());
  EXPECT_EQ(flat.Count(), 3u);
  EXPECT_TRUE(BTL::IsKindOf(holder, Controls::TControl::StaticClass()));
  EXPECT_FALSE(BTL::IsKindOf(last, Controls::TControl::StaticClass()));
}

class Counted : public UTL::AAutoObj {
 public:
  explicit Counted(int& deaths) : deaths_(deaths) {}
  ~Counted() override { ++deaths_; }

 private:
  int& deaths_;
};

TEST(FormCreators, ReferenceCountsDestroyOnTheLastReleaseAndReportMisuse) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  ui.defaultAnswer = Platform::IDNO;
  int deaths = 0;
  // A new object counts 0 references. Two AddRef and two Release take it to 2, 1 and 0, and
  // reaching 0 deletes it, so obj must not be used after that.
  auto* obj = new Counted(deaths);
  obj->AddRef();
  obj->AddRef();
  obj->Release();
  EXPECT_EQ(deaths, 0);
  obj->Release();
  EXPECT_EQ(deaths, 1);

  // This one lives on the stack and must not be deleted by a Release. The first takes it from 0 to
  // -1, which neither destroys nor reports; only the next one brings up the box.
  Counted spare(deaths);
  spare.Release();
  EXPECT_EQ(spare.RefCount(), -1);
  EXPECT_TRUE(ui.boxes.empty());
  spare.Release();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.Pos(u"Unexpected AutoObj release"), 0);
  spare.AddRef();
  spare.AddRef();
  spare.AddRef();
  spare.AddRef();  // back to 0: no report when it dies
}

TEST(FormCreators, AddInFormClassesQueueBeforeInitAndGoToTheHostAfter) {
  // Without a link record the add-in is in its state before Init, where form classes can only be
  // queued.
  AW::SetLinkRecord(nullptr);
  TQueuedDialog* a = nullptr;
  AWE::GAuto_FormCreator<TQueuedDialog> queued(&a);
  const AW::CClassVector* queue = AW::QueuedFormClasses();
  ASSERT_NE(queue, nullptr);
  // Only the last entry is checked, since creators made earlier may have queued classes of their
  // own.
  EXPECT_EQ((*queue)[queue->Count() - 1], TQueuedDialog::StaticClass());

  TH::TestHost host;
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  host.CallPlova();
  // The entry call alone hands nothing over; the queue is emptied by Init and is gone afterwards.
  EXPECT_TRUE(host.registeredFormClasses.empty());
  host.Init();
  ASSERT_FALSE(host.registeredFormClasses.empty());
  EXPECT_EQ(host.registeredFormClasses.back(), "TQueuedDialog");
  EXPECT_EQ(AW::QueuedFormClasses(), nullptr);
  const int calls = host.CountCalls("CAddIn.RegisterFormClass");

  TChildDialog* b = nullptr;
  AWE::GAuto_FormCreator<TChildDialog> direct(&b);
  EXPECT_EQ(host.registeredFormClasses.back(), "TChildDialog");
  // With the host connected, a new creator registers its class at once, in exactly one call.
  EXPECT_EQ(host.CountCalls("CAddIn.RegisterFormClass"), calls + 1);

  // The host draws any registered class.
  const std::string file = ::testing::TempDir() + "form.svg";
  TH::WriteFormPicture(TH::FindFormClass(host, "TChildDialog"), file);
  std::ifstream in(file);
  std::stringstream svg;
  svg << in.rdbuf();
  EXPECT_NE(svg.str().find("id=\"fBtn_Ok\""), std::string::npos);
  // The form built for the picture is gone again once the file is written.
  EXPECT_EQ(TTestDialog::alive, 0);
  std::remove(file.c_str());
  EXPECT_EQ(TH::FindFormClass(host, "TNothing"), nullptr);
  // In-process the host deletes the module objects of Init itself.
  for (auto& [handle, link] : host.links)
    if (link.live && (link.cls == "CM_SafetyTester" || link.cls == "CM_FunctionTester"))
      host.Call<void>("AObject", "DelObject", link.object);
  // The host is local to this test, so the record must not lead later tests to it.
  AW::SetLinkRecord(nullptr);
}

}  // namespace
