// With "use importtable" on, the importer hands its entries to the record
// editor over the staging table, which imports the rows the user reviews.
// (Compiled empty while the importer is not part of the build.)
#if __has_include("VARD_Importer.h")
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
#endif
