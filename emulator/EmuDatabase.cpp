// The database commands: the dump served as it is (then silence), the upload
// captured line by line, the language file after the status "0;".
#include "EmuTester.h"

namespace EMU {

void RegisterDatabaseCommands(CTester& tester) {
  using Args = std::vector<std::string>;
  tester.On("DATABASE:GET:DATA", 0,
            [](CTester& t, const std::string&, const Args&) { return t.database.dump; });
  // The upload follows without an answer; its lines are captured until one
  // holds the database's end tag or the line falls silent.
  tester.On("DATABASE:SET:DATA", 0, [](CTester& t, const std::string&, const Args&) {
    t.database.receiving = true;
    return std::string();
  });
  tester.On("DATABASE:GET:TRANSLATIONFILE", 0, [](CTester& t, const std::string&, const Args&) {
    return "0;" + t.database.translations;
  });
}

}  // namespace EMU
