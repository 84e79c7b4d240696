// The add-in's function tests against the emulated tester: every way a
// check or continuity test ends (verdict added, value returned, instance
// destroyed), the messages, and the two-stage short-circuit test with its
// warning dialog.
#include <gtest/gtest.h>

#include <functional>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_DLG_SC_Test.h"

namespace {
using namespace drivertest;
using EMU::EFault;

// Command prefixes for the two kinds of test: C for the checks, F for the continuity test, which
// the tester runs as a measuring function. Faults and counters append the command they mean, such
// as ":STOP*".
const std::string C = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK";
const std::string F = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const char* const kFT37 = "VARD FT-37";
const char* const kFT38 = "VARD FT-38";
const char* const kFT39 = "VARD FT-39";
const char* const kFT49 = "VARD FT-49\xB9";

// Records the explanation of each short-circuit warning shown.
struct RecordingUi : Platform::ScriptedUi {
  std::vector<std::string> shortCircuitShown;
  int ShowModal(Forms::TForm& form) override {
    // Other forms fail the cast and pass through unrecorded. The caption is read before the
    // scripted answer is given, while the form still shows what the driver put there.
    if (auto* warning = dynamic_cast<VARD::TDLG_SC_Test*>(&form))
      shortCircuitShown.push_back(warning->Lbl_MsgExplanation->Caption().ToUtf8());
    return ScriptedUi::ShowModal(form);
  }
};

// The map from identifier to kind of test belongs to the add-in object, which outlives a single
// test. SetUp therefore saves it, adds the identifiers used here to a copy and installs that;
// TearDown puts the saved map back.
class FunctionTests : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    savedMap_ = VARD::TheAddIn().GetMeasureMap();
    VARD::CStrEMMap map = savedMap_;
    map[AnsiString(kFT38)] = VARD::emShortCircuitCheck;
    map[AnsiString(kFT39)] = VARD::emInsulationCheck;
    map[AnsiString(kFT37)] = VARD::emClosedCircuitCheck;
    for (const char* id : {"VARD FT-49\xB9", "VARD FT-49\xB2", "VARD FT-49\xB3"})
      map[AnsiString(id)] = VARD::emContinuityTest;
    // Mapped to a measurement and not to a test, for the case where MeasureFT is given an
    // identifier it knows but cannot run as a test.
    map[AnsiString("PLR8 0101012")] = VARD::emRPE;
    VARD::TheAddIn().SetMeasureMap(map);
    results = std::make_unique<AW::CResults>(0, 1);
    Ready();
  }
  void TearDown() override {
    VARD::TheAddIn().SetMeasureMap(savedMap_);
    results.reset();
    DriverFixture::TearDown();
  }

 public:  // for the scripts of the case tables
  using DriverFixture::tester;
  bool Measure(const char* id) { return Driver().MeasureFT(UnicodeString(AnsiString(id)), *results); }
  // The answers of the check's next result dumps (see the emulator's --check).
  void Replies(const std::string& check, const std::string& script) {
    // The script is a comma-separated list with one answer per reading. The answers go to the end
    // of the queue, so whatever an earlier call left unread is answered first; the tests that loop
    // over cases clear the queue between them.
    std::vector<EMU::CCheckReply> replies;
    ASSERT_TRUE(EMU::ParseCheckReplies(script, replies)) << script;
    tester->WithState([&](EMU::CTester& t) {
      auto& queue = t.measuring.checkReplies[check];
      queue.insert(queue.end(), replies.begin(), replies.end());
      return 0;
    });
  }
  // The continuity test's result dumps, one per reading, the last repeated.
  void Dumps(std::vector<std::string> documents) {
    // Replaces the documents, where Replies appends, so an empty list takes away those of the case
    // before.
    tester->WithState([&](EMU::CTester& t) {
      t.measuring.results["ContinuityTest"] = documents;
      return 0;
    });
  }
  // Queues one fault for each command that is to be hit. With two faults on STOP the first two
  // STOPs are refused and the third goes through.
  void Faults(EFault kind, const std::string& command, int times) {
    for (int i = 0; i < times; ++i) Fault(kind, command, 5);
  }
  // Keeps message boxes alone. The short-circuit warning is a form shown through ShowModal, and
  // its texts are found in shortCircuitShown.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : rui.calls)
      if (c.kind == Platform::UiCall::MessageDlg || c.kind == Platform::UiCall::MessageBox)
        out.push_back(c.text.ToUtf8());
    return out;
  }
  // Expected messages are fetched by position from the add-in's own text table, so a change of
  // wording there does not break these tests.
  static std::string Text(int position) { return VARD::GetIDSText(position).ToUtf8(); }
  // Verdicts added to the host's result list, 1 for pass and 0 for fail.
  std::vector<double> Verdicts() {
    std::vector<double> out;
    for (int i = 0; i < results->GetCount(); ++i) out.push_back((*results)[i].Value);
    return out;
  }

  std::unique_ptr<AW::CResults> results;
  RecordingUi rui;
  // Declared after rui so that it is destroyed before the object it was built from.
  Platform::UiGuard ruiGuard{rui};
  std::vector<std::string>& shortCircuitShown = rui.shortCircuitShown;

 private:
  VARD::CStrEMMap savedMap_;
};

