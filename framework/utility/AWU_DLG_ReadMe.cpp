/*
 * Loads documentation files into a rich edit and decides how a document is presented. Execute
 * reports a missing file, shows rich text in its own modal form and passes other files to the
 * shell. LoadRichText is a free function so that other forms can fill their own rich edit with it,
 * as the first-use dialog does.
 */
#include "AWU_DLG_ReadMe.h"

#include <fstream>
#include <iterator>
#include <string>

#include "AWU_AddIn.h"
#include "AWU_i18n.h"
#include "Dialogs.h"
#include "Shell.h"

namespace AWU {

VCL_DEFINE_CLASS(TDLG_ReadMe, Forms::TForm)

bool LoadRichText(Comctrls::TRichEdit& edit, const UnicodeString& fileName) {
  std::ifstream in(fileName.ToUtf8(), std::ios::binary);
  if (!in) return false;
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration. An empty file gives an empty string and still counts as loaded.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Rich text is 8-bit text in the system code page; a byte-order mark says UTF-8.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    edit.SetText(UnicodeString::FromUtf8(bytes.c_str() + 3));
  else
    edit.SetText(UnicodeString(AnsiString(bytes.c_str(), static_cast<int>(bytes.size()))));
  return true;
}

TDLG_ReadMe::TDLG_ReadMe(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_ReadMe");
  SetBorderStyle(Forms::bsSizeable);  // system menu only
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(436);
  SetClientHeight(317);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);
  F_RichEdit = Controls::Make<Comctrls::TRichEdit>(this, this, u"F_RichEdit", 0, 0, 436, 317);
  F_RichEdit->SetAlign(Controls::alClient);
  F_RichEdit->SetReadOnly(true);
  F_RichEdit->SetScrollBars(Stdctrls::ssVertical);

  if (AAddIn* addIn = AAddIn::Utility()) SetCaption(addIn->GetProductName());
  F_RichEdit->SetPlainText(false);
}

TDLG_ReadMe::~TDLG_ReadMe() = default;

bool TDLG_ReadMe::Execute(const UnicodeString& fileName) {
  // Stored before the check, so FileName also reports a file that turned out to be missing.
  fileName_ = fileName;
  if (!FileExists(fileName_)) {
    Ci18n texts;
    Dialogs::MessageDlg(BTL::FormatTextV(texts, idsReadMeFileMissing, {fileName_}),
                        Platform::mtError, Platform::MsgDlgButton(Platform::mbOK));
    return false;
  }
  // Pos counts from 1 and gives 0 when the text is absent, so a non-zero result means found.
  if (fileName_.Pos(UnicodeString(u".rtf")) || fileName_.Pos(UnicodeString(u".RTF"))) {
    LoadRichText(*F_RichEdit, fileName_);
    return ShowModal() == Controls::mrOk;
  }
  Platform::ShellOpen(fileName_);
  // Says only that the file was handed over, not that a program opened it.
  return true;
}

namespace {
// Queues the form class for the host at library start-up.
TDLG_ReadMe* g_readMe = nullptr;
const AWE::GAuto_FormCreator<TDLG_ReadMe> g_readMeCreator(&g_readMe);
}  // namespace

}  // namespace AWU
