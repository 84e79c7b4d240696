/*
 * Answers the add-in's calls on "CMenuItem" and "CUserRights" from plain tables, so that a test
 * can look at the menus as text, click an item and see which rights were asked for. The free
 * functions get no context but a handle: each reaches the tables through the current TestHost and
 * logs its call. The two Install methods offer these functions by class and function name.
 * HostMenus also keeps the host given to Install, since only its links tell which handles are
 * live; before Install no handle counts as live.
 */
#include "HostMenus.h"

#include <algorithm>

#include "TestHost.h"

namespace TH {

namespace {

TestHost& Host() {
  TestHost* h = TestHost::Current();
  if (!h) throw std::logic_error("no test host");
  return *h;
}

std::string Utf8(const std::u16string& s) { return UnicodeString(s.c_str()).ToUtf8(); }
// Null becomes empty text, here and in the overload below, so the functions pass on the add-in's
// pointers unchecked.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string Text(const UnicodeString* s) { return s ? std::u16string(s->view()) : std::u16string(); }
std::string H(AW::TLink h) { return std::to_string(h); }

// --- "CMenuItem" --------------------------------------------------------------
void AWCALL MiSetCommand(AW::TLink h, std::int32_t command) {
  Host().Log("CMenuItem.SetCommand " + H(h) + " " + std::to_string(command));
  // ItemOf makes the entry on first use, so a setter may be the first call for a handle.
  Host().menus.ItemOf(h).command = command;
}
void AWCALL MiSetCaption(AW::TLink h, const char16_t* caption) {
  Host().Log("CMenuItem.SetCaption " + H(h) + " " + Utf8(Text(caption)));
  HostMenus::Item& item = Host().menus.ItemOf(h);
  item.caption = Text(caption);
  // Without a library item yet, the caption just waits in the entry; MiGetMenuItem copies it over
  // when it makes one. Enabled and visible work the same way.
  if (item.menuItem) item.menuItem->SetCaption(UnicodeString(item.caption.c_str()));
}
void AWCALL MiSetEnabled(AW::TLink h, bool on) {
  Host().Log("CMenuItem.SetEnabled " + H(h) + " " + std::to_string(on));
  HostMenus::Item& item = Host().menus.ItemOf(h);
  item.enabled = on;
  if (item.menuItem) item.menuItem->SetEnabled(on);
}
void AWCALL MiSetVisible(AW::TLink h, bool on) {
  Host().Log("CMenuItem.SetVisible " + H(h) + " " + std::to_string(on));
  HostMenus::Item& item = Host().menus.ItemOf(h);
  item.visible = on;
  if (item.menuItem) item.menuItem->SetVisible(on);
}
std::int32_t AWCALL MiGetCommand(AW::TLink h) {
  Host().Log("CMenuItem.GetCommand " + H(h));
  return Host().menus.ItemOf(h).command;
}
Menus::TMenuItem* AWCALL MiGetMenuItem(AW::TLink h) {
  Host().Log("CMenuItem.GetMenuItem " + H(h));
  HostMenus::Item& item = Host().menus.ItemOf(h);
  if (!item.menuItem) {
    // Made once, then handed out again on later calls. The entry keeps ownership, the caller gets
    // a bare pointer.
    item.menuItem = std::make_shared<Menus::TMenuItem>(nullptr);
    item.menuItem->SetCaption(UnicodeString(item.caption.c_str()));
    item.menuItem->SetEnabled(item.enabled);
    item.menuItem->SetVisible(item.visible);
  }
  return item.menuItem.get();
}
void AWCALL MiInsertIn(AW::TLink h, std::int32_t menu, std::int32_t position) {
  Host().Log("CMenuItem.InsertIn " + H(h) + " " + std::to_string(menu) + " " +
             std::to_string(position));
  HostMenus::Item& item = Host().menus.ItemOf(h);
  item.menu = menu;
  item.position = position;
}
void AWCALL MiAdd(AW::TLink parent, AW::TLink child) {
  Host().Log("CMenuItem.Add " + H(parent) + " " + H(child));
  HostMenus& menus = Host().menus;
  // Both directions are needed: the children lead DescribeItem and FindCommand down the tree, the
  // parent keeps the child out of TopEntries even if it was also inserted into a menu.
  menus.ItemOf(parent).children.push_back(child);
  menus.ItemOf(child).parent = parent;
}

// --- "CUserRights" --------------------------------------------------------------
bool AWCALL UrHasPrivilege(AW::TLink h, const UnicodeString* area, const UnicodeString* topic,
                           std::int32_t right, std::int32_t further) {
  HostUserRights& rights = Host().userRights;
  const HostUserRights::Privilege asked{Text(area), Text(topic), right, further};
  // Noted whether held or not, and before the answer; the log, in contrast, gets a line for every
  // call.
  if (std::find(rights.questions.begin(), rights.questions.end(), asked) == rights.questions.end())
    rights.questions.push_back(asked);
  // All four parts must be equal, -1 is no wildcard: with the default table, GLOBAL TESTING 5 -1
  // is held, but GLOBAL TESTING 5 0 is not.
  const bool held = std::find(rights.granted.begin(), rights.granted.end(), asked) !=
                    rights.granted.end();
  Host().Log("CUserRights.HasPrivilege " + H(h) + " " + Utf8(std::get<0>(asked)) + " " +
             Utf8(std::get<1>(asked)) + " " + std::to_string(right) + " " +
             std::to_string(further) + " -> " + std::to_string(held));
  return held;
}
bool AWCALL UrGetUserInfo(AW::TLink h, AW::CUserInfo* info) {
  Host().Log("CUserRights.GetUserInfo " + H(h));
  if (!info) return false;
  const HostUserRights& rights = Host().userRights;
  info->Number = rights.userNumber;
  info->Name = rights.userName.c_str();
  info->Id = rights.userId;
  info->SignatureName() = rights.signatureName.c_str();
  return true;
}

}  // namespace

void HostMenus::Install(TestHost& host) {
  host_ = &host;
  host.Offer("CMenuItem", "SetCommand", &MiSetCommand);
  host.Offer("CMenuItem", "SetCaption", &MiSetCaption);
  host.Offer("CMenuItem", "SetEnabled", &MiSetEnabled);
  host.Offer("CMenuItem", "SetVisible", &MiSetVisible);
  host.Offer("CMenuItem", "GetCommand", &MiGetCommand);
  host.Offer("CMenuItem", "GetMenuItem", &MiGetMenuItem);
  host.Offer("CMenuItem", "InsertIn", &MiInsertIn);
  host.Offer("CMenuItem", "Add", &MiAdd);
}

// Entries outlive their handles, so being in items proves nothing; the host's link decides.
bool HostMenus::Live(AW::TLink handle) const {
  if (!host_) return false;
  auto it = host_->links.find(handle);
  return it != host_->links.end() && it->second.live;
}

void HostMenus::DescribeItem(AW::TLink handle, int depth, std::string& out) const {
  // A released item takes its whole branch out of the text, live children included.
  if (!Live(handle)) return;
  const Item& item = items.at(handle);
  out += std::string(2 * static_cast<std::size_t>(depth), ' ');
  // A top item at position 3 with command 41 and caption "Import" gives "  3 [41] Import"; a child
  // of it starts with four spaces and "-", as does a top item at position 0 with two.
  out += depth == 1 && item.position ? std::to_string(item.position) : std::string("-");
  out += " [" + std::to_string(item.command) + "] " + Utf8(item.caption);
  if (!item.enabled) out += " (disabled)";
  if (!item.visible) out += " (hidden)";
  out += "\n";
  for (AW::TLink child : item.children) DescribeItem(child, depth + 1, out);
}

namespace {
// Live top entries in the order of the description: by menu, then position.
std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, AW::TLink>> TopEntries(
    const std::map<AW::TLink, HostMenus::Item>& items) {
  std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, AW::TLink>> tops;
  for (const auto& [h, item] : items)
    if (item.menu != 0 && item.parent == 0) tops.push_back({{item.menu, item.position}, h});
  // Equal menu and position keep the map's order, the lower handle first, so the text is the same
  // on each run.
  std::stable_sort(tops.begin(), tops.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return tops;
}
}  // namespace

std::string HostMenus::Describe() const {
  std::string out;
  std::int32_t menu = 0;
  for (const auto& [where, h] : TopEntries(items)) {
    // Checked before the heading, so a menu whose top entries are all released gets none. No top
    // entry has menu 0, so the first live one always writes its heading.
    if (!Live(h)) continue;
    if (where.first != menu) {
      menu = where.first;
      out += "menu " + std::to_string(menu) + "\n";
    }
    DescribeItem(h, 1, out);
  }
  return out;
}

AW::TLink HostMenus::FindCommand(std::int32_t command) const {
  AW::TLink found = 0;
  auto visit = [&](auto&& self, AW::TLink h) -> void {
    // Once something is found, the remaining visits return at once. An item is compared before its
    // children, and disabled or hidden ones count too.
    if (found || !Live(h)) return;
    const Item& item = items.at(h);
    if (item.command == command) {
      found = h;
      return;
    }
    for (AW::TLink child : item.children) self(self, child);
  };
  for (const auto& [where, h] : TopEntries(items)) visit(visit, h);
  return found;
}

void HostMenus::Click(AW::TLink handle) {
  if (!Live(handle)) throw std::runtime_error("no live menu item " + H(handle));
  // Logged before the call, so what the add-in calls while handling the click comes after this
  // line.
  host_->Log("click " + H(handle));
  host_->Call<void>("CMenuItem", "Click", host_->links.at(handle).object);
}

void HostUserRights::Install(TestHost& host) {
  host.Offer("CUserRights", "HasPrivilege", &UrHasPrivilege);
  host.Offer("CUserRights", "GetUserInfo", &UrGetUserInfo);
}

}  // namespace TH
