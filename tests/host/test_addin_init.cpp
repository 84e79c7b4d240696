// "Init" of the loaded add-in: the settings file and the first-use dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Controls.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"

namespace {

class AddInInit : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Load(VARD_ADDIN_PATH);
    host.CallPlova();
  }
  // The add-in's settings file in the host's installation; empty when none exists.
  std::string Settings() {
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(host.Installation().Root()))
      if (e.path().filename() == "VARDOLIN_R8.ini") {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
      }
    return std::string();
  }
  int FirstUseShown() const {
    return static_cast<int>(std::count_if(ui.calls.begin(), ui.calls.end(), [](const auto& c) {
      return c.kind == Platform::UiCall::ShowModal && c.subject == u"DLG_FirstUseInfo";
    }));
  }
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  TH::TestHost host;
};

TEST_F(AddInInit, FirstInitShowsTheFirstUseDialogAndWritesTheStandardSection) {
  ASSERT_TRUE(Settings().empty());
  ui.Click(u"DLG_FirstUseInfo", u"fCB_DontShowAgain");
  ui.AnswerModal(Controls::mrOk);
  host.Init();
  EXPECT_EQ(FirstUseShown(), 1);
  const std::string text = Settings();
  for (const char* line : {"[STANDARD]", "Version=11.314.2205.18", "AddIn name=VARDOLIN_R8",
                           "Show first use dialog=0", "AddIn is active=1"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The device add-in's start-up rewrites the whole file with every section.
  for (const char* line : {"[COMMUNICATION]", "Support mode on=", "[IMPORT]",
                           "Last import file path=*.qtr", "[SPECIFIC]", "BaudRate=28800",
                           "ClipFactorDefault_IPE=100mV:1mA"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The user asked not to see it again.
  host.Init();
  EXPECT_EQ(FirstUseShown(), 1);
  for (const char* form : {"TDLG_FirstUseInfo", "TDLG_ReadMe"})
    EXPECT_NE(std::find(host.registeredFormClasses.begin(), host.registeredFormClasses.end(), form),
              host.registeredFormClasses.end())
        << form;
}

TEST_F(AddInInit, DialogClosedWithoutTheCheckBoxComesBackAtTheNextInit) {
  host.Init();  // the driver closes the dialog
  host.Init();
  EXPECT_EQ(FirstUseShown(), 2);
  EXPECT_NE(Settings().find("Show first use dialog=1"), std::string::npos) << Settings();
}

}  // namespace
