// The device add-in's settings: the framework's settings file with the
// device keys of "COMMUNICATION", "IMPORT" and "SPECIFIC". Every operation
// builds its own object on the stack: the constructor loads the whole file,
// setters change values, Save writes the whole file back; nothing is saved
// on destruction.
#pragma once
#include <cstdint>

#include "AWU_IniFile.h"

namespace VARD {

class CIniFile : public AWU::CIniFile {
 public:
  // The add-in's settings file.
  CIniFile();
  // The settings file at the path (all four sections).
  explicit CIniFile(const UnicodeString& fileName);

  void ReadCommunication() override;
  void ReadImport() override;
  void ReadSpecific() override;
  void WriteCommunication() override;
  void WriteImport() override;
  void WriteSpecific() override;

  // Writes every key, changed or not, in one store of the file (none when it
  // holds them all already); a failure is shown in an error box.
  void Save();
  void SetModified() { Modified = true; }

  // Setters mark the object changed only when the value differs.
  void SetLastImportFilePath(const UnicodeString& value);
  void SetUseTaskKinds(bool value);
  void SetLastTaskKind(const UnicodeString& value);
  void SetRefreshImportData(bool value);
  void SetLastTestDeviceType(const UnicodeString& value);
  void SetLastTestDeviceSerialNo(const UnicodeString& value);
  void SetFilterDataByCustomer(bool value);
  void SetDetailedVisualCheck(bool value);
  void SetBaudRate(std::int32_t value);
  void SetUseImportTable(bool value);
  void SetUpdateMemo(bool value);
  void SetImportedDataColor(std::int32_t value);
  void SetSelectedDataColor(std::int32_t value);
  void SetSelectedAndImportedDataColor(std::int32_t value);
  void SetSendSleepTimeBetweenLines(std::int32_t value);
  void SetDisplayAdjustedParameter(bool value);
  void SetColumnVisible(int column, bool value);
  void SetHazardClassVisible(bool value);
  void SetUseExternalFrequency(bool value);
  void SetFrequencyIPE(const UnicodeString& value);
  void SetPValueKind(const UnicodeString& value);
  void SetPFactorValueKind(const UnicodeString& value);
  void SetChangeOffsetDuringMeasure(bool value);
  void SetDisplayWarningForSocket(bool value);
  void SetDifferentialCurrentControlLimit(std::int32_t value);
  void SetFWVersionForExport(std::int16_t value);
  void SetElectronicSigned(bool value);
  void SetClipFactorDefaultIPE(const UnicodeString& value);
  void SetTesterFirmware(const UnicodeString& value);

  // The record editor's columns with a visibility key ("<name> is visible"),
  // in the order of the keys.
  static constexpr int kColumnCount = 19;
  static const char16_t* const kColumnNames[kColumnCount];
  // The column's index in kColumnNames; -1 for an unknown name.
  static int ColumnIndex(const UnicodeString& name);

  // "IMPORT"
  UnicodeString LastImportFilePath;
  // "SPECIFIC"
  bool UseTaskKinds = true;
  UnicodeString LastTaskKind;
  bool RefreshImportData = true;
  UnicodeString LastTestDeviceType;
  UnicodeString LastTestDeviceSerialNo;
  bool FilterDataByCustomer = true;
  bool DetailedVisualCheck = true;
  std::int32_t BaudRate = 28800;
  bool UseImportTable = false;
  bool ReadExternDefinitionOfMeasure = true;
  std::int32_t ImportedDataColor = 255;
  std::int32_t SelectedDataColor = 15780518;
  std::int32_t SelectedAndImportedDataColor = 16711935;
  std::int32_t SendSleepTimeBetweenLines = 50;
  bool UpdateMemo = true;
  bool DisplayAdjustedParameter = false;
  UnicodeString TesterFirmware;
  bool UseExternalFrequency = false;
  UnicodeString FrequencyIPE = kDefaultFrequencyIPE;
  bool ColumnVisible[kColumnCount] = {true, true, true, true, true, true, true, true, true, true,
                                      true, true, true, true, true, true, true, true, true};
  UnicodeString ShowFirmwareWarning;
  bool HazardClassVisible = true;
  // Which value the P measurement takes: "MAX", "MIN" or "CURRENT".
  UnicodeString PValueKind = u"CURRENT";
  UnicodeString PFactorValueKind = u"CURRENT";
  bool ChangeOffsetDuringMeasure = false;
  bool DisplayWarningForSocket = true;
  std::int32_t DifferentialCurrentControlLimit = 10;
  // Kept as a signed 16-bit number: the file's value is cut to its low 16 bits.
  std::int16_t FWVersionForExport = 0;
  bool ElectronicSigned = true;
  UnicodeString ClipFactorDefaultIPE = u"100mV:1mA";

  static constexpr const char16_t* kDefaultFrequencyIPE =
      u"[48; 50; 58; 60; 108; 148; 198; 200; 398; 400]";

 private:
  // Calls the visitor with each key of "SPECIFIC" in file order: key, member,
  // default.
  template <class Visitor>
  void VisitSpecific(Visitor&& visit, bool writing);
  template <class T>
  void Change(T& field, const T& value);
};

}  // namespace VARD
