// The driver's measuring operations as the tester objects call them. Each
// forwards to the driver's operation of that name; a driver that does not
// offer it yet gives false (or does nothing), so no failure is ever reported
// as a taken value.
#pragma once
#include "AW_Results.h"
#include "AW_TesterRecords.h"
#include "UString.h"

namespace VARD {

template <class Driver>
bool DriverMeasureSingle(Driver& d, int time, AW::CResults& results, const UnicodeString& limit,
                         const AW::CValues& values, const AW::CFuncElecSafety& record) {
  if constexpr (requires { d.MeasureSingle(time, results, limit, values, record); })
    return d.MeasureSingle(time, results, limit, values, record);
  else
    return false;
}

template <class Driver>
bool DriverSwitchOffPowerSocket(Driver& d) {
  if constexpr (requires { d.SwitchOffPowerSocket(true); })
    return d.SwitchOffPowerSocket(true);
  else
    return false;
}

template <class Driver>
void DriverEndTest(Driver& d) {
  if constexpr (requires { d.EndTest(false); })
    d.EndTest(false);
  else if constexpr (requires { d.EndTest(); })
    d.EndTest();
}

}  // namespace VARD