// A result dump of the continuity test: (identifier, representation, value).
struct SResult {
  const char* identifier;
  const char* representation;
  const char* value;
};
// Builds one result document. With an empty list it has no values at all, which the driver takes
// as "not ready yet" and reads again; a document with values but no "Result" ends the reading.
std::string Dump(std::initializer_list<SResult> values) {
  std::string inner;
  for (const SResult& v : values)
    inner += std::string("<MeasuringValue identifier=\"") + v.identifier +
             "\" priority=\"HIGHEST\"><Value representation=\"" + v.representation + "\" value=\"" + v.value +
             "\"/></MeasuringValue>";
  return "<MeasuringResult identifier=\"ContinuityTest\"><MeasuringValues>" + inner +
         "</MeasuringValues></MeasuringResult>";
}

// The rows also fix how an answer is judged. A check fails on the exact text "false", so "False"
// passes. The continuity test passes on the exact text "0", so "0.0" fails, and the first Result
// whose representation can be translated decides. Without any Result it fails; with none but
// untranslatable ones it gives no verdict.
TEST_F(FunctionTests, ReturnPaths) {
  using Script = std::function<void(FunctionTests&)>;
  const std::string checkStop = C + ":STOP ";
  const struct Case {
    const char* name;
    const char* id;
    // The script is handed the fixture as its argument, so the rows need no captures; this is why
    // the helpers it calls are public.
    Script script;
    bool returned;
    // The return value alone cannot tell a failed test from one that was broken off: both are
    // false, but the first leaves {0} here and the second an empty list.
    std::vector<double> verdicts;
    // Numbers of commands sent during the case. They show how often the driver repeats itself: up
    // to 11 starts or reads and up to 4 stops.
    long starts, reads, stops, destroys;
  } cases[] = {
      {"not in the map", "VARD FT-99", [](FunctionTests&) {}, false, {}, 0, 0, 0, 0},
      // (an instance left on the tester is destroyed by the safe ending)
      {"a measuring function, not a test", "PLR8 0101012", [](FunctionTests&) {}, false, {}, 0, 0, 0, 1},
      {"preparation refused", kFT37,
       [](FunctionTests& t) {
         t.Faults(EFault::Error, "REMOTE:ENVIRONMENT:CREATE:MEASURINGCHECK ClosedCircuitCheck", 1);
       },
       false, {}, 0, 0, 0, 0},
      {"start refused", kFT37,
       [](FunctionTests& t) {
         // Twelve refusals are queued and 11 starts expected, so the driver gives up by itself and
         // not because the refusals ran out. The comma expression makes the assignment and hands
         // back 0.
         t.tester->WithState([](EMU::CTester& e) { return e.measuring.startCodes = std::deque<int>(12, 5), 0; });
       },
       false, {}, 11, 0, 0, 1},  // (refused in so many words: nothing runs, no stop)
      // (a reply that does not come while the check runs ends it at once)
      {"check never read", kFT37, [](FunctionTests& t) { t.Replies("ClosedCircuitCheck", "silence,silence,silence,silence,silence,silence,silence,silence,silence,silence,silence"); },
       false, {}, 1, 1, 1, 1},
      {"check passes", kFT37, [](FunctionTests& t) { t.Replies("ClosedCircuitCheck", "true"); },
       true, {1}, 1, 1, 1, 1},
      {"check fails on false", kFT39, [](FunctionTests& t) { t.Replies("InsulationCheck", "false:1"); },
       false, {0}, 1, 1, 1, 1},
      {"False in other case passes", kFT39, [](FunctionTests& t) { t.Replies("InsulationCheck", "False"); },
       true, {1}, 1, 1, 1, 1},
      {"read after no result", kFT37,
       [](FunctionTests& t) { t.Replies("ClosedCircuitCheck", "empty,empty,true"); },
       true, {1}, 1, 3, 1, 1},
      {"no reply while the check runs ends it", kFT37,
       [](FunctionTests& t) { t.Replies("ClosedCircuitCheck", "silence,empty,true"); },
       false, {}, 1, 1, 1, 1},
      {"a refused reading is read again", kFT37, [](FunctionTests& t) { t.Replies("ClosedCircuitCheck", "refuse,true"); },
       true, {1}, 1, 2, 1, 1},
      {"no result through 11 reads fails", kFT37,
       [](FunctionTests& t) { t.Replies("ClosedCircuitCheck", "empty,empty,empty,empty,empty,empty,empty,empty,empty,empty,empty,true"); },
       false, {0}, 1, 11, 1, 1},
      // (stopped, so its verdict stands; the safe ending destroys it)
      {"check not ended", kFT39,
       [](FunctionTests& t) {
         // The answer is read and the STOP accepted; the first DESTROY alone is refused. The
         // second one comes from the safe ending, hence two in the counts.
         t.Replies("InsulationCheck", "true");
         t.Faults(EFault::Error, "REMOTE:ENVIRONMENT:DESTROY:MEASURINGCHECK*", 1);
       },
       true, {1}, 1, 1, 1, 2},
      // (the safe ending stops it once more and destroys it)
      {"check not stopped: no verdict", kFT39,
       [](FunctionTests& t) {
         // All four STOPs that are sent get refused. The "true" already read is then dropped,
         // because a verdict counts only for a check that is known to have stopped.
         t.Replies("InsulationCheck", "true");
         t.Faults(EFault::Error, C + ":STOP*", 4);
       },
       false, {}, 1, 1, 4, 1},
      // (the tester takes the ending's stop: the check is stopped after all)
      {"check stopped at the ending's repeat: its verdict stands", kFT39,
       [](FunctionTests& t) {
         // Two refusals are used up by the first two STOPs and the third is accepted, so the
         // verdict read before them is kept.
         t.Replies("InsulationCheck", "true");
         t.Faults(EFault::Error, C + ":STOP*", 2);
       },
       true, {1}, 1, 1, 3, 1},
      {"continuity passes on 0", kFT49,
       [](FunctionTests& t) { t.Dumps({Dump({{"Result", "TS1244", "0"}})}); }, true, {1}, 1, 1, 1, 1},
      {"continuity 0.0 fails, ended", kFT49,
       [](FunctionTests& t) { t.Dumps({Dump({{"Result", "TS1245", "0.0"}})}); }, false, {0}, 1, 1, 1, 1},
      {"first Result untranslatable, the second decides", kFT49,
       [](FunctionTests& t) { t.Dumps({Dump({{"Result", "TS9999", "0"}, {"Result", "TS1245", "1"}})}); },
       false, {0}, 1, 1, 1, 1},
      {"read after empty dumps", kFT49,
       [](FunctionTests& t) { t.Dumps({Dump({}), Dump({}), Dump({{"R", "TS1244", "0"}, {"Result", "TS1244", "0"}})}); },
       true, {1}, 1, 3, 1, 1},
      {"no Result: fail", kFT49, [](FunctionTests& t) { t.Dumps({Dump({{"R", "TS1244", "0"}})}); },
       false, {0}, 1, 1, 1, 1},
      {"no translatable Result: no verdict, false", kFT49,
       [](FunctionTests& t) { t.Dumps({Dump({{"Result", "TS9999", "0"}})}); }, false, {}, 1, 1, 1, 1},
      {"dump never read: false", kFT49,
       [](FunctionTests& t) { t.Faults(EFault::Silence, F + ":RESULT:DUMP*", 11); }, false, {}, 1, 1, 1, 1},
      {"continuity not stopped: no verdict", kFT49,
       [](FunctionTests& t) {
         // The same rule as for the checks holds for the continuity test: a passing "0" has been
         // read, but without an accepted STOP it becomes no verdict.
         t.Dumps({Dump({{"Result", "TS1244", "0"}})});
         t.Faults(EFault::Error, F + ":STOP*", 4);
       },
       false, {}, 1, 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, since verdicts are added to it and would otherwise pile up from
    // case to case.
    results = std::make_unique<AW::CResults>(0, 1);
    Dumps({});
    // The tester's command record runs on through the whole test, so the position is kept and only
    // what comes after it is counted.
    const std::size_t from = tester->Commands().size();
    c.script(*this);
    EXPECT_EQ(Measure(c.id), c.returned);
    EXPECT_EQ(Verdicts(), c.verdicts);
    long starts = 0, reads = 0, stops = 0, destroys = 0;
    for (const std::string& command : CommandsFrom(from)) {
      starts += command.find(":START ") != std::string::npos;
      reads += command.find(":RESULT:DUMP ") != std::string::npos;
      stops += command.find(":STOP ") != std::string::npos;
      // A prefix test: rfind with start 0 can match nowhere but at the beginning. The other three
      // counters look for their text anywhere in the command.
      destroys += command.rfind("REMOTE:ENVIRONMENT:DESTROY:", 0) == 0;
    }
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(stops, c.stops);
    EXPECT_EQ(destroys, c.destroys);
    // An identifier without an entry is turned away before anything is sent, not even a command
    // that the counters above would miss.
    if (std::string(c.name) == "not in the map") EXPECT_EQ(tester->Commands().size(), from);
    // Answers can be left over. The case with 11 empty readings leaves its final "true" in the
    // queue, and the next check of that name would take it as its own result.
    tester->WithState([](EMU::CTester& e) {
      e.measuring.checkReplies.clear();
      e.measuring.startCodes.clear();
      return 0;
    });
    // (A case's faults that its commands did not take are none of the next.)
    tester->ClearFaults();
  }
  EXPECT_TRUE(shortCircuitShown.empty());
}

// A failed closed-circuit check is reported without the multimeter dialog too. Its pass, and both
// outcomes of the insulation check, bring a message only in that dialog.
TEST_F(FunctionTests, Messages) {
  const struct Case {
    const char* id;
    const char* reply;
    bool multimeter;
    std::string box;
  } cases[] = {
      {kFT37, "false", false, Text(368)}, {kFT37, "true", false, ""},        {kFT37, "true", true, Text(369)},
      {kFT39, "false", false, ""},         {kFT39, "false", true, Text(373)}, {kFT39, "true", true, Text(372)},
      {kFT39, "true", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.reply + (c.multimeter ? " multimeter" : ""));
    Replies(std::string(c.id) == kFT37 ? "ClosedCircuitCheck" : "InsulationCheck", c.reply);
    Driver().SetMultimeter(c.multimeter);
    // Boxes goes through all recorded calls, so those of the case before have to go first.
    rui.calls.clear();
    Measure(c.id);
    EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
  }
  // The continuity test names the tester's text of its verdict.
  Driver().SetMultimeter(true);
  // Value 1 is a fail, and TS1245 is the representation whose translation the message shows after
  // the heading from position 354.
  Dumps({Dump({{"Result", "TS1245", "1"}})});
  rui.calls.clear();
  Measure(kFT49);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Text(354) + ":\nDurchgang unterbrochen"});
  Driver().SetMultimeter(false);
  rui.calls.clear();
  // The last dump is repeated by the emulator, so this run gets the same failing result; with the
  // multimeter dialog off it ends without a message.
  Measure(kFT49);
  EXPECT_TRUE(Boxes().empty());
}

