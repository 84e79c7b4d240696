// The measuring dialog and the PRCD prompt, driven by scripted users on the
// virtual clock against a scripted measurement driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AddInFixture.h"
#include "Clock.h"
#include "MeasureDialogSupport.h"
#include "TesterHost.h"
#include "UiDriver.h"
#include "VARD_DLG_MeasureTripleValue.h"
#include "VARD_DLG_PRCD_Test.h"
#include "VARD_Globals.h"
#include "VARD_IniFile.h"
#include "VARD_Remote.h"

namespace {
using measuretest::FakeDriver;
using measuretest::Value;
using VARD::TDLG_MeasureTripleValue;

// Drives the dialogs through whole modal runs and then inspects what they left behind. A dialog
// test scripts the driver and queues the user's actions in ui first, because Run returns only
// after the dialog has closed; the actions fire during the run, mostly on conditions over
// driver.reads or the dialog's own state. Afterwards the checks look at the return value, the
// results list, the driver's log of commands and the dialog object, which stays alive until the
// next Run or the tear-down. MeasureSafety adds a global tester connection to this fixture, and
// PrcdPrompt runs the prompt in place of the dialog. A few plain tests call the free functions for
// value kind, value text and safety thresholds directly.
constexpr const char16_t* kDialog = u"DLG_MeasureTripleValue";

class MeasureDialog : public AddInFixture {
 protected:
  // With nestedActions on, a queued action may fire while an earlier one is still being carried
  // out; a test that needs them strictly one after the other turns it off again.
  void SetUp() override {
    AddInFixture::SetUp();
    ui.nestedActions = true;
    results = std::make_unique<AW::CResults>(0, 1);
  }
  // The dialog was given a raw pointer to results, so it goes first, and both go before the base
  // fixture takes the host down.
  void TearDown() override {
    dlg.reset();
    results.reset();
    AddInFixture::TearDown();
  }
  // Builds a fresh dialog on each call from the fixture's parameters, ipe and definitions, so
  // these have to be filled beforehand. A duration of 0 is a single reading, a positive one is a
  // time in seconds and -1 runs without a limit. In multimeter mode nothing is measured until
  // Start is clicked, so such tests queue that click; the other modes start by themselves.
  bool Run(VARD::E_Measure kind, const char16_t* id, int duration, bool multimeter,
           const UnicodeString& limit = UnicodeString(), const AnsiString& instance = "I1") {
    // The new dialog is constructed before the assignment deletes the one from the previous call,
    // so labels of a finished run can be read right up to here.
    dlg = std::make_unique<TDLG_MeasureTripleValue>(nullptr);
    dlg->SetParameterList(parameters);
    dlg->SetIPECatalogue(ipe);
    AW::CFuncElecSafety record(UnicodeString(), 0);
    record.FunctionId = id;
    definitions.measure = kind;
    return dlg->Execute(&driver, kind, limit, results.get(), multimeter, duration, instance,
                        definitions, record);
  }
  // Whether the dialog reported the state text to the UI driver.
  bool Seen(const std::string& state) const {
    // rfind with position 0 is a starts-with test. The appended " [" marks the end of the state
    // text, so asking for "Messzeit: 1 von 3" does not match a report of "Messzeit: 1 von 30 sec
    // [".
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::Status && c.text.ToUtf8().rfind(state + " [", 0) == 0)
        return true;
    return false;
  }
  // Call it before Run: the clamp-factor tests expect the dialog to come up with the text saved
  // here.
  void StoreClampDefault(const UnicodeString& text) {
    VARD::CIniFile s;
    s.SetClipFactorDefaultIPE(text);
    s.Save();
  }
  // The user closes the dialog (its close box is its Cancel) once the
  // condition holds and the dialog waits for the user.
  void CloseOnceIdleAfter(std::function<bool()> condition) {
    // The condition is captured by value because it is evaluated during Run, long after this
    // helper has returned. Idle and Exchanging are both asked so that the close cannot land in the
    // middle of an ending or of a pending reply; tests that want exactly that call Close
    // themselves.
    ui.When([this, condition] { return condition() && dlg->Idle() && !dlg->Exchanging(); }, kDialog,
            [](Forms::TForm& f) { f.Close(); }, u"close box");
  }
  // Clicks the control once the condition holds.
  void ClickWhen(std::function<bool()> condition, const UnicodeString& control) {
    // The control must name a component of the dialog that is a TControl, since the lookup result
    // is cast and clicked directly. It is captured by value, as the click happens after this
    // function has returned.
    ui.When(std::move(condition), kDialog, [control](Forms::TForm& f) {
      static_cast<Controls::TControl*>(f.FindComponent(control))->Click();
    });
  }

  TH::TesterHost testers{host};  // the host's value and result lists
  Platform::ScriptedUi ui;
  // Each guard is declared after the object it installs and is therefore destroyed before it, so
  // the installed script or clock never outlives its storage.
  Platform::UiGuard uiGuard{ui};
  Platform::VirtualClock clock;
  Platform::ClockGuard clockGuard{clock};
  FakeDriver driver;
  VARD::CStrVec parameters;
  VARD::CMeasureParameter definitions;
  VARD::CIPEParameterMap ipe;
  std::unique_ptr<AW::CResults> results;
  std::unique_ptr<TDLG_MeasureTripleValue> dlg;
};

// --- layout and set-up ---------------------------------------------------------------------

