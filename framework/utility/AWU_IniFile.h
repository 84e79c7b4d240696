// The add-in's own settings file: "<base name>.ini" in the ini folder, with
// the sections "STANDARD" (identity and first use), "COMMUNICATION" (tester
// search, port and logging), "IMPORT" (data-file mode) and "SPECIFIC" (left
// to the device add-in's settings class).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "AWU_DetectionSettings.h"
#include "BTL_IniFile.h"
#include "WIN_ComEnum.h"

namespace AWU {

// Owns the file object and saves safely.
class AIniFile {
 public:
  explicit AIniFile(const UnicodeString& fileName);
  virtual ~AIniFile();
  AIniFile(const AIniFile&) = delete;
  AIniFile& operator=(const AIniFile&) = delete;

  virtual void ReadAllSections() = 0;
  virtual void WriteAllSections() = 0;

  void Load() { ReadAllSections(); }
  // Makes a read-only file writable and writes what changed; a failure is
  // shown in an error box and does not propagate.
  void Save();
  // Whether the file holds the key in the section (also with an empty value).
  bool ValueExists(const UnicodeString& section, const UnicodeString& key);
  const UnicodeString& GetFileName() const { return file_->GetFileName(); }

 protected:
  BTL::CWIN_IniFileImp& File() { return *file_; }

 private:
  std::unique_ptr<BTL::CWIN_IniFileImp> file_;
};

// The settings every add-in of this kind has. Objects live on the stack for
// one operation; each reads the file afresh when loaded.
class CIniFile : public AIniFile, public ADetectionSettings {
 public:
  // The add-in's settings file, all sections.
  CIniFile();
  CIniFile(bool standardOnly, const UnicodeString& fileName);

  void ReadAllSections() override;
  void WriteAllSections() override;
  virtual void ReadStandard();
  virtual void ReadCommunication();
  virtual void ReadImport();
  virtual void ReadSpecific() {}
  virtual void WriteStandard();
  virtual void WriteCommunication();
  virtual void WriteImport();
  virtual void WriteSpecific() {}

  // Setters store a different value and mark the object modified.
  virtual void SetAddInActive(const bool& value);
  virtual void SetVersion(const UnicodeString& value);
  virtual void SetAddInName(const UnicodeString& value);
  // "1" for true, "0" for false.
  virtual void SetShowFirstUse(const bool& value);
  // The first-use dialog is due ("Show first use dialog" is exactly "1").
  virtual bool IsFirstUse();
  virtual void SetDetectionActive(const bool& value);
  virtual void SetUsedPort(const std::int32_t& value);
  virtual void SetSupportedPortTypes(const UnicodeString& value);
  virtual void SetUsedPortType(const UnicodeString& value);
  virtual void SetLoggingActive(const bool& value);
  virtual void SetDataFileMode(const std::int32_t& value);
  virtual void SetDetectionSoundOn(const bool& value);
  // Support mode on: logging on and data-file mode "via"; off: logging off
  // and mode "none".
  virtual void SetSupportMode(const bool& on);
  // "COM " and the port number (UsedPort + 1); empty without a used port.
  virtual UnicodeString GetUsedPortName();
  virtual std::int32_t ReadUsedPort();
  virtual std::int32_t ReadMaxPorts();
  virtual std::int32_t ReadDataFileMode();

  // One key of the current section ("NONE" when there is none).
  bool ReadBool(const UnicodeString& key, bool def);
  std::int32_t ReadInteger(const UnicodeString& key, std::int32_t def);
  UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def);
  void WriteBool(const UnicodeString& key, bool value);
  void WriteInteger(const UnicodeString& key, std::int32_t value);
  void WriteString(const UnicodeString& key, const UnicodeString& value);

  // The port indexes a tester search probes, in order; with preferUsed the
  // used port alone when it is present, or the ports of the used port type.
  WIN::CComNoList GetPortsToProbe(const bool& preferUsed);

  // The settings as a tester search reads them: the ports with the used port
  // preferred, and a save afterwards.
  bool IsDetectionActive() override { return DetectionActive; }
  std::vector<int> PortsToProbe() override;
  void SaveSettings() override { Save(); }

  // Data-file modes: the value is the index into this table of names.
  static constexpr int kDataFileModeCount = 5;
  static const char16_t* const kDataFileModeNames[kDataFileModeCount];

  bool StandardOnly;
  bool Modified = false;
  UnicodeString Section;
  bool AddInActive = true;
  UnicodeString StoredVersion;
  UnicodeString StoredAddInName;
  UnicodeString ShowFirstUse;
  bool DetectionActive = true;
  std::int32_t UsedPort = -1;
  std::int32_t MaxPorts = 20;
  bool UseInvalidPorts = false;
  UnicodeString SupportedPortTypes;
  UnicodeString UsedPortType;
  bool LoggingActive = true;
  bool DetectionSoundOn = false;
  bool SupportModeOn = true;
  std::int32_t DataFileMode = 0;

 private:
  void UseSection();
  void ReadAndWriteSections(bool write);
};

}  // namespace AWU
