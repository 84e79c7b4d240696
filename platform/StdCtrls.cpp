/*
 * Holds the state of labels, buttons, edits, lists and check boxes, and turns keys and clicks into
 * changes of that state followed by an event. Characters arrive through InsertChar, and the edit's
 * caret keys through KeyDown. Caret and item positions count from 0, while the string calls
 * Delete, Insert and SubString count from 1, hence the + 1 at those calls. The memo and the list
 * box hook the change event of their own string list, so edits made directly on the list reach the
 * control too.
 */
#include "StdCtrls.h"

#include <algorithm>

#include "Forms.h"

namespace Stdctrls {

VCL_DEFINE_CLASS(TLabel, Controls::TGraphicControl)
VCL_DEFINE_CLASS(TButton, Controls::TWinControl)
VCL_DEFINE_CLASS(TEdit, Controls::TWinControl)
VCL_DEFINE_CLASS(TMemo, Controls::TWinControl)
VCL_DEFINE_CLASS(TComboBox, Controls::TWinControl)
VCL_DEFINE_CLASS(TCheckBox, Controls::TWinControl)
VCL_DEFINE_CLASS(TGroupBox, Controls::TCustomControl)

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {}
TLabel::~TLabel() = default;

void TLabel::Paint() {
  Graphics::TCanvas& c = Canvas();
  const Types::TRect r = ClientRect();
  if (!transparent_) {
    c.Brush().SetColor(Color());
    c.Brush().SetStyle(Graphics::bsSolid);
    c.FillRect(r);
  }
  // A clear brush keeps the text from filling its own background, which would hide what lies
  // behind a transparent label.
  c.Brush().SetStyle(Graphics::bsClear);
  // The font must be set before the text is measured, or the alignment below would use the size of
  // another font.
  c.Font().Assign(Font());
  const int w = c.TextWidth(Caption()), h = c.TextHeight(Caption());
  int x = r.Left, y = r.Top;
  // In a label 100 wide, a text 40 wide starts at 60 when right-justified and at 30 when centred.
  if (alignment_ == Controls::taRightJustify) x = r.Right - w;
  else if (alignment_ == Controls::taCenter) x = r.Left + (r.Width() - w) / 2;
  if (layout_ == tlCenter) y = r.Top + (r.Height() - h) / 2;
  else if (layout_ == tlBottom) y = r.Bottom - h;
  c.TextRect(r, x, y, Caption());
}

TButton::TButton(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }
TButton::~TButton() = default;

void TButton::Click() {
  // The form gets the result before the base click runs, so a click handler can still replace it.
  if (Forms::TForm* form = Forms::GetParentForm(this)) form->SetModalResult(modalResult_);
  TWinControl::Click();
}

// --- edits -----------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
}
TEdit::~TEdit() = default;

void TEdit::SetText(const UnicodeString& text) {
  // Setting the same text again keeps the selection and fires no change.
  if (text == text_) return;
  text_ = text;
  selStart_ = 0;
  selLength_ = 0;
  Change();
}

void TEdit::DoEnter() {
  if (autoSelect_) SelectAll();
  TWinControl::DoEnter();
}

// Moving the start drops the selection, so set the start first and the length after it.
void TEdit::SetSelStart(int p) {
  selStart_ = std::clamp(p, 0, text_.Length());
  selLength_ = 0;
}

// The selection ends at the end of the text: with 5 characters and start 3, a length of 10 becomes
// 2.
void TEdit::SetSelLength(int n) { selLength_ = std::clamp(n, 0, text_.Length() - selStart_); }

void TEdit::InsertChar(System::WideChar key) {
  if (readOnly_ || key == Controls::VK_RETURN || key == Controls::VK_ESCAPE ||
      key == Controls::VK_TAB)
    return;
  UnicodeString t = text_;
  int start = selStart_, count = selLength_;
  if (key == Controls::VK_BACK) {
    // Without a selection, backspace takes the character before the caret: in "abc" with the caret
    // at 2, start becomes 1, "b" goes and "ac" remains.
    if (count == 0) {
      if (start == 0) return;
      --start;
      count = 1;
    }
    t.Delete(start + 1, count);
  } else {
    // Selected characters are about to be replaced and do not count: with a limit of 5, a full
    // text with 2 selected still accepts a key. A limit of 0 means none.
    if (maxLength_ > 0 && t.Length() - count >= maxLength_) return;
    t.Delete(start + 1, count);
    t.Insert(UnicodeString(&key, 1), start + 1);
    ++start;
  }
  text_ = t;
  selStart_ = start;
  selLength_ = 0;
  Change();
}

