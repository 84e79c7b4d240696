// The host-link mechanisms in-process: host function call sites, linked
// objects, the export map, the class registry and the form-class queue.
#include "AW_MenuItem.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AW_AddIn.h"
#include "AW_Module.h"
#include "TestHost.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"
#include "_AW_LinkSupport.h"

namespace {

// A test host whose record is the add-in's link record, without PLOVA.
class LinkSupport : public ::testing::Test {
 protected:
  // The link record is set for the whole process, so the one found here is kept and put back in
  // TearDown. Otherwise later tests would point into a destroyed TestHost.
  void SetUp() override {
    previous_ = AW::GetLinkRecord();
    AW::SetLinkRecord(&host.Record());
  }
  void TearDown() override {
    // Modules and menu items that Init made belong to the host, which deletes them.
    for (auto& [handle, link] : host.links) {
      // Links already given back are skipped, since their object may be gone. The class name picks
      // the cast below because link.object is untyped.
      if (!link.live) continue;
      if (link.cls == "CM_SafetyTester" || link.cls == "CM_FunctionTester") {
        AW::ExportDelObject(static_cast<AW::AObject*>(link.object));
        link.live = false;
      } else if (link.cls == "CMenuItem" && link.object) {
        AW::ExportDelObject(static_cast<AW::CMenuItem*>(link.object));
        link.live = false;
      }
    }
    // This comes after the deletions, so whatever they ask of the host still reaches this test's
    // record.
    AW::SetLinkRecord(previous_);
  }
  TH::TestHost host;
  Platform::ScriptedUi ui;
  // Must stay below ui: members are destroyed in reverse order, so the guard goes while the ui it
  // refers to still exists.
  Platform::UiGuard guard{ui};

 private:
  AW::HostLinkRecord* previous_ = nullptr;
};

// Turns the add-in's strings into UTF-8, so that they can be searched and compared as std::string.
std::string Text(const UnicodeString& s) { return s.ToUtf8(); }

TEST_F(LinkSupport, HostFunctionResolvedToNullIsKeptAndRaisesNamingIt) {
  AW::HostFunction<void, std::int32_t> fn("CNowhere", "Missing");
  EXPECT_FALSE(fn.Available());
  EXPECT_FALSE(fn.Available());
  // Caught by hand instead of with EXPECT_THROW, because the message has to name the class and the
  // function.
  try {
    fn(1);
    FAIL() << "called through a null host function";
  } catch (const System::Exception& e) {
    EXPECT_NE(Text(e.Message).find("CNowhere.Missing"), std::string::npos);
  }
  // Two Available() calls and one attempted call share a single lookup, so a null result is
  // remembered just as a found function is.
  EXPECT_EQ(host.Resolutions("CNowhere", "Missing"), 1);
}

TEST_F(LinkSupport, HostFunctionIsNotResolvedBeforeTheLinkExists) {
  AW::SetLinkRecord(nullptr);
  AW::HostFunction<const char16_t*, std::int32_t> fn("CAddIn", "GetAppTitle");
  // Unlike a null answer from the host, a missing link must not be remembered; the same object has
  // to resolve once the record is set.
  EXPECT_FALSE(fn.Available());
  AW::SetLinkRecord(&host.Record());
  ASSERT_TRUE(fn.Available());
  EXPECT_EQ(std::u16string(fn(0)), u"ZQ");
  EXPECT_EQ(host.Resolutions("CAddIn", "GetAppTitle"), 1);
}

TEST_F(LinkSupport, LinkToHostAsksForACounterpartOnlyInOwningModeWithoutHandle) {
  int object = 0;
  struct Case {
    int mode;
    AW::TLink handle;
    bool asks;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, 55, false}, {0, 55, false}};
  for (const Case& c : cases) {
    // The host's count runs on over the cases, so each case compares against its own starting
    // value.
    const int before = host.CountCalls("CMenuItem.NewLink");
    const AW::TLink link = AW::LinkToHost(&object, c.mode, c.handle, "CMenuItem");
    EXPECT_EQ(host.CountCalls("CMenuItem.NewLink") - before, c.asks ? 1 : 0);
    if (c.asks) {
      EXPECT_TRUE(host.links.at(link).live);
      EXPECT_EQ(host.links.at(link).object, &object);
      AW::ReleaseLink(const_cast<AW::TLink&>(link), "CMenuItem");
    } else {
      // Without a request the handle comes back unchanged: 55 stays 55 in either mode, and 0 in
      // mode 0 stays 0.
      EXPECT_EQ(link, c.handle);
    }
  }
  EXPECT_EQ(host.LiveLinks(), 0u);
  EXPECT_TRUE(host.linkErrors.empty());
}

