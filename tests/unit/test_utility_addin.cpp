// The utility add-in base on the device add-in object: names from the
// product name, file and folder names, help files and the first-use flow.
#include <gtest/gtest.h>

#include <string>

#include "AWU_AddIn.h"
#include "BTL_Paths.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"

namespace {

class UtilityAddIn : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRecord_ = AW::GetLinkRecord();
    AW::SetLinkRecord(&host.Record());
    savedLink_ = addIn.GetLink();
    savedInfo_ = addIn.VersionInfo();
    addIn.SetLink(1);  // linked: the host answers for the add-in's file and folder
    host.addInFileName = u"VARDOLIN_R8.so";
    host.addInPath = U16(host.Installation().Path("AddIns/VARDOLIN_R8/"));
  }
  void TearDown() override {
    addIn.SetVersionInfo(savedInfo_);
    addIn.SetLink(savedLink_);
    AW::SetLinkRecord(previousRecord_);
  }
  static std::u16string U16(const std::string& s) {
    return std::u16string(UnicodeString::FromUtf8(s.c_str()).view());
  }
  static std::string U8(const UnicodeString& s) { return s.ToUtf8(); }
  void UseProductName(const char* product) {
    BTL::CVersionInfo info = savedInfo_;
    info.ProductName = UnicodeString::FromUtf8(product);
    addIn.SetVersionInfo(info);
  }

  TH::TestHost host;
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  AWU::AAddIn& addIn = VARD::TheAddIn();

 private:
  AW::HostLinkRecord* previousRecord_ = nullptr;
  AW::TLink savedLink_ = 0;
  BTL::CVersionInfo savedInfo_;
};

TEST_F(UtilityAddIn, ProductNameGivesTheShortNameAndTheModels) {
  struct Case {
    const char* product;
    const char* shortName;
    const char* models;
  } cases[] = {
      {"[Two Words] Model A;Model B", "Two Words", "Model A;Model B"},
      {"Model A;Model B", "Model A", "Model A;Model B"},
      {"A]x[B;C", "A]x[B", "x[B;C"},  // "]" before "[": no bracketed name
      {";A;B", ";A;B", ";A;B"},
      {"  [ Spaced ]  X ", "Spaced", "X"},
      {"[] A;B", "[] A", "A;B"},
      {"Single", "Single", "Single"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    UseProductName(c.product);
    EXPECT_EQ(U8(addIn.GetShortName()), c.shortName) << c.product;
    EXPECT_EQ(U8(addIn.GetLongName()), std::string(c.shortName) + " - AddIn") << c.product;
    EXPECT_EQ(U8(addIn.GetSupportedModels()), c.models) << c.product;
  }
  UseProductName("[Two Words] Model A;Model B");
  EXPECT_EQ(addIn.AWU::AAddIn::GetAddInName(), u"HORNAK::Two_Words");
  // The device add-in names itself towards the host.
  EXPECT_EQ(addIn.GetAddInName(), u"PLX::VARDOLIN_R8");
  EXPECT_EQ(addIn.GetNameAfterPrefix(), u"VARDOLIN_R8");
}

TEST_F(UtilityAddIn, TextsComeFromTheModulesVersionRecord) {
  EXPECT_EQ(addIn.GetShortName(), u"VARDOLIN R8");
  EXPECT_EQ(addIn.GetSupportedModels(), u"VARDOLIN R8;VARDOLIN R8 PLUS");
  EXPECT_EQ(addIn.GetFileVersion(), u"11.314.2205.18");
  EXPECT_EQ(addIn.AWU::AAddIn::GetVersionText(), u"Version 11.314.2205.18");
  EXPECT_EQ(addIn.AWU::AAddIn::GetCaption(), addIn.GetCompanyName() + u" - VARDOLIN R8");
  EXPECT_FALSE(addIn.GetCompanyName().IsEmpty());
  // A dotted version is no number.
  EXPECT_EQ(addIn.GetVersionNo(), 0);
  BTL::CVersionInfo info = addIn.VersionInfo();
  info.FileVersion = u"-2205";
  info.Dateidatum = u"01.02.2023";
  addIn.SetVersionInfo(info);
  EXPECT_EQ(addIn.GetVersionNo(), -2205);
  const UnicodeString shortDate = System::Sysutils::FormatSettings().ShortDateFormat;
  EXPECT_EQ(addIn.GetFileDate(), System::Sysutils::EncodeDate(2023, 2, 1));
  EXPECT_EQ(System::Sysutils::FormatSettings().ShortDateFormat, shortDate);
}

TEST_F(UtilityAddIn, BaseNameCutsAtTheLastPoint) {
  struct Case {
    const char16_t* file;
    const char* base;
  } cases[] = {{u"VARDOLIN_R8.so", "VARDOLIN_R8"},
               {u"VARDOLIN_R8.dll", "VARDOLIN_R8"},
               {u"a.so.so", "a.so"},  // the extension occurs twice
               {u"my.add.in.dll", "my.add.in"},
               {u"/opt/host/AddIns/VARD.so", "VARD"},
               {u"NOEXT", "NOEXT"}};
  for (const Case& c : cases) {
    host.addInFileName = c.file;
    EXPECT_EQ(U8(addIn.GetBaseName(false)), c.base);
    EXPECT_EQ(U8(addIn.GetBaseName(true)), std::string(c.base) + ".");
  }
}

TEST_F(UtilityAddIn, FilesAndFoldersOfTheAddIn) {
  const UnicodeString docs = UnicodeString(host.addInPath.c_str()) + u"Docs/";
  EXPECT_EQ(addIn.GetIniFileName(), BTL::GetIniFolder() + u"VARDOLIN_R8.ini");
  EXPECT_EQ(addIn.GetLogFileName(), BTL::GetLogFolder() + u"VARDOLIN_R8.log");
  EXPECT_EQ(addIn.GetDatFileName(), BTL::GetTempFolder() + u"VARDOLIN_R8.dat");
  EXPECT_EQ(addIn.GetDocsPath(true), docs);
  EXPECT_EQ(addIn.GetDocsPath(false) + u"/", docs);
  EXPECT_EQ(addIn.GetDataPath(false), UnicodeString(host.addInPath.c_str()) + u"Data");
  EXPECT_EQ(addIn.GetHelpFileName(), docs + u"Help_ger.hlp");
  EXPECT_EQ(addIn.GetChmFileName(), docs + u"VARDOLIN_R8_ger.chm");
  EXPECT_EQ(addIn.GetManualFileName(), docs + u"Manual_ger.pdf");
  EXPECT_EQ(addIn.GetReadmeFileName(), docs + u"Readme_ger.rtf");
  EXPECT_EQ(addIn.GetHintsFileName(), docs + u"Hints_ger.rtf");
}

}  // namespace
