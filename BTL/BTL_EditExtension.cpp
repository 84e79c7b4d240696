/*
 * Guards typed input in an edit and runs the row of buttons beside it. Key, change and exit steps
 * each call SelectValidator first, because the validators are shared by the edits and the number
 * ones hold the limits of whichever edit selected last. The button row keeps one slot per kind: a
 * new visible set goes through Refresh, which creates or deletes buttons and then places, orders
 * and enables them. A click comes back through ButtonClick, which finds the kind in the button's
 * tag.
 */
#include "BTL_EditExtension.h"

#include "BTL_DrawText.h"
#include "BTL_FormExtension.h"
#include "Resources.h"
#include "UTL_STR_Utilities.h"

namespace BTL {

namespace {

// One validator of each kind, shared by every edit of the library from the
// first selection to the unload.
struct CSharedValidators {
  CNumberTextValidator boolean;
  CNumberTextValidator whole;
  CFloatTextValidator floating;
  CCurrencyTextValidator currency;
  CTimeTextValidator time;
  CDateTextValidator date;
  // The destructor of the edit extension walks this array, so a validator added above must be
  // listed here too, or it would keep edits that are gone.
  ATextValidator* All[6] = {&boolean, &whole, &floating, &currency, &time, &date};
};

// Stays null until the first selection outside design mode, so a destructor can tell that there is
// nothing to forget without building the validators.
CSharedValidators* g_validators = nullptr;

CSharedValidators& SharedValidators() {
  static CSharedValidators validators;
  g_validators = &validators;
  return validators;
}

}  // namespace

// --- edit extension ----------------------------------------------------------------

CEditExtension::CEditExtension(Stdctrls::TEdit* edit) : edit_(edit) {}

// The value type may have changed during the edit's life, so all the validators are told to forget
// the edit, not just the current one.
CEditExtension::~CEditExtension() {
  if (g_validators)
    for (ATextValidator* v : g_validators->All) v->Forget(edit_);
}

void CEditExtension::SetText(const UnicodeString& text) { edit_->SetText(text); }

// Runs again before each use rather than relying on validator_: another edit of the same type may
// have put its own limits into the shared object since.
ATextValidator* CEditExtension::SelectValidator() {
  // Cleared first, so that the early return and the types without a validator leave no earlier
  // choice behind.
  validator_ = nullptr;
  if (!edit_ || edit_->HasState(Classes::csDesigning)) return nullptr;
  CSharedValidators& shared = SharedValidators();
  CNumberTextValidator* number = nullptr;
  switch (valueType_) {
    case kEVT_Bool:
      number = &shared.boolean;
      break;
    case kEVT_Int:
      number = &shared.whole;
      break;
    case kEVT_Float:
      number = &shared.floating;
      break;
    case kEVT_Currency:
      validator_ = &shared.currency;
      break;
    case kEVT_Time:
      validator_ = &shared.time;
      break;
    case kEVT_Date:
    case kEVT_DateTime:
      validator_ = &shared.date;
      break;
    // Plain strings and unknown values end here with a null validator, and the callers then skip
    // the checking step.
    default:
      break;
  }
  if (number) {
    // The shared validator takes this edit's limits over from the last edit.
    number->SetLimits(required_, min_, max_);
    validator_ = number;
  }
  return validator_;
}

void CEditExtension::SetValueType(EEditValueType t) {
  valueType_ = t;
  SelectValidator();
}

void CEditExtension::SetRequired(bool on) {
  required_ = on;
  SelectValidator();
}

void CEditExtension::SetMinValue(double v) {
  min_ = v;
  SelectValidator();
}

void CEditExtension::SetMaxValue(double v) {
  max_ = v;
  SelectValidator();
}

void CEditExtension::KeyDown(System::Word& key, Controls::TShiftState shift) {
  if (ATextValidator* v = SelectValidator()) v->OnKeyDown(edit_, key, shift);
}

void CEditExtension::Change() {
  if (ATextValidator* v = SelectValidator()) v->OnChange(edit_);
}

// The repaint comes after Complete so that it shows the finished text, and it runs without a
// validator too, since Paint draws attributed text only once the focus is gone.
void CEditExtension::Exit() {
  if (ATextValidator* v = SelectValidator()) v->Complete(edit_);
  edit_->Repaint();
}

// False means that nothing was drawn and the caller still has to paint; a focused edit gets this
// answer so that its raw text stays editable.
bool CEditExtension::Paint(Graphics::TCanvas& canvas) {
  if (!textHasAttributes_ || edit_->Focused()) return false;
  canvas.Font().Assign(edit_->Font());
  canvas.Brush().SetColor(edit_->Color());
  canvas.Brush().SetStyle(Graphics::bsSolid);
  DrawAttributedEditText(canvas, edit_->ClientRect(), edit_->Text(), alignment_, false);
  return true;
}

void CEditExtension::DropFiles(Platform::HDROP drop) {
  Classes::TStringList files;
  // This call also releases the drop handle, so drop must not be used below it.
  GetDroppedFiles(drop, files);
  // The handler gets the list itself and may change it; the count is read afterwards, so an
  // emptied list leaves the text as it was.
  if (BeforeDropFiles) BeforeDropFiles(edit_, &files);
  if (files.Count() == 1) {
    UnicodeString name = files.Strings(0);
    // With several files allowed, a single name with a blank is quoted to read as one list item:
    // C:\My Docs\a.txt becomes "C:\My Docs\a.txt". Without that option the name goes in bare.
    if (dragAcceptMultiFiles_ && name.Pos(u' '))
      name = u"\"" + UTL::ReplaceAll(name, u"\"", u"\"\"") + u"\"";
    SetText(name);
  } else if (files.Count() > 1 && dragAcceptMultiFiles_) {
    SetText(files.CommaText());
  }
  if (AfterDropFiles) AfterDropFiles(edit_, &files);
}

// --- buttons -------------------------------------------------------------------------

namespace {

struct CButtonKind {
  const char16_t* caption;
  const char16_t* glyph;
};
// Indexed by EControlButton, so the rows must stay in the order of that enumeration.
const CButtonKind kButtonKinds[kControlButtonCount] = {
    {u"...", u""},       {u"", u"CB_CLEAR"},   {u"", u"CB_OPEN"},    {u"", u"CB_CALCULATE"},
    {u"", u"CB_OPTIONS"}, {u"", u"CB_CHECK"}, {u"", u"CB_REFRESH"},
};

// The pictures of the button glyphs, 12 x 12.
struct CGlyphRegistration {
  // Runs while the global g_glyphs is constructed, so the pictures are registered under their
  // names before CreateButton looks them up in normal running.
  CGlyphRegistration() {
    Platform::RegisterBitmapResource(
        u"CB_CLEAR", {"#..........#", ".#........#.", "..#......#..", "...#....#...",
                      "....#..#....", ".....##.....", ".....##.....", "....#..#....",
                      "...#....#...", "..#......#..", ".#........#.", "#..........#"});
    Platform::RegisterBitmapResource(
        u"CB_OPEN", {"............", ".####.......", "#....#......", "#.....#####.",
                     "#..........#", "#..#########", "#.#........#", "##........#.",
                     "#........#..", "##########..", "............", "............"});
    Platform::RegisterBitmapResource(
        u"CB_CALCULATE", {"############", "#..........#", "#.########.#", "#..........#",
                          "#.##.##.##.#", "#..........#", "#.##.##.##.#", "#..........#",
                          "#.##.##.##.#", "#..........#", "############", "............"});
    Platform::RegisterBitmapResource(
        u"CB_OPTIONS", {"............", "..##........", "############", "..##........",
                        "............", "........##..", "############", "........##..",
                        "............", "....##......", "############", "....##......"});
    Platform::RegisterBitmapResource(
        u"CB_CHECK", {"............", "...........#", "..........##", ".........##.",
                      "#.......##..", "##.....##...", ".##...##....", "..##.##.....",
                      "...###......", "....#.......", "............", "............"});
    Platform::RegisterBitmapResource(
        u"CB_REFRESH", {"....####....", "..##....##.#", ".#........##", "#........###",
                        "#...........", "#...........", "...........#", "...........#",
                        "###........#", "##........#.", "#.##....##..", "....####...."});
  }
} g_glyphs;

}  // namespace

AControlButtons::AControlButtons(Controls::TWinControl* edit) : edit_(edit) {}

AControlButtons::~AControlButtons() = default;

void AControlButtons::SetVisibleButtons(TControlButtons set) {
  // Drops bits beyond the known kinds: with 7 kinds the mask is 127, bits 0 to 6.
  visible_ = set & ((1u << kControlButtonCount) - 1);
  Refresh();
}

// Creation comes first because the later steps walk the slots. FollowEdit comes last and replaces
// the enabled state set at creation with the overridable IsEditEnabled.
void AControlButtons::Refresh() {
  CreateAndDestroy();
  Place();
  SetTabOrder();
  FollowEdit();
}

void AControlButtons::CreateAndDestroy() {
  for (int kind = 0; kind < kControlButtonCount; ++kind) {
    const bool wanted = (visible_ & (1u << kind)) != 0;
    if (wanted && !buttons_[kind]) {
      buttons_[kind] = CreateButton(kind, kButtonKinds[kind].caption, kButtonKinds[kind].glyph);
    } else if (!wanted && buttons_[kind]) {
      // The slot is emptied before the delete, so code that runs during the destruction cannot
      // reach the dying button through the row.
      Buttons::TBitBtn* button = buttons_[kind];
      buttons_[kind] = nullptr;
      delete button;
    }
  }
}

Buttons::TBitBtn* AControlButtons::CreateButton(int index, const UnicodeString& caption,
                                                const UnicodeString& glyph) {
  // The edit owns the button and frees it, which is why the row's destructor deletes nothing.
  auto* button = new Buttons::TBitBtn(edit_);
  button->SetKind(Buttons::bkCustom);
  if (!glyph.IsEmpty()) {
    // A picture that is not there leaves the button without one.
    if (Platform::FindBitmapResource(glyph)) button->SetGlyph(glyph);
    button->SetSpacing(0);
    button->SetLayout(Buttons::blGlyphLeft);
  }
  // ButtonClick reads the kind back from this tag, so an override of CreateButton has to set it as
  // well.
  button->SetTag(index);
  button->SetVisible(edit_->Visible());
  button->SetEnabled(edit_->Enabled());
  button->SetParent(edit_->Parent());
  button->SetCaption(caption);
  // The handler keeps a pointer to this row, so the row must exist for as long as the button can
  // be clicked.
  button->OnClick = [this](System::TObject* sender) { ButtonClick(sender); };
  button->SetTabStop(edit_->TabStop());
  button->SetName(edit_->Name() + u"_B" + System::Sysutils::IntToStr(index));
  // SetHint only stores the text and the button takes it here, so a hint must be set before its
  // button is created.
  button->SetHint(hints_[index]);
  button->SetShowHint(!hints_[index].IsEmpty());
  return button;
}

void AControlButtons::GetMetrics(int& gap, int& offset, int& spacing, int& width, int& height) {
  gap = 1;
  offset = 0;
  spacing = 0;
  width = 21;
  height = 21;
  // A bordered edit stands a little further off; a low one gets its buttons
  // centred on it.
  if (dynamic_cast<Stdctrls::TEdit*>(edit_)) {
    gap = 2;
    // For an edit 17 high the offset is (17 - 21) / 2 = -2, so the button starts 2 above the edit
    // and ends 2 below it.
    if (edit_->Height() <= height) offset = (edit_->Height() - height) / 2;
  }
}

void AControlButtons::Place() {
  // Bounds can still change while the form loads, so Place has to run again afterwards.
  if (edit_->HasState(Classes::csLoading)) return;
  int gap = 0, offset = 0, spacing = 0, width = 0, height = 0;
  GetMetrics(gap, offset, spacing, width, height);
  // An edit at 10 with width 100 and gap 2 puts the first button at 112 and the next at 133. Kinds
  // without a button take no room.
  int left = edit_->Left() + edit_->Width() + gap;
  const int top = edit_->Top() + offset;
  for (Buttons::TBitBtn* button : buttons_) {
    if (!button) continue;
    button->SetBounds(left, top, width, height);
    left += width + spacing;
  }
}

void AControlButtons::SetTabOrder() {
  if (edit_->HasState(Classes::csLoading | Classes::csDestroying | Classes::csDesigning) ||
      !edit_->TabStop())
    return;
  // The buttons ask for the positions right after the edit: with the edit at 4 they get 5, 6 and
  // so on, left to right.
  int order = edit_->TabOrder();
  for (Buttons::TBitBtn* button : buttons_)
    if (button) button->SetTabOrder(++order);
}

void AControlButtons::FollowEdit() {
  for (Buttons::TBitBtn* button : buttons_) {
    if (!button) continue;
    button->SetVisible(edit_->Visible());
    button->SetEnabled(IsEditEnabled());
  }
}

// Only empties the slot and deletes nothing. If the kind is still in the visible set, the next
// Refresh creates its button again.
void AControlButtons::Forget(const Classes::TComponent* component) {
  for (Buttons::TBitBtn*& button : buttons_)
    if (button == component) button = nullptr;
}

void AControlButtons::ClearDefault() {
  if (auto* edit = dynamic_cast<Stdctrls::TEdit*>(edit_)) edit->SetText(UnicodeString());
}

void AControlButtons::ButtonClick(System::TObject* sender) {
  if (!edit_->Enabled()) return;
  auto* button = dynamic_cast<Buttons::TBitBtn*>(sender);
  if (!button) return;
  const auto kind = static_cast<EControlButton>(button->Tag());
  bool doDefault = true;
  // This handler runs before the handler of the kind and can stop it by setting doDefault to
  // false.
  if (OnButtonClick) OnButtonClick(edit_, kind, doDefault);
  if (!doDefault) return;
  auto run = [this](const Classes::TNotifyEvent& handler) {
    if (handler) handler(edit_);
  };
  switch (kind) {
    case kCB_Ellipsis:
      run(OnEllipsisClick);
      break;
    case kCB_Clear:
      if (OnClearClick) run(OnClearClick);
      else ClearDefault();
      break;
    case kCB_Open:
      run(OnOpenClick);
      break;
    case kCB_Calculate:
      run(OnCalculateClick);
      break;
    case kCB_Options:
      run(OnOptionsClick);
      break;
    case kCB_Refresh:
      if (OnRefreshClick) run(OnRefreshClick);
      else RefreshDefault();
      break;
    // The check button has no handler of its own, so its clicks are seen by OnButtonClick alone.
    default:
      break;
  }
}

}  // namespace BTL
