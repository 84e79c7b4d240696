// The add-in's menu entries and the commands behind them.
#include "AWE_FormCreator.h"
#include "Dialogs.h"
#include "Forms.h"
#include "U_AWU_DLG_Info.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_AddIn.h"
#include "VARD_CommandParts.h"
#include "VARD_IniFile.h"
#include "VARD_Importer.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

const char16_t* const kProduct = u"VARDOLIN R8";
const char16_t* const kEllipsis = u"\u2026";

// The position is the number of a text in the add-in's text file, not the text itself.
void ShowSettingsInfo(int position, Platform::TMsgDlgType type) {
  Dialogs::MessageDlg(GetIDSText(position), type, Platform::MsgDlgButton(Platform::mbOK));
}

// The result of an import: success or failure, and what it left out. An
// import that did not write everything as the file has it warns and names
// what.
void ShowImportResult(bool ok) {
  // Warnings count only for an import that succeeded; a failed one shows text 48 and, if there is
  // one, the note.
  const UnicodeString warnings = ok ? ImportWarnings() : UnicodeString();
  UnicodeString message = warnings.IsEmpty() ? GetIDSText(ok ? 47 : 48)
                                              : u"Der Import wurde abgeschlossen.\n" + warnings;
  if (!ImportNote().IsEmpty()) message += u"\n" + ImportNote();
  // Both functions return references to shared texts. They are cleared after the message is built,
  // so that the next result does not show them again.
  ImportNote() = UnicodeString();
  ImportWarnings() = UnicodeString();
  // An import with warnings is passed on as not successful, although its message says that it was
  // completed.
  CommandParts().ShowResult(ok && warnings.IsEmpty(), message);
}

void SetEnabled(AW::CMenuItem* item, bool on) {
  if (item) item->SetEnabled(on);
}

}  // namespace

// Builds the entries twice, for the groups 2 and 5 that the member names end in. The two main
// entries must come first, because manual, help and info are added beneath them.
void CCmdReceiver::CreateMenus() {
  const UnicodeString info = GetIDSText(3);
  const UnicodeString preferences = UnicodeString(kProduct) + u" - " + GetIDSText(6);
  const UnicodeString fromFile = UnicodeString(kProduct) + GetIDSText(17) + kEllipsis;
  const UnicodeString withTester = UnicodeString(kProduct) + GetIDSText(18) + kEllipsis;

  using AW::CMenuItem;
  fMI_Main2 = CMenuItem::CreateMenuItem(this, cmdMain, kProduct, 2, 7);
  fMI_Main5 = CMenuItem::CreateMenuItem(this, cmdMain, kProduct, 5, 7);
  fMI_ImportFile = CMenuItem::CreateMenuItem(this, cmdImportFile, fromFile, 5, 3);
  fMI_ImportDevice = CMenuItem::CreateMenuItem(this, cmdImportDevice, withTester, 5, 3);
  fMI_ExportFile = CMenuItem::CreateMenuItem(this, cmdExportFile, fromFile, 5, 4);
  fMI_ExportDevice = CMenuItem::CreateMenuItem(this, cmdExportDevice, withTester, 5, 4);
  fMI_Preferences2 = CMenuItem::CreateMenuItem(this, cmdPreferences, preferences, 2, 5);
  fMI_Preferences5 = CMenuItem::CreateMenuItem(this, cmdPreferences, preferences, 5, 5);
  for (CMenuItem* item : {fMI_ImportFile, fMI_ImportDevice, fMI_ExportFile, fMI_ExportDevice})
    item->SetEnabled(true);

  fMI_Manual2 = fMI_Main2->AddMenuItem(this, cmdManual, GetIDSText(1));
  fMI_Help2 = fMI_Main2->AddMenuItem(this, cmdHelp, GetIDSText(2));
  fMI_Info2 = fMI_Main2->AddMenuItem(this, cmdInfo, info);
  fMI_Manual5 = fMI_Main5->AddMenuItem(this, cmdManual, GetIDSText(1));
  fMI_Help5 = fMI_Main5->AddMenuItem(this, cmdHelp, GetIDSText(2));
  fMI_Info5 = fMI_Main5->AddMenuItem(this, cmdInfo, info);

  // Hidden entries are not shown again while the library stays loaded.
  CAddIn& addIn = TheAddIn();
  if (!AWU::FileExists(addIn.GetManualFileName())) {
    fMI_Manual2->SetVisible(false);
    fMI_Manual5->SetVisible(false);
  }
  if (!AWU::FileExists(addIn.GetChmFileName())) {
    fMI_Help2->SetVisible(false);
    fMI_Help5->SetVisible(false);
  }
}

