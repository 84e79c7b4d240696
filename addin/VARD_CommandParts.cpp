#include "VARD_CommandParts.h"

#include "BTL_AFC_AAuto_FormCreator.h"
#include "Dialogs.h"
#include "VARD_DataExport.h"
#include "VARD_TesterConnection.h"
#include "VARD_IniFile.h"
#include "VARD_MsgTest.h"
#include "VARD_Prefs.h"
#include "U_VARD_DLG_IMPORT.h"
#include "VARD_ImportExport.h"
#include "VARD_Importer.h"

namespace VARD {

namespace {

// The export's tester connection: the add-in's device search.
class CExportDeviceConnection : public CTesterConnection {
 public:
  CRemote* Remote() override { return device_.Remote(); }
  bool Connect() override { return device_.Connect(); }
  bool CheckTesterFirmware() override { return device_.CheckTesterFirmware(); }
  bool UploadDeviceDatabase(const AnsiString& text) override {
    return device_.UploadDeviceDatabase(text);
  }

 private:
  CImportExport device_;
};

}  // namespace

CCommandParts DefaultCommandParts() {
  CCommandParts parts;
  parts.ImportFile = [](CIniFile& settings) {
    BTL::GAuto_FormPtr<TDLG_IMPORT> dialog;
    return dialog->Execute(settings);
  };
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
  ExportConnectionMaker() = [] { return std::make_unique<CExportDeviceConnection>(); };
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
