#include "ZQRO_Database.h"

#include <new>

#include "_AW_LinkSupport.h"

namespace ZQRO {

namespace {
detail::RecordFactory g_factories[ClassNumberCount];
int g_fills = 0;

// The host holds the object as a plain database.
void* AWCALL DatabaseFactory(AW::TLink handle) {
  return AW::GuardEntryPoint([&]() -> void* {
    AW::CRoDatabase* db = new AwCDatabase(handle);
    return db;
  });
}

// Registered once at library load, under the class's qualified name.
const AW::ClassRegistration g_registration(AwCDatabase::kTypeName, &DatabaseFactory);
}  // namespace

namespace detail {
int FactoryTableFills() { return g_fills; }
}  // namespace detail

AwCDatabase::AwCDatabase(AW::TLink handle) : AW::CRoDatabase(handle, 1) {}

AwCDatabase::~AwCDatabase() = default;

AW::ARoObject* AwCDatabase::NewRoObject(std::int32_t classNo) {
  if (g_fills == 0) {
    detail::FillFactoryTable(g_factories);
    ++g_fills;
  }
  // The number comes from the host: one outside the table has no class.
  if (classNo < 0 || classNo >= ClassNumberCount) return nullptr;
  return g_factories[classNo]();
}

}  // namespace ZQRO
