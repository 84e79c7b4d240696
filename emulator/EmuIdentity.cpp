// The identity commands: line replies from the configured identity.
#include "EmuTester.h"

namespace EMU {

void RegisterIdentityCommands(CTester& tester) {
  auto value = [](std::string CIdentity::*field) {
    return [field](CTester& t, const std::string&, const std::string&) {
      return LineReply(t.identity.*field);
    };
  };
  tester.On("<XMLABORT", [](CTester&, const std::string&, const std::string&) { return LineReply(""); });
  tester.On("IDN:GET:TYPE", value(&CIdentity::type));
  tester.On("IDN:HAS:REMOTE_CONTROL", value(&CIdentity::remoteControl));
  tester.On("REMOTE:VERSION", value(&CIdentity::remoteVersion));
  tester.On("IDN:GET:MANUFACTURER", value(&CIdentity::manufacturer));
  tester.On("IDN:GET:SERIALNO", value(&CIdentity::serialNo));
  tester.On("IDN:GET:FIRMWARE", value(&CIdentity::firmware));
  tester.On("IDN:GET:CALIB_DATETIME", value(&CIdentity::calibDateTime));
  tester.On("IDN:GET:RECALIB_DATETIME", value(&CIdentity::recalibDateTime));
}

}  // namespace EMU
