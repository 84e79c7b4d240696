// The helpers that need the add-in's texts or settings.
#include <gtest/gtest.h>

#include "AddInFixture.h"
#include "TextTableFixture.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_IniFile.h"
#include "VARD_i18n.h"

namespace {

class DeviceHelpers : public AddInFixture {
 protected:
  // The base set-up runs first; the texts are then placed in the host's installation before a test
  // asks for one.
  void SetUp() override {
    AddInFixture::SetUp();
    TextTable::UseKeyTexts(host.Installation(), "Texts");
  }
};

// Expected texts are looked up by their id, so the table checks which id a code leads to, such as
// 203 to 402, and not the wording. Codes without an entry, like 302 or -1, share one general text.
TEST_F(DeviceHelpers, ErrorAndHazardClassTexts) {
  struct {
    int code;
    UnicodeString want;
  } cases[] = {{0, VARD::GetIDSText(398)},
               {203, VARD::GetIDSText(402)},
               {303, VARD::GetIDSText(404)},
               {502, VARD::GetIDSText(413)},
               {302, u"Unbekannter Fehler ist aufgetreten!"},
               {-1, u"Unbekannter Fehler ist aufgetreten!"}};
  for (const auto& c : cases) EXPECT_EQ(VARD::GetDeviceErrorText(c.code), c.want) << c.code;
  EXPECT_EQ(VARD::HazardClassText(0), VARD::GetIDSText(79));
  // Class 0 has id 79 and class 7 has id 86. One step beyond either end gives an empty text
  // instead of an error.
  EXPECT_EQ(VARD::HazardClassText(7), VARD::GetIDSText(86));
  EXPECT_EQ(VARD::HazardClassText(8), u"");
  EXPECT_EQ(VARD::HazardClassText(-1), u"");
}

// The stored list counts only while the external frequency is switched on, so the first row's
// "[10; 20]" is ignored. An entry that is no number is skipped, but a list without brackets gives
// no frequencies at all, not the default ones.
TEST_F(DeviceHelpers, IpeFrequenciesFollowTheSettings) {
  using L = VARD::CFrequencyList;
  const L all = {48, 50, 58, 60, 108, 148, 198, 200, 398, 400};
  struct {
    bool external;
    const char16_t* text;
    L want;
  } cases[] = {{false, u"[10; 20]", all},
               {true, VARD::CIniFile::kDefaultFrequencyIPE, all},
               {true, u"[10; x; 20]", {10, 20}},
               {true, u"10; 20", {}}};
  for (const auto& c : cases) {
    {
      // The inner block ends this object before the frequencies are asked for, so the result must
      // come from what Save stored.
      VARD::CIniFile settings;
      settings.SetUseExternalFrequency(c.external);
      settings.SetFrequencyIPE(c.text);
      settings.Save();
    }
    EXPECT_EQ(VARD::GetIpeFrequencies(), c.want) << UnicodeString(c.text);
  }
}

TEST(VardMeasuringType, ChecksAndFunctions) {
  EXPECT_EQ(VARD::GetMeasuringType(VARD::emClosedCircuitCheck), 0);
  EXPECT_EQ(VARD::GetMeasuringType(VARD::emShortCircuitCheck), 0);
  EXPECT_EQ(VARD::GetMeasuringType(VARD::emNone), 1);
  EXPECT_EQ(VARD::GetMeasuringType(VARD::emRISO), 1);
}

TEST(VardVisualChecks, FindCopiesTheDescription) {
  // Two entries share the name "Kabel", and the first one supplies the description. The leading
  // numbers differ, 0 against 1, so the name alone decides. Without a match the caller's entry
  // keeps its description.
  const VARD::CImpVisualCheckVec list = {{1, "Gehäuse", "G"}, {1, "Kabel", "K"}, {1, "Kabel", "K2"}};
  VARD::CImpVisualCheck entry{0, "Kabel", ""};
  EXPECT_TRUE(VARD::FindVisualCheck(entry, list));
  EXPECT_EQ(entry.Description, AnsiString("K"));
  VARD::CImpVisualCheck other{0, "Stecker", "x"};
  EXPECT_FALSE(VARD::FindVisualCheck(other, list));
  EXPECT_EQ(other.Description, AnsiString("x"));
}

// The value filed under TS1003 is translated and the class read from the result: "TS2" gives "SK
// II" and so 2. A value under TS1002 does not count, which is why the second row falls back to the
// entry's own list.
TEST(VardDeviceClasses, ProtectionClass) {
  const VARD::CSTRMap translation = {
      {"TS1", "SK I"}, {"TS2", "SK II"}, {"TS3", "SK III"}, {"TSX", "SK IV"}};
  using V = VARD::CClassificationValues;
  struct {
    V device, own;
    int want;
  } cases[] = {
      {{{"TS1003", "TS2"}}, {}, 2},
      {{{"TS1002", "TS2"}}, {{"TS1003", "TS3"}}, 3},         // the entry's own measurement
      {{{"TS1003", "TS1"}}, {{"TS1003", "TS3"}}, 1},         // own only when none found
      {{{"TS1003", "TS1"}, {"TS1003", "TS3"}}, {}, 3},       // a later match wins
      {{{"TS1003", "TS2"}, {"TS1003", "TSX"}}, {}, 2},       // no class keeps the result
      {{{"TS1003", "unknown"}}, {}, 0},                      // no translation
  };
  for (const auto& c : cases)
    EXPECT_EQ(VARD::GetProtectionClass(c.device, c.own, translation), c.want);
}

TEST(VardDeviceClasses, InsulationType) {
  using V = VARD::CClassificationValues;
  struct {
    V device, own;
    int want;
    bool found;
  } cases[] = {
      {{{"a", "TS1223"}, {"b", "TS1225"}}, {}, 2, true},
      {{{"a", "TS1227"}}, {{"a", "TS1222"}}, 5, true},
      {{{"a", "TS1226"}}, {{"a", "TS1224"}}, 3, true},
      {{{"TS1222", "x"}}, {}, 0, false},  // the value counts, not the name
      {{}, {}, 0, false},
  };
  for (const auto& c : cases) {
    // Set to false for each row, so that a true must come from this call and cannot be left over
    // from the row before.
    bool found = false;
    EXPECT_EQ(VARD::GetInsulationType(c.device, c.own, found), c.want);
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
