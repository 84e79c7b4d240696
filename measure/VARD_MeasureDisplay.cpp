/*
 * Turns measured values into display text and tracks their extremes; whether a record exists is
 * not stored here, the caller says so with each value.
 */
#include "VARD_MeasureDisplay.h"

#include "SysUtils.h"

namespace VARD {

UnicodeString ValueText(const AW::CResultValue& value) {
  const UnicodeString number = System::Sysutils::FloatToStr(value.Value);
  if (value.Prefix == 0) return number;
  const UnicodeString sign(std::u16string(1, static_cast<char16_t>(value.Prefix)));
  return sign.Trim() + u" " + number;
}

// The next Take needs both flags false, or it compares against these default records.
void CValueDisplay::Clear() {
  max_ = AW::CResultValue();
  min_ = AW::CResultValue();
  taken_ = 0;
}

CValueDisplay::CChange CValueDisplay::Take(const AW::CResultValue& value, bool maxShown,
                                           bool minShown) {
  ++taken_;
  CChange change;
  // With both flags false a first 5 sets both records; with both true, a following 7 replaces only
  // the maximum.
  if (!maxShown || value.Value > max_.Value) {
    max_ = value;
    change.max = true;
  }
  if (!minShown || value.Value < min_.Value) {
    min_ = value;
    change.min = true;
  }
  return change;
}

float SafetyThreshold(E_Measure kind) { return kind == emIPE ? 12000.0f : 4000.0f; }

}  // namespace VARD
