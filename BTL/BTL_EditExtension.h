// The logic of the library's own edit: typed input through the shared text
// validators, alignment, attributed painting while unfocused, files dropped
// from the shell, and a row of small buttons beside the edit.
#pragma once
#include <functional>

#include "BTL_TextVerifier.h"
#include "ShellDrop.h"

// The value an edit holds; selects its validator.
enum EEditValueType : int {
  kEVT_None = 0,
  kEVT_String = 1,
  kEVT_Bool = 2,
  kEVT_Int = 3,
  kEVT_Float = 4,
  kEVT_Currency = 5,
  kEVT_Time = 6,
  kEVT_Date = 7,
  kEVT_DateTime = 8,
};

// The buttons that may stand beside an edit, in their order from the left.
enum EControlButton : int {
  kCB_Ellipsis = 0,
  kCB_Clear = 1,
  kCB_Open = 2,
  kCB_Calculate = 3,
  kCB_Options = 4,
  kCB_Check = 5,
  kCB_Refresh = 6,
};
constexpr int kControlButtonCount = 7;

// A set of EControlButton: one bit per kind.
using TControlButtons = unsigned;
constexpr TControlButtons ControlButtonBit(EControlButton kind) { return 1u << kind; }

namespace BTL {

using TDropFilesEvent = std::function<void(System::TObject* sender, Classes::TStrings* files)>;
using TControlButtonClickEvent =
    std::function<void(System::TObject* sender, EControlButton button, bool& doDefaultAction)>;

class CEditExtension {
 public:
  explicit CEditExtension(Stdctrls::TEdit* edit);
  CEditExtension(const CEditExtension&) = delete;
  CEditExtension& operator=(const CEditExtension&) = delete;
  virtual ~CEditExtension();
  virtual void SetText(const UnicodeString& text);

  // The edit's steps, each after choosing the validator of its value type.
  void KeyDown(System::Word& key, Controls::TShiftState shift);
  void Change();
  // Completes the text and repaints the edit.
  void Exit();
  // The paint message on the canvas of the window; true when the attributed
  // text was drawn (only while unfocused with text attributes on).
  bool Paint(Graphics::TCanvas& canvas);
  // Takes the dropped files (and releases the drop handle).
  void DropFiles(Platform::HDROP drop);

  // The shared validator of the value type, set up with this edit's limits;
  // null for texts without one.
  ATextValidator* SelectValidator();
  ATextValidator* Validator() const { return validator_; }

  Controls::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(Controls::TAlignment a) { alignment_ = a; }
  bool TextHasAttributes() const { return textHasAttributes_; }
  void SetTextHasAttributes(bool on) { textHasAttributes_ = on; }
  EEditValueType ValueType() const { return static_cast<EEditValueType>(valueType_); }
  void SetValueType(EEditValueType t);
  bool Required() const { return required_; }
  void SetRequired(bool on);
  const UnicodeString& RequiredText() const { return requiredText_; }
  void SetRequiredText(const UnicodeString& t) { requiredText_ = t; }
  double MinValue() const { return min_; }
  void SetMinValue(double v);
  double MaxValue() const { return max_; }
  void SetMaxValue(double v);
  bool DragAcceptFiles() const { return dragAcceptFiles_; }
  void SetDragAcceptFiles(bool on) { dragAcceptFiles_ = on; }
  bool DragAcceptMultiFiles() const { return dragAcceptMultiFiles_; }
  void SetDragAcceptMultiFiles(bool on) { dragAcceptMultiFiles_ = on; }
  TDropFilesEvent BeforeDropFiles;
  TDropFilesEvent AfterDropFiles;

 private:
  Stdctrls::TEdit* edit_;
  Controls::TAlignment alignment_ = Controls::taLeftJustify;
  bool textHasAttributes_ = false;
  ATextValidator* validator_ = nullptr;
  std::int32_t valueType_ = kEVT_String;
  bool required_ = false;
  UnicodeString requiredText_;
  double min_ = 0;
  double max_ = 0;
  bool dragAcceptFiles_ = false;
  bool dragAcceptMultiFiles_ = false;
};

// The row of small buttons beside an edit, created as their kinds become
// visible and placed right of the edit on its parent.
class AControlButtons {
 public:
  explicit AControlButtons(Controls::TWinControl* edit);
  AControlButtons(const AControlButtons&) = delete;
  AControlButtons& operator=(const AControlButtons&) = delete;
  // The buttons belong to the edit and go with it.
  virtual ~AControlButtons();
  // Creates and destroys buttons by the visible set, places them, gives them
  // the tab positions after the edit and the edit's visibility.
  virtual void Refresh();
  virtual void ClearDefault();
  virtual void RefreshDefault() {}
  virtual Buttons::TBitBtn* CreateButton(int index, const UnicodeString& caption,
                                         const UnicodeString& glyph);
  virtual void GetMetrics(int& gap, int& offset, int& spacing, int& width, int& height);
  virtual bool IsEditEnabled() const { return edit_->Enabled(); }

  TControlButtons VisibleButtons() const { return visible_; }
  void SetVisibleButtons(TControlButtons set);
  Buttons::TBitBtn* Button(EControlButton kind) const { return buttons_[kind]; }
  const UnicodeString& Hint(EControlButton kind) const { return hints_[kind]; }
  void SetHint(EControlButton kind, const UnicodeString& hint) { hints_[kind] = hint; }

  // Steps of Refresh, also used when the edit moves or changes its state.
  void Place();
  void SetTabOrder();
  void FollowEdit();
  // A button of this row goes away.
  void Forget(const Classes::TComponent* component);
  // The click handler of every button.
  void ButtonClick(System::TObject* sender);

  // Default actions by kind and the handler called first on every click.
  Classes::TNotifyEvent OnEllipsisClick;
  Classes::TNotifyEvent OnClearClick;
  Classes::TNotifyEvent OnOpenClick;
  Classes::TNotifyEvent OnCalculateClick;
  Classes::TNotifyEvent OnOptionsClick;
  Classes::TNotifyEvent OnRefreshClick;
  TControlButtonClickEvent OnButtonClick;

 protected:
  Controls::TWinControl* edit_;

 private:
  void CreateAndDestroy();
  Buttons::TBitBtn* buttons_[kControlButtonCount] = {};
  TControlButtons visible_ = 0;
  UnicodeString hints_[kControlButtonCount];
};

}  // namespace BTL
