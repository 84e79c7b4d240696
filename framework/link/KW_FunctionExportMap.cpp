// The export map: the add-in's methods that the host calls by class and
// method name.
#include <map>
#include <memory>

#include "_AW_LinkSupport.h"

namespace KW {

namespace {
using CFunctionExportMap = std::map<UnicodeString, void*>;
// The map sits behind a function-local static, so registration objects in other source files can
// reach it during start-up whatever order they are initialised in. The pointer stays null until
// the first registration.
std::unique_ptr<CFunctionExportMap>& Holder() {
  static std::unique_ptr<CFunctionExportMap> map;
  return map;
}

// Null names count as empty text; "CRoCursor" and "NewObject" give "CRoCursor.NewObject".
UnicodeString Key(const char* className, const char* method) {
  return UnicodeString(className ? className : "") + u"." + UnicodeString(method ? method : "");
}
}  // namespace

void RegisterExportedFunction(void* function, const char* className, const char* method) {
  auto& map = Holder();
  if (!map) map = std::make_unique<CFunctionExportMap>();
  const UnicodeString key = Key(className, method);
  // A duplicate key is reported before the map changes; if the assertion returns, the later
  // function replaces the earlier one.
  if (map->count(key)) ::AssertionFailed("", "KW_FunctionExportMap", 39);
  (*map)[key] = function;
}

void* AWCALL FindExportedFunction(const char* className, const char* method) {
  return AW::GuardEntryPoint([&]() -> void* {
    const auto& map = Holder();
    if (!map) return nullptr;
    auto it = map->find(Key(className, method));
    return it == map->end() ? nullptr : it->second;
  });
}

std::size_t ExportedFunctionCount() { return Holder() ? Holder()->size() : 0; }

}  // namespace KW
