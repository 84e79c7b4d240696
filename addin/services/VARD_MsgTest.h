// The small modal message dialog of the add-in and the result box built on
// it, which tells the user after an import or an export whether it succeeded.
#pragma once
#include <vector>

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace VARD {

class TDLG_MsgTest : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_MsgTest(Classes::TComponent* owner);
  ~TDLG_MsgTest() override;

  Stdctrls::TButton* fb_OK;
  Stdctrls::TLabel* fL_HttpProducer;
  Stdctrls::TLabel* fLbl_Support;
  Stdctrls::TCheckBox* fCB_DontShowAgain;
  Comctrls::TRichEdit* fRichEdit;

  // A new line of the message in the colour; following text is in the
  // window text colour again.
  void AddLine(const UnicodeString& text, Graphics::TColor colour);
  // The colour of each line of the message, in order.
  const std::vector<Graphics::TColor>& LineColours() const { return lineColours_; }
  void ClearMessage();
  // Shows the dialog modally unless "do not show again" is checked.
  void ShowUnlessSuppressed();
  // Opens the web address of the label in the browser.
  void InfoClick(System::TObject* sender);

 private:
  std::vector<Graphics::TColor> lineColours_;
};

// The result box: "Information:" (success) or "Warnung:" in red (failure),
// two empty lines and the message. Returns when the user closed it.
void ShowResultMessage(bool success, const UnicodeString& message);

}  // namespace VARD
