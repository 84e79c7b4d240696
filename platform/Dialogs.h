// Message dialogs and file dialogs, answered through the UI driver.
#pragma once
#include "Classes.h"
#include "UiDriver.h"

namespace Dialogs {

using Platform::TMsgDlgButtons;
using Platform::TMsgDlgType;

// Shows a message dialog; returns the modal result of the button pressed.
RTL_API int MessageDlg(const UnicodeString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                       int helpContext = 0);
// An information box with an OK button.
RTL_API void ShowMessage(const UnicodeString& text);

class RTL_API TOpenDialog : public Classes::TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TOpenDialog(Classes::TComponent* owner);
  ~TOpenDialog() override;
  // Asks for a file; true with FileName set when one was chosen.
  virtual bool Execute();
  UnicodeString FileName;
  UnicodeString Filter;
  UnicodeString InitialDir;
  UnicodeString DefaultExt;
  UnicodeString Title;

 protected:
  virtual bool ForSaving() const { return false; }
};

class RTL_API TSaveDialog : public TOpenDialog {
  VCL_DECLARE_CLASS()
 public:
  explicit TSaveDialog(Classes::TComponent* owner);
  ~TSaveDialog() override;

 protected:
  bool ForSaving() const override { return true; }
};

}  // namespace Dialogs
