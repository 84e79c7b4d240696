// The test host's menus and logged-in user: the host side of "CMenuItem"
// (a tree of items the add-in fills, which the host can show and click) and
// of "CUserRights" (rights from a table, user information with a signature
// name).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AW_HostInterface.h"
#include "Menus.h"

namespace TH {

class TestHost;

class HostMenus {
 public:
  struct Item {
    std::int32_t command = 0;
    std::u16string caption;
    bool enabled = true;
    bool visible = true;
    std::int32_t menu = 0;      // host menu the item was inserted into, 0 for none
    std::int32_t position = 0;  // its position there
    AW::TLink parent = 0;       // the item it hangs under, 0 for none
    std::vector<AW::TLink> children;
    // The class library's item behind this one, made when the add-in asks for it.
    std::shared_ptr<Menus::TMenuItem> menuItem;
  };

  // Offers the "CMenuItem" functions of the host.
  void Install(TestHost& host);

  // Items that the add-in set up, by handle (released handles included).
  std::map<AW::TLink, Item> items;
  Item& ItemOf(AW::TLink handle) { return items[handle]; }

  // The live item with the command, searched in the order of Describe; 0 for none.
  AW::TLink FindCommand(std::int32_t command) const;
  // The live items as text: each host menu with its entries by position,
  // sub-entries indented below their entry, one line each:
  // "<position or ->  [<command>] <caption>" and " (disabled)" / " (hidden)".
  std::string Describe() const;
  // The user clicks the item: the host calls the add-in's "Click" of
  // "CMenuItem" on the add-in's object of the handle.
  void Click(AW::TLink handle);

 private:
  bool Live(AW::TLink handle) const;
  void DescribeItem(AW::TLink handle, int depth, std::string& out) const;
  TestHost* host_ = nullptr;
};

class HostUserRights {
 public:
  // Offers the "CUserRights" functions of the host.
  void Install(TestHost& host);

  // Rights the user holds: area, topic, right number, further number.
  using Privilege = std::tuple<std::u16string, std::u16string, std::int32_t, std::int32_t>;
  std::vector<Privilege> granted = {{u"GLOBAL", u"TESTING", 5, -1},
                                    {u"GLOBAL", u"TESTING", 6, -1}};
  // What "GetUserInfo" writes into the add-in's record.
  std::int32_t userNumber = 1;
  std::int32_t userId = 1;
  std::u16string userName = u"Prüfer";
  std::u16string signatureName = u"M. Prüfer";
  // Each "HasPrivilege" question asked, once, in the order first asked: an
  // import asks for every test report it writes.
  std::vector<Privilege> questions;
};

}  // namespace TH
