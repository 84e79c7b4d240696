// The add-in library as the host sees it: loaded with dlopen, linked through
// PLOVA and PLOVA_RO, reached through its exported methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "SysUtils.h"
#include "TestHost.h"
#include "UiDriver.h"

namespace {

// Drives the loaded add-in as a host would and checks what crosses the link: the record, the class
// factories, the exported methods and the calls the add-in makes back. The fixture only loads the
// library; each test calls PLOVA itself, so that it can first refuse the interface, take away a
// host method or run PLOVA_RO. PLOVA fills the record and host.classes, and Init then makes the
// modules and hands over the form classes. Tests that expect an assertion install a ScriptedUi
// first, queue its answer and read the message from ui.boxes.
class HostLink : public ::testing::Test {
 protected:
  void SetUp() override { host.Load(VARD_ADDIN_PATH); }
  TH::TestHost host;
};

TEST_F(HostLink, RefusedInterfaceLeavesRecordUntouched) {
  host.acceptInterface = false;
  // Values other than zero, so that a record cleared on refusal would be noticed as well as one
  // filled in.
  host.Record().Magic = 1;
  host.Record().Version = 2;
  host.CallPlova();
  ASSERT_EQ(host.interfaceChecks.size(), 1u);
  EXPECT_EQ(host.interfaceChecks[0].first, 0x53462B41u);
  EXPECT_EQ(host.interfaceChecks[0].second, 1100u);
  EXPECT_EQ(host.Record().Magic, 1u);
  EXPECT_EQ(host.Record().Version, 2u);
  EXPECT_TRUE(host.Record().AddInName.IsEmpty());
  EXPECT_EQ(host.Record().AddIn, nullptr);
  EXPECT_EQ(host.Record().Exports, nullptr);
  EXPECT_TRUE(host.classes.empty());
  // No host function may be looked up before the host has accepted the interface.
  EXPECT_EQ(host.CountCalls("GetFunction"), 0);
}

TEST_F(HostLink, PlovaRoWritesOnlyTheDefinitionNumber) {
  host.CallPlovaRo();
  EXPECT_EQ(host.Record().DBDefNo, 11000);
  EXPECT_EQ(host.Record().Magic, 0u);
  EXPECT_EQ(host.Record().AddIn, nullptr);
  // PLOVA_RO must do its work without calling back into the host.
  EXPECT_TRUE(host.callLog.empty());
  // A later PLOVA works as if PLOVA_RO had not run.
  host.CallPlova();
  EXPECT_EQ(host.Record().Magic, 0x53462B41u);
  EXPECT_EQ(host.Record().DBDefNo, 11000);
}

TEST_F(HostLink, PlovaFillsTheRecordAndHandsOverEveryClassOnce) {
  host.CallPlova();
  const AW::HostLinkRecord& r = host.Record();
  EXPECT_EQ(r.Magic, 0x53462B41u);
  // The number is stored with its lowest byte first: 41 2B 46 53 in hexadecimal, which reads
  // "A+FS" in memory.
  EXPECT_EQ(std::memcmp(&r.Magic, "A+FS", 4), 0);
  EXPECT_EQ(r.Version, 1100u);
  EXPECT_EQ(r.AddInName, u"PLX::VARDOLIN_R8");
  EXPECT_GE(r.AddInName.RefCount(), 1);
  ASSERT_NE(r.AddIn, nullptr);
  ASSERT_NE(r.Exports, nullptr);
  EXPECT_EQ(host.CountCalls("LinkAddIn"), 1);
  // Every registered class by its qualified name, each once.
  std::vector<std::string> names;
  for (const auto& c : host.classes) names.push_back(c.first);
  std::sort(names.begin(), names.end());
  // Comparing the whole sorted list catches a missing class, an extra one and one handed over
  // twice. A newly registered class has to be added here at its place in byte order.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "AW::CEvalItems",     "AW::CLST",          "AW::CLST_Customer",
                       "AW::CLST_Inventory", "AW::CLST_Machine",  "AW::CMenuItem",
                       "AW::CResults",       "AW::CRoContainer",  "AW::CRoCursor",
                       "AW::CRoDatabase",    "AW::CRoDbToDbDataCopier", "AW::CRoObjectDef",
                       "AW::CRoRecord",      "AW::CScript",       "AW::CStdTransferInStream",
                       "AW::CTransfers",
                       "AW::CUserRights",    "AW::CValues",       "VARD::CAddIn",
                       "VARD::CFTModule",    "VARD::CFunctionTester", "VARD::CSTester",
                       "VARD::CSTester_Modul", "ZQRO::AwCDatabase"}));
  for (const auto& c : host.classes) EXPECT_NE(c.second, nullptr) << c.first;
  // The registry is freed: a second PLOVA hands nothing over but asserts (no
  // registry), which the unattended driver answers with Yes.
  const std::size_t count = host.classes.size();
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  // No lets the assertion pass, so the call runs on beyond it and the unchanged class count covers
  // that path too.
  ui.Answer(Platform::IDNO);
  host.CallPlova();
  EXPECT_EQ(host.classes.size(), count);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("AW_RegisteredClasses\nLine 152"), std::string::npos);
}

