/*
 * Links menu items into trees and turns a key press into a click on an item. An item's list and
 * its sub-items' parent pointers are changed together, so the two directions agree. A menu packs
 * key and shift state into one word, searches depth first from its root item and clicks the first
 * match.
 */
#include "Menus.h"

#include <algorithm>

namespace Menus {

VCL_DEFINE_CLASS(TMenuItem, Classes::TComponent)
VCL_DEFINE_CLASS(TMenu, Classes::TComponent)
VCL_DEFINE_CLASS(TMainMenu, TMenu)
VCL_DEFINE_CLASS(TPopupMenu, TMenu)

TMenuItem::TMenuItem(Classes::TComponent* owner) : Classes::TComponent(owner) {}

TMenuItem::~TMenuItem() {
  // Sub-items are not deleted here; they only lose the pointer to the item that goes away.
  for (TMenuItem* i : items_) i->parent_ = nullptr;
  if (parent_) parent_->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) {
  if (!item || item->parent_ == this) return;
  if (item->parent_) item->parent_->Remove(item);
  items_.push_back(item);
  item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  if (item && item->parent_ == this) item->parent_ = nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut s) {
  for (TMenuItem* i : items_) {
    // A disabled or hidden item also takes the items below it out of the search.
    if (!i->enabled_ || !i->visible_) continue;
    // Zero stands for no shortcut, so it matches no item. Ctrl with key 0x53 is looked up as
    // 0x4053.
    if (s && i->shortCut_ == s) return i;
    if (TMenuItem* found = i->FindShortCut(s)) return found;
  }
  return nullptr;
}

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

TMenu::TMenu(Classes::TComponent* owner)
    : Classes::TComponent(owner), items_(new TMenuItem(this)) {}
TMenu::~TMenu() = default;

bool TMenu::IsShortCut(System::Word key, Controls::TShiftState shift) {
  TMenuItem* item = items_->FindShortCut(ShortCut(key, shift));
  if (!item) return false;
  item->Click();
  return true;
}

TMainMenu::TMainMenu(Classes::TComponent* owner) : TMenu(owner) {}
TMainMenu::~TMainMenu() = default;
TPopupMenu::TPopupMenu(Classes::TComponent* owner) : TMenu(owner) {}
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y) {
  ++popupCount_;
  popupPoint_ = Types::TPoint{x, y};
  if (OnPopup) OnPopup(this);
}

}  // namespace Menus
