// What a running measuring instance reports: the dump of its parameters, the
// measured values of a measuring function and the result of a measuring check.
#pragma once
#include <deque>

#include "UString.h"

namespace VARD {

// One parameter of an instance as the tester holds it.
struct CParameterDump {
  UnicodeString identifier;
  bool isRelevant = true;
  UnicodeString value;  // the number scaled by its prefix, as text
};
using CParameterDumpVec = std::deque<CParameterDump>;

// The parts of a ranged value: its number text, the comparison sign the
// tester shows with it, its unit (a key of the tester's translations) and prefix.
struct CLowerRangedValue {
  UnicodeString value;
  UnicodeString sign;
  UnicodeString unit;
  UnicodeString prefixSymbol;
  int powerOfTen = 0;
};

struct CUpperRangedValue {
  UnicodeString value;
  UnicodeString sign{u"0"};
  UnicodeString unit;
  UnicodeString prefixSymbol;
  int powerOfTen = 0;
};

struct CPureRangedValue {
  UnicodeString value;
  char16_t sign = u'\0';
  UnicodeString unit;
  UnicodeString prefixSymbol;
  int powerOfTen = 0;
};

// One measured value.
struct CMeasureValue {
  UnicodeString identifier;      // e.g. "IPE-eff", "US1-AC", "Result"
  UnicodeString priority;        // the driver looks for "HIGHEST"
  UnicodeString representation;  // a key of the tester's translations
  UnicodeString value;
  CLowerRangedValue lower;
  CPureRangedValue pure;
  CUpperRangedValue upper;
};
using CMeasureValueVec = std::deque<CMeasureValue>;

// The result of a measuring check.
struct CCheckResult {
  UnicodeString result;
  UnicodeString index;
};

}  // namespace VARD
