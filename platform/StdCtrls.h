// Standard controls: labels, buttons, edits, memos, combo boxes, check boxes
// and group boxes; bit buttons with a glyph name.
#pragma once
#include <vector>

#include "Controls.h"

namespace Stdctrls {

using Classes::TComponent;
using Classes::TNotifyEvent;
using Controls::TAlignment;
using Controls::TModalResult;

enum TTextLayout { tlTop, tlCenter, tlBottom };

class RTL_API TLabel : public Controls::TGraphicControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a) {
    alignment_ = a;
    Invalidate();
  }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on) {
    transparent_ = on;
    Invalidate();
  }
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l) { layout_ = l; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on) { wordWrap_ = on; }
  // The standard painting: background unless transparent, the caption by
  // alignment and layout on one line.
  void Paint() override;

 private:
  TAlignment alignment_ = Controls::taLeftJustify;
  bool transparent_ = false;
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
};

class RTL_API TButton : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TButton(TComponent* owner);
  ~TButton() override;
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on) { cancel_ = on; }
  bool Default() const { return default_; }
  void SetDefault(bool on) { default_ = on; }
  bool IsCancelButton() const override { return cancel_; }
  bool IsDefaultButton() const override { return default_; }
  // Gives the form the button's modal result, then OnClick.
  void Click() override;

 private:
  TModalResult modalResult_ = Controls::mrNone;
  bool cancel_ = false;
  bool default_ = false;
};

// A single-line edit.
class RTL_API TEdit : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TEdit(TComponent* owner);
  ~TEdit() override;
  const UnicodeString& Text() const { return text_; }
  // Sets the text; OnChange when it differs. The caret goes to the start.
  void SetText(const UnicodeString& text);
  UnicodeString DisplayText() const override { return text_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int n) { maxLength_ = n; }
  // Zero-based caret and selection.
  int SelStart() const { return selStart_; }
  void SetSelStart(int p);
  int SelLength() const { return selLength_; }
  void SetSelLength(int n);
  void SelectAll() {
    selStart_ = 0;
    selLength_ = text_.Length();
  }
  // Entering the edit selects its whole text.
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  void DoEnter() override;
  TNotifyEvent OnChange;

 protected:
  virtual void Change() {
    if (OnChange) OnChange(this);
  }
  // Replaces the selection by the character (Backspace deletes).
  void InsertChar(System::WideChar key) override;
  void KeyDown(System::Word& key, Controls::TShiftState shift) override;

 private:
  UnicodeString text_;
  bool readOnly_ = false;
  int maxLength_ = 0;
  int selStart_ = 0;
  int selLength_ = 0;
  bool autoSelect_ = true;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class RTL_API TMemo : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;
  Classes::TStrings& Lines() { return lines_; }
  const Classes::TStrings& Lines() const { return lines_; }
  UnicodeString Text() const { return lines_.Text(); }
  void SetText(const UnicodeString& t) { lines_.SetText(t); }
  UnicodeString DisplayText() const override;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool Bordered() const { return bordered_; }
  void SetBordered(bool on) { bordered_ = on; }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s) { scrollBars_ = s; }
  TNotifyEvent OnChange;

 protected:
  void InsertChar(System::WideChar key) override;

 private:
  Classes::TStringList lines_;
  bool readOnly_ = false;
  bool bordered_ = true;
  TScrollStyle scrollBars_ = ssNone;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class RTL_API TComboBox : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;
  Classes::TStrings& Items() { return items_; }
  int ItemIndex() const { return itemIndex_; }
  // Selects an item (-1 none) and shows its text; no OnChange, as in the class library.
  void SetItemIndex(int index);
  const UnicodeString& Text() const { return text_; }
  void SetText(const UnicodeString& t);
  UnicodeString DisplayText() const override { return text_; }
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle s) { style_ = s; }
  // The user picks an item: selection, then OnChange and OnSelect.
  void Pick(int index);
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;

 protected:
  void InsertChar(System::WideChar key) override;

 private:
  Classes::TStringList items_;
  int itemIndex_ = -1;
  UnicodeString text_;
  TComboBoxStyle style_ = csDropDown;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class RTL_API TCheckBox : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TCheckBox(TComponent* owner);
  ~TCheckBox() override;
  bool Checked() const { return state_ == cbChecked; }
  // Changing the state fires OnClick, as in the class library.
  void SetChecked(bool on) { SetState(on ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState s);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool on) { allowGrayed_ = on; }
  // A user click toggles the box.
  void Click() override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
};

// Checking one radio button clears the others of the same parent.
class RTL_API TRadioButton : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TRadioButton(TComponent* owner);
  ~TRadioButton() override;
  bool Checked() const { return checked_; }
  // Checking fires OnClick, as in the class library.
  void SetChecked(bool on);
  void Click() override { SetChecked(true); }

 private:
  bool checked_ = false;
};

class RTL_API TListBox : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;
  Classes::TStrings& Items() { return items_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool on) { multiSelect_ = on; }
  bool Selected(int index) const;
  void SetSelected(int index, bool on);
  int SelCount() const;
  // The user clicks an item: it becomes the item index, then OnClick.
  void Pick(int index);

 private:
  void Sync();
  Classes::TStringList items_;
  std::vector<bool> selected_;
  int itemIndex_ = -1;
  bool multiSelect_ = false;
};

class RTL_API TGroupBox : public Controls::TCustomControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TGroupBox(TComponent* owner);
  ~TGroupBox() override;
};

}  // namespace Stdctrls

namespace Buttons {

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry,
                   bkIgnore, bkAll };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A button with a glyph, named after the resource that holds it.
class RTL_API TBitBtn : public Stdctrls::TButton {
  VCL_DECLARE_CLASS()
 public:
  explicit TBitBtn(Classes::TComponent* owner);
  ~TBitBtn() override;
  TBitBtnKind Kind() const { return kind_; }
  // Kind OK, Cancel... set the modal result and caption of the kind.
  void SetKind(TBitBtnKind k);
  const UnicodeString& Glyph() const { return glyph_; }
  void SetGlyph(const UnicodeString& resourceName) { glyph_ = resourceName; }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout l) { layout_ = l; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int s) { spacing_ = s; }

 private:
  TBitBtnKind kind_ = bkCustom;
  UnicodeString glyph_;
  TButtonLayout layout_ = blGlyphLeft;
  int spacing_ = 4;
};

}  // namespace Buttons

namespace Checklst {

// A list box with a check box before each item.
class RTL_API TCheckListBox : public Stdctrls::TListBox {
  VCL_DECLARE_CLASS()
 public:
  explicit TCheckListBox(Classes::TComponent* owner);
  ~TCheckListBox() override;
  bool Checked(int index) const;
  // The user or the program ticks an item: OnClickCheck when it changed.
  void SetChecked(int index, bool on);
  Classes::TNotifyEvent OnClickCheck;

 private:
  std::vector<bool> checked_;
};

}  // namespace Checklst

namespace Comctrls {

// A memo whose text may be rich text; the lines are kept as they are.
class RTL_API TRichEdit : public Stdctrls::TMemo {
  VCL_DECLARE_CLASS()
 public:
  explicit TRichEdit(Classes::TComponent* owner);
  ~TRichEdit() override;
  bool PlainText() const { return plainText_; }
  void SetPlainText(bool on) { plainText_ = on; }

 private:
  bool plainText_ = false;
};

}  // namespace Comctrls
