// Helpers that forms share: the form extension, dropped files and the
// application icon.
#pragma once
#include "BTL_AFC_AAuto_FormCreator.h"
#include "ShellDrop.h"

namespace BTL {

class CFormExtension {
 public:
  explicit CFormExtension(Forms::TForm* form) : form_(form) {}
  CFormExtension(const CFormExtension&) = delete;
  CFormExtension& operator=(const CFormExtension&) = delete;
  virtual ~CFormExtension();
  virtual void OnCreated() {}
  // The form's window state, bounds and, with grids, its grids' column
  // widths, from and to the form's state file.
  virtual void RestoreFormState(bool withGrids);
  virtual void StoreFormState(bool withGrids);
  // Only the grids' column widths.
  virtual void LoadGridState();
  virtual void OnDestroying() {}
  // Sets the active control to none and back, so that it is entered anew;
  // only while the form is visible and enabled.
  virtual void RefocusActiveControl();
  Forms::TForm* Form() const { return form_; }

 private:
  Forms::TForm* form_;
  CControls* lists_[2] = {nullptr, nullptr};
};

// Fills the list with the dropped files in the shell's order and releases
// the drop handle in every case.
void GetDroppedFiles(Platform::HDROP drop, Classes::TStrings& files);

// The icon of the file at index for the application window.
std::intptr_t ExtractAppIcon(const UnicodeString& fileName, int index);

}  // namespace BTL
