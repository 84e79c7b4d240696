// The loaded add-in's info dialog through the test host: its form class
// reaches the host, and the command line's support file is an archive that
// standard tools open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "Shell.h"
#include "SupportFileCommand.h"
#include "TestHost.h"
#include "MenuCommands.h"
#include "ToolRun.h"
#include "UiDriver.h"

namespace {

namespace fs = std::filesystem;

using TestTools::RunTool;

TEST(SupportFileCommand, MakesAnArchiveOfTheAddInsFiles) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  TH::TestHost host;
  host.Load(VARD_ADDIN_PATH);
  const fs::path out = fs::path(host.Installation().Root()) / "support copy.hsf";
  host.Installation().WriteFile("User/Log/VARDOLIN_R8.log", "PC->TD: *IDN?\n");
  ASSERT_TRUE(TH::LinkAndInit(host));
  ASSERT_EQ(TH::SupportFileCommand(host, out.string()), 0);

  EXPECT_NE(std::find(host.registeredFormClasses.begin(), host.registeredFormClasses.end(),
                      "TINFO_DLG"),
            host.registeredFormClasses.end());
  ASSERT_TRUE(fs::is_regular_file(out));
  EXPECT_EQ(RunTool({"unzip", "-tqq", out.string()}), 0);
  // The settings file that Init wrote and the log are in it.
  EXPECT_EQ(RunTool({"python3", "-c",
                 "import sys, zipfile\n"
                 "z = zipfile.ZipFile(sys.argv[1])\n"
                 "ok = z.namelist() == ['VARDOLIN_R8.ini', 'VARDOLIN_R8.log']\n"
                 "sys.exit(0 if ok and z.read('VARDOLIN_R8.log') == b'PC->TD: *IDN?\\n' else 1)\n",
                 out.string()}),
            0);
}

TEST(SupportFileCommand, ReadsDecodedFieldsOfAMailLink) {
  const std::string link = "mailto:a@b.example?subject=x%20y&attachment=/p%20q/%26r.hsf&attach=z";
  EXPECT_EQ(TH::MailtoField(link, "attachment"), "/p q/&r.hsf");
  EXPECT_EQ(TH::MailtoField(link, "subject"), "x y");
  EXPECT_EQ(TH::MailtoField(link, "body"), "");
}

}  // namespace
