// The driver's function-test measurement as the tester objects call it. It
// forwards to the driver's operation of that name; a driver that does not
// offer it yet gives false, so no failure is ever reported as a taken value.
#pragma once
#include "AW_Results.h"
#include "UString.h"

namespace VARD {

template <class Driver>
bool DriverMeasureFT(Driver& d, const UnicodeString& functionId, AW::CResults& results) {
  if constexpr (requires { d.MeasureFT(functionId, results); })
    return d.MeasureFT(functionId, results);
  else
    return false;
}

}  // namespace VARD
