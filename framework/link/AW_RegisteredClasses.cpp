// The class registry: every class the host may create, with its factory,
// handed to the host during PLOVA.
#include <deque>
#include <memory>
#include <string>

#include "_AW_LinkSupport.h"

namespace AW {

namespace {
struct CRegisteredClass {
  std::string typeName;
  FactoryFn factory;
};
// Owned by a static holder, so that a registry never handed over is freed at unload.
std::unique_ptr<std::deque<CRegisteredClass>> g_registry;
}  // namespace

void RegisterClassFactory(const char* typeName, FactoryFn factory) {
  if (!g_registry) g_registry = std::make_unique<std::deque<CRegisteredClass>>();
  g_registry->push_back({typeName, factory});
}

std::size_t PendingClassCount() { return g_registry ? g_registry->size() : 0; }

void RegisterClassesWithHost(HostLinkRecord* record) {
  if (!record) ::AssertionFailed("", "AW_RegisteredClasses", 151);
  if (!g_registry) {
    ::AssertionFailed("", "AW_RegisteredClasses", 152);
    return;
  }
  AddClassFn addClass = record && record->Callbacks ? record->Callbacks->AddClass : nullptr;
  if (!addClass) ::AssertionFailed("", "AW_RegisteredClasses", 156);
  // Without a record or an AddClass entry nothing can be handed over; the
  // registry is freed all the same.
  if (record && addClass)
    for (const CRegisteredClass& c : *g_registry) addClass(record, c.typeName.c_str(), c.factory);
  g_registry.reset();
}

}  // namespace AW
