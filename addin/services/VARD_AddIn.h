// The device add-in object: the one object through which the host addresses
// the add-in as a whole, and the receiver of its menu commands. It also
// holds the catalogue data that the catalogue write, the host database
// writer, the tester modules and the measurement driver share.
//
// The object is declared here, below every subsystem that reads its data;
// its start-up and the menu commands are carried out by the top layer
// (addin/), which alone reaches the import, the export and the device search.
#pragma once
#include <cstdint>
#include <deque>

#include "AWU_AddIn.h"
#include "AW_FuncDscr.h"
#include "AW_MenuItem.h"
#include "AddInVersion.h"
#include "VARD_Types.h"

namespace AW {
class CRoDatabase;
}

namespace VARD {

// The file version of the module's version record.
inline constexpr const char16_t* kAddInVersion = u"" VARD_ADDIN_VERSION;

// The commands of the add-in's menu entries.
enum ECommand : std::int32_t {
  cmdMain = 200,         // the add-in's entry: enables the manual entries
  cmdInfo = 201,         // info dialog
  cmdManual = 202,       // opens the manual
  cmdHelp = 203,         // opens the help file
  cmdImportFile = 204,   // import of a tester file
  cmdImportDevice = 205, // reading of the tester's data
  cmdExportFile = 206,   // export to a file
  cmdExportDevice = 207, // export to the tester
  cmdPreferences = 208,  // preferences dialog
};

// Puts the add-in's entries into the host menus and carries out their
// commands. The host owns the menu items; they are never deleted here.
class CCmdReceiver : public AW::ACommandReceiver {
 public:
  CCmdReceiver() = default;
  // Runs one command; numbers outside 200 to 208 do nothing. No exception
  // leaves a command.
  void OnCommand(std::int32_t command) override;
  // Creates the fourteen entries (once, at start-up).
  void CreateMenus();

  // The entries, null until the menus are made.
  AW::CMenuItem* fMI_Main2 = nullptr;          // 200 in host menu 2
  AW::CMenuItem* fMI_ImportFile = nullptr;     // 204
  AW::CMenuItem* fMI_ImportDevice = nullptr;   // 205
  AW::CMenuItem* fMI_ExportFile = nullptr;     // 206
  AW::CMenuItem* fMI_ExportDevice = nullptr;   // 207
  AW::CMenuItem* fMI_Info2 = nullptr;          // 201 under the first 200
  AW::CMenuItem* fMI_Manual2 = nullptr;        // 202 under the first 200
  AW::CMenuItem* fMI_Help2 = nullptr;          // 203 under the first 200
  AW::CMenuItem* fMI_Main5 = nullptr;          // 200 in host menu 5
  AW::CMenuItem* fMI_Info5 = nullptr;          // 201 under the second 200
  AW::CMenuItem* fMI_Manual5 = nullptr;        // 202 under the second 200
  AW::CMenuItem* fMI_Help5 = nullptr;          // 203 under the second 200
  AW::CMenuItem* fMI_Preferences2 = nullptr;   // 208 in host menu 2
  AW::CMenuItem* fMI_Preferences5 = nullptr;   // 208 in host menu 5

 private:
  void RunCommand(std::int32_t command);
};

using CFuncDscrVec = std::deque<AW::CFuncElecSafetyDscr>;

class CAddIn : public AWU::AAddIn, public CCmdReceiver {
 public:
  static constexpr const char* kTypeName = "VARD::CAddIn";
  explicit CAddIn(AW::TLink handle = 0, int mode = 0);
  ~CAddIn() override;

  UnicodeString GetAddInName() override { return u"PLX::VARDOLIN_R8"; }
  UnicodeString GetVersionText() override { return kAddInVersion; }
  UnicodeString GetCopyrightText() override;
  bool HasOptionsDialog() override { return true; }
  // The preferences dialog in its general mode (command 208).
  void ExecuteOptionsDialog() override;
  bool HasTesterDetection() override { return true; }
  std::int32_t OnReceiveFrom(AW::THostValue, AW::THostValue, AW::THostValue) override { return 1; }
  // Text folder, menus, removal of obsolete functions, settings rewritten.
  void OnInit() override;
  // The add-in's temporary files that exist, as full paths.
  void AddSupportFiles(Classes::TStrings& files) override;

  // Copies: later changes of the add-in's data do not reach them.
  CStrEMMap GetMeasureMap() const { return fMeasureMap; }
  void SetMeasureMap(const CStrEMMap& map) { fMeasureMap = map; }
  CSTRMap GetTranslationMap() const { return fTranslationMap; }
  CImpVisualCheckVec GetVisualChecks() const { return fVisualChecks; }

  // The measuring-function catalogue written into the host tables; run by
  // the safety-tester module's function update. Written whole or not at all:
  // a failure (a save the host refused) is shown with its reason.
  void UpdateFunctionCatalogue();
  // Deletes the host's records of functions the tester no longer offers.
  void RemoveObsoleteFunctions();

  // The host database of the catalogue operation running now; not owned.
  AW::CRoDatabase* fHostDatabase = nullptr;
  CImpVisualCheckVec fVisualChecks;
  CSTRMap fTranslationMap;
  CFuncDscrVec fMainDescriptors;
  CFuncDscrVec fSecondDescriptors;
  CStrEMMap fMeasureMap;
};

// The one add-in object of the library, from its load to its unload.
CAddIn& TheAddIn();

// Opens the file with the program the desktop associates with it; whether
// that worked is not looked at.
void ShellOpenFile(const UnicodeString& path);

}  // namespace VARD
