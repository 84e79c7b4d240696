// What the writer's steps share: the device records they read, the typed host
// records they write, keyed loads and the wrapping of a step's failure.
#pragma once
#include <initializer_list>

#include "AW_HostClasses.h"
#include "VARD_DBImport.h"
#include "VARD_EntryNames.h"
#include "VARD_ImportRecords.h"
#include "VARD_i18n.h"
#include "ZQRO_RecordClasses.h"

namespace VARD {

// The host's cursor while the writer works on the database.
constexpr Controls::TCursor kSqlWaitCursor = -17;

// Host record class numbers the writer uses.
namespace HostClass = AW::HostClass;

// The field numbers of a key.
inline AW::CRoFieldNos Fields(std::initializer_list<std::int32_t> numbers) {
  AW::CRoFieldNos fields;
  for (std::int32_t n : numbers) fields.Add(n);
  return fields;
}

// The record of the class whose key fields hold the key's values, typed; null
// when there is none.
template <class T>
T* Load(AW::CRoDatabase& db, std::int32_t classNo, const AW::CRoKey& key,
        const AW::CRoFieldNos& fields) {
  return dynamic_cast<T*>(db.LoadRecord(classNo, key, fields));
}

// A new, unsaved record of the class, typed; null when the host makes none.
template <class T>
T* Create(AW::CRoDatabase& db, std::int32_t classNo) {
  return dynamic_cast<T*>(db.CreateRecord(classNo));
}

// The lengths of the names the host keeps.
constexpr int kManufacturerLength = 80;
constexpr int kTypeNameLength = 40;
constexpr int kCostCentreLength = 40;

// The first `length` characters of a text.
inline UnicodeString Cut(const UnicodeString& text, int length) {
  return text.Length() > length ? text.SubString(1, length) : text;
}

// The name of a device's type: its "type", else add-in text 16 followed by
// "/" and the designation and "/" and the manufacturer where they are given;
// in the host's 8-bit texts, or as the file has them.
UnicodeString DeviceTypeName(const CStr_TESTEDDEVICE& device, bool asRead);

template <class F>
auto CDBImport::Step(StepText text, F&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const System::Exception& e) {
    RaiseStepError(text, e.Message);
  }
}

}  // namespace VARD
