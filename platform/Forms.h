// Forms, the application object and the screen of the headless form layer.
// A form is shown modeless (Show) or modal (ShowModal, answered by the UI
// driver); the application pumps messages, which runs due timers, scripted
// user actions and deferred frees.
#pragma once
#include <vector>

#include "Controls.h"

namespace Menus {
class TMainMenu;
}

namespace Forms {

using Controls::TModalResult;
using Controls::TWinControl;
using Classes::TNotifyEvent;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(System::TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(System::TObject* sender, bool& canClose)>;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter,
                 poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStateFlag : unsigned { fsCreating = 1, fsVisible = 2, fsShowing = 4, fsModal = 8 };

class RTL_API TForm : public TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TForm(Classes::TComponent* owner);
  ~TForm() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle b);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState s) { windowState_ = s; }
  Types::TRect ClientRect() const override;
  void SetClientWidth(int w);
  void SetClientHeight(int h);
  // Frame and caption bar around the client area.
  int FrameWidth() const;
  int FrameHeight() const;
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }
  Menus::TMainMenu* Menu() const { return menu_; }
  void SetMenu(Menus::TMainMenu* m) { menu_ = m; }
  std::intptr_t Icon() const { return icon_; }
  void SetIcon(std::intptr_t icon) { icon_ = icon; }

  // Modeless show and hide: OnShow after it became visible, OnHide after it
  // was hidden.
  void SetVisible(bool visible) override;
  // Shows the form modally and returns how it was closed: shown and
  // activated (OnShow, OnActivate, then the UI driver sees it), then, while none of its handlers set a modal result, the
  // messages are pumped on the clock for as long as one of the form's timers
  // runs (unless its timers only decorate it, see SetTimersHoldModal) or the
  // UI driver keeps it open; then the UI driver answers.
  virtual TModalResult ShowModal();
  // Whether running timers keep the modal loop going before the UI driver
  // answers (on by default: the form works in its timers). A form whose timer
  // only blinks turns it off, so the user's answer is not held back by it.
  void SetTimersHoldModal(bool hold) { timersHoldModal_ = hold; }
  // Runs OnActivate (a form is activated when it is shown modally).
  void Activate() { DoActivate(); }
  // Posts a key-down to the form: at the next message pump the key goes to
  // the focused control as a pressed key (Return presses a focused button);
  // a form hidden by then does not get it.
  void PostKey(System::Word key);
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  unsigned FormState() const { return formState_; }
  // Asks OnCloseQuery, then OnClose with caHide; caHide hides, caFree frees
  // the form at the next message pump. A modal form ends with mrCancel.
  void Close();
  bool CloseQuery();
  // Frees the form at the next message pump.
  void Release();
  // Keeps the form inside the desktop.
  void MakeFullyVisible();
  void Centre();
  // Places the form as its position mode asks (done when it is shown).
  void PlaceByPosition();

  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* c);
  TWinControl* ActiveChild() const override { return activeControl_; }
  void SetActiveChild(TWinControl* c) override { SetActiveControl(c); }
  void ForgetControl(Controls::TControl* control) override;
  // The button that Escape clicks (a button with Cancel set) and the one
  // Return clicks (Default set), or null.
  Controls::TControl* CancelControl() const;
  Controls::TControl* DefaultControl() const;

  // Derived forms set themselves up in their constructor and clean up in
  // their destructor (there are no creation and destruction events).
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  virtual void DoShow() {
    if (OnShow) OnShow(this);
  }
  virtual void DoHide() {
    if (OnHide) OnHide(this);
  }
  virtual void DoActivate() {
    if (OnActivate) OnActivate(this);
  }
  virtual void DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
  }
  // With key preview the form's OnKeyDown sees a control's keys first.
  void PreviewKey(System::Word& key, Controls::TShiftState shift) override;
  // Menu shortcuts, then Escape clicks the cancel button and Return the
  // focused button, else the default one.
  void DialogKey(System::Word& key, Controls::TShiftState shift) override;

 private:
  TFormBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  bool keyPreview_ = false;
  Menus::TMainMenu* menu_ = nullptr;
  std::intptr_t icon_ = 0;
  TModalResult modalResult_ = Controls::mrNone;
  unsigned formState_ = 0;
  TWinControl* activeControl_ = nullptr;
  bool timersHoldModal_ = true;
  // Whether one of the form's own timers is running.
  bool HasRunningTimer() const;
};
using TCustomForm = TForm;

// The form a control sits on, or null.
RTL_API TForm* GetParentForm(const Controls::TControl* control);

class RTL_API TApplication : public Classes::TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TApplication(Classes::TComponent* owner);
  ~TApplication() override;
  // The application title (the one the run-time's application info serves).
  UnicodeString Title() const;
  void SetTitle(const UnicodeString& title);
  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* f) { mainForm_ = f; }
  // The program's full path (the one the run-time's application info serves:
  // the running program unless the host's installation set another).
  UnicodeString ExeName() const;
  void SetExeName(const UnicodeString& path);
  // Creates a form owned by the application; the first form becomes the main form.
  TForm* CreateForm(System::TClass formClass);
  template <class T>
  void CreateForm(T*& reference) {
    reference = static_cast<T*>(CreateForm(T::StaticClass()));
  }
  // Runs due timers, scripted user actions and deferred frees.
  void ProcessMessages();
  bool Terminated() const { return terminated_; }
  void Terminate() { terminated_ = true; }
  // The run-time's exception display: the message in a box with the title.
  void ShowException(const std::exception& e);
  void Notification(Classes::TComponent* component, Classes::TOperation operation) override;

 private:
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

class RTL_API TScreen : public Classes::TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TScreen(Classes::TComponent* owner);
  ~TScreen() override;
  Controls::TCursor Cursor() const { return cursor_; }
  void SetCursor(Controls::TCursor c);
  // Every cursor change, in order.
  const std::vector<Controls::TCursor>& CursorLog() const { return cursorLog_; }
  Types::TRect DesktopRect() const { return desktop_; }
  void SetDesktopRect(const Types::TRect& r) { desktop_ = r; }
  int Width() const { return desktop_.Width(); }
  int Height() const { return desktop_.Height(); }
  // Every existing form, oldest first.
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }
  // The newest visible form whose name or class name is key, or null.
  TForm* FindForm(const UnicodeString& key) const;
  // The newest visible form.
  TForm* ActiveForm() const;

 private:
  friend class TForm;
  Controls::TCursor cursor_ = Controls::crDefault;
  std::vector<Controls::TCursor> cursorLog_;
  Types::TRect desktop_ = Types::Rect(0, 0, 1280, 1024);
  std::vector<TForm*> forms_;
};

// The application and the screen; either may be null (tests replace them).
extern RTL_API TApplication* Application;
extern RTL_API TScreen* Screen;

// Pumps messages through the application, or runs timers and scripted
// actions directly when there is none. Posted keys are delivered first.
RTL_API void ProcessMessages();

// Whether the calling thread is the one that loaded the run-time.
RTL_API bool IsMainThread();

}  // namespace Forms
