// The tester connection of import and export: the search with the progress
// dialog, the database download into the temporary import file and its
// import (menu command 205), and the upload of an export.
#pragma once
#include <functional>
#include <memory>

#include "AW_Module.h"
#include "AW_TesterRecords.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "UString.h"

namespace VARD {

class CIniFile;
class CRemote;
class TDLG_PROGBAR;

// The progress of a search, shown in the progress dialog.
class CDetectionHandler : public AW::ADetectionHandler {
 public:
  explicit CDetectionHandler(TDLG_PROGBAR& progress) : progress_(progress) {}
  void OnProbePort(const UnicodeString& port, const UnicodeString& model) override;
  void OnTesterFound(AW::ATester*) override {}
  std::int32_t Signal() override { return 0; }

 private:
  TDLG_PROGBAR& progress_;
};

// Runs the importer on a downloaded file (import kind 2) with the tester's
// identity: the importer's result. Set by the add-in's top, which alone
// reaches the importer; unset, a read from the tester reports it and fails.
using CDeviceImportRunner =
    std::function<bool(const UnicodeString& path, const AW::CTesterInfo& tester, CIniFile& settings)>;
CDeviceImportRunner& DeviceImportRunner();

class CImportExport {
 public:
  // Takes the add-in's connection, or makes one for its own lifetime.
  CImportExport();
  ~CImportExport();
  CImportExport(const CImportExport&) = delete;
  CImportExport& operator=(const CImportExport&) = delete;

  // Searches the tester; true when found (its type and serial number are
  // then saved in the settings). Failures are shown; a user cancel sends
  // "<XMLABORT />" and leaves as EProgressException.
  bool Connect();
  // The tester's database; false without a connection (shown) or on failure.
  bool ReadDeviceDatabase(AnsiString& text);
  // Writes the text as the temporary import file.
  bool SaveTempImportFile(const AnsiString& text);
  // Menu command 205: search, download, save, the import options, import.
  bool Import(CIniFile& settings);
  bool UploadDeviceDatabase(const AnsiString& text);
  bool CheckTesterFirmware();

  CRemote* Remote() const { return remote_; }

 private:
  CRemote* remote_ = nullptr;
  BTL::GAuto_FormPtr<TDLG_PROGBAR> progress_;
  // The connection made for this object when the add-in had none.
  std::unique_ptr<CRemote> own_;
};

}  // namespace VARD
