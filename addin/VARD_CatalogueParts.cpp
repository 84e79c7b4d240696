// The add-in object's catalogue operations. The catalogue write into the
// host tables is not in this build yet: both leave the host database as it is.
#include "VARD_AddIn.h"

namespace VARD {

void CAddIn::UpdateFunctionCatalogue() {}

void CAddIn::RemoveObsoleteFunctions() {}

}  // namespace VARD
