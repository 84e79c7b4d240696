// Module and tester link classes as the host reaches them through their
// exported methods.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>

#include "AW_Streams.h"
#include "AW_Tester.h"
#include "TesterFixture.h"

namespace {

// Test double that the exported tester methods end up in. It records each Power call in order,
// keeps a copy of the last device info, and answers Measure with success without touching the
// arguments.
class SafetyTester : public AW::ASafetyTester {
 public:
  using AW::ASafetyTester::ASafetyTester;
  UnicodeString GetCaption() override { return u"R8"; }
  UnicodeString GetVersionText() override { return u"2.0"; }
  bool Measure(const UnicodeString&, AW::CValues*, AW::CResults*, AW::CEvalItems*) override {
    return true;
  }
  bool Power(bool on) override {
    switched.push_back(on);
    return true;
  }
  // Leaves info untouched and returns false while identity is null. Otherwise it copies the whole
  // record, Firmware included, so a field that does not reach the host record was held back after
  // this override returned.
  bool GetTesterInfo(AW::CTesterInfo& info) override {
    if (!identity) return false;
    info = *identity;
    return true;
  }
  void SetDeviceInfo(const AW::CDeviceInfo& info) override { device = info; }
  std::vector<bool> switched;
  // Borrowed pointer: the test owns the record and must keep it alive for as long as GetTesterInfo
  // may be called.
  const AW::CTesterInfo* identity = nullptr;
  AW::CDeviceInfo device;
};

// Module double whose search creates a real tester and whose Init and ReAddFunctions only note
// their names, so a test can check the order in which they are called.
class SafetyModule : public AWU::AM_SafetyTester {
 public:
  SafetyModule() : AWU::AM_SafetyTester(0) {}
  // Finds a tester on the second port it offers.
  bool DetectTester(AW::ADetectionHandler& handler) override {
    handler.OnProbePort(u"COM 1", u"");
    handler.OnProbePort(u"COM 2", u"VARDOLIN R8");
    // A null tester is reported before the real one. The detection test expects three events from
    // these four handler calls, so this one must leave no trace at the host.
    handler.OnTesterFound(nullptr);
    // Each search creates a new tester and overwrites found without deleting the earlier one. A
    // test that searches twice has to save the first pointer and release both.
    found = new SafetyTester(this);
    handler.OnTesterFound(found);
    return true;
  }
  void Init() override { steps.push_back("Init"); }
  void ReAddFunctions() override { steps.push_back("ReAddFunctions"); }
  SafetyTester* found = nullptr;
  std::vector<std::string> steps;
};

// Without overrides beyond what a module must give.
class PlainModule : public AWU::AM_FunctionTester {
 public:
  PlainModule() : AWU::AM_FunctionTester(0) {}
  bool DetectTester(AW::ADetectionHandler&) override { return false; }
};

// Supplies the texts and answers that modules without overrides fall back on. Version text "1" and
// file version "11.314.2205.18" differ on purpose, so a test can tell which of them was used.
class TestAddIn : public AW::AAddIn {
 public:
  UnicodeString GetAddInName() override { return u"T"; }
  UnicodeString GetVersionText() override { return u"1"; }
  UnicodeString GetCopyrightText() override { return u"c"; }
  UnicodeString GetShortName() override { return u"VARDOLIN R8"; }
  UnicodeString GetFileVersion() override { return u"11.314.2205.18"; }
  bool HasHelp() override { return true; }
  void ExecuteHelp(AW::THostValue v) override { help.push_back(v); }
  bool HasOptionsDialog() override { return true; }
  std::vector<AW::THostValue> help;
};

using ModuleLink = TesterFixture;

// Only the low byte of a returned word carries the truth value: 0x100 counts as false, 0x101 as
// true. Comparing the full word with zero would get the first case wrong.
bool Truth(std::int32_t word) { return (word & 0xFF) != 0; }

TEST_F(ModuleLink, ModuleExportsAndAddInDefaults) {
  TestAddIn addIn;
  SafetyModule safety;
  PlainModule plain;
  EXPECT_EQ(host.LiveLinks("CM_SafetyTester"), 1u);
  // Neither module may hold a live link under these other class names; the safety module is
  // counted once, under CM_SafetyTester.
  EXPECT_EQ(host.LiveLinks("CM_Device") + host.LiveLinks("AM_Tester"), 0u);
  for (const char* m : {"Open", "Close", "IsActive"})
    EXPECT_EQ(host.Call<std::int32_t>("AModule", m, &plain), 1) << m;
  UnicodeString text;
  // A text result is written into a string the caller supplies, passed ahead of the object, and
  // the export returns the address of that same string.
  EXPECT_EQ(host.Call<UnicodeString*>("AModule", "GetCaption", &text, &safety), &text);
  EXPECT_EQ(text, u"VARDOLIN R8");
  host.Call<UnicodeString*>("AModule", "GetVersionText", &text, &plain);
  EXPECT_EQ(text, u"11.314.2205.18");
  host.Call<void>("AModule", "ExecuteHelp", &safety, AW::THostValue(42));
  host.Call<void>("AModule", "ExecuteHelp", &plain, AW::THostValue(43));
  // Both modules pass the help request on to the add-in, but with 0 in place of the 42 and 43 that
  // the host sent.
  EXPECT_EQ(addIn.help, (std::vector<AW::THostValue>{0, 0}));
  // The safety-tester module keeps the module's own options default.
  EXPECT_FALSE(Truth(host.Call<std::int32_t>("AModule", "HasOptionsDialog", &safety)));
  EXPECT_TRUE(Truth(host.Call<std::int32_t>("AModule", "HasOptionsDialog", &plain)));
  host.Call<void>("AModule", "Init", &safety);
  // One exported Init call runs two virtual methods, Init first and ReAddFunctions after it.
  EXPECT_EQ(safety.steps, (std::vector<std::string>{"Init", "ReAddFunctions"}));
  host.Call<void>("AModule", "Init", &plain);
  // The plain module overrides neither step, and its defaults register no function with the host.
  EXPECT_TRUE(testers.functions.empty());
  EXPECT_FALSE(Truth(host.Call<std::int32_t>("AM_FunctionTester", "IsResultDrawable", &plain,
                                             AW::THostValue(1))));
}

// Reads byte by byte from the current position until Read delivers nothing more. It does not
// rewind, so the result also shows where the stream stood when it was handed over.
std::string ReadAll(BTL::AStream& in) {
  std::string text;
  char c;
  while (in.Stream()->Read(&c, 1) == 1) text += c;
  return text;
}

// Keeps its data in the host's streams and shows and draws results from them.
class StreamModule : public AWU::AM_FunctionTester {
 public:
  StreamModule() : AWU::AM_FunctionTester(0) {}
  bool DetectTester(AW::ADetectionHandler&) override { return false; }
  void Write(BTL::COutStream& out) override { out << data.c_str(); }
  void Read(BTL::CInStream& in) override { data = ReadAll(in); }
  void GetMemo(AW::THostValue v, BTL::COutStream& out) override {
    out << "memo " << static_cast<std::int32_t>(v);
  }
  void GetImage(AW::THostValue, BTL::COutStream& out) override { out << "image"; }
  using AW::AM_FunctionTester::DrawResult;
  using AW::AM_FunctionTester::ExecuteResultDialog;
  // Notes an item without a stream as "-" instead of skipping it, so the positions in shown still
  // match those in the transfer list.
  void ExecuteResultDialog(AW::THostValue v, const void* list, AW::CInStreams& in) override {
    for (int i = 0; i < in.GetCount(); ++i) shown.push_back(in.Get(i) ? ReadAll(*in.Get(i)) : "-");
    // The base method forwards the request to the host. Without this call the test would see the
    // host dialog requested for the plain module only.
    AW::AM_FunctionTester::ExecuteResultDialog(v, list, in);
  }
  bool DrawResult(AW::THostValue, AW::THostValue, AW::THostValue, BTL::CInStream& in,
                  AW::THostValue) override {
    drawn = ReadAll(in);
    return true;
  }
  std::string data;
  std::vector<std::string> shown;
  std::string drawn;
};

TEST_F(ModuleLink, ObjectDataRoundTripsThroughAHostStream) {
  TestAddIn addIn;
  // Two separate modules, so the text found in the reader can only have come through the stream.
  StreamModule writer, reader;
  writer.data = "R8 4711";
  Classes::TMemoryStream m;
  // The method is looked up by name at run time, so the compiler cannot convert the arguments to
  // its parameter types; the casts choose the base class pointers here.
  host.Call<void>("AObject", "Write", static_cast<AW::AObject*>(&writer),
                  static_cast<Classes::TStream*>(&m));
  EXPECT_EQ(m.Text(), "R8 4711");
  // Reading starts at the beginning, wherever the host left the stream.
  host.Call<void>("AObject", "Read", static_cast<AW::AObject*>(&reader),
                  static_cast<Classes::TStream*>(&m));
  EXPECT_EQ(reader.data, "R8 4711");
}

TEST_F(ModuleLink, MemoAndImageArriveInTheHostStream) {
  TestAddIn addIn;
  StreamModule module;
  PlainModule plain;
  Classes::TMemoryStream m;
  m.Write("head|", 5);  // the module writes on from here
  auto* stream = static_cast<Classes::TStream*>(&m);
  host.Call<void>("AM_Tester", "GetMemo", &module, AW::THostValue(7), stream);
  host.Call<void>("AM_Tester", "GetImage", &module, AW::THostValue(8), stream);
  host.Call<void>("AM_Tester", "GetMemo", &plain, AW::THostValue(7), stream);
  host.Call<void>("AM_Tester", "GetImage", &plain, AW::THostValue(8), stream);
  // Both outputs follow the existing five bytes without separators, and the two calls on the plain
  // module add nothing.
  EXPECT_EQ(m.Text(), "head|memo 7image");
}

TEST_F(ModuleLink, ResultDialogReadsTheTransferListThenAsksTheHost) {
  TestAddIn addIn;
  StreamModule module;
  PlainModule plain;
  AW::CResults results(0, 1);
  const AW::TLink list = testers.NewHostTransfers({"first", nullptr, "third"});
  // Builds the wrapper object around the host's list. The caller owns it and gives it back through
  // DelObject at the end of the test.
  void* transfers = host.Call<void*>("CTransfers", "NewObject", list);
  for (AW::AM_FunctionTester* m : {static_cast<AW::AM_FunctionTester*>(&module),
                                   static_cast<AW::AM_FunctionTester*>(&plain)})
    host.Call<void>("AM_FunctionTester", "ExecuteResultDialog", m, AW::THostValue(5),
                    static_cast<void*>(&results), transfers);
  EXPECT_EQ(module.shown, (std::vector<std::string>{"first", "-", "third"}));
  // The expected call ends with the value 5, the link of the results and the link of the transfer
  // list. The host gets its own list link back, not the address of the wrapper.
  const std::string tail = " 5 " + std::to_string(results.GetLink()) + " " + std::to_string(list);
  EXPECT_EQ(Calls("CM_FunctionTester.ExecuteResultDialog"),
            (std::vector<std::string>{
                "CM_FunctionTester.ExecuteResultDialog " + std::to_string(module.GetLink()) + tail,
                "CM_FunctionTester.ExecuteResultDialog " + std::to_string(plain.GetLink()) + tail}));
  host.Call<void>("CTransfers", "DelObject", transfers);
  EXPECT_TRUE(host.linkErrors.empty());
}

TEST_F(ModuleLink, DrawResultReadsTheTransferItemsStream) {
  TestAddIn addIn;
  StreamModule module;
  PlainModule plain;
  const AW::TLink list = testers.NewHostTransfers({"curve"});
  // Borrowed from the host fake, which keeps ownership of the item; both draws below use the same
  // one.
  void* item = testers.transfers[list][0].get();
  auto draw = [&](AW::AM_FunctionTester* m) {
    return Truth(host.Call<std::int32_t>("AM_FunctionTester", "DrawResult", m, AW::THostValue(1),
                                         AW::THostValue(2), AW::THostValue(3), item,
                                         AW::THostValue(4)));
  };
  EXPECT_TRUE(draw(&module));
  EXPECT_EQ(module.drawn, "curve");
  // Without an override: false, after the stream was built over the item.
  EXPECT_FALSE(draw(&plain));
  // The first draw read "curve" to its end at position 5, so 0 here shows that the stream was set
  // back to the start.
  EXPECT_EQ(testers.transfers[list][0]->Stream->GetPosition(), 0);
}

TEST_F(ModuleLink, DetectionReportsProgressAndTheTesterToTheHost) {
  TestAddIn addIn;
  // Created with new because it is deleted through the DelObject export further down.
  auto* module = new SafetyModule;
  // Drops the calls made while the module was built, so the first logged links below belong to the
  // tester.
  host.callLog.clear();
  EXPECT_TRUE(testers.RunDetectTester(module));
  SafetyTester* tester = module->found;
  ASSERT_NE(tester, nullptr);
  EXPECT_EQ(testers.detectionEvents,
            (std::vector<std::string>{"OnProbePort COM 1|", "OnProbePort COM 2|VARDOLIN R8",
                                      "OnTesterFound " + std::to_string(tester->GetLink())}));
  // The tester asked for a device counterpart first, then kept its own.
  const std::vector<std::string> links = Calls("C");
  ASSERT_GE(links.size(), 2u);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(links[0].rfind("CDevice.NewLink", 0), 0u) << links[0];
  EXPECT_EQ(links[1], "CSafetyTester.NewLink " + std::to_string(tester->GetLink()));
  ASSERT_EQ(testers.addedTesters.size(), 1u);
  EXPECT_EQ(testers.addedTesters[0],
            std::make_pair(module->GetLink(), tester->GetLink()));
  EXPECT_EQ(testers.foundTesters, (std::vector<void*>{tester}));

  // "DetectDevices" reaches the same search.
  testers.detectionEvents.clear();
  EXPECT_TRUE(testers.RunDetectDevices(module));
  EXPECT_EQ(testers.detectionEvents.size(), 3u);
  // The second search replaced found, so tester still points to the first result and the two are
  // deleted separately.
  testers.DeleteTester(module->found);
  testers.DeleteTester(tester);
  // Deletion started by the host must not report the links back to it as deleted.
  EXPECT_EQ(host.CountCalls("CDevice.DelLink") + host.CountCalls("CSafetyTester.DelLink"), 0);
  // A null object is accepted and has no effect.
  host.Call<void>("AModule", "DelObject", static_cast<void*>(nullptr));
  // Has to be read before the next call, which deletes the module.
  const AW::TLink moduleLink = module->GetLink();
  host.Call<void>("AModule", "DelObject", static_cast<AW::AModule*>(module));
  EXPECT_EQ(host.CountCalls("AObject.DelLink"), 0);  // the host deleted it
  EXPECT_TRUE(host.links.at(moduleLink).live);
  EXPECT_TRUE(host.linkErrors.empty());
}

TEST_F(ModuleLink, AddTesterSkipsNullAndReportsATesterWithoutHandle) {
  SafetyModule module;
  module.AddTester(nullptr);
  EXPECT_EQ(host.CountCalls("AM_Tester.AddTester"), 0);
  // The cast selects the constructor that takes a module; null means that the tester starts
  // without one.
  SafetyTester tester(static_cast<AW::AM_Tester*>(nullptr));
  tester.SetLink(0);
  // Answering No continues after the message, so the host still gets the AddTester call. Answering
  // Yes below throws before that call, which is why the count stays at 1.
  ui.Answer(Platform::IDNO);
  module.AddTester(&tester);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The message names the source and line of the check, so this expectation depends on that exact
  // number.
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("AW_M_Tester\nLine 258"), std::string::npos);
  EXPECT_EQ(host.CountCalls("AM_Tester.AddTester"), 1);
  ui.Answer(Platform::IDYES);
  EXPECT_THROW(module.AddTester(&tester), UTL::XAssert);
  EXPECT_EQ(host.CountCalls("AM_Tester.AddTester"), 1);
}

