// The command line's tester detection: the host asks both tester modules to
// find the tester, as it does when a test procedure starts.
#pragma once
#include <cstddef>
#include <string>

namespace TH {

class CommandUser;
class Session;

// Asks the safety-tester module, then the function-test module, to detect the
// tester on the ports of the COM-name table; prints every probed port, each
// module's answer and every tester object found with its caption, version
// text and port. The tester objects are then deleted as the host deletes
// them, which closes the connection. Without one: status 1, and the reason
// is the user's cancel when the user cancelled the detection, else the
// add-in's warning when it showed one.
int DetectCommand(Session& session);

// Why a tester detection that began when the user's part had ended
// `endingsBefore` times found no tester object: the user's cancel when the
// user cancelled it, else the add-in's last warning to `user` when it showed
// one (a tester that answered but was not identified, or whose language file
// could not be read, naming the reply missed), else `none` (no tester
// answered).
std::string DetectionFailure(const Session& session, std::size_t endingsBefore, const CommandUser& user,
                             const std::string& none);

}  // namespace TH