TEST_F(MeasureDialog, LayoutFollowsParametersDurationModeAndLimit) {
  // Heights are written as the full 507 less the parts that are hidden: 95 for no parameters, 24
  // for one instead of two (88 - 64), 100 without maximum and minimum, 40 without the limit row;
  // the second value adds 46. The first row is thus 507 - 95 - 100 - 40 = 272. Maximum and minimum
  // appear with a non-zero duration or in multimeter mode, the limit only when there is one and
  // the mode is not multimeter.
  struct Case {
    int parameters, duration;
    bool multimeter;
    const char16_t* limit;
    const char16_t* id;
    int height, parameterPanel;
    bool maxMin, limitShown;
  } cases[] = {
      {0, 0, false, u"", u"PLR8 0301001", 507 - 95 - 100 - 40, 0, false, false},
      {1, 0, false, u"<3.5", u"PLR8 0301001", 507 - 24 - 100, 64, false, true},
      {2, 30, false, u"<3.5", u"PLR8 0301001", 507, 88, true, true},
      {2, -1, true, u"<3.5", u"PLR8 0301001", 507 - 40, 88, true, false},
      {0, 0, true, u"", u"PLR8 0301001", 507 - 95 - 40, 0, true, false},
      {0, 30, false, u"", u"PLR8 0201009", 507 - 95 - 40 + 46, 0, true, false},
  };
  driver.runOk = false;  // set up only: the start fails and the dialog is cancelled
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters * 1000 + c.duration);
    parameters.assign(static_cast<std::size_t>(c.parameters), "X");
    EXPECT_FALSE(Run(VARD::emIPE, c.id, c.duration, c.multimeter, c.limit));
    EXPECT_EQ(dlg->ClientHeight(), c.height);
    EXPECT_EQ(dlg->fPnl_Parameters->Height(), c.parameterPanel);
    EXPECT_EQ(dlg->fPnl_Parameters->Visible(), c.parameters > 0);
    EXPECT_EQ(dlg->fPnl_ValueMax->Visible(), c.maxMin);
    EXPECT_EQ(dlg->fPnl_ValueMin->Visible(), c.maxMin);
    EXPECT_EQ(dlg->fSB_Reset->Visible(), c.maxMin);
    EXPECT_EQ(dlg->fPnl_Limit->Visible(), c.limitShown);
    EXPECT_EQ(dlg->fLbl_ValueCur2->Visible(), UnicodeString(c.id) == u"PLR8 0201009");
    // The unlimited duration -1 counts as non-zero here, so it gets "&Start" as a timed run does;
    // only 0 gives "&Messen".
    EXPECT_EQ(dlg->fBtn_StartStop->Caption(), c.duration ? u"&Start" : u"&Messen");
  }
}

// The numbers say which value a run hands over: 0 the current one, 1 the minimum, 2 the maximum.
TEST(MeasureValueKind, ByKindAndFunction) {
  using VARD::ValueKindOf;
  EXPECT_EQ(ValueKindOf(VARD::emRISO, u"PLR8 0201001", u"", u""), 1);
  // For these kinds neither the function nor the two texts matter, so empty texts are enough.
  for (VARD::E_Measure k : {VARD::emRPE, VARD::emPRCD, VARD::emIPE, VARD::emIB, VARD::emIG,
                            VARD::emIP, VARD::emIA})
    EXPECT_EQ(ValueKindOf(k, u"PLR8 0101001", u"", u""), 2) << k;
  // emU gives the current value here although both texts say MAX.
  EXPECT_EQ(ValueKindOf(VARD::emU, u"PLR8 0801001", u"MAX", u"MAX"), 0);
  // For emP the function decides which text counts. This one follows the first text, MIN, and
  // ignores the MAX behind it.
  EXPECT_EQ(ValueKindOf(VARD::emP, u"PLR8 1001003", u"MIN", u"MAX"), 1);
  // The lower-case "max" shows that the comparison ignores case; the function again follows the
  // first text.
  EXPECT_EQ(ValueKindOf(VARD::emP, u"PLR8 1001005\u00B9", u"max", u"MIN"), 2);
  // Here the second text wins: MAX and MIN give 1, the minimum. The function in the next check
  // follows neither text.
  EXPECT_EQ(ValueKindOf(VARD::emP, u"PLR8 1001007\u00B9", u"MAX", u"MIN"), 1);
  EXPECT_EQ(ValueKindOf(VARD::emP, u"PLR8 1001009", u"MAX", u"MAX"), 0);
}

TEST_F(MeasureDialog, SingleReadingClosesWithOneValueAndOneStop) {
  // The decimal comma is forced so that the expected "> 12,5" does not depend on the machine's
  // locale; the guard puts the old settings back when the test ends, even after a failed
  // assertion.
  System::Sysutils::FormatSettingsGuard keep;
  System::Sysutils::FormatSettings().DecimalSeparator = u',';
  driver.values = {Value(12.5, u'>')};
  EXPECT_TRUE(Run(VARD::emIPE, u"PLR8 0301011", 0, false));
  EXPECT_EQ(dlg->ValueKind(), 0);  // a single reading hands over the current value
  EXPECT_EQ(dlg->fLbl_ValueCur->Caption(), u"> 12,5");
  ASSERT_EQ(results->GetCount(), 1);
  // Prefix and number are handed over separately, not as the combined text the label shows.
  EXPECT_EQ((*results)[0].Prefix, u'>');
  EXPECT_DOUBLE_EQ((*results)[0].Value, 12.5);
  EXPECT_EQ(driver.Count("read"), 1);
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_EQ(driver.Count("end"), 0);  // the instance stays until the step ends
  EXPECT_EQ(driver.ends, std::vector<VARD::EMeasurementEnd>{VARD::EMeasurementEnd::Stop});
  EXPECT_FALSE(driver.nested);
}

