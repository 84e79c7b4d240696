// A test host with its module and tester classes, linked in-process, and a
// scripted user interface.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "InProcessHost.h"
#include "TestHost.h"
#include "TesterHost.h"
#include "UiDriver.h"

class TesterFixture : public ::testing::Test {
 protected:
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
  TestSupport::LinkedRecord linked{host};
};
