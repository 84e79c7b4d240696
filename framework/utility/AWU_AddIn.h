// The utility add-in: the base of the device add-in object. It gives the
// add-in its identity from the version record of its own module, the names
// of its files and folders, its help, and the first-use dialog after an
// installation or an update.
#pragma once
#include <cstdint>

#include "AW_AddIn.h"
#include "BTL_Paths.h"
#include "BTL_Tools.h"
#include "Classes.h"

namespace AWU {

// Whether the path names an existing regular file.
using BTL::FileExists;

class AAddIn : public AW::AAddIn {
 public:
  explicit AAddIn(AW::TLink handle = 0);
  ~AAddIn() override;

  // The utility add-in (the most recently constructed one); null before.
  static AAddIn* Utility();

  // Loads the "STANDARD" section of the settings file, shows the first-use
  // dialog when it is due, then runs OnInit.
  void Init() override;
  UnicodeString GetAddInName() override;
  UnicodeString GetCaption() override;
  std::int64_t GetVersionNo() override;
  UnicodeString GetVersionText() override;
  UnicodeString GetCopyrightText() override;
  bool HasHelp() override;
  void ExecuteHelp(AW::THostValue) override;

  // From "ProductName": "[short name] model;model".
  virtual UnicodeString GetShortName();
  virtual UnicodeString GetLongName();
  virtual UnicodeString GetSupportedModels();
  // Run at the end of Init.
  virtual void OnInit() {}
  // The device add-in appends the full names of its files for the support file.
  virtual void AddSupportFiles(Classes::TStrings& /*files*/) {}

  UnicodeString GetCompanyName();
  UnicodeString GetProductName();
  UnicodeString GetFileVersion();
  // "Dateidatum" ("dd.mm.yyyy") as a date.
  System::TDateTime GetFileDate();
  // The module's file name without its extension; with the final "." when asked.
  UnicodeString GetBaseName(bool withDot);
  // The part of the add-in name after its first "::".
  UnicodeString GetNameAfterPrefix();
  UnicodeString GetIniFileName();
  UnicodeString GetLogFileName();
  UnicodeString GetDatFileName();
  UnicodeString GetDocsPath(bool withSeparator);
  UnicodeString GetDataPath(bool withSeparator);
  UnicodeString GetHelpFileName();
  UnicodeString GetChmFileName();
  UnicodeString GetManualFileName();
  UnicodeString GetReadmeFileName();
  UnicodeString GetHintsFileName();
  // The add-in's icon (the icon of its module file); 0 when there is none.
  std::intptr_t GetAddInIcon();
  // The first existing help file in the order chm, hlp, manual, hints,
  // read-me; empty when there is none.
  UnicodeString FindHelpFile();

  AW::CAppVersionInfo& AppVersionInfo() { return appVersionInfo_; }
  // The version texts of the add-in's module, read on first use.
  const BTL::CVersionInfo& VersionInfo();
  // Replaces the version texts (a module without a version record, tests).
  void SetVersionInfo(const BTL::CVersionInfo& info);

 private:
  AW::CAppVersionInfo appVersionInfo_;
  BTL::CVersionInfo versionInfo_;
  bool versionRead_ = false;
  AAddIn* previousUtility_;  // the utility add-in before this one
};

}  // namespace AWU
