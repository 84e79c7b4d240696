// Controls of the headless form layer: visual components with a parent,
// bounds, visibility, fonts, colours, captions and events. Windowed controls
// hold child controls, align them, take the focus and receive keys.
#pragma once
#include <vector>

#include "Graphics.h"
#include "ShellDrop.h"

namespace Controls {

using Classes::TComponent;
using Classes::TNotifyEvent;
using Graphics::TColor;
using Graphics::TFont;
using System::TObject;
using Types::TRect;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                       mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9,
                       mrYesToAll = 10, mrClose = 11;

using TCursor = std::int16_t;
constexpr TCursor crDefault = 0, crArrow = -2, crHourGlass = -11;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;
enum : System::Word {
  VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32,
  VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
  VK_INSERT = 45, VK_DELETE = 46, VK_F1 = 112
};
using TKeyEvent = std::function<void(TObject* sender, System::Word& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, System::WideChar& key)>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
// X and Y are the pointer's position in the control.
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

class TWinControl;

// One column title of a control that shows columns, and the column's width.
struct TTitleCell {
  UnicodeString title;
  int width = 0;
};

class RTL_API TControl : public TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  virtual void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  TRect BoundsRect() const { return Types::Bounds(left_, top_, width_, height_); }
  virtual TRect ClientRect() const { return Types::Rect(0, 0, width_, height_); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent up to the form (the form's own state aside).
  bool VisibleInForm() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors a) { anchors_ = a; }

  // Changing the font ends the parent font; with a parent font the control
  // takes its parent's font, now and whenever that changes.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool on);
  TColor Color() const { return color_; }
  void SetColor(TColor c) {
    color_ = c;
    Invalidate();
  }
  const UnicodeString& Caption() const { return caption_; }
  virtual void SetCaption(const UnicodeString& text);
  // The text a picture of the form shows for this control.
  virtual UnicodeString DisplayText() const { return caption_; }
  // A control that shows columns: the title row a picture shows, one cell
  // per column shown, from the left.
  virtual std::vector<TTitleCell> TitleCells() const { return {}; }
  const UnicodeString& Hint() const { return hint_; }
  void SetHint(const UnicodeString& h) { hint_ = h; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool on) { showHint_ = on; }
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c) { cursor_ = c; }

  // Painting requests are only counted.
  virtual void Invalidate() { ++invalidateCount_; }
  void Repaint() {
    ++repaintCount_;
    Invalidate();
  }
  int InvalidateCount() const { return invalidateCount_; }
  int RepaintCount() const { return repaintCount_; }

  // A user click: OnClick when assigned.
  virtual void Click();
  // Buttons that Escape or Return click on their form.
  virtual bool IsCancelButton() const { return false; }
  virtual bool IsDefaultButton() const { return false; }
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  // A user presses or releases a mouse button over the control, at x, y of
  // the control: OnMouseDown and OnMouseUp when assigned (a click as a whole
  // is Click).
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  }
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
  }
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

 protected:
  virtual void FontChanged();
  void InheritFont(const TFont& font);
  // Sets the visibility without any consequence (for constructors).
  void InitVisible(bool visible) { visible_ = visible; }
  virtual void Resize() {
    if (OnResize) OnResize(this);
  }

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  TAlign align_ = alNone;
  TAnchors anchors_ = akLeft | akTop;
  TFont font_;
  bool parentFont_ = true;
  bool inheritingFont_ = false;
  TColor color_ = Graphics::clBtnFace;
  UnicodeString caption_;
  UnicodeString hint_;
  bool showHint_ = false;
  TCursor cursor_ = crDefault;
  int invalidateCount_ = 0;
  int repaintCount_ = 0;
};

// Window style bits that windowed controls choose in CreateParams.
enum TStyleFlag : unsigned { esMultiLine = 1, esRight = 2, esCenter = 4, esReadOnly = 8 };
struct TCreateParams {
  unsigned Style = 0;
};

