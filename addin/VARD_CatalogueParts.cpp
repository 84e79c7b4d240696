// The add-in object's catalogue operations on the host database: the update
// of the measuring-function catalogue and the removal of obsolete functions.
// Both run inside a host call and raise nothing into it. A failed update
// leaves the host's tables as they were and tells the user why; a failed
// removal ends quietly and leaves what it deleted before.
#include "Forms.h"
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
  // What the user is told when the host refused the catalogue, before the host's reason.
  auto failed = [](const UnicodeString& reason) {
    UnicodeString text = u"Die Messfunktionen und Sichtprüfungen konnten nicht in die Datenbank "
                         u"geschrieben werden; sie ist unverändert.";
    if (!reason.IsEmpty()) text += u"\n" + reason;
    Forms::Application->ShowException(System::Exception(text));
  };
  try {
    ZQRO::AwCDatabase db;
    CCurrentDatabase current(fHostDatabase, db);
    RunFunctionCatalogueUpdate(db,
                               {fMeasureMap, fTranslationMap, fVisualChecks, fMainDescriptors,
                                fSecondDescriptors},
                               GetDataPath(true) + kFunctionDefinitionFile, &ReadFunctionDefinitions);
  } catch (const System::Exception& e) {
    failed(e.Message);
  } catch (...) {
    failed(UnicodeString());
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