void TEdit::KeyDown(System::Word& key, Controls::TShiftState shift) {
  // The base class runs first and takes the key by reference, so a key changed there is what the
  // switch sees.
  TWinControl::KeyDown(key, shift);
  switch (key) {
    case Controls::VK_LEFT:
      SetSelStart(selStart_ - 1);
      break;
    case Controls::VK_RIGHT:
      SetSelStart(selStart_ + selLength_ + 1);
      break;
    case Controls::VK_HOME:
      SetSelStart(0);
      break;
    case Controls::VK_END:
      SetSelStart(text_.Length());
      break;
    case Controls::VK_DELETE:
      if (!readOnly_ && (selLength_ > 0 || selStart_ < text_.Length())) {
        text_.Delete(selStart_ + 1, selLength_ > 0 ? selLength_ : 1);
        selLength_ = 0;
        Change();
      }
      break;
    default:
      break;
  }
}

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
  // Each reported change of the lines repaints and fires OnChange here, which is why InsertChar
  // raises no event itself.
  lines_.OnChange = [this](System::TObject*) {
    Invalidate();
    if (OnChange) OnChange(this);
  };
}
TMemo::~TMemo() = default;

UnicodeString TMemo::DisplayText() const {
  UnicodeString t;
  // The break goes before each line but the first, so "A" and "B" give "A\nB" with none at the
  // end.
  for (int i = 0; i < lines_.Count(); ++i) t += (i ? u"\n" : u"") + lines_.Strings(i);
  return t;
}

void TMemo::InsertChar(System::WideChar key) {
  if (readOnly_) return;
  if (key == Controls::VK_RETURN) {
    lines_.Add(UnicodeString());
  } else if (key == Controls::VK_BACK) {
    if (lines_.Count() == 0) return;
    const int last = lines_.Count() - 1;
    const UnicodeString s = lines_.Strings(last);
    // Backspace on an empty last line removes the line; otherwise it shortens the line by one
    // character.
    if (s.IsEmpty()) lines_.Delete(last);
    else lines_.Put(last, s.SubString(1, s.Length() - 1));
  } else if (key >= u' ') {
    if (lines_.Count() == 0) lines_.Add(UnicodeString());
    const int last = lines_.Count() - 1;
    lines_.Put(last, lines_.Strings(last) + key);
  }
}

// --- combo and check boxes ------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
}
TComboBox::~TComboBox() = default;

// Keeps index and text in step without firing an event; Pick is the way that does. An index out of
// range becomes -1 and empties the text.
void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_.Count()) index = -1;
  itemIndex_ = index;
  text_ = index >= 0 ? items_.Strings(index) : UnicodeString();
}

void TComboBox::SetText(const UnicodeString& t) {
  text_ = t;
  // Text equal to an item selects that item; other text leaves the index at -1.
  itemIndex_ = items_.IndexOf(t);
}

void TComboBox::Pick(int index) {
  SetItemIndex(index);
  if (OnChange) OnChange(this);
  if (OnSelect) OnSelect(this);
}

void TComboBox::InsertChar(System::WideChar key) {
  if (key < u' ') return;
  if (style_ == csDropDownList) {
    // Typing selects the first item that starts with the letter.
    for (int i = 0; i < items_.Count(); ++i) {
      const UnicodeString& s = items_.Strings(i);
      // The search starts at the top for each key, so repeating a letter picks the same item
      // again. SameText ignores case.
      if (!s.IsEmpty() && System::Sysutils::SameText(s.SubString(1, 1), UnicodeString(&key, 1))) {
        Pick(i);
        return;
      }
    }
    return;
  }
  SetText(text_ + key);
  if (OnChange) OnChange(this);
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }
TCheckBox::~TCheckBox() = default;

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  Invalidate();
  // Calls the base click directly, since the check box's own Click would advance the state once
  // more. Setting a new state from code therefore raises the click as well.
  TWinControl::Click();
}

void TCheckBox::Click() {
  switch (state_) {
    case cbUnchecked:
      // With graying allowed the cycle is unchecked, grayed, checked, unchecked; without it the
      // grayed step is left out.
      SetState(allowGrayed_ ? cbGrayed : cbChecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
    default:
      SetState(cbUnchecked);
      break;
  }
}

VCL_DEFINE_CLASS(TRadioButton, Controls::TWinControl)
VCL_DEFINE_CLASS(TListBox, Controls::TWinControl)

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }
TRadioButton::~TRadioButton() = default;

