#include "VARD_Globals.h"

namespace VARD {

namespace {
CDriver* g_driver = nullptr;
CRemote* g_remote = nullptr;
}  // namespace

CDriver* GetGlobalDriver() { return g_driver; }
void SetGlobalDriver(CDriver* driver) { g_driver = driver; }
CRemote* GetGlobalRemote() { return g_remote; }
void SetGlobalRemote(CRemote* remote) { g_remote = remote; }

}  // namespace VARD
