/*
 * Derives the add-in's names, paths, help file and version texts from its module's version record
 * and its file name, and runs the first-use dialog. The getters build on each other: the product
 * name yields the short name, which yields the add-in name and the caption, while the file name
 * yields the base name of the ini, log, dat and chm files. The version record is read once and
 * kept, and whatever needs it goes through VersionInfo.
 */
#include "AWU_AddIn.h"

#include "AWU_DLG_FirstUseInfo.h"
#include "AWU_DLG_ReadMe.h"
#include "AWU_IniFile.h"
#include "AW_VersionRecord.h"
#include "BTL_Paths.h"
#include "ShellDrop.h"

namespace AWU {

using System::Sysutils::FormatSettings;
using System::Sysutils::FormatSettingsGuard;
using System::Sysutils::StringReplace;
using System::Sysutils::Trim;

namespace {
AAddIn* g_utility = nullptr;
}  // namespace

AAddIn::AAddIn(AW::TLink handle) : AW::AAddIn(handle), previousUtility_(g_utility) {
  g_utility = this;
}
// A utility add-in that ends hands the pointer back, so that it never
// points at a destroyed object.
AAddIn::~AAddIn() {
  if (g_utility == this) g_utility = previousUtility_;
}
AAddIn* AAddIn::Utility() { return g_utility; }

const BTL::CVersionInfo& AAddIn::VersionInfo() {
  // Read once, on first use: the module's version record is registered by
  // another unit's start-up, which may run after this object is built.
  if (!versionRead_) {
    BTL::ReadVersionInfo(BTL::GetModuleFileName(AW::AddInModuleAddress()), versionInfo_);
    versionRead_ = true;
  }
  return versionInfo_;
}

void AAddIn::SetVersionInfo(const BTL::CVersionInfo& info) {
  versionInfo_ = info;
  // Without this mark the next VersionInfo call would read the module's record over the texts just
  // set.
  versionRead_ = true;
}

UnicodeString AAddIn::GetCompanyName() { return VersionInfo().CompanyName; }
UnicodeString AAddIn::GetProductName() { return VersionInfo().ProductName; }
UnicodeString AAddIn::GetFileVersion() { return VersionInfo().FileVersion; }
UnicodeString AAddIn::GetCopyrightText() { return VersionInfo().LegalCopyright; }
UnicodeString AAddIn::GetVersionText() { return UnicodeString(u"Version ") + GetFileVersion(); }

System::TDateTime AAddIn::GetFileDate() {
  FormatSettingsGuard restore;
  // StrToDate parses by the current format settings, so the day-month order and the "." are set
  // first, within the guard's scope: "03.04.2020" is then 3 April. The "/" in the format stands
  // for the date separator.
  FormatSettings().ShortDateFormat = u"dd/mm/yyyy";
  FormatSettings().DateSeparator = u'.';
  return System::Sysutils::StrToDate(VersionInfo().Dateidatum);
}

std::int64_t AAddIn::GetVersionNo() {
  int n = 0;
  // Only a file version that is one plain integer gives a number; a dotted text such as "1.2.0"
  // gives 0.
  return System::Sysutils::TryStrToInt(GetFileVersion(), n) ? n : 0;
}

UnicodeString AAddIn::GetShortName() {
  const UnicodeString product = GetProductName();
  UnicodeString name;
  const int open = product.Pos(u'['), close = product.Pos(u']');
  // For "[ABC] M1;M2" the brackets are at 1 and 5, so three characters from position 2 are taken:
  // "ABC".
  if (open && close && open < close) name = product.SubString(open + 1, close - open - 1);
  if (name.IsEmpty()) {
    const int semicolon = product.Pos(u';');
    // Reached without a usable bracket pair or with nothing between the brackets: "ABC;M1" has its
    // semicolon at 4 and gives "ABC". A semicolon in first place is passed over, and the whole
    // product name is used.
    if (semicolon > 1) name = product.SubString(1, semicolon - 1);
  }
  if (name.IsEmpty()) name = product;
  return Trim(name);
}

UnicodeString AAddIn::GetLongName() { return GetShortName() + u" - AddIn"; }

UnicodeString AAddIn::GetSupportedModels() {
  const UnicodeString product = GetProductName();
  const int close = product.Pos(u']');
  // The count may exceed what is left, since SubString stops at the end of the text. "[ABC] M1;M2"
  // gives "M1;M2"; without a "]" the whole product name is returned.
  return Trim(close ? product.SubString(close + 1, product.Length()) : product);
}

UnicodeString AAddIn::GetAddInName() {
  // GetShortName is virtual, so an override also changes this name, the long name and the caption.
  // Spaces become underscores: "AB 12" ends up as "AB_12" behind the prefix.
  return StringReplace(UnicodeString(u"HORNAK::") + GetShortName(), u" ", u"_", System::Sysutils::rfReplaceAll);
}

UnicodeString AAddIn::GetCaption() {
  return GetCompanyName() + u" - " + GetShortName();
}

UnicodeString AAddIn::GetBaseName(bool withDot) {
  UnicodeString name = GetAddInFileName();
  // LastDelimiter finds the last of either slash and gives 0 when there is none, so the cut then
  // starts at the first character. For "/opt/x/dev.so" it gives 7, leaving "dev.so", which the
  // steps below shorten to "dev".
  name = name.SubString(name.LastDelimiter(u"/\\") + 1, name.Length());
  if (name.IsEmpty()) return name;
  // Cut at the last ".": the extension's point; a name without one is whole.
  const int dot = name.LastDelimiter(u".");
  if (dot) name = name.SubString(1, dot - 1);
  return withDot ? name + u"." : name;
}

UnicodeString AAddIn::GetNameAfterPrefix() {
  const UnicodeString name = GetAddInName();
  const int sep = name.Pos(UnicodeString(u"::"));
  return sep ? name.SubString(sep + 2, name.Length()) : name;
}

// No separator is inserted here or in the next two methods, so the folder texts must already end
// in one.
UnicodeString AAddIn::GetIniFileName() { return BTL::GetIniFolder() + GetBaseName(true) + u"ini"; }
UnicodeString AAddIn::GetLogFileName() { return BTL::GetLogFolder() + GetBaseName(true) + u"log"; }
UnicodeString AAddIn::GetDatFileName() { return BTL::GetTempFolder() + GetBaseName(true) + u"dat"; }

UnicodeString AAddIn::GetDocsPath(bool withSeparator) {
  return GetAddInPath() + (withSeparator ? u"Docs/" : u"Docs");
}
UnicodeString AAddIn::GetDataPath(bool withSeparator) {
  return GetAddInPath() + (withSeparator ? u"Data/" : u"Data");
}

UnicodeString AAddIn::GetHelpFileName() { return GetDocsPath(true) + u"Help_ger.hlp"; }
UnicodeString AAddIn::GetChmFileName() { return GetDocsPath(true) + GetBaseName(false) + u"_ger.chm"; }
UnicodeString AAddIn::GetManualFileName() { return GetDocsPath(true) + u"Manual_ger.pdf"; }
UnicodeString AAddIn::GetReadmeFileName() { return GetDocsPath(true) + u"Readme_ger.rtf"; }
UnicodeString AAddIn::GetHintsFileName() { return GetDocsPath(true) + u"Hints_ger.rtf"; }

std::intptr_t AAddIn::GetAddInIcon() {
  // Program files here carry no named icon resources: the module's own icon.
  return Platform::ExtractFileIcon(BTL::GetModuleFileName(AW::AddInModuleAddress()), 0);
}

UnicodeString AAddIn::FindHelpFile() {
  for (const UnicodeString& file : {GetChmFileName(), GetHelpFileName(), GetManualFileName(),
                                    GetHintsFileName(), GetReadmeFileName()})
    if (FileExists(file)) return file;
  return UnicodeString();
}

bool AAddIn::HasHelp() { return !FindHelpFile().IsEmpty(); }

void AAddIn::ExecuteHelp(AW::THostValue) {
  const UnicodeString file = FindHelpFile();
  // The file is looked up afresh, so an earlier yes from HasHelp does not matter if the file has
  // gone since.
  if (file.IsEmpty()) return;
  BTL::GAuto_FormPtr<TDLG_ReadMe> dialog;
  dialog->Execute(file);
}

void AAddIn::Init() {
  {
    CIniFile settings(true, GetIniFileName());
    settings.Load();
    if (settings.IsFirstUse()) {
      settings.SetShowFirstUse(false);
      BTL::GAuto_FormPtr<TDLG_FirstUseInfo> dialog;
      const bool dontShowAgain = dialog->Execute();
      // A true answer from the dialog stores false, and a false one stores true. Save comes after
      // this line so that the answer is what gets written; if the dialog raises, neither step is
      // reached.
      settings.SetShowFirstUse(!dontShowAgain);
      settings.Save();
    }
  }
  // Runs whether or not the dialog was shown, and after the block has closed, so the settings
  // object no longer exists when a derived class starts its own work.
  OnInit();
}

}  // namespace AWU