TEST_F(MeasureDialog, CancelAddsNothing) {
  // Two readings have been taken by then, so there are values that could be handed over; the empty
  // results list shows that Cancel drops them.
  ClickWhen([this] { return driver.reads >= 2; }, u"fBtn_Cancel");
  EXPECT_FALSE(Run(VARD::emIPE, u"PLR8 0301011", 30, false));
  EXPECT_EQ(results->GetCount(), 0);
  EXPECT_EQ(driver.Count("stop"), 1);  // the close stops the instance
  EXPECT_FALSE(driver.nested);
}

TEST_F(MeasureDialog, InsulationPairHandsOverBothValues) {
  driver.values = {Value(250)};
  driver.secondValues = {Value(500)};
  EXPECT_TRUE(Run(VARD::emRISO, u"PLR8 0201009", 0, false));
  // The order in the list is fixed: the measured value first, then the second value that the
  // tester sent along with it.
  ASSERT_EQ(results->GetCount(), 2);
  EXPECT_DOUBLE_EQ((*results)[0].Value, 250);
  EXPECT_DOUBLE_EQ((*results)[1].Value, 500);
  EXPECT_EQ(dlg->fLbl_UnitCur2->Caption(), u"V");

  // A tester that sends no second value: false, and nothing handed over.
  driver = FakeDriver();
  driver.values = {Value(250)};
  // A new list is needed because the first half left two entries in the old one. Replacing the
  // driver likewise removed its secondValues, which is what makes this tester send only one value.
  results = std::make_unique<AW::CResults>(0, 1);
  EXPECT_FALSE(Run(VARD::emRISO, u"PLR8 0201009", 0, false));
  EXPECT_EQ(results->GetCount(), 0);
}

// The clamp-factor row: which text the combo box shows. The list from the
// tester is 100mV:1mA, 1V:1mA, 1mV:1mA unless a case gives a shorter one.
TEST_F(MeasureDialog, ClampFactorSelection) {
  // The tester's numbers are milliamperes per millivolt: 0.01 is 1 mA for 100 mV, hence
  // "100mV:1mA", and 0.001 is "1V:1mA". A usable catalogue number comes first, then the stored
  // default, even one such as 10mV:1mA that is not in the list; failing both, the full lists end
  // at 1mV:1mA, their third item.
  struct Case {
    VARD::E_Measure kind;  // IPE reads the catalogue, IG has no clamp column
    bool multimeter;
    const char16_t* catalogue;  // the IPE record's clamp factor
    const char16_t* stored;     // "ClipFactorDefault_IPE"
    std::vector<double> list;
    const char16_t* shown;
  } cases[] = {
      {VARD::emIPE, false, u"0", u"10mV:1mA", {0.01, 0.001, 1}, u"10mV:1mA"},
      {VARD::emIPE, false, u"0.1", u"", {0.01, 0.001, 1}, u"10mV:1mA"},
      {VARD::emIG, false, u"", u"10mV:1mA", {0.01, 0.001, 1}, u"10mV:1mA"},
      {VARD::emIG, false, u"", u"kein Faktor", {0.01, 0.001, 1}, u"1mV:1mA"},
      {VARD::emIPE, true, u"0", u"", {0.01, 0.001, 1}, u"1mV:1mA"},
      {VARD::emIPE, true, u"0", u"1V:1mA", {0.01, 0.001, 1}, u"1V:1mA"},
      // a short list from the tester falls back to its first item, an empty
      // one to the stored default
      {VARD::emIG, false, u"", u"kein Faktor", {0.001, 0.1}, u"1V:1mA"},
      // (the start puts the default text in place of one that is no factor)
      {VARD::emIG, false, u"", u"kein Faktor", {}, u"100mV:1mA"},
      // catalogue texts that are no number do not throw
      {VARD::emIPE, false, u"1 : 1", u"10mV:1mA", {0.01, 0.001, 1}, u"10mV:1mA"},
      {VARD::emIPE, false, u"VAR", u"", {0.01, 0.001, 1}, u"1mV:1mA"},
      {VARD::emIPE, false, u"-", u"", {0.01, 0.001, 1}, u"1mV:1mA"},
  };
  // The start fails on purpose: only the set-up of the row is of interest, and no reading has to
  // be scripted.
  driver.runOk = false;
  // The text behind the key TS1262, the parameter's name and realEnumKey are set to match, which
  // ties the first parameter row to the list of factors.
  driver.definitionTexts["TS1262"] = "Zangenfaktor";
  parameters = {"Zangenfaktor"};
  definitions.realEnumKey = "TS1262";
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeString(c.catalogue).ToUtf8() + " / " + UnicodeString(c.stored).ToUtf8());
    StoreClampDefault(c.stored);
    definitions.realEnumValues = c.list;
    VARD::CIPEParameter record;
    record.ClampFactor = c.catalogue;
    // The key has to equal the function passed to Run below, or the record's factor would not be
    // found.
    ipe = {{AnsiString("PLR8 0301001"), record}};
    EXPECT_NO_THROW(Run(c.kind, u"PLR8 0301001", 30, c.multimeter));
    EXPECT_EQ(dlg->fLbl_Par1Dscr->Caption(), u"Zangenfaktor: ");
    EXPECT_EQ(dlg->fCbox_Par1Val->Text(), UnicodeString(c.shown));
    EXPECT_FALSE(dlg->fLbl_Par1Unit->Visible());
  }
}

