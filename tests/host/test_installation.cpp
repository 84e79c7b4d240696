// The test host's installation: the folder tree the loaded add-in finds its
// files in.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppInfo.h"
#include "Profile.h"
#include "Sandbox.h"
#include "TestHost.h"

namespace {

namespace fs = std::filesystem;

// Checks the tree that constructing the host lays down, runs the add-in on it and sees it vanish
// with the host. The root is copied as a string because `box` refers into the host, which the
// inner block destroys before the last check.
TEST(Installation, TheHostSetsUpItsTreeBeforeTheAddInRuns) {
  std::string root;
  {
    TH::TestHost host;
    TH::Sandbox& box = host.Installation();
    root = box.Root();
    EXPECT_EQ(Platform::ApplicationExeName().ToUtf8(), box.Path("Bin/ZQ"));
    EXPECT_TRUE(fs::is_regular_file(box.Path("ProgramData/IDS/BTL_German.ids")));
    // The default is an empty text, so a missing file, section or key fails the comparison.
    EXPECT_EQ(Platform::GetProfileString(
                  UnicodeString::FromUtf8(box.Path("ProgramData/IDS/AWU_German.ids")), u"IDS",
                  u"600000003", u""),
              u"OK");
    EXPECT_EQ(Platform::GetProfileString(
                  UnicodeString::FromUtf8(box.Path("ProgramData/Product/Application.ini")),
                  u"Application", u"UserDataPath", u"")
                  .ToUtf8(),
              box.Path("User"));
    host.Load(VARD_ADDIN_PATH);
    host.CallPlovaRo();
    host.CallPlova();
    host.Init();
    EXPECT_EQ(host.LiveLinks("CAddIn"), 1u);
  }
  EXPECT_FALSE(fs::exists(root));
}

// The sandbox is declared first: the host then takes it up, as the equal addresses show.
TEST(Installation, AnInstalledTreeIsUsedAsItIs) {
  TH::Sandbox box;
  TH::TestHost host;
  EXPECT_EQ(&host.Installation(), &box);
}

}  // namespace