class RTL_API TWinControl : public TControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  void SetBounds(int left, int top, int width, int height) override;
  // Places the aligned children: top, bottom, left, right, then client.
  void Realign(TControl* moved = nullptr);
  void DisableAlign() { ++alignLock_; }
  void EnableAlign() {
    if (--alignLock_ == 0) Realign();
  }

  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool on) { tabStop_ = on; }
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int n) { tabOrder_ = n; }
  bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();

  // Keys as the user types them: KeyDown, then for characters KeyPress and,
  // unless a handler cleared the character, InsertChar.
  void PressKey(System::Word key, TShiftState shift = 0);
  void TypeText(const UnicodeString& text);
  // The user has finished typing a text into the control (a scripted user's
  // line ends here): a control that gathers keys until an ending key takes
  // what it holds, as that key does.
  virtual void TypingEnded() {}
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // Window style bits from CreateParams; RecreateWnd asks for them again.
  unsigned WindowStyle() const { return style_; }
  void RecreateWnd();
  int RecreateCount() const { return recreateCount_; }
  void HandleNeeded();

  // Whether the window takes files dropped from the shell.
  bool AcceptFiles() const { return acceptFiles_; }
  void SetAcceptFiles(bool on) { acceptFiles_ = on; }
  // Files were dropped on the window; the handler owns the drop handle
  // (the default releases it).
  virtual void DropFiles(Platform::HDROP drop) { Platform::DropFinish(drop); }

  // Called when a control below this one goes away.
  virtual void ForgetControl(TControl* control);
  // The focused control of a top-level window (forms keep one).
  virtual TWinControl* ActiveChild() const { return nullptr; }
  virtual void SetActiveChild(TWinControl* control) {}
  // Entering and leaving the focus.
  virtual void DoEnter() {
    if (OnEnter) OnEnter(this);
  }
  virtual void DoExit() {
    if (OnExit) OnExit(this);
  }

 protected:
  virtual void CreateParams(TCreateParams& params) {}
  virtual void KeyDown(System::Word& key, TShiftState shift);
  virtual void KeyPress(System::WideChar& key);
  // A top-level window sees the keys of its controls before them (when it
  // previews keys) and after them (shortcuts and dialog keys).
  virtual void PreviewKey(System::Word& key, TShiftState shift) {}
  virtual void DialogKey(System::Word& key, TShiftState shift) {}
  virtual void InsertChar(System::WideChar key) {}
  void FontChanged() override;

 private:
  friend class TControl;
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  std::vector<TControl*> controls_;
  bool tabStop_ = false;
  int tabOrder_ = -1;
  int alignLock_ = 0;
  bool aligning_ = false;
  unsigned style_ = 0;
  bool handle_ = false;
  int recreateCount_ = 0;
  bool acceptFiles_ = false;
};

// The shell drops files on a window: false when the window takes none.
RTL_API bool DropFilesOn(TWinControl& target, const std::vector<UnicodeString>& files);

// A control without a window of its own that paints on its parent.
class RTL_API TGraphicControl : public TControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  Graphics::TCanvas& Canvas() { return canvas_; }
  // Paints the control on its canvas (the window's paint message).
  virtual void Paint() {}

 private:
  Graphics::TCanvas canvas_;
};

// A windowed control that paints itself.
class RTL_API TCustomControl : public TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  Graphics::TCanvas& Canvas() { return canvas_; }
  virtual void Paint() {}

 private:
  Graphics::TCanvas canvas_;
};

// The form (or top-level windowed control) that a control sits on; null when
// it has no parent chain.
RTL_API TWinControl* GetTopParent(const TControl* control);

// Builds a control the way a form file does: owner, name, parent, bounds.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
        int height) {
  T* c = new T(owner);
  c->SetName(name);
  c->SetBounds(left, top, width, height);
  if (parent) c->SetParent(parent);
  return c;
}

}  // namespace Controls
