// The device add-in object linked to a test host in this process: the host
// answers for the add-in's file and folder in its installation. The add-in's
// link, its version record, the link record and the kept folders are put back
// after each test.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "AWU_AddIn.h"
#include "BTL_Paths.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "VARD_AddIn.h"
#include "VARD_i18n.h"
#include "_AW_LinkSupport.h"

class AddInFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRecord_ = AW::GetLinkRecord();
    AW::SetLinkRecord(&host.Record());
    savedLink_ = addIn.GetLink();
    savedInfo_ = addIn.VersionInfo();
    addIn.SetLink(1);  // linked: the host answers for the add-in's file and folder
    host.addInFileName = u"VARDOLIN_R8.so";
    host.addInPath = U16(host.Installation().Path("AddIns/VARDOLIN_R8/"));
    // The add-in's text file, installed as the build installs it.
    std::ifstream texts(VARD_ADDIN_FOLDER "/Data/AddIn_VARDOLIN_R8_ger.ids", std::ios::binary);
    host.Installation().WriteFile("AddIns/VARDOLIN_R8/Data/AddIn_VARDOLIN_R8_ger.ids",
                                  std::string(std::istreambuf_iterator<char>(texts), {}));
    VARD::SetIDSFolder(UnicodeString(host.addInPath), false);
    BTL::ResetFolderCaches();  // the folders are this test's installation's
  }
  void TearDown() override {
    ReleaseMenus();
    BTL::ResetFolderCaches();
    addIn.SetVersionInfo(savedInfo_);
    addIn.SetLink(savedLink_);
    AW::SetLinkRecord(previousRecord_);
  }
  static std::u16string U16(const std::string& s) {
    return std::u16string(UnicodeString::FromUtf8(s).view());
  }
  // The host owns the menu items the add-in made at start-up; here the
  // fixture stands in for it.
  void ReleaseMenus() {
    for (auto& [handle, link] : host.links) {
      auto it = host.menus.items.find(handle);
      const bool inMenu = it != host.menus.items.end() && (it->second.menu || it->second.parent);
      if (link.live && link.cls == "CMenuItem" && inMenu)
        delete static_cast<AW::CMenuItem*>(link.object);
    }
    VARD::CCmdReceiver& r = VARD::TheAddIn();
    for (AW::CMenuItem** item :
         {&r.fMI_Main2, &r.fMI_ImportFile, &r.fMI_ImportDevice, &r.fMI_ExportFile,
          &r.fMI_ExportDevice, &r.fMI_Info2, &r.fMI_Manual2, &r.fMI_Help2, &r.fMI_Main5,
          &r.fMI_Info5, &r.fMI_Manual5, &r.fMI_Help5, &r.fMI_Preferences2, &r.fMI_Preferences5})
      *item = nullptr;
  }
  // The add-in's version record as it was before the test.
  const BTL::CVersionInfo& SavedInfo() const { return savedInfo_; }

  TH::TestHost host;
  AWU::AAddIn& addIn = VARD::TheAddIn();

 private:
  AW::HostLinkRecord* previousRecord_ = nullptr;
  AW::TLink savedLink_ = 0;
  BTL::CVersionInfo savedInfo_;
};
