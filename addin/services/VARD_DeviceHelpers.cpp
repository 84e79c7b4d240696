/*
 * Turns codes of the tester and of imported devices into texts, frequencies and classes. Texts are
 * fetched by number through GetIDSText, and the frequency list depends on settings loaded afresh
 * on each call. The two classification lookups share one pattern: a scan over the device's
 * entries, then a second one over the own entries when the first yields 0. Nothing is kept between
 * calls.
 */
#include "VARD_DeviceHelpers.h"

#include "VARD_IniFile.h"
#include "VARD_i18n.h"

namespace VARD {

UnicodeString GetDeviceErrorText(int code) {
  static constexpr struct {
    int code;
    int text;
  } kErrors[] = {{0, 398},   {200, 399}, {201, 400}, {202, 401}, {203, 402}, {301, 403},
                 {303, 404}, {304, 405}, {400, 406}, {401, 407}, {402, 408}, {403, 409},
                 {404, 410}, {500, 411}, {501, 412}, {502, 413}};
  // Code 0 has a row of its own (text 398); a code without a row falls through to the fixed German
  // sentence.
  for (const auto& e : kErrors)
    if (e.code == code) return GetIDSText(e.text);
  return u"Unbekannter Fehler ist aufgetreten!";
}

UnicodeString HazardClassText(int hazardClass) {
  if (hazardClass < 0 || hazardClass > 7) return UnicodeString();
  return GetIDSText(79 + hazardClass);
}

CFrequencyList GetIpeFrequencies() {
  const CIniFile settings;
  // With the external list on, an unusable setting text gives an empty list; the fixed one does
  // not step in.
  if (!settings.UseExternalFrequency) return {48, 50, 58, 60, 108, 148, 198, 200, 398, 400};
  return ParseFrequencyList(settings.FrequencyIPE);
}

int GetMeasuringType(E_Measure kind) {
  return kind >= emClosedCircuitCheck && kind <= emShortCircuitCheck ? 0 : 1;
}

bool FindVisualCheck(CImpVisualCheck& entry, const CImpVisualCheckVec& list) {
  // The first entry with an equal question wins, so later duplicates are not reached.
  for (const CImpVisualCheck& check : list) {
    if (check.Question != entry.Question) continue;
    entry.Description = check.Description;
    return true;
  }
  return false;
}

namespace {
// One pass over classification entries for the protection class.
int ProtectionClassOf(const CClassificationValues& entries, const CSTRMap& translation,
                      int result) {
  for (const auto& [name, value] : entries) {
    if (name != "TS1003") continue;
    // A code without a translation matches no class.
    const auto it = translation.find(value);
    if (it == translation.end()) continue;
    if (it->second == "SK I") result = 1;
    else if (it->second == "SK II") result = 2;
    else if (it->second == "SK III") result = 3;
  }
  return result;
}

int InsulationTypeOf(const CClassificationValues& entries, bool& found, int result) {
  static constexpr struct {
    const char* code;
    int type;  // 0: counts as found, leaves the type
  } kCodes[] = {{"TS1222", 1}, {"TS1223", 2}, {"TS1224", 3}, {"TS1225", 0},
                {"TS1226", 0}, {"TS1227", 5}, {"TS1228", 0}};
  for (const auto& entry : entries) {
    for (const auto& c : kCodes) {
      if (entry.second != c.code) continue;
      found = true;
      // A row of type 0 only sets found: "TS1222" followed by "TS1225" stays type 1.
      if (c.type) result = c.type;
    }
  }
  return result;
}
}  // namespace

int GetProtectionClass(const CClassificationValues& device, const CClassificationValues& own,
                       const CSTRMap& translation) {
  const int result = ProtectionClassOf(device, translation, 0);
  return result != 0 ? result : ProtectionClassOf(own, translation, 0);
}

int GetInsulationType(const CClassificationValues& device, const CClassificationValues& own,
                      bool& found) {
  // A device with nothing but "TS1225" sets found yet yields 0, so the own entries are still
  // scanned.
  const int result = InsulationTypeOf(device, found, 0);
  return result != 0 ? result : InsulationTypeOf(own, found, 0);
}

}  // namespace VARD
