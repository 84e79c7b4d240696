// The tester emulator as the COM port sees it: identity replies in the
// protocol's framing, the command log, injected faults, and the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "AWU_ComPort.h"
#include "SerialTestSupport.h"

namespace {
using namespace serialtest;

class Emulator : public ::testing::Test {
 protected:
  void SetUp() override {
    tester = MakeTester();
    port = std::make_unique<AWU::CComPort>(kTesterIndex, nullptr);
    const WIN::CComTimeouts t(200, 100, 300, 100, 200);  // 400 ms for a silent character
    port->SetTimeouts(&t);
  }
  AnsiString Ask(const std::string& command) {
    port->ClearInput();
    EXPECT_TRUE(port->Write(AnsiString(command + "\n")));
    AnsiString line;
    port->ReadTill(line, "\n", true);
    return line;
  }
  std::unique_ptr<EMU::CTester> tester;
  std::unique_ptr<AWU::CComPort> port;
};

TEST_F(Emulator, AnswersTheIdentityCommandsAndLogsThem) {
  tester->identity.Set("serialno", "R8-42");
  tester->identity.Set("calib_datetime", "ndef");
  tester->Start();
  const std::pair<const char*, const char*> cases[] = {
      {"<XMLABORT />", "0;"},
      {"IDN:GET:TYPE", "0;VARDOLIN R8"},
      {"IDN:HAS:REMOTE_CONTROL", "0;1"},
      {"REMOTE:VERSION", "0;00.00.008"},
      {"IDN:GET:MANUFACTURER", "0;TARVEN KOLBINGER"},
      {"IDN:GET:SERIALNO", "0;R8-42"},
      {"IDN:GET:FIRMWARE", "0;2.05.014"},
      {"IDN:GET:CALIB_DATETIME", "0;ndef"},
      {"IDN:GET:RECALIB_DATETIME", "0;2027-03-02T09:15:00.000"},
      {"NO:SUCH:COMMAND", "1;UNKNOWN COMMAND"},
  };
  std::vector<std::string> sent;
  for (auto [command, reply] : cases) {
    EXPECT_EQ(Ask(command), reply) << command;
    sent.push_back(command);
  }
  EXPECT_EQ(tester->Commands(), sent);
}

TEST_F(Emulator, InjectedFaults) {
  EMU::CFault f;
  tester->Start();

  ASSERT_TRUE(EMU::ParseFault("split:150@IDN:GET:TYPE", f));
  tester->InjectFault(f);
  EXPECT_EQ(Ask("IDN:GET:FIRMWARE"), "0;2.05.014");  // the fault waits for its command
  EXPECT_EQ(Ask("IDN:GET:TYPE"), "0;VARDOLIN R8");   // a pause shorter than the time-out

  ASSERT_TRUE(EMU::ParseFault("split:700", f));
  tester->InjectFault(f);
  EXPECT_THROW(Ask("IDN:GET:TYPE"), AWU::CTimeoutException);  // longer: the line falls silent
  Pause(400);
  AnsiString rest;
  EXPECT_TRUE(port->ReadTill(rest, "\n", true));
  EXPECT_EQ(rest, "LIN R8");  // "0;VARDO" went before the pause

  ASSERT_TRUE(EMU::ParseFault("silence", f));
  tester->InjectFault(f);
  EXPECT_THROW(Ask("IDN:GET:SERIALNO"), AWU::CTimeoutException);

  ASSERT_TRUE(EMU::ParseFault("garbage", f));
  tester->InjectFault(f);
  port->Write("IDN:GET:TYPE\n");
  AnsiString noise;
  port->ReadAll(noise);
  EXPECT_EQ(std::string(noise.view()), f.garbage);

  ASSERT_TRUE(EMU::ParseFault("cut", f));
  tester->InjectFault(f);
  EXPECT_THROW(Ask("IDN:GET:TYPE"), AWU::CPortException);

  EXPECT_FALSE(EMU::ParseFault("split:soon", f));
  EXPECT_FALSE(EMU::ParseFault("thunder", f));
}

// The program registers its terminal through a COM-map file that another
// process reads.
TEST(EmulatorProgram, RegistersItsTerminalAndAnswers) {
  ScratchDir dir;
  const std::string map = dir.File("com.map");
  const std::string cmd = std::string(VARD_EMULATOR_PATH) +
                          " --com COM232 --type Serial0 --map '" + map +
                          "' --set type='VARDOLIN R8 X' --seconds 1.5";
  FILE* out = ::popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[512];
  std::string pty, com;
  if (std::fgets(line, sizeof line, out)) pty = line;
  if (std::fgets(line, sizeof line, out)) com = line;
  ASSERT_EQ(pty.rfind("PTY /dev/", 0), 0u) << pty;
  const std::string path = pty.substr(4, pty.size() - 5);
  EXPECT_EQ(com, "COM COM232 " + path + " Serial0\n");
  EXPECT_EQ(ReadFile(map), "COM232 " + path + " Serial0\n");

  ::setenv("VARD_COM_MAP", map.c_str(), 1);
  AnsiString type;
  {
    AWU::CComPort port(231, nullptr);
    EXPECT_TRUE(port.IsReady());
    port.GetTypeName(true, type);
    EXPECT_TRUE(port.Write("IDN:GET:TYPE\n"));
    AnsiString reply;
    EXPECT_TRUE(port.ReadTill(reply, "\n", true));
    EXPECT_EQ(reply, "0;VARDOLIN R8 X");
  }
  ::unsetenv("VARD_COM_MAP");
  EXPECT_EQ(type, "Serial0");
  std::string rest;
  while (std::fgets(line, sizeof line, out)) rest += line;
  EXPECT_EQ(::pclose(out), 0);
  EXPECT_EQ(rest, "CMD IDN:GET:TYPE\n");
}

}  // namespace
