// The protection class and insulation type of an imported device, from the
// classifications of its tests.
#pragma once
#include <cstdint>

#include "VARD_ImportDev.h"
#include "VARD_Types.h"

namespace VARD {

// The device-class rules of the shared helpers over an import entry: the
// classifications of the device's tests, then of the entry's staged test.
// 0 (unknown), 1, 2 or 3: the last "TS1003" classification of the device's
// tests whose value translates to "SK I", "SK II" or "SK III"; the entry's
// own test is asked when the device's tests give none.
std::int32_t GetProtectionClass(const CStr_TESTEDDEVICE* device, const CImportDev& entry, const CSTRMap& texts);

// 0, 1, 2, 3 or 5 from the last classification valued "TS1222" (1), "TS1223"
// (2), "TS1224" (3) or "TS1227" (5); any value "TS1222" to "TS1228" sets
// `found`. The entry's own test is asked when the device's tests give 0.
std::int32_t GetInsulationType(const CStr_TESTEDDEVICE* device, bool& found, const CImportDev& entry,
                               const CSTRMap& texts);

}  // namespace VARD
