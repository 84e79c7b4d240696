// A host step's values written over the "VAR" fields of a function's
// catalogue record, and the converters that turn the record's shown texts
// into the tester's parameter values and check them against its definitions.
#include <algorithm>
#include <string>

#include "SysUtils.h"
#include "UTL_STR_Utilities.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {

// A field holding this text is left open in the record for the host step to fill; other text
// counts as a fixed setting and is not overwritten from the step's values.
const char16_t* const kVar = u"VAR";

bool IsVar(const UnicodeString& field) { return field == kVar; }

// A host value as the record keeps it: the run time's general float text
// (15 significant digits, shortest form) with the decimal separator of the
// format settings.
UnicodeString ValueText(double value) { return System::Sysutils::FloatToStr(value); }

// The first choice whose device text equals the shown text.
bool FindChoice(const CEnumValueMap& choices, const CSTRMap& deviceTexts, const AnsiString& shown,
                AnsiString& number, bool polarity) {
  // A dash is accepted without a lookup and leaves number untouched, so the caller's earlier
  // content stands.
  if (shown == "-") return true;
  for (const auto& [key, value] : choices) {
    if (key.IsEmpty()) continue;
    auto it = deviceTexts.find(key);
    if (it == deviceTexts.end()) continue;
    AnsiString text = it->second;
    if (polarity) {
      // The device's wording is mapped to the record's wording before the comparison: a choice
      // whose device text is "normal" matches a shown "L/N", not a shown "normal".
      if (text == "normal") text = "L/N";
      else if (text == "umgekehrt") text = "N/L";
    }
    if (text == shown) {
      // The result is the choice's numeric value as decimal text, so a choice mapped to 3 yields
      // "3".
      number = AnsiString(std::to_string(value));
      return true;
    }
  }
  return false;
}

// Both bounds are inclusive: with 0 to 10, "10" passes and "11" fails. A dash passes unchecked,
// while text that does not parse as a number fails.
bool InRange(const AnsiString& text, double min, double max) {
  if (text == "-") return true;
  const UnicodeString value(text);
  double number = 0;
  if (!UTL::IsFloat(value) || !UTL::ParseFloat(value, number)) return false;
  return min <= number && number <= max;
}

}  // namespace

// Returns the definition texts of the open fields and, where the number of values fits them,
// writes the values into the stored record. The list is filled even when nothing is written. A
// written value replaces the marker in the catalogue itself, so a later call no longer sees that
// field as open.
CStrVec CDriver::SetMeasureParameters(E_Measure kind, const AnsiString& functionId,
                                      CMeasureParameter /*definitions*/, AW::CValues values) {
  CStrVec list;
  // Has to run before the values are assigned, because it recognises an open field by the marker
  // that the assignment overwrites.
  auto add = [this, &list](const UnicodeString& field, const char* key) {
    if (IsVar(field)) list.push_back(GetDefinitionText(key));
  };
  const bool newProtocol = IsNewProtocol();

  switch (kind) {
    case emRPE: {
      auto it = catalogues_.RPE.find(UnicodeString(functionId));
      if (it == catalogues_.RPE.end()) return list;
      CRPEParameter r = it->second;
      add(r.Frequency, "TS1096");
      add(r.ROffset, "TS1177");
      const int n = values.GetCount();
      bool write = true;
      // The value count must match the open fields exactly. With both open, values 200 and 1
      // become Frequency 200 and ROffset 1; a single value would then be ambiguous, so nothing is
      // stored.
      if (n == 1 && IsVar(r.Frequency) && !IsVar(r.ROffset)) {
        r.Frequency = ValueText(values[0]);
      } else if (n == 1 && !IsVar(r.Frequency) && IsVar(r.ROffset)) {
        r.ROffset = ValueText(values[0]);
      } else if (n == 2 && IsVar(r.Frequency) && IsVar(r.ROffset)) {
        r.Frequency = ValueText(values[0]);
        r.ROffset = ValueText(values[1]);
      } else {
        write = false;
      }
      if (write) it->second = r;
      return list;
    }
    case emRISO: {
      auto it = catalogues_.RISO.find(UnicodeString(functionId));
      if (it == catalogues_.RISO.end()) return list;
      CRISOParameter r = it->second;
      add(r.TestVoltage, "TS1161");
      if (values.GetCount() == 1 && IsVar(r.TestVoltage)) {
        r.TestVoltage = ValueText(values[0]);
        it->second = r;
      }
      return list;
    }
    case emIPE:
    case emIB:
    case emIG:
    case emIA:
      break;
    default:
      return list;
  }

  // The current measurements share their rows over the same field names.
  auto apply = [&](auto& map) {
    auto it = map.find(functionId);
    if (it == map.end()) return;
    // The edits go to a copy, which is stored back only when one of the branches below has
    // accepted the values.
    auto r = it->second;
    add(newProtocol ? r.RefVoltage : r.SupplyVoltage, newProtocol ? "TS1091" : "TS1102");
    add(r.Frequency, "TS1090");
    UnicodeString* clamp = nullptr;
    // The lambda is compiled once per record type, so the field may be named only where the type
    // has it. The test of kind then limits its use to emIPE.
    if constexpr (requires { r.ClampFactor; }) {
      if (kind == emIPE) {
        clamp = &r.ClampFactor;
        add(r.ClampFactor, "TS1262");
      }
    }
    const int n = values.GetCount();
    bool write = true;
    // The voltage comes first and the frequency second: under the old protocol, 230 and 50 give
    // SupplyVoltage 230 and Frequency 50. Under the new protocol the first value is not stored and
    // a dash is written instead.
    if (n == 2 && IsVar(r.Frequency) && IsVar(r.SupplyVoltage)) {
      if (kind == emIA) {
        if (newProtocol) r.RefVoltage = u"-";
        else r.SupplyVoltage = ValueText(values[0]);
      } else {
        r.SupplyVoltage = newProtocol ? UnicodeString(u"-") : ValueText(values[0]);
      }
      r.Frequency = ValueText(values[1]);
    } else if (n == 2 && IsVar(r.Frequency) && IsVar(r.RefVoltage)) {
      r.RefVoltage = ValueText(values[0]);
      r.Frequency = ValueText(values[1]);
    } else if (n == 1 && IsVar(r.Frequency)) {
      r.Frequency = ValueText(values[0]);
    } else if (n == 1 && clamp && IsVar(*clamp)) {
      *clamp = ValueText(values[0]);
    } else {
      write = false;
    }
    if (write) it->second = r;
  };
  // The maps hold different record types, so each needs its own call. The default can only be
  // emIA, since the first switch has already returned for other kinds.
  switch (kind) {
    case emIPE: apply(catalogues_.IPE); break;
    case emIB: apply(catalogues_.IB); break;
    case emIG: apply(catalogues_.IG); break;
    default: apply(catalogues_.IA); break;
  }
  return list;
}

