/*
 * Turns the raw tuples of one measuring step into a flat list of records for the host. Each value
 * name is first mapped to a group; the group picks the parameter slots, a default unit and a
 * divisor, and the rule found from group, name and slots may then replace the unit or the scaling.
 * Value and limits are divided by the same final divisor, so the rule has to be looked up before
 * any number is read. Test voltages make no record of their own: they are written into the last
 * placed record, or wait until a later insulation value takes them.
 */
#include "VARD_MeasuredValues.h"

#include <cmath>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "UTL_STR_Utilities.h"
#include "VARD_FunctionRules.h"
#include "VARD_Helpers.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

// The measuring group of a value by its name; 0 when it has none.
int GroupOf(const AnsiString& name, const AnsiString& function) {
  static constexpr const char* kGroups[] = {
      nullptr,
      "TS1178 TS1181 TS1182",
      "TS1162 TS1165 TS1166 TS1163",
      "TS1130 TS1131 TS1132",
      "TS1107 TS1108 TS1109",
      "TS1116 TS1117 TS1118",
      "TS1092 TS1097 TS1098",
      "TS1125 TS1126 TS1127",
      "TS1190 TS1110 TS1111 TS1191 TS1112 TS1192 TS1113 TS1245 TS1244 TS1237",
      "TS1209",
  };
  // Each name of the lists to its group (the first list that names it),
  // made once: every measured value of a file asks.
  static const std::unordered_map<std::string_view, int> kByName = [] {
    std::unordered_map<std::string_view, int> byName;
    for (int g = 1; g < static_cast<int>(std::size(kGroups)); ++g)
      AnyWordOfList(kGroups[g], [&](std::string_view name) {
        // The word walk also yields empty words, which must not become a key. emplace leaves an
        // existing key alone, which is what lets the first list win. The keys are views into
        // string literals, so they stay valid for the life of the map.
        if (!name.empty()) byName.emplace(name, g);
        return false;
      });
    return byName;
  }();
  // The name decides first; the step's function is asked just for names in none of the lists, and
  // is the sole way to group 10.
  if (const auto it = kByName.find(name.view()); it != kByName.end()) return it->second;
  if (function == "TS1141" || function == "TS1142") return 10;
  return 0;
}

}  // namespace

bool MeasuredNumber(const UnicodeString& text, double divisor, double& number) {
  double read = 0;
  if (!UTL::ParseFloat(text, read)) return false;
  const double scaled = read / divisor;
  if (!std::isfinite(scaled)) return false;
  // Written on success only, so a caller's preset survives a failed read. A read 2500000 with
  // divisor 1e6 gives 2.5.
  number = scaled;
  return true;
}

AnsiString LimitSignText(int rsign) {
  switch (rsign) {
    case 1: return ">";
    case 2: return "<";
    default: return AnsiString();
  }
}

bool HasSecondResult(const AnsiString& funcName) {
  for (const char* id : {"PLR8 0201007", "PLR8 0201008", "PLR8 0201009", "PLR8 0201010", "PLR8 0201011",
                         "PLR8 0201012"})
    if (funcName == id) return true;
  return false;
}

double PrefixDivisor(int power) { return HasSIPrefix(power) ? std::pow(10.0, power) : 1.0; }