using TesterLink = TesterFixture;

TEST_F(TesterLink, GetTesterInfoCopiesAllButTheFirmwareAndOnlyOnSuccess) {
  SafetyTester tester(static_cast<AW::AM_Tester*>(nullptr));
  AW::CTesterInfo hostRecord;
  // Old values in the host record make visible which fields a call overwrites: none after a
  // failure, all but Firmware after a success.
  hostRecord.Manufacturer = u"old";
  hostRecord.Firmware = u"host fw";
  hostRecord.NextCalibration = 1.0;
  EXPECT_FALSE(Truth(host.Call<std::int32_t>("ATester", "GetTesterInfo",
                                             static_cast<AW::ATester*>(&tester), &hostRecord)));
  EXPECT_EQ(hostRecord.Manufacturer, u"old");
  EXPECT_EQ(hostRecord.NextCalibration, 1.0);

  AW::CTesterInfo identity;
  identity.Manufacturer = u"VARDOLIN";
  identity.TesterType = u"R8";
  identity.SerialNo = u"123456";
  identity.Firmware = u"3.1";
  identity.NextCalibration = 46000.0;
  identity.LastCalibration = 45635.0;
  tester.identity = &identity;
  EXPECT_TRUE(Truth(host.Call<std::int32_t>("ATester", "GetTesterInfo",
                                            static_cast<AW::ATester*>(&tester), &hostRecord)));
  EXPECT_EQ(hostRecord.Manufacturer, u"VARDOLIN");
  EXPECT_EQ(hostRecord.TesterType, u"R8");
  EXPECT_EQ(hostRecord.SerialNo, u"123456");
  EXPECT_EQ(hostRecord.Manufacturer.RefCount(), 1);  // a string of the host's own
  EXPECT_EQ(hostRecord.Firmware, u"host fw");
  EXPECT_EQ(hostRecord.NextCalibration, 46000.0);
  EXPECT_EQ(hostRecord.LastCalibration, 45635.0);
}

