// The command line's catalogue update: the add-in writes its measuring-function
// catalogue and visual checks into the host database.
#pragma once
#include <string>

namespace TH {

class Session;

// In a session (the add-in linked and "Init" run, which removes obsolete
// function records), has the safety-tester module add its functions, which ends in the add-in's catalogue
// update. Prints the function, work-step and visual-check records the database
// holds afterwards and the record-object host calls of both steps. Status 0
// when the update committed its transaction; else 1, with the reason the
// add-in showed as the last line on stderr.
int CatalogueCommand(Session& session);

}  // namespace TH
