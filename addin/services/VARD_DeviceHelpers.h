// Helpers of the device add-in that need its texts or settings: the tester's
// error texts, hazard-class texts, the frequency list of the IPE measurement,
// measuring types, visual checks and the protection class and insulation
// type of an imported device.
#pragma once
#include <utility>
#include <vector>

#include "VARD_Helpers.h"
#include "VARD_Types.h"

namespace VARD {

// The message of an error code of the tester's replies.
UnicodeString GetDeviceErrorText(int code);
// Add-in texts 79 to 86 for the hazard classes 0 to 7; empty for any other.
UnicodeString HazardClassText(int hazardClass);
// The frequencies of the protective-conductor current measurement: the fixed
// list, or the setting "Frequency-IPE" when "use external frequency" is on.
CFrequencyList GetIpeFrequencies();
// 0 (check) for the kinds 1 to 5, 1 (function) for every other kind.
int GetMeasuringType(E_Measure kind);
// Finds the list entry with the entry's question and copies its description
// into the entry; false (entry unchanged) when there is none.
bool FindVisualCheck(CImpVisualCheck& entry, const CImpVisualCheckVec& list);

// The classification entries (name, value) of measurements, in list order.
using CClassificationValues = std::vector<std::pair<AnsiString, AnsiString>>;
// Protection class 0 (none found) to 3 from the "TS1003" entries translated
// to "SK I", "SK II", "SK III"; a later match wins. The entries of the
// import entry's own measurement count only when the device's give none.
int GetProtectionClass(const CClassificationValues& device, const CClassificationValues& own,
                       const CSTRMap& translation);
// Insulation type 0 (none found), 1, 2, 3 or 5 from the values "TS1222" to
// "TS1228"; found is set when any of them was met (the caller clears it).
int GetInsulationType(const CClassificationValues& device, const CClassificationValues& own,
                      bool& found);

}  // namespace VARD
