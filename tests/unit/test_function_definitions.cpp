// The translation block of the function-definition file: the installed file,
// cultures, repeated keys, a foreign root, a missing file, and entities that
// point outside the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "UiDriver.h"
#include "VARD_FunctionDefinitions.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a directory of its own: SetUp makes it, Write puts a document there and
// returns its path in the string type the reader takes, and TearDown removes the directory with
// all it holds.
class FunctionDefinitions : public ::testing::Test {
 protected:
  Platform::ScriptedUi ui;  // the reader shows why it refuses a file
  // Built from ui and so declared after it: members are destroyed in reverse order, and the guard
  // must go before the object it refers to.
  Platform::UiGuard guard{ui};
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's files.
    dir = fs::temp_directory_path() / ("vard-defs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  UnicodeString Write(const std::string& name, const std::string& xml) {
    // The stream is a temporary, closed at the end of this statement, so the document is complete
    // on disk before the reader opens it.
    std::ofstream(dir / name) << xml;
    return UnicodeString::FromUtf8((dir / name).string());
  }
  fs::path dir;
};

TEST_F(FunctionDefinitions, InstalledFileNamesTheCatalogueKeys) {
  VARD::CSTRMap t;
  ASSERT_TRUE(VARD::ReadFunctionDefinitions(
      UnicodeString::FromUtf8(VARD_ADDIN_FOLDER "/Data/Def_Func_VARDOLIN_R8.xml"), t));
  EXPECT_EQ(t.at(AnsiString("TS1343")), AnsiString("(N unt.)"));
  EXPECT_EQ(t.at(AnsiString("TS1177")), AnsiString("Widerstandsabgleich"));
  // The expected umlaut is the single byte E4, not the two bytes C3 A4 of UTF-8, so the table
  // holds its texts in a one-byte code page.
  EXPECT_EQ(t.at(AnsiString("TS1101")), AnsiString("Polarit\xE4t"));
  for (const char* key : {"TS1072", "TS1154", "TS1167", "TS1277", "TS1315", "TS1316", "TS1183"})
    EXPECT_EQ(t.count(AnsiString(key)), 1u) << key;
}

// One entry is left of five candidates: TS0001 was there before the read, the en-GB text has the
// wrong culture, "erste" is overwritten by the later entry of the same key, and TS1155 stands
// outside a MoFile.
TEST_F(FunctionDefinitions, GermanTextsOnlyLaterKeyWins) {
  VARD::CSTRMap t;
  t[AnsiString("TS0001")] = AnsiString("vorher");  // replaced by the file's
  ASSERT_TRUE(VARD::ReadFunctionDefinitions(Write("d.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<VARDOLIN><DATABASE>
  <MoFile Culture="en-GB"><TRANSLATIONS><TRANSLATION Key="TS1154">Socket</TRANSLATION></TRANSLATIONS></MoFile>
  <MoFile Culture="de-DE"><TRANSLATIONS>
    <TRANSLATION Key="TS1154">erste</TRANSLATION>
    <TRANSLATION Key="TS1154">Pr&#252;fdose <b>fett</b></TRANSLATION>
  </TRANSLATIONS></MoFile>
  <TRANSLATION Key="TS1155">ohne MoFile</TRANSLATION>
</DATABASE></VARDOLIN>)"),
                                            t));
  EXPECT_EQ(t.size(), 1u);
  // The character reference 252 arrives as byte FC, and the text inside the nested element is
  // joined on without its tags. The literal is split because the escape would otherwise take the
  // following "fd" as more hex digits.
  EXPECT_EQ(t.at(AnsiString("TS1154")), AnsiString("Pr\xFC" "fdose fett"));
}

TEST_F(FunctionDefinitions, ForeignRootOrMissingFileGivesNoTranslations) {
  VARD::CSTRMap t;
  // The translation block below is in the usual form; the root element DATABASE in place of
  // VARDOLIN is what makes the reader refuse it.
  EXPECT_FALSE(VARD::ReadFunctionDefinitions(
      Write("r.xml", R"(<DATABASE><MoFile Culture="de-DE"><TRANSLATIONS><TRANSLATION Key="TS1">x</TRANSLATION></TRANSLATIONS></MoFile></DATABASE>)"),
      t));
  EXPECT_TRUE(t.empty());
  EXPECT_FALSE(VARD::ReadFunctionDefinitions(UnicodeString::FromUtf8((dir / "fehlt.xml").string()), t));
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(ui.calls.size(), 2u);  // each refusal is reported
}

TEST_F(FunctionDefinitions, EntitiesOutsideTheFileAreNotRead) {
  Write("secret.txt", "geheim");
  const std::string uri = "file://" + (dir / "secret.txt").string();
  VARD::CSTRMap t;
  VARD::ReadFunctionDefinitions(Write("e.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE VARDOLIN [<!ENTITY s SYSTEM \"" + uri +
                                                   "\">]>\n<VARDOLIN><MoFile Culture=\"de-DE\"><TRANSLATIONS>"
                                                   "<TRANSLATION Key=\"TS1\">[&s;]</TRANSLATION>"
                                                   "</TRANSLATIONS></MoFile></VARDOLIN>"),
                                t);
  // Whether the read succeeds is left open: the file may be refused, or read with the entity
  // dropped. What counts is that no stored text contains the other file's content.
  for (const auto& [key, text] : t) EXPECT_EQ(std::string(text.c_str()).find("geheim"), std::string::npos);
}

}  // namespace
