// The host's detection callback table, handed to a module's tester search.
#pragma once
#include "AW_HostInterface.h"

namespace AW {

struct CDetectionCallbacks {
  void(AWCALL* OnProbePort)(const UnicodeString* port, const UnicodeString* model);
  void(AWCALL* OnTesterFound)(TLink tester);
  std::int32_t(AWCALL* Signal)();
};

}  // namespace AW
