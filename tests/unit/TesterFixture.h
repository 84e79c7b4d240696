// A test host with its module and tester classes, linked in-process, and a
// scripted user interface.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "TestHost.h"
#include "TesterHost.h"
#include "UiDriver.h"
#include "_AW_LinkSupport.h"

class TesterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = AW::GetLinkRecord();
    AW::SetLinkRecord(&host.Record());
    // The add-in's exports, as PLOVA would hand them over.
    static AW::ExportTable exports{&KW::FindExportedFunction};
    host.Record().Exports = &exports;
  }
  void TearDown() override { AW::SetLinkRecord(previous_); }
  // Calls whose log line starts with the prefix, in order.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : host.callLog)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }

  TH::TestHost host;
  TH::TesterHost testers{host};
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};

 private:
  AW::HostLinkRecord* previous_ = nullptr;
};
