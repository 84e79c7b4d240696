/*
 * Holds the one connection maker of the process, empty until the add-in sets it.
 */
#include "VARD_TesterConnection.h"

namespace VARD {

CTesterConnection::~CTesterConnection() = default;

TesterConnectionMaker& ExportConnectionMaker() {
  static TesterConnectionMaker maker;
  return maker;
}

}  // namespace VARD
