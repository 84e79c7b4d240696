// The protocol log: golden plain-text and RTF files, and an RTF reader's view.
#include <gtest/gtest.h>

#include "RtfSyntax.h"

#include <cstdio>
#include <cstdlib>

#include "AWU_FileLogStream.h"
#include "Sandbox.h"
#include "SerialTestSupport.h"
#include "SysUtils.h"

namespace {
using namespace serialtest;
using AWU::CFileLogStream;

// One connection's worth of log events, every kind of line once.
void Drive(CFileLogStream& log) {
  // The baud rate is logged in thousands with two decimals, so 9600 becomes "9,60" and 115200
  // becomes "115,20". The CTS note appears for this port alone, the one call whose last argument
  // is true.
  log.WritePortState("2026-12-13 08:00:00", "COM3 (BthModem)", true, true,
                     WIN::CComSettings(WIN::br9600, WIN::bits8, WIN::parNone, WIN::stop1), true);
  log.WriteTraffic("IDN:GET:TYPE\n", true);
  log.WriteTraffic("0;VARDOLIN R8\n", false);
  // The CR is dropped in both goldens and the LF kept, so the comment continues on a second line.
  log.WriteComment("<< cal {ndef}\r\nin C:\\Temp");
  // Same direction as the traffic before the comment, so no new separator or direction prefix is
  // written: the text follows the comment directly. The next call changes direction and opens a
  // new block.
  log.WriteTraffic(AnsiString("\xE9\\{x}"), false);
  log.WriteTraffic("A", true);
  log.WritePortState("2026-12-13 08:00:01", "COM4 (Serial)", true, false,
                     WIN::CComSettings(WIN::br115200, WIN::bits8, WIN::parNone, WIN::stop1), false);
  log.WritePortState("2026-12-13 08:00:02", "COM5 ()", false, false, WIN::CComSettings(), false);
}

class ProtocolLog : public ::testing::Test {
 protected:
  // Called for its effect alone; the host it returns is shared with the default-file test, which
  // changes a field of it.
  void SetUp() override { LinkedHost(); }
  std::string Write(CFileLogStream::EKind kind) {
    const std::string path = dir.File(kind == CFileLogStream::lkRtf ? "p.rtf" : "p.log");
    {
      // The inner scope destroys the stream before the file is read, so the comparison sees a
      // finished log.
      CFileLogStream log(kind, UnicodeString::FromUtf8(path));
      Drive(log);
    }
    return ReadFile(path);
  }
  System::Sysutils::FormatSettingsGuard locale;
  ScratchDir dir;
};

// Both goldens share this header. The "@" marks are replaced by Lines(), so no expected text may
// contain a literal "@".
const std::string kHeaderLines =
    "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH@\r\n"
    "\tKernel:\tZQ / v8.1.0@\r\n"
    "\tAddIn:\t\tVARDOLIN_R8 / v11.314.2205.18@\r\n"
    "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH@\r\n";
// Parentheses matter: in braces, 64 and '=' would be taken as a list of two characters.
const std::string kEquals(64, '=');
const std::string kDashes(34, '-');

// "@" stands for the line end's RTF part.
std::string Lines(std::string text, const std::string& par) {
  // The search restarts at the front after each replacement, which ends only because the
  // replacement has no "@" itself. An empty one simply removes the marks and leaves the CR LF.
  for (std::size_t p; (p = text.find('@')) != std::string::npos;) text.replace(p, 1, par);
  return text;
}

TEST_F(ProtocolLog, PlainTextGolden) {
  // A change of direction opens a block of line end, dashes and "PC->TD:" or "TD->PC:". A line
  // feed in traffic shows as x0A, while the byte E9, backslashes and braces pass through
  // unchanged.
  const std::string expected = Lines(
      kHeaderLines + "@\r\n\r\n" + kEquals + "@\r\n" +
          " 2026-12-13 08:00:00   Port: COM3 (BthModem) - existent - ready - 9,60 - CTS-high@\r\n" +
          kEquals + "@\r\n" +
          "@\r\n" + kDashes + "@\r\nPC->TD: IDN:GET:TYPEx0A" +
          "@\r\n" + kDashes + "@\r\nTD->PC: 0;VARDOLIN R8x0A" +
          kDashes + "@\r\nComment: << cal {ndef}\nin C:\\Temp" +
          "\xE9\\{x}" +
          "@\r\n" + kDashes + "@\r\nPC->TD: A" +
          "@\r\n\r\n" + kEquals + "@\r\n" +
          " 2026-12-13 08:00:01   Port: COM4 (Serial) - existent - busy - 115,20@\r\n" +
          kEquals + "@\r\n" +
          "@\r\n\r\n" + kEquals + "@\r\n" +
          " 2026-12-13 08:00:02   Port: COM5 () - non existent@\r\n" + kEquals + "@\r\n",
      "");
  EXPECT_EQ(Write(CFileLogStream::lkPlain), expected);
}

TEST_F(ProtocolLog, RtfGolden) {
  // Colours replace the direction prefixes: cf3 on highlight 5 for sent text, cf4 on highlight 6
  // for received. Numbers count the colour table from its empty entry 0, so cf3 is green for
  // "ready" and cf7 red for "busy". The first port state after traffic also resets highlight,
  // colour and bold; one that follows another port state has nothing to reset.
  const std::string expected = Lines(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil Courier New;}"
      "{\\f1\\fnil\\fcharset0 Courier New;}}"
      "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red0\\green128\\blue0;"
      "\\red0\\green0\\blue255;\\red223\\green255\\blue232;\\red182\\green230\\blue252;"
      "\\red255\\green0\\blue0;\\red220\\green220\\blue220;}"
      "\\viewkind4\\uc1\\pard\\fs18\\f0\r\n" +
          kHeaderLines + "@\r\n\r\n" + kEquals + "@\r\n" +
          " 2026-12-13 08:00:00   Port: COM3 (BthModem) - existent - "
          "\\highlight0\\cf3\\b ready\\highlight0\\cf0\\b0  - 9,60 - CTS-high@\r\n" +
          kEquals + "@\r\n" +
          "@\r\n\\highlight5\\cf3\\b IDN:GET:TYPE\\highlight1\\cf5\\b 0A" +
          "@\r\n\\highlight6\\cf4\\b0 0;VARDOLIN R8\\highlight1\\cf6\\b 0A" +
          "\\highlight8\\b0 << cal \\{ndef\\}\nin C:\\\\Temp\\highlight1\\cf6\\b " +
          "\\highlight6\\cf4\\b0 \xE9\\\\\\{x\\}" +
          "@\r\n\\highlight5\\cf3\\b A" +
          "@\r\n@\r\n\\highlight0\\cf0\\b0 \r\n" + kEquals + "@\r\n" +
          " 2026-12-13 08:00:01   Port: COM4 (Serial) - existent - "
          "\\highlight0\\cf7\\b busy\\highlight0\\cf0\\b0  - 115,20@\r\n" +
          kEquals + "@\r\n" +
          "@\r\n\r\n" + kEquals + "@\r\n" +
          " 2026-12-13 08:00:02   Port: COM5 () - non existent@\r\n" + kEquals + "@\r\n}",
      "\\par");
  EXPECT_EQ(Write(CFileLogStream::lkRtf), expected);
}

