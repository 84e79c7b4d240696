/*
 * Destroying one of these records frees its pointer lists but not the records they point to, which
 * CDatabaseObject deletes.
 */
#include "VARD_ImportRecords.h"

namespace VARD {

CStr_GROUP::~CStr_GROUP() = default;
CMeasurementObject::~CMeasurementObject() = default;
CImpMeasurementStep::~CImpMeasurementStep() = default;
CImpTuple::~CImpTuple() = default;
CImpValue::~CImpValue() = default;
CStr_MoFile::~CStr_MoFile() = default;

}  // namespace VARD
