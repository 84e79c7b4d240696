// A file replaced whole: what the writers of whole files share beyond the
// situations of FileReplacementRows.h, which each writer's test runs.
#include <gtest/gtest.h>

#include <string>

#include "FileReplacement.h"
#include "FileReplacementRows.h"
#include "Sandbox.h"

namespace {

// A store that looks for left-overs of killed stores leaves the new file of
// a store still writing, which then takes the file's place.
TEST(FileReplacement, TheNewFileOfAStoreStillWritingStays) {
  TH::Sandbox box;
  const std::filesystem::path folder = box.Path("files");
  std::filesystem::create_directory(folder);
  const std::string file = (folder / "a.ini").string();
  filereplacement::Old(file, 0640);
  Platform::FileReplacement writing(file);
  ASSERT_TRUE(writing.Write("first"));
  EXPECT_EQ(Platform::ReplaceFileContent(UnicodeString::FromUtf8(file), "second"), u"");
  EXPECT_TRUE(writing.Commit()) << writing.Failure().ToUtf8();
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "first");
  EXPECT_EQ(filereplacement::Listing(folder), "a.ini");
}

}  // namespace
