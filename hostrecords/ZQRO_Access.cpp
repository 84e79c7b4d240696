/*
 * Turns a field name into the host's field number and remembers it per accessor and per dynamic
 * class of the object. An indexed access checks its range first, then adds the index to the
 * remembered number of the family's first field. A cache joins one shared list with its first
 * entry, which is how all of them can be emptied together.
 */
#include "ZQRO_Access.h"

#include <string>

namespace ZQRO {

XFieldAccess::~XFieldAccess() = default;

namespace detail {

namespace {
// Every cache that holds a number.
std::vector<FieldCache*>& FilledCaches() {
  static std::vector<FieldCache*> caches;
  return caches;
}
}  // namespace

std::int32_t FieldNo(FieldCache& cache, AW::ARoObject& object, const char* field,
                     const char* accessor) {
  const std::type_info& type = typeid(object);
  for (const FieldCache::Entry& e : cache.entries)
    if (e.type == &type || *e.type == type) return e.fieldNo;
  const std::int32_t no = object.GetFieldNo(System::UnicodeString(field));
  if (no < 0)
    throw XFieldAccess(System::UnicodeString(u"Das Feld \"") + System::UnicodeString(field) +
                       u"\" ist im Datensatztyp des Hosts nicht bekannt (" +
                       System::UnicodeString(accessor) + u").");
  // Only an empty cache is listed, so none appears twice; ForgetFieldNumbers empties caches and
  // list together to keep this true.
  if (cache.entries.empty()) FilledCaches().push_back(&cache);
  cache.entries.push_back({&type, no});
  return no;
}

std::int32_t FamilyFieldNo(FieldCache& cache, AW::ARoObject& object, const char* first,
                           std::int32_t index, std::int32_t size, const char* accessor) {
  if (index < 0 || index >= size)
    throw XFieldAccess(System::UnicodeString(u"Index ") +
                       System::UnicodeString(std::to_string(index).c_str()) +
                       u" liegt außerhalb der Feldfolge ab \"" + System::UnicodeString(first) +
                       u"\" mit " + System::UnicodeString(std::to_string(size).c_str()) +
                       u" Feldern (" + System::UnicodeString(accessor) + u").");
  // Relies on the host numbering a family without gaps: first field 40, index 2 gives 42.
  return FieldNo(cache, object, first, accessor) + index;
}

void ForgetFieldNumbers() {
  for (FieldCache* cache : FilledCaches()) cache->entries.clear();
  FilledCaches().clear();
}

}  // namespace detail
}  // namespace ZQRO
