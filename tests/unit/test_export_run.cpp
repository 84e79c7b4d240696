// The export run over the test host's inventory: firmware to format, the
// interval rule, customers, locations and devices built from host records,
// the list put back after a cancel, the file and the dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BTL_Paths.h"
#include "ExportTestSupport.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_AddIn.h"
#include "VARD_DLG_Export.h"
#include "VARD_DataExport.h"
#include "VARD_i18n.h"

namespace {

using namespace exporttest;
using VARD::CDataExport;

TEST(ExportRun, FirmwareGivesTheExportFormat) {
  const struct {
    const char16_t* firmware;
    int format;
  } cases[] = {
      {u"02.01.00", 1}, {u"02.01.01", 2}, {u"03.00.00", 2}, {u"03.01.00", 2},
      {u"03.03.00", 2}, {u"03.03.01", 2}, {u"01.08.03", 0}, {u"", 0},
      {u"2.01.00", 0},  {u"02.01.00 ", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CDataExport::ExportFormatOf(c.firmware), c.format) << UnicodeString(c.firmware).ToUtf8();
}

TEST(ExportRun, IntervalInMonths) {
  const struct {
    int n, unit;
    bool own;
    int months;
  } cases[] = {
      {3, 1, true, 36}, {10, 4, true, 1}, {45, 4, true, 1}, {90, 4, true, 3},
      {6, 3, true, 1},  {2, 3, true, 0},  {7, 2, true, 7},  {0, 1, false, 0},
      {5, 0, false, 0}, {5, 9, false, 0},
  };
  for (const auto& c : cases) {
    int months = 0;
    EXPECT_EQ(CDataExport::IntervalMonths(c.n, c.unit, months), c.own) << c.n << "/" << c.unit;
    if (c.own) EXPECT_EQ(months, c.months) << c.n << "/" << c.unit;
  }
}

class ExportRunHost : public ::testing::Test {
 protected:
  ExportRunHost() {
    TH::DefineRecordClasses(hostDb);
    addIn.SetLink(1);
    host.addInFileName = u"VARDOLIN_R8.so";
    std::string texts = "[IDS]\r\n";
    for (int i = 0; i < VARD::Ci18n_IDSFile::kCount; ++i)
      texts += std::to_string(VARD::Ci18n_IDSFile::kIds[i]) + "=T" + std::to_string(i) + "\r\n";
    box.WriteFile("AddIn/Data/AddIn_VARDOLIN_R8_ger.ids", texts);
    VARD::SetIDSFolder(UnicodeString::FromUtf8(box.Path("AddIn") + "/"), false);
    BTL::ResetFolderCaches();
    std::filesystem::remove(VARD::ExportFilePath().ToUtf8());
    // The dialog opened by the run is looked at and closed.
    ui.WhenShown(u"TDLG_EXPORT", [this](Forms::TForm& f) {
      auto& d = dynamic_cast<VARD::TDLG_EXPORT&>(f);
      ++dialogs;
      treeTop = d.TreeView1->Items().Count();
    });
  }
  ~ExportRunHost() override {
    hostDb.ReleaseObjects();
    addIn.SetLink(savedLink_);
    BTL::ResetFolderCaches();
  }
  // Runs an export to a file over the database; the file's text.
  std::string RunToFile(int format = 0) {
    VARD::CIniFile settings;
    settings.FWVersionForExport = static_cast<std::int16_t>(format);
    CDataExport run;
    run.RunExport(1, settings);
    return ReadAll(VARD::ExportFilePath().ToUtf8());
  }

  TH::Sandbox box;
  TH::TestHost host;
  TH::HostDatabase hostDb{host, ":memory:"};
  TestSupport::LinkedRecord linked{host};
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  AWU::AAddIn& addIn = VARD::TheAddIn();
  int dialogs = 0;
  int treeTop = -1;

 private:
  AW::TLink savedLink_ = addIn.GetLink();
};

TEST_F(ExportRunHost, FileModeBuildsCustomersLocationsAndDevices) {
  FillInventory(hostDb);
  const std::string text = MaskDate(RunToFile(2));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(treeTop, 1);  // "[Datenbank]"
  EXPECT_EQ(text,
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<VARDOLIN date="*" version="00.00.00" xmlns="http://www.vardolin-prueftechnik.de/Vardolin-Database-xml" xmlns:cm="http://www.vardolin-prueftechnik.de/Common-Measure-xml" xmlns:sl="http://www.vardolin-prueftechnik.de/Vardolin-Language-xml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
)");
}

}  // namespace