// A host step's own clamp factor (the number it wrote over "VAR" in the
// IPE record), the row named by the tester's identifier: shown and sent as
// the step gave it, whatever default was stored; a record without one sends
// the factor shown.
TEST_F(MeasureDialog, AHostStepsClampFactorGoesOutAsTheStepGaveIt) {
  // The catalogue number counts millivolts per milliampere here and is sent unchanged: 10 is shown
  // as "10mV:1mA" and goes out as 10. "VAR" is no number, so the stored 100mV:1mA is shown and its
  // factor goes out as 1 / 100 = 0.01.
  const struct {
    const char16_t* catalogue;
    const char16_t* shown;
    double sent;
  } cases[] = {{u"10", u"10mV:1mA", 10}, {u"1000", u"1V:1mA", 1000}, {u"VAR", u"100mV:1mA", 0.01}};
  driver.runOk = false;
  driver.definitionTexts["TS1262"] = "P_IPE_CLAMP";
  parameters = {"P_IPE_CLAMP"};
  definitions.realEnumKey = "TS1262";
  definitions.realEnumValues = {0.1, 1, 10, 100, 1000};
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeString(c.catalogue).ToUtf8());
    // This default differs from what the first two rows show, so they can pass only if the step's
    // own factor takes precedence over it.
    StoreClampDefault(u"100mV:1mA");
    VARD::CIPEParameter record;
    record.ClampFactor = c.catalogue;
    ipe = {{AnsiString("PLR8 0301018"), record}};
    // The driver is kept from case to case, so the numbers of the previous one have to go. The
    // factor is recorded although runOk is false, because it is sent before the start fails.
    driver.sent.clear();
    EXPECT_NO_THROW(Run(VARD::emIPE, u"PLR8 0301018", 0, false));
    EXPECT_EQ(dlg->fCbox_Par1Val->Text(), UnicodeString(c.shown));
    EXPECT_EQ(driver.sent, std::vector<double>{c.sent});
  }
}

// --- running --------------------------------------------------------------------------------

TEST_F(MeasureDialog, TimedRunStopsAndEndsAtItsDuration) {
  // The largest value lies in the middle, so a dialog handing over the first or the last reading
  // would fail the check for 3.
  driver.values = {Value(1), Value(3), Value(2)};
  // No user action is queued: the dialog has to close by itself when the time is up, and that
  // counts as success.
  EXPECT_TRUE(Run(VARD::emIPE, u"PLR8 0301011", 30, false));
  EXPECT_TRUE(Seen("Messzeit: 1 von 30 sec"));
  EXPECT_TRUE(Seen("Messzeit: 30 von 30 sec"));
  EXPECT_FALSE(Seen("Messzeit: 31 von 30 sec"));
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_EQ(driver.Count("end"), 1);
  // Reaching the full duration ends the instance as well, whereas a single reading asks for Stop
  // alone.
  EXPECT_EQ(driver.ends, std::vector<VARD::EMeasurementEnd>{VARD::EMeasurementEnd::StopAndDestroy});
  ASSERT_EQ(results->GetCount(), 1);
  EXPECT_DOUBLE_EQ((*results)[0].Value, 3);  // IPE hands over the maximum
  EXPECT_FALSE(driver.nested);
}

TEST_F(MeasureDialog, UnlimitedRunCountsSeconds) {
  driver.values = {Value(1)};
  const std::uint32_t t0 = clock.TickCount();
  // The half second beyond 12 lets the display reach "12 sec" before OK is clicked. The click is
  // what ends the run, as -1 sets no duration.
  ClickWhen([&] { return clock.TickCount() - t0 > 12500; }, u"fBtn_OK");
  EXPECT_TRUE(Run(VARD::emIPE, u"PLR8 0301011", -1, false));
  EXPECT_TRUE(Seen("Bisherige Messdauer: 12 sec (unbegrenzt)..."));
  // Without a duration there is nothing for the bar to measure progress against.
  EXPECT_FALSE(dlg->fPrgBar_State->Visible());
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_FALSE(driver.nested);
}

// The dialog leaves the end commands to the driver's ending: the
// multimeter's stop asks for the stop, the destroy and the socket's
// switch-off, and shows "Bereit" with Start enabled only once nothing is
// live; a socket the ending could not switch off keeps Start disabled.
TEST_F(MeasureDialog, TheMultimetersStopAsksTheEndingAndIsReadyOnlyWithNothingLive) {
  const struct {
    VARD::ESocket socket;
    bool switchOffOk;
    bool ready;
  } cases[] = {
      {VARD::ESocket::On, true, true},
      {VARD::ESocket::Unknown, true, true},
      {VARD::ESocket::Off, true, true},
      {VARD::ESocket::On, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.socket) * 10 + c.switchOffOk);
    driver = FakeDriver();
    driver.values = {Value(1)};
    driver.socket = c.socket;
    driver.switchOffOk = c.switchOffOk;
    // State and button are copied while the dialog is still open, because the close queued
    // afterwards may change them before Run returns.
    std::u16string state;
    bool startEnabled = false;
    // The same button serves twice: this click starts the run and the next, after three readings,
    // stops it.
    ui.Click(kDialog, u"fBtn_StartStop");
    ClickWhen([this] { return driver.reads >= 3; }, u"fBtn_StartStop");
    // The driver's ending must have been asked for and also be over; the label is final only when
    // no exchange is left.
    ui.When([this] { return !driver.ends.empty() && dlg->Idle() && !dlg->Exchanging(); }, kDialog,
            [&](Forms::TForm&) {
              state = std::u16string(dlg->fLbl_State->Caption().view());
              startEnabled = dlg->fBtn_StartStop->Enabled();
              EXPECT_EQ(dlg->fBtn_StartStop->Caption(), u"&Start");
              EXPECT_FALSE(dlg->fBtn_OK->Enabled());
            });
    ui.CloseWith(kDialog, Controls::mrCancel);
    EXPECT_FALSE(Run(VARD::emIPE, u"PLR8 0301011", -1, true));
    EXPECT_EQ(driver.ends, std::vector<VARD::EMeasurementEnd>{VARD::EMeasurementEnd::StopDestroyAndSwitchOff});
    EXPECT_EQ(state, c.ready ? u"Bereit" : u"Die Prüfdose ist nicht sicher abgeschaltet!")
        << UnicodeString(state).ToUtf8();
    EXPECT_EQ(startEnabled, c.ready);
    EXPECT_FALSE(driver.nested);
  }
}

