// Pictures of the loaded add-in's dialogs: the host finds every form class
// the add-in defines, by its plain or qualified name, and draws each one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FormPicture.h"
#include "TestHost.h"
#include "UiDriver.h"

namespace {

namespace fs = std::filesystem;

class FormPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Load(VARD_ADDIN_PATH);
    host.CallPlovaRo();
    host.CallPlova();
    host.Init();
  }
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  TH::TestHost host;
};

TEST_F(FormPictures, EveryFormClassOfTheAddInIsFoundAndDrawn) {
  std::vector<std::string> names;
  for (const System::TListedClass& c : TH::AddInFormClasses(host)) names.push_back(c.qualifiedName);
  // Not only the classes handed to the host: the base library's and the
  // utilities' dialogs too.
  for (const char* expected : {"TProgressDLG", "TBTL_StringGridViewDialog", "AWU::TDLG_ReadMe",
                               "AWU::TDLG_FirstUseInfo", "TINFO_DLG", "TAWU_DLG_Measure"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  // The run-time's own form class is not the add-in's.
  EXPECT_EQ(std::find(names.begin(), names.end(), "Forms::TForm"), names.end());

  const fs::path dir = fs::path(::testing::TempDir()) / "vard-form-pictures";
  fs::create_directories(dir);
  for (const System::TListedClass& c : TH::AddInFormClasses(host)) {
    const fs::path file = dir / (std::string(c.cls->ClassName()) + ".svg");
    ASSERT_NO_THROW(TH::WriteFormPicture(c.cls, file.string())) << c.qualifiedName;
    std::ifstream in(file);
    std::stringstream svg;
    svg << in.rdbuf();
    EXPECT_EQ(svg.str().rfind("<svg", 0), 0u) << c.qualifiedName;
    EXPECT_NE(svg.str().find("class=\"" + std::string(c.cls->ClassName()) + "\""), std::string::npos);
  }
  fs::remove_all(dir);
}

TEST_F(FormPictures, FormClassesAreFoundByQualifiedOrPlainName) {
  const System::TClass plain = TH::FindFormClass(host, "TDLG_ReadMe");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "AWU::TDLG_ReadMe"), plain);
  EXPECT_NE(TH::FindFormClass(host, "TProgressDLG"), nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "VARD::TDLG_ReadMe"), nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "TForm"), nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "TNoSuchDialog"), nullptr);
}

}  // namespace
