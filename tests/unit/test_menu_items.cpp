// Menu items and user rights against the in-process test host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AW_MenuItem.h"
#include "AW_UserRights.h"
#include "InProcessHost.h"
#include "Menus.h"
#include "TestHost.h"
#include "UiDriver.h"

namespace {

class MenusAndRights : public ::testing::Test {
 protected:
  // The calls to "CMenuItem" and "CUserRights" functions, in order, without
  // their arguments.
  std::vector<std::string> HostCalls(const std::string& cls) const {
    // The dot is part of the comparison, so a class whose name merely begins with cls does not
    // match. The cut at the first blank removes the arguments; a line without a blank is kept
    // whole.
    std::vector<std::string> calls;
    for (const std::string& line : host.callLog)
      if (line.compare(0, cls.size() + 1, cls + ".") == 0)
        calls.push_back(line.substr(0, line.find(' ')));
    return calls;
  }

  // The order of the members matters: the host must exist before linked is built from it, and the
  // scripted user interface before its guard. Destruction runs the other way round.
  TH::TestHost host;
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  TestSupport::LinkedRecord linked{host};  // the host reaches the exported methods
};

class Receiver : public AW::ACommandReceiver {
 public:
  // Notes the item, then passes the click on to the base class, which ends in OnCommand(). Without
  // that call the commands list would stay empty.
  void OnMenuItemClick(AW::CMenuItem* item, std::int32_t command) override {
    items.push_back(item);
    ACommandReceiver::OnMenuItemClick(item, command);
  }
  void OnCommand(std::int32_t command) override { commands.push_back(command); }
  // Plain observers; the items belong to the tests and may already be deleted.
  std::vector<AW::CMenuItem*> items;
  std::vector<std::int32_t> commands;
};

TEST_F(MenusAndRights, GetUserInfoWithoutTheHostFunctionIsFalseAndLeavesTheRecord) {
  // Met in a process of its own, so that the host without "GetUserInfo"
  // leaves no trace in later tests. A fork without a new start of the
  // program: the 32-bit build's program runs under qemu-i386, which cannot
  // start it anew.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The statement runs in a forked child, so the withdrawn function is still there for the parent.
  // Expectations in the child would not reach the parent, so everything is folded into one result
  // and reported as exit code 0.
  EXPECT_EXIT(
      {
        host.Withdraw("CUserRights", "GetUserInfo");
        AW::CUserRights rights;
        AW::CUserInfo info;
        const bool ok = !rights.GetUserInfo(&info) && info.Id == -1 && info.Number == 0 &&
                        info.SignatureName().IsEmpty() &&
                        host.CountCalls("CUserRights.GetUserInfo") == 0;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MenusAndRights, UserRightsAskTheHostForTheCurrentUser) {
  {
    AW::CUserRights rights;
    const AW::TLink link = rights.GetLink();
    EXPECT_EQ(host.links.at(link).cls, "CUserRights");
    AW::CUserInfo info;
    ASSERT_TRUE(rights.GetUserInfo(&info));
    EXPECT_EQ(info.SignatureName(), u"M. Prüfer");
    EXPECT_EQ(info.Id, 1);

    // All four fields of a privilege have to match, so neither 6 in the third place nor 0 in the
    // last is covered by this entry.
    host.userRights.granted = {{u"GLOBAL", u"TESTING", 5, -1}};
    EXPECT_TRUE(rights.HasPrivilege(u"GLOBAL", u"TESTING", 5, -1));
    EXPECT_FALSE(rights.HasPrivilege(u"GLOBAL", u"TESTING", 6, -1));
    EXPECT_FALSE(rights.HasPrivilege(u"GLOBAL", u"TESTING", 5, 0));
    // A question asked again is answered again and kept once.
    EXPECT_FALSE(rights.HasPrivilege(u"GLOBAL", u"TESTING", 6, -1));
    // Four questions were asked, but the one with 6 came twice, which leaves three entries in the
    // order of their first asking.
    ASSERT_EQ(host.userRights.questions.size(), 3u);
    EXPECT_EQ(host.userRights.questions[1],
              (TH::HostUserRights::Privilege{u"GLOBAL", u"TESTING", 6, -1}));
  }
  // The inner block has ended, so the destructor of rights must have given its link back by now.
  EXPECT_EQ(host.LiveLinks("CUserRights"), 0u);
}

TEST_F(MenusAndRights, NewItemIsInsertedOnlyWithMenuAndPosition) {
  // Both numbers must differ from zero for an insertion. A menu of -1 counts as given, so the test
  // is for zero and not for a positive number.
  struct Case {
    std::int32_t menu, position;
    bool inserted;
  } cases[] = {{0, 0, false}, {2, 0, false}, {0, 3, false}, {2, 3, true}, {-1, 7, true}};
  for (const Case& c : cases) {
    // Drops the calls of the previous case, including its DelLink, so that the expected list can
    // be compared as a whole.
    host.callLog.clear();
    Receiver receiver;
    // The caller owns the created item and deletes it below; the receiver is declared earlier and
    // so outlives it.
    AW::CMenuItem* item = AW::CMenuItem::CreateMenuItem(&receiver, 204, u"Datei", c.menu, c.position);
    std::vector<std::string> expected = {"CMenuItem.NewLink", "CMenuItem.SetCommand",
                                         "CMenuItem.SetCaption"};
    if (c.inserted) expected.push_back("CMenuItem.InsertIn");
    EXPECT_EQ(HostCalls("CMenuItem"), expected) << c.menu << "/" << c.position;
    const TH::HostMenus::Item& hostItem = host.menus.items.at(item->GetLink());
    EXPECT_EQ(hostItem.command, 204);
    EXPECT_EQ(hostItem.caption, u"Datei");
    EXPECT_EQ(hostItem.menu, c.inserted ? c.menu : 0);
    delete item;
    // The destructor returns the link as its last host call, which also holds for items that were
    // never inserted.
    EXPECT_EQ(HostCalls("CMenuItem").back(), "CMenuItem.DelLink");
  }
  EXPECT_EQ(host.LiveLinks("CMenuItem"), 0u);
}

TEST_F(MenusAndRights, SubItemsHangUnderTheirTopEntryAndShowInTheHostMenu) {
  Receiver receiver;
  AW::CMenuItem top(&receiver, 0, u"VARDOLIN R8", 5, 3);
  // Clears away the calls made for the top entry, leaving only those of the sub item. That one is
  // attached with Add and not InsertIn.
  host.callLog.clear();
  AW::CMenuItem* read = top.AddMenuItem(&receiver, 205, u"Daten lesen");
  EXPECT_EQ(HostCalls("CMenuItem"),
            (std::vector<std::string>{"CMenuItem.NewLink", "CMenuItem.SetCommand",
                                      "CMenuItem.SetCaption", "CMenuItem.Add"}));
  // The parent's link comes first, then the child's.
  EXPECT_EQ(host.callLog.back(), "CMenuItem.Add " + std::to_string(top.GetLink()) + " " +
                                     std::to_string(read->GetLink()));
  AW::CMenuItem* help = top.AddMenuItem(&receiver, 208, u"Hilfe");
  Menus::TMenuItem* vcl = help->GetMenuItem();
  ASSERT_NE(vcl, nullptr);
  EXPECT_EQ(vcl->Caption(), u"Hilfe");
  // A second request has to give the same object, since a caller may hold on to it; the change of
  // the enabled state below must show up there.
  EXPECT_EQ(help->GetMenuItem(), vcl);
  help->SetEnabled(false);
  EXPECT_FALSE(vcl->Enabled());
  read->SetVisible(false);
  AW::CMenuItem other(&receiver, 200, u"Info", 2, 4);
  EXPECT_EQ(host.menus.Describe(),
            "menu 2\n"
            "  4 [200] Info\n"
            "menu 5\n"
            "  3 [0] VARDOLIN R8\n"
            "    - [205] Daten lesen (hidden)\n"
            "    - [208] Hilfe (disabled)\n");
  EXPECT_EQ(host.menus.FindCommand(208), help->GetLink());
  // Deleting a sub item takes it out of the host's menu, so its command can no longer be found.
  // Both sub items are deleted before top goes out of scope.
  delete help;
  EXPECT_EQ(host.menus.FindCommand(208), 0);
  delete read;
}

TEST_F(MenusAndRights, ClickDeliversTheCommandTheHostHoldsAtClickTime) {
  Receiver receiver;
  AW::CMenuItem item(&receiver, 200, u"Info", 2, 3);
  item.SetCommand(206);
  // The item was created with 200 and changed to 206 before the click. The receiver must get 206,
  // so the number given at construction is not what counts.
  host.menus.Click(item.GetLink());
  ASSERT_EQ(receiver.commands, std::vector<std::int32_t>{206});
  EXPECT_EQ(receiver.items, std::vector<AW::CMenuItem*>{&item});
  EXPECT_EQ(item.GetCommand(), 206);
}

TEST_F(MenusAndRights, HostObjectWithoutReceiverIgnoresClicksAndIsDeletedWithoutDelLink) {
  // Here the host makes the object around a link of its own, without a NewLink call. The object
  // does not own that link, so deleting it must not send DelLink.
  void* object = host.Call<void*>("CMenuItem", "NewObject", AW::TLink(4711));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<AW::CMenuItem*>(object)->GetLink(), 4711);
  host.callLog.clear();
  host.Call<void>("CMenuItem", "Click", object);
  // The message is evaluated only when the check fails, and then the log has at least one line, so
  // front() is valid.
  EXPECT_TRUE(host.callLog.empty()) << host.callLog.front();
  host.Call<void>("CMenuItem", "DelObject", object);
  // Deleting a null object must be accepted as a call without effect.
  host.Call<void>("CMenuItem", "DelObject", static_cast<void*>(nullptr));
  EXPECT_EQ(host.CountCalls("CMenuItem.DelLink"), 0);
  EXPECT_TRUE(host.linkErrors.empty());
}

}  // namespace
