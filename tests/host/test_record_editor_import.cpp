// The loaded add-in's import through the record editor, whose staging table
// lies in a folder whose parent is dated past January 2038. The system's
// i386 SQLite asks each folder of a path in 32-bit time: there the table
// cannot be opened, and the user reads which file and why. Elsewhere the
// editor opens over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CommandLine.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "ImportCommand.h"
#include "Past2038.h"
#include "Sandbox.h"
#include "TestHost.h"

namespace {

namespace fs = std::filesystem;

TEST(RecordEditorImport, AStagingTableBehindAFolderDatedPast2038) {
  std::ifstream in(VARD_TESTER_FILES "/current.xml", std::ios::binary);
  const std::string tester(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(tester.empty());
  TH::TestHost host;
  host.Load(VARD_ADDIN_PATH);
  TH::GlobalOptions options;
  options.sets = {{"use importtable", "1"}};
  TH::Session session(host, options);
  ASSERT_TRUE(session.Linked());
  const std::string file = host.Installation().Path("Users/tester/Documents/tester.xml");
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << tester;
  // The staging table's folder is the add-in's temporary folder; its parent
  // is dated past 2038 (the copy into the folder itself dates that one anew).
  past2038::Date(host.Installation().Path("User"));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = TH::ImportCommand(session, 204, file);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

#if defined(__i386__)
  EXPECT_NE(status, 0);
  EXPECT_NE(err.find("Die Zwischentabelle \"" + host.Installation().Path("User/Temp/VARD.db") +
                     "\" konnte nicht geöffnet werden: Value too large for defined data type"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("interner Fehler"), std::string::npos) << err;
  EXPECT_EQ(session.Database().RowCount(TH::HostClass::Device), 0);
#else
  // The editor opened over its table; the user closed it unanswered.
  EXPECT_EQ(err.find("Zwischentabelle"), std::string::npos) << err;
  EXPECT_NE(err.find("the record editor was closed without importing"), std::string::npos) << err;
  (void)status;
  (void)out;
#endif
}

}  // namespace
