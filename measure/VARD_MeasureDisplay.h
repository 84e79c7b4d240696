// The values of the measuring dialog: the text of a value, the largest and
// smallest value since a start or reset, and the software safety cut-off's
// thresholds and functions. Each new value is compared once, when it comes;
// the values shown before it are not formatted or compared again.
#pragma once
#include <cstddef>

#include "AW_ResultRecords.h"
#include "UString.h"
#include "VARD_Types.h"

namespace VARD {

// The value as the dialog shows it: the number in the locale's notation,
// after a prefix sign trimmed of blanks and one blank ("> 12,5"; a blank
// prefix gives a single leading blank).
UnicodeString ValueText(const AW::CResultValue& value);

// The largest and the smallest value since the records were cleared: a value
// replaces a record only when it is strictly larger or smaller (or no record
// exists yet), so the first of equal values stays.
class CValueDisplay {
 public:
  struct CChange {
    bool max = false;
    bool min = false;
  };
  void Clear();
  // Takes the next value: which records it replaced. `maxShown` / `minShown`
  // tell whether the row shows a record (an emptied row takes any value).
  CChange Take(const AW::CResultValue& value, bool maxShown, bool minShown);
  const AW::CResultValue& Max() const { return max_; }
  const AW::CResultValue& Min() const { return min_; }
  // How many values of the live list were taken since the last clear.
  std::size_t Taken() const { return taken_; }

 private:
  AW::CResultValue max_;
  AW::CResultValue min_;
  std::size_t taken_ = 0;
};

// The software cut-off: the current at or above which the measurement is
// stopped, in the function's display unit (IPE 12000, every other kind 4000).
float SafetyThreshold(E_Measure kind);

}  // namespace VARD
