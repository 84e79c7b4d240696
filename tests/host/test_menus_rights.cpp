// Menu items and user rights as the host creates them through the loaded
// add-in's class factories and exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestHost.h"

namespace {

class MenusRights : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Load(VARD_ADDIN_PATH);
    host.CallPlova();
  }
  AW::FactoryFn Factory(const std::string& name) const {
    auto it = std::find_if(host.classes.begin(), host.classes.end(),
                           [&](const auto& c) { return c.first == name; });
    return it == host.classes.end() ? nullptr : it->second;
  }
  TH::TestHost host;
};

TEST_F(MenusRights, FactoriesMakeProxiesWithTheirOwnCounterparts) {
  for (const char* cls : {"CMenuItem", "CUserRights"}) {
    AW::FactoryFn factory = Factory(std::string("AW::") + cls);
    ASSERT_NE(factory, nullptr) << cls;
    void* proxy = factory(0);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(host.LiveLinks(cls), 1u) << cls;
    // The host deletes it: the link is forgotten, no "DelLink" follows.
    host.Call<void>(cls, "DelObject", proxy);
    EXPECT_EQ(host.CountCalls(std::string(cls) + ".DelLink"), 0) << cls;
  }
}

TEST_F(MenusRights, ClickOnAHostItemWithoutReceiverAsksNothing) {
  void* item = host.Call<void*>("CMenuItem", "NewObject", AW::TLink(77));
  ASSERT_NE(item, nullptr);
  host.callLog.clear();
  host.Call<void>("CMenuItem", "Click", item);
  EXPECT_TRUE(host.callLog.empty());
  host.Call<void>("CMenuItem", "DelObject", item);
}

}  // namespace
