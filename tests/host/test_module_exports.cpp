// The add-in's modules, lists and records as the host reaches them across
// the library boundary.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestHost.h"
#include "TesterHost.h"
#include "UiDriver.h"

namespace {

class ModuleExports : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Load(VARD_ADDIN_PATH);
    host.CallPlova();
    host.Init();
    for (auto& [h, l] : host.links) {
      if (l.cls == "CM_SafetyTester") safety = l.object;
      if (l.cls == "CM_FunctionTester") function = l.object;
    }
    ASSERT_NE(safety, nullptr);
    ASSERT_NE(function, nullptr);
  }
  static bool Truth(std::int32_t w) { return (w & 0xFF) != 0; }
  TH::TestHost host;
  TH::TesterHost testers{host};
  void* safety = nullptr;
  void* function = nullptr;
};

TEST_F(ModuleExports, ModulesAnswerThroughTheirBaseClassExports) {
  UnicodeString text;
  EXPECT_EQ(host.Call<UnicodeString*>("AModule", "GetCaption", &text, safety), &text);
  EXPECT_EQ(text, u"VARDOLIN R8");
  host.Call<UnicodeString*>("AModule", "GetVersionText", &text, function);
  EXPECT_EQ(text, u"11.314.2205.18");
  for (const char* m : {"Open", "Close", "IsActive"})
    EXPECT_TRUE(Truth(host.Call<std::int32_t>("AModule", m, safety))) << m;
  EXPECT_FALSE(Truth(host.Call<std::int32_t>("AModule", "HasHelp", safety)));
  EXPECT_FALSE(Truth(host.Call<std::int32_t>("AM_Tester", "HasWorkStepDialog", safety,
                                             std::intptr_t(1))));
  EXPECT_FALSE(Truth(host.Call<std::int32_t>("AM_FunctionTester", "ConvertToChart", function,
                                             std::intptr_t(1), std::intptr_t(2),
                                             std::intptr_t(3), std::intptr_t(4))));
  // No tester is connected: the search reports nothing.
  EXPECT_FALSE(testers.RunDetectTester(safety));
  EXPECT_FALSE(testers.RunDetectDevices(function));
  EXPECT_TRUE(testers.detectionEvents.empty());
  EXPECT_EQ(host.Call<std::int32_t>("AObject", "GetAddInCID", function),
            host.Call<std::int32_t>("AObject", "GetAddInCID", function));
  EXPECT_EQ(host.CountCalls("GetCID VARD::CFTModule"), 2);
}

TEST_F(ModuleExports, ResultListProxiesCrossTheBoundary) {
  const AW::TLink list = testers.NewHostResults();
  void* proxy = host.Call<void*>("CResults", "NewObject", list);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(host.Call<AW::TLink>("CResults", "GetTransferBuffer", AW::TLink(0), proxy), list);
  EXPECT_EQ(host.Call<std::int32_t>("CResults", "GetVersion", AW::TLink(0)), 1);
  host.Call<void>("CResults", "DelObject", proxy);
  EXPECT_EQ(host.CountCalls("CResults.DelLink"), 0);
  // The registered factory makes an owning proxy with its own host list.
  auto it = std::find_if(host.classes.begin(), host.classes.end(),
                         [](const auto& c) { return c.first == "AW::CValues"; });
  ASSERT_NE(it, host.classes.end());
  void* owned = it->second(0);
  EXPECT_EQ(host.LiveLinks("CValues"), 1u);
  host.Call<void>("CValues", "DelObject", owned);
}

TEST_F(ModuleExports, NewObjectWithoutHandleAsserts) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  ui.Answer(Platform::IDYES);
  EXPECT_ANY_THROW(host.Call<void*>("CValues", "NewObject", AW::TLink(0)));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("_AW_LinkSupport\nLine 98"), std::string::npos);
}

}  // namespace
