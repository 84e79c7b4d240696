// The dialog that shows a rich-text file of the add-in's documentation;
// other documents go to their associated program.
#pragma once
#include "AWE_FormCreator.h"
#include "StdCtrls.h"

namespace AWU {

class TDLG_ReadMe : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_ReadMe(Classes::TComponent* owner);
  ~TDLG_ReadMe() override;

  Comctrls::TRichEdit* F_RichEdit;

  // A missing file: an error box and false. A ".rtf" file: shown modally,
  // true when closed with OK. Any other file: opened with its program, true.
  bool Execute(const UnicodeString& fileName);
  const UnicodeString& FileName() const { return fileName_; }

 private:
  UnicodeString fileName_;
};

// Loads a file's text into the rich edit; false when it cannot be read.
bool LoadRichText(Comctrls::TRichEdit& edit, const UnicodeString& fileName);

}  // namespace AWU