TEST_F(HostLink, NoExceptionCrossesIntoTheHost) {
  host.CallPlova();
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  // A second PLOVA asserts (the registry was handed over); the user lets the
  // assertion throw, and PLOVA still returns normally.
  ui.Answer(Platform::IDYES);
  EXPECT_NO_THROW(host.CallPlova());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("AW_RegisteredClasses\nLine 152"), std::string::npos);
  // The record filled by the first PLOVA survives the failed second one.
  EXPECT_EQ(host.Record().Magic, 0x53462B41u);
  // Exports and factories called with arguments that raise return their
  // failure value.
  ui.Answer(Platform::IDYES);
  // Starts as a valid address, so the null checked below can only come from the call's result.
  void* item = &ui;
  EXPECT_NO_THROW(item = host.Call<void*>("CMenuItem", "NewObject", AW::TLink(0)));
  EXPECT_EQ(item, nullptr);
  EXPECT_NE(ui.boxes.back().text.ToUtf8().find("_AW_LinkSupport\nLine 98"), std::string::npos);
  host.Withdraw("CMenuItem", "NewLink");
  const auto factory = std::find_if(host.classes.begin(), host.classes.end(),
                                    [](const auto& c) { return c.first == "AW::CMenuItem"; });
  ASSERT_NE(factory, host.classes.end());
  ui.Answer(Platform::IDYES);
  void* made = &ui;
  EXPECT_NO_THROW(made = factory->second(0));
  EXPECT_EQ(made, nullptr);
  EXPECT_NE(ui.boxes.back().text.ToUtf8().find("_AW_LinkSupport\nLine 52"), std::string::npos);
  // One box for each of the three failures, so none of them was reported twice.
  EXPECT_EQ(ui.boxes.size(), 3u);
}

TEST_F(HostLink, FindExportedFunctionIsExactAndCaseSensitive) {
  host.CallPlova();
  struct Case {
    const char* cls;
    const char* method;
    bool found;
  } cases[] = {{"AAddIn", "Init", true},       {"aaddin", "Init", false},
               {"AAddIn", "init", false},      {"AAddIn", "NoSuchMethod", false},
               {"AAddIn", "DoJSONCommand", true}, {"AObject", "DelObject", true},
               {"", "", false}};
  // Runs through exact names, names differing only in case, an unknown method and empty names;
  // those not found must give null.
  for (const Case& c : cases)
    EXPECT_EQ(host.FindExport(c.cls, c.method) != nullptr, c.found) << c.cls << "." << c.method;
}

TEST_F(HostLink, InitCreatesBothModulesOnceThroughTheirOwnHostClasses) {
  host.CallPlova();
  host.Init();
  EXPECT_EQ(host.LiveLinks("CM_SafetyTester"), 1u);
  EXPECT_EQ(host.LiveLinks("CM_FunctionTester"), 1u);
  // A live link under either of these names would mean that a module was linked through a host
  // class other than its own.
  EXPECT_EQ(host.LiveLinks("CM_Device"), 0u);
  EXPECT_EQ(host.LiveLinks("AM_Tester"), 0u);
  // A second Init makes no second module.
  host.Init();
  EXPECT_EQ(host.LiveLinks("CM_SafetyTester"), 1u);
  EXPECT_EQ(host.LiveLinks("CM_FunctionTester"), 1u);
}

TEST_F(HostLink, ModuleMadeByTheHostIsNotMadeAgainByInit) {
  host.CallPlova();
  auto factory = [&](const char* type) {
    auto it = std::find_if(host.classes.begin(), host.classes.end(),
                           [&](const auto& c) { return c.first == type; });
    EXPECT_NE(it, host.classes.end()) << type;
    // An unknown type gives null after the failed expectation, so the caller's ASSERT_NE stops the
    // test before a null factory is called.
    return it == host.classes.end() ? nullptr : it->second;
  };
  // The host creates both modules through their factories before Init.
  for (const char* type : {"VARD::CFTModule", "VARD::CSTester_Modul"}) {
    auto make = factory(type);
    ASSERT_NE(make, nullptr);
    // Given link 0, the factory makes the host counterpart itself, which is why the live links
    // count 1 before Init.
    ASSERT_NE(make(0), nullptr);
  }
  EXPECT_EQ(host.LiveLinks("CM_FunctionTester"), 1u);
  EXPECT_EQ(host.LiveLinks("CM_SafetyTester"), 1u);
  host.Init();
  EXPECT_EQ(host.LiveLinks("CM_FunctionTester"), 1u);
  EXPECT_EQ(host.LiveLinks("CM_SafetyTester"), 1u);
  // A factory call after Init makes a further module.
  ASSERT_NE(factory("VARD::CSTester_Modul")(0), nullptr);
  // The check for an existing module belongs to Init, not to the factory: 1 from before plus this
  // one makes 2.
  EXPECT_EQ(host.LiveLinks("CM_SafetyTester"), 2u);
}

