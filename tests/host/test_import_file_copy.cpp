// The loaded add-in's import of a file through the test host: the file the
// user gives is copied for the import and stays as it is, the add-in's own
// download file is imported where it is (and converted there), and either
// arrives whole also when it is dated past January 2038.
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

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ImportedFile, ArrivesWholeAlsoWhenDatedPast2038) {
  const std::string tester = ReadAll(VARD_TESTER_FILES "/current.xml");
  ASSERT_FALSE(tester.empty());
  const struct {
    const char* what;
    const char* file;  // in the installation
    bool kept;         // the import leaves it as it is
  } cases[] = {
      {"the add-in's own download file", "User/Temp/VARDOLIN_R8_Temp_Import.xml", false},
      {"a file of the user's", "Users/tester/Documents/tester.xml", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TH::TestHost host;
    host.Load(VARD_ADDIN_PATH);
    TH::Session session(host, TH::GlobalOptions{});
    ASSERT_TRUE(session.Linked());
    const std::string file = host.Installation().Path(c.file);
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << tester;
    past2038::Date(file);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = TH::ImportCommand(session, 204, file);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0) << err;
    if (c.kept) {
      EXPECT_EQ(ReadAll(file), tester);
    }
    EXPECT_EQ(session.Database().RowCount(TH::HostClass::Device), 2);
  }
}

}  // namespace
