/*
 * Loads, holds and saves the add-in's settings on top of the framework's settings file. Each
 * constructor loads at once, so a new object already carries the stored values or their defaults.
 * One list in VisitSpecific pairs each specific key with its field and default, and both reading
 * and writing walk through it; communication and import settings have their own pairs of methods.
 * Setters alter the fields in memory and mark the object as modified, and Save passes it on to the
 * framework.
 */
#include "VARD_IniFile.h"

#include <type_traits>

#include "VARD_HostInfo.h"

namespace VARD {

// The position in this list is the index into ColumnVisible, and the name is part of the key in
// the file. Reordering shifts the meaning of the indexes; renaming makes a stored choice
// unreadable.
const char16_t* const CIniFile::kColumnNames[kColumnCount] = {
    u"CUST_TESTDEV", u"DEV_NO_TESTDEV", u"DEV_TYPE_TESTDEV", u"DEV_KIND_TESTDEV",
    u"MAN_TESTDEV",  u"SERIAL_NO_TESTDEV", u"COST_TESTDEV", u"LOC_TESTDEV",
    u"CUST_APP",     u"DEV_NO_APP",     u"DEV_TYPE_APP",     u"DEV_KIND_APP",
    u"SERIAL_NO_APP", u"LOC_APP",       u"MANUFACTURER_APP", u"COST_APP",
    u"TESTPERSON",   u"RESULT",         u"TESTDATE"};

// The comparison is exact; an unknown name gives -1, which SetColumnVisible ignores.
int CIniFile::ColumnIndex(const UnicodeString& name) {
  for (int i = 0; i < kColumnCount; ++i)
    if (name == kColumnNames[i]) return i;
  return -1;
}

// Loading happens in this body, once the base and the fields are constructed. Values read any
// earlier would be overwritten by the initialisation of the fields.
CIniFile::CIniFile() : AWU::CIniFile() { Load(); }

CIniFile::CIniFile(const UnicodeString& fileName) : AWU::CIniFile(false, fileName) { Load(); }

// Calls the visitor with key, field and default for each specific setting. Keeping one list means
// that a key cannot be read under one name and written under another; a new setting needs its line
// here. The order of the calls is the order of reading and writing.
template <class Visitor>
void CIniFile::VisitSpecific(Visitor&& visit, bool writing) {
  // The task-kind keys exist only where the host has task kinds; elsewhere
  // they stay in the file untouched.
  if (HostOffersTaskKinds()) {
    // Without a linked host this block is skipped too, and both fields keep their initial values.
    visit(u"Use task kinds", UseTaskKinds, true);
    visit(u"Last task kind", LastTaskKind, UnicodeString());
  }
  // The key texts, with their spelling, are the format of the file. A corrected spelling would no
  // longer find the stored value and would read the default.
  visit(u"Referesh import data", RefreshImportData, true);
  visit(u"Last test device type", LastTestDeviceType, UnicodeString());
  visit(u"Last test device serial no", LastTestDeviceSerialNo, UnicodeString());
  visit(u"filter data by customer", FilterDataByCustomer, true);
  visit(u"detailed visual check", DetailedVisualCheck, true);
  visit(u"BaudRate", BaudRate, 28800);
  visit(u"use importtable", UseImportTable, false);
  visit(u"Read extern definition of measure", ReadExternDefinitionOfMeasure, true);
  // Only one of the two visits to this key runs in a pass, chosen by the direction.
  if (!writing) visit(u"update memo", UpdateMemo, true);
  visit(u"imported data color", ImportedDataColor, 255);
  visit(u"selected data color", SelectedDataColor, 15780518);
  visit(u"selected and imported data color", SelectedAndImportedDataColor, 16711935);
  visit(u"SendSleepTimeBetweenLines", SendSleepTimeBetweenLines, 50);
  visit(u"display adjusted parameter", DisplayAdjustedParameter, false);
  visit(u"Tester Firmware", TesterFirmware, UnicodeString());
  // Written after the firmware, read after the definition flag.
  if (writing) visit(u"update memo", UpdateMemo, true);
  // Index 0 gives the key "CUST_TESTDEV is visible"; a column without an entry in the file is
  // shown.
  for (int i = 0; i < kColumnCount; ++i)
    visit(UnicodeString(kColumnNames[i]) + u" is visible", ColumnVisible[i], true);
  visit(u"hazardclass is visible", HazardClassVisible, true);
  visit(u"use external frequency", UseExternalFrequency, false);
  // GetIpeFrequencies uses this text only while the flag above is on, and it needs the square
  // brackets that ParseFrequencyList looks for.
  visit(u"Frequency-IPE", FrequencyIPE, UnicodeString(kDefaultFrequencyIPE));
  // The default is the spelling that ValueKindToText gives for the current value.
  visit(u"P_CURRENT-P_VOLTAGE-P_FREQUNECY[MAX|MIN|CURRENT]", PValueKind, UnicodeString(u"CURRENT"));
  visit(u"P-P_FACTOR[MAX|MIN|CURRENT]", PFactorValueKind, UnicodeString(u"CURRENT"));
  visit(u"change offset during measure", ChangeOffsetDuringMeasure, false);
  visit(u"Display warning for Socket", DisplayWarningForSocket, true);
  visit(u"differential current control limit", DifferentialCurrentControlLimit, 10);
  visit(u"FWVersionForExport", FWVersionForExport, std::int16_t{0});
  visit(u"ELECTRONIC_SIGNED", ElectronicSigned, true);
  visit(u"Show Firmware Warning", ShowFirmwareWarning, UnicodeString(u"1"));
  // The text must be one that IsClipFactorText accepts; this default stands for the factor 0.01.
  visit(u"ClipFactorDefault_IPE", ClipFactorDefaultIPE, UnicodeString(u"100mV:1mA"));
}

void CIniFile::ReadCommunication() {
  // The device's own default of the support mode comes first; the
  // framework's reading then applies its defaults to what the file lacks.
  SetSupportMode(ReadBool(u"Support mode on", false));
  AWU::CIniFile::ReadCommunication();
}

void CIniFile::WriteCommunication() {
  WriteBool(u"Support mode on", SupportModeOn);
  AWU::CIniFile::WriteCommunication();
}

// Without a stored path the field holds the mask "*.qtr", so its value need not name a file.
void CIniFile::ReadImport() { LastImportFilePath = ReadString(u"Last import file path", u"*.qtr"); }

void CIniFile::WriteImport() { WriteString(u"Last import file path", LastImportFilePath); }

void CIniFile::ReadSpecific() {
  VisitSpecific(
      [this](const UnicodeString& key, auto& field, const auto& def) {
        using T = std::decay_t<decltype(field)>;
        // The type of the field picks the reading call, and the branches for other types are
        // discarded at compile time, as they could not be assigned to the field. The 16-bit field
        // is read as a full integer and narrowed, so its stored number must fit 16 bits.
        if constexpr (std::is_same_v<T, bool>)
          field = ReadBool(key, def);
        else if constexpr (std::is_same_v<T, std::int16_t>)
          field = static_cast<std::int16_t>(ReadInteger(key, def));
        else if constexpr (std::is_same_v<T, std::int32_t>)
          field = ReadInteger(key, def);
        else
          field = ReadString(key, def);
      },
      false);
}

void CIniFile::WriteSpecific() {
  VisitSpecific(
      [this](const UnicodeString& key, auto& field, const auto&) {
        using T = std::decay_t<decltype(field)>;
        // bool is an integral type as well, so it has to be tested first; otherwise flags would go
        // through WriteInteger. The defaults are ignored in this direction, and a field that still
        // has its default is written too.
        if constexpr (std::is_same_v<T, bool>)
          WriteBool(key, field);
        else if constexpr (std::is_integral_v<T>)
          WriteInteger(key, field);
        else
          WriteString(key, field);
      },
      true);
}

void CIniFile::Save() {
  // The mark is set whether or not a setter changed anything, so the framework's Save finds the
  // object modified even when all values are as loaded.
  SetModified();
  AWU::CIniFile::Save();
}

template <class T>
void CIniFile::Change(T& field, const T& value) {
  // Setting an equal value leaves the mark alone, and a mark once set is not taken back here, even
  // if the old value returns. Nothing is written to the file at this point.
  if (field == value) return;
  field = value;
  Modified = true;
}

void CIniFile::SetLastImportFilePath(const UnicodeString& v) { Change(LastImportFilePath, v); }
void CIniFile::SetUseTaskKinds(bool v) { Change(UseTaskKinds, v); }
void CIniFile::SetLastTaskKind(const UnicodeString& v) { Change(LastTaskKind, v); }
void CIniFile::SetRefreshImportData(bool v) { Change(RefreshImportData, v); }
void CIniFile::SetLastTestDeviceType(const UnicodeString& v) { Change(LastTestDeviceType, v); }
void CIniFile::SetLastTestDeviceSerialNo(const UnicodeString& v) {
  Change(LastTestDeviceSerialNo, v);
}
void CIniFile::SetFilterDataByCustomer(bool v) { Change(FilterDataByCustomer, v); }
void CIniFile::SetDetailedVisualCheck(bool v) { Change(DetailedVisualCheck, v); }
void CIniFile::SetBaudRate(std::int32_t v) { Change(BaudRate, v); }
void CIniFile::SetUseImportTable(bool v) { Change(UseImportTable, v); }
void CIniFile::SetUpdateMemo(bool v) { Change(UpdateMemo, v); }
void CIniFile::SetImportedDataColor(std::int32_t v) { Change(ImportedDataColor, v); }
void CIniFile::SetSelectedDataColor(std::int32_t v) { Change(SelectedDataColor, v); }
void CIniFile::SetSelectedAndImportedDataColor(std::int32_t v) {
  Change(SelectedAndImportedDataColor, v);
}
void CIniFile::SetSendSleepTimeBetweenLines(std::int32_t v) { Change(SendSleepTimeBetweenLines, v); }
void CIniFile::SetDisplayAdjustedParameter(bool v) { Change(DisplayAdjustedParameter, v); }
void CIniFile::SetColumnVisible(int column, bool v) {
  // An index outside the list is ignored, so the result of ColumnIndex can be passed on without a
  // check for -1.
  if (column >= 0 && column < kColumnCount) Change(ColumnVisible[column], v);
}
void CIniFile::SetHazardClassVisible(bool v) { Change(HazardClassVisible, v); }
void CIniFile::SetUseExternalFrequency(bool v) { Change(UseExternalFrequency, v); }
void CIniFile::SetFrequencyIPE(const UnicodeString& v) { Change(FrequencyIPE, v); }
void CIniFile::SetPValueKind(const UnicodeString& v) { Change(PValueKind, v); }
void CIniFile::SetPFactorValueKind(const UnicodeString& v) { Change(PFactorValueKind, v); }
void CIniFile::SetChangeOffsetDuringMeasure(bool v) { Change(ChangeOffsetDuringMeasure, v); }
void CIniFile::SetDisplayWarningForSocket(bool v) { Change(DisplayWarningForSocket, v); }
void CIniFile::SetDifferentialCurrentControlLimit(std::int32_t v) {
  Change(DifferentialCurrentControlLimit, v);
}
void CIniFile::SetFWVersionForExport(std::int16_t v) { Change(FWVersionForExport, v); }
void CIniFile::SetElectronicSigned(bool v) { Change(ElectronicSigned, v); }
void CIniFile::SetClipFactorDefaultIPE(const UnicodeString& v) { Change(ClipFactorDefaultIPE, v); }
void CIniFile::SetTesterFirmware(const UnicodeString& v) { Change(TesterFirmware, v); }

}  // namespace VARD
