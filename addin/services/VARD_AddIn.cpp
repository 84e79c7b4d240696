#include "VARD_AddIn.h"

#include "BTL_Paths.h"
#include "Shell.h"
#include "VARD_IniFile.h"
#include "VARD_i18n.h"

namespace VARD {

CAddIn::CAddIn(AW::TLink handle, int /*mode*/) : AWU::AAddIn(handle) {}

// The host database behind fHostDatabase is the catalogue operation's, not ours.
CAddIn::~CAddIn() = default;

UnicodeString CAddIn::GetCopyrightText() { return u"Copyright © VARDOLIN"; }

void CAddIn::ExecuteOptionsDialog() { OnCommand(cmdPreferences); }

void CAddIn::OnInit() {
  // A missing text file is reported in a box; the start-up goes on and the
  // texts then name their missing keys.
  SetIDSFolder(GetAddInPath(), true);
  CreateMenus();
  RemoveObsoleteFunctions();
  // The whole file is rewritten: missing keys get their defaults, the
  // values read (also "AddIn is active") stay as they were.
  CIniFile settings;
  settings.Save();
}

void CAddIn::AddSupportFiles(Classes::TStrings& files) {
  const UnicodeString datFile = GetDatFileName();
  const int slash = datFile.LastDelimiter(u"/");
  const UnicodeString datFolder = slash > 0 ? datFile.SubString(1, slash) : UnicodeString();
  const UnicodeString temp = BTL::GetTempFolder();
  for (const UnicodeString& file : {datFolder + u"VARDOLIN_R8_Temp_Import.xml",
                                    temp + u"VARDOLIN_R8_HRN.hrd",
                                    temp + u"VARDOLIN_R8_Temp_End_Export.xml"})
    if (AWU::FileExists(file)) files.Add(file);
}

void ShellOpenFile(const UnicodeString& path) { (void)Platform::ShellOpen(path); }

namespace {
// The unit registers its class factory, then builds the add-in object.
const AW::ClassRegistration g_registration(CAddIn::kTypeName, &AW::ClassFactory<CAddIn>);
CAddIn g_addIn;
}  // namespace

CAddIn& TheAddIn() { return g_addIn; }

}  // namespace VARD
