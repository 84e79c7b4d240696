// The export run of menu commands 206 (to a file, mode 1) and 207 (to the
// tester, mode 0): the devices of the host's inventory list with their
// customers and locations become device records, the writer makes their
// text, which is kept in the temp folder's export file, and the export
// dialog shows the text and uploads or copies it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "BTL_AFC_AAuto_FormCreator.h"
#include "DataSet.h"
#include "UString.h"
#include "VARD_DeviceDatabase.h"
#include "VARD_ExportLevels.h"
#include "VARD_IniFile.h"
#include "VARD_ProgressDLG.h"
#include "ZQRO_Database.h"

namespace ZQRO {
class AwCDevice;
class AwCCustomer;
class AwCLocation;
class AwCDevType;
class AwCCostCentre;
class AwCDepartment;
}  // namespace ZQRO

namespace VARD {

// The export file in the temp folder.
inline constexpr const char16_t* kExportFileName = u"VARDOLIN_R8_HRN.hrd";
UnicodeString ExportFilePath();

class CDataExport {
 public:
  CDataExport();
  ~CDataExport();
  CDataExport(const CDataExport&) = delete;
  CDataExport& operator=(const CDataExport&) = delete;

  // Mode 0 to the tester, 1 to a file. A user cancel and other failures
  // leave as exceptions.
  void RunExport(int mode, CIniFile& settings);
  // Stores the export format for the tester's firmware and saves.
  static void SetExportFormat(const UnicodeString& firmware, CIniFile& settings);
  // The export format of a firmware: 1, 2, or 0 for any text not listed.
  static int ExportFormatOf(const UnicodeString& firmware);
  // The writer's result: 0 when the export's text was made (in text); the
  // text is then also written to the export file, or the file removed when
  // it cannot be.
  int WriteExportFile(const CDatabaseObject& db, const CIniFile& settings,
                      const UnicodeString& firmware, std::string& text);

  // The "retest_interval" months of interval n in unit u (1 years, 2 months,
  // 3 weeks, 4 days); false when the type's fallback interval applies.
  static bool IntervalMonths(int n, int unit, int& months);
  // The rows read between two times the run lets the host's records go.
  static constexpr int kRowsPerRelease = 1000;

  // The host record of a key (a row's "DEV_ID", "CUST_ID", ...); null when
  // the key is 0 or the host has no such record.
  ZQRO::AwCDevice* LoadDevice(std::int64_t key);
  ZQRO::AwCCustomer* LoadCustomer(std::int64_t key);
  ZQRO::AwCLocation* LoadLocation(std::int64_t key);
  ZQRO::AwCDevType* LoadDevType(std::int64_t key);
  ZQRO::AwCCostCentre* LoadCostCentre(std::int64_t key);
  ZQRO::AwCDepartment* LoadDepartment(std::int64_t key);

 private:
  struct CRunCache;
  struct CRowKeys;
  struct CTypeValues;

  // One row of the inventory list.
  void ExportRow(const CRowKeys& row, CExportRecords& run);
  void FillDevice(CStr_TESTEDDEVICE& d, const CRowKeys& row, ZQRO::AwCDevice& device,
                  const AnsiString* customerNo, int exportFormat);
  CTypeValues* TypeValues(std::int64_t key, int exportFormat);
  // Raises, naming them, when the file cannot tell two host customers of
  // the run apart (their devices would come back to one of them).
  void RefuseCustomersTheFileCannotTellApart(int exportFormat) const;
  AW::ARoObject* Load(std::int32_t classNo, std::int64_t key);
  // Lets the host drop the record objects it handed out, and forgets what
  // the run read of them.
  void ClearCaches();

  ZQRO::AwCDatabase database_;
  BTL::GAuto_FormPtr<TDLG_PROGBAR> progress_;
  std::unique_ptr<CRunCache> cache_;
};

}  // namespace VARD
