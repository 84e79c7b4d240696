/*
 * Message and file dialogs that show nothing themselves: each call is handed to the UI driver, and
 * its answer becomes the return value or the chosen FileName.
 */
#include "Dialogs.h"

namespace Dialogs {

VCL_DEFINE_CLASS(TOpenDialog, Classes::TComponent)
VCL_DEFINE_CLASS(TSaveDialog, TOpenDialog)

int MessageDlg(const UnicodeString& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  return Platform::Ui().MessageDlg(text, type, buttons);
}

void ShowMessage(const UnicodeString& text) {
  Platform::Ui().MessageDlg(text, Platform::mtCustom, Platform::MsgDlgButton(Platform::mbOK));
}

TOpenDialog::TOpenDialog(Classes::TComponent* owner) : Classes::TComponent(owner) {}
TOpenDialog::~TOpenDialog() = default;
TSaveDialog::TSaveDialog(Classes::TComponent* owner) : TOpenDialog(owner) {}
TSaveDialog::~TSaveDialog() = default;

bool TOpenDialog::Execute() {
  Platform::FileDialogRequest r;
  r.save = ForSaving();
  r.title = Title;
  r.filter = Filter;
  r.initialDir = InitialDir;
  r.defaultExt = DefaultExt;
  // The present name goes in with the request; it is replaced only after the driver reports
  // success, so a cancelled dialog leaves FileName unchanged.
  r.fileName = FileName;
  if (!Platform::Ui().FileDialog(r)) return false;
  FileName = r.fileName;
  return true;
}

}  // namespace Dialogs
