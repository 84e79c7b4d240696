#include "VARD_CommandParts.h"

#include "Dialogs.h"
#include "VARD_IniFile.h"

namespace VARD {

namespace {

// The message of a part this build does not hold yet.
void ReportMissing(const UnicodeString& what) {
  Dialogs::MessageDlg(what + u" ist in diesem Stand des Add-ins noch nicht enthalten.",
                      Platform::mtInformation, Platform::MsgDlgButton(Platform::mbOK));
}

// Until the result box is in the build: a message dialog with the same heading.
void ShowResultPlain(bool success, const UnicodeString& message) {
  Dialogs::MessageDlg((success ? u"Information:\n\n" : u"Warnung:\n\n") + message,
                      success ? Platform::mtInformation : Platform::mtWarning,
                      Platform::MsgDlgButton(Platform::mbOK));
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
  parts.Export = [](int, CIniFile&) { ReportMissing(u"Der Export"); };
  parts.Preferences = [](int) { ReportMissing(u"Der Einstellungsdialog"); };
  parts.ShowResult = &ShowResultPlain;
  return parts;
}

CCommandParts& CommandParts() {
  static CCommandParts parts = DefaultCommandParts();
  return parts;
}

}  // namespace VARD