// Groups balance and every backslash starts a control word or symbol.
using TestSupport::RtfSyntaxError;

TEST_F(ProtocolLog, RtfReaderSeesTheTextWithBackslashesAndBraces) {
  const std::string rtf = Write(CFileLogStream::lkRtf);
  // Checked before the skip below, so the syntax is tested even where unrtf is not installed.
  EXPECT_EQ(RtfSyntaxError(rtf), "");
  const std::string out = dir.File("p.txt");
  // The single quotes keep the shell from splitting the paths.
  const std::string cmd = "unrtf --text '" + dir.File("p.rtf") + "' > '" + out + "' 2>/dev/null";
  if (std::system("command -v unrtf >/dev/null 2>&1") != 0) GTEST_SKIP() << "unrtf is not installed";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string text = ReadFile(out);
  // Control bytes carry no "x" in RTF, hence TYPE0A. The piece "\{x}" starts after the byte E9,
  // whose converted form is left open.
  for (const char* piece : {"Kernel:", "IDN:GET:TYPE0A", "0;VARDOLIN R8", "<< cal {ndef}",
                            "in C:\\Temp", "\\{x}", "Port: COM5 () - non existent", "busy"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

TEST_F(ProtocolLog, DefaultFileLivesInTheLogFolderAndStartsAnew) {
  TH::Sandbox box;
  // Puts the shared host's file name back on every way out of the test, a failed assertion
  // included.
  struct FileName {
    std::u16string& name = LinkedHost().addInFileName;
    // Must stay below the reference, because members are initialised in order of declaration and
    // this one copies through it.
    const std::u16string saved = name;
    ~FileName() { name = saved; }
  } file;
  file.name = u"VARDOLIN_R8.dll";
  { CFileLogStream first(CFileLogStream::lkPlain); first.WriteComment("old"); }
  std::string name;
  {
    // Opens the same default name again. The file must then hold the header alone, without the
    // "old" comment of the first stream.
    CFileLogStream second(CFileLogStream::lkPlain);
    name = second.FileName().ToUtf8();
  }
  EXPECT_EQ(name, box.Path("User/Log/VARDOLIN_R8.log"));
  EXPECT_EQ(ReadFile(name), Lines(kHeaderLines, ""));
  EXPECT_THROW(CFileLogStream(CFileLogStream::lkPlain, u"/nonexistent/dir/x.log"), System::Exception);
  // A write the file does not take raises out of the writing operation.
  EXPECT_THROW(CFileLogStream(CFileLogStream::lkPlain, u"/dev/full"), System::Exception);
}

}  // namespace

namespace {
TEST_F(ProtocolLog, PortStateTextIsEscapedInRtf) {
  const std::string path = dir.File("state.rtf");
  {
    CFileLogStream log(CFileLogStream::lkRtf, UnicodeString::FromUtf8(path));
    // Time and port text both carry RTF's special characters. An unescaped closing brace would end
    // the document group early.
    log.WritePortState("{08:00}", "COM}1 (C\\M)", true, true, WIN::CComSettings(), true);
  }
  const std::string rtf = ReadFile(path);
  EXPECT_EQ(RtfSyntaxError(rtf), "");
  EXPECT_NE(rtf.find("\\{08:00\\}   Port: COM\\}1 (C\\\\M)"), std::string::npos) << rtf;
}
}  // namespace
