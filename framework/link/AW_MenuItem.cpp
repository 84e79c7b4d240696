/*
 * Drives menu entries that live in the host. A proxy keeps only its link and its receiver;
 * command, caption, enabled and visible state are passed straight to the host and not stored here.
 * Clicks travel the other way: the exported "Click" calls the proxy, which asks the host for the
 * command and hands it to the receiver.
 */
#include "AW_MenuItem.h"

namespace AW {

namespace {
constexpr const char* kHostClass = "CMenuItem";
}

CMenuItem::CMenuItem(TLink handle, int mode) : link_(LinkToHost(this, mode, handle, kHostClass)) {}

// The link is obtained in the initialiser list because every call in the body passes it to the
// host. Insertion needs both numbers: menu 3 with position 0 leaves the item created but not
// inserted.
CMenuItem::CMenuItem(ACommandReceiver* receiver, std::int32_t command,
                     const UnicodeString& caption, std::int32_t menu, std::int32_t position)
    : link_(LinkToHost(this, 1, 0, kHostClass)), receiver_(receiver) {
  SetCommand(command);
  SetCaption(caption);
  if (menu != 0 && position != 0) InsertIn(menu, position);
}

CMenuItem::~CMenuItem() { ReleaseLink(link_, kHostClass); }

CMenuItem* CMenuItem::CreateMenuItem(ACommandReceiver* receiver, std::int32_t command,
                                     const UnicodeString& caption, std::int32_t menu,
                                     std::int32_t position) {
  return new CMenuItem(receiver, command, caption, menu, position);
}

// The zeros for menu and position keep the constructor from inserting the item, so that it is
// attached only through "Add". This item keeps no pointer to the new one; the caller receives it.
CMenuItem* CMenuItem::AddMenuItem(ACommandReceiver* receiver, std::int32_t command,
                                  const UnicodeString& caption) {
  static HostFunction<void, TLink, TLink> fn(kHostClass, "Add");
  CMenuItem* item = new CMenuItem(receiver, command, caption, 0, 0);
  fn(link_, item->link_);
  return item;
}

void CMenuItem::InsertIn(std::int32_t menu, std::int32_t position) {
  static HostFunction<void, TLink, std::int32_t, std::int32_t> fn(kHostClass, "InsertIn");
  fn(link_, menu, position);
}

void CMenuItem::SetCommand(std::int32_t command) {
  static HostFunction<void, TLink, std::int32_t> fn(kHostClass, "SetCommand");
  fn(link_, command);
}

void CMenuItem::SetCaption(const UnicodeString& caption) {
  // The function object is a local static, built on the first call and shared by all items, which
  // is why the link is passed each time.
  static HostFunction<void, TLink, const char16_t*> fn(kHostClass, "SetCaption");
  fn(link_, caption.c_str());
}

void CMenuItem::SetEnabled(bool enabled) {
  static HostFunction<void, TLink, bool> fn(kHostClass, "SetEnabled");
  fn(link_, enabled);
}

void CMenuItem::SetVisible(bool visible) {
  static HostFunction<void, TLink, bool> fn(kHostClass, "SetVisible");
  fn(link_, visible);
}

std::int32_t CMenuItem::GetCommand() {
  static HostFunction<std::int32_t, TLink> fn(kHostClass, "GetCommand");
  return fn(link_);
}

Menus::TMenuItem* CMenuItem::GetMenuItem() {
  static HostFunction<Menus::TMenuItem*, TLink> fn(kHostClass, "GetMenuItem");
  return fn(link_);
}

void CMenuItem::Click() {
  // Items made from a handle have no receiver, so their clicks end here without asking the host
  // for the command.
  if (!receiver_) return;
  receiver_->OnMenuItemClick(this, GetCommand());
}

namespace {
void AWCALL Ex_Click(CMenuItem* item) {
  if (item) item->Click();
}
void* AWCALL Ex_NewObject(TLink handle) { return ExportNewObject<CMenuItem>(handle); }
void AWCALL Ex_DelObject(CMenuItem* item) { ExportDelObject(item); }

using KW::Fn;
const KW::CExportRegistration g_exports(kHostClass, {{"Click", Fn<Ex_Click>()},
                                                     {"NewObject", Fn<Ex_NewObject>()},
                                                     {"DelObject", Fn<Ex_DelObject>()}});
// The factory is registered under the qualified type name, while the exports above use the host
// class name.
const ClassRegistration g_registration(CMenuItem::kTypeName, &ClassFactory<CMenuItem>);
}  // namespace

}  // namespace AW