TEST_F(TesterLink, TesterMadeByTheHostKeepsItsHandleAfterTheDeviceLink) {
  SafetyTester tester(AW::TLink(555), 1);
  EXPECT_EQ(tester.GetLink(), 555);
  // The device part still creates its own link during construction. The handle 555 given by the
  // host must win over it, and no safety tester link may be requested.
  EXPECT_EQ(host.LiveLinks("CDevice"), 1u);
  EXPECT_EQ(host.LiveLinks("CSafetyTester"), 0u);
  EXPECT_EQ(host.CountCalls("AM_Tester.AddTester"), 0);
}

TEST_F(TesterLink, DeviceInfoReachesTheTesterAsACopy) {
  SafetyTester tester(static_cast<AW::AM_Tester*>(nullptr));
  auto info = std::make_unique<AW::CDeviceInfo>();
  EXPECT_EQ(info->RecordVersion, 2);
  info->Data[0] = 7;
  info->Words[4] = 9;
  // The host fills a text its own way: a new char[] text in the field.
  char* hostText = new char[13];
  std::memcpy(hostText, "Bohrmaschine", 13);
  *reinterpret_cast<char**>(&info->Texts[2]) = hostText;
  info->Block1[0] = 1;
  info->Block5[23] = 5;
  host.Call<void>("ATester", "SetDeviceInfo", static_cast<AW::ATester*>(&tester), info.get());
  // The source is destroyed before the checks, so the tester's values must stand on their own.
  info.reset();
  EXPECT_EQ(tester.device.Data[0], 7);
  EXPECT_EQ(tester.device.Words[4], 9);
  EXPECT_STREQ(tester.device.Texts[2].c_str(), "Bohrmaschine");
  EXPECT_NE(tester.device.Texts[2].Data(), hostText);  // a deep copy
  EXPECT_EQ(tester.device.Texts[0].Data(), nullptr);
  EXPECT_EQ(tester.device.Block1[0], 1);
  EXPECT_EQ(tester.device.Block5[23], 5);
}