bool CDriver::GetMeasuringTypeValue(CMeasureParameter definitions, const AnsiString& shown,
                                    AnsiString& number) const {
  return FindChoice(definitions.mainEnumValues, deviceTexts_, shown, number, false);
}

bool CDriver::GetTestCurrentValue(CMeasureParameter definitions, const AnsiString& shown,
                                  AnsiString& number) const {
  return FindChoice(definitions.secondEnumValues, deviceTexts_, shown, number, false);
}

bool CDriver::GetPolarityValue(CMeasureParameter definitions, const AnsiString& shown,
                               AnsiString& number) const {
  return FindChoice(definitions.thirdEnumValues, deviceTexts_, shown, number, true);
}

// May rewrite value as well as check it, so the caller should go on with the text it gets back.
bool CDriver::CheckListedValue(CMeasureParameter definitions, UnicodeString& value, int kind) const {
  if (value == u"-") return true;
  const std::vector<int>* listed = nullptr;
  switch (kind) {
    case lkFrequency: listed = &definitions.frequencyValues; break;
    case lkTestVoltage: listed = &definitions.firstDiskretValues; break;
    case lkAngle: listed = &definitions.secondDiskretValues; break;
    default: return false;
  }
  // Comes before the empty-list case, so text that is not an integer is refused even when the
  // definitions list no values.
  if (!UTL::IsInteger(value)) return false;
  // With a multimeter, an empty list means there is nothing to choose from, and the value becomes
  // a dash. Without one, the search below runs over an empty list and gives false.
  if (listed->empty() && multimeter_) {
    value = u"-";
    return true;
  }
  // Compared as text: "050" is not 50.
  const std::string text = value.ToUtf8();
  return std::any_of(listed->begin(), listed->end(),
                     [&text](int n) { return std::to_string(n) == text; });
}

bool CDriver::CheckOffsetRange(CMeasureParameter definitions, const AnsiString& value) const {
  return InRange(value, definitions.unitRangeMin, definitions.unitRangeMax);
}

bool CDriver::CheckRisoTestVoltageRange(CMeasureParameter definitions, const AnsiString& value) const {
  return InRange(value, definitions.stepRangeMin, definitions.stepRangeMax);
}

bool CDriver::CheckReferenceVoltageRange(CMeasureParameter definitions, const AnsiString& value) const {
  return InRange(value, definitions.plainRangeMin, definitions.plainRangeMax);
}

}  // namespace VARD
