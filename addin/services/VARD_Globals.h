// The one tester connection of the add-in: the measurement driver and the
// remote connection it owns. The driver registers both while it lives; menu
// commands and the device search look here before they connect on their own.
#pragma once

namespace VARD {

class CDriver;
class CRemote;

// The driver of the add-in, or null.
CDriver* GetGlobalDriver();
void SetGlobalDriver(CDriver* driver);
// The remote connection of the add-in, or null.
CRemote* GetGlobalRemote();
void SetGlobalRemote(CRemote* remote);

}  // namespace VARD
