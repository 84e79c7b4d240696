/*
 * Holds the registered driver and remote as plain pointers; neither is deleted here.
 */
#include "VARD_Globals.h"

namespace VARD {

namespace {
CDriver* g_driver = nullptr;
CRemote* g_remote = nullptr;
unsigned g_generation = 0;
}  // namespace

CDriver* GetGlobalDriver() { return g_driver; }
void SetGlobalDriver(CDriver* driver) {
  // Registering the same driver again, or null, keeps the number.
  if (driver && driver != g_driver) ++g_generation;
  g_driver = driver;
}
unsigned GlobalDriverGeneration() { return g_generation; }
CRemote* GetGlobalRemote() { return g_remote; }
void SetGlobalRemote(CRemote* remote) { g_remote = remote; }

}  // namespace VARD
