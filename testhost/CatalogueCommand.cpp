/*
 * Runs one catalogue update through the add-in's live safety-tester module and judges it by the
 * change in the database's commit count, not by a result from the add-in. A commit alone is not
 * enough: if an answer was refused or left over, the session puts the database back and the run
 * fails. Call totals are read around a reset, so the start and the update are reported apart.
 */
#include "CatalogueCommand.h"

#include <cstdio>

#include "CommandLine.h"
#include "CommandUser.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "MenuCommands.h"
#include "TestHost.h"
#include "TesterHost.h"

namespace TH {

int CatalogueCommand(Session& session) {
  TestHost& host = session.host;
  HostDatabase& db = session.Database();
  TesterHost& testers = session.Testers();
  const int initCalls = db.TotalCalls();
  void* module = nullptr;
  // Dead links are skipped; if several live ones match, the last visited wins.
  for (const auto& [handle, link] : host.links)
    if (link.live && link.cls == "CM_SafetyTester") module = link.object;
  if (!module) return Failed("the add-in created no safety-tester module");
  // What the update announces (the modules' start announced it once already).
  testers.functions.clear();
  db.ResetCalls();
  // The update writes in one host transaction: a commit is what it wrote.
  const int commitsBefore = db.Commits();
  CommandUser user(session.ui, "");
  {
    Platform::UiGuard guard(user);
    host.Call<void>("AModule", "ReAddFunctions", module);
  }
  const bool committed = db.Commits() > commitsBefore;
  // The counts below are of what the database holds once an update undone is gone.
  const std::string undone = committed ? session.UndoWritesOfFailedAnswers() : std::string();
  // With commits going from 3 to 4 and one answer left over, committed is true but undone holds a
  // reason, so the status is 1.
  const bool written = committed && undone.empty();
  // Read before the release and the row counts, so neither can add to it.
  const int updateCalls = db.TotalCalls();
  db.ReleaseObjects();
  std::printf("function records: %lld\n", static_cast<long long>(db.RowCount(HostClass::FuncElecSafety)));
  std::printf("function work steps: %lld\n", static_cast<long long>(db.RowCount(HostClass::WsElecSafety)));
  std::printf("visual checks: %lld\n", static_cast<long long>(db.RowCount(HostClass::FuncVisualTest)));
  std::printf("visual-check work steps: %lld\n", static_cast<long long>(db.RowCount(HostClass::WsVisualTest)));
  std::printf("functions announced: %zu\n", testers.functions.size());
  std::printf("host database calls: Init %d, update %d\n", initCalls, updateCalls);
  if (written) return 0;
  // An undone update outranks a problem shown to the user; the fixed text serves when neither
  // exists.
  return Failed("catalogue update failed: " + OneLine(!undone.empty()              ? undone
                                                     : user.LastProblem().empty() ? "the catalogue was not written"
                                                                                : user.LastProblem()));
}

}  // namespace TH
