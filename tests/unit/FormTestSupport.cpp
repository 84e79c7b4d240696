/*
 * Builds the small dialog that form tests drive, setting up the window and its controls in code.
 * Each construction raises the shared counter alive and the destructor lowers it, so a test can
 * tell whether a dialog was freed.
 */
#include "FormTestSupport.h"

namespace FormTest {

VCL_DEFINE_CLASS(TTestDialog, Forms::TForm)

TTestDialog::TTestDialog(Classes::TComponent* owner) : Forms::TForm(owner) {
  ++alive;
  SetName(u"TestDialog");
  SetCaption(u"Test <&>");
  SetBorderStyle(Forms::bsDialog);
  SetClientWidth(200);
  SetClientHeight(100);
  fEdit = Controls::Make<Stdctrls::TEdit>(this, this, u"fEdit", 8, 8, 184, 21);
  fCheck = Controls::Make<Stdctrls::TCheckBox>(this, this, u"fCheck", 8, 36, 184, 17);
  fCheck->SetCaption(u"Merken");
  fBtn_Ok = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_Ok", 36, 68, 75, 25);
  fBtn_Ok->SetCaption(u"OK");
  // A modal result set on a button closes a modally shown form with that result.
  fBtn_Ok->SetModalResult(Controls::mrOk);
  fBtn_Ok->SetDefault(true);
  fBtn_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_Cancel", 117, 68, 75, 25);
  fBtn_Cancel->SetCaption(u"Abbrechen");
  fBtn_Cancel->SetModalResult(Controls::mrCancel);
  fBtn_Cancel->SetCancel(true);
}

}  // namespace FormTest
