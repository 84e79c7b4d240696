// The device add-in object linked to a test host in this process: the host
// answers for the add-in's file and folder in its installation. The add-in's
// link, its version record and the link record are put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "AWU_AddIn.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "VARD_AddIn.h"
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
  }
  void TearDown() override {
    addIn.SetVersionInfo(savedInfo_);
    addIn.SetLink(savedLink_);
    AW::SetLinkRecord(previousRecord_);
  }
  static std::u16string U16(const std::string& s) {
    return std::u16string(UnicodeString::FromUtf8(s).view());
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