void CCmdReceiver::OnCommand(std::int32_t command) {
  // The range test relies on cmdMain being the lowest and cmdPreferences the highest command
  // number.
  if (command < cmdMain || command > cmdPreferences) return;
  // The device import is handled apart from RunCommand because its errors are treated differently:
  // exceptions other than a cancel end here without a message.
  if (command == cmdImportDevice) {
    // Reading from the tester reports its own failures; a cancel is a warning.
    try {
      CIniFile settings;
      // Tested before the shared texts are cleared and before the device is addressed; the user
      // only gets text 415.
      if (!settings.DetectionActive) {
        ShowSettingsInfo(415, Platform::mtInformation);
        return;
      }
      // Cleared before the run too, since an import that ended in an exception or used the staging
      // table never reached ShowImportResult.
      ImportNote() = UnicodeString();
      ImportWarnings() = UnicodeString();
      const bool ok = CommandParts().ImportDevice(settings);
      // With the staging table no result box is shown here, as in the file import.
      if (!settings.UseImportTable) ShowImportResult(ok);
    } catch (EProgressException) {
      ShowSettingsInfo(48, Platform::mtWarning);
    } catch (...) {
    }
    return;
  }
  // Nothing may escape into the host, so each kind of exception is caught. A cancelled file import
  // shows text 48 and a cancelled export text 96; after other commands a cancel passes silently.
  try {
    RunCommand(command);
  } catch (const System::Exception& e) {
    Forms::Application->ShowException(e);
  } catch (EProgressException) {
    if (command == cmdImportFile) CommandParts().ShowResult(false, GetIDSText(48));
    if (command == cmdExportFile || command == cmdExportDevice)
      CommandParts().ShowResult(false, GetIDSText(96));
  } catch (...) {
    // An exception of unknown type has no readable message, so an empty one is shown.
    Forms::Application->ShowException(System::Exception(UnicodeString()));
  }
}

void CCmdReceiver::RunCommand(std::int32_t command) {
  CAddIn& addIn = TheAddIn();
  switch (command) {
    // Opening the menu checks again whether the manual exists, since the file may have come or
    // gone since CreateMenus. This only enables or greys the entries; one hidden at the start
    // stays hidden.
    case cmdMain: {
      const bool manual = AWU::FileExists(addIn.GetManualFileName());
      SetEnabled(fMI_Manual2, manual);
      SetEnabled(fMI_Manual5, manual);
      break;
    }
    case cmdInfo: {
      AWE::GAuto_FormPtr<TINFO_DLG> dialog;
      dialog->Execute();
      break;
    }
    case cmdManual:
      ShellOpenFile(addIn.GetManualFileName());
      break;
    case cmdHelp:
      ShellOpenFile(addIn.GetChmFileName());
      break;
    case cmdImportFile: {
      CIniFile settings;
      // The importer fills these shared texts, so they must be empty before it starts.
      ImportNote() = UnicodeString();
      ImportWarnings() = UnicodeString();
      const bool ok = CommandParts().ImportFile(settings);
      // With the staging table the record editor has shown the outcome.
      if (!settings.UseImportTable) ShowImportResult(ok);
      break;
    }
    case cmdExportFile: {
      CIniFile settings;
      // Mode 1 exports to a file; cmdExportDevice passes 0 for the tester and first needs an
      // active detection.
      CommandParts().Export(1, settings);
      break;
    }
    case cmdExportDevice: {
      CIniFile settings;
      if (!settings.DetectionActive) {
        ShowSettingsInfo(415, Platform::mtInformation);
        break;
      }
      CommandParts().Export(0, settings);
      break;
    }
    case cmdPreferences:
      CommandParts().Preferences(0);
      break;
    default:
      break;
  }
}

}  // namespace VARD
