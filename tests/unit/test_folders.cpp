// Program folders and the per-user data folders of an installation, and
// what the file system says of a path.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "BTL_ApplicationIni.h"
#include "BTL_Paths.h"
#include "FileQueries.h"
#include "FolderLayout.h"
#include "Past2038.h"
#include "Sandbox.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const UnicodeString& s) { return s.ToUtf8(); }

// Nothing is set here beyond the sandbox, so the folders follow from its host program. Bin and
// program folder are the same; the data folders lie beside Bin, not below it. The comparison is of
// text, so the closing separator is part of the answer.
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
  // The separator added is "/", but a backslash at the end counts as one too, so "C:\x\" comes
  // back unchanged.
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u"/a/b"), u"/a/b/");
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u"/a/b/"), u"/a/b/");
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u"C:\\x\\"), u"C:\\x\\");
  // An empty path stays empty; a separator added to it would name the root of the file system.
  EXPECT_EQ(BTL::IncludeTrailingBackslash(u""), u"");
  EXPECT_EQ(BTL::ExcludeTrailingBackslash(u"/a/b/"), u"/a/b");
  EXPECT_EQ(BTL::ExcludeTrailingBackslash(u"/a/b\\"), u"/a/b");
  EXPECT_EQ(BTL::ExcludeTrailingBackslash(u"/a/b"), u"/a/b");
  // The dot parts are resolved without the folders being made first: "." goes, "b" goes with "..",
  // and "/a/c.ini" is left. A bare name stays relative and is not joined to the working folder.
  EXPECT_EQ(BTL::GetFullPath(u"/a/./b/../c.ini"), u"/a/c.ini");
  EXPECT_EQ(BTL::GetFullPath(u"name.ini"), u"name.ini");
  EXPECT_EQ(BTL::GetFullFolder(u"/a/b/../c/x.ini"), u"/a/c/");
  EXPECT_EQ(BTL::GetFullFolder(u""), u"");
}

class UserData : public ::testing::Test {
 protected:
  // The lines go below the section header as they are, so several settings need "\n" between them.
  // Google Test builds a new fixture for each test, which gives each one its own sandbox.
  void App(const std::string& lines) { box.WriteApplicationIni("[Application]\n" + lines); }
  TH::Sandbox box;
};

TEST_F(UserData, ExistingUserDataPathGetsASeparator) {
  App("UserDataPath=" + box.Path("User"));
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path("User/"));
}

TEST_F(UserData, FallsBackToTheCommonDocumentsAndThenToTheRoot) {
  // A configured folder that does not exist is passed over, not created. With nothing below the
  // common documents yet, the answer comes from the root.
  App("UserDataPath=" + box.Path("no such folder"));
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path("UserData/"));

  // The candidate ends in the name of the root folder. This needs a root without a closing
  // separator, since filename() would be empty with one.
  const std::string rootName = fs::path(box.Root()).filename().string();
  const std::string candidate = "Users/Public/Documents/HORNAK/" + rootName;
  fs::create_directories(box.Path(candidate));
  // The first answer is remembered; without the reset the folder made just now would not be found.
  BTL::ResetFolderCaches();
  EXPECT_EQ(U8(BTL::GetUserDataFolder()), box.Path(candidate + "/"));
}

TEST_F(UserData, LocationIsAHexadecimalSpecialFolderNumber) {
  // The number is read to base 16: 1 * 16 + 12 = 28. The backslash in the sub-path has to match
  // the folder level made below with "/".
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
  // The first call made the folder, the second only repeats the path. A folder deleted while the
  // program runs is therefore not made again.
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
  // The name is matched with its case, and an unknown name gives an empty path instead of an
  // exception.
  EXPECT_EQ(BTL::GetUserShellFolder(u"desktop"), u"");
  EXPECT_EQ(BTL::GetUserShellFolder(u"Favorites"), u"");
  // Only the flag differs in the copy, so the empty answer comes from the missing key and not from
  // a missing folder.
  Platform::FolderLayout noKey = Platform::Folders();
  noKey.hasUserShellFolders = false;
  Platform::SetFolderLayout(noKey);
  EXPECT_EQ(BTL::GetUserShellFolder(u"Desktop"), u"");
}