class LoggedFunctionTests : public FunctionTests {
 protected:
  void SetUp() override {
    FunctionTests::SetUp();
    host.Installation().WriteFile("User/Ini/VARDOLIN_R8.ini",
                                  "[COMMUNICATION]\nUsed port=" + std::to_string(serialtest::kTesterIndex) +
                                      "\nLogging active=1\n");
    // The base SetUp called Ready before the ini file asked for logging. The driver is dropped and
    // Ready called again so that the new settings are in place from its start.
    driver.reset();
    Ready();
  }
  std::string Log() {
    // What is still buffered must reach the file before it is read back, or a comment just logged
    // could seem to be absent.
    Driver().Remote()->Log()->Flush();
    return serialtest::ReadFile(Driver().Remote()->Log()->FileName().ToUtf8());
  }
};

TEST_F(LoggedFunctionTests, MissingResultIsLogged) {
  const std::string comment =
      "<< LogComment: The attribute [Result] is missing in the measurement result.[Func: CDriver::MeasureFT(...)]!";
  // The order matters: the log grows over both runs, so the run that must leave no comment has to
  // be checked before the one that writes it.
  Dumps({Dump({{"Result", "TS9999", "0"}})});
  Measure(kFT49);
  EXPECT_EQ(Log().find(comment), std::string::npos);  // a Result came, untranslated
  Dumps({Dump({{"R", "TS1244", "0"}})});
  Measure(kFT49);
  EXPECT_NE(Log().find(comment), std::string::npos);
}

