// Program folders and the per-user data folders of an installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "BTL_ApplicationIni.h"
#include "BTL_Paths.h"
#include "FolderLayout.h"
#include "Sandbox.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const UnicodeString& s) { return s.ToUtf8(); }

TEST(Folders, ProgramFoldersFollowTheHostProgram) {
  TH::Sandbox box;
  EXPECT_EQ(U8(BTL::GetBinFolder()), box.Path("Bin/"));
  EXPECT_EQ(U8(BTL::GetProgramFolder()), box.Path("Bin/"));
  EXPECT_EQ(U8(BTL::GetRootFolder()), box.Path(""));
  EXPECT_EQ(U8(BTL::GetProgramDataFolder()), box.Path("ProgramData/"));
  EXPECT_EQ(U8(BTL::GetProductFolder()), box.Path("ProgramData/Product/"));
  EXPECT_EQ(U8(BTL::GetIDSPath()), box.Path("ProgramData/IDS/"));
}

TEST(Folders, PathHelpers) {
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u"/a/b"), u"/a/b/");
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u"/a/b/"), u"/a/b/");
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u"C:\\x\\"), u"C:\\x\\");
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u""), u"");
  EXPECT_EQ(BTL::ExcludeTrailingBackslash(u"/a/b/"), u"/a/b");
  EXPECT_EQ(BTL::ExcludeTrailingBackslash(u"/a/b\\"), u"/a/b");
  EXPECT_EQ(BTL::ExcludeTrailingBackslash(u"/a/b"), u"/a/b");
  EXPECT_EQ(BTL::GetFullPath(u"/a/./b/../c.ini"), u"/a/c.ini");
  EXPECT_EQ(BTL::GetFullPath(u"name.ini"), u"name.ini");
  EXPECT_EQ(BTL::GetFullFolder(u"/a/b/../c/x.ini"), u"/a/c/");
  EXPECT_EQ(BTL::GetFullFolder(u""), u"");
}

class UserData : public ::testing::Test {
 protected:
  void App(const std::string& lines) { box.WriteApplicationIni("[Application]\n" + lines); }
  TH::Sandbox box;
};

TEST_F(UserData, ExistingUserDataPathGetsASeparator) {
  App("UserDataPath=" + box.Path("User"));
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path("User/"));
}

TEST_F(UserData, FallsBackToTheCommonDocumentsAndThenToTheRoot) {
  App("UserDataPath=" + box.Path("no such folder"));
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path("UserData/"));

  const std::string rootName = fs::path(box.Root()).filename().string();
  const std::string candidate = "Users/Public/Documents/HORNAK/" + rootName;
  fs::create_directories(box.Path(candidate));
  BTL::ResetFolderCaches();
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path(candidate + "/"));
}

TEST_F(UserData, LocationIsAHexadecimalSpecialFolderNumber) {
  App("UserDataLocation=1C\nUserDataSubPath=Firma\\Daten\n");
  EXPECT_EQ(BTL::GetApplicationIni().UserDataLocation, 28);
  fs::create_directories(box.Path("Users/tester/AppData/Local/Firma/Daten"));
  BTL::ResetFolderCaches();
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path("Users/tester/AppData/Local/Firma/Daten/"));

  // A special folder the layout does not know gives no candidate, even when
  // the sub-path exists below the working folder.
  App("UserDataLocation=7777\nUserDataSubPath=.\n");
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path("UserData/"));
}

TEST_F(UserData, SubfoldersAreCreatedOnFirstUseOnly) {
  EXPECT_FALSE(fs::exists(box.Path("User/Temp")));
  EXPECT_EQ(U8(BTL::GetTempFolder()), box.Path("User/Temp/"));
  EXPECT_TRUE(fs::is_directory(box.Path("User/Temp")));
  fs::remove(box.Path("User/Temp"));
  EXPECT_EQ(U8(BTL::GetTempFolder()), box.Path("User/Temp/"));
  EXPECT_FALSE(fs::exists(box.Path("User/Temp")));
  EXPECT_EQ(U8(BTL::GetIniFolder()), box.Path("User/Ini/"));
  EXPECT_EQ(U8(BTL::GetFormIniFolder()), box.Path("User/FormIni/"));
  EXPECT_EQ(U8(BTL::GetLogFolder()), box.Path("User/Log/"));
  EXPECT_TRUE(fs::is_directory(box.Path("User/Log")));
}

TEST_F(UserData, UserShellFolders) {
  EXPECT_EQ(U8(BTL::GetUserShellFolder(u"Desktop")), box.Path("Users/tester/Desktop"));
  EXPECT_EQ(BTL::GetUserShellFolder(u"desktop"), u"");
  EXPECT_EQ(BTL::GetUserShellFolder(u"Favorites"), u"");
  Platform::FolderLayout noKey = Platform::Folders();
  noKey.hasUserShellFolders = false;
  Platform::SetFolderLayout(noKey);
  EXPECT_EQ(BTL::GetUserShellFolder(u"Desktop"), u"");
}

TEST_F(UserData, ApplicationSettings) {
  App("ExternalAppExe=/opt/tool/bin/tool\nMainFormOnTaskBar=1\n");
  const BTL::CApplicationIni& app = BTL::GetApplicationIni();
  EXPECT_EQ(app.ExternalAppInstallPath, u"/opt/tool/bin/");
  EXPECT_EQ(app.MainFormOnTaskBar, 1);
  EXPECT_EQ(app.IB_ErrorHelpFile, u"IB_Error.chm");
  EXPECT_EQ(app.RemoteControlCaption, u"TeamViewer");
  EXPECT_EQ(app.UserDataLocation, 0);
}

}  // namespace
