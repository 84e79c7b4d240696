// Field access of the typed host record classes: each accessor keeps the
// host field number it looked up by name, so that later calls cost one host
// call each.
#pragma once
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "AW_RoDatabase.h"
#include "SysUtils.h"

namespace ZQRO {

// Raised by an accessor whose field the host's record type does not know, or
// whose index lies outside its family of numbered fields.
class XFieldAccess : public System::Exception {
 public:
  using System::Exception::Exception;
  ~XFieldAccess() override;
};

namespace detail {

// The field number of one accessor, per record class it was called on (a
// base's accessor serves several host record types, which need not number a
// field alike). A lookup that fails leaves nothing behind.
struct FieldCache {
  struct Entry {
    const std::type_info* type;
    std::int32_t fieldNo;
  };
  std::vector<Entry> entries;
};

// The number of `field` in the record type of `object`; asks the host on the
// first call for the object's class and raises XFieldAccess when the host
// knows no such field.
std::int32_t FieldNo(FieldCache& cache, AW::ARoObject& object, const char* field,
                     const char* accessor);

// The number of field `index` of the family that starts with `first` and has
// `size` fields; raises XFieldAccess for an index outside 0 .. size - 1.
std::int32_t FamilyFieldNo(FieldCache& cache, AW::ARoObject& object, const char* first,
                           std::int32_t index, std::int32_t size, const char* accessor);

// Forgets every field number the accessors keep, so that a test can count the
// lookups from a known start.
void ForgetFieldNumbers();

}  // namespace detail
}  // namespace ZQRO
