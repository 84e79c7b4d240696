/*
 * Links and starts the add-in in the test host, then lists the host's menus and can click one
 * item, reporting the host calls made meanwhile. ShowMenus reads what the host holds at that
 * moment, so it belongs after a successful LinkAndInit.
 */
#include "MenuCommands.h"

#include <algorithm>
#include <cstdio>

#include "CommandLine.h"
#include "TestHost.h"

namespace TH {

bool LinkAndInit(TestHost& host) {
  host.CallPlovaRo();
  host.CallPlova();
  // Tested before Init, so a refused interface is never initialised.
  if (host.Record().Magic != AW::kInterfaceTag) {
    std::fprintf(stderr, "vard-host: the add-in refused the interface\n");
    return false;
  }
  host.Init();
  return true;
}

int ShowMenus(TestHost& host, std::optional<std::int32_t> clickCommand) {
  const std::string menus = host.menus.Describe();
  std::printf("menus:\n%s", menus.empty() ? "  (none)\n" : menus.c_str());
  if (!clickCommand) return 0;
  const AW::TLink item = host.menus.FindCommand(*clickCommand);
  if (!item) return Failed("the add-in has no menu item with command " + std::to_string(*clickCommand));
  const std::uint64_t before = host.callLog.Written();
  // What the command shows (on stderr) comes right after this line.
  std::printf("clicked %d:\n", *clickCommand);
  // stderr is not held back as a piped stdout is; without the flush the order could turn round.
  std::fflush(stdout);
  host.menus.Click(item);
  std::printf("host calls:\n");
  // The click's lines, as far as the log still holds them.
  const CallLog& log = host.callLog;
  const std::uint64_t made = log.Written() - before;
  if (made > log.size()) std::printf("  (%llu earlier calls)\n", static_cast<unsigned long long>(made - log.size()));
  // The min keeps the unsigned start from wrapping: 2 calls in a log of 10 start at 8; 5 calls
  // with 3 lines held start at 0, after "(2 earlier calls)". GetFunction lines are counted but not
  // printed.
  for (std::size_t i = log.size() - static_cast<std::size_t>(std::min<std::uint64_t>(made, log.size())); i < log.size(); ++i)
    if (log[i].compare(0, 12, "GetFunction ") != 0) std::printf("  %s\n", log[i].c_str());
  return 0;
}

}  // namespace TH
