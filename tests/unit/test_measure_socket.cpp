// The tester's power socket: the activation text, switching on with the
// warning and the setup countdown, switching off, the countdowns, the end of a
// host test step; against the emulated tester on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Clock.h"
#include "DriverTestSupport.h"
#include "VARD_DLG_PS_Activ.h"
#include "VARD_i18n.h"

namespace {
using namespace drivertest;
using EMU::EFault;

const char* const kActivate = "REMOTE:POWERSOCKET:ACTIVATE";
const char* const kDeactivate = "REMOTE:POWERSOCKET:DEACTIVATE";

class Socket : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    VARD::CMeasureParameter defs;
    PrepareRpe(defs, id);
    NeedsSocket(true);
  }
  void NeedsSocket(bool needs) {
    tester->WithState([needs](EMU::CTester& t) {
      if (needs) t.measuring.needsPowerSocket.insert("RPE");
      else t.measuring.needsPowerSocket.erase("RPE");
      return 0;
    });
  }
  std::vector<std::string> Activations() {
    return tester->WithState([](EMU::CTester& t) { return t.measuring.activations; });
  }
  void Times(std::int16_t setup, std::int16_t powerDown) {
    AW::CDeviceInfo info;
    std::memcpy(info.Block3, &setup, 2);
    std::memcpy(info.Block3 + 2, &powerDown, 2);
    Driver().SetDeviceInfo(info);
  }
  bool Handle(const char* polarity = "0") {
    return Driver().HandlePowerSocket(VARD::emRPE, id, polarity, "PLR8 0101000");
  }
  int Warnings() const { return ui.CountCalls(Platform::UiCall::MessageDlg); }
  int Dialogs() const { return ui.CountCalls(Platform::UiCall::ShowModal); }

  AnsiString id;
};

TEST_F(Socket, ActivationTexts) {
  Driver().FillParameterTables();
  const struct {
    int polarity;
    int limit;
    VARD::E_Measure kind;
    const char* id;
    const char* firmware;
    const char* text;  // null: refused
  } cases[] = {
      {0, 10, VARD::emRPE, "PLR8 0101000", "03.01.00", "regular false false 0.01"},
      {1, 30, VARD::emRPE, "PLR8 0101000", "03.01.00", "reversed false false 0.03"},
      {0, 20, VARD::emRPE, "PLR8 0101000", "03.01.00", nullptr},
      {0, 10, VARD::emIPE, "PLR8 0301012", "03.01.00", "regular true false 0.01"},
      {1, 30, VARD::emIPE, "PLR8 0301012", "03.03.01", "reversed true false 0.03"},
      {0, 10, VARD::emIPE, "PLR8 0301012", "03.02.00", "regular false false 0.01"},
      {0, 10, VARD::emIPE, "PLR8 0301012", "", "regular false false 0.01"},
      {0, 10, VARD::emIPE, "PLR8 0301000", "03.01.00", "regular false false 0.01"},
      {0, 10, VARD::emIB, "PLR8 0401000", "03.01.00", "regular false false 0.01"},
      {0, 10, VARD::emIG, "PLR8 0301012", "03.01.00", "regular false false 0.01"},
      {0, 10, VARD::emIPE, "PLR8 9999999", "03.01.00", "regular false false 0.01"},
  };
  for (const auto& c : cases) {
    Driver().Settings().DifferentialCurrentControlLimit = c.limit;
    VARD::GlobalTesterInfo().Firmware = UnicodeString::FromUtf8(c.firmware);
    bool ok = false;
    const AnsiString text = Driver().ActivationText(c.polarity, c.kind, c.id, ok);
    EXPECT_EQ(ok, c.text != nullptr) << c.id << " " << c.firmware;
    if (c.text) EXPECT_EQ(text, c.text) << c.id << " " << c.firmware;
  }
}

TEST_F(Socket, NotNeededAsksOnlyThat) {
  NeedsSocket(false);
  const std::size_t n = tester->Commands().size();
  EXPECT_TRUE(Handle());
  const auto sent = CommandsFrom(n);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION:NEEDSPOWERSOCKET", 0), 0u);
}

TEST_F(Socket, SwitchedOnAfterTheWarning) {
  ui.AnswerModal(Controls::mrOk);
  Times(3, 0);
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_TRUE(Handle("1"));
  EXPECT_EQ(Activations(), std::vector<std::string>{"reversed false false 0.01"});
  EXPECT_EQ(Dialogs(), 1);
  EXPECT_EQ(Count(kDeactivate), 0);
  EXPECT_EQ(Driver().LastSocketText(), u"reversed false false 0.01");
  EXPECT_GE(clock.TickCount() - t0, 3000u);  // the setup countdown
}

