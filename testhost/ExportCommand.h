// The export menus on the command line: 206 writes the host's inventory as
// a tester database file, 207 uploads it to the tester.
#pragma once
#include <string>

namespace TH {

class Session;

// Command 206: the export dialog's "Export Starten" is pressed (unless the
// answers file acts on it) and the save dialog answered with the file. 0 when
// a file was written; its real name is printed (the add-in adds ".qtr").
int ExportCommand(Session& session, const std::string& file);
// Command 207 against the tester found through the COM-name table: the
// export dialog's "Export Starten" is pressed. 0 when the result box
// reports the transfer done.
int SendTesterCommand(Session& session);

}  // namespace TH
