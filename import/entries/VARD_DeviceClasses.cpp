/*
 * Adapts import records to the shared device-class rules: the classifications of the device's
 * tests and of the staged test become two separate lists, which the helper overloads evaluate.
 */
#include "VARD_DeviceClasses.h"

#include "VARD_DeviceHelpers.h"
#include "VARD_ImportRecords.h"

namespace VARD {

namespace {

// The classifications (name, value) of the device's own tests, and of the
// entry's staged test.
CClassificationValues OfDevice(const CStr_TESTEDDEVICE* device) {
  // The order of tests and classifications is kept, because the last match counts. A null device
  // gives an empty list.
  CClassificationValues values;
  if (device)
    for (const CMeasurementObject* test : device->measurements)
      if (test)
        for (const CImpClassification& c : test->classifications) values.emplace_back(c.name, c.value);
  return values;
}

CClassificationValues OfEntry(const CImportDev& entry) {
  CClassificationValues values;
  if (entry.Measurement)
    for (const CImpClassification& c : entry.Measurement->classifications)
      values.emplace_back(c.name, c.value);
  return values;
}

}  // namespace

std::int32_t GetProtectionClass(const CStr_TESTEDDEVICE* device, const CImportDev& entry, const CSTRMap& texts) {
  // The list arguments select the helper overload, not this function again.
  return GetProtectionClass(OfDevice(device), OfEntry(entry), texts);
}

std::int32_t GetInsulationType(const CStr_TESTEDDEVICE* device, bool& found, const CImportDev& entry,
                               const CSTRMap&) {
  // The text map is not passed on.
  return GetInsulationType(OfDevice(device), OfEntry(entry), found);
}

}  // namespace VARD
