// Numbered text files: the loaded table, direct reads, the framework's text
// table, and the formatting of texts that come from those files.
#include <gtest/gtest.h>

#include <cstdio>

#include "AWU_i18n.h"
#include "BTL_IDS.h"
#include "BTL_SafeFormat.h"
#include "Sandbox.h"
#include "UiDriver.h"

namespace {

// Positions 0 to 2 lead to the keys 4711, 100000100 and 200000005. The -1 ends the table, so
// position 3 is already outside it.
const std::int32_t kTable[] = {4711, 100000100, 200000005, -1};

class NumberedTexts : public ::testing::Test {
 protected:
  NumberedTexts() : guard(ui) {
    // Key 4711 appears twice, zero-padded to nine digits and plain, so the text returned shows
    // which form was looked up. No line carries 200000005, which makes position 2 the missing-key
    // case.
    box.WriteFile("ProgramData/IDS/T_German.ids",
                  "[IDS]\n000004711=padded\n4711=plain\n100000100=Eins\\nZwei\\\\Drei\n");
  }
  void SetLibraryFile(const std::string& content) {
    // Unloaded before the file is replaced, so texts loaded earlier cannot hide the new content.
    BTL::LibraryTexts().Unload();
    box.WriteFile("ProgramData/IDS/BTL_German.ids", content);
  }
  // LibraryTexts() is reached through a global function, so texts left loaded would carry over
  // into the next test.
  ~NumberedTexts() override { BTL::LibraryTexts().Unload(); }
  TH::Sandbox box;
  Platform::ScriptedUi ui;
  // Must stay declared after ui: members are built in this order and destroyed in reverse, so ui
  // outlives the guard that refers to it.
  Platform::UiGuard guard;
};

TEST_F(NumberedTexts, LoadedTableByPosition) {
  BTL::AIDSFile t(1, u"T_German.ids", kTable);
  EXPECT_TRUE(t.CheckFile());
  EXPECT_EQ(t.GetText(0), u"padded");
  EXPECT_EQ(t.GetText(1), u"Eins\nZwei\\Drei");
  // A key missing from the file yields a message text naming key and file. Only a position outside
  // the table throws.
  EXPECT_EQ(t.GetText(2), u"Der Textschlüssel '200000005' fehlt in der Datei\n'T_German.ids'.");
  EXPECT_THROW(t.GetText(3), Classes::EStringListError);
  EXPECT_THROW(t.GetText(-1), Classes::EStringListError);
  EXPECT_TRUE(ui.boxes.empty());

  // Cached until unloaded.
  box.WriteFile("ProgramData/IDS/T_German.ids", "[IDS]\n000004711=new\n");
  EXPECT_EQ(t.GetText(0), u"padded");
  t.Unload();
  EXPECT_EQ(t.GetText(0), u"new");
}

TEST_F(NumberedTexts, DirectReadUsesThePlainKeyAndChecksThePosition) {
  BTL::AIDSFile t(1, u"T_German.ids", kTable);
  // The direct read finds "plain" where the loaded table gave "padded" for the same position.
  EXPECT_EQ(t.GetText(0, u"dflt"), u"plain");
  EXPECT_EQ(t.GetText(1, u"dflt"), u"Eins\nZwei\\Drei");
  EXPECT_EQ(t.GetText(2, u"dflt"), u"dflt");
  // Positions past the end or below zero return the default here, while the one-argument GetText
  // throws for them.
  EXPECT_EQ(t.GetText(3, u"dflt"), u"dflt");
  EXPECT_EQ(t.GetText(-5, u"dflt"), u"dflt");
  EXPECT_FALSE(t.IsLoaded());
}

TEST_F(NumberedTexts, MissingFileShowsOneBoxAndMissingKeyTexts) {
  BTL::AIDSFile t(1, u"Absent_German.ids", kTable);
  EXPECT_FALSE(t.CheckFile());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, u"Die Textdatei\n'" + t.GetPath() + u"'\nist nicht vorhanden.");
  EXPECT_EQ(ui.boxes[0].flags, Platform::MB_ICONERROR);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(t.GetText(i).SubString(1, 18), u"Der Textschlüssel ");
  // Only CheckFile opened a box; the three reads after it returned their texts silently.
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(NumberedTexts, BuiltInFormatsWhenTheLibraryFileLacksThem) {
  // The file is present but holds neither message format, so the English built-in ones must
  // appear.
  SetLibraryFile("[IDS]\n100000900=x\n");
  BTL::AIDSFile t(1, u"T_German.ids", kTable);
  EXPECT_EQ(t.GetText(2), u"IDS-Key '200000005' is missing in File \n'T_German.ids'.");
  BTL::AIDSFile missing(0, UnicodeString::FromUtf8(box.Path("nowhere.ids")), kTable);
  EXPECT_FALSE(missing.CheckFile());
  EXPECT_EQ(ui.boxes.back().text,
            u"IDS File \n'" + UnicodeString::FromUtf8(box.Path("nowhere.ids")) + u"'\n is missing.");
}

TEST_F(NumberedTexts, HostileFormatTextsArePrintedNotExecuted) {
  SetLibraryFile("[IDS]\n100000101=%s%s%s%n%d%x%999999999s%\n");
  BTL::AIDSFile t(1, u"T_German.ids", kTable);
  // Key and file name fill the first two %s. The third finds no argument left and stays, as does
  // everything after it.
  EXPECT_EQ(t.GetText(2), u"200000005T_German.ids%s%n%d%x%999999999s%");
}

TEST(SafeFormat, SubstitutesCheckedPlaceholdersInOrder) {
  using BTL::SafeFormat;
  struct Case {
    UnicodeString format;
    std::vector<BTL::CFormatArg> args;
    const char16_t* expected;
  };
  // In the longest row 7 is padded to five places, "ab" is filled to four on the right, 255
  // becomes 00FF, and 1.005 prints as 1.00 because its binary value lies just below 1.005.
  const Case cases[] = {
      {u"Datei '%s' fehlt.", {u"a.ini"}, u"Datei 'a.ini' fehlt."},
      {u"%d Sekunden", {5}, u"5 Sekunden"},
      {u"%s: %d von %i", {u"Schritt", 2, 3}, u"Schritt: 2 von 3"},
      {u"%d", {u"text"}, u"%d"},                       // kind mismatch stays literal
      {u"%s and %s", {u"one"}, u"one and %s"},         // no argument left
      {u"%n%p%c%", {u"x", 1}, u"%n%p%c%"},             // not placeholders
      {u"100%% %5d|%-4s|%04X|%.2f", {7, u"ab", 255, 1.005}, u"100%     7|ab  |00FF|1.00"},
      {u"%ld %I64d %.3s", {1, 2, u"abcdef"}, u"1 2 abc"},
      {u"", {1}, u""},
  };
  for (const Case& c : cases) {
    UnicodeString got;
    // A braced argument list has a fixed length in the source, so each count needs its own call.
    // Rows must carry one to four arguments.
    switch (c.args.size()) {
      case 1: got = SafeFormat(c.format, {c.args[0]}); break;
      case 2: got = SafeFormat(c.format, {c.args[0], c.args[1]}); break;
      case 3: got = SafeFormat(c.format, {c.args[0], c.args[1], c.args[2]}); break;
      default: got = SafeFormat(c.format, {c.args[0], c.args[1], c.args[2], c.args[3]}); break;
    }
    EXPECT_EQ(got.ToUtf8(), UnicodeString(c.expected).ToUtf8()) << c.format.ToUtf8();
  }
}

TEST_F(NumberedTexts, FrameworkTextTableReadsStraightFromItsFile) {
  {
    AWU::Ci18n texts;
    EXPECT_EQ(texts.GetText(AWU::idsFirstUseOk), u"OK");
    EXPECT_EQ(BTL::FormatTextV(texts, AWU::idsDisplayCountdown, {5}),
              u"Die Messung beginnt in 5 Sekunden.");
    EXPECT_EQ(BTL::FormatTextV(texts, AWU::idsReadMeFileMissing, {u"liesmich.rtf"}),
              u"Die Datei\n'liesmich.rtf'\nist nicht vorhanden.");
  }
  // Only one key remains, with an empty value. Reading idsFirstUseOk therefore shows an absent
  // key: empty text from GetText, the given default from GetTextDef.
  box.WriteFile("ProgramData/IDS/AWU_German.ids", "[IDS]\n600000004=\n");
  AWU::Ci18n texts;
  EXPECT_EQ(texts.GetText(AWU::idsFirstUseOk), u"");
  // A key with an empty value gives the empty text, not the default.
  EXPECT_EQ(texts.GetTextDef(AWU::idsFirstUseDontShowAgain, u"dflt"), u"");
  EXPECT_EQ(texts.GetTextDef(AWU::idsFirstUseOk, u"dflt"), u"dflt");
  std::remove(box.Path("ProgramData/IDS/AWU_German.ids").c_str());
  EXPECT_EQ(AWU::Ci18n().GetText(AWU::idsFirstUseOk), u"");
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
