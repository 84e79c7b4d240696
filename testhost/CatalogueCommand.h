// The command line's catalogue update: the add-in writes its measuring-function
// catalogue and visual checks into the host database.
#pragma once
#include <string>

namespace TH {

class TestHost;

// Opens the host database in `dbPath` (in memory when empty), links the add-in
// and runs "Init" (which removes obsolete function records), then has the
// safety-tester module add its functions, which ends in the add-in's catalogue
// update. Prints the function, work-step and visual-check records the database
// holds afterwards and the record-object host calls of both steps.
int CatalogueCommand(TestHost& host, const std::string& dbPath);

}  // namespace TH
