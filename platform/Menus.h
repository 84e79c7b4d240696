// Menus: items with captions, shortcuts and click events, in main and popup menus.
#pragma once
#include <vector>

#include "Controls.h"

namespace Menus {

// A key with its shift state, as the class library packs it.
using TShortCut = System::Word;
constexpr unsigned scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
constexpr TShortCut ShortCut(System::Word key, Controls::TShiftState shift) {
  return static_cast<TShortCut>(key | ((shift & Controls::ssShift) ? scShift : 0) |
                                ((shift & Controls::ssCtrl) ? scCtrl : 0) |
                                ((shift & Controls::ssAlt) ? scAlt : 0));
}

class RTL_API TMenuItem : public Classes::TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TMenuItem(Classes::TComponent* owner);
  ~TMenuItem() override;
  const UnicodeString& Caption() const { return caption_; }
  void SetCaption(const UnicodeString& c) { caption_ = c; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut s) { shortCut_ = s; }
  bool Default() const { return default_; }
  void SetDefault(bool on) { default_ = on; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }
  bool Visible() const { return visible_; }
  void SetVisible(bool on) { visible_ = on; }
  bool Checked() const { return checked_; }
  void SetChecked(bool on) { checked_ = on; }
  // Sub-items, in order; Add takes the item into this one.
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);
  TMenuItem* Parent() const { return parent_; }
  // The enabled item below this one with the shortcut, or null.
  TMenuItem* FindShortCut(TShortCut s);
  virtual void Click();
  Classes::TNotifyEvent OnClick;

 private:
  UnicodeString caption_;
  TShortCut shortCut_ = 0;
  bool default_ = false, enabled_ = true, visible_ = true, checked_ = false;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
};

class RTL_API TMenu : public Classes::TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TMenu(Classes::TComponent* owner);
  ~TMenu() override;
  // The root item whose sub-items are the menu's entries.
  TMenuItem& Items() { return *items_; }
  // Clicks the item with the shortcut; false when none has it.
  bool IsShortCut(System::Word key, Controls::TShiftState shift);

 private:
  TMenuItem* items_;
};

class RTL_API TMainMenu : public TMenu {
  VCL_DECLARE_CLASS()
 public:
  explicit TMainMenu(Classes::TComponent* owner);
  ~TMainMenu() override;
};

class RTL_API TPopupMenu : public TMenu {
  VCL_DECLARE_CLASS()
 public:
  explicit TPopupMenu(Classes::TComponent* owner);
  ~TPopupMenu() override;
  // Opens the menu at the screen point: OnPopup, then the menu waits for the
  // user, who clicks one of its items (or none).
  void Popup(int x, int y);
  // How often the menu was opened, and where last.
  int PopupCount() const { return popupCount_; }
  Types::TPoint PopupPoint() const { return popupPoint_; }
  Classes::TNotifyEvent OnPopup;

 private:
  int popupCount_ = 0;
  Types::TPoint popupPoint_;
};

}  // namespace Menus
