// The add-in's modules, lists and records as the host reaches them across
// the library boundary.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestHost.h"
#include "TesterHost.h"
#include "UiDriver.h"

namespace {

// Drives the loaded add-in through its exports, called by class and function name, with the two
// tester modules as targets. SetUp loads the library, calls CallPlova and Init, and only then
// searches the host's links for the module objects. A module that is not found ends SetUp with a
// fatal failure, so no test body runs on a null pointer. `testers` is built on `host` and must
// stay declared after it.
class ModuleExports : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Load(VARD_ADDIN_PATH);
    host.CallPlova();
    host.Init();
    for (auto& [h, l] : host.links) {
      if (l.cls == "CM_SafetyTester") safety = l.object;
      if (l.cls == "CM_FunctionTester") {
        function = l.object;
        // The handle is kept beside the object because the host's call log names modules by
        // handle.
        functionLink = h;
      }
    }
    ASSERT_NE(safety, nullptr);
    ASSERT_NE(function, nullptr);
  }
  // Only the low byte of the returned word decides, whatever the upper three hold: 0x100 is false,
  // 0x101 is true.
  static bool Truth(std::int32_t w) { return (w & 0xFF) != 0; }
  TH::TestHost host;
  TH::TesterHost testers{host};
  void* safety = nullptr;
  void* function = nullptr;
  AW::TLink functionLink = 0;
};

TEST_F(ModuleExports, ModulesAnswerThroughTheirBaseClassExports) {
  UnicodeString text;
  // The text comes back through the address passed first, and the export must return that same
  // address.
  EXPECT_EQ(host.Call<UnicodeString*>("AModule", "GetCaption", &text, safety), &text);
  EXPECT_EQ(text, u"Vardolin Prüftechnik GmbH - VARDOLIN R8 - Sicherheitsprüfung");
  host.Call<UnicodeString*>("AModule", "GetCaption", &text, function);
  EXPECT_EQ(text, u"Vardolin Prüftechnik GmbH - VARDOLIN R8 - Funktionstest");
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
  // No tester answers: both modules say so, and the second does not search again.
  EXPECT_FALSE(testers.RunDetectTester(safety));
  // The count after the first search is the reference: an unchanged count after the second
  // module's call proves that no further search took place.
  const std::size_t events = testers.detectionEvents.size();
  EXPECT_FALSE(testers.RunDetectDevices(function));
  EXPECT_EQ(testers.detectionEvents.size(), events);
  // rfind with position 0 matches only at the start of the event, so this is a prefix test.
  for (const std::string& e : testers.detectionEvents)
    EXPECT_EQ(e.rfind("OnTesterFound", 0), std::string::npos) << e;
  // The class id is the one the host gave the module's own registered class.
  const auto own = std::find_if(host.classes.begin(), host.classes.end(),
                                [](const auto& c) { return c.first == "VARD::CFTModule"; });
  ASSERT_NE(own, host.classes.end());
  // Class ids count from 1 in the order of registration: the entry at index 0 has id 1, the one at
  // index 4 has id 5.
  EXPECT_EQ(host.Call<std::int32_t>("AObject", "GetAddInCID", function),
            static_cast<std::int32_t>(own - host.classes.begin()) + 1);
  EXPECT_EQ(host.CountCalls("GetCID VARD::CFTModule"), 1);
}

TEST_F(ModuleExports, HostStreamsReachTheModules) {
  Classes::TMemoryStream m;
  // The write leaves the position at 4, behind the text. A module that wrote or rewound in the
  // next three calls would change the text or the position.
  m.Write("kept", 4);
  auto* stream = static_cast<Classes::TStream*>(&m);
  // Modules without data of their own write nothing, and leave the position.
  host.Call<void>("AM_Tester", "GetMemo", safety, std::intptr_t(1), stream);
  host.Call<void>("AM_Tester", "GetImage", function, std::intptr_t(1), stream);
  host.Call<void>("AObject", "Write", function, stream);
  EXPECT_EQ(m.Text(), "kept");
  EXPECT_EQ(m.GetPosition(), 4);
  // Reading starts at the beginning of the host's stream.
  host.Call<void>("AObject", "Read", safety, stream);
  EXPECT_EQ(m.GetPosition(), 0);
}

TEST_F(ModuleExports, ResultDialogAndDrawingGoThroughTheTransferList) {
  const AW::TLink list = testers.NewHostTransfers({"a", "b"});
  void* transfers = host.Call<void*>("CTransfers", "NewObject", list);
  const AW::TLink results = testers.NewHostResults();
  void* resultsProxy = host.Call<void*>("CResults", "NewObject", results);
  // Cleared after the proxies are made, so that the log holds only what the dialog call causes.
  host.callLog.clear();
  host.Call<void>("AM_FunctionTester", "ExecuteResultDialog", function, std::intptr_t(5),
                  resultsProxy, transfers);
  // Lookups of host functions are left out of the comparison; the remaining calls must match in
  // number, order and arguments.
  std::vector<std::string> calls;
  for (const std::string& l : host.callLog)
    if (l.rfind("GetFunction", 0) != 0) calls.push_back(l);
  const std::string L = std::to_string(list);
  // The add-in was given proxies, but the host must see its own handles again: the module's link,
  // the 5 passed through, then the results and the transfer list. Both items are fetched before
  // the dialog is called.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "CTransfers.GetCount " + L, "CTransfers.GetItem " + L + " 0",
                       "CTransfers.GetItem " + L + " 1",
                       "CM_FunctionTester.ExecuteResultDialog " + std::to_string(functionLink) +
                           " 5 " + std::to_string(results) + " " + L}));
  // The dialog's streams rewound the items; drawing builds a stream over the
  // item (rewinding it again) and draws nothing.
  Classes::TStream* itemStream = testers.transfers[list][1]->Stream;
  EXPECT_EQ(itemStream->GetPosition(), 0);
  // Moved off the start on purpose: the position is already 0 after the dialog, so only a change
  // from 1 back to 0 shows that drawing rewinds.
  itemStream->SetPosition(1);
  EXPECT_FALSE(Truth(host.Call<std::int32_t>(
      "AM_FunctionTester", "DrawResult", function, std::intptr_t(1), std::intptr_t(2),
      std::intptr_t(3), static_cast<void*>(testers.transfers[list][1].get()), std::intptr_t(4))));
  EXPECT_EQ(itemStream->GetPosition(), 0);
  host.Call<void>("CResults", "DelObject", resultsProxy);
  host.Call<void>("CTransfers", "DelObject", transfers);
  EXPECT_TRUE(host.linkErrors.empty());
}

// Contrasts two kinds of proxy. One wraps a list the host already has, hands out the same handle
// and is deleted without a "DelLink"; the other comes from the registered factory, called with 0,
// and brings a new host link of its own.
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

// The scripted answer must be in place before the call, because the assertion shows a message box
// and waits for a reply.
TEST_F(ModuleExports, NewObjectWithoutHandleAsserts) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  ui.Answer(Platform::IDYES);
  // Starts as a non-null address, so that the null found afterwards can only have come from the
  // call.
  void* made = &ui;
  EXPECT_NO_THROW(made = host.Call<void*>("CValues", "NewObject", AW::TLink(0)));
  EXPECT_EQ(made, nullptr);  // the thrown assertion stays in the add-in
  // Must be a fatal check, since the next line reads the first box.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("_AW_LinkSupport\nLine 98"), std::string::npos);
}

}  // namespace
