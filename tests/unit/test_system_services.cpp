// Small system services: errors, time-outs, streams, shell and version record.
#include <gtest/gtest.h>

#include "AW_VersionRecord.h"
#include "AppInfo.h"
#include "BTL_FileStream.h"
#include "BTL_Tools.h"
#include "Clock.h"
#include "FolderLayout.h"
#include "Forms.h"
#include "LastError.h"
#include "Sandbox.h"
#include "Shell.h"
#include "Sound.h"
#include "UiDriver.h"
#include "WIN_Exception.h"

namespace {

TEST(Timeout, ExpiresAfterTheFullDurationAcrossTheTickWrap) {
  // The counter starts 0x100 ticks before its 32-bit wrap, so the time-out below begins before the
  // wrap and ends after it.
  Platform::VirtualClock clock(0xFFFFFF00u);
  Platform::ClockGuard guard(clock);
  BTL::CTimeout zero(0);
  EXPECT_FALSE(zero.IsRunning());

  BTL::CTimeout t(1000);
  clock.Advance(0x100);  // the counter wraps to 0
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.GetElapsed(), 0x100u);
  // 256 ticks have gone by, and 1000 - 256 - 1 = 743 more make 999, the last tick at which it
  // still runs.
  clock.Advance(1000 - 0x100 - 1);
  EXPECT_TRUE(t.IsRunning());
  clock.Advance(1);
  EXPECT_FALSE(t.IsRunning());
  // Once expired it stays expired, even if the counter came round again.
  clock.SetTick(0xFFFFFF00u);
  // The counter is back at the starting tick, where the difference alone would be 0 and look like
  // a fresh start. The expiry must therefore be remembered.
  EXPECT_FALSE(t.IsRunning());

  // Asked seldom: first asked long after the end, still expired.
  t.Start(500);
  // 512 ticks are already more than 500, and nobody asks until another 100000 have passed.
  clock.Advance(0x200);
  clock.Advance(100000);
  EXPECT_FALSE(t.IsRunning());
  // Start makes an expired time-out usable again.
  t.Start(500);
  EXPECT_TRUE(t.IsRunning());
}

TEST(LastError, CheckLastErrorThrowsOrShowsTheText) {
  Platform::SetLastError(0);
  EXPECT_NO_THROW(WIN::CheckLastError());

  Platform::SetLastError(Platform::ERROR_ACCESS_DENIED);
  try {
    WIN::CheckLastError();
    FAIL() << "no exception";
  } catch (const WIN::XLastError& e) {
    EXPECT_EQ(e.GetErrorCode(), 5u);
    EXPECT_EQ(e.Message, u"Zugriff verweigert\r\n");
  }

  Platform::ScriptedUi ui;
  Platform::UiGuard uiGuard(ui);
  // With a terminated application the error text goes to a message box instead of an exception.
  Forms::TApplication closing(nullptr);
  closing.Terminate();
  Forms::TApplication* const running = Forms::Application;
  Forms::Application = &closing;
  EXPECT_NO_THROW(WIN::CheckLastError());
  // Put back before the ASSERT below, which leaves the test when it fails; the global pointer
  // would otherwise still point to the local object after its end.
  Forms::Application = running;
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, u"Zugriff verweigert\r\n");
  EXPECT_EQ(ui.boxes[0].flags, Platform::MB_ICONERROR);
  Platform::SetLastError(0);

  // A code the system has no text for gives this sentence instead of an empty string.
  EXPECT_EQ(WIN::GetErrorText(0xDEAD), u"The function 'FormatMessage' fails.");
}