TEST_F(MeasureDialog, ClosingTheMultimeterStopsAndEnds) {
  driver.values = {Value(1)};
  ui.Click(kDialog, u"fBtn_StartStop");
  // This close does not wait for the dialog to be idle, so the measurement is still running and
  // the close itself has to stop and end it.
  ui.When([this] { return driver.reads >= 2; }, kDialog,
          [](Forms::TForm& f) { f.Close(); }, u"close box");
  EXPECT_FALSE(Run(VARD::emIPE, u"PLR8 0301011", -1, true));
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_EQ(driver.Count("end"), 1);
  EXPECT_FALSE(driver.nested);
}

// The window closed while the first reading waits for its reply is the
// user's Cancel, taken at once: the driver has the cancel inside that
// reading, which is neither shown nor followed by another.
TEST_F(MeasureDialog, ClosingTheMultimeterInItsFirstReadingIsItsCancel) {
  driver.values = {Value(1)};
  // The hook is called from within the reading with its number, counted from 1, so the close
  // arrives before the reading has returned to the dialog.
  driver.duringRead = [this](int n) {
    if (n == 1) dlg->Close();
  };
  ui.Click(kDialog, u"fBtn_StartStop");
  EXPECT_FALSE(Run(VARD::emIPE, u"PLR8 0301011", -1, true));
  EXPECT_EQ(driver.reads, 1);
  const auto cancel = std::find(driver.log.begin(), driver.log.end(), "user cancel");
  ASSERT_NE(cancel, driver.log.end());
  // The entry directly before the cancel is the reading itself, which shows that nothing was sent
  // in between.
  EXPECT_EQ(*(cancel - 1), "read");
  // The driver had a value of 1 to give; an empty label means that it was dropped.
  EXPECT_EQ(dlg->fLbl_ValueCur->Caption(), u"");
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_FALSE(driver.nested);
}

TEST_F(MeasureDialog, FailedStartWithTheSocketOnEndsReady) {
  driver.runOk = false;
  driver.socket = VARD::ESocket::On;
  ui.Click(kDialog, u"fBtn_StartStop");
  ui.WhenShown(kDialog, [this](Forms::TForm&) {
    EXPECT_TRUE(dlg->Idle());
    EXPECT_EQ(dlg->fLbl_State->Caption(), u"Bereit");
    // The run has a duration of 0, so the button goes back to "&Messen" and not to "&Start".
    EXPECT_EQ(dlg->fBtn_StartStop->Caption(), u"&Messen");
    EXPECT_TRUE(dlg->fBtn_StartStop->Enabled());
  });
  ui.CloseWith(kDialog, Controls::mrCancel);
  EXPECT_FALSE(Run(VARD::emIPE, u"PLR8 0301011", 0, true, u"", ""));
  // The expectations above sit inside queued actions. Had one of them never fired, its checks
  // would have been skipped silently, and only this count would tell.
  EXPECT_EQ(ui.PendingActions(), 0u);
  EXPECT_EQ(driver.Count("read"), 0);
}

TEST_F(MeasureDialog, CancelDuringPrepareEndsReady) {
  driver.prepareCancels = true;
  ui.Click(kDialog, u"fBtn_StartStop");
  // The "end" command is the last trace of the cancelled preparation, so the dialog is looked at
  // only after it.
  ui.When([this] { return driver.Count("end") > 0; }, kDialog, [this](Forms::TForm&) {
    EXPECT_TRUE(dlg->Idle());
    EXPECT_TRUE(dlg->fBtn_Cancel->Enabled());
    EXPECT_EQ(dlg->fBtn_StartStop->Caption(), u"&Start");
    EXPECT_EQ(dlg->fLbl_State->Caption(), u"Bereit");  // the tester confirmed the stop
  });
  ui.CloseWith(kDialog, Controls::mrCancel);
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_FALSE(Run(VARD::emIPE, u"PLR8 0301011", 30, true, u"", ""));
  // The ending takes time on the virtual clock: at least two seconds pass before Run returns.
  EXPECT_GE(clock.TickCount() - t0, 2000u);
  EXPECT_EQ(ui.PendingActions(), 0u);
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_EQ(driver.Count("end"), 1);
}

TEST_F(MeasureDialog, LostLinkWarnsOnceAndKeepsRunning) {
  driver.values = {Value(1)};
  // Reading 1 succeeds and readings from 2 on fail, so the link is lost in a measurement that has
  // already shown a value.
  driver.failFrom = 2;
  driver.linkOk = false;
  ui.Click(kDialog, u"fBtn_StartStop");
  CloseOnceIdleAfter([this] { return driver.reads >= 2; });
  EXPECT_FALSE(Run(VARD::emIPE, u"PLR8 0301011", -1, true));
  long warnings = 0;
  for (const Platform::UiCall& c : ui.calls)
    warnings += c.kind == Platform::UiCall::MessageDlg && c.text == VARD::GetIDSText(419);
  // A warning repeated for the same loss would raise this count.
  EXPECT_EQ(warnings, 1);
  // The failed second reading is also the last: no further one is sent before the user closes the
  // dialog.
  EXPECT_EQ(driver.Count("read"), 2);
}

