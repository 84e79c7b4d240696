// The add-in object's catalogue operations on the host database: the update
// of the measuring-function catalogue and the removal of obsolete functions.
// Both run inside a host call; a failure ends the operation quietly. The
// update then leaves the host's tables as they were; the removal leaves what
// it deleted before.
#include "VARD_AddIn.h"
#include "VARD_DBImport.h"
#include "VARD_FunctionCatalogue.h"
#include "VARD_FunctionDefinitions.h"
#include "ZQRO_Database.h"

namespace VARD {

namespace {
// Sets the add-in's current host database for the duration of one operation.
class CCurrentDatabase {
 public:
  CCurrentDatabase(AW::CRoDatabase*& slot, AW::CRoDatabase& db) : slot_(slot) { slot_ = &db; }
  ~CCurrentDatabase() { slot_ = nullptr; }
  CCurrentDatabase(const CCurrentDatabase&) = delete;
  CCurrentDatabase& operator=(const CCurrentDatabase&) = delete;

 private:
  AW::CRoDatabase*& slot_;
};
// The host database writer copies the catalogue's translations and visual
// checks at the start of every import.
const bool kWriterListsSet = [] {
  AddInLists().TextMap = [] { return TheAddIn().GetTranslationMap(); };
  AddInLists().VisualChecks = [] { return TheAddIn().GetVisualChecks(); };
  return true;
}();

}  // namespace

void CAddIn::UpdateFunctionCatalogue() {
  try {
    ZQRO::AwCDatabase db;
    CCurrentDatabase current(fHostDatabase, db);
    RunFunctionCatalogueUpdate(db,
                               {fMeasureMap, fTranslationMap, fVisualChecks, fMainDescriptors,
                                fSecondDescriptors},
                               GetDataPath(true) + kFunctionDefinitionFile, &ReadFunctionDefinitions);
  } catch (...) {
  }
}

void CAddIn::RemoveObsoleteFunctions() {
  try {
    ZQRO::AwCDatabase db;
    CCurrentDatabase current(fHostDatabase, db);
    VARD::RemoveObsoleteFunctions(db);
  } catch (...) {
  }
}

}  // namespace VARD
