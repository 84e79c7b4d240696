/*
 * Looks up a measurement kind's name, falling back to entry 0.
 */
#include "VARD_Types.h"

namespace VARD {

AnsiString MeasureName(int kind) {
  return AnsiString(kind >= 0 && kind < kMeasureCount ? kMeasureNames[kind] : kMeasureNames[0]);
}

}  // namespace VARD
