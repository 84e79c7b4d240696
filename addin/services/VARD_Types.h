// Small types the device add-in's subsystems share: the measurement kinds
// with their names, the function and translation maps, and the visual checks.
#pragma once
#include <deque>
#include <map>

#include "UString.h"

namespace VARD {

// A measurement kind: an index into the table of measurement names. Kinds 1
// to 5 go to the tester as checks, all others as functions.
enum E_Measure : int {
  emNone = 0,
  emClosedCircuitCheck = 1,
  emInsulationCheck = 2,
  emPeDetCheck = 3,
  emProbeCheck = 4,
  emShortCircuitCheck = 5,
  emRISO = 6,
  emRPE = 7,
  emP = 8,
  emPRCD = 9,
  emIPE = 10,
  emIB = 11,
  emIG = 12,
  emIP = 13,
  emIA = 14,
  emU = 15,
  emTEMP = 16,
  emContinuityTest = 17,
  emRegular = 18,
  emReversed = 19,
};

inline constexpr int kMeasureCount = 20;
// The tester's names of the measurement kinds, by kind.
inline constexpr const char* kMeasureNames[kMeasureCount] = {
    "-",        "ClosedCircuitCheck", "InsulationCheck", "PeDetCheck", "ProbeCheck",
    "ShortCircuitCheck", "RISO",      "RPE",             "P",          "PRCD",
    "IPE",      "IB",                 "IG",              "IP",         "IA",
    "U",        "TEMP",               "ContinuityTest",  "regular",    "reversed"};

// The name of a kind; "-" for a value outside the table.
AnsiString MeasureName(int kind);

// Function identifier ("PLR8 " and seven digits, maybe followed by 0xB9) to
// the measurement it runs; ordered byte by byte.
using CStrEMMap = std::map<AnsiString, E_Measure>;
// 8-bit text to 8-bit text, ordered byte by byte (the translation map: a
// tester text key such as "TS1167" to its German text).
using CSTRMap = std::map<AnsiString, AnsiString>;

// One visual check: for an imported check its answer (0 passed, 1 failed, -1
// absent), in the add-in's own list the flag 1; the question; and a second
// text (empty when imported, the short description in the add-in's list).
struct CImpVisualCheck {
  int Flag = 0;
  AnsiString Question;
  AnsiString Description;
  bool operator==(const CImpVisualCheck&) const = default;
};
using CImpVisualCheckVec = std::deque<CImpVisualCheck>;

}  // namespace VARD