TEST_F(MeasureDialog, BackspaceInAParameterEditClearsMaxAndMin) {
  driver.values = {Value(1), Value(2)};
  ui.Click(kDialog, u"fBtn_StartStop");
  ui.When([this] { return driver.reads >= 3; }, kDialog, [this](Forms::TForm&) {
    EXPECT_FALSE(dlg->fLbl_ValueMax->Caption().IsEmpty());
    // The key alone triggers the reset; the edit's text plays no part in the checks.
    dlg->fCE_Par1Value->PressKey(Controls::VK_BACK);
    EXPECT_TRUE(dlg->fLbl_ValueMax->Caption().IsEmpty());
    EXPECT_TRUE(dlg->fLbl_ValueMin->Caption().IsEmpty());
  });
  // The reset happens after the third reading at the earliest. Waiting for the fifth leaves room
  // for new readings, which the final check for "2" needs.
  ClickWhen([this] { return driver.reads >= 5; }, u"fBtn_StartStop");
  ui.CloseWith(kDialog, Controls::mrCancel);
  Run(VARD::emIPE, u"PLR8 0301011", -1, true);
  EXPECT_EQ(ui.PendingActions(), 0u);
  EXPECT_EQ(dlg->fLbl_ValueMax->Caption(), u"2");  // filled again after the reset
}

// A stop clicked while a reading waits for its reply begins the ending's
// clock at once and is sent after the reading's exchange has returned.
TEST_F(MeasureDialog, StopDuringAPendingReadingWaitsForItsReply) {
  driver.values = {Value(1)};
  driver.duringRead = [this](int n) {
    if (n == 3) dlg->fBtn_StartStop->Click();
  };
  ui.Click(kDialog, u"fBtn_StartStop");
  CloseOnceIdleAfter([this] { return driver.Count("end") > 0; });
  Run(VARD::emIPE, u"PLR8 0301011", -1, true);
  EXPECT_FALSE(driver.nested);
  const auto stop = std::find(driver.log.begin(), driver.log.end(), "stop");
  // The iterator is dereferenced with offsets below, so the test has to end here if no stop was
  // sent.
  ASSERT_NE(stop, driver.log.end());
  EXPECT_EQ(*(stop - 1), "user stop");
  EXPECT_EQ(*(stop - 2), "read");
  // Three readings before the stop, with the click made inside the third, mean that no fourth one
  // was begun.
  EXPECT_EQ(std::count(driver.log.begin(), stop, std::string("read")), 3);
  EXPECT_EQ(driver.Count("end"), 1);
}

TEST_F(MeasureDialog, OkDuringAPendingReadingStopsAfterIt) {
  driver.values = {Value(1)};
  // OK comes in the fourth reading, long before the 30 seconds are over. Such an early finish
  // still hands over its result, but it only stops the instance, unlike the timed run that ends it
  // too.
  driver.duringRead = [this](int n) {
    if (n == 4) dlg->fBtn_OK->Click();
  };
  EXPECT_TRUE(Run(VARD::emIPE, u"PLR8 0301011", 30, false));
  EXPECT_FALSE(driver.nested);
  EXPECT_EQ(driver.reads, 4);
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_EQ(driver.Count("end"), 0);
}

// --- stopping and closing ---------------------------------------------------------------------

TEST_F(MeasureDialog, SecondStopSendsNothing) {
  driver.values = {Value(1)};
  ui.Click(kDialog, u"fBtn_StartStop");
  ui.When([this] { return driver.reads >= 2; }, kDialog, [this](Forms::TForm&) {
    dlg->StopMeasurement();
  });
  // The second stop is tried only after the first has been carried through, so a log that grows
  // here can come only from the second call.
  ui.When([this] { return dlg->Idle() && !dlg->Exchanging(); }, kDialog, [this](Forms::TForm&) {
    const auto before = driver.log.size();
    dlg->StopMeasurement();
    EXPECT_EQ(driver.log.size(), before);
  });
  ui.CloseWith(kDialog, Controls::mrCancel);
  Run(VARD::emIPE, u"PLR8 0301011", -1, true);
  // The closing of the dialog is covered as well: it must not send another stop for a measurement
  // that is already over.
  EXPECT_EQ(driver.Count("stop"), 1);
  EXPECT_EQ(ui.PendingActions(), 0u);
}

TEST_F(MeasureDialog, RequestCloseWithOkDisabledDoesNothing) {
  ui.nestedActions = false;  // the close below waits for this action
  ui.When([this] { return !dlg->fBtn_OK->Enabled(); }, kDialog, [this](Forms::TForm&) {
    dlg->RequestClose();
    // A close that had been posted instead of carried out at once would take effect here, before
    // the checks.
    Forms::ProcessMessages();
    EXPECT_EQ(dlg->ModalResult(), Controls::mrNone);
    EXPECT_FALSE(dlg->fBtn_OK->Focused());
  });
  ui.CloseWith(kDialog, Controls::mrCancel);
  driver.runOk = false;
  Run(VARD::emIPE, u"PLR8 0301011", 0, true);
  // Start was never clicked, so there is no measurement that the close would have to stop.
  EXPECT_EQ(driver.Count("stop"), 0);
}

// --- values ----------------------------------------------------------------------------------

