/*
 * Gives controls their place in a parent, their layout, their inherited font and their key input.
 * Owner and parent are separate links, and both are cut when a control is destroyed. Changing the
 * bounds, visibility or alignment of an aligned control leads to the parent's Realign, which sets
 * the children's bounds in turn. Key input runs through a chain of handlers that can consume it by
 * clearing the value they were handed.
 */
#include "Controls.h"

#include <algorithm>

namespace Controls {

VCL_DEFINE_CLASS(TControl, TComponent)
VCL_DEFINE_CLASS(TWinControl, TControl)
VCL_DEFINE_CLASS(TGraphicControl, TControl)
VCL_DEFINE_CLASS(TCustomControl, TWinControl)

TControl::TControl(TComponent* owner) : TComponent(owner) {
  font_.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  // Must come first: the topmost parent is found through the parent link, which RemoveControl
  // clears.
  if (TWinControl* top = GetTopParent(this)) top->ForgetControl(this);
  if (parent_) parent_->RemoveControl(this);
}

// Gives null for a control without a parent, never the control itself; a caller that wants the
// control in that case must substitute it, as PressKey does.
TWinControl* GetTopParent(const TControl* control) {
  TWinControl* p = control ? control->Parent() : nullptr;
  while (p && p->Parent()) p = p->Parent();
  return p;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
  if (parent && parentFont_) InheritFont(parent->Font());
}

void TControl::SetParentFont(bool on) {
  parentFont_ = on;
  if (on && parent_) InheritFont(parent_->Font());
}

void TControl::InheritFont(const TFont& font) {
  // Marks the change as coming from the parent, so FontChanged leaves parentFont_ on. A font
  // change made directly turns it off and ends the inheritance.
  inheritingFont_ = true;
  font_.Assign(font);
  inheritingFont_ = false;
}

void TControl::FontChanged() {
  if (!inheritingFont_) parentFont_ = false;
  Invalidate();
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* c : controls_)
    if (c->ParentFont()) c->InheritFont(Font());
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // The new bounds are already stored here, because Realign orders siblings by position and may
  // place this control again.
  if (parent_ && align_ != alNone && visible_) parent_->Realign(this);
  Invalidate();
  if (resized) Resize();
}

// The walk stops short of the topmost parent, so a control on a hidden form can still count as
// visible, while a hidden panel in between hides it. CanFocus does include the topmost parent.
bool TControl::VisibleInForm() const {
  if (!visible_) return false;
  for (const TWinControl* p = parent_; p && p->Parent(); p = p->Parent())
    if (!p->Visible()) return false;
  return true;
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (parent_ && align_ != alNone) parent_->Realign(this);
  Invalidate();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
}

void TControl::SetAlign(TAlign a) {
  if (a == align_) return;
  align_ = a;
  // Needed for a change to alNone too, when the siblings take over the space given up.
  if (parent_) parent_->Realign(this);
}

void TControl::SetCaption(const UnicodeString& text) {
  if (text == caption_) return;
  caption_ = text;
  Invalidate();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// --- windowed controls ------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The flag keeps RemoveControl from realigning children that are about to go. A child deleted
  // here leaves its owner's list in its own destructor, so the owner does not free it again.
  SetState(Classes::csDestroying, true);
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    RemoveControl(c);
    delete c;
  }
}

void TWinControl::InsertControl(TControl* c) {
  controls_.push_back(c);
  c->parent_ = this;
  if (c->Align() != alNone) Realign(c);
}

void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end()) return;
  controls_.erase(it);
  c->parent_ = nullptr;
  if (c->Align() != alNone && !HasState(Classes::csDestroying)) Realign();
}

void TWinControl::ForgetControl(TControl*) {}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Taken before the base call overwrites the old size. If the width grows from 200 to 260, a
  // child anchored only right moves by 60, one anchored left and right widens by 60, and one
  // anchored only left stays.
  const int dw = width - Width(), dh = height - Height();
  TControl::SetBounds(left, top, width, height);
  if (dw == 0 && dh == 0) return;
  // Children anchored to the right or bottom edge follow it.
  for (TControl* c : controls_) {
    if (c->Align() != alNone) continue;
    const TAnchors a = c->Anchors();
    int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
    if (a & akRight) (a & akLeft) ? w += dw : l += dw;
    if (a & akBottom) (a & akTop) ? h += dh : t += dh;
    c->SetBounds(l, t, w, h);
  }
  Realign();
}

