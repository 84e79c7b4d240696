// The one tester connection of the add-in: the measurement driver and the
// remote connection it owns. The driver registers both while it lives; menu
// commands and the device search look here before they connect on their own.
#pragma once

namespace VARD {

class CDriver;
class CRemote;

// The driver of the add-in, or null.
CDriver* GetGlobalDriver();
// Each driver that becomes the global one gets the next generation number, so
// that an object bound to one driver can tell that it was replaced.
void SetGlobalDriver(CDriver* driver);
unsigned GlobalDriverGeneration();
// The remote connection of the add-in, or null.
CRemote* GetGlobalRemote();
void SetGlobalRemote(CRemote* remote);

}  // namespace VARD