void TRadioButton::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  Invalidate();
  // Switching off ends here, without a click. This also stops the recursion, because the loop
  // below only switches siblings off.
  if (!on) return;
  // The group consists of the radio buttons directly on the same parent; they are cleared before
  // the click, so a handler finds just this one checked.
  if (Controls::TWinControl* p = Parent())
    for (int i = 0; i < p->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(p->Controls(i)); other && other != this)
        other->SetChecked(false);
  TWinControl::Click();
}

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
  items_.OnChange = [this](System::TObject*) { Sync(); };
}
TListBox::~TListBox() = default;

void TListBox::Sync() {
  // Keeps one mark for each item, which SetItemIndex relies on when it checks the index against
  // the item count but writes to the marks.
  selected_.resize(static_cast<size_t>(items_.Count()), false);
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  Invalidate();
}

void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_.Count()) index = -1;
  itemIndex_ = index;
  // With single selection the old mark goes first, so -1 clears everything; with multiple
  // selection the other marks stay.
  if (!multiSelect_) std::fill(selected_.begin(), selected_.end(), false);
  if (index >= 0) selected_[static_cast<size_t>(index)] = true;
}

bool TListBox::Selected(int index) const {
  return index >= 0 && index < static_cast<int>(selected_.size()) &&
         selected_[static_cast<size_t>(index)];
}

// Changes the mark only; the item index stays where it was.
void TListBox::SetSelected(int index, bool on) {
  if (index < 0 || index >= static_cast<int>(selected_.size())) return;
  if (!multiSelect_ && on) std::fill(selected_.begin(), selected_.end(), false);
  selected_[static_cast<size_t>(index)] = on;
}

int TListBox::SelCount() const {
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

void TListBox::Pick(int index) {
  SetItemIndex(index);
  TWinControl::Click();
}

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {}
TGroupBox::~TGroupBox() = default;

}  // namespace Stdctrls

namespace Buttons {

VCL_DEFINE_CLASS(TBitBtn, Stdctrls::TButton)

TBitBtn::TBitBtn(Classes::TComponent* owner) : TButton(owner) {}
TBitBtn::~TBitBtn() = default;

void TBitBtn::SetKind(TBitBtnKind k) {
  // The kind indexes this table directly, so the rows must stay in the order of the enumerators.
  static const struct {
    const char16_t* caption;
    Controls::TModalResult result;
  } kKinds[] = {{u"", Controls::mrNone},    {u"OK", Controls::mrOk},
                {u"Abbrechen", Controls::mrCancel}, {u"&Hilfe", Controls::mrNone},
                {u"&Ja", Controls::mrYes},  {u"&Nein", Controls::mrNo},
                {u"&Schließen", Controls::mrNone}, {u"Abbrechen", Controls::mrAbort},
                {u"&Wiederholen", Controls::mrRetry}, {u"&Ignorieren", Controls::mrIgnore},
                {u"&Alle", Controls::mrAll}};
  kind_ = k;
  // A custom button keeps the caption and modal result it already has.
  if (k == bkCustom) return;
  SetCaption(kKinds[k].caption);
  SetModalResult(kKinds[k].result);
  if (k == bkCancel) SetCancel(true);
  if (k == bkOK || k == bkYes) SetDefault(true);
}

}  // namespace Buttons

namespace Checklst {

VCL_DEFINE_CLASS(TCheckListBox, Stdctrls::TListBox)

TCheckListBox::TCheckListBox(Classes::TComponent* owner) : TListBox(owner) {}
TCheckListBox::~TCheckListBox() = default;

// The marks can be fewer than the items, because only SetChecked resizes them; an item beyond them
// reads as unchecked.
bool TCheckListBox::Checked(int index) const {
  return index >= 0 && index < static_cast<int>(checked_.size()) &&
         checked_[static_cast<size_t>(index)];
}

void TCheckListBox::SetChecked(int index, bool on) {
  if (index < 0 || index >= Items().Count()) return;
  // Brings the marks to the current item count before the access below; added ones start
  // unchecked.
  checked_.resize(static_cast<size_t>(Items().Count()), false);
  if (checked_[static_cast<size_t>(index)] == on) return;
  checked_[static_cast<size_t>(index)] = on;
  if (OnClickCheck) OnClickCheck(this);
}

}  // namespace Checklst

namespace Comctrls {

VCL_DEFINE_CLASS(TRichEdit, Stdctrls::TMemo)

TRichEdit::TRichEdit(Classes::TComponent* owner) : TMemo(owner) {}
TRichEdit::~TRichEdit() = default;

}  // namespace Comctrls
