// The library's own single-line edit: a value type whose input is checked
// while typing, limits, a required flag, integer and floating-point value
// access, right or centred alignment, attributed text while unfocused, files
// dropped from the shell and an optional row of small buttons beside it.
#pragma once
#include <memory>

#include "BTL_EditExtension.h"

class TCTL_Edit : public Stdctrls::TEdit {
  VCL_DECLARE_CLASS()
 public:
  // The row of buttons of this edit.
  class CButtons : public BTL::AControlButtons {
   public:
    explicit CButtons(TCTL_Edit* edit) : AControlButtons(edit), edit_(edit) {}
    ~CButtons() override;

   private:
    TCTL_Edit* edit_;
  };

  explicit TCTL_Edit(Classes::TComponent* owner);
  ~TCTL_Edit() override;

  Controls::TAlignment Alignment() const { return extension_->Alignment(); }
  // Recreates the window when the alignment changes.
  void SetAlignment(Controls::TAlignment a);
  bool TextHasAttributes() const { return extension_->TextHasAttributes(); }
  void SetTextHasAttributes(bool on);
  EEditValueType ValueType() const { return extension_->ValueType(); }
  void SetValueType(EEditValueType t) { extension_->SetValueType(t); }
  bool Required() const { return extension_->Required(); }
  void SetRequired(bool on) { extension_->SetRequired(on); }
  const UnicodeString& RequiredText() const { return extension_->RequiredText(); }
  void SetRequiredText(const UnicodeString& t) { extension_->SetRequiredText(t); }
  double MinValue() const { return extension_->MinValue(); }
  void SetMinValue(double v) { extension_->SetMinValue(v); }
  double MaxValue() const { return extension_->MaxValue(); }
  void SetMaxValue(double v) { extension_->SetMaxValue(v); }
  bool DragAcceptFiles() const { return extension_->DragAcceptFiles(); }
  // Registers or unregisters the window with the shell's drop handling.
  void SetDragAcceptFiles(bool on);
  bool DragAcceptMultiFiles() const { return extension_->DragAcceptMultiFiles(); }
  void SetDragAcceptMultiFiles(bool on);
  BTL::TDropFilesEvent& BeforeDropFiles() { return extension_->BeforeDropFiles; }
  BTL::TDropFilesEvent& AfterDropFiles() { return extension_->AfterDropFiles; }
  TControlButtons VisibleButtons() const { return buttons_->VisibleButtons(); }
  void SetVisibleButtons(TControlButtons set) { buttons_->SetVisibleButtons(set); }
  Classes::TNotifyEvent& OnEllipsisButtonClick() { return buttons_->OnEllipsisClick; }
  BTL::TControlButtonClickEvent& OnButtonClick() { return buttons_->OnButtonClick; }
  CButtons& ControlButtons() { return *buttons_; }

  // The text as a number; text that does not read gives 0.
  int IntValue() const;
  void SetIntValue(int v);
  double FloatValue() const;
  void SetFloatValue(double v);

  // The window's paint message, on the given device context or on the
  // window's own canvas; the attributed text while unfocused, else the plain
  // text.
  void PaintMessage(Graphics::TCanvas* dc = nullptr);
  Graphics::TCanvas& WindowCanvas() { return canvas_; }

  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void DoExit() override;
  void DropFiles(Platform::HDROP drop) override;
  void Notification(Classes::TComponent* component, Classes::TOperation operation) override;

 protected:
  void Loaded() override;
  void CreateParams(Controls::TCreateParams& params) override;
  void KeyDown(System::Word& key, Controls::TShiftState shift) override;
  void Change() override;

 private:
  std::unique_ptr<BTL::CEditExtension> extension_;
  std::unique_ptr<CButtons> buttons_;
  Graphics::TCanvas canvas_;
};
