#include "VARD_CommandParts.h"

#include "BTL_AFC_AAuto_FormCreator.h"
#include "Dialogs.h"
#include "VARD_DataExport.h"
#include "VARD_IniFile.h"
#include "VARD_MsgTest.h"
#include "VARD_Prefs.h"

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
  parts.ImportFile = [](CIniFile&) {
    ReportMissing(u"Der Import aus einer Datei");
    return false;
  };
  parts.ImportDevice = [](CIniFile&) {
    ReportMissing(u"Das Lesen der Daten vom Prüfgerät");
    return false;
  };
  parts.Export = [](int mode, CIniFile& settings) {
    CDataExport run;
    run.RunExport(mode, settings);
  };
  parts.Preferences = [](int mode) {
    BTL::GAuto_FormPtr<TDLG_PREFS> dialog;
    dialog->Execute(mode);
  };
  parts.ShowResult = &ShowResultMessage;
  return parts;
}

CCommandParts& CommandParts() {
  static CCommandParts parts = DefaultCommandParts();
  return parts;
}

}  // namespace VARD