TEST_F(MeasureDialog, MaximumAndMinimumKeepTheFirstOfEqualValues) {
  // Traced: 5 becomes maximum and minimum, 7 replaces the maximum, the 7 with a blank prefix is
  // equal and changes nothing, and 3 replaces the minimum.
  driver.values = {Value(5), Value(7), Value(7, u' '), Value(3)};
  ui.Click(kDialog, u"fBtn_StartStop");
  // Waiting for the last value on the label makes sure that the four scripted readings have gone
  // through the maximum and minimum.
  ui.When([this] { return dlg->fLbl_ValueCur->Caption() == u"3"; }, kDialog, [this](Forms::TForm&) {
    dlg->fBtn_StartStop->Click();
  });
  ui.CloseWith(kDialog, Controls::mrCancel);
  Run(VARD::emIPE, u"PLR8 0101001", -1, true);
  EXPECT_EQ(dlg->fLbl_ValueCur->Caption(), u"3");
  EXPECT_EQ(dlg->fLbl_ValueMax->Caption(), u"7");  // not " 7": the first 7 stays
  EXPECT_EQ(dlg->fLbl_ValueMin->Caption(), u"3");
  EXPECT_EQ(dlg->Display().Max().Prefix, 0u);
}

TEST(MeasureValueText, PrefixAndLocale) {
  System::Sysutils::FormatSettingsGuard keep;
  System::Sysutils::FormatSettings().DecimalSeparator = u',';
  // A sign is set off from the number by a space. A blank prefix gives that one space and no
  // second, and a missing prefix gives none.
  EXPECT_EQ(VARD::ValueText(Value(12.5, u'>')), u"> 12,5");
  EXPECT_EQ(VARD::ValueText(Value(7, u' ')), u" 7");
  EXPECT_EQ(VARD::ValueText(Value(0.25)), u"0,25");
}

TEST(MeasureSafetyList, FunctionsAndThresholds) {
  // Tries 10 groups with 40 numbers each, with and without the superscript one, 800 identifiers in
  // all, so an entry added to or lost from the list shows up in the count.
  int listed = 0;
  for (int group = 1; group <= 10; ++group)
    for (int n = 0; n < 40; ++n)
      for (bool sup : {false, true}) {
        char id[32];
        // Group 3 and number 11 give "PLR8 0301011"; the two-digit width makes group 10 "PLR8
        // 1001...".
        std::snprintf(id, sizeof id, "PLR8 %02d01%03d", group, n);
        UnicodeString text{AnsiString(id)};
        // The superscript is part of the identifier, so the two forms are counted as different
        // functions.
        if (sup) text += u"\u00B9";
        listed += VARD::IsSafetyCheckedFunction(text);
      }
  EXPECT_EQ(listed, 56);
  EXPECT_TRUE(VARD::IsSafetyCheckedFunction(u"PLR8 0301003\u00B9"));
  EXPECT_FALSE(VARD::IsSafetyCheckedFunction(u"PLR8 0301011"));
  EXPECT_EQ(VARD::SafetyThreshold(VARD::emIPE), 12000.0f);
  EXPECT_EQ(VARD::SafetyThreshold(VARD::emIB), 4000.0f);
}

// --- the safety cut-off and the power socket as the driver reads it --------------------------

class MeasureSafety : public MeasureDialog {
 protected:
  // The global pointer does not own the connection; the fixture does.
  void SetUp() override {
    MeasureDialog::SetUp();
    remote = std::make_unique<VARD::CRemote>();  // the tester connection the check requires
    VARD::SetGlobalRemote(remote.get());
  }
  // The global pointer is cleared before the connection is deleted, so that nothing can reach a
  // deleted object through it.
  void TearDown() override {
    VARD::SetGlobalRemote(nullptr);
    remote.reset();
    MeasureDialog::TearDown();
  }
  struct Outcome {
    bool stopped = false;  // on its own after the first reading
    bool warned = false;   // with an "Achtung:" box
    int boxes = 0;
  };
  // A multimeter run whose user stops it after the second reading.
  Outcome RunWith(VARD::E_Measure kind, const char16_t* id, double value,
                  const UnicodeString& limit) {
    // Each run gets its own script, so that message boxes of an earlier case are not counted in
    // this one.
    Platform::ScriptedUi local;
    local.nestedActions = true;
    Platform::UiGuard guard(local);
    driver = FakeDriver();
    driver.socket = socket;
    driver.values = {Value(value)};
    local.Click(kDialog, u"fBtn_StartStop");
    // A run that cuts itself off never reaches a second reading, so the idle dialog has to satisfy
    // the condition too; otherwise this action would stay pending and hold up the close behind it.
    local.When([this] { return driver.reads >= 2 || (dlg && dlg->Idle()); }, kDialog,
               [this](Forms::TForm&) {
                 // On an idle dialog the same button would start a new measurement, so it is
                 // clicked only while one is running.
                 if (!dlg->Idle()) dlg->fBtn_StartStop->Click();
               });
    local.CloseWith(kDialog, Controls::mrCancel);
    Run(kind, id, -1, true, limit);
    Outcome o;
    // A run that the user had to stop has at least two readings, so exactly one means that the
    // dialog stopped by itself.
    o.stopped = driver.reads == 1;
    for (const Platform::UiCall& call : local.calls) {
      if (call.kind != Platform::UiCall::MessageDlg) continue;
      ++o.boxes;
      // Pos counts from 1, so this asks for a text that begins with the word.
      o.warned |= call.text.Pos(u"Achtung:") == 1;
    }
    return o;
  }
  VARD::ESocket socket = VARD::ESocket::On;
  std::unique_ptr<VARD::CRemote> remote;
};

