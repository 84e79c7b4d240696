/*
 * Implements forms, the application and screen objects, the message pump and timers on top of a UI
 * driver and a clock. A form joins the screen's list when constructed and leaves it when
 * destroyed, and showing or hiding it is reported to the driver. ShowModal pumps messages while it
 * waits, then takes its result from a handler or the driver. ProcessMessages delivers posted keys,
 * runs due timers, lets the driver work and, at the outermost level, deletes released forms.
 * Handlers may destroy forms and timers on the way, so the pump works on swapped or copied lists
 * and checks that a pointer is still listed before using it.
 */
#include "Forms.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>
#include <thread>

#include "AppInfo.h"
#include "Clock.h"
#include "ExtCtrls.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "UiDriver.h"

namespace Forms {

using Controls::TControl;

VCL_DEFINE_CLASS(TForm, TWinControl)
VCL_DEFINE_CLASS(TApplication, Classes::TComponent)
VCL_DEFINE_CLASS(TScreen, Classes::TComponent)

namespace {
// Forms released for freeing at the next outermost message pump.
std::vector<TForm*>& Released() {
  static std::vector<TForm*> list;
  return list;
}
// Captured during static initialisation, so the main thread is whichever thread runs that.
const std::thread::id g_mainThread = std::this_thread::get_id();

// Keys posted to forms, delivered at the next message pump.
struct PostedKey {
  TForm* form;
  System::Word key;
};
std::vector<PostedKey>& PostedKeys() {
  static std::vector<PostedKey> list;
  return list;
}
// The clock time one round of a modal loop waits when nothing happened.
constexpr std::uint32_t kModalSliceMs = 10;

// Searches depth first in control order and returns the first match. A hidden or disabled control
// is skipped together with everything inside it, so a button on a disabled panel is not found.
template <class Pred>
TControl* FindControl(const TWinControl* parent, Pred pred) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible() || !c->Enabled()) continue;
    if (pred(c)) return c;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (TControl* found = FindControl(w, pred)) return found;
  }
  return nullptr;
}
}  // namespace

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

// --- forms ---------------------------------------------------------------------------------

TForm::TForm(Classes::TComponent* owner) : TWinControl(owner) {
  // Starting hidden lets the first SetVisible(true) get past its check for an unchanged state.
  InitVisible(false);
  if (Screen) Screen->forms_.push_back(this);
}