// Complete always switches on. Complete2 does nothing for -1, switches on for 1 and off for 0 and
// 2.
TEST_F(TesterLink, CompleteSwitchesTheSocketByState) {
  struct Case {
    const char* method;
    std::int32_t state;
    std::vector<bool> switched;
  } cases[] = {{"Complete", 0, {true}},
               {"Complete2", -1, {}},
               {"Complete2", 0, {false}},
               {"Complete2", 1, {true}},
               {"Complete2", 2, {false}}};
  for (const Case& c : cases) {
    // A fresh tester for each case, so that switched starts empty.
    SafetyTester tester(static_cast<AW::AM_Tester*>(nullptr));
    auto* t = static_cast<AW::ATester*>(&tester);
    if (std::string(c.method) == "Complete")
      host.Call<void>("ATester", "Complete", t);
    else
      host.Call<void>("ATester", "Complete2", t, c.state);
    EXPECT_EQ(tester.switched, c.switched) << c.method << " " << c.state;
  }
}

// The procedure has two parameters, so the last two values are the parameters and those in front
// are extras. One extra is the number; with more, the first is the flag and the second the number.
// In {-0.5, -2.9, 7, 500, 1} the flag is true because -0.5 is not zero, -2.9 is cut to -2, and 7
// is ignored. A number too large for an int, such as 1e12, ends at 2147483647.
TEST_F(TesterLink, SplitParameterValues) {
  testers.procedure.parameterCounts[u"PLR8 0201000"] = 2;
  struct Case {
    std::vector<double> values;
    bool flag;
    int number;
    std::vector<double> parameters;
  } cases[] = {
      {{500, 1}, false, 0, {500, 1}},
      {{-1.7, 500, 1}, false, -1, {500, 1}},
      {{-0.5, -2.9, 7, 500, 1}, true, -2, {500, 1}},
      {{0, 3.99, 500, 1}, false, 3, {500, 1}},
      {{1e12, 1e12, 500, 1}, true, 2147483647, {500, 1}},
  };
  SafetyTester tester(static_cast<AW::AM_Tester*>(nullptr));
  for (const Case& c : cases) {
    const AW::CValues values(testers.NewHostValues(c.values), 0);
    // The 42 must be gone afterwards: the output list is replaced, not extended.
    AW::CValues parameters(testers.NewHostValues({42}), 0);
    // Both outputs start with values that no case expects, so one left unset would fail the check.
    bool flag = !c.flag;
    int number = -99;
    tester.SplitParameterValues(u"PLR8 0201000", values, flag, number, &parameters);
    EXPECT_EQ(flag, c.flag) << c.values.size();
    EXPECT_EQ(number, c.number) << c.values.size();
    EXPECT_EQ(testers.values[parameters.GetLink()], c.parameters);
  }
  // Without an output list nothing is appended anywhere.
  const AW::CValues values(testers.NewHostValues({4, 5, 6}), 0);
  bool flag = true;
  int number = 1;
  host.callLog.clear();
  tester.SplitParameterValues(u"PLR8 0201000", values, flag, number);
  // Three values for two parameters leave one extra, 4, which becomes the number; the flag is
  // reset to false.
  EXPECT_EQ(number, 4);
  EXPECT_FALSE(flag);
  EXPECT_EQ(host.CountCalls("CValues.AddLastOf"), 0);
}

