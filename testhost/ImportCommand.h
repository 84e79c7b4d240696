// Menus 204 (import from a file) and 205 (read from the tester) run the way
// a user would: every dialog and box is shown on the terminal with its text
// and answered from the answers file, else by what a user does by default
// (the file dialog chooses the file, every customer is taken, each form is
// left with its default button).
#pragma once
#include <string>

namespace TH {

class Session;

// Clicks the menu item of the command (204 with the file, 205 without) and
// prints the result box. 0 when the import succeeded, 1 when it failed or
// was cancelled, with the reason on stderr.
int ImportCommand(Session& session, int command, const std::string& file);

}  // namespace TH
