// The command line's view of the tester modules: the functions they announce
// to the host.
#pragma once

namespace TH {

class Session;

// Runs the host's "Init" of both tester modules (the safety tester's ends in
// the catalogue write into the session's host database) and prints every
// announced function with its caption, unit, host codes, parameters and items.
int FunctionsCommand(Session& session);

}  // namespace TH
