// With "use importtable" on, the importer hands its entries to the record
// editor over the staging table, which imports the rows the user reviews.
#include "U_VARD_EditRecord.h"
#include "VARD_Importer.h"

namespace VARD {
namespace {

const bool g_stagingHandOverSet = [] {
  StagingHandOver() = [](CImportDevVec& entries, CDBImport& writer) { RunRecordEditor(entries, writer); };
  return true;
}();

}  // namespace
}  // namespace VARD
