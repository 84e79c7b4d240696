// The tester connection of an export: found by the add-in's device search,
// which the export does not reach itself. The add-in hands the export a
// maker of connections; without one there is no tester to export to.
#pragma once
#include <functional>
#include <memory>

#include "UString.h"

namespace VARD {

class CRemote;

class CTesterConnection {
 public:
  virtual ~CTesterConnection();
  // The connection to the tester found; null when there is none.
  virtual CRemote* Remote() = 0;
  // Searches the tester; false when none was found (the search has said why).
  virtual bool Connect() = 0;
  // Whether the identified tester's firmware takes an export.
  virtual bool CheckTesterFirmware() = 0;
  // Replaces the tester's database by the text; true only when the tester
  // took the transfer and every line went out.
  virtual bool UploadDeviceDatabase(const AnsiString& text) = 0;
};

using TesterConnectionMaker = std::function<std::unique_ptr<CTesterConnection>()>;

// The maker the export run and the export dialog use; empty: no connection.
TesterConnectionMaker& ExportConnectionMaker();

}  // namespace VARD
