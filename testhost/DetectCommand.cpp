/*
 * Runs each module's tester detection in turn, prints what was probed and found, and turns the
 * outcome into an exit status. Tester objects gather in `testers.foundTesters` across the modules;
 * their texts are read before they are deleted. With none found, DetectionFailure picks the reason
 * from what the users noted meanwhile.
 */
#include "DetectCommand.h"

#include <cstdio>

#include "CommandLine.h"
#include "CommandUser.h"
#include "SysUtils.h"
#include "TestHost.h"
#include "TesterHost.h"

namespace TH {

namespace {

std::string Text(TestHost& host, const char* method, void* tester) {
  UnicodeString text;
  host.Call<UnicodeString*>("ADevice", method, &text, tester);
  return Printable(text.ToUtf8());
}
}  // namespace

int DetectCommand(Session& session) {
  TestHost& host = session.host;
  TesterHost& testers = session.Testers();
  // Marked before the detection starts, so that an earlier cancel in the session is not taken for
  // this one's.
  const std::size_t endingsBefore = session.ui.Endings();
  // (who notes the add-in's warnings; a modal form keeps the session's default)
  CommandUser user(session.ui, std::string());
  user.pressDefault = false;
  const Platform::UiGuard guard(user);
  for (const auto& [hostClass, module] : testers.TesterModules()) {
    const std::size_t events = testers.detectionEvents.size();
    const bool found = testers.RunDetectTester(module);
    // The event list runs on from module to module, so printing starts at the size noted before
    // this run; 12 is the length of "OnProbePort ".
    for (std::size_t i = events; i < testers.detectionEvents.size(); ++i)
      if (testers.detectionEvents[i].rfind("OnProbePort ", 0) == 0)
        std::printf("%s: probed %s\n", hostClass, testers.detectionEvents[i].c_str() + 12);
    std::printf("%s: %s\n", hostClass, found ? "tester found" : "no tester");
  }
  std::printf("tester objects: %zu\n", testers.foundTesters.size());
  for (void* tester : testers.foundTesters)
    std::printf("  %s | %s | %s\n", Text(host, "GetCaption", tester).c_str(),
                Text(host, "GetVersionText", tester).c_str(), Text(host, "GetPortName", tester).c_str());
  const bool found = !testers.foundTesters.empty();
  for (void* tester : testers.foundTesters) testers.DeleteTester(tester);
  if (found) return 0;
  return Failed(DetectionFailure(session, endingsBefore, user, "no tester found on the COM ports"));
}

std::string DetectionFailure(const Session& session, std::size_t endingsBefore, const CommandUser& user,
                             const std::string& none) {
  // An early ending outranks a warning, and a warning outranks `none`.
  const std::string ended = session.ui.EndingSince(endingsBefore, "the tester detection");
  return !ended.empty() ? ended : !user.LastProblem().empty() ? OneLine(user.LastProblem()) : none;
}

}  // namespace TH