void TWinControl::Realign(TControl* moved) {
  // Placing a child can make it ask this parent to realign again; aligning_ turns that call away.
  if (aligning_ || alignLock_ > 0 || HasState(Classes::csDestroying)) return;
  aligning_ = true;
  TRect r = ClientRect();
  auto place = [&](TAlign align) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == align && c->Visible()) list.push_back(c);
    // Order by the edge position; on a tie the control being moved goes first.
    auto key = [&](TControl* c) {
      switch (align) {
        case alTop: return c->Top();
        // Negated so that the lowest bottom edge sorts first and gets the outermost place: edges
        // 200 and 170 give -200 and -170.
        case alBottom: return -(c->Top() + c->Height());
        case alLeft: return c->Left();
        case alRight: return -(c->Left() + c->Width());
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
      const int ka = key(a), kb = key(b);
      if (ka != kb) return ka < kb;
      return a == moved && b != moved;
    });
    for (TControl* c : list) {
      const int w = c->Width(), h = c->Height();
      switch (align) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), h);
          r.Top += h;
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - h, r.Width(), h);
          r.Bottom -= h;
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, w, r.Height());
          r.Left += w;
          break;
        case alRight:
          c->SetBounds(r.Right - w, r.Top, w, r.Height());
          r.Right -= w;
          break;
        case alClient:
          c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
          break;
        default:
          break;
      }
    }
  };
  // Each strip is taken off r, so this order decides who gets the corners. In a 300 by 200 area a
  // top control 30 high and a left one 50 wide leave 250 by 170 for alClient; several alClient
  // controls would share that same rectangle.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
  aligning_ = false;
}

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  const TWinControl* top = GetTopParent(this);
  return top && top->ActiveChild() == this;
}

void TWinControl::SetFocus() {
  if (TWinControl* top = GetTopParent(this)) top->SetActiveChild(this);
}

void TWinControl::KeyDown(System::Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(System::WideChar& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::PressKey(System::Word key, TShiftState shift) {
  TWinControl* top = Parent() ? GetTopParent(this) : this;
  // Once a stage leaves key at 0 the rest is skipped, OnKeyUp included. The topmost parent
  // previews only keys pressed on other controls, but DialogKey also gets its own.
  if (top != this) top->PreviewKey(key, shift);
  if (key) KeyDown(key, shift);
  if (key) top->DialogKey(key, shift);
  if (key == 0) return;
  System::WideChar ch = 0;
  // Letters and digits pressed this way cause key events but insert no text; TypeText is the way
  // to enter them.
  if (key == VK_BACK || key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB)
    ch = static_cast<System::WideChar>(key);
  if (ch) {
    KeyPress(ch);
    if (ch) InsertChar(ch);
  }
  System::Word up = key;
  if (OnKeyUp) OnKeyUp(this, up, shift);
}

namespace {
// The virtual key that produces the character on a plain keyboard layout.
System::Word VirtualKeyOf(System::WideChar c) {
  if (c >= u'a' && c <= u'z') return static_cast<System::Word>(c - u'a' + u'A');
  // Control characters (backspace, tab, return, escape) are their own keys.
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c <= u' ') return c;
  switch (c) {
    case u'+': return 0xBB;  // VK_OEM_PLUS
    case u',': return 0xBC;  // VK_OEM_COMMA
    case u'-': return 0xBD;  // VK_OEM_MINUS
    case u'.': return 0xBE;  // VK_OEM_PERIOD
    default: return 0xE5;    // VK_PROCESSKEY: composed characters
  }
}
}  // namespace

void TWinControl::TypeText(const UnicodeString& text) {
  for (System::WideChar c : text.view()) {
    // A typed character is a key down followed by the character, even when
    // a key handler cleared the key.
    System::Word key = VirtualKeyOf(c);
    // The shift state is 0 even for capitals, and the topmost parent's PreviewKey and DialogKey
    // are not involved.
    KeyDown(key, 0);
    System::WideChar ch = c;
    KeyPress(ch);
    if (ch) InsertChar(ch);
  }
}

void TWinControl::HandleNeeded() {
  // An existing handle keeps the style it was made with; RecreateWnd clears the flag so that
  // CreateParams is asked again.
  if (handle_) return;
  TCreateParams p;
  CreateParams(p);
  style_ = p.Style;
  handle_ = true;
}

void TWinControl::RecreateWnd() {
  ++recreateCount_;
  handle_ = false;
  HandleNeeded();
}

bool DropFilesOn(TWinControl& target, const std::vector<UnicodeString>& files) {
  // Refused before a drop handle is made, so none is left over.
  if (!target.AcceptFiles()) return false;
  target.DropFiles(Platform::NewDropHandle(files));
  return true;
}

// --- painting controls ---------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}
TGraphicControl::~TGraphicControl() = default;
TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}
TCustomControl::~TCustomControl() = default;

}  // namespace Controls