TEST(Streams, WholeStringsAndBytes) {
  Classes::TMemoryStream mem;
  BTL::MStream s(&mem);
  // The length is given because the text has a zero byte in the middle, where a plain C string
  // would end.
  s.AssignString(AnsiString("A\0B", 3));
  EXPECT_EQ(s.ReadString().Length(), 3);
  EXPECT_EQ(mem.GetPosition(), 3);

  s.AssignString("a much longer text");
  s.AssignString("short");
  // The 18 bytes of the longer text must be cut to 5, or its tail would follow "short".
  EXPECT_EQ(mem.GetSize(), 5);
  EXPECT_EQ(s.ReadString(), "short");

  mem.SetPosition(3);
  // From position 3 of 5 only "rt" is left, so a request for 100 bytes gives 2. At the end the
  // result is empty, while ReadByte has no such answer and throws.
  const auto rest = s.ReadBytes(100);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], 'r');
  EXPECT_TRUE(s.ReadBytes(10).empty());
  EXPECT_THROW(s.ReadByte(), Classes::EReadError);
}

TEST(Streams, FileStreamOwnsItsFile) {
  TH::Sandbox box;
  const UnicodeString name = UnicodeString::FromUtf8(box.Path("log.txt"));
  {
    // The block closes the file before it is opened again for reading.
    BTL::CFileStream f(name, Classes::fmCreate);
    f.WriteString("line 1\n");
    f.WriteByte('x');
  }
  BTL::CFileStream f(name, Classes::fmOpenRead);
  EXPECT_EQ(f.ReadString(), "line 1\nx");
  EXPECT_THROW(BTL::CFileStream(name + u".absent", Classes::fmOpenRead),
               Classes::EFOpenError);
}

TEST(Shell, WebAddressesGoAsOneArgument) {
  Platform::RecordingShell shell;
  Platform::ShellGuard guard(shell);
  BTL::OpenURL(u"example.com/a b;$(rm -rf x)&c=1");
  ASSERT_EQ(shell.starts.size(), 1u);
  EXPECT_EQ(shell.starts[0],
            (std::vector<std::string>{"xdg-open", "http://example.com/a b;$(rm -rf x)&c=1"}));
}

TEST(VersionInfo, TheAddInModuleHasItsRecord) {
  BTL::CVersionInfo info;
  // The module is found through an address inside it, so the test needs no file name.
  const UnicodeString module = BTL::GetModuleFileName(AW::AddInModuleAddress());
  ASSERT_TRUE(BTL::ReadVersionInfo(module, info));
  EXPECT_EQ(info.FileVersion, u"11.314.2205.18");
  // SubString counts from 1, and the bracketed name is 13 characters long.
  EXPECT_EQ(info.ProductName.SubString(1, 13), u"[VARDOLIN R8]");
  EXPECT_EQ(info.LegalTrademarks, u"Not available!");
  EXPECT_EQ(info.ModulePath, module);
  EXPECT_EQ(info.Number, 0);

  BTL::CVersionInfo untouched;
  untouched.Comments = u"kept";
  // A failed read must leave the caller's record as it was.
  EXPECT_FALSE(BTL::ReadVersionInfo(u"/no/such/module.so", untouched));
  EXPECT_EQ(untouched.Comments, u"kept");

  // Each ampersand is doubled by itself, so a pair becomes four.
  EXPECT_EQ(BTL::DoubleAmpersands(u"A&B && C"), u"A&&B &&&& C");
  EXPECT_EQ(BTL::DoubleAmpersands(u"plain"), u"plain");
}

TEST(SpecialFolders, EndWithOneSeparator) {
  TH::Sandbox box;
  EXPECT_EQ(BTL::GetSpecialFolderPath(Platform::CSIDL_DESKTOPDIRECTORY).ToUtf8(),
            box.Path("Users/tester/Desktop/"));
  // An unknown folder number gives an empty text, not a lone separator.
  EXPECT_TRUE(BTL::GetSpecialFolderPath(0x7777).IsEmpty());
}

TEST(Tone, PlaysAbsoluteValues) {
  Platform::RecordingSoundSink sound;
  Platform::SoundGuard guard(sound);
  BTL::Tone(-440, -100);
  EXPECT_EQ(sound.played, (std::vector<Platform::RecordingSoundSink::Played>{{440, 100}}));
}

}  // namespace
