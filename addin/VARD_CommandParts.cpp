/*
 * Fills the table of functions through which the menu commands reach dialogs, importer and result
 * box. CommandParts hands out the one table in use, and DefaultCommandParts builds its standard
 * content.
 */
#include "VARD_CommandParts.h"

#include "BTL_AFC_AAuto_FormCreator.h"
#include "Dialogs.h"
#include "VARD_IniFile.h"
#include "VARD_MsgTest.h"
#include "VARD_Prefs.h"
#include "U_VARD_DLG_IMPORT.h"
#include "VARD_ImportExport.h"
#include "VARD_Importer.h"

namespace VARD {

namespace {

// The message of a part this build does not hold yet.
void ReportMissing(const UnicodeString& what) {
  Dialogs::MessageDlg(what + u" ist in diesem Stand des Add-ins noch nicht enthalten.",
                      Platform::mtInformation, Platform::MsgDlgButton(Platform::mbOK));
}

}  // namespace

CCommandParts DefaultCommandParts() {
  CCommandParts parts;
  parts.ImportFile = [](CIniFile& settings) {
    BTL::GAuto_FormPtr<TDLG_IMPORT> dialog;
    return dialog->Execute(settings);
  };
  // Sets a shared hook besides filling the table, so each call of DefaultCommandParts replaces the
  // runner. The tester's data must be set before Import starts.
  DeviceImportRunner() = [](const UnicodeString& path, const AW::CTesterInfo& tester,
                            CIniFile& settings) {
    CImporter importer;
    importer.TesterInfo = tester;
    return importer.Import(path, ikDevice, settings);
  };
  parts.ImportDevice = [](CIniFile& settings) {
    CImportExport device;
    return device.Import(settings);
  };
  parts.Export = [](int, CIniFile&) { ReportMissing(u"Der Export"); };
  parts.Preferences = [](int mode) {
    BTL::GAuto_FormPtr<TDLG_PREFS> dialog;
    dialog->Execute(mode);
  };
  parts.ShowResult = &ShowResultMessage;
  return parts;
}

// The table is built at the first call and returned by reference, so a part replaced by one caller
// stays replaced for later commands.
CCommandParts& CommandParts() {
  static CCommandParts parts = DefaultCommandParts();
  return parts;
}

}  // namespace VARD