TEST_F(MeasureSafety, CutOffAndLimit) {
  // The thresholds are inclusive: 12000 stops an emIPE run and 11999.9 does not. A reading of 3.5
  // reaches an upper limit of 3.5 with either sign and stops, while the lower limit ">3.5" does
  // not stop it. The last row is far above both and still runs on.
  struct Case {
    VARD::E_Measure kind;
    const char16_t* id;
    double value;
    const char16_t* limit;
    bool stops;
  } cases[] = {
      {VARD::emIPE, u"PLR8 0301001", 12000, u"", true},
      {VARD::emIPE, u"PLR8 0301001", 11999.9, u"", false},
      {VARD::emIB, u"PLR8 0401001", 4000, u"", true},
      {VARD::emIB, u"PLR8 0401001", 3999, u"", false},
      {VARD::emIPE, u"PLR8 0301001", 3.5, u"<3.5", true},
      {VARD::emIPE, u"PLR8 0301001", 3.5, u"<=3.5", true},
      {VARD::emIPE, u"PLR8 0301001", 3.5, u">3.5", false},
      {VARD::emIPE, u"PLR8 0301011", 20000, u"<3.5", false},  // not a checked function
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + UnicodeString(c.limit).ToUtf8());
    const Outcome o = RunWith(c.kind, c.id, c.value, c.limit);
    EXPECT_EQ(o.stopped, c.stops);
    EXPECT_EQ(o.warned, c.stops);
    const bool checked = VARD::IsSafetyCheckedFunction(c.id);
    // The reading's check asks for the socket (the stop asks on its own).
    const auto stop = std::find(driver.log.begin(), driver.log.end(), "stop");
    // The search ends at the stop, so getting the stop's position back means that the socket was
    // not asked before it.
    EXPECT_EQ(std::find(driver.log.begin(), stop, "socket?") != stop, checked);
  }
}

TEST_F(MeasureSafety, SocketSwitchedOffByTheTesterStopsWithoutMessageInMultimeterMode) {
  // The value of 1 is far below the threshold and there is no limit, so only the socket can be the
  // reason for the stop.
  socket = VARD::ESocket::Off;
  const Outcome o = RunWith(VARD::emIPE, u"PLR8 0301001", 1, u"");
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(o.boxes, 0);
  EXPECT_TRUE(dlg->Finished());
}

// --- the PRCD prompt -------------------------------------------------------------------------

class PrcdPrompt : public MeasureDialog {
 protected:
  // The value goes in by reference and is written only on success, so the tests preset it to -1 to
  // see whether it was touched.
  bool Execute(AW::CResultValue& value) {
    prompt = std::make_unique<VARD::TDLG_PRCD_TEST>(nullptr);
    return prompt->Execute(&driver, VARD::emPRCD, value, "I1",
                           AW::CFuncElecSafety(UnicodeString(), 0));
  }
  std::unique_ptr<VARD::TDLG_PRCD_TEST> prompt;
};

TEST_F(PrcdPrompt, ValueOnTheThirdTick) {
  // Readings fail from the first on. The hook lifts this inside the third, early enough for that
  // same reading to deliver the 23.
  driver.failFrom = 1;
  driver.duringRead = [this](int n) {
    if (n == 3) driver.failFrom = 0;
  };
  driver.values = {Value(23)};
  AW::CResultValue value = Value(-1);
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_TRUE(Execute(value));
  EXPECT_DOUBLE_EQ(value.Value, 23);
  EXPECT_EQ(driver.reads, 3);
  // Three readings within the fourth second mean one tick per second, with the first a full second
  // after the prompt opens.
  EXPECT_GE(clock.TickCount() - t0, 3000u);
  EXPECT_LT(clock.TickCount() - t0, 4000u);
}

TEST_F(PrcdPrompt, CancelBeforeAnyValue) {
  driver.failFrom = 1;
  ui.Click(u"DLG_PRCD_TEST", u"fB_Cancel");
  AW::CResultValue value = Value(-1);
  EXPECT_FALSE(Execute(value));
  EXPECT_DOUBLE_EQ(value.Value, -1);
  EXPECT_EQ(driver.reads, 0);
  // At one tick per second, a timer left running would have read several times in these five
  // seconds.
  clock.Advance(5000);
  Forms::ProcessMessages();
  EXPECT_EQ(driver.reads, 0);  // no reads after the prompt closed
}

TEST_F(PrcdPrompt, AThrowingTickKeepsThePromptBlinking) {
  // Every reading throws. That a third one takes place shows that the exception neither closes the
  // prompt nor stops its timer.
  driver.throwOnRead = true;
  ui.When([this] { return driver.reads >= 3; }, u"DLG_PRCD_TEST",
          [](Forms::TForm& f) { f.Close(); }, u"close box");
  AW::CResultValue value = Value(-1);
  EXPECT_FALSE(Execute(value));
  EXPECT_EQ(driver.reads, 3);
  EXPECT_EQ(prompt->RichEdit1->Font().Color(), VARD::TDLG_PRCD_TEST::kBlinkColour);
}

TEST_F(MeasureDialog, PrcdStepTakesThePromptsValue) {
  driver.values = {Value(23)};
  // No user is scripted: the prompt gets its value from the driver, closes, and the dialog passes
  // the value on to the results list.
  EXPECT_TRUE(Run(VARD::emPRCD, u"PLR8 0901001", 0, false));
  ASSERT_EQ(results->GetCount(), 1);
  EXPECT_DOUBLE_EQ((*results)[0].Value, 23);
  EXPECT_EQ(driver.Count("stop"), 1);
  // The instance is ended here although the duration is 0, unlike the single reading of an emIPE
  // step.
  EXPECT_EQ(driver.Count("end"), 1);
}

}  // namespace