TEST_F(UserData, ApplicationSettings) {
  App("ExternalAppExe=/opt/tool/bin/tool\nMainFormOnTaskBar=1\n");
  const BTL::CApplicationIni& app = BTL::GetApplicationIni();
  // The path is derived from the program's: the file name is cut off and the separator kept. The
  // last three values checked are not in the settings written here, so they are defaults.
  EXPECT_EQ(app.ExternalAppInstallPath, u"/opt/tool/bin/");
  EXPECT_EQ(app.MainFormOnTaskBar, 1);
  EXPECT_EQ(app.IB_ErrorHelpFile, u"IB_Error.chm");
  EXPECT_EQ(app.RemoteControlCaption, u"TeamViewer");
  EXPECT_EQ(app.UserDataLocation, 0);
}

// Files and folders dated past January 2038 answer as they are, to the
// run-time's queries and the base library's alike.
TEST(FileQueries, EntriesDatedPast2038AnswerAsTheyAre) {
  TH::Sandbox box;
  const fs::path d = box.Path("dated");
  fs::create_directories(d / "folder");
  std::ofstream(d / "file") << "x";
  std::ofstream(d / "other") << "y";
  fs::create_hard_link(d / "file", d / "hard");
  // Link targets are relative to the folder of the link, not to the working folder. "none" is
  // never made, which leaves "dangling" without a target.
  fs::create_symlink("file", d / "link");
  fs::create_symlink("folder", d / "folder link");
  fs::create_symlink("none", d / "dangling");
  // Dating waits until all entries exist, and the empty name, the folder itself, comes last:
  // making an entry gives its folder a new modification time. "hard" needs no turn of its own, as
  // it shares the file's data.
  for (const char* name : {"folder", "file", "other", "link", "folder link", "dangling", ""})
    past2038::Date((d / name).string());

  // The queries follow links, so a link answers as its target does, and one without a target does
  // not exist.
  const struct {
    const char* name;
    bool exists, folder, file;
  } entries[] = {
      {"", true, true, false},       {"folder", true, true, false},  {"file", true, false, true},
      {"link", true, false, true},   {"folder link", true, true, false}, {"dangling", false, false, false},
      {"none", false, false, false},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    const std::string p = (d / e.name).string();
    EXPECT_EQ(Platform::PathExists(p), e.exists);
    EXPECT_EQ(Platform::IsFolder(p), e.folder);
    EXPECT_EQ(Platform::IsRegularFile(p), e.file);
    EXPECT_EQ(BTL::DirectoryExists(UnicodeString::FromUtf8(p)), e.folder);
    EXPECT_EQ(BTL::FileExists(UnicodeString::FromUtf8(p)), e.file);
  }

  // What counts is the file reached, not its name: a link and a hard link to it are the same file.
  // Two equal names of nothing are not.
  const struct {
    const char *a, *b;
    bool same;
  } pairs[] = {
      {"file", "file", true},  {"file", "link", true},   {"file", "hard", true},  {"link", "hard", true},
      {"file", "other", false}, {"file", "folder", false}, {"file", "none", false}, {"none", "none", false},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::string(p.a) + " / " + p.b);
    EXPECT_EQ(Platform::SameFile((d / p.a).string(), (d / p.b).string()), p.same);
  }

  // The temporary folder of the system: a folder so dated is one.
  {
    const TH::TempDirGuard temp((d / "folder").string());
    EXPECT_EQ(Platform::TempFolder(), (d / "folder").string());
  }
  {
    // A path that exists but is no folder is refused with an empty answer.
    const TH::TempDirGuard temp((d / "file").string());
    EXPECT_EQ(Platform::TempFolder(), "");
  }

  // Folders are made in a folder so dated, and not where a file stands.
  EXPECT_TRUE(Platform::MakeFolders((d / "folder/new/newer").string()));
  EXPECT_TRUE(Platform::IsFolder((d / "folder/new/newer").string()));
  // A folder that already stands, here reached through a link, is a success.
  EXPECT_TRUE(Platform::MakeFolders((d / "folder link/").string()));
  for (const char* name : {"file", "link", "file/below"}) {
    SCOPED_TRACE(name);
    // A call that succeeds need not clear errno, so a value left from the turn before could pass
    // the check. "file/below" has the file in the middle of the path and fails in the same way.
    errno = 0;
    EXPECT_FALSE(Platform::MakeFolders((d / name).string()));
    EXPECT_EQ(errno, ENOTDIR);
  }
}

}  // namespace