// Takes the form out of every list here that holds its bare pointer, so that no later pump presses
// a key on it or deletes it a second time. A form that is still visible is reported to the driver
// as hidden, but DoHide is not called.
TForm::~TForm() {
  if (Visible()) Platform::Ui().FormHidden(*this);
  auto& posted = PostedKeys();
  posted.erase(std::remove_if(posted.begin(), posted.end(),
                              [this](const PostedKey& p) { return p.form == this; }),
               posted.end());
  auto& rel = Released();
  rel.erase(std::remove(rel.begin(), rel.end(), this), rel.end());
  if (Screen) {
    auto& f = Screen->forms_;
    f.erase(std::remove(f.begin(), f.end(), this), f.end());
  }
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TForm::SetBorderStyle(TFormBorderStyle b) {
  // The client area is measured with the old frame before the style changes, and the bounds are
  // then rebuilt around it. A 306 by 228 form with the default frame of 6 by 28 has a 300 by 200
  // client area, so bsNone makes it 300 by 200 and bsToolWindow 306 by 222.
  const Types::TRect client = ClientRect();
  borderStyle_ = b;
  SetBounds(Left(), Top(), client.Width() + FrameWidth(), client.Height() + FrameHeight());
}

int TForm::FrameWidth() const { return borderStyle_ == bsNone ? 0 : 6; }

int TForm::FrameHeight() const {
  switch (borderStyle_) {
    case bsNone:
      return 0;
    case bsToolWindow:
    case bsSizeToolWin:
      return 6 + 16;
    default:
      return 6 + 22;
  }
}

Types::TRect TForm::ClientRect() const {
  return Types::Rect(0, 0, std::max(0, Width() - FrameWidth()),
                     std::max(0, Height() - FrameHeight()));
}

void TForm::SetClientWidth(int w) { SetBounds(Left(), Top(), w + FrameWidth(), Height()); }
void TForm::SetClientHeight(int h) { SetBounds(Left(), Top(), Width(), h + FrameHeight()); }

void TForm::Centre() {
  const Types::TRect d = Screen ? Screen->DesktopRect() : Types::Rect(0, 0, 1280, 1024);
  SetBounds(d.Left + (d.Width() - Width()) / 2, d.Top + (d.Height() - Height()) / 2, Width(),
            Height());
}

// Centres over the main or owner form when that is another, visible form, and otherwise on the
// desktop. poDesigned and poDefault leave the bounds alone.
void TForm::PlaceByPosition() {
  const TForm* over = nullptr;
  if (position_ == poMainFormCenter) over = Application ? Application->MainForm() : nullptr;
  else if (position_ == poOwnerFormCenter) over = dynamic_cast<const TForm*>(Owner());
  if (over && over != this && over->Visible()) {
    SetBounds(over->Left() + (over->Width() - Width()) / 2,
              over->Top() + (over->Height() - Height()) / 2, Width(), Height());
    MakeFullyVisible();
  } else if (position_ != poDesigned && position_ != poDefault) {
    Centre();
  }
}

void TForm::MakeFullyVisible() {
  const Types::TRect d = Screen ? Screen->DesktopRect() : Types::Rect(0, 0, 1280, 1024);
  // The right and bottom edges are applied first and the left and top last, so a form larger than
  // the desktop keeps its top left corner in view. On a desktop from 0 to 1280, a width of 300 at
  // 1100 moves to 980, while a width of 1400 gives -120 and then 0.
  int l = std::min(Left(), d.Right - Width()), t = std::min(Top(), d.Bottom - Height());
  SetBounds(std::max(l, d.Left), std::max(t, d.Top), Width(), Height());
}

void TForm::SetVisible(bool visible) {
  if (visible == Visible()) return;
  if (visible) {
    formState_ |= fsShowing;
    Platform::Ui().FormShowing(*this);
    // Placed before it becomes visible and before DoShow, so a show handler sees the final
    // position and may still change it.
    PlaceByPosition();
    TWinControl::SetVisible(true);
    DoShow();
    formState_ &= ~fsShowing;
    // A modal form is activated before the user can act on it.
    if (formState_ & fsModal) DoActivate();
    Platform::Ui().FormShown(*this);
  } else {
    TWinControl::SetVisible(false);
    DoHide();
    Platform::Ui().FormHidden(*this);
  }
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

TModalResult TForm::ShowModal() {
  if (Visible() || (formState_ & fsModal))
    throw System::Sysutils::Exception(u"Cannot make a visible window modal");
  formState_ |= fsModal;
  // A result left from an earlier showing would end the wait below at once.
  modalResult_ = Controls::mrNone;
  TCloseAction action = caHide;
  try {
    Show();
    // The form's handlers and timers work until one of them sets a result.
    for (std::uint32_t waited = 0;
         modalResult_ == Controls::mrNone &&
         ((timersHoldModal_ && HasRunningTimer()) || Platform::Ui().KeepModal(*this, waited));
         waited += kModalSliceMs) {
      ProcessMessages();
      // A handler that hides the form ends this wait without a result; the driver is still asked
      // below.
      if (modalResult_ != Controls::mrNone || !Visible()) break;
      Platform::Clock().Sleep(kModalSliceMs);
    }
    for (int round = 0;; ++round) {
      const TModalResult r = Platform::Ui().ShowModal(*this);
      // A result set by a handler wins over the driver's answer, and an answer of 0 counts as
      // Cancel.
      if (modalResult_ == Controls::mrNone) modalResult_ = r ? r : Controls::mrCancel;
      action = caHide;
      // DoClose may change the action; caNone from it refuses the close just as CloseQuery does.
      if (CloseQuery()) DoClose(action);
      else action = caNone;
      if (action != caNone) break;
      // Refused: the driver is asked again; one that never closes it ends with Cancel.
      if (round >= 100) {
        action = caHide;
        break;
      }
      modalResult_ = Controls::mrNone;
    }
  } catch (...) {
    // Cleared on failure too, because a form still marked modal could not be shown modally again.
    formState_ &= ~fsModal;
    Hide();
    throw;
  }
  formState_ &= ~fsModal;
  Hide();
  // Release only queues the form, so modalResult_ can still be read on the next line.
  if (action == caFree) Release();
  return modalResult_;
}

void TForm::Close() {
  if (formState_ & fsModal) {
    // The user's close of a modal form (its close box) is the press of its
    // Cancel button, the one Escape presses, where that can be pressed: a
    // form whose Cancel does something takes the close at once as that.
    // It ends with Cancel.
    Controls::TControl* cancel = CancelControl();
    if (cancel && cancel->Enabled() && cancel->Visible()) cancel->Click();
    // Replaces whatever result the click set. Setting it is what ends the wait in ShowModal, which
    // then runs CloseQuery and DoClose, so neither is called here.
    modalResult_ = Controls::mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  switch (action) {
    case caHide:
      Hide();
      break;
    case caFree:
      Hide();
      // Deletion waits for the pump because Close may have been called from one of this form's own
      // handlers.
      Release();
      break;
    case caMinimize:
      windowState_ = wsMinimized;
      break;
    default:
      break;
  }
}

// Looks only at components the form owns directly, not at those owned by its components.
bool TForm::HasRunningTimer() const {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* t = dynamic_cast<const Extctrls::TTimer*>(Components(i)); t && t->Running())
      return true;
  return false;
}

void TForm::PostKey(System::Word key) { PostedKeys().push_back({this, key}); }

void TForm::Release() {
  auto& rel = Released();
  // A form queued twice would be deleted twice.
  if (std::find(rel.begin(), rel.end(), this) == rel.end()) rel.push_back(this);
}

void TForm::SetActiveControl(TWinControl* c) {
  if (c == activeControl_) return;
  TWinControl* old = activeControl_;
  // Changed before the exit and enter calls, so both handlers already see the new active control.
  activeControl_ = c;
  if (old) old->DoExit();
  if (c) c->DoEnter();
}

void TForm::ForgetControl(TControl* control) {
  // Unlike SetActiveControl, this drops the pointer without calling DoExit on the control.
  if (activeControl_ == control) activeControl_ = nullptr;
}

TControl* TForm::CancelControl() const {
  return FindControl(this, [](TControl* c) { return c->IsCancelButton(); });
}

TControl* TForm::DefaultControl() const {
  return FindControl(this, [](TControl* c) { return c->IsDefaultButton(); });
}

void TForm::PreviewKey(System::Word& key, Controls::TShiftState shift) {
  if (keyPreview_) TWinControl::KeyDown(key, shift);
}

// A key set to 0 counts as consumed. Menu shortcuts come first, so one bound to Escape or Return
// wins over the Cancel and default buttons.
void TForm::DialogKey(System::Word& key, Controls::TShiftState shift) {
  if (key && menu_ && menu_->IsShortCut(key, shift)) {
    key = 0;
    return;
  }
  if (key == Controls::VK_ESCAPE) {
    if (TControl* c = CancelControl()) {
      key = 0;
      c->Click();
    }
  } else if (key == Controls::VK_RETURN) {
    // A focused button is the default button while it has the focus.
    auto* focused = dynamic_cast<Stdctrls::TButton*>(activeControl_);
    if (focused && focused->Visible() && focused->Enabled()) {
      key = 0;
      focused->Click();
    } else if (TControl* c = DefaultControl()) {
      key = 0;
      c->Click();
    }
  }
}

// Climbs to the topmost parent and returns null when that is not a form or when no control was
// given.
TForm* GetParentForm(const TControl* control) {
  const TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return const_cast<TForm*>(dynamic_cast<const TForm*>(c));
}

// --- application ---------------------------------------------------------------------------

TApplication::TApplication(Classes::TComponent* owner) : Classes::TComponent(owner) {}
TApplication::~TApplication() = default;

UnicodeString TApplication::Title() const { return Platform::ApplicationTitle(); }
void TApplication::SetTitle(const UnicodeString& title) { Platform::SetApplicationTitle(title); }

UnicodeString TApplication::ExeName() const { return Platform::ApplicationExeName(); }
void TApplication::SetExeName(const UnicodeString& path) { Platform::SetApplicationExeName(path); }

TForm* TApplication::CreateForm(System::TClass formClass) {
  Classes::TComponent* c = formClass ? formClass->Create(this) : nullptr;
  auto* form = dynamic_cast<TForm*>(c);
  if (!form) {
    delete c;
    throw System::Sysutils::Exception(u"Not a form class");
  }
  // Set only after construction, so if the first form's constructor itself calls CreateForm, the
  // inner form becomes the main form.
  if (!mainForm_) mainForm_ = form;
  return form;
}

void TApplication::Notification(Classes::TComponent* component, Classes::TOperation op) {
  if (op == Classes::opRemove && component == mainForm_) mainForm_ = nullptr;
  Classes::TComponent::Notification(component, op);
}

void TApplication::ProcessMessages() { Forms::ProcessMessages(); }

void TApplication::ShowException(const std::exception& e) {
  UnicodeString text;
  if (auto* se = dynamic_cast<const System::Sysutils::Exception*>(&e)) text = se->Message;
  else text = UnicodeString::FromUtf8(e.what());
  Platform::MessageBox(text, Title(), Platform::MB_OK | Platform::MB_ICONERROR);
}

void ProcessMessages() {
  static int depth = 0;
  ++depth;
  // Lowers the depth on exceptions as well; otherwise it would never return to 1 and released
  // forms would stay undeleted.
  struct Leave {
    ~Leave() { --depth; }
  } leave;
  std::vector<PostedKey> posted;
  // Swapped out so that keys posted by the handlers below wait for the next pump instead of
  // prolonging this one.
  posted.swap(PostedKeys());
  for (std::size_t i = 0; i < posted.size(); ++i) {
    // A key handler may free a form that has keys still waiting.
    TForm* form = posted[i].form;
    bool alive = false;
    // The pointer is only compared, not followed, until it is found among the screen's forms.
    for (int f = 0; Screen && f < Screen->FormCount() && !alive; ++f) alive = Screen->Forms(f) == form;
    if (!alive || !form->Visible()) continue;
    TWinControl* target = form->ActiveControl() ? form->ActiveControl() : form;
    target->PressKey(posted[i].key);
  }
  Extctrls::TTimer::RunDueTimers();
  Platform::Ui().ProcessMessages();
  // A nested pump may be running inside a method of a released form, for example through
  // ShowModal, so only the outermost one deletes.
  if (depth == 1) {
    std::vector<TForm*> rel;
    // Emptied before the loop because each TForm destructor erases from the same list.
    rel.swap(Released());
    for (TForm* f : rel) delete f;
  }
}

// --- screen --------------------------------------------------------------------------------

TScreen::TScreen(Classes::TComponent* owner) : Classes::TComponent(owner) {}
TScreen::~TScreen() = default;

void TScreen::SetCursor(Controls::TCursor c) {
  cursor_ = c;
  cursorLog_.push_back(c);
}

TForm* TScreen::FindForm(const UnicodeString& key) const {
  // New forms are appended, so walking backwards finds the most recently created match.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
    if ((*it)->Visible() && ((*it)->Name() == key || UnicodeString((*it)->ClassName()) == key))
      return *it;
  return nullptr;
}

TForm* TScreen::ActiveForm() const {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
    if ((*it)->Visible()) return *it;
  return nullptr;
}

}  // namespace Forms

// --- timers --------------------------------------------------------------------------------

namespace Extctrls {

VCL_DEFINE_CLASS(TTimer, Classes::TComponent)

namespace {
// Every existing timer, whether counting or not. RunDueTimers looks pointers up here before
// following them.
std::set<TTimer*>& LiveTimers() {
  static std::set<TTimer*> s;
  return s;
}
std::vector<TTimer*>& RunningTimers() {
  static std::vector<TTimer*> v;
  return v;
}
}  // namespace

TTimer::TTimer(Classes::TComponent* owner) : Classes::TComponent(owner) {
  LiveTimers().insert(this);
}

TTimer::~TTimer() {
  LiveTimers().erase(this);
  auto& r = RunningTimers();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Update();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  running_ = false;  // a new interval starts the count anew
  auto& r = RunningTimers();
  // Update adds a timer whenever running_ is false, so leaving the old entry in place would list
  // it twice.
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  Update();
}

void TTimer::SetOnTimer(Classes::TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Update();
}

// Runs the timer only while it is enabled, has an interval above 0 and has a handler. The due time
// is set only on the change from stopped to running, so replacing the handler of a running timer
// does not restart its count.
void TTimer::Update() {
  const bool run = enabled_ && interval_ > 0 && onTimer_;
  auto& r = RunningTimers();
  if (run && !running_) {
    due_ = Platform::Clock().TickCount() + interval_;
    r.push_back(this);
  } else if (!run && running_) {
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
  running_ = run;
}

void TTimer::Timer() {
  if (onTimer_) onTimer_(this);
}

void TTimer::RunDueTimers() {
  // Copied because handlers may start, stop or destroy timers; one started now waits for the next
  // call.
  const std::vector<TTimer*> snapshot = RunningTimers();
  for (TTimer* t : snapshot) {
    // The lookup must come first, since t may already be destroyed. The firing_ test keeps a
    // handler that pumps messages from being entered again by its own timer.
    if (!LiveTimers().count(t) || !t->running_ || t->firing_) continue;
    const std::uint32_t now = Platform::Clock().TickCount();
    // The signed difference stays correct when the 32-bit tick count wraps. With due_ at 5 and now
    // at 0xFFFFFFFB the result is -10, so the timer waits; at now 10 it is 5 and the timer fires.
    if (static_cast<std::int32_t>(now - t->due_) < 0) continue;
    // Counted from now, so missed intervals are not made up: with interval 100 and due_ 1000, a
    // run at 1350 fires once and is next due at 1450. Set before the handler, whose own changes to
    // the interval then stand.
    t->due_ = now + t->interval_;
    t->firing_ = true;
    try {
      t->Timer();
    } catch (...) {
      // The handler may have destroyed the timer before throwing. If it survives, the flag must be
      // cleared or it would never fire again.
      if (LiveTimers().count(t)) t->firing_ = false;
      throw;
    }
    if (LiveTimers().count(t)) t->firing_ = false;
  }
}

}  // namespace Extctrls
