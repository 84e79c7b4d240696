#include "ZQRO_Database.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "_AW_LinkSupport.h"

namespace ZQRO {

namespace {
detail::RecordFactory g_factories[ClassNumberCount];
bool g_filled = false;
int g_fills = 0;

std::string RttiName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The host holds the object as a plain database.
void* AWCALL DatabaseFactory(AW::TLink handle) {
  AW::CRoDatabase* db = new (std::nothrow) AwCDatabase(handle);
  return db;
}

// Registered once at library load, under the name the run-time type
// information gives the class.
struct DatabaseRegistration {
  DatabaseRegistration() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    static const std::string name = RttiName(typeid(AwCDatabase));
    AW::RegisterClassFactory(name.c_str(), &DatabaseFactory);
  }
} g_registration;
}  // namespace

namespace detail {
int FactoryTableFills() { return g_fills; }
}  // namespace detail

AwCDatabase::AwCDatabase(AW::TLink handle) : AW::CRoDatabase(handle, 1) {}

AwCDatabase::~AwCDatabase() = default;

AW::ARoObject* AwCDatabase::NewRoObject(std::int32_t classNo) {
  if (!g_filled) {
    detail::FillFactoryTable(g_factories);
    g_filled = true;
    ++g_fills;
  }
  // The number comes from the host: one outside the table has no class.
  if (classNo < 0 || classNo >= ClassNumberCount) return nullptr;
  return g_factories[classNo]();
}

}  // namespace ZQRO