TEST_F(Socket, WarningCancelledSendsNoActivation) {
  ui.AnswerModal(Controls::mrCancel);
  EXPECT_FALSE(Handle());
  EXPECT_TRUE(Activations().empty());
}

TEST_F(Socket, OnWithTheSameTextIsActivatedAgainOnly) {
  ui.AnswerModal(Controls::mrOk);
  ASSERT_TRUE(Handle("0"));
  Times(5, 0);
  const std::uint32_t t0 = clock.TickCount();
  EXPECT_TRUE(Handle("0"));  // on: no warning, no switch-off, no setup countdown
  EXPECT_EQ(Dialogs(), 1);
  EXPECT_EQ(Count(kDeactivate), 0);
  EXPECT_EQ(Activations().size(), 2u);
  EXPECT_LT(clock.TickCount() - t0, 5000u);  // the setup countdown would take its 5 s

  EXPECT_TRUE(Handle("1"));  // another text: switched off first
  EXPECT_EQ(Count(kDeactivate), 1);
  EXPECT_EQ(Activations().back(), "reversed false false 0.01");
}

TEST_F(Socket, RefusedActivationGivesUpAfterSixTries) {
  ui.AnswerModal(Controls::mrOk);
  const std::string command = std::string(kActivate) + " regular false false 0.01";
  for (int i = 0; i < 7; ++i) Fault(EFault::Error, command, 5);
  EXPECT_FALSE(Handle());
  EXPECT_EQ(Count(command), 6);
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(Driver().LastSocketText(), u"0");
}

// Only the two polarities have a name; anything else is refused with the box.
TEST_F(Socket, PolarityIndexOutsideTheTwo) {
  for (const char* polarity : {"", "2", "-1", "18", "x"}) {
    Driver().BeginStep();
    const int before = Warnings();
    EXPECT_FALSE(Handle(polarity)) << polarity;
    EXPECT_EQ(Warnings(), before + 1) << polarity;
  }
  EXPECT_EQ(CountPrefix(kActivate), 0);
  EXPECT_EQ(Dialogs(), 0);
}

TEST_F(Socket, SwitchOffWaitsForTheSocket) {
  SetSocket(true);
  Times(0, 4);
  std::uint32_t t0 = clock.TickCount();
  EXPECT_TRUE(Driver().SwitchOffPowerSocket(true));
  EXPECT_GE(clock.TickCount() - t0, 4000u);
  EXPECT_EQ(Count(kDeactivate), 1);
  EXPECT_TRUE(Driver().SwitchOffPowerSocket(true));  // already off: nothing sent
  EXPECT_EQ(Count(kDeactivate), 1);

  // A socket that stays live: 27 tests, then the box.
  tester->WithState([](EMU::CTester& t) {
    t.measuring.socketOn = true;
    t.measuring.socketStuck = true;
    return 0;
  });
  const long polls = Count("REMOTE:POWERSOCKET:ISACTIVE");
  EXPECT_FALSE(Driver().SwitchOffPowerSocket(false));
  EXPECT_EQ(Count("REMOTE:POWERSOCKET:ISACTIVE") - polls, 1 + 1 + 25 + 1);
  EXPECT_EQ(Warnings(), 1);
}

// One noisy reply to the socket's query before a step is asked once more: a
// live socket is not taken for unknown, and a step that needs it on finds it
// on (no warning, no switch-off, no setup countdown); two in a row leave it
// unknown, and a step does not switch it on. The switch-off between steps
// runs on the ending's clock: one noisy reply puts the switch-off first,
// without the power-down countdown, and the user reads that its time was not
// waited for.
TEST_F(Socket, OneNoisyReplyIsAskedAgain) {
  const std::string noise("\xFF\x02#~</reply>");
  for (int noisy : {1, 2}) {
    SCOPED_TRACE(noisy);
    Driver().BeginStep();
    ui.AnswerModal(Controls::mrOk);
    ASSERT_TRUE(Handle());
    Times(5, 4);
    for (int i = 0; i < noisy; ++i) Fault(EFault::Reply, "REMOTE:POWERSOCKET:ISACTIVE", 0, noise);
    const long off = Count(kDeactivate), dialogs = Dialogs();
    std::uint32_t t0 = clock.TickCount();
    EXPECT_EQ(Handle(), noisy == 1);
    EXPECT_EQ(Dialogs(), dialogs);
    EXPECT_EQ(Count(kDeactivate), off);
    EXPECT_LT(clock.TickCount() - t0, 5000u);  // no setup countdown

    for (int i = 0; i < noisy; ++i) Fault(EFault::Reply, "REMOTE:POWERSOCKET:ISACTIVE", 0, noise);
    t0 = clock.TickCount();
    Driver().SwitchOffPowerSocket(true);
    EXPECT_EQ(Count(kDeactivate), off + 1);
    EXPECT_LT(clock.TickCount() - t0, 4000u);  // no power-down countdown
    // (told once a test)
    EXPECT_TRUE(std::any_of(ui.calls.begin(), ui.calls.end(), [](const Platform::UiCall& c) {
      return c.kind == Platform::UiCall::MessageDlg && c.text.Pos(VARD::GetIDSText(447)) == 1;
    }));
  }
}