TEST_F(TesterLink, HostServicesOfTheTester) {
  SafetyModule module;
  SafetyTester tester(static_cast<AW::AM_Tester*>(nullptr));
  AW::CFuncElecSafety record(u"PLR8 0101000", 3);
  EXPECT_EQ(record.RecordVersion, 2);
  EXPECT_FALSE(record.IsDescribed());
  // No owner named by the host: nothing asked.
  EXPECT_EQ(tester.GetFuncInfo(u"PLR8 0101000", &record), 0);
  EXPECT_EQ(host.CountCalls("CM_SafetyTester.GetFuncInfo"), 0);
  testers.owner = static_cast<AW::AM_Tester*>(&module);
  testers.funcInfos[u"PLR8 0101000"] = {u"RPE", u"x", 5};
  EXPECT_EQ(tester.GetFuncInfo(u"PLR8 0101000", &record), 1);
  EXPECT_TRUE(record.IsDescribed());
  EXPECT_EQ(record.FurtherNumber, 5);
  EXPECT_EQ(tester.GetOwner(), &module);
  // Three calls needed the owner but only two asked the host: an owner once found is kept, while a
  // missing one is asked for again.
  EXPECT_EQ(host.CountCalls("ATester.GetOwner"), 2);  // once without, once with an answer

  testers.procedure.steps = {{1, u"Sichtprüfung", u""}, {2, u"RPE", u"< 0.3"}};
  // Counted from zero, so the current step is the second entry, the one with "< 0.3".
  testers.procedure.currentStep = 1;
  EXPECT_EQ(tester.GetTestStepCount(), 2);
  AW::CTestStepInfo step;
  tester.GetTestStepInfo(0, step);
  EXPECT_EQ(step.Text1, u"Sichtprüfung");
  tester.GetCurTestStepInfo(step);
  EXPECT_EQ(step.Text2, u"< 0.3");
  try {
    // With two steps the valid indexes are 0 and 1; index 2 is the first one refused.
    tester.GetTestStepInfo(2, step);
    FAIL();
  } catch (const System::Exception& e) {
    EXPECT_EQ(e.Message, u"Invalid AW::ATester::GetTestStepInfo call!");
  }

  testers.procedure.options.EndOfStep = 0;
  AW::CTestOptions options;
  AW::AAddIn::Instance()->GetTestOptions(&options, true);
  EXPECT_EQ(options.EndOfStep, 0);

  AW::CValues values(0, 1);
  AW::CResults results(0, 1);
  testers.measureDialogAnswer = 1;
  EXPECT_TRUE(tester.ExecuteMeasureDialog(u"PLR8 0101000", &values, &results, nullptr));
  // The last argument was a null list, which the host receives as link 0.
  EXPECT_EQ(Calls("CSafetyTester.ExecuteMeasureDialog"),
            (std::vector<std::string>{"CSafetyTester.ExecuteMeasureDialog " +
                                      std::to_string(tester.GetLink()) + " PLR8 0101000 " +
                                      std::to_string(values.GetLink()) + " " +
                                      std::to_string(results.GetLink()) + " 0"}));
  testers.peSearchAnswer = 0x100;  // only the low byte counts
  EXPECT_FALSE(Truth(host.Call<std::int32_t>("ASafetyTester", "ExecutePESearch",
                                             static_cast<AW::ASafetyTester*>(&tester))));
  testers.multimeterAnswer = 1;
  EXPECT_TRUE(tester.ExecuteMultimeterDialog());
  // Starts with a text to show that the export empties the caller's string when the tester names
  // no port.
  UnicodeString text = u"old";
  host.Call<UnicodeString*>("ATester", "GetPortName", &text, static_cast<AW::ATester*>(&tester));
  EXPECT_TRUE(text.IsEmpty());
  host.Call<UnicodeString*>("ATester", "GetCaption", &text, static_cast<AW::ATester*>(&tester));
  EXPECT_EQ(text, u"R8");
  EXPECT_TRUE(Truth(host.Call<std::int32_t>("ATester", "Measure",
                                            static_cast<AW::ATester*>(&tester), &text, &values,
                                            &results, static_cast<void*>(nullptr))));
}

}  // namespace
