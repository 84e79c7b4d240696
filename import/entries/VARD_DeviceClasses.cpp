#include "VARD_DeviceClasses.h"

#include <cstring>

#include "VARD_ImportRecords.h"

namespace VARD {

namespace {

// Every classification of the device's own tests, in order, then (when
// `more` still says so) those of the entry's staged test.
template <class F, class More>
void ForClassifications(const CStr_TESTEDDEVICE* device, const CImportDev& entry, F&& f,
                        More&& more) {
  if (device)
    for (const CMeasurementObject* test : device->measurements)
      if (test)
        for (const CImpClassification& c : test->classifications) f(c);
  if (more() && entry.Measurement)
    for (const CImpClassification& c : entry.Measurement->classifications) f(c);
}

}  // namespace

std::int32_t GetProtectionClass(const CStr_TESTEDDEVICE* device, CImportDev entry, CSTRMap texts) {
  std::int32_t result = 0;
  ForClassifications(
      device, entry,
      [&](const CImpClassification& c) {
        if (c.name != "TS1003") return;
        auto it = texts.find(c.value);
        if (it == texts.end()) return;
        if (it->second == "SK I") result = 1;
        else if (it->second == "SK II") result = 2;
        else if (it->second == "SK III") result = 3;
      },
      [&] { return result == 0; });
  return result;
}

std::int32_t GetInsulationType(const CStr_TESTEDDEVICE* device, bool& found, CImportDev entry,
                               CSTRMap) {
  static const struct {
    const char* code;
    std::int32_t type;  // 0: leaves the type as it is
  } kCodes[] = {{"TS1222", 1}, {"TS1223", 2}, {"TS1224", 3}, {"TS1225", 0},
                {"TS1226", 0}, {"TS1227", 5}, {"TS1228", 0}};
  std::int32_t result = 0;
  ForClassifications(
      device, entry,
      [&](const CImpClassification& c) {
        for (const auto& k : kCodes)
          if (c.value == k.code) {
            found = true;
            if (k.type) result = k.type;
          }
      },
      [&] { return result == 0; });
  return result;
}

}  // namespace VARD