// The first "off" of the polls decides: replies after it that cannot be read
// do not undo it.
TEST_F(Socket, OneOffIsEnough) {
  SetSocket(true);
  // The third and the fourth query (the first is the state before, the
  // second the poll that reads "off").
  for (int i = 0; i < 2; ++i) serialtest::InjectFault(*tester, "garble-once:3@REMOTE:POWERSOCKET:ISACTIVE");
  EXPECT_TRUE(Driver().SwitchOffPowerSocket(false));
  EXPECT_EQ(Warnings(), 0);
}

class Ending : public Platform::ScriptedUi {
 public:
  std::uint32_t at = 0;
  Platform::VirtualClock* clock = nullptr;
  void ProcessMessages() override {
    ScriptedUi::ProcessMessages();
    if (clock && clock->TickCount() >= at)
      if (VARD::CDriver* d = VARD::GetGlobalDriver()) d->Progress().OnProgBarFinish(nullptr);
  }
};

TEST_F(Socket, Countdowns) {
  std::uint32_t t0 = clock.TickCount();
  EXPECT_TRUE(Driver().RunCountdown(1, 3));
  EXPECT_GE(clock.TickCount() - t0, 3000u);
  EXPECT_LT(clock.TickCount() - t0, 3200u);

  // Without a time it runs until "Beenden".
  Ending ending;
  ending.clock = &clock;
  ending.at = clock.TickCount() + 7000;
  Platform::UiGuard g(ending);
  t0 = clock.TickCount();
  EXPECT_FALSE(Driver().RunCountdown(4, -1));
  EXPECT_GE(clock.TickCount() - t0, 7000u);
  EXPECT_LT(clock.TickCount() - t0, 7200u);
}

// The host's option 0 asks for the power-down and the end of the step's
// instance. Any other option still ends the test safely: the instance goes,
// and a socket the add-in switched on is switched off, once.
TEST_F(Socket, EndOfStepByTheHostsOptions) {
  Driver().SetTestOpen(true);
  Driver().SetCurrentKind(VARD::emRPE);
  Driver().InstanceId() = id;
  const std::string destroy = "REMOTE:ENVIRONMENT:DESTROY:MEASURINGFUNCTION " + std::string(id.view());
  ui.AnswerModal(Controls::mrOk);
  ASSERT_TRUE(Handle());
  testers.procedure.options.EndOfStep = -1;
  Driver().EndTest();
  EXPECT_EQ(Count(kDeactivate), 1);
  EXPECT_EQ(Count(destroy), 1);
  Driver().EndTest();  // nothing left to end
  EXPECT_EQ(Count(kDeactivate), 1);
  EXPECT_EQ(Count(destroy), 1);
  SetSocket(true);
  testers.procedure.options.EndOfStep = 0;
  Driver().EndTest();
  EXPECT_EQ(Count(kDeactivate), 2);
  EXPECT_EQ(Count(destroy), 1);  // destroyed already
}

// The add-in's texts installed: the warning's text is one of them.
class SocketWarning : public AddInFixture {
 protected:
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
};

TEST_F(SocketWarning, BlinksAndAnswers) {
  BTL::GAuto_FormPtr<VARD::TDLG_PS_Activ> dialog;
  EXPECT_EQ(dialog->Caption(), u"Hinweis");
  EXPECT_EQ(dialog->Lbl_MsgHeadline->Caption(), u"ACHTUNG");
  EXPECT_EQ(dialog->Timer1->Interval(), 400u);
  EXPECT_FALSE(dialog->Timer1->Enabled());
  dialog->Timer1Timer(nullptr);
  EXPECT_EQ(dialog->Lbl_WarningMsg->Font().Color(), VARD::TDLG_PS_Activ::kDarkRed);
  dialog->Timer1Timer(nullptr);
  EXPECT_EQ(dialog->Lbl_WarningMsg->Font().Color(), Graphics::clRed);
  ui.AnswerModal(Controls::mrOk);
  EXPECT_TRUE(dialog->Execute());
  EXPECT_FALSE(dialog->Execute());  // closed otherwise: Cancel
}

}  // namespace
