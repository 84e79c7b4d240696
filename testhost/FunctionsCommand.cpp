/*
 * Prints the functions that the tester modules announced, from the records the TesterHost holds,
 * and ends with a total for each of the two kinds. It calls nothing in the modules itself, so the
 * list is only as full as the session's start left it.
 */
#include "FunctionsCommand.h"

#include <cstdio>

#include "CommandLine.h"
#include "HostDatabase.h"
#include "SysUtils.h"
#include "TestHost.h"
#include "TesterHost.h"

namespace TH {

namespace {
std::string U8(const std::u16string& s) { return System::Utf16ToUtf8(s); }
}  // namespace

int FunctionsCommand(Session& session) {
  TesterHost& testers = session.Testers();
  // The session ran "Init" of both modules, as the host does.
  std::size_t safety = 0, tests = 0;
  // Whatever was not announced through AddFunction2 counts as a function test.
  for (const RecordedFunction& f : testers.functions) {
    (f.method == "AddFunction2" ? safety : tests) += 1;
    std::printf("%s %s | %s | %s", f.method.c_str(), U8(f.id).c_str(), U8(f.caption).c_str(),
                U8(f.unit).c_str());
    // Index 5 is the highest one read, so a record with fewer than six numbers is printed without
    // this part.
    if (f.numbers.size() >= 6)
      std::printf(" | measure %d, current kind %d, line on %d", f.numbers[1], f.numbers[3],
                  f.numbers[5]);
    std::printf("\n");
    for (const RecordedParam& p : f.params)
      std::printf("  parameter %d %s [%s] %g (%g .. %g)\n", p.number, U8(p.name).c_str(),
                  U8(p.unit).c_str(), p.defaultValue, p.lower, p.upper);
    for (const RecordedItem& i : f.items)
      std::printf("  item %d %s [%s]\n", i.number, U8(i.name).c_str(), U8(i.unit).c_str());
  }
  std::printf("measuring functions: %zu\nfunction tests: %zu\n", safety, tests);
  return 0;
}

}  // namespace TH