TEST_F(HostLink, GetAddInCIDAsksWithTheMostDerivedTypeName) {
  host.CallPlova();
  host.Init();
  for (auto& [h, l] : host.links) {
    if (l.cls != "CM_SafetyTester") continue;
    const std::int32_t cid = host.Call<std::int32_t>("AObject", "GetAddInCID", l.object);
    EXPECT_GT(cid, 0);
  }
  // The method is called under AObject, yet the host is asked for the derived class. The count of
  // 1 also proves that the loop above met a safety tester link; with none, its inner check would
  // never run.
  EXPECT_EQ(host.CountCalls("GetCID VARD::CSTester_Modul"), 1);
}

TEST_F(HostLink, QueuedFormClassesReachRegisterFormClassAtInit) {
  host.CallPlova();
  host.Init();
  // Exactly the form classes of the add-in's form creators arrive, each once.
  std::vector<std::string> forms = host.registeredFormClasses;
  std::sort(forms.begin(), forms.end());
  // Byte order puts capitals before small letters, so TDLG_EXPORT comes before TDLG_EditRecord.
  EXPECT_EQ(forms, (std::vector<std::string>{"TDLG_Column", "TDLG_EXPORT", "TDLG_EditRecord",
                                             "TDLG_Filter", "TDLG_FirstUseInfo", "TDLG_HazardClass",
                                             "TDLG_IMPORT",
                                             "TDLG_MeasureTripleValue", "TDLG_MsgTest",
                                             "TDLG_PRCD_TEST", "TDLG_PREFS", "TDLG_PROGBAR",
                                             "TDLG_PS_Activ", "TDLG_ReadMe", "TDLG_SC_Test",
                                             "TDLG_TestDate", "TINFO_DLG"}));
  // Seventeen classes are registered through one lookup of the host function, which is then
  // reused.
  EXPECT_EQ(host.Resolutions("CAddIn", "RegisterFormClass"), 1);
}

TEST_F(HostLink, TextExportsStayValidUntilTheNextTextExport) {
  host.CallPlova();
  void* addIn = host.Record().AddIn;
  const char16_t* name = host.Call<const char16_t*>("AAddIn", "GetAddInName", addIn);
  // The text is compared before the next text export is called, because the returned pointer need
  // not hold beyond that.
  EXPECT_EQ(std::u16string(name), u"PLX::VARDOLIN_R8");
  const char16_t* version = host.Call<const char16_t*>("AAddIn", "GetVersionText", addIn);
  EXPECT_EQ(std::u16string(version), u"11.314.2205.18");
  // Only the low byte is compared, since a one-byte result can leave the upper bits of the return
  // register undefined.
  EXPECT_EQ(host.Call<std::int32_t>("AAddIn", "HasTesterDetection", addIn) & 0xFF, 1);
  EXPECT_EQ(host.Call<std::int32_t>("AAddIn", "DoJSONCommand", addIn, AW::TLink(5), AW::TLink(6)), 0);
  // Starts at 99 so that the 0 checked below must have been written by the export.
  std::int64_t r = 99;
  // The argument types are spelled out so that the literal 1 is passed at pointer width, not as an
  // int. The outer parentheses keep the macro from splitting at the commas between the template
  // arguments.
  EXPECT_EQ((host.Call<std::int32_t, void*, std::intptr_t, std::int64_t*>(
                "AAddIn", "DoCommandLine64", addIn, 1, &r)),
            0);
  EXPECT_EQ(r, 0);
}

TEST_F(HostLink, MissingNewLinkAssertsAndRaisesInsteadOfCallingNull) {
  host.Withdraw("CM_SafetyTester", "NewLink");
  host.CallPlova();
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  ui.Answer(Platform::IDNO);  // let the assertion pass
  // Init stops at the missing counterpart; the error it raises stays in the
  // add-in and is shown by the run-time's exception display.
  EXPECT_NO_THROW(host.Init());
  EXPECT_EQ(host.LiveLinks("CM_SafetyTester"), 0u);
  // The first box is the assertion. Answering No lets the code go on to the raised error, whose
  // box names the missing class and method.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].caption, u"Internal error");
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("_AW_LinkSupport\nLine 52"), std::string::npos);
  EXPECT_NE(ui.boxes[1].text.ToUtf8().find("CM_SafetyTester.NewLink"), std::string::npos)
      << ui.boxes[1].text;
}

}  // namespace