// --- the short-circuit test ----------------------------------------------------------

class ShortCircuit : public FunctionTests {
 protected:
  long Definitions() const { return Count("REMOTE:ENVIRONMENT:DEFINITION:MEASURINGCHECK ShortCircuitCheck"); }
  // Counts the commands that set P_SC_TYPE to the given value: "0" for the first check and "1" for
  // the second. Like Definitions it covers all commands so far, so callers compare a count before
  // and after.
  long TypeSet(const char* value) const {
    long n = 0;
    for (const std::string& c : tester->Commands())
      n += c.rfind(C + ":PARAMETER:SET ", 0) == 0 && c.find(std::string(" P_SC_TYPE ") + value) != std::string::npos;
    return n;
  }
};

// The sense is the reverse of the other checks: "false" means no short circuit and passes, while
// "true" or 11 empty readings fail the test. Check 2 runs only after check 1 has passed and been
// stopped. "FALSE" gets through check 1 but fails check 2, so the two stages do not compare the
// answer in the same way.
TEST_F(ShortCircuit, Cases) {
  const struct Case {
    const char* name;
    // One answer per reading for both checks in a row: in "false,false" the first is for check 1
    // and the second for check 2.
    const char* replies;
    int stopFaults;  // refused STOPs of the first check
    bool multimeter;
    bool passed;
    std::vector<double> verdicts;
    // 1 when the test ends with check 1, 2 when check 2 was set up as well.
    long definitions;
    // The explanation names the stage that failed: position 382 for check 1 and 383 for check 2. A
    // test broken off without a verdict shows no warning but a message box.
    std::vector<std::string> dialog;  // explanations shown
    std::vector<std::string> boxes;
    long destroys;
  } cases[] = {
      {"pass", "false,false", 0, false, true, {1}, 2, {}, {}, 2},
      {"pass in the multimeter dialog", "false,false", 0, true, true, {1}, 2, {}, {Text(371)}, 2},
      {"short circuit in check 1", "true", 0, false, false, {0}, 1, {Text(382)}, {}, 1},
      {"no result is a short circuit", "empty,empty,empty,empty,empty,empty,empty,empty,empty,empty,empty", 0, false,
       false, {0}, 1, {Text(382)}, {}, 1},
      {"FALSE passes check 1, fails check 2", "FALSE,FALSE", 0, false, false, {0}, 2, {Text(383)}, {}, 2},
      // (the safe ending stops it once more and destroys it)
      {"check 1 not stopped: no verdict", "false,false", 4, false, false, {}, 1, {}, {Text(436)}, 1},
      // (the tester takes the ending's stop: the check is stopped after all)
      {"check 1 stopped at the ending's repeat: the test goes on", "false,false", 2, false, true, {1}, 2, {}, {}, 2},
      {"check 1 never read: no verdict, and why",
       "silence,silence,silence,silence,silence,silence,silence,silence,silence,silence,silence", 0, false, false, {},
       1, {}, {Text(433) + "\n" + Text(435)}, 1},  // the safe ending destroys the check left behind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results = std::make_unique<AW::CResults>(0, 1);
    shortCircuitShown.clear();
    rui.calls.clear();
    // A case that ends at check 1 leaves the answer meant for check 2 in the queue, as "check 1
    // not stopped" does, and the next case would read it first.
    tester->WithState([](EMU::CTester& e) { return e.measuring.checkReplies.clear(), 0; });
    Replies("ShortCircuitCheck", c.replies);
    Faults(EFault::Error, C + ":STOP*", c.stopFaults);
    Driver().SetMultimeter(c.multimeter);
    // The counters cover the whole test, so each case is measured by the difference from these
    // values.
    const long definitions = Definitions(), first = TypeSet("0"), second = TypeSet("1");
    const long destroys = CountPrefix("REMOTE:ENVIRONMENT:DESTROY:MEASURINGCHECK");
    EXPECT_EQ(Measure(kFT38), c.passed);
    EXPECT_EQ(Verdicts(), c.verdicts);
    EXPECT_EQ(Definitions() - definitions, c.definitions);
    EXPECT_EQ(TypeSet("0") - first, 1);  // check 1 between L and N
    // The second type is set once if check 2 was defined and not at all otherwise: 2 - 1 = 1 or 1
    // - 1 = 0.
    EXPECT_EQ(TypeSet("1") - second, c.definitions - 1);
    EXPECT_EQ(shortCircuitShown, c.dialog);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(CountPrefix("REMOTE:ENVIRONMENT:DESTROY:MEASURINGCHECK") - destroys, c.destroys);
  }
}

