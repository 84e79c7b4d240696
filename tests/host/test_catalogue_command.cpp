// The command line's catalogue update through the loaded add-in: a save the
// host refuses leaves no partial catalogue, the user sees the host's reason,
// and the command ends with status 1 and that reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CatalogueCommand.h"
#include "CommandLine.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "TestHost.h"

namespace {

namespace C = TH::HostClass;

TEST(CatalogueCommand, ARefusedSaveWritesNothingAndEndsWithTheHostsReason) {
  TH::TestHost host;
  host.Load(VARD_ADDIN_PATH);
  TH::Session session(host, TH::GlobalOptions{});
  ASSERT_TRUE(session.Linked());
  TH::HostDatabase& db = session.Database();
  // A new database: the start of the modules wrote the catalogue; it goes again.
  for (const char* table : {"FUNC_ELEC_SAFETY", "WS_ELEC_SAFETY", "FUNC_VISUAL_TEST", "WS_VISUAL_TEST"})
    db.Exec(std::string("DELETE FROM ") + table);
  db.FailNth(TH::HostDatabase::Op::Save, C::FuncElecSafety, 60);
  session.ui.calls.clear();

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = TH::CatalogueCommand(session);
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 1);
  for (std::int32_t c : {C::FuncElecSafety, C::WsElecSafety, C::FuncVisualTest, C::WsVisualTest})
    EXPECT_EQ(db.RowCount(c), 0) << db.FindClass(c)->name;
  EXPECT_FALSE(db.InTransaction());
  const std::string shown =
      "Die Messfunktionen und Sichtprüfungen konnten nicht in die Datenbank geschrieben werden; sie ist "
      "unverändert.\nSpeichern abgelehnt: FUNC_ELEC_SAFETY";
  std::vector<std::string> boxes;
  for (const Platform::UiCall& c : session.ui.calls)
    if (c.kind == Platform::UiCall::MessageBox) boxes.push_back(c.text.ToUtf8());
  EXPECT_EQ(boxes, std::vector<std::string>{shown});
  while (!err.empty() && err.back() == '\n') err.pop_back();
  EXPECT_EQ(err.substr(err.rfind('\n') + 1),
            "vard-host: catalogue update failed: Die Messfunktionen und Sichtprüfungen konnten nicht in die "
            "Datenbank geschrieben werden; sie ist unverändert. Speichern abgelehnt: FUNC_ELEC_SAFETY");
}

}  // namespace
