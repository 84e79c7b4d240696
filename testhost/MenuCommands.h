// The command line's view of the add-in's menus: link the add-in, run
// "Init", show the menus the add-in put into the host, and click one.
#pragma once
#include <cstdint>
#include <optional>

namespace TH {

class TestHost;

// Runs PLOVA_RO, PLOVA and "Init"; false (with a line on stderr) when the
// add-in refuses the interface.
bool LinkAndInit(TestHost& host);

// Prints the menus; with a command, clicks the item that holds it and prints
// the host calls of the click. 1 when no item holds the command.
int ShowMenus(TestHost& host, std::optional<std::int32_t> clickCommand);

}  // namespace TH