TEST_F(ShortCircuit, WarningDialog) {
  BTL::GAuto_FormPtr<VARD::TDLG_SC_Test> dialog;
  EXPECT_EQ(dialog->Caption(), u"Kurzschlusstest");
  EXPECT_EQ(dialog->ClientWidth(), 353);
  EXPECT_EQ(dialog->ClientHeight(), 241);
  EXPECT_EQ(dialog->Lbl_MsgHeadline->Caption(), VARD::GetIDSText(365));
  EXPECT_EQ(dialog->Lbl_WarningMsg->Caption(), VARD::GetIDSText(366));
  EXPECT_TRUE(dialog->Lbl_MsgExplanation->Caption().IsEmpty());
  EXPECT_EQ(dialog->Timer1->Interval(), 400u);
  EXPECT_FALSE(dialog->Timer1->Enabled());
  // The timer is off while the form is not shown, so the handler is called by hand. Each call
  // switches the colour of the warning, first to dark red and then back to red, with no wait for
  // the 400 ms interval.
  dialog->Timer1Timer(nullptr);
  EXPECT_EQ(dialog->Lbl_WarningMsg->Font().Color(), VARD::TDLG_SC_Test::kDarkRed);
  dialog->Timer1Timer(nullptr);
  EXPECT_EQ(dialog->Lbl_WarningMsg->Font().Color(), Graphics::clRed);
  // Step 2 gives the explanation of check 2. Step 7 has no text of its own: the form is shown all
  // the same, and as it is the same object, the empty string also proves that the text of step 2
  // does not linger.
  for (int step : {2, 7}) {
    shortCircuitShown.clear();
    dialog->Execute(step);
    EXPECT_EQ(shortCircuitShown, std::vector<std::string>{step == 2 ? Text(383) : ""});
  }
}

}  // namespace
