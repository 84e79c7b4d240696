/*
 * Draws a label through its extension when that takes over the painting, and through the inherited
 * label otherwise.
 */
#include "CTL_Label.h"

VCL_DEFINE_CLASS(TCTL_Label, Stdctrls::TLabel)

TCTL_Label::TCTL_Label(Classes::TComponent* owner)
    : Stdctrls::TLabel(owner), extension_(std::make_unique<BTL::CLabelExtension>(this)) {}

TCTL_Label::~TCTL_Label() = default;

void TCTL_Label::Paint() {
  if (!extension_->Paint()) Stdctrls::TLabel::Paint();
}

UnicodeString TCTL_Label::DisplayText() const {
  if (!TextHasAttributes()) return Stdctrls::TLabel::DisplayText();
  // A temporary canvas with the label's font, needed to build the outlet list.
  Graphics::TCanvas canvas;
  canvas.Font().Assign(Font());
  return BTL::COutletList(Caption(), canvas, ClientRect()).ShownText();
}
