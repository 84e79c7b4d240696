// The device add-in's numbered texts: positions to keys, missing keys and
// files, the folder set at start-up, and the installed text file.
#include <gtest/gtest.h>

#include <string>

#include "Classes.h"
#include "Sandbox.h"
#include "UiDriver.h"
#include "VARD_i18n.h"

namespace {

class AddInTexts : public ::testing::Test {
 protected:
  // A text file whose text of each key is "T" and the key, without the skipped key.
  // The key changed gets the changed text instead.
  void WriteTexts(const std::string& folder, int skipKey = 0, int changedKey = 0,
                  const std::string& changed = "") {
    std::string content = "[IDS]\r\n";
    for (int i = 0; i < VARD::Ci18n_IDSFile::kCount; ++i) {
      const int key = VARD::Ci18n_IDSFile::kIds[i];
      if (key == skipKey) continue;
      if (key == changedKey) {
        content += std::to_string(key) + "=" + changed + "\r\n";
        continue;
      }
      char line[64];
      std::snprintf(line, sizeof line, "%09d=T%d\r\n", key, key);
      content += line;
    }
    box.WriteFile(folder + "/Data/AddIn_VARDOLIN_R8_ger.ids", content);
  }
  UnicodeString Folder(const std::string& name) const {
    return UnicodeString::FromUtf8(box.Path(name) + "/");
  }
  TH::Sandbox box;
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
};

TEST_F(AddInTexts, PositionsMapToTheKeysOfTheirRuns) {
  WriteTexts("a");
  VARD::SetIDSFolder(Folder("a"), true);
  EXPECT_TRUE(ui.boxes.empty());
  const std::pair<int, const char16_t*> cases[] = {
      {0, u"T100000007"},   {22, u"T100000029"},  {23, u"T200000001"},  {45, u"T200000027"},
      {313, u"T490000170"}, {314, u"T411000171"}, {334, u"T510000004"}, {398, u"T600000049"},
      {429, u"T600000101"}, {430, u"T600000111"}, {435, u"T600000116"}, {440, u"T600000121"}, {441, u"T600000122"}, {446, u"T600000127"}, {447, u"T600000128"}, {452, u"T600000133"}, {453, u"T600000134"}, {454, u"T600000135"}, {455, u"T600000136"}};
  for (const auto& [position, text] : cases) EXPECT_EQ(VARD::GetIDSText(position), text) << position;
  EXPECT_THROW(VARD::GetIDSText(456), Classes::EStringListError);
  EXPECT_THROW(VARD::GetIDSText(-1), Classes::EStringListError);
}

TEST_F(AddInTexts, MissingKeyAffectsOnlyItsOwnTextAndEscapesAreDecoded) {
  WriteTexts("a", 200000030, 200000029, "Zeile 1\\nZeile 2");
  VARD::SetIDSFolder(Folder("a"), true);
  EXPECT_EQ(VARD::GetIDSText(47), u"Zeile 1\nZeile 2");
  // The base library's missing-key text of the sandbox, with the key and the
  // file's name.
  EXPECT_EQ(VARD::GetIDSText(48),
            u"Der Textschlüssel '200000030' fehlt in der Datei\n'AddIn_VARDOLIN_R8_ger.ids'.");
  EXPECT_EQ(VARD::GetIDSText(49), u"T200000031");
}

TEST_F(AddInTexts, TextsComeFromTheFolderSetLast) {
  VARD::Ci18n_IDSFile fresh;
  EXPECT_EQ(fresh.GetPath(), u"Data/AddIn_VARDOLIN_R8_ger.ids");
  WriteTexts("a");
  box.WriteFile("b/Data/AddIn_VARDOLIN_R8_ger.ids", "[IDS]\r\n100000007=aus b\r\n");
  VARD::SetIDSFolder(Folder("a"), true);
  EXPECT_EQ(VARD::GetIDSText(0), u"T100000007");
  VARD::SetIDSFolder(Folder("b"), true);
  EXPECT_EQ(VARD::GetIDSText(0), u"aus b");
  EXPECT_EQ(VARD::IDSFile().GetPath(), Folder("b") + u"Data/AddIn_VARDOLIN_R8_ger.ids");
}

TEST_F(AddInTexts, MissingFileGivesOneStopBoxAndTextsThatNameTheirKey) {
  VARD::SetIDSFolder(Folder("none"), true);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].flags & 0xF0, unsigned{Platform::MB_ICONERROR});
  EXPECT_NE(ui.boxes[0].text.Pos(u"Data/AddIn_VARDOLIN_R8_ger.ids"), 0);
  EXPECT_NE(VARD::GetIDSText(430).Pos(u"'600000111'"), 0);
  EXPECT_EQ(ui.boxes.size(), 1u);
  // Without the check nothing is shown.
  VARD::SetIDSFolder(Folder("none"), false);
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(AddInTexts, ShowIDSMessageBoxShowsTheTextWithTheFlags) {
  WriteTexts("a");
  VARD::SetIDSFolder(Folder("a"), false);
  ui.Answer(Platform::IDNO);
  EXPECT_EQ(VARD::ShowIDSMessageBox(3, Platform::MB_YESNO | Platform::MB_ICONQUESTION),
            Platform::IDNO);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, u"T100000010");
  EXPECT_EQ(ui.boxes[0].flags, unsigned{Platform::MB_YESNO | Platform::MB_ICONQUESTION});
}

// The text file the build installs beside the add-in holds every key with a
// text of its own.
TEST_F(AddInTexts, InstalledFileHoldsEveryKey) {
  VARD::SetIDSFolder(UnicodeString::FromUtf8(VARD_ADDIN_FOLDER "/"), true);
  EXPECT_TRUE(ui.boxes.empty());
  for (int i = 0; i < VARD::Ci18n_IDSFile::kCount; ++i) {
    const UnicodeString text = VARD::GetIDSText(i);
    EXPECT_FALSE(text.IsEmpty()) << i;
    EXPECT_EQ(text.Pos(u"fehlt in der Datei"), 0) << i << ": " << text.ToUtf8();
  }
}

}  // namespace