TEST_F(LinkSupport, ReleaseLinkSendsOneDelLinkAndClearsTheHandle) {
  int object = 0;
  AW::TLink link = AW::LinkToHost(&object, 1, 0, "CValues");
  ASSERT_NE(link, 0);
  AW::ReleaseLink(link, "CValues");
  EXPECT_EQ(link, 0);
  // The first release set the handle to 0, which turns this second one into a no-op; the count of
  // 1 below depends on it.
  AW::ReleaseLink(link, "CValues");
  EXPECT_EQ(host.CountCalls("CValues.DelLink"), 1);
  EXPECT_TRUE(host.linkErrors.empty());
}

TEST_F(LinkSupport, MissingDelLinkIsReportedButNeverThrowsFromADestructor) {
  host.Withdraw("CResults", "DelLink");
  ui.Answer(Platform::IDYES);  // even a "throw" answer must not leave the release
  AW::TLink link = 4711;
  EXPECT_NO_THROW(AW::ReleaseLink(link, "CResults"));
  // The handle is cleared even though no DelLink could be sent, so a repeated release would not
  // report again.
  EXPECT_EQ(link, 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The box text carries the unit and the line number that the assertion reports, so a change to
  // either there has to be made here too.
  EXPECT_NE(Text(ui.boxes[0].text).find("_AW_LinkSupport\nLine 67"), std::string::npos);
}

// Ties a link to an object's lifetime. Proxy(0, 1) asks the host for a counterpart and its
// destructor gives it back; Proxy(321, 0) just keeps the handle 321.
struct Proxy {
  Proxy(AW::TLink handle, int mode) : link(AW::LinkToHost(this, mode, handle, "CLST")) {}
  ~Proxy() { AW::ReleaseLink(link, "CLST"); }
  void SetLink(AW::TLink l) { link = l; }
  AW::TLink link;
};

TEST_F(LinkSupport, NewObjectWithHandleZeroAssertsThenWrapsWithoutCounterpart) {
  ui.Answer(Platform::IDNO);
  auto* p = static_cast<Proxy*>(AW::ExportNewObject<Proxy>(0));
  ASSERT_NE(p, nullptr);
  // Handle 0 leaves nothing to wrap, but answering the box with IDNO lets construction go on, and
  // the object ends up without a link.
  EXPECT_EQ(p->link, 0);
  EXPECT_EQ(host.CountCalls("CLST.NewLink"), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(Text(ui.boxes[0].text).find("_AW_LinkSupport\nLine 98"), std::string::npos);
  AW::ExportDelObject(p);
}

TEST_F(LinkSupport, DelObjectOfAWrappedHostObjectSendsNoDelLink) {
  auto* p = static_cast<Proxy*>(AW::ExportNewObject<Proxy>(321));
  EXPECT_EQ(p->link, 321);
  // The destructor calls ReleaseLink, which would send DelLink for 321. The export therefore has
  // to clear the link before it destroys the object.
  AW::ExportDelObject(p);
  // Deleting null is accepted. The type is spelled out because nullptr gives the template nothing
  // to deduce it from.
  AW::ExportDelObject<Proxy>(nullptr);
  EXPECT_EQ(host.CountCalls("CLST.DelLink"), 0);
  // An object the add-in owns gives its counterpart back exactly once.
  { Proxy owned(0, 1); }
  // The inner block has already destroyed the owned object, so both halves of its exchange can be
  // counted; the wrapped one above added nothing to either.
  EXPECT_EQ(host.CountCalls("CLST.NewLink"), 1);
  EXPECT_EQ(host.CountCalls("CLST.DelLink"), 1);
  EXPECT_EQ(host.LiveLinks(), 0u);
}

// These two are not called here; they just give the export map two different functions to tell
// apart.
void AWCALL First() {}
void AWCALL Second() {}

TEST_F(LinkSupport, DuplicateExportKeyAssertsAndTheLaterFunctionWins) {
  ui.Answer(Platform::IDNO);
  KW::RegisterExportedFunction(KW::Fn<&First>(), "TestClass", "Twice");
  EXPECT_TRUE(ui.boxes.empty());
  KW::RegisterExportedFunction(KW::Fn<&Second>(), "TestClass", "Twice");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(Text(ui.boxes[0].text).find("KW_FunctionExportMap\nLine 39"), std::string::npos);
  EXPECT_EQ(KW::FindExportedFunction("TestClass", "Twice"), KW::Fn<&Second>());
  // Lookup is case-sensitive, so "twice" does not find "Twice".
  EXPECT_EQ(KW::FindExportedFunction("TestClass", "twice"), nullptr);
}

void* AWCALL NoFactory(AW::TLink) { return nullptr; }

TEST_F(LinkSupport, HostWithoutAddClassAssertsAndTheRegistryIsStillFreed) {
  AW::RegisterClassFactory("Test::CNothing", &NoFactory);
  // Makes sure that something is pending; otherwise the count of 0 after registration would prove
  // nothing.
  ASSERT_GT(AW::PendingClassCount(), 0u);
  host.Callbacks().AddClass = nullptr;
  ui.Answer(Platform::IDNO);
  EXPECT_NO_THROW(AW::RegisterClassesWithHost(&host.Record()));
  EXPECT_EQ(AW::PendingClassCount(), 0u);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(Text(ui.boxes[0].text).find("AW_RegisteredClasses\nLine 156"), std::string::npos);
}

TEST_F(LinkSupport, FormClassesQueueBeforeTheLinkAndGoToTheHostAfterIt) {
  static const System::TMetaClass early("TEarlyForm", nullptr);
  static const System::TMetaClass late("TLateForm", nullptr);
  AW::SetLinkRecord(nullptr);
  AW::AAddIn::RegisterFormClass(AW::AAddIn::Instance(), &early);
  ASSERT_NE(AW::QueuedFormClasses(), nullptr);
  EXPECT_TRUE(host.registeredFormClasses.empty());
  AW::SetLinkRecord(&host.Record());
  AW::AAddIn::RegisterFormClass(AW::AAddIn::Instance(), &late);
  // Setting the link does not send the queue by itself: the late class goes straight to the host
  // while the early one waits for RunInit.
  EXPECT_EQ(host.registeredFormClasses, std::vector<std::string>{"TLateForm"});
  AW::AAddIn::Instance()->RunInit();
  // A lower bound, because RunInit may register form classes of its own; what matters is that the
  // queued one arrives last.
  ASSERT_GE(host.registeredFormClasses.size(), 2u);
  EXPECT_EQ(host.registeredFormClasses.back(), "TEarlyForm");
  EXPECT_EQ(AW::QueuedFormClasses(), nullptr);
}

TEST_F(LinkSupport, QueueIsFreedWhenTheHostCannotRegisterFormClasses) {
  static const System::TMetaClass form("TQueuedForm", nullptr);
  AW::SetLinkRecord(nullptr);
  AW::AAddIn::RegisterFormClass(AW::AAddIn::Instance(), &form);
  AW::SetLinkRecord(&host.Record());
  host.Withdraw("CAddIn", "RegisterFormClass");
  AW::AAddIn::Instance()->RunInit();
  // The entry is dropped, not kept for another try, when the host lacks the function.
  EXPECT_EQ(AW::QueuedFormClasses(), nullptr);
  EXPECT_TRUE(host.registeredFormClasses.empty());
}

// Returns -1 because that value shows how the result is widened: sign-extended to 64 bits it stays
// -1, zero-extended it would become 4294967295.
class MinusOne : public AW::AAddIn {
 public:
  UnicodeString GetAddInName() override { return u"T"; }
  UnicodeString GetVersionText() override { return u"1"; }
  UnicodeString GetCopyrightText() override { return u"c"; }
  std::int32_t DoCommandLine(AW::THostValue) override { return -1; }
};

TEST_F(LinkSupport, AddInBaseDefaultsAndDoCommandLine64SignExtends) {
  // Kept for the rest of the process: the add-in object is a singleton whose
  // pointer nothing clears.
  static MinusOne a;
  {
    EXPECT_EQ(AW::AAddIn::Instance(), &a);
    std::int64_t r = 0;
    EXPECT_EQ(a.DoCommandLine64(0, &r), -1);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(a.HasTesterDetection());
    EXPECT_FALSE(a.HasHelp());
    EXPECT_FALSE(a.HasOptionsDialog());
    // Not linked: the folder of the module that holds the add-in's code.
    const UnicodeString path = a.GetAddInPath();
    ASSERT_FALSE(path.IsEmpty());
    // UnicodeString counts from 1, so the index Length() is the last character, not one past it.
    EXPECT_EQ(path[path.Length()], u'/');
    EXPECT_EQ(host.CountCalls("CAddIn.GetAddInPath"), 0);
  }
}

TEST_F(LinkSupport, HostServicesCopyTheHostsTexts) {
  AW::AAddIn* a = AW::AAddIn::Instance();
  ASSERT_NE(a, nullptr);
  host.addInFileNameWithoutExt = u"VARDOLIN_R8";
  host.logPath = u"/logs/";
  EXPECT_EQ(a->GetAppTitle(), u"ZQ");
  EXPECT_EQ(a->GetEmployeeNo(), u"4711");
  host.Withdraw("CAddIn", "GetAddInFileName");
  // A function the host lacks gives an empty text instead of an exception.
  EXPECT_TRUE(a->GetAddInFileName().IsEmpty());
  EXPECT_EQ(a->GetAddInFileNameWithoutExt(), u"VARDOLIN_R8");
  // Joined from the host's log path, the file name without extension and ".log". Both host fields
  // must be set before this first call, as the result is kept.
  EXPECT_EQ(a->GetHostLogFileName(), u"/logs/VARDOLIN_R8.log");
  host.logPath = u"/elsewhere/";
  EXPECT_EQ(a->GetHostLogFileName(), u"/logs/VARDOLIN_R8.log");  // kept once built
  AW::CAppVersionInfo info;
  host.appVersionInfo.Flags[12] = 1;
  host.appVersionInfo.Size = 99;
  a->GetAppVersionInfo(info);
  // The host's record says 99, so Size is not taken over from it, while the flag set above does
  // come through.
  EXPECT_EQ(info.Size, 3);
  EXPECT_TRUE(info.SupportsTaskKinds());
}

std::int32_t AWCALL RaisesAssertion(std::int32_t) {
  ::AssertionFailed("x > 0", "test", 1);
  // Reached only if the assertion returns. The table expects 0, not 5, because the IDYES answer
  // makes it throw.
  return 5;
}
std::int32_t AWCALL RaisesRunTimeError(std::int32_t) {
  throw System::Sysutils::Exception(u"Port kaputt");
}
std::int32_t AWCALL RaisesCancel(std::int32_t) { throw epUserCancel; }
// Throws a plain int, which no handler for an exception class matches, so it needs the catch-all.
std::int32_t AWCALL RaisesSomethingElse(std::int32_t) { throw 42; }
std::int32_t AWCALL Answers(std::int32_t v) { return v + 1; }

TEST_F(LinkSupport, ExportsKeepWhatTheyRaiseFromTheHostAndReportIt) {
  using Fn = std::int32_t(AWCALL*)(std::int32_t);
  struct Case {
    const char* name;
    // Held untyped, as KW::Fn hands it out, and cast back to Fn for the call; each function in the
    // table must therefore have exactly that signature.
    void* exported;
    std::int32_t result;
    std::vector<std::string> boxes;  // texts shown, in order
  } cases[] = {
      {"assertion", KW::Fn<&RaisesAssertion>(), 0, {"Internal error"}},
      {"run-time error", KW::Fn<&RaisesRunTimeError>(), 0, {"Port kaputt"}},
      {"user cancel", KW::Fn<&RaisesCancel>(), 0, {}},
      {"anything else", KW::Fn<&RaisesSomethingElse>(), 0, {"Unbekannter Fehler"}},
      {"no failure", KW::Fn<&Answers>(), 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.boxes.clear();
    ui.Answer(Platform::IDYES);  // the assertion box: throw it
    // Starts at -1, which no case expects, so a call that fails to deliver a result cannot pass
    // for the 0 of a caught failure.
    std::int32_t result = -1;
    EXPECT_NO_THROW(result = reinterpret_cast<Fn>(c.exported)(7));
    EXPECT_EQ(result, c.result);
    std::vector<std::string> shown;
    // The assertion box is recognised by its caption, the others by their text. A user cancel must
    // leave the list empty.
    for (const auto& b : ui.boxes)
      shown.push_back(Text(b.caption) == "Internal error" ? "Internal error" : Text(b.text));
    EXPECT_EQ(shown, c.boxes);
  }
}

}  // namespace
