// The identity commands: line replies from the configured identity.
#include "EmuTester.h"

namespace EMU {

void RegisterIdentityCommands(CTester& tester) {
  // Builds a handler that holds only which field to read, not its value. The field is read at each
  // request, so a changed identity shows in the next reply.
  auto value = [](std::string CIdentity::*field) {
    return [field](CTester& t, const std::string&, const std::vector<std::string>&) {
      return LineReply(t.identity.*field);
    };
  };
  // Registered like a command although it is an XML element; it is answered with an empty line
  // reply.
  tester.On("<XMLABORT />", 0, [](CTester& t, const std::string&, const std::vector<std::string>&) {
    return LineReply("");
  });
  tester.On("IDN:GET:TYPE", 0, value(&CIdentity::type));
  tester.On("IDN:HAS:REMOTE_CONTROL", 0, value(&CIdentity::remoteControl));
  tester.On("REMOTE:VERSION", 0, value(&CIdentity::remoteVersion));
  tester.On("IDN:GET:MANUFACTURER", 0, value(&CIdentity::manufacturer));
  tester.On("IDN:GET:SERIALNO", 0, value(&CIdentity::serialNo));
  tester.On("IDN:GET:FIRMWARE", 0, value(&CIdentity::firmware));
  tester.On("IDN:GET:CALIB_DATETIME", 0, value(&CIdentity::calibDateTime));
  tester.On("IDN:GET:RECALIB_DATETIME", 0, value(&CIdentity::recalibDateTime));
}

}  // namespace EMU