CMValues BuildMeasuredValues(const CImpMeasurementStep& step, const CSTRMap& texts,
                             void (*onTuple)(std::size_t, void*), void* context) {
  CMValues result;
  CMValues pendingVoltages;
  bool pending = false;
  for (std::size_t i = 0; i < step.tuples.size(); ++i) {
    // Called ahead of the null check, so the caller gets an index for null tuples too.
    if (onTuple) onTuple(i, context);
    const CImpTuple* tuple = step.tuples[i];
    if (!tuple) continue;
    for (const CImpValue* value : tuple->values) {
      if (!value) continue;
      const AnsiString& name = value->name;
      const int group = GroupOf(name, step.function);
      if (group == 0) continue;
      const CSelectionSlots slots = CaptureSlots(group, step.parameters, texts);

      // The test voltage of an insulation measurement is a second result.
      if (group == 2 && name == "TS1163") {
        // Touches the second result only. Value2 is preset to 0 because MeasuredNumber leaves it
        // alone when the text holds no number.
        auto setVoltage = [&](CMValue& record) {
          record.Unit2 = "V";
          record.Value2 = 0;
          record.Measured2 = MeasuredNumber(value->value, 1, record.Value2);
          record.ValueText2 = record.Measured2 ? UnicodeString() : value->value;
          record.Dscr2 = AnsiString(GetIDSText(224));
        };
        // A voltage that follows a placed value belongs to that record, even across tuples, and is
        // dropped if the record's function has no second result. With nothing placed yet it is
        // queued.
        if (!result.empty()) {
          CMValue& last = result.back();
          if (HasSecondResult(last.FuncName)) setVoltage(last);
        } else {
          CMValue voltage;
          setVoltage(voltage);
          pendingVoltages.push_back(voltage);
          pending = true;
        }
        continue;
      }

      CMValue v;
      v.Prefix = LimitSignText(value->rsign);
      // A precision below 1 counts as not given: 0 becomes 2 decimals, 3 stays 3.
      v.Digits = static_cast<std::int16_t>(value->precision < 1 ? 2 : value->precision);
      // Set here because setVoltage and the copy of a queued voltage both leave Digits2 alone.
      if (group == 2) v.Digits2 = v.Digits;
      v.TestRslt = TestResultOf(value->passed);

      // Unit and scale: the factor the numbers are divided by.
      double divisor = 1;
      // Unit and divisor must change together: 0.00025 divided by 1e-6 shows as 250 in group 4,
      // and 0.03 divided by 1e-3 as 30 ms in group 9. Groups 1 and 8 keep the number as read.
      switch (group) {
        case 1:
          v.Unit = value->unit == "mO" ? AnsiString("m\\W") : value->unit;
          break;
        case 2:
          v.Unit = "M\\W";
          divisor = 1e6;
          break;
        case 3:
          v.Unit = AnsiString(AddSIPrefix(UnicodeString(value->unit), value->si));
          divisor = PrefixDivisor(value->si);
          break;
        case 4:
        case 5:
        case 6:
        case 7:
          v.Unit = "\xB5" "A";
          divisor = 1e-6;
          break;
        case 8:
          v.Unit = "V";
          break;
        case 9:
          v.Unit = "ms";
          divisor = 1e-3;
          break;
        default:
          break;
      }

      const CFunctionRule* rule = SelectFunction(group, name, slots);
      // A fixed unit replaces the text alone; the group's divisor stays in force. The SI variant
      // below replaces both.
      if (rule && rule->unit == CUnitRule::Fixed) v.Unit = rule->unitText;
      if (rule && rule->unit == CUnitRule::SIPrefix) {
        v.Unit = AnsiString(AddSIPrefix(UnicodeString(value->unit), value->si));
        divisor = PrefixDivisor(value->si);
      }
      // A value the tester did not measure keeps its text; a limit that is
      // no number is no limit.
      v.Measured = MeasuredNumber(value->value, divisor, v.Value);
      if (!v.Measured) v.ValueText = value->value;
      // CMValue starts with both limit flags at 1, so they are cleared before the limits are
      // looked at.
      v.HasLimitMin = 0;
      v.HasLimitMax = 0;
      // Ranges 1 and 2 fill the lower limit, 3 and 4 the upper one, others are ignored. With
      // several limits for one side, the last readable one stands.
      for (const CImpLimit& limit : value->limits) {
        if (limit.range == 1 || limit.range == 2) {
          if (MeasuredNumber(limit.value, divisor, v.LimitMin)) v.HasLimitMin = 1;
        } else if (limit.range == 3 || limit.range == 4) {
          if (MeasuredNumber(limit.value, divisor, v.LimitMax)) v.HasLimitMax = 1;
        }
      }
      // Without a rule there is no function to report under, so the value is left out and cannot
      // become the record a later voltage is attached to.
      if (!rule) continue;
      v.FuncName = rule->id ? AnsiString(rule->id) : name;
      v.Dscr = RuleCaption(*rule, name, slots, texts);
      // The first insulation value placed takes the oldest queued voltage; clearing the queue
      // discards the others, so no later value gets one from it.
      if (group == 2 && pending && !pendingVoltages.empty()) {
        const CMValue& voltage = pendingVoltages.front();
        v.Unit2 = voltage.Unit2;
        v.Value2 = voltage.Value2;
        v.Measured2 = voltage.Measured2;
        v.ValueText2 = voltage.ValueText2;
        v.Dscr2 = voltage.Dscr2;
        pendingVoltages.clear();
        pending = false;
      }
      result.push_back(v);
    }
  }
  return result;
}

}  // namespace VARD
