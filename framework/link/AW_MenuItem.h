// Menu entries in the host's menus and the receiver of their clicks.
#pragma once
#include <cstdint>

#include "_AW_LinkSupport.h"

namespace Menus {
class TMenuItem;
}

namespace AW {

class CMenuItem;

// Receives the command number of a clicked menu item.
class ACommandReceiver {
 public:
  virtual ~ACommandReceiver() = default;
  virtual void OnCommand(std::int32_t /*command*/) {}
  virtual void OnMenuItemClick(CMenuItem* /*item*/, std::int32_t command) { OnCommand(command); }
};

// Proxy of one host menu item. The receiver is not owned and must outlive
// the item.
class CMenuItem {
 public:
  static constexpr const char* kTypeName = "AW::CMenuItem";

  // Wraps a host item (mode 0) or, in mode 1 without handle, asks the host
  // for a new one; no receiver.
  CMenuItem(TLink handle, int mode);
  // A new host item with command and caption, inserted into the host menu at
  // the position when both are non-zero.
  CMenuItem(ACommandReceiver* receiver, std::int32_t command, const UnicodeString& caption,
            std::int32_t menu, std::int32_t position);
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;
  virtual ~CMenuItem();

  static CMenuItem* CreateMenuItem(ACommandReceiver* receiver, std::int32_t command,
                                   const UnicodeString& caption, std::int32_t menu,
                                   std::int32_t position);
  // A new item hung under this one.
  CMenuItem* AddMenuItem(ACommandReceiver* receiver, std::int32_t command,
                         const UnicodeString& caption);

  void InsertIn(std::int32_t menu, std::int32_t position);
  void SetCommand(std::int32_t command);
  void SetCaption(const UnicodeString& caption);
  void SetEnabled(bool enabled);
  void SetVisible(bool visible);
  std::int32_t GetCommand();
  // The host's menu item behind this one (for its bitmap).
  Menus::TMenuItem* GetMenuItem();

  // The host reports a click: the receiver gets the command the host holds now.
  void Click();

  ACommandReceiver* GetReceiver() const { return receiver_; }
  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 private:
  TLink link_;
  ACommandReceiver* receiver_ = nullptr;
};

}  // namespace AW
