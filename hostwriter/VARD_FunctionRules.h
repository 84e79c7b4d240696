// Which measuring function of the host an imported measured value belongs to:
// the rule table by measuring group, value name and the settings captured
// from the step's parameters.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "VARD_ImportRecords.h"
#include "VARD_Types.h"

namespace VARD {

// The settings of a step that decide the function, captured from its
// parameters (a later parameter overwrites an earlier one).
struct CSelectionSlots {
  AnsiString A;  // the measuring method (group 02: the insulation circuit)
  AnsiString B;  // group 01: the connection
  AnsiString P;  // polarity: "TS1099" L/N, anything else N/L
  AnsiString O;  // group 01: the offset text
  AnsiString T;  // text of the fault-condition option
  AnsiString S;  // the parameter that chose a direct-measurement option
  double W = -1; // group 06: the angle
};

enum class CPolarityRule : std::uint8_t { Any, Empty, LN, NL, NotLN };
enum class CUnitRule : std::uint8_t { Keep, Fixed, SIPrefix };

// Further conditions of a rule, combined.
enum : std::uint8_t {
  kRuleDirect = 1,        // S is "TS1341"
  kRuleNoOffset = 2,      // O is empty
  kRuleNInterrupted = 4,  // T contains "N unterbr."
};
constexpr double kAnyAngle = -1000;

// One rule row: the first row of the value's group whose conditions all hold
// decides. Name and option sets are blank-separated text ids; null places no
// condition.
struct CFunctionRule {
  std::uint8_t group = 0;
  const char* names = nullptr;
  const char* a = nullptr;
  const char* b = nullptr;
  CPolarityRule p = CPolarityRule::Any;
  std::uint8_t extra = 0;
  double w = kAnyAngle;
  const char* id = nullptr;          // function identifier, or null: the value's own name
  int text = 0;                      // caption: add-in text position, or
  const char16_t* composed = nullptr;// composed: this text + T + " (L/N)" / " (N/L)", or
                                     // (neither) the text map's text of the value's name
  CUnitRule unit = CUnitRule::Keep;
  const char* unitText = nullptr;
};

std::span<const CFunctionRule> FunctionRules();

// Fills the group's slots from the step's parameters.
CSelectionSlots CaptureSlots(int group, const std::vector<CStr_PARAMETER>& params,
                             const CSTRMap& texts);

// The rule that places the value, or null.
const CFunctionRule* SelectFunction(int group, const AnsiString& name, const CSelectionSlots& slots);

// The caption of a rule for a value.
AnsiString RuleCaption(const CFunctionRule& rule, const AnsiString& name, const CSelectionSlots& slots,
                       const CSTRMap& texts);

// The text map's text of the key; empty when it has none.
AnsiString MapText(const CSTRMap& texts, const AnsiString& key);

// Whether the blank-separated list holds the word.
bool InList(const char* list, const AnsiString& word);

// Calls `f` with each word of the blank-separated list in order (an empty
// one between two blanks or after the last) until it returns true; whether
// it did.
template <class F>
bool AnyWordOfList(std::string_view list, F&& f) {
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t end = std::min(list.find(' ', from), list.size());
    if (f(list.substr(from, end - from))) return true;
    from = end + 1;
  }
  return false;
}

}  // namespace VARD
