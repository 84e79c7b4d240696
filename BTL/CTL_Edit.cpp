/*
 * An edit control that leaves its special behaviour to two helpers: extension_ holds the input
 * rules, alignment, attributed text and file dropping, and buttons_ manages the row of buttons.
 * The overrides pass window events both to a helper and to the inherited TEdit. Several setters
 * first compare with the helper's present value, so that a repeated assignment causes no window
 * work.
 */
#include "CTL_Edit.h"

#include "UTL_STR_Utilities.h"

VCL_DEFINE_CLASS(TCTL_Edit, Stdctrls::TEdit)

TCTL_Edit::CButtons::~CButtons() = default;

TCTL_Edit::TCTL_Edit(Classes::TComponent* owner)
    : TEdit(owner),
      extension_(std::make_unique<BTL::CEditExtension>(this)),
      buttons_(std::make_unique<CButtons>(this)) {}

TCTL_Edit::~TCTL_Edit() {
  // Both helpers were given a pointer to this edit, so they go while it is still whole.
  extension_.reset();
  buttons_.reset();
}

void TCTL_Edit::SetAlignment(Controls::TAlignment a) {
  if (a == extension_->Alignment()) return;
  extension_->SetAlignment(a);
  // CreateParams reads the alignment from the extension, so the new value must be stored before
  // the window is recreated.
  RecreateWnd();
}

void TCTL_Edit::SetTextHasAttributes(bool on) {
  if (on == extension_->TextHasAttributes()) return;
  extension_->SetTextHasAttributes(on);
  Repaint();
}

void TCTL_Edit::SetDragAcceptFiles(bool on) {
  if (on == extension_->DragAcceptFiles()) return;
  extension_->SetDragAcceptFiles(on);
  SetAcceptFiles(on);
}

// Acceptance as such follows the same switch: turning multiple files off also stops single files
// from being accepted.
void TCTL_Edit::SetDragAcceptMultiFiles(bool on) {
  SetDragAcceptFiles(on);
  extension_->SetDragAcceptMultiFiles(on);
}

int TCTL_Edit::IntValue() const { return System::Sysutils::StrToIntDef(Text(), 0); }

void TCTL_Edit::SetIntValue(int v) { SetText(System::Sysutils::IntToStr(v)); }

double TCTL_Edit::FloatValue() const { return UTL::ToFloatDef(Text(), 0); }

void TCTL_Edit::SetFloatValue(double v) { SetText(System::Sysutils::FloatToStr(v)); }

void TCTL_Edit::PaintMessage(Graphics::TCanvas* dc) {
  if (HasState(Classes::csDestroying)) return;
  Graphics::TCanvas& canvas = dc ? *dc : canvas_;
  // A true result means that the extension has drawn the content; otherwise the plain text is
  // drawn below.
  if (extension_->Paint(canvas)) return;
  canvas.Font().Assign(Font());
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  canvas.TextOut(1, 1, Text());
}

void TCTL_Edit::SetBounds(int left, int top, int width, int height) {
  TEdit::SetBounds(left, top, width, height);
  buttons_->Place();
}

void TCTL_Edit::SetVisible(bool visible) {
  TEdit::SetVisible(visible);
  buttons_->FollowEdit();
}

void TCTL_Edit::SetEnabled(bool enabled) {
  TEdit::SetEnabled(enabled);
  buttons_->FollowEdit();
}

void TCTL_Edit::DoExit() {
  extension_->Exit();
  TEdit::DoExit();
}

void TCTL_Edit::DropFiles(Platform::HDROP drop) { extension_->DropFiles(drop); }

void TCTL_Edit::Notification(Classes::TComponent* component, Classes::TOperation operation) {
  TEdit::Notification(component, operation);
  // The pointer is already null while the row itself is being destroyed, hence the test.
  if (operation == Classes::opRemove && buttons_) buttons_->Forget(component);
}

void TCTL_Edit::Loaded() {
  TEdit::Loaded();
  buttons_->Refresh();
}

void TCTL_Edit::CreateParams(Controls::TCreateParams& params) {
  TEdit::CreateParams(params);
  switch (extension_->Alignment()) {
    case Controls::taRightJustify:
      params.Style |= Controls::esMultiLine | Controls::esRight;
      break;
    case Controls::taCenter:
      params.Style |= Controls::esMultiLine | Controls::esCenter;
      break;
    default:
      break;
  }
}

void TCTL_Edit::KeyDown(System::Word& key, Controls::TShiftState shift) {
  // The key goes by reference, so the inherited handler sees whatever the extension has made of
  // it.
  extension_->KeyDown(key, shift);
  TEdit::KeyDown(key, shift);
}

void TCTL_Edit::Change() {
  extension_->Change();
  TEdit::Change();
}
